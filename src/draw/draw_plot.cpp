#include "draw/draw_plot.h"

#include "draw/parallel_drawing.h"
#include "save/output_limit.h"

namespace quernel::draw {

DrawnPlot DrawPlot(const ConversionState& state, const DrawOptions& options) {
  DrawnPlot result;
  // A budget stops the document where it is reached, which only a reading
  // in document order knows: a drawing with one is made on this thread.
  const bool budgeted = options.budget != EntitySink::kNoBudget ||
                        options.readBudget != std::numeric_limits<std::uintmax_t>::max() || options.deadline;
  if (const std::size_t chunk = ParallelChunkSize(state.PlotImage.size(), options.save);
      chunk > 0 && !budgeted) {
    result.drawing = DrawInParallel(state, options.save, chunk, options.outputLimit);
    return result;
  }
  EntitySink sink(result.drawing, options.save.document.utf8, options.budget);
  DocumentSink take = [&sink, left = options.readBudget,
                       deadline = options.deadline](std::string_view piece) mutable {
    if (piece.size() > left) throw DrawingFull();
    if (deadline && std::chrono::steady_clock::now() >= *deadline) throw DrawingFull();
    left -= piece.size();
    sink.Take(piece);
  };
  if (options.outputLimit) take = LimitedSink(*options.outputLimit, std::move(take));
  try {
    StreamDocument(state, take, options.save);
    sink.Finish();
  } catch (const DrawingFull&) {
    result.complete = false;
  }
  return result;
}

}  // namespace quernel::draw
