#include "save/parallel_save.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quernel {

namespace {

struct Piece {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
  // The finished bytes: the written ones, or (converted) those of scratch.
  std::string scratch;
  bool finishedInScratch = false;

  std::string_view Finished() const {
    return finishedInScratch ? std::string_view(scratch) : std::string_view(bytes.get(), size);
  }
};

// Thrown into a task when the save has been given up.
struct Stopped {};

// The pieces, the tasks' finished output and who may take what; one mutex
// for all of it. Every wait has its own reason to wake, so that a returned
// piece wakes one thread, not all of them.
class Pool {
 public:
  Pool(const DocumentOptions& options, std::size_t taskCount, std::size_t pieceCount, std::size_t window)
      : options_(options),
        done_(taskCount, false),
        full_(taskCount),
        errors_(taskCount),
        unallocated_(pieceCount),
        window_(window) {}

  // The next task to run, or none once every task is taken or the save stopped.
  bool NextTask(std::size_t& task) {
    std::unique_lock lock(mutex_);
    while (!stop_ && next_ < done_.size() && next_ >= head_ + window_) {
      ++taskWaiters_;
      taskWakes_.wait(lock);
      --taskWaiters_;
    }
    if (stop_ || next_ >= done_.size()) return false;
    task = next_++;
    return true;
  }

  // A piece for the task. One piece is always kept for the task the writer is
  // on, so that it can go on while the tasks after it wait (their pieces are
  // written only after its own); and the waiting task nearest the writer is
  // served first.
  Piece Acquire(std::size_t task, std::size_t wanted) {
    std::unique_lock lock(mutex_);
    if (stop_) throw Stopped{};
    Piece piece;
    bool fresh = false;
    if ((waiters_.empty() || waiters_.begin()->first > task) && Available() > Reserve(task)) {
      fresh = Take(piece);
    } else {
      Waiter waiter;
      waiters_.emplace(task, &waiter);
      waiter.wakes.wait(lock, [&] { return waiter.served || stop_; });
      if (!waiter.served) {
        waiters_.erase(task);
        throw Stopped{};
      }
      piece = std::move(waiter.piece);
      fresh = waiter.fresh;
    }
    lock.unlock();
    const std::size_t capacity = std::max(kPieceSize, wanted);
    if (fresh || piece.capacity < capacity) {
      piece.bytes.reset(new char[capacity]);
      piece.capacity = capacity;
    }
    piece.size = 0;
    return piece;
  }

  // Finishes the piece on the task's thread and queues it for the writer.
  void Hand(std::size_t task, PieceText text, Piece piece) {
    char* const begin = piece.bytes.get();
    const std::string_view finished = FinishPiece(begin, begin + piece.size, text, options_, piece.scratch);
    piece.finishedInScratch = finished.data() != begin;
    std::lock_guard lock(mutex_);
    full_[task].push_back(std::move(piece));
    if (task == head_) writerWakes_.notify_one();
  }

  void Finish(std::size_t task, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    done_[task] = true;
    errors_[task] = error;
    if (task == head_) writerWakes_.notify_one();
  }

  // The writer's side: the next piece of the head task, or false once that
  // task is done and written. The piece written before comes back in the
  // same turn of the lock.
  bool NextPiece(Piece& piece) {
    std::unique_lock lock(mutex_);
    if (piece.bytes) {
      free_.push_back(std::move(piece));
      Serve();
    }
    writerWakes_.wait(lock, [&] { return !full_[head_].empty() || done_[head_]; });
    if (!full_[head_].empty()) {
      piece = std::move(full_[head_].front());
      full_[head_].pop_front();
      return true;
    }
    if (errors_[head_]) std::rethrow_exception(errors_[head_]);
    ++head_;
    if (taskWaiters_ > 0) taskWakes_.notify_one();  // the window moved by one
    Serve();
    return false;
  }

  void GiveBack(Piece piece) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(piece));
    Serve();
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    taskWakes_.notify_all();
    for (auto& [task, waiter] : waiters_) waiter->wakes.notify_one();
  }

 private:
  struct Waiter {
    std::condition_variable wakes;
    Piece piece;
    bool fresh = false;
    bool served = false;
  };

  std::size_t Available() const { return free_.size() + unallocated_; }
  std::size_t Reserve(std::size_t task) const { return task == head_ ? 0 : 1; }

  // Takes a free piece, or the right to allocate one (true).
  bool Take(Piece& piece) {
    if (!free_.empty()) {
      piece = std::move(free_.back());
      free_.pop_back();
      return false;
    }
    --unallocated_;
    return true;
  }

  // Hands pieces to the waiting tasks, nearest the writer first, as far as
  // the reserve allows.
  void Serve() {
    while (!waiters_.empty()) {
      const auto nearest = waiters_.begin();
      if (Available() <= Reserve(nearest->first)) return;
      Waiter& waiter = *nearest->second;
      waiter.fresh = Take(waiter.piece);
      waiter.served = true;
      waiters_.erase(nearest);
      waiter.wakes.notify_one();
    }
  }

  const DocumentOptions& options_;
  std::mutex mutex_;
  std::condition_variable writerWakes_;
  std::condition_variable taskWakes_;
  std::size_t taskWaiters_ = 0;
  std::map<std::size_t, Waiter*> waiters_;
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
  TaskOut(Pool& pool, std::size_t task, PieceText text) : pool_(pool), task_(task), text_(text) {}

  void Close() {
    if (piece_.bytes && Used() > 0) {
      piece_.size = Used();
      pool_.Hand(task_, text_, std::move(piece_));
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
  const PieceText text_;
  Piece piece_;
};

}  // namespace

void WriteTasksInParallel(const DocumentParts& parts, const std::vector<DocumentTask>& tasks,
                          const DocumentOptions& options, const DocumentSink& sink, unsigned threads) {
  threads = std::max(1u, threads);
  // A task holds a piece from its first entity until the writer takes its
  // last one: a few pieces per thread keep every thread busy, and bound the
  // memory whatever the drawing.
  const std::size_t pieces = 4 * std::size_t{threads} + 4;
  Pool pool(options, tasks.size(), pieces, 8 * std::size_t{threads});

  const auto work = [&] {
    for (std::size_t task; pool.NextTask(task);) {
      std::exception_ptr error;
      try {
        TaskOut out(pool, task, TextOf(tasks[task]));
        parts.Write(tasks[task], out);
        out.Close();
      } catch (const Stopped&) {
      } catch (...) {
        error = std::current_exception();
      }
      pool.Finish(task, error);
    }
  };
  // Joined on every way out (std::jthread, which WebAssembly's libc++ lacks).
  struct Workers {
    std::vector<std::thread> threads;
    ~Workers() {
      for (std::thread& thread : threads) thread.join();
    }
  } workers;
  workers.threads.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers.threads.emplace_back(work);

  try {
    Piece piece;
    for (std::size_t task = 0; task < tasks.size(); ++task) {
      while (pool.NextPiece(piece)) sink(piece.Finished());
    }
  } catch (...) {
    pool.Stop();
    throw;  // the workers are joined on the way out
  }
}

}  // namespace quernel
