/*
 * Runs numbered work items on several threads, through the task scheduler or on a crew whose
 * helpers sleep between rounds. ForEach publishes a round under the mutex; the helpers and the
 * calling thread then draw indices from one shared counter until it runs out or an item throws.
 * The caller waits for the round's helpers to finish before it returns or rethrows.
 */
#include "draw/on_threads.h"

#include "convert/task_scheduler.h"

namespace quernel::draw {

void ForEachOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
  ForEachTask(count, threads, work);
}

}  // namespace quernel::draw

namespace quernel::draw {

Crew::~Crew() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

// Items are handed out under the lock: each is a band or a chunk of shapes,
// far longer than taking the lock.
void Crew::Work() {
  std::unique_lock lock(mutex_);
  while (!failure_ && next_ < count_) {
    const std::size_t i = next_++;
    lock.unlock();
    try {
      (*work_)(i);
    } catch (...) {
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
      // The lock is held again here, as the loop condition needs.
      continue;
    }
    lock.lock();
  }
}

void Crew::Help(unsigned helper) {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    // A helper that starts late still has seen at 0, so it joins round 1 without having caught the
    // notification.
    wake_.wait(lock, [&] { return quit_ || round_ != seen; });
    if (quit_) return;
    seen = round_;
    // busy_ counts only helpers 1 to wanted_, so the others must not decrement it.
    if (helper > wanted_) continue;
    lock.unlock();
    Work();
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

void Crew::ForEach(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
  if (!started_ && threads > 1 && count > 1) {
    started_ = true;
    for (unsigned k = 1; k < threads_; ++k) {
      try {
        helpers_.emplace_back([this, k] { Help(k); });
      } catch (const std::system_error&) {
        break;  // fewer threads do the same work
      }
    }
  }
  // The caller works too: 3 items on 8 threads take at most 2 helpers.
  const unsigned helpers = static_cast<unsigned>(
      std::min<std::size_t>({helpers_.size(), threads > 0 ? threads - 1 : 0, count > 0 ? count - 1 : 0}));
  if (helpers == 0) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    work_ = &work;
    count_ = count;
    next_ = 0;
    wanted_ = helpers;
    busy_ = helpers;
    failure_ = nullptr;
    ++round_;
  }
  wake_.notify_all();
  Work();
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
  work_ = nullptr;
  if (failure_) {
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
}

}  // namespace quernel::draw
