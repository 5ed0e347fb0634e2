#include "draw/draw_plot.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <vector>

#include "convert/entity_tasks.h"
#include "convert/task_scheduler.h"
#include "draw/parallel_drawing.h"

namespace quernel::draw {

DrawnPlot DrawPlot(const ConversionState& state, const DrawOptions& options) {
  DrawnPlot result;
  if (options.sources) result.drawing.KeepSources();
  const ConvertContext context(state.PlotImage, state.DrawingScale, state.LayerNames,
                               options.font ? *options.font : state.font);
  const LayerColours colours(state);
  // A budget stops the drawing where it is reached, which only a build in
  // task order knows: a drawing with one is made on this thread.
  const std::size_t chunk = ParallelChunkSize(state.PlotImage.size(), options.threads, options.chunkSize);
  if (chunk > 0 && options.budget == DrawingBuilder::kNoBudget && !options.deadline) {
    BuildInParallel(context, colours, MakeEntityTasks(state.PlotImage, chunk), options.threads, result.drawing);
    return result;
  }
  DrawingBuilder builder(result.drawing, context.numbers(), colours, options.budget);
  builder.WeighPoints(options.perPoint);
  builder.SetDeadline(options.deadline);
  try {
    for (const EntityTask& task : MakeEntityTasks(state.PlotImage, 0)) task.convert(context, task.range, builder);
  } catch (const DrawingFull&) {
    result.complete = false;
  }
  return result;
}

DrawnBox DrawnExtents(const ConversionState& state, const DrawOptions& options) {
  const ConvertContext context(state.PlotImage, state.DrawingScale, state.LayerNames,
                               options.font ? *options.font : state.font);
  const LayerColours colours(state);
  Drawing drawing;
  const std::size_t chunk = ParallelChunkSize(state.PlotImage.size(), options.threads, options.chunkSize);
  if (chunk > 0 && !options.deadline) {
    // Many tasks are under way at once: each holds a small part.
    try {
      BuildInParallel(context, colours, MakeEntityTasks(state.PlotImage, chunk), options.threads, drawing,
                      kDrawingPart / 32, options.budget, options.perPoint);
    } catch (const DrawingFull&) {
      return {drawing.Extents(), false};
    }
    return {drawing.Extents()};
  }
  drawing.KeepExtentsOnly();
  DrawingBuilder builder(drawing, context.numbers(), colours, options.budget);
  builder.InParts(kDrawingPart, nullptr);
  builder.WeighPoints(options.perPoint);
  builder.SetDeadline(options.deadline);
  try {
    for (const EntityTask& task : MakeEntityTasks(state.PlotImage, 0)) task.convert(context, task.range, builder);
  } catch (const DrawingFull&) {
    return {drawing.Extents(), false};
  }
  return {drawing.Extents()};
}

bool DrawInParts(const ConversionState& state, const std::function<void(const Drawing&)>& part,
                 std::size_t partSize, std::size_t budget,
                 std::optional<std::chrono::steady_clock::time_point> deadline) {
  DrawOptions options;
  options.budget = budget;
  options.deadline = deadline;
  return DrawInParts(state, part, partSize, options);
}

bool DrawInParts(const ConversionState& state, const std::function<void(const Drawing&)>& part,
                 std::size_t partSize, const DrawOptions& options) {
  const ConvertContext context(state.PlotImage, state.DrawingScale, state.LayerNames,
                               options.font ? *options.font : state.font);
  const LayerColours colours(state);
  Drawing drawing;
  DrawingBuilder builder(drawing, context.numbers(), colours, options.budget);
  builder.InParts(partSize, part);
  builder.WeighPoints(options.perPoint);
  builder.SetDeadline(options.deadline);
  try {
    for (const EntityTask& task : MakeEntityTasks(state.PlotImage, 0)) task.convert(context, task.range, builder);
  } catch (const DrawingFull&) {
    return false;
  }
  part(drawing);
  return true;
}

namespace {

// The part of the image a stretch converts: small enough that most
// stretches' drawings are held whole and that later ones soon hide much, large
// enough that a stretch's fixed costs stay small beside its shapes.
std::size_t StretchSize(std::size_t imageSize) {
  constexpr std::size_t kSmallest = std::size_t{16} << 10, kLargest = std::size_t{256} << 10;
  return std::clamp(imageSize / 1024, kSmallest, kLargest);
}

// The stretch's drawing made on this thread and handed on: whole where it
// stays within options.whole, else in parts.
void HandStretch(const ConvertContext& context, const LayerColours& colours, const EntityTask& task,
                 LastFirstSink& sink, const LastFirstOptions& options) {
  auto whole = std::make_unique<Drawing>();
  Drawing& drawing = *whole;
  DrawingBuilder builder(drawing, context.numbers(), colours);
  const std::shared_ptr<const Cover> hidden = sink.Hidden();
  builder.SetCover(hidden.get());
  bool parts = false;
  builder.InParts(options.whole, [&](const Drawing& part) {
    parts = true;
    sink.Part(part);
  });
  builder.SetDeadline(options.deadline);
  task.convert(context, task.range, builder);
  if (!parts) {
    std::vector<std::unique_ptr<Drawing>> one;
    one.push_back(std::move(whole));
    sink.Under(std::move(one));
    return;
  }
  sink.Part(drawing);
  sink.EndParts();
}

// Thrown where a drawing made on a helper thread grows past what is handed
// whole: the calling thread makes it again, in parts.
struct TooLarge {};

}  // namespace

bool DrawLastFirst(const ConversionState& state, LastFirstSink& sink, const LastFirstOptions& options) {
  const ConvertContext context(state.PlotImage, state.DrawingScale, state.LayerNames,
                               options.font ? *options.font : state.font);
  const LayerColours colours(state);
  const std::vector<EntityTask> tasks = MakeEntityTasks(state.PlotImage, StretchSize(state.PlotImage.size()));
  // No more threads than the save puts to use; the number of processors is
  // not asked, as a confined process may not read where it is kept.
  // A small plot is drawn before threads would have started, as the save finds.
  const bool small = ParallelChunkSize(state.PlotImage.size(), options.threads, 0) == 0;
  const unsigned helpers =
      tasks.size() < 2 || small ? 0 : std::clamp(options.threads, 1u, kMostUsefulThreads) - 1;
  try {
    if (helpers == 0 || options.threads <= 1) {
      for (std::size_t t = tasks.size(); t-- > 0;) HandStretch(context, colours, tasks[t], sink, options);
      return true;
    }
    // The scheduler's task k is the stretch count - 1 - k: the last first.
    // Its window bounds the drawings made ahead of the one handed on.
    const std::size_t count = tasks.size();
    OrderedTasks<std::unique_ptr<Drawing>> stretches(count, 2 * std::size_t{helpers});
    // Small drawings handed on together, so that the sink can share them
    // out among its threads: up to a stretch's size, or one a helper.
    std::vector<std::unique_ptr<Drawing>> batch;
    std::size_t batchSize = 0;
    const auto handOn = [&] {
      if (!batch.empty()) sink.Under(std::move(batch));
      batch.clear();
      batchSize = 0;
    };
    std::atomic<bool> begun = false;
    std::size_t taken = 0;
    try {
      stretches.Run(
          helpers,
          [&](std::size_t k) {
            begun = true;
            const EntityTask& task = tasks[count - 1 - k];
            auto drawing = std::make_unique<Drawing>();
            try {
              DrawingBuilder builder(*drawing, context.numbers(), colours);
              const std::shared_ptr<const Cover> hidden = sink.Hidden();
              builder.SetCover(hidden.get());
              builder.InParts(options.whole, [](const Drawing&) { throw TooLarge{}; });
              builder.SetDeadline(options.deadline);
              task.convert(context, task.range, builder);
            } catch (const TooLarge&) {
              drawing.reset();  // made again on the calling thread
            }
            stretches.Hand(k, std::move(drawing));
          },
          [&](std::unique_ptr<Drawing>& drawing) {
            // One output a stretch, in the scheduler's order.
            const std::size_t t = count - 1 - taken++;
            if (!drawing) {
              handOn();
              HandStretch(context, colours, tasks[t], sink, options);
              return;
            }
            batchSize += drawing->Size();
            batch.push_back(std::move(drawing));
            if (batchSize >= options.whole || batch.size() >= helpers) handOn();
          });
    } catch (const std::system_error&) {
      // Where no helper could be started, this thread draws every stretch.
      if (begun || taken > 0) throw;
      for (std::size_t t = count; t-- > 0;) HandStretch(context, colours, tasks[t], sink, options);
      return true;
    }
    handOn();
  } catch (const DrawingFull&) {
    return false;
  }
  return true;
}

}  // namespace quernel::draw
