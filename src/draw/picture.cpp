#include "draw/picture.h"

#include <stdexcept>

#include "draw/svg_canvas.h"
#ifdef QUERNEL_HAS_CAIRO
#include "draw/cairo_canvas.h"
#include "draw/png_picture.h"
#endif

namespace quernel::draw {

bool PictureFormatBuilt(PictureFormat format) {
#ifdef QUERNEL_HAS_CAIRO
  (void)format;
  return true;
#else
  return format == PictureFormat::Svg;
#endif
}

void WritePicture(const ConversionState& state, const DrawOptions& drawing, const PictureOptions& options,
                  const DocumentSink& sink) {
  if (!PictureFormatBuilt(options.format)) throw std::runtime_error("PNG and PDF are not in this build");
  const DrawnPlot plot = DrawPlot(state, drawing);
  switch (options.format) {
    case PictureFormat::Svg:
      sink(SvgPicture(plot.drawing, {options.paper}));
      return;
#ifdef QUERNEL_HAS_CAIRO
    case PictureFormat::Png:
      WritePng(plot.drawing, {options.size, options.paper, false, drawing.save.threads}, sink);
      return;
    case PictureFormat::Pdf:
      WritePdf(plot.drawing, {options.paper, options.title}, sink);
      return;
#else
    default:
      break;
#endif
  }
  throw std::logic_error("not a picture format");
}

}  // namespace quernel::draw
