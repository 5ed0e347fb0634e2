#include "draw/parallel_drawing.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "draw/entity_sink.h"
#include "save/document_tasks.h"
#include "save/finish_piece.h"
#include "save/output_limit.h"

namespace quernel::draw {

namespace {

// What a task writes before it is read: small enough to stay in the cache
// between the writer and the reader.
constexpr std::size_t kReadPiece = std::size_t{64} << 10;

// The bytes of the whole document so far, against its limit.
class DocumentSize {
 public:
  explicit DocumentSize(std::optional<std::uintmax_t> limit) : limit_(limit) {}

  void Add(std::size_t bytes) {
    if (!limit_) return;
    if (total_.fetch_add(bytes, std::memory_order_relaxed) + bytes > *limit_)
      throw OutputLimitExceeded(*limit_);
  }

 private:
  const std::optional<std::uintmax_t> limit_;
  std::atomic<std::uintmax_t> total_{0};
};

// One thread's piece and the scratch its text is finished in.
struct ReadBuffer {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::string scratch;
};

// A task's output: each full piece is finished as the save finishes it, so
// that the sink reads the code page and points a DXF reader gets, and read
// at once.
class ReadOut final : public TextOut {
 public:
  ReadOut(ReadBuffer& buffer, PieceText text, const DocumentOptions& options, DocumentSize& size,
          EntitySink& sink)
      : buffer_(buffer), text_(text), options_(options), size_(size), sink_(sink) {
    Grow(kReadPiece);
  }

  void Close() { Read(); }

 private:
  void MakeRoom(std::size_t wanted) override {
    Read();
    Grow(wanted);
  }
  void Grow(std::size_t wanted) {
    if (buffer_.capacity < wanted) {
      buffer_.bytes.reset(new char[std::max(wanted, kReadPiece)]);
      buffer_.capacity = std::max(wanted, kReadPiece);
    }
    SetWindow(buffer_.bytes.get(), buffer_.bytes.get(), buffer_.bytes.get() + buffer_.capacity);
  }
  void Read() {
    char* const begin = buffer_.bytes.get();
    const std::string_view finished = FinishPiece(begin, begin + Used(), text_, options_, buffer_.scratch);
    SetWindow(begin, begin, begin + buffer_.capacity);
    size_.Add(finished.size());
    sink_.Take(finished);
  }

  ReadBuffer& buffer_;
  const PieceText text_;
  const DocumentOptions& options_;
  DocumentSize& size_;
  EntitySink& sink_;
};

void ReadTask(const DocumentParts& parts, const DocumentTask& task, const DocumentOptions& options,
              ReadBuffer& buffer, DocumentSize& size, EntitySink& sink) {
  ReadOut out(buffer, TextOf(task), options, size, sink);
  parts.Write(task, out);
  out.Close();
}

// The entity tasks' drawings and who may take what. Tasks are taken in order,
// at most a window ahead of the join, so that the drawings waiting to be
// joined stay few whatever the plot.
class Tasks {
 public:
  Tasks(std::size_t first, std::size_t end, std::size_t window)
      : drawings_(end), errors_(end), done_(end, false), next_(first), joined_(first), window_(window) {}

  // The next task to make, once the window allows; false when there is
  // none left or the drawing has been given up.
  bool Next(std::size_t& task) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stop_ || next_ >= done_.size() || next_ < joined_ + window_; });
    if (stop_ || next_ >= done_.size()) return false;
    task = next_++;
    ++running_;
    return true;
  }

  void Done(std::size_t task, std::unique_ptr<Drawing> drawing, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    drawings_[task] = std::move(drawing);
    errors_[task] = error;
    done_[task] = true;
    --running_;
    if (error) {
      stop_ = true;
      room_.notify_all();
    }
    ready_.notify_one();
  }

  // The drawing of the task next in order, once it is made. Where a task
  // failed, the first failure in task order is rethrown, once every task
  // taken has ended and so all failures are known.
  std::unique_ptr<Drawing> Join(std::size_t task) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return done_[task] || stop_; });
    if (stop_) {
      ready_.wait(lock, [&] { return running_ == 0; });
      for (const std::exception_ptr& error : errors_) {
        if (error) std::rethrow_exception(error);
      }
    }
    joined_ = task + 1;
    room_.notify_one();
    return std::move(drawings_[task]);
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    room_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable room_;   // the workers wait for the window to move
  std::condition_variable ready_;  // the join waits for its next drawing
  std::vector<std::unique_ptr<Drawing>> drawings_;
  std::vector<std::exception_ptr> errors_;
  std::vector<bool> done_;
  std::size_t next_;
  std::size_t joined_;
  const std::size_t window_;
  std::size_t running_ = 0;
  bool stop_ = false;
};

}  // namespace

Drawing DrawInParallel(const ConversionState& state, const SaveOptions& options, std::size_t chunkSize,
                       std::optional<std::uintmax_t> outputLimit) {
  const DocumentParts parts(state, options.document);
  const std::vector<DocumentTask> tasks = MakeDocumentTasks(state.PlotImage, chunkSize);
  const auto isEntities = [](const DocumentTask& task) { return task.part == DocumentTask::Part::Entities; };
  const std::size_t first =
      static_cast<std::size_t>(std::find_if(tasks.begin(), tasks.end(), isEntities) - tasks.begin());
  const std::size_t end =
      std::max(first, static_cast<std::size_t>(std::find_if(tasks.rbegin(), tasks.rend(), isEntities).base() -
                                               tasks.begin()));
  DocumentSize size(outputLimit);

  // The head (tables and the start of the entities) on this thread: every
  // task's sink reads on from it.
  Drawing drawing;
  EntitySink head(drawing, options.document.utf8);
  ReadBuffer buffer;
  for (std::size_t t = 0; t < first; ++t) ReadTask(parts, tasks[t], options.document, buffer, size, head);

  // No more threads than processors (two at least, so that a test on a
  // small machine still joins the drawings of several).
  const unsigned threads = std::min(options.threads, std::max(2u, AvailableThreads()));
  Tasks pool(first, end, 4 * std::size_t{threads});
  const auto work = [&] {
    ReadBuffer own;
    for (std::size_t t; pool.Next(t);) {
      auto part = std::make_unique<Drawing>();
      std::exception_ptr error;
      try {
        EntitySink sink(*part, head);
        ReadTask(parts, tasks[t], options.document, own, size, sink);
        sink.Finish();
      } catch (...) {
        error = std::current_exception();
      }
      pool.Done(t, std::move(part), error);
    }
  };
  // Stopped and joined on every way out.
  struct Workers {
    Tasks& pool;
    std::vector<std::thread> threads;
    ~Workers() {
      pool.Stop();
      for (std::thread& thread : threads) thread.join();
    }
  } workers{pool, {}};
  workers.threads.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers.threads.emplace_back(work);

  for (std::size_t t = first; t < end; ++t) drawing.Append(std::move(*pool.Join(t)));
  for (std::size_t t = end; t < tasks.size(); ++t)
    ReadTask(parts, tasks[t], options.document, buffer, size, head);
  head.Finish();
  return drawing;
}

}  // namespace quernel::draw
