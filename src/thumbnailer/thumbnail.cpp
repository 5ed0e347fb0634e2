#include "thumbnailer/thumbnail.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "draw/draw_plot.h"
#include "draw/png_picture.h"
#include "dxf/font_table.h"
#include "open/open_plot.h"
#include "plot/plot_format.h"
#include "plot/plot_loader.h"

namespace quernel::thumbnailer {

std::string ReadPlotStart(int fd) {
  // Grown as it is read: a small file costs no 16 MiB.
  std::string bytes;
  std::size_t used = 0;
  while (used < kLargestRead) {
    if (bytes.size() - used < 65536)
      bytes.resize(std::min(kLargestRead, std::max<std::size_t>(2 * used, 65536)));
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw NoThumbnail(std::string("cannot read it: ") + std::strerror(errno));
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  return bytes;
}

Thumbnailed Thumbnail(std::string bytes, const ThumbnailOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  if (options.size < 1 || options.size > kLargestSize) throw std::invalid_argument("no thumbnail size");
  OpenedPlot plot;
  try {
    plot = OpenPlot(LoadPlotBytes(std::move(bytes)), FontSettingsForName(kDefaultFontName));
  } catch (const PlotFileError& error) {
    throw NoThumbnail(error.what());
  }
  if (!HoldsRecordTag(plot.state.PlotImage)) throw NoThumbnail("no drawing records; not a plot file");

  // As plt2dxf paints a PNG: the drawing's extents first, then the drawing
  // part by part, each painted and let go of, so that a plot drawn in time
  // gives plt2dxf's very picture.
  draw::DrawOptions drawing;
  drawing.threads = options.threads;
  drawing.budget = options.drawingCeiling;
  drawing.deadline = started + options.drawingTime;
  const draw::DrawnBox box = draw::DrawnExtents(plot.state, drawing);
  Thumbnailed result;
  const draw::PngOptions picture{options.size, draw::Paper::White, false, options.threads};
  const draw::PaintBounds bounds{options.face, started + options.paintingTime};
  draw::PngWriter png(draw::ViewBox(box.extents), picture,
                      [&result](std::string_view piece) { result.png.append(piece); }, bounds);
  bool shapes = false;
  const bool drawn = draw::DrawInParts(
      plot.state,
      [&](const draw::Drawing& part) {
        shapes = shapes || !part.Empty();
        png.Paint(part);
      },
      draw::kPngPart, options.drawingCeiling, started + options.drawingTime);
  if (!shapes) throw NoThumbnail("nothing to draw");
  png.Finish();
  result.whole = box.complete && drawn && png.Whole();
  return result;
}

}  // namespace quernel::thumbnailer
