#include "draw/draw_plot.h"

#include "convert/entity_tasks.h"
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
  if (chunk > 0 && options.budget == DrawingBuilder::kNoBudget) {
    // Many tasks are under way at once: each holds a small part.
    BuildInParallel(context, colours, MakeEntityTasks(state.PlotImage, chunk), options.threads, drawing,
                    kDrawingPart / 32);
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

}  // namespace quernel::draw
