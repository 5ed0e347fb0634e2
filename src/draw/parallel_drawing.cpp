#include "draw/parallel_drawing.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "convert/task_scheduler.h"

namespace quernel::draw {

void BuildInParallel(const ConvertContext& context, const LayerColours& colours,
                     const std::vector<EntityTask>& tasks, unsigned threads, Drawing& drawing,
                     std::size_t forgetPast, std::size_t budget, std::size_t perPoint) {
  // No more threads than processors (two at least, so that a test on a
  // small machine still joins the drawings of several).
  threads = std::min(threads, std::max(2u, std::thread::hardware_concurrency()));
  // The drawings waiting to be joined stay a few per thread, whatever the plot.
  OrderedTasks<std::unique_ptr<Drawing>> scheduled(tasks.size(), 4 * std::size_t{threads});
  // What each task made, its parts let go of included: together they are
  // held to the budget as one builder holds its drawing.
  std::vector<std::size_t> made(tasks.size(), 0);
  std::size_t joined = 0, total = 0;
  // What all the tasks have made so far: past the budget no task goes on, as
  // their drawings joined in order would pass it.
  std::atomic<std::size_t> spent = 0;
  scheduled.Run(
      threads,
      [&](std::size_t t) {
        auto part = std::make_unique<Drawing>();
        if (drawing.KeepsSources()) part->KeepSources();
        DrawingBuilder builder(*part, context.numbers(), colours, budget);
        builder.WeighPoints(perPoint);
        if (budget != DrawingBuilder::kNoBudget) builder.ShareBudget(&spent);
        // Only the extents of parts let go of are joined: their outlines need not be made.
        if (forgetPast != DrawingBuilder::kNoBudget) {
          part->KeepExtentsOnly();
          builder.InParts(forgetPast, nullptr);
        }
        tasks[t].convert(context, tasks[t].range, builder);
        made[t] = builder.Made();
        scheduled.Hand(t, std::move(part));
      },
      [&](std::unique_ptr<Drawing>& part) {
        // Outputs come in task order, one a task.
        total += made[joined++];
        if (total > budget) throw DrawingFull();
        if (forgetPast != DrawingBuilder::kNoBudget) part->Forget();
        drawing.Append(std::move(*part));
      });
}

}  // namespace quernel::draw
