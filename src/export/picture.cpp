/*
 * Draws the whole plot in memory first, then hands the drawing to the writer of the requested
 * format. A format that is not built and a drawing that passes its budget both throw before the
 * sink is called.
 */
#include "export/picture.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "draw/draw_plot.h"
#include "draw/svg_canvas.h"
#include "save/output_limit.h"
#ifdef QUERNEL_HAS_CAIRO
#include "draw/cairo_canvas.h"
#include "draw/png_picture.h"
#endif

namespace quernel {

const char* PictureFormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png:
      return "PNG";
    case PictureFormat::Pdf:
      return "PDF";
    case PictureFormat::Svg:
      break;
  }
  return "SVG";
}

bool PictureFormatBuilt(PictureFormat format) {
#ifdef QUERNEL_HAS_CAIRO
  (void)format;
  return true;
#else
  return format == PictureFormat::Svg;
#endif
}

void WritePicture(const ConversionState& state, const PictureRequest& options, const draw::PictureSink& sink) {
  // Checked before drawing, so that a format without a writer costs no work; it also keeps PNG and
  // PDF from reaching the throw at the end.
  if (!PictureFormatBuilt(options.format)) throw std::runtime_error("PNG and PDF are not in this build");
  draw::DrawOptions drawing;
  drawing.threads = options.threads;
  if (options.limit) {
    // Clamped before the cast, which would otherwise wrap: with a 32-bit size_t, a limit of 5 GiB
    // would become 1 GiB, and here becomes 4294967294.
    drawing.budget = static_cast<std::size_t>(
        std::min<std::uintmax_t>(*options.limit, std::numeric_limits<std::size_t>::max() - 1));
  }
  const draw::DrawnPlot plot = draw::DrawPlot(state, drawing);
  // An incomplete drawing is dropped whole, never written as a partial picture.
  if (!plot.complete) throw OutputLimitExceeded(*options.limit, std::string_view(PictureFormatName(options.format)));
  switch (options.format) {
    case PictureFormat::Svg:
      sink(draw::SvgPicture(plot.drawing, {options.paper}));
      return;
#ifdef QUERNEL_HAS_CAIRO
    case PictureFormat::Png:
      draw::WritePng(plot.drawing, {options.size, options.paper, false, options.threads}, sink);
      return;
    case PictureFormat::Pdf:
      draw::WritePdf(plot.drawing, {options.paper, options.title}, sink);
      return;
#else
    default:
      break;
#endif
  }
  throw std::logic_error("not a picture format");
}

}  // namespace quernel
