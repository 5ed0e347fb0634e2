// The one scheduler of the converters' tasks, whichever sink they feed: the
// DXF writer's pieces or the drawing's parts. Workers take the tasks in
// order, at most a window ahead of the task the caller is on, and hand their
// outputs over as they make them; the calling thread takes the outputs in
// task order. Where the outputs are written into memory of a fixed set
// (slots), the scheduler also hands the slots out, nearest the caller first,
// so that memory stays a few slots per thread whatever the plot.
#pragma once

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace quernel {

// Thrown into a task that waits for a slot once the run has been given up;
// the scheduler catches it.
struct TasksStopped {};

// Runs work(0) to work(count - 1), each once and in no particular order, on
// up to `threads` threads, the calling one among them. After the first
// exception no more work is begun, and it is rethrown once the running work
// has ended. Where the system has fewer threads to give, fewer do the work.
void ForEachTask(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

template <class Output, class Slot = Output>
class OrderedTasks {
 public:
  // count tasks, of which at most `window` are taken past the one the caller
  // is on; `slots` of memory to write in (0 where the outputs need none).
  OrderedTasks(std::size_t count, std::size_t window, std::size_t slots = 0)
      : outputs_(count),
        done_(count, false),
        errors_(count),
        unmade_(slots),
        slotted_(slots > 0),
        window_(std::max<std::size_t>(1, window)) {}

  OrderedTasks(const OrderedTasks&) = delete;
  OrderedTasks& operator=(const OrderedTasks&) = delete;

  // Runs work(task) for every task on `threads` threads besides the calling
  // one, which calls take(output) for each output in task order; with
  // callerWorks it runs tasks itself first, as long as there are any (for
  // work whose outputs need no bound). A task's exception stops the taking
  // of new tasks and is rethrown when the caller reaches that task, so that
  // the first failure in task order is the one told; an exception of take
  // stops everything and is rethrown. The threads are joined on every way out.
  template <class Work, class Taker>
  void Run(unsigned threads, Work&& work, Taker&& take, bool callerWorks = false) {
    struct Workers {
      OrderedTasks& tasks;
      std::vector<std::thread> threads;
      ~Workers() {
        tasks.Stop();
        for (std::thread& thread : threads) thread.join();
      }
    } workers{*this, {}};
    const auto loop = [this, &work] {
      for (std::size_t task; NextTask(task);) {
        std::exception_ptr error;
        try {
          work(task);
        } catch (const TasksStopped&) {
        } catch (...) {
          error = std::current_exception();
        }
        Finish(task, error);
      }
    };
    if (!callerWorks) threads = std::max(1u, threads);
    workers.threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
      try {
        workers.threads.emplace_back(loop);
      } catch (const std::system_error&) {
        if (workers.threads.empty() && !callerWorks) throw;
        break;  // fewer threads do the same work
      }
    }
    if (callerWorks) loop();
    Slot* giveBack = nullptr;
    for (Output output; Take(output, giveBack);) {
      take(output);
      giveBack = GivesBack(output);
    }
  }

  // A slot for the task, with whether it is new (never written in). One slot
  // is always kept for the task the caller is on, so that it can go on while
  // the tasks after it wait (their outputs are taken only after its own); the
  // waiting task nearest the caller is served first.
  Slot AcquireSlot(std::size_t task, bool& fresh) {
    std::unique_lock lock(mutex_);
    if (stop_) throw TasksStopped{};
    if ((waiters_.empty() || waiters_.begin()->first > task) && Available() > Reserve(task)) {
      Slot slot;
      fresh = TakeSlot(slot);
      return slot;
    }
    Waiter& waiter = SpareWaiter();
    waiters_.emplace(task, &waiter);
    waiter.wakes.wait(lock, [&] { return waiter.served || stop_; });
    spareWaiters_.push_back(&waiter);
    if (!waiter.served) {
      waiters_.erase(task);
      throw TasksStopped{};
    }
    waiter.served = false;
    fresh = waiter.fresh;
    return std::move(waiter.slot);
  }

  void ReleaseSlot(Slot slot) {
    Wakes wakes;
    {
      std::lock_guard lock(mutex_);
      free_.push_back(std::move(slot));
      Serve(wakes);
    }
    wakes.Notify();
  }

  // The task's next output, for the caller to take in order.
  void Hand(std::size_t task, Output output) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      outputs_[task].push_back(std::move(output));
      wake = task == head_;
    }
    // Once the lock is let go, so that the caller does not wake to wait for it.
    if (wake) callerWakes_.notify_one();
  }

 private:
  struct Waiter {
    std::condition_variable wakes;
    Slot slot{};
    bool fresh = false;
    bool served = false;
  };

  // The waiters served in one turn of the lock, woken once it is let go, so
  // that they do not wake only to wait for the lock. Waiters are never freed
  // before the scheduler, so a late wake finds a waiter that is waiting
  // again, or none: it checks and sleeps on.
  struct Wakes {
    std::array<std::condition_variable*, 16> waiters{};
    std::size_t count = 0;
    void Notify() {
      for (std::size_t i = 0; i < count; ++i) waiters[i]->notify_one();
      count = 0;
    }
  };

  Waiter& SpareWaiter() {
    if (spareWaiters_.empty()) return waiterPool_.emplace_back();
    Waiter& waiter = *spareWaiters_.back();
    spareWaiters_.pop_back();
    return waiter;
  }

  // The slot an output was written in goes back once the caller has taken
  // it; an output of its own memory gives none back.
  Slot* GivesBack(Output& output) {
    if constexpr (std::is_same_v<Output, Slot>) {
      return slotted_ ? &output : nullptr;
    } else {
      return nullptr;
    }
  }

  // The next task to run, or none once every task is taken or the run stopped.
  bool NextTask(std::size_t& task) {
    std::unique_lock lock(mutex_);
    while (!stop_ && !failed_ && next_ < done_.size() && next_ >= head_ + window_) {
      ++taskWaiters_;
      taskWakes_.wait(lock);
      --taskWaiters_;
    }
    if (stop_ || failed_ || next_ >= done_.size()) return false;
    task = next_++;
    return true;
  }

  void Finish(std::size_t task, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    done_[task] = true;
    errors_[task] = error;
    if (error && !failed_) {
      failed_ = true;  // no task is taken any more; the ones before it end
      taskWakes_.notify_all();
    }
    if (task == head_) callerWakes_.notify_one();
  }

  // The next output in task order, or false once every task is taken and
  // done. The output taken before gives its slot back in the same turn of
  // the lock.
  bool Take(Output& output, Slot* giveBack) {
    std::unique_lock lock(mutex_);
    if (giveBack) {
      Wakes wakes;
      free_.push_back(std::move(*giveBack));
      Serve(wakes);
      lock.unlock();
      wakes.Notify();
      lock.lock();
    }
    while (head_ < done_.size()) {
      callerWakes_.wait(lock, [&] { return outputs_[head_].size() > headTaken_ || done_[head_]; });
      if (outputs_[head_].size() > headTaken_) {
        output = std::move(outputs_[head_][headTaken_++]);
        return true;
      }
      if (errors_[head_]) std::rethrow_exception(errors_[head_]);
      // On to the next task: the window moves by one, and the slot kept for
      // the task the caller is on is now that task's.
      std::vector<Output>().swap(outputs_[head_]);
      headTaken_ = 0;
      ++head_;
      if (taskWaiters_ > 0) taskWakes_.notify_one();
      Wakes wakes;
      Serve(wakes);
      wakes.Notify();  // rare: once a task
    }
    return false;
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    taskWakes_.notify_all();
    for (auto& [task, waiter] : waiters_) waiter->wakes.notify_one();
  }

  std::size_t Available() const { return free_.size() + unmade_; }
  std::size_t Reserve(std::size_t task) const { return task == head_ ? 0 : 1; }

  // Takes a free slot, or the right to make one (true).
  bool TakeSlot(Slot& slot) {
    if (!free_.empty()) {
      slot = std::move(free_.back());
      free_.pop_back();
      return false;
    }
    --unmade_;
    return true;
  }

  // Hands slots to the waiting tasks, nearest the caller first, as far as
  // the reserve allows.
  void Serve(Wakes& wakes) {
    while (!waiters_.empty()) {
      const auto nearest = waiters_.begin();
      if (Available() <= Reserve(nearest->first)) return;
      Waiter& waiter = *nearest->second;
      waiter.fresh = TakeSlot(waiter.slot);
      waiter.served = true;
      waiters_.erase(nearest);
      if (wakes.count == wakes.waiters.size()) wakes.Notify();
      wakes.waiters[wakes.count++] = &waiter.wakes;
    }
  }

  std::mutex mutex_;
  std::condition_variable callerWakes_;
  std::condition_variable taskWakes_;
  std::size_t taskWaiters_ = 0;
  std::map<std::size_t, Waiter*> waiters_;
  std::deque<Waiter> waiterPool_;
  std::vector<Waiter*> spareWaiters_;
  // Each task's outputs, of which the head's first headTaken_ are taken; a
  // task's list holds no memory before it hands one (a plot has thousands).
  std::vector<std::vector<Output>> outputs_;
  std::size_t headTaken_ = 0;
  std::vector<bool> done_;
  std::vector<std::exception_ptr> errors_;
  std::vector<Slot> free_;
  std::size_t unmade_;
  const bool slotted_;
  const std::size_t window_;
  std::size_t head_ = 0;
  std::size_t next_ = 0;
  bool failed_ = false;
  bool stop_ = false;
};

}  // namespace quernel
