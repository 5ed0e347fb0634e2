#include "draw/parallel_drawing.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quernel::draw {

namespace {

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

void BuildInParallel(const ConvertContext& context, const LayerColours& colours,
                     const std::vector<EntityTask>& tasks, unsigned threads, Drawing& drawing,
                     std::size_t forgetPast, std::size_t budget) {
  // No more threads than processors (two at least, so that a test on a
  // small machine still joins the drawings of several).
  threads = std::min(threads, std::max(2u, std::thread::hardware_concurrency()));
  Tasks pool(0, tasks.size(), 4 * std::size_t{threads});
  // What each task made, its parts let go of included: together they are
  // held to the budget as one builder holds its drawing.
  std::vector<std::size_t> made(tasks.size(), 0);
  const auto work = [&] {
    for (std::size_t t; pool.Next(t);) {
      auto part = std::make_unique<Drawing>();
      if (drawing.KeepsSources()) part->KeepSources();
      std::exception_ptr error;
      try {
        DrawingBuilder builder(*part, context.numbers(), colours, budget);
        if (forgetPast != DrawingBuilder::kNoBudget) builder.InParts(forgetPast, nullptr);
        tasks[t].convert(context, tasks[t].range, builder);
        made[t] = builder.Made();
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

  std::size_t total = 0;
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    std::unique_ptr<Drawing> part = pool.Join(t);
    total += made[t];
    if (total > budget) throw DrawingFull();
    if (forgetPast != DrawingBuilder::kNoBudget) part->Forget();
    drawing.Append(std::move(*part));
  }
}

}  // namespace quernel::draw
