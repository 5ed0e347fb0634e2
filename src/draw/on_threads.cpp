#include "draw/on_threads.h"

#include "convert/task_scheduler.h"

namespace quernel::draw {

void ForEachOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
  ForEachTask(count, threads, work);
}

}  // namespace quernel::draw
