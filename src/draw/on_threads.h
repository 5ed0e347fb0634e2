// The one place the painting of pictures uses threads.
#pragma once

#include <cstddef>
#include <functional>

namespace quernel::draw {

// Runs work(0) to work(count - 1), each once, on up to `threads` threads, the
// calling one among them. After the first exception no more work is begun,
// and it is rethrown once the running work has ended.
void ForEachOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

}  // namespace quernel::draw
