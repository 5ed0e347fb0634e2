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
  // from the plot's end to its start, a stretch at a time, each laid under
  // the ones after it and let go of, so that a plot drawn in time gives
  // plt2dxf's very picture. Both stop by the clock alone: what a stretch
  // holds is bounded, whatever the plot. The extents take half the time at
  // most; where that cuts them, the drawing shows the plot from its start,
  // as far as the extents reach, painted part by part in order.
  draw::DrawOptions drawing;
  drawing.threads = options.threads;
  drawing.deadline = started + options.drawingTime / 2;
  const draw::DrawnBox box = draw::DrawnExtents(plot.state, drawing);
  const auto deadline = started + options.drawingTime;
  Thumbnailed result;
  const draw::PngOptions picture{options.size, draw::Paper::White, false, options.threads};
  const draw::PaintBounds bounds{options.face, started + options.paintingTime};
  draw::PngWriter png(draw::ViewBox(box.extents), picture,
                      [&result](std::string_view piece) { result.png.append(piece); }, bounds);
  // Whether anything was drawn: a plot of records that draw nothing has no thumbnail.
  struct Stretches final : draw::LastFirstSink {
    draw::PngStretches png;
    bool shapes = false;
    explicit Stretches(draw::PngWriter& writer) : png(writer) {}
    void Under(std::vector<std::unique_ptr<draw::Drawing>> drawings) override {
      for (const auto& d : drawings) shapes = shapes || !d->Empty();
      png.Under(std::move(drawings));
    }
    void Part(const draw::Drawing& part) override {
      shapes = shapes || !part.Empty();
      png.Part(part);
    }
    void EndParts() override { png.EndParts(); }
    std::shared_ptr<const draw::Cover> Hidden() const override { return png.Hidden(); }
  } stretches(png);
  bool drawn = false;
  if (box.complete) {
    draw::LastFirstOptions last;
    last.threads = options.threads;
    last.whole = draw::PngStretchSize(options.threads);
    last.deadline = deadline;
    drawn = draw::DrawLastFirst(plot.state, stretches, last);
  } else {
    draw::DrawInParts(
        plot.state, [&](const draw::Drawing& part) { stretches.Part(part); }, draw::kPngPart,
        draw::DrawingBuilder::kNoBudget, deadline);
    stretches.EndParts();
  }
  const bool shapes = stretches.shapes;
  if (!shapes) throw NoThumbnail("nothing to draw");
  png.Finish();
  result.whole = box.complete && drawn && png.Whole();
  return result;
}

}  // namespace quernel::thumbnailer
