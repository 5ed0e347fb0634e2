/*
 * Draws the plot of a conversion state and hands it to the writer of the chosen format; PNG and
 * PDF exist only where the build defines their macros.
 */
#include "draw/picture.h"

#include <stdexcept>

#include "draw/svg_canvas.h"
#ifdef QUERNEL_HAS_CAIRO
#include "draw/cairo_canvas.h"
#endif
#ifdef QUERNEL_HAS_RASTER
#include "draw/png_picture.h"
#endif

namespace quernel::draw {

bool PictureFormatBuilt(PictureFormat format) {
  switch (format) {
    case PictureFormat::Svg:
      return true;
    case PictureFormat::Png:
#ifdef QUERNEL_HAS_RASTER
      return true;
#else
      return false;
#endif
    case PictureFormat::Pdf:
#ifdef QUERNEL_HAS_CAIRO
      return true;
#else
      return false;
#endif
  }
  // Reached by a value that no case names: it counts as not built.
  return false;
}

void WritePicture(const ConversionState& state, const DrawOptions& drawing, const PictureOptions& options,
                  const DocumentSink& sink) {
  // Asked before DrawPlot, so a format left out costs no drawing and the sink gets nothing.
  if (!PictureFormatBuilt(options.format)) {
    throw std::runtime_error(options.format == PictureFormat::Png ? "PNG is not in this build"
                                                                   : "PDF is not in this build");
  }
  const DrawnPlot plot = DrawPlot(state, drawing);
  switch (options.format) {
    case PictureFormat::Svg:
      // The SVG reaches the sink whole, in one call.
      sink(SvgPicture(plot.drawing, {options.paper}));
      return;
#ifdef QUERNEL_HAS_RASTER
    case PictureFormat::Png:
      WritePng(plot.drawing, {options.size, options.paper, false, drawing.save.threads}, sink);
      return;
#endif
#ifdef QUERNEL_HAS_CAIRO
    case PictureFormat::Pdf:
      WritePdf(plot.drawing, {options.paper, options.title}, sink);
      return;
#endif
    // Formats compiled out land here, though the check above has already thrown for them.
    default:
      break;
  }
  throw std::logic_error("not a picture format");
}

}  // namespace quernel::draw
