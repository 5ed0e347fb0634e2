#include "draw/on_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quernel::draw {

void ForEachOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex mutex;
  auto run = [&] {
    for (std::size_t i; !failed && (i = next++) < count;) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t extra = std::min<std::size_t>(count, std::max(1u, threads)) - (count > 0 ? 1 : 0);
  for (std::size_t k = 0; k < extra; ++k) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  run();
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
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
      continue;
    }
    lock.lock();
  }
}

void Crew::Help(unsigned helper) {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return quit_ || round_ != seen; });
    if (quit_) return;
    seen = round_;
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
