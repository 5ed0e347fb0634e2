// Threads for the painting of a picture: its bands and the reach of its
// shapes (the converters' tasks run on the scheduler of src/convert).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quernel::draw {

// Runs work(0) to work(count - 1), each once, on up to `threads` threads, the
// calling one among them. After the first exception no more work is begun,
// and it is rethrown once the running work has ended.
void ForEachOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

// The same on threads started once and kept: a picture painted drawing by
// drawing hands out work thousands of times, and starting threads each time
// would cost more than the work of a small drawing.
class Crew {
 public:
  // threads: the calling one among them, started when work first asks for
  // more than one; helpers that cannot be started leave the work to fewer.
  explicit Crew(unsigned threads) : threads_(threads) {}
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  // As ForEachOnThreads, on at most `threads` of the crew.
  void ForEach(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

 private:
  void Help(unsigned helper);
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  unsigned wanted_ = 0;  // helpers asked to take part this round
  unsigned busy_ = 0;    // helpers still in this round
  std::uint64_t round_ = 0;
  bool quit_ = false;
  std::exception_ptr failure_;
  unsigned threads_;
  bool started_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace quernel::draw
