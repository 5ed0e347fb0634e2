#include "export/export.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "draw/draw_plot.h"
#include "draw/svg_canvas.h"
#include "save/output_limit.h"

#ifdef QUERNEL_HAS_RASTER
#include "draw/png_picture.h"
#endif
#ifdef QUERNEL_HAS_CAIRO
#include "draw/cairo_canvas.h"
#endif
#ifdef QUERNEL_HAS_GERBER
#include "gerber/gerber_zip.h"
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

// Past the budget a PNG or a PDF need not be large: what is too large is
// its drawing.
OutputLimitExceeded DrawingPastLimit(const ExportRequest& options) {
  const std::string what = std::string(FormatTitle(options.format)) + "'s drawing";
  return OutputLimitExceeded(*options.limit, std::string_view(what));
}

// The extents of the drawing, made first so that a picture can be written
// as it is drawn; past the budget, the picture would pass the limit.
draw::Box ExtentsOf(const ConversionState& state, const ExportRequest& options) {
  draw::DrawOptions extents;
  extents.threads = options.save.threads;
  extents.budget = BudgetOf(options);
  const draw::DrawnBox box = draw::DrawnExtents(state, extents);
  if (!box.complete) {
    if (options.format == OutputFormat::Svg) throw OutputLimitExceeded(*options.limit);
    throw DrawingPastLimit(options);
  }
  return draw::ViewBox(box.extents);
}

// An SVG is written as it is drawn: the drawing's extents first, then the
// drawing again, part by part, each painted and let go of. Each point and
// letter writes a byte at least, so a drawing past the limit is an SVG past
// it, found before the first byte.
void WriteStreamedSvg(const ConversionState& state, const ExportRequest& options, const DocumentSink& sink) {
  draw::SvgWriter svg(ExtentsOf(state, options), {options.paper}, sink);
  draw::DrawInParts(state, [&svg](const draw::Drawing& part) { svg.Paint(part); });
  svg.Finish();
}

#ifdef QUERNEL_HAS_RASTER
// A PNG is painted as it is drawn too, from the end of the plot to its
// start, each stretch laid under the ones after it, so that what they hide is
// never painted. Its drawing was held to the limit by the extents: the
// pixels do not grow with the drawing, its time does.
void WriteStreamedPng(const ConversionState& state, const ExportRequest& options, const DocumentSink& sink) {
  draw::PngWriter png(ExtentsOf(state, options), {options.size, options.paper, false, options.save.threads},
                      sink);
  draw::PngStretches stretches(png);
  draw::LastFirstOptions drawing;
  drawing.threads = options.save.threads;
  drawing.whole = draw::PngStretchSize(drawing.threads);
  draw::DrawLastFirst(state, stretches, drawing);
  png.Finish();
}
#endif

#ifdef QUERNEL_HAS_CAIRO
// A PDF's shapes go to Cairo as they are drawn, part by part, though Cairo
// holds the page's shapes until it ends.
void WriteStreamedPdf(const ConversionState& state, const ExportRequest& options, const DocumentSink& sink) {
  draw::PdfWriter pdf(ExtentsOf(state, options), {options.paper, options.title}, sink);
  if (!draw::DrawInParts(
          state, [&pdf](const draw::Drawing& part) { pdf.Paint(part); }, draw::kDrawingPart, BudgetOf(options))) {
    throw DrawingPastLimit(options);
  }
  pdf.Finish();
}
#endif

#ifdef QUERNEL_HAS_GERBER
// The limit bounds the layer files' text, and so the zip; the zip's files
// are named after the plot.
void WriteGerberZip(const ConversionState& state, const ExportRequest& options, const DocumentSink& sink) {
  gerber::GerberRequest request;
  request.name = options.name.empty() ? "plot" : options.name;
  request.header.application = options.application;
  request.header.version = QUERNEL_VERSION;
  request.limit = options.limit;
  gerber::WriteGerber(state, request, sink);
}
#endif

}  // namespace

void Export(const ConversionState& state, const ExportRequest& options, const DocumentSink& sink) {
  if (options.format == OutputFormat::Dxf) {
    StreamDocument(state, sink, options.save);
    return;
  }
  if (!FormatBuilt(options.format))
    throw std::runtime_error(std::string(FormatTitle(options.format)) + " is not in this build");
  try {
    if (options.format == OutputFormat::Svg) {
      WriteStreamedSvg(state, options, sink);
#ifdef QUERNEL_HAS_RASTER
    } else if (options.format == OutputFormat::Png) {
      WriteStreamedPng(state, options, sink);
#endif
#ifdef QUERNEL_HAS_CAIRO
    } else if (options.format == OutputFormat::Pdf) {
      WriteStreamedPdf(state, options, sink);
#endif
#ifdef QUERNEL_HAS_GERBER
    } else if (options.format == OutputFormat::Gerber) {
      WriteGerberZip(state, options, sink);
#endif
    } else {
      throw std::logic_error("not a format of the table");
    }
  } catch (const OutputLimitExceeded& exceeded) {
    // The limits of the sink are said of a DXF; what is written is a picture
    // or a Gerber zip.
    if (!std::string_view(exceeded.what()).starts_with("the DXF ")) throw;
    throw OutputLimitExceeded(exceeded, FormatTitle(options.format));
  }
}

}  // namespace quernel
