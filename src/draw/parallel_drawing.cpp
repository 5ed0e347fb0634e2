#include "draw/parallel_drawing.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "convert/task_scheduler.h"

namespace quernel::draw {

void BuildInParallel(const ConvertContext& context, const LayerColours& colours,
                     const std::vector<EntityTask>& tasks, unsigned threads, Drawing& drawing,
                     std::size_t forgetPast) {
  // No more threads than processors (two at least, so that a test on a
  // small machine still joins the drawings of several).
  threads = std::min(threads, std::max(2u, std::thread::hardware_concurrency()));
  // The drawings waiting to be joined stay a few per thread, whatever the plot.
  OrderedTasks<std::unique_ptr<Drawing>> scheduled(tasks.size(), 4 * std::size_t{threads});
  scheduled.Run(
      threads,
      [&](std::size_t t) {
        auto part = std::make_unique<Drawing>();
        if (drawing.KeepsSources()) part->KeepSources();
        DrawingBuilder builder(*part, context.numbers(), colours);
        if (forgetPast != DrawingBuilder::kNoBudget) builder.InParts(forgetPast, nullptr);
        tasks[t].convert(context, tasks[t].range, builder);
        scheduled.Hand(t, std::move(part));
      },
      [&](std::unique_ptr<Drawing>& part) {
        if (forgetPast != DrawingBuilder::kNoBudget) part->Forget();
        drawing.Append(std::move(*part));
      });
}

}  // namespace quernel::draw
