// libFuzzer target: arbitrary bytes as a plot file, through the drawing
// builder and one painter, picked when this file is compiled:
// QUERNEL_FUZZ_PAINTER is 0 for SVG (with the drawing made on threads held
// against the one made on this thread), 1 for PNG at small sizes, 2 for PDF,
// 3 for the viewer's QPainter canvas on a small image (Qt's offscreen
// platform, no display).
//
// The first two bytes are the options: byte 0 the font, UTF-8 and declared
// texts; byte 1 the paper, a PNG's longest side (1 to 64 pixels) and its
// transparency. The rest is the file. The drawing is held to a budget that
// grows with the input's length. The PNG painter's letters come from the
// face file's bytes read once for all inputs, as the thumbnailer hands them
// over; one input in sixteen, by its length, has the painter open the file.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "draw/draw_plot.h"
#include "draw/drawing.h"
#include "dxf/font_table.h"
#include "open/open_plot.h"
#include "plot/plot_loader.h"

#if QUERNEL_FUZZ_PAINTER == 0
#include "draw/svg_canvas.h"
#elif QUERNEL_FUZZ_PAINTER == 1
#include "draw/png_picture.h"
#elif QUERNEL_FUZZ_PAINTER == 2
#include "draw/pdf_canvas.h"
#elif QUERNEL_FUZZ_PAINTER == 3
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include "app/painter_canvas.h"
#else
#error "QUERNEL_FUZZ_PAINTER is 0 (SVG), 1 (PNG), 2 (PDF) or 3 (QPainter)"
#endif

namespace {

using namespace quernel;

// The drawing's budget (points and text bytes): an input's cost is its
// drawing's, and tags packed inside each other draw a hundred points a byte.
// Plots of a few records side by side fit; packed ones of a few hundred
// bytes pass it, so both sides are reached.
std::size_t FuzzBudget(std::size_t size) { return 4 * size + 1024; }

FontSettings PickFont(std::uint8_t selector) {
  const std::size_t index = selector % (kFontCount + 1);
  if (index == kFontCount) return TakeFontSettings("\xD0\x90rial,typed", std::nullopt);
  return TakeFontSettings(kFontList[index].name, index);
}

#if QUERNEL_FUZZ_PAINTER == 0
bool SameShapes(const draw::Drawing& a, const draw::Drawing& b) {
  if (a.Shapes().size() != b.Shapes().size() || a.RingCount() != b.RingCount()) return false;
  for (std::size_t i = 0; i < a.Shapes().size(); ++i) {
    const auto& x = a.Shapes()[i];
    const auto& y = b.Shapes()[i];
    if (x.kind != y.kind || x.colour != y.colour || x.first != y.first || x.count != y.count) return false;
    if (x.kind == draw::Drawing::Kind::Text && a.TextAt(x.first).characters != b.TextAt(y.first).characters)
      return false;
  }
  for (std::size_t ring = 0; ring < a.RingCount(); ++ring) {
    const auto p = a.Ring(ring);
    const auto q = b.Ring(ring);
    if (!std::equal(p.begin(), p.end(), q.begin(), q.end(), [](draw::Point u, draw::Point v) {
          return (u.x == v.x || (std::isnan(u.x) && std::isnan(v.x))) &&
                 (u.y == v.y || (std::isnan(u.y) && std::isnan(v.y)));
        }))
      return false;
  }
  return true;
}
#endif

}  // namespace

#if QUERNEL_FUZZ_PAINTER == 3
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication application(*argc, *argv);
  return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t first = data[0];
  const std::uint8_t second = data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::optional<OpenedPlot> plot;
  try {
    plot = OpenPlot(LoadPlotBytes(std::string(bytes)), PickFont(first));
  } catch (const PlotFileError&) {
    return 0;  // too short to be a plot file
  }
  draw::DrawOptions options;
  options.budget = FuzzBudget(bytes.size());
  const draw::DrawnPlot drawn = draw::DrawPlot(plot->state, options);
  const draw::Paper paper = (second & 0x80) ? draw::Paper::Black : draw::Paper::White;

#if QUERNEL_FUZZ_PAINTER == 0
  // The drawing made on two threads in small chunks, every record near a
  // seam, is the drawing made on this thread: one input in 32 (by its
  // options and its length), in at most about eight chunks, as the threads
  // started for it and each chunk's builder (which declares every layer of
  // the plot) cost several times the rest of an input.
  if (second % 8 == 0 && size % 4 == 0) {
    draw::DrawOptions parallel;
    parallel.threads = 2;
    parallel.chunkSize = std::max<std::size_t>(1 + second % 61, bytes.size() / 8);
    // A drawing cut short by its budget is made in order only.
    if (drawn.complete && !SameShapes(draw::DrawPlot(plot->state, parallel).drawing, drawn.drawing))
      std::abort();
  }
  const std::string svg = draw::SvgPicture(drawn.drawing, {paper});
  if (svg.find("</svg>") == std::string::npos) std::abort();
#elif QUERNEL_FUZZ_PAINTER == 1
  static const std::string face = draw::TextFaceFile();
  std::size_t written = 0;
  const draw::PngOptions png{1 + second % 64, paper, (second & 0x40) != 0, 1};
  const auto sink = [&written](std::string_view piece) { written += piece.size(); };
  if (size % 16 == 0) {
    draw::WritePng(drawn.drawing, png, sink);
  } else {
    draw::WritePng(drawn.drawing, png, draw::PaintBounds{face, std::nullopt}, sink);
  }
  if (written == 0) std::abort();
#elif QUERNEL_FUZZ_PAINTER == 3
  // The viewer's transformation: the view box fitted to the image, y up.
  const int side = 1 + second % 64;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  const draw::Box box = draw::ViewBox(drawn.drawing);
  const double scale = side / std::max(box.Width(), box.Height());
  QPainter painter(&image);
  PainterCanvas canvas(painter, QTransform(scale, 0, 0, -scale, -box.minX * scale, box.maxY * scale));
  draw::Paint(drawn.drawing, canvas, paper);
#else
  // A whole file: its head first, its end last (of the last piece, only
  // what the check reads is kept: copying every piece whole cost more).
  std::string head, tail;
  draw::WritePdf(drawn.drawing, {paper, "\xD0\xBF\xD0\xBB\xD0\xB0\xD1\x82\xD0\xB0.plt"},
                 [&head, &tail](std::string_view piece) {
                   if (head.empty()) head = piece.substr(0, 16);
                   tail = piece.substr(piece.size() - std::min<std::size_t>(piece.size(), 16));
                 });
  if (!head.starts_with("%PDF-1.4\n") || !tail.ends_with("%%EOF\n")) std::abort();
#endif
  return 0;
}
