#include "export/export.h"

#include <algorithm>
#include <stdexcept>

#include "draw/draw_plot.h"
#include "draw/svg_canvas.h"
#include "save/output_limit.h"

#ifdef QUERNEL_HAS_CAIRO
#include "draw/cairo_canvas.h"
#include "draw/png_picture.h"
#endif

namespace quernel {

namespace {

// The drawing's budget for a limit: the size of a drawing (points and text
// bytes) is less than what any picture of it writes.
std::size_t BudgetOf(const ExportRequest& options) {
  if (!options.limit) return draw::DrawingBuilder::kNoBudget;
  return static_cast<std::size_t>(
      std::min<std::uintmax_t>(*options.limit, draw::DrawingBuilder::kNoBudget - 1));
}

// An SVG is written as it is drawn: the drawing's extents first, then the
// drawing again, part by part, each painted and let go of. Each point and
// letter writes a byte at least, so a drawing past the limit is an SVG past
// it, found before the first byte.
void WriteStreamedSvg(const ConversionState& state, const ExportRequest& options, const DocumentSink& sink) {
  draw::DrawOptions extents;
  extents.threads = options.save.threads;
  extents.budget = BudgetOf(options);
  const draw::DrawnBox box = draw::DrawnExtents(state, extents);
  if (!box.complete) throw OutputLimitExceeded(*options.limit);
  draw::SvgWriter svg(draw::ViewBox(box.extents), {options.paper}, sink);
  draw::DrawInParts(state, [&svg](const draw::Drawing& part) { svg.Paint(part); });
  svg.Finish();
}

// PNG and PDF are painted from the whole drawing, held to the limit.
void WriteWhole(const ConversionState& state, const ExportRequest& options, [[maybe_unused]] const DocumentSink& sink) {
  draw::DrawOptions drawing;
  drawing.threads = options.save.threads;
  drawing.budget = BudgetOf(options);
  const draw::DrawnPlot plot = draw::DrawPlot(state, drawing);
  if (!plot.complete) throw OutputLimitExceeded(*options.limit);
  switch (options.format) {
#ifdef QUERNEL_HAS_CAIRO
    case OutputFormat::Png:
      draw::WritePng(plot.drawing, {options.size, options.paper, false, options.save.threads}, sink);
      return;
    case OutputFormat::Pdf:
      draw::WritePdf(plot.drawing, {options.paper, options.title}, sink);
      return;
#endif
    default:
      break;
  }
  throw std::logic_error("not a picture format");
}

}  // namespace

void Export(const ConversionState& state, const ExportRequest& options, const DocumentSink& sink) {
  if (options.format == OutputFormat::Dxf) {
    StreamDocument(state, sink, options.save);
    return;
  }
  if (!FormatBuilt(options.format)) throw std::runtime_error("PNG and PDF are not in this build");
  try {
    if (options.format == OutputFormat::Svg) {
      WriteStreamedSvg(state, options, sink);
    } else {
      WriteWhole(state, options, sink);
    }
  } catch (const OutputLimitExceeded& exceeded) {
    // The limits of the sink are said of a DXF; what is written is a picture.
    throw OutputLimitExceeded(exceeded, FormatTitle(options.format));
  }
}

}  // namespace quernel
