#include "save/parallel_save.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "save/document_frame.h"

namespace quernel {

namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;

struct Piece {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
};

// Thrown into a task when the save has been given up.
struct Stopped {};

// The pieces, the tasks' finished output and who may take what; one mutex
// for all of it.
class Pool {
 public:
  Pool(std::size_t taskCount, std::size_t pieceCount, std::size_t window)
      : done_(taskCount, false), full_(taskCount), errors_(taskCount), unallocated_(pieceCount),
        window_(window) {}

  // The next task to run, or none once every task is taken or the save stopped.
  bool NextTask(std::size_t& task) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || next_ >= done_.size() || next_ < head_ + window_; });
    if (stop_ || next_ >= done_.size()) return false;
    task = next_++;
    return true;
  }

  // One piece is always kept for the task the writer is on, so that it can
  // go on while the tasks after it wait: their pieces are written only
  // after its own.
  Piece Acquire(std::size_t task, std::size_t wanted) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || Available() > (task == head_ ? 0u : 1u); });
    if (stop_) throw Stopped{};
    Piece piece;
    if (!free_.empty()) {
      piece = std::move(free_.back());
      free_.pop_back();
    } else {
      --unallocated_;
    }
    lock.unlock();
    const std::size_t capacity = std::max(kPieceSize, wanted);
    if (piece.capacity < capacity) {
      piece.bytes.reset(new char[capacity]);
      piece.capacity = capacity;
    }
    piece.size = 0;
    return piece;
  }

  void Hand(std::size_t task, Piece piece) {
    ReplaceCommas(piece.bytes.get(), piece.bytes.get() + piece.size);
    std::lock_guard lock(mutex_);
    full_[task].push_back(std::move(piece));
    changed_.notify_all();
  }

  void Finish(std::size_t task, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    done_[task] = true;
    errors_[task] = error;
    changed_.notify_all();
  }

  // The writer's side: the next piece of the head task, or false once that
  // task is done and written.
  bool NextPiece(Piece& piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !full_[head_].empty() || done_[head_]; });
    if (!full_[head_].empty()) {
      piece = std::move(full_[head_].front());
      full_[head_].pop_front();
      return true;
    }
    if (errors_[head_]) std::rethrow_exception(errors_[head_]);
    ++head_;
    changed_.notify_all();
    return false;
  }

  void GiveBack(Piece piece) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(piece));
    changed_.notify_all();
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }

 private:
  std::size_t Available() const { return free_.size() + unallocated_; }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> done_;
  std::vector<std::deque<Piece>> full_;
  std::vector<std::exception_ptr> errors_;
  std::vector<Piece> free_;
  std::size_t unallocated_;
  const std::size_t window_;
  std::size_t head_ = 0;
  std::size_t next_ = 0;
  bool stop_ = false;
};

// A task's output: when its piece is full it goes to the writer, and the
// task writes on into another.
class TaskOut final : public TextOut {
 public:
  TaskOut(Pool& pool, std::size_t task) : pool_(pool), task_(task) {}

  void Close() {
    if (piece_.bytes && Used() > 0) {
      piece_.size = Used();
      pool_.Hand(task_, std::move(piece_));
    } else if (piece_.bytes) {
      pool_.GiveBack(std::move(piece_));
    }
  }

 private:
  void MakeRoom(std::size_t wanted) override {
    Close();
    piece_ = pool_.Acquire(task_, wanted);
    char* const begin = piece_.bytes.get();
    SetWindow(begin, begin, begin + piece_.capacity);
  }

  Pool& pool_;
  const std::size_t task_;
  Piece piece_;
};

}  // namespace

void WriteTasksInParallel(const ConvertContext& context, const std::vector<ConverterTask>& tasks,
                          const DocumentSink& sink, unsigned threads) {
  threads = std::max(1u, threads);
  const std::size_t pieces = 2 * std::size_t{threads} + 2;
  Pool pool(tasks.size(), pieces, 4 * std::size_t{threads});

  const auto work = [&] {
    for (std::size_t task; pool.NextTask(task);) {
      std::exception_ptr error;
      try {
        TaskOut out(pool, task);
        tasks[task].convert(context, tasks[task].range, out);
        out.Close();
      } catch (const Stopped&) {
      } catch (...) {
        error = std::current_exception();
      }
      pool.Finish(task, error);
    }
  };
  std::vector<std::jthread> workers;
  workers.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work);

  try {
    Piece piece;
    for (std::size_t task = 0; task < tasks.size(); ++task) {
      while (pool.NextPiece(piece)) {
        sink(std::string_view(piece.bytes.get(), piece.size));
        pool.GiveBack(std::move(piece));
      }
    }
  } catch (...) {
    pool.Stop();
    throw;  // the workers are joined on the way out
  }
}

}  // namespace quernel
