#include "export/export.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "draw/draw_plot.h"
#include "draw/svg_canvas.h"
#include "save/output_limit.h"

#ifdef QUERNEL_HAS_RASTER
#include "draw/pdf_canvas.h"
#include "draw/png_picture.h"
#endif
#ifdef QUERNEL_HAS_GERBER
#include "gerber/gerber_zip.h"
#endif

namespace quernel {

namespace {

// What a picture is drawn with: the request's font, in the drawing's own
// tasks, and the bound that stops its drawing.
struct Picture {
  const ConversionState& state;
  const ExportRequest& request;
  const ResolvedExport& resolved;
};

// A picture's drawing is held to its bound by the least an SVG of it writes
// (ResolvedExport::drawing): a drawing past an SVG's limit is an SVG past it.
draw::DrawOptions BudgetOf(const Picture& picture) {
  draw::DrawOptions options;
  options.font = &picture.resolved.font;
  options.perPoint = draw::kSvgPointBytes;
  if (picture.resolved.drawing) {
    options.budget = static_cast<std::size_t>(
        std::min<std::uintmax_t>(*picture.resolved.drawing, draw::DrawingBuilder::kNoBudget - 1));
  }
  return options;
}

// A PNG or a PDF need not grow with its drawing: past the budget it is the
// drawing that is too large, and the message says so.
OutputLimitExceeded DrawingPastLimit(const Picture& picture) {
  return OutputLimitExceeded::OfDrawing(*picture.resolved.drawing, FormatTitle(picture.request.format));
}

// The extents of the drawing, made first so that a picture can be written
// as it is drawn; past the budget, the picture would pass the limit.
draw::Box ExtentsOf(const Picture& picture) {
  draw::DrawOptions extents = BudgetOf(picture);
  extents.threads = picture.request.save.threads;
  const draw::DrawnBox box = draw::DrawnExtents(picture.state, extents);
  if (!box.complete) {
    if (picture.request.format == OutputFormat::Svg)
      throw OutputLimitExceeded(*picture.resolved.limit, FormatTitle(OutputFormat::Svg));
    throw DrawingPastLimit(picture);
  }
  return draw::ViewBox(box.extents);
}

// The drawing again, part by part, each handed to paint and let go of;
// past the budget it stops there.
void DrawParts(const Picture& picture, const std::function<void(const draw::Drawing&)>& paint,
               std::size_t partSize) {
  if (!draw::DrawInParts(picture.state, paint, partSize, BudgetOf(picture))) {
    throw DrawingPastLimit(picture);
  }
}

// An SVG is written as it is drawn: the drawing's extents first, then the
// drawing again, part by part, each painted and let go of. Each point and
// letter writes a byte at least, so a drawing past the limit is an SVG past
// it, found before the first byte; what is written is held by the sink.
void WriteStreamedSvg(const Picture& picture, const DocumentSink& sink) {
  draw::SvgWriter svg(ExtentsOf(picture), {picture.request.paper}, sink);
  DrawParts(
      picture, [&svg](const draw::Drawing& part) { svg.Paint(part); }, draw::kDrawingPart);
  svg.Finish();
}

#ifdef QUERNEL_HAS_RASTER
// A PNG is painted as it is drawn too, from the end of the plot to its
// start, each stretch laid under the ones after it, so that what they hide is
// never painted. Its drawing was held to the limit by the extents: the
// pixels do not grow with the drawing, its time does.
void WriteStreamedPng(const Picture& picture, const DocumentSink& sink) {
  const ExportRequest& request = picture.request;
  draw::PngWriter png(ExtentsOf(picture), {request.size, request.paper, false, request.save.threads}, sink);
  draw::PngStretches stretches(png);
  draw::LastFirstOptions drawing;
  drawing.threads = request.save.threads;
  drawing.whole = draw::PngStretchSize(drawing.threads);
  drawing.font = &picture.resolved.font;
  draw::DrawLastFirst(picture.state, stretches, drawing);
  png.Finish();
}

// A PDF is written as it is drawn, part by part: its content compressed in
// pieces straight into the sink, each part let go of once written.
void WriteStreamedPdf(const Picture& picture, const DocumentSink& sink) {
  draw::PdfWriter pdf(ExtentsOf(picture), {picture.request.paper, picture.request.title}, sink);
  DrawParts(
      picture, [&pdf](const draw::Drawing& part) { pdf.Paint(part); }, draw::kDrawingPart);
  pdf.Finish();
}
#endif

#ifdef QUERNEL_HAS_GERBER
// The limit bounds the layer files' text, and so the zip; the zip's files
// are named after the plot.
void WriteGerberZip(const Picture& picture, const DocumentSink& sink) {
  gerber::GerberRequest request;
  request.name = picture.request.name.empty() ? "plot" : picture.request.name;
  request.header.application = picture.request.application;
  request.header.version = QUERNEL_VERSION;
  request.limit = picture.resolved.limit;
  request.font = &picture.resolved.font;
  gerber::WriteGerber(picture.state, request, sink);
}
#endif

}  // namespace

ResolvedExport ResolveExport(const ExportRequest& request, std::uintmax_t plotSize) {
  ResolvedExport resolved;
  resolved.font = request.font;
  resolved.style = std::string(TextStyleName(request.font.TextFontName, request.save.document));
  const OutputBound& bound = request.bound;
  if (!bound.unlimited) resolved.limit = bound.maxOutput ? *bound.maxOutput : DefaultOutputLimit(plotSize);
  if (bound.cap) resolved.limit = std::min(resolved.limit.value_or(*bound.cap), *bound.cap);
  resolved.drawing = resolved.limit;
  if (resolved.limit && (request.format == OutputFormat::Png || request.format == OutputFormat::Pdf))
    resolved.drawing = std::max(*resolved.limit, DefaultOutputLimit(plotSize));
  return resolved;
}

void Export(const ConversionState& state, const ExportRequest& request, const DocumentSink& sink) {
  const ResolvedExport resolved = ResolveExport(request, state.PlotImage.size());
  const std::string_view title = FormatTitle(request.format);
  // What is written, held to the limit and to the disk's room, named as the format.
  const DocumentSink bounded = request.bound.disk ? DiskLimitedSink(resolved.limit, request.bound.disk,
                                                                    request.bound.folder, sink, title)
                               : resolved.limit   ? LimitedSink(*resolved.limit, sink, title)
                                                  : sink;
  if (request.format == OutputFormat::Dxf) {
    SaveOptions save = request.save;
    save.font = &resolved.font;
    save.style = resolved.style;
    StreamDocument(state, bounded, save);
    return;
  }
  if (!FormatBuilt(request.format)) throw std::runtime_error(std::string(title) + " is not in this build");
  const Picture picture{state, request, resolved};
  try {
    if (request.format == OutputFormat::Svg) {
      WriteStreamedSvg(picture, bounded);
#ifdef QUERNEL_HAS_RASTER
    } else if (request.format == OutputFormat::Png) {
      WriteStreamedPng(picture, bounded);
    } else if (request.format == OutputFormat::Pdf) {
      WriteStreamedPdf(picture, bounded);
#endif
#ifdef QUERNEL_HAS_GERBER
    } else if (request.format == OutputFormat::Gerber) {
      WriteGerberZip(picture, bounded);
#endif
    } else {
      throw std::logic_error("not a format of the table");
    }
  } catch (const OutputLimitExceeded& exceeded) {
    // A caller's own sink may be limited too, and say it of a DXF.
    if (!std::string_view(exceeded.what()).starts_with("the DXF ")) throw;
    throw OutputLimitExceeded(exceeded, title);
  }
}

}  // namespace quernel
