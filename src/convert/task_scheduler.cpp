#include "convert/task_scheduler.h"

namespace quernel {

void ForEachTask(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  // Nothing to take in order: every task may be begun at once.
  OrderedTasks<char> tasks(count, count);
  const std::size_t helpers = std::min<std::size_t>(count, std::max(1u, threads)) - 1;
  const auto takeNothing = [](char) {};
  tasks.Run(static_cast<unsigned>(helpers), work, takeNothing, true);
}

}  // namespace quernel
