// Our own raster pictures: the scan converter's cover of pixels in a table
// of small cases, and a crowded drawing's PNG against Cairo's painting of
// the same shapes, on one thread and on several.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "draw/coverage.h"
#include "draw/draw_plot.h"
#include "draw/png_picture.h"
#include "draw/raster_canvas.h"
#include "open/open_plot.h"
#include "support/plot_builder.h"
#include "support/random_plot.h"

namespace quernel::draw {
namespace {

using Ring = std::vector<Point>;  // in pixels, y down

struct CoverCase {
  const char* name;
  int width;
  int top, bottom;  // the rows painted
  std::vector<Ring> rings;
  std::vector<std::pair<std::pair<int, int>, int>> probes;  // (x, y) and the alpha expected there
};

Ring Square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
Ring Reversed(Ring ring) {
  std::reverse(ring.begin(), ring.end());
  return ring;
}

const CoverCase kCoverCases[] = {
    {"SquareOnWholePixels",
     8,
     0,
     8,
     {Square(1, 1, 3, 3)},
     {{{1, 1}, 255}, {{2, 2}, 255}, {{0, 0}, 0}, {{3, 3}, 0}}},
    {"SquareHalfAPixelOff",
     8,
     0,
     8,
     {Square(0.5, 0.5, 2.5, 2.5)},
     {{{0, 0}, 64}, {{1, 0}, 128}, {{0, 1}, 128}, {{1, 1}, 255}, {{2, 2}, 64}, {{3, 3}, 0}}},
    {"DiagonalHalvesAPixel", 8, 0, 8, {{{0, 0}, {1, 0}, {0, 1}}}, {{{0, 0}, 128}, {{1, 0}, 0}}},
    {"ThinSliverCoversItsArea",
     8,
     0,
     8,
     {Square(2.25, 0, 2.5, 4)},
     {{{2, 0}, 64}, {{2, 3}, 64}, {{3, 0}, 0}}},
    // Below the line from (0, 0) to (8, 1): each pixel of the row covers 1 - (x + 0.5) / 8.
    {"LongShallowEdgeGivesEachPixelItsShare",
     8,
     0,
     2,
     {{{0, 0}, {8, 1}, {8, 2}, {0, 2}}},
     {{{0, 0}, 239}, {{3, 0}, 143}, {{6, 0}, 48}, {{7, 0}, 16}, {{4, 1}, 255}}},
    {"LeftOfThePictureCoversItsFirstPixels",
     4,
     0,
     2,
     {Square(-50, 0, 1.5, 1)},
     {{{0, 0}, 255}, {{1, 0}, 128}}},
    {"RightOfThePictureIsCut", 4, 0, 2, {Square(2.5, 0, 50, 1)}, {{{2, 0}, 128}, {{3, 0}, 255}, {{1, 0}, 0}}},
    {"RowsOutsideTheBandAreLeftOut",
     4,
     2,
     4,
     {Square(0, 0, 1, 8)},
     {{{0, 1}, -1}, {{0, 2}, 255}, {{0, 3}, 255}, {{0, 4}, -1}}},
    {"RingsTheSameWayAddUpToFull",
     8,
     0,
     8,
     {Square(0, 0, 4, 4), Square(2, 0, 6, 4)},
     {{{3, 1}, 255}, {{1, 1}, 255}}},
    {"RingAgainstRingIsAHole",
     8,
     0,
     8,
     {Square(0, 0, 6, 6), Reversed(Square(2, 2, 4, 4))},
     {{{1, 1}, 255}, {{3, 3}, 0}, {{4, 4}, 255}}},
};

void PrintTo(const CoverCase& c, std::ostream* out) { *out << c.name; }

class Cover : public testing::TestWithParam<CoverCase> {};

TEST_P(Cover, PixelsTakeTheAreaInside) {
  const CoverCase& c = GetParam();
  Coverage coverage;
  coverage.Reset(c.width, c.top, c.bottom);
  for (const Ring& ring : c.rings) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const Point& a = ring[i];
      const Point& b = ring[(i + 1) % ring.size()];
      coverage.Edge(a.x, a.y, b.x, b.y);
    }
  }
  std::map<std::pair<int, int>, int> alpha;
  coverage.Sweep([&](int y, int x, int count, int a) {
    ASSERT_GE(y, c.top);
    ASSERT_LT(y, c.bottom);
    ASSERT_GE(x, 0);
    ASSERT_LE(x + count, c.width);
    for (int k = 0; k < count; ++k) alpha[{x + k, y}] = a;
  });
  for (const auto& [at, expected] : c.probes) {
    const auto found = alpha.find(at);
    if (expected < 0) {
      EXPECT_EQ(found, alpha.end()) << "pixel " << at.first << ", " << at.second << " is outside the band";
      continue;
    }
    const int got = found == alpha.end() ? 0 : found->second;
    EXPECT_NEAR(got, expected, 1) << "pixel " << at.first << ", " << at.second;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Cover, testing::ValuesIn(kCoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

void AddSquare(Drawing& d, double x0, double y0, double x1, double y1, int colour) {
  const Point corners[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  d.AddSolid(corners, colour);
}

// Many wide tracks, arcs, solids, circles and hairline arcs over each other,
// from a fixed generator: most of what is painted first is hidden by the
// end, and the drawing is large enough to be painted in bands on threads.
// A hairline arc bulges far beyond its corners, into bands they miss.
Drawing Crowd() {
  Drawing d;
  std::uint64_t state = 12345;
  auto next = [&state](double low, double high) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return low + (high - low) * static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  while (d.Size() < kBandedDrawing + 20000) {
    const int colour = 1 + static_cast<int>(next(0, 254.99));
    switch (static_cast<int>(next(0, 6))) {
      case 0:
      case 1: {
        const double width = next(0, 5);
        const Vertex v[2] = {{{next(0, 100), next(0, 100)}, width, width, 0.0},
                             {{next(0, 100), next(0, 100)}, width, width, 0.0}};
        d.AddPolyline(v, false, colour);
        break;
      }
      case 2: {
        const Vertex v[3] = {{{next(0, 100), next(0, 100)}, 3, 1, next(-1, 1)},
                             {{next(0, 100), next(0, 100)}, 1, 4, 0.0},
                             {{next(0, 100), next(0, 100)}, 0, 0, 0.0}};
        d.AddPolyline(v, next(0, 1) < 0.5, colour);
        break;
      }
      case 3: {
        const double x = next(0, 90), y = next(0, 90);
        AddSquare(d, x, y, x + next(1, 10), y + next(1, 10), colour);
        break;
      }
      case 4: {
        const Vertex v[2] = {{{next(0, 100), next(0, 100)}, 0, 0, next(-4, 4)},
                             {{next(0, 100), next(0, 100)}, 0, 0, 0.0}};
        d.AddPolyline(v, false, colour);
        break;
      }
      default:
        d.AddCircle({next(0, 100), next(0, 100)}, next(1, 20), colour);
    }
  }
  return d;
}

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB
};

Image PixelsOf(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  Image image{cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), {}};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < image.height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface));
    image.pixels.insert(image.pixels.end(), row, row + image.width);
  }
  return image;
}

// Cairo's reading of a PNG: ours must be one that another reader takes.
Image ReadPng(const std::string& png) {
  std::pair<const std::string*, std::size_t> source{&png, 0};
  auto read = [](void* closure, unsigned char* data, unsigned int length) {
    auto* self = static_cast<std::pair<const std::string*, std::size_t>*>(closure);
    if (self->second + length > self->first->size()) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(self->first->data() + self->second, length, data);
    self->second += length;
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read, &source);
  Image image;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) image = PixelsOf(surface);
  cairo_surface_destroy(surface);
  return image;
}

Image OurPicture(const Drawing& drawing, unsigned threads, bool transparent = false) {
  std::string png;
  WritePng(drawing, {400, Paper::White, transparent, threads}, [&png](std::string_view b) { png += b; });
  return ReadPng(png);
}

// The same shapes painted by Cairo in order, each over the last: filled
// outlines nonzero, hairlines a pixel wide.
class CairoReference final : public Canvas {
 public:
  explicit CairoReference(cairo_t* cr) : cr_(cr) {}
  void Fill(std::span<const std::span<const Point>> rings, Rgb colour) override {
    cairo_new_path(cr_);
    for (const auto& ring : rings) Path(ring, true);
    Colour(colour);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
  }
  void Hairline(std::span<const Point> points, bool closed, Rgb colour) override {
    cairo_new_path(cr_);
    Path(points, closed);
    Colour(colour);
    double one = 1.0, zero = 0.0;
    cairo_device_to_user_distance(cr_, &one, &zero);
    cairo_set_line_width(cr_, std::abs(one));
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr_);
  }
  void DrawText(const Text&, Rgb) override { ADD_FAILURE() << "the crowd has no texts"; }

 private:
  void Path(std::span<const Point> points, bool closed) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i == 0) {
        cairo_move_to(cr_, points[i].x, points[i].y);
      } else {
        cairo_line_to(cr_, points[i].x, points[i].y);
      }
    }
    if (closed) cairo_close_path(cr_);
  }
  void Colour(Rgb c) { cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0); }
  cairo_t* cr_;
};

Image CairosPicture(const Drawing& drawing) {
  const Box view = ViewBox(drawing);
  const PixelSize size = PngSize(view, 400);
  const double scale = 400 / std::max(view.Width(), view.Height());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_matrix_t m;
  cairo_matrix_init(&m, scale, 0.0, 0.0, -scale, -view.minX * scale, view.maxY * scale);
  cairo_set_matrix(cr, &m);
  CairoReference canvas(cr);
  Paint(drawing, canvas, Paper::White);
  cairo_destroy(cr);
  const Image image = PixelsOf(surface);
  cairo_surface_destroy(surface);
  return image;
}

int Difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    most = std::max(most,
                    std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

TEST(RasterPicture, CrowdLooksAsCairoPaintsIt) {
  const Drawing crowd = Crowd();
  const Image ours = OurPicture(crowd, 1);
  const Image cairos = CairosPicture(crowd);
  ASSERT_EQ(ours.width, cairos.width);
  ASSERT_EQ(ours.height, cairos.height);
  ASSERT_FALSE(ours.pixels.empty());
  // The two smooth edges a little differently (Cairo samples a pixel where
  // we take its area); an outline wrongly left out or laid in the wrong
  // order changes whole runs of pixels.
  std::size_t apart = 0;
  for (std::size_t i = 0; i < ours.pixels.size(); ++i)
    apart += Difference(ours.pixels[i], cairos.pixels[i]) > 24;
  EXPECT_LT(apart, ours.pixels.size() / 2000) << apart << " pixels of " << ours.pixels.size() << " differ";
}

TEST(RasterPicture, BandsOnThreadsPaintTheBytesOfOneThread) {
  const Drawing crowd = Crowd();
  const Image one = OurPicture(crowd, 1);
  for (unsigned threads : {2u, 6u, 15u}) {
    EXPECT_EQ(OurPicture(crowd, threads).pixels, one.pixels) << threads << " threads";
  }
}

TEST(RasterPicture, TransparentEdgeKeepsTheInksColour) {
  Drawing drawing;
  AddSquare(drawing, 0, 0, 10, 10, 1);
  AddSquare(drawing, 20.05, 0, 30, 10, 5);  // its left edge halfway through a pixel
  std::string png;
  WritePng(drawing, {300, Paper::White, true, 1}, [&png](std::string_view b) { png += b; });
  const Image image = ReadPng(png);
  ASSERT_EQ(image.width, 300);
  const auto at = [&](int x, int y) { return image.pixels[static_cast<std::size_t>(y) * image.width + x]; };
  const int y = image.height / 2;
  const double margin = 30 * 0.02, scale = 300 / (30 + 2 * margin);
  const double left = (20.05 + margin) * scale;  // the blue's left edge, in pixels
  EXPECT_EQ(at(0, y) >> 24, 0u) << "the margin is clear";
  EXPECT_EQ(at(static_cast<int>(5 * scale), y), 0xFFFF0000u) << "inside red";
  // Cairo keeps colours multiplied by alpha: blue, as much as the pixel is covered.
  const std::uint32_t edge = at(static_cast<int>(left), y);
  const std::uint32_t alpha = edge >> 24;
  EXPECT_NEAR(alpha, (1.0 - (left - std::floor(left))) * 255, 4);
  EXPECT_EQ(edge & 0x00FFFF00u, 0u) << "no red or green in the blue's edge";
  EXPECT_NEAR(static_cast<double>(edge & 0xFF), alpha, 1.0);
}

TEST(RasterPicture, OutlineWithAPointNotFiniteIsLeftOutWhole) {
  // Its edges would no longer close: the edges left would cover whole rows.
  Drawing drawing;
  AddSquare(drawing, 0, 0, 10, 10, 1);
  const Point corners[4] = {{2, 2}, {std::numeric_limits<double>::infinity(), 2}, {2, 8}, {8, 8}};
  drawing.AddSolid(corners, 5);
  const Image image = OurPicture(drawing, 1);
  ASSERT_FALSE(image.pixels.empty());
  std::size_t blue = 0;
  for (const std::uint32_t p : image.pixels) blue += (p & 0xFFFFFF) == 0x0000FF;
  EXPECT_EQ(blue, 0u);
  EXPECT_EQ(image.pixels[image.pixels.size() / 2 + static_cast<std::size_t>(image.width) / 2], 0xFFFF0000u);
}

// The ink of one letter's pixels, in pixels: the alpha summed.
double LetterInk(const std::string& letter, double capitals, Point pen, int side) {
  Drawing drawing;
  drawing.AddText({{0, 0}, 1.0, 0.0, 1.0, letter}, 7);
  const Glyphs glyphs(drawing);
  if (!glyphs.Loaded()) return -1.0;
  Pixels pixels{side, side, std::vector<std::uint32_t>(static_cast<std::size_t>(side) * side)};
  // A millimetre to a pixel, the text's baseline starting at pen.
  const PixelView view{1.0, -pen.x, pen.y, side, side};
  RasterCanvas canvas(pixels, view, glyphs, 0, side);
  canvas.DrawText({{0, 0}, capitals, 0.0, 1.0, letter}, {0, 0, 0});
  double ink = 0.0;
  for (const std::uint32_t p : pixels.data) ink += (p >> 24) / 255.0;
  return ink;
}

TEST(RasterPicture, SmallLettersKeepTheirInk) {
  // A full stop of capitals 2 pixels high lies within one pixel: it is laid
  // as its area alone, which must be the ink it has a hundred times larger,
  // shrunk a hundred times each way.
  const double large = LetterInk(".", 200.0, {10.0, 250.0}, 300);
  ASSERT_GE(large, 0.0) << "no face for the letters";
  const double small = LetterInk(".", 2.0, {5.1, 5.9}, 12);
  EXPECT_GT(large, 100.0);
  EXPECT_NEAR(small, large / 10000.0, 1.0 / 255.0);
}

// Thirty overlapping squares of nine colours, whole and as six parts of five.
Drawing OverlappingSquares(std::vector<Drawing>& parts) {
  Drawing whole;
  for (int k = 0; k < 30; ++k) {
    const double x = 3.1 * k;
    const double y = 1.7 * (k % 7);
    AddSquare(whole, x, y, x + 20.3, y + 9.4, 1 + k % 9);
    AddSquare(parts[static_cast<std::size_t>(k / 5)], x, y, x + 20.3, y + 9.4, 1 + k % 9);
  }
  return whole;
}

// A picture painted part by part, each part laid over the ones before, is
// the picture of the whole drawing: byte for byte where there is one part,
// to a unit of rounding where translucent edges of parts overlap.
TEST(RasterPicture, PartsLaidOverEachOtherPaintTheWholeDrawing) {
  std::vector<Drawing> parts(6);
  const Drawing whole = OverlappingSquares(parts);
  const auto painted = [&](std::span<const Drawing> of) {
    std::string png;
    PngWriter writer(ViewBox(whole), {200, Paper::White, false, 1}, [&png](std::string_view b) { png += b; });
    for (const Drawing& part : of) writer.Paint(part);
    writer.Finish();
    return png;
  };
  std::string one;
  WritePng(whole, {200, Paper::White, false, 1}, [&one](std::string_view b) { one += b; });
  EXPECT_EQ(painted({&whole, 1}), one);
  const Image want = ReadPng(one);
  const Image got = ReadPng(painted(parts));
  ASSERT_EQ(got.pixels.size(), want.pixels.size());
  int most = 0;
  for (std::size_t i = 0; i < want.pixels.size(); ++i) most = std::max(most, Difference(got.pixels[i], want.pixels[i]));
  EXPECT_LE(most, 2);
}

// A ring within one pixel is laid as its area there; one that crosses into
// the next is scan-converted: both give the pixel the area it covers.
TEST(RasterPicture, RingsWithinAPixelCoverTheirArea) {
  struct Case {
    const char* name;
    double x0, y0, side;  // a square, in pixels of a 6 by 6 picture, y down
    int x, y, alpha;      // a pixel and the alpha expected there
  };
  const Case cases[] = {
      {"QuarterInsideOnePixel", 2.25, 3.25, 0.5, 2, 3, 64},
      {"WholePixel", 1.0, 1.0, 1.0, 1, 1, 255},
      {"AcrossTwoPixels", 2.75, 3.25, 0.5, 2, 3, 32},
      {"AcrossTwoPixelsTheOther", 2.75, 3.25, 0.5, 3, 3, 32},
      {"LeftOfThePicture", -0.75, 2.25, 0.5, 0, 2, 0},
  };
  const Drawing empty;
  const Glyphs glyphs(empty);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pixels pixels{6, 6, std::vector<std::uint32_t>(36, 0)};
    const PixelView view{1.0, 0.0, 6.0, 6, 6};  // millimetres are pixels, y up
    RasterCanvas canvas(pixels, view, glyphs, 0, 6);
    const double top = 6.0 - c.y0, bottom = top - c.side;
    const std::vector<Point> ring{{c.x0, bottom}, {c.x0 + c.side, bottom}, {c.x0 + c.side, top}, {c.x0, top}};
    const std::span<const Point> rings[] = {ring};
    canvas.Fill(rings, {0, 0, 0});
    EXPECT_EQ(static_cast<int>(pixels.Row(c.y)[c.x] >> 24), c.alpha);
  }
}

// Texts longer than the picture, at every quarter turn and between, each
// beginning outside it: every band paints the letters that cross it, on one
// thread or on several, and the letters past the picture's far edge are the
// only ones left out.
TEST(RasterPicture, TextsRunningPastThePictureKeepTheirLettersInside) {
  Drawing drawing;
  const std::string letters(400, 'H');
  // Each begins 60 mm before the picture's middle, 5 mm to the side of it,
  // and runs some 190 mm on.
  for (const double rotation : {0.0, 90.0, 180.0, 270.0, 33.0}) {
    const double a = rotation * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    drawing.AddText({{-60.0 * c - 5.0 * s, -60.0 * s + 5.0 * c}, 0.6, rotation, 1.0, letters}, 7);
  }
  const Box view{-20, -20, 20, 20};
  const auto painted = [&](unsigned threads) {
    std::string png;
    PngWriter writer(view, {400, Paper::White, false, threads}, [&png](std::string_view b) { png += b; });
    writer.Under(drawing);
    writer.Finish();
    return png;
  };
  const std::string one = painted(1);
  EXPECT_TRUE(painted(4) == one);
  // Ink where each of the texts at a quarter turn leaves the picture.
  const Image image = ReadPng(one);
  ASSERT_EQ(image.width, 400);
  const auto inked = [&](int x, int y) {
    for (int dy = -6; dy <= 6; ++dy) {
      for (int dx = -6; dx <= 6; ++dx) {
        const int px = std::clamp(x + dx, 0, image.width - 1), py = std::clamp(y + dy, 0, image.height - 1);
        if ((image.pixels[static_cast<std::size_t>(py) * image.width + px] & 0xFF) < 128) return true;
      }
    }
    return false;
  };
  for (const auto& [x, y] : {std::pair{390, 147}, std::pair{147, 10}, std::pair{10, 253}, std::pair{253, 390}})
    EXPECT_TRUE(inked(x, y)) << x << ", " << y;
}

int MostApart(const std::string& a, const std::string& b) {
  const Image x = ReadPng(a), y = ReadPng(b);
  if (x.pixels.size() != y.pixels.size() || x.pixels.empty()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < x.pixels.size(); ++i)
    most = std::max(most, Difference(x.pixels[i], y.pixels[i]));
  return most;
}

// Drawings laid under what is painted, handed last first, paint the whole
// drawing's very bytes, one at a time or several at once on threads; a
// stretch handed in parts and then laid under differs by rounding at most.
TEST(RasterPicture, DrawingsLaidUnderLastFirstPaintTheWholeDrawing) {
  std::vector<Drawing> parts(6);
  const Drawing whole = OverlappingSquares(parts);
  std::string one;
  WritePng(whole, {200, Paper::White, false, 1}, [&one](std::string_view b) { one += b; });
  const auto painted = [&](unsigned threads, std::size_t together, std::size_t inParts) {
    std::string png;
    PngWriter writer(ViewBox(whole), {200, Paper::White, false, threads},
                     [&png](std::string_view b) { png += b; });
    std::size_t k = parts.size();
    while (k > inParts) {
      std::vector<const Drawing*> batch;
      for (; k > inParts && batch.size() < together; --k) batch.push_back(&parts[k - 1]);
      writer.Under(batch);
    }
    for (std::size_t p = 0; p < inParts; ++p) writer.Part(parts[p]);
    writer.EndParts();
    writer.Finish();
    return png;
  };
  EXPECT_EQ(painted(1, 1, 0), one);
  EXPECT_EQ(painted(3, 4, 0), one);
  EXPECT_EQ(painted(1, 2, 1), one);  // one part alone is the stretch whole
  EXPECT_LE(MostApart(painted(2, 1, 3), one), 2);
}

// Drawings large enough for the painter's threads, handed over to be
// painted while more come (some waiting for the bands), paint the whole
// drawing's bytes.
TEST(RasterPicture, DrawingsTakenOnThreadsPaintTheWholeDrawing) {
  const Drawing crowd = Crowd();
  Drawing whole;
  std::vector<Drawing> copies;
  for (int k = 0; k < 6; ++k) {
    Drawing copy = crowd;
    // Each copy a little apart, so that none hides the next whole.
    const Point corners[4] = {{10.0 * k, 0}, {10.0 * k + 4, 0}, {10.0 * k, 100}, {10.0 * k + 4, 100}};
    copy.AddSolid(corners, 1 + k);
    copies.push_back(copy);
    Drawing again = copy;
    whole.Append(std::move(again));
  }
  ASSERT_GE(crowd.Size(), kBandedDrawing);
  std::string one;
  WritePng(whole, {400, Paper::White, false, 1}, [&one](std::string_view b) { one += b; });
  for (const unsigned threads : {2u, 5u}) {
    std::string png;
    PngWriter writer(ViewBox(whole), {400, Paper::White, false, threads},
                     [&png](std::string_view b) { png += b; });
    for (std::size_t k = copies.size(); k-- > 0;) {
      std::vector<std::unique_ptr<Drawing>> batch;
      batch.push_back(std::make_unique<Drawing>(copies[k]));
      writer.Take(std::move(batch));
    }
    writer.Finish();
    EXPECT_TRUE(png == one) << threads << " threads";
  }
}

ConversionState StateOf(std::string bytes) {
  return OpenPlot(LoadPlotBytes(std::move(bytes)), {"romans", 0.75, 1.0}).state;
}

std::string LastFirstPng(const ConversionState& state, const LastFirstOptions& options) {
  std::string png;
  PngWriter writer(ViewBox(DrawnExtents(state).extents), {300, Paper::White, false, options.threads},
                   [&png](std::string_view b) { png += b; });
  PngStretches stretches(writer);
  EXPECT_TRUE(DrawLastFirst(state, stretches, options));
  writer.Finish();
  return png;
}

// A plot of many stretches drawn from its end to its start paints the
// picture of its whole drawing: the same bytes on one thread and on several,
// and to a few units where stretches too large to hold whole are handed in
// parts (each part's layer rounds a translucent edge by a unit, and parts
// this small lie over each other many times).
TEST(LastFirst, StretchesOfAPlotPaintThePictureOfItsWholeDrawing) {
  std::mt19937 random(2024);
  const ConversionState state = StateOf(test::RandomPlot(random, 9000));
  ASSERT_GT(state.PlotImage.size(), std::size_t{64} << 10);  // several stretches
  std::string want;
  WritePng(DrawPlot(state).drawing, {300, Paper::White, false, 1},
           [&want](std::string_view b) { want += b; });
  struct Case {
    unsigned threads;
    std::size_t whole;
    int apart;  // the most a pixel may differ
  };
  for (const Case& c :
       {Case{1, kDrawingPart, 0}, Case{4, kDrawingPart, 0}, Case{1, 200, 8}, Case{3, 200, 8}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, whole up to " << c.whole);
    LastFirstOptions options;
    options.threads = c.threads;
    options.whole = c.whole;
    const std::string got = LastFirstPng(state, options);
    if (c.apart == 0) {
      EXPECT_TRUE(got == want);
    } else {
      EXPECT_LE(MostApart(got, want), c.apart);
    }
  }
}

// A plot whose last record, a wide polyline that zigzags over a square,
// hides what comes before it in the drawing: the shapes wholly under it are
// left out before they are made, and every one that shows past its edge,
// however little (a joint's miter, an arc's band, a circle, the letters of
// a text), is painted. The picture is that of the whole drawing, on one
// thread and on several.
TEST(LastFirst, ShapesHiddenUnderLaterOnesAreLeftOutAndNoneThatShows) {
  test::PlotBuilder b;
  b.Header(0, 0, 4000, 4000, test::kUnitsMillimetre, test::kEditorCards);
  b.LayerEntry("TOP   ", 1).CloseLayerTable().LayerSelect(1);
  // Hidden: well inside the square.
  b.Line(10, 1500, 1500, 2500, 1600);
  b.Circle(0, 2000, 2000, 300);
  b.Text(1400, 1800, 0, 60, 25, "abc");
  b.Polygon(20, {1300, 1300}, {{1700, 1350}, {1500, 1700}});
  b.FilledRectangle(0, 2200, 1200, 2600, 1400);
  b.Arc(10, 1600, 2400, 1700, 2400, 1600, 2500);
  constexpr std::size_t kHidden = 6;
  // Showing: the tip of a sharp joint, its vertex well inside.
  b.Polygon(100, {1850, 2000}, {{2000, 2950}, {2150, 2000}});
  // An arc whose band passes the square's top, its ends well inside; either
  // way round, one of the two does.
  b.Arc(40, 2000, 2200, 2850, 2700, 1150, 2700);
  b.Arc(40, 2000, 2200, 1150, 2700, 2850, 2700);
  b.Circle(0, 2000, 2000, 1200);
  b.Text(2300, 2600, 0, 200, 25, "WWWWWWWW");
  // Points make no shape: they put the square in a stretch of its own.
  for (int k = 0; k < 2000; ++k) b.Point(100, 100);
  b.Polyline(255, {1000, 1000},
             {{3000, 1000}, {3000, 1200}, {1000, 1200}, {1000, 1400}, {3000, 1400}, {3000, 1600}, {1000, 1600},
              {1000, 1800}, {3000, 1800}, {3000, 2000}, {1000, 2000}, {1000, 2200}, {3000, 2200}, {3000, 2400},
              {1000, 2400}, {1000, 2600}, {3000, 2600}, {3000, 2800}, {1000, 2800}, {1000, 3000}, {3000, 3000}});
  const ConversionState state = StateOf(b.Bytes());

  const DrawnPlot whole = DrawPlot(state);
  std::string want;
  WritePng(whole.drawing, {400, Paper::White, false, 1}, [&want](std::string_view b) { want += b; });
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    std::string png;
    PngWriter writer(ViewBox(DrawnExtents(state).extents), {400, Paper::White, false, threads},
                     [&png](std::string_view b) { png += b; });
    struct Counted final : LastFirstSink {
      PngStretches png;
      std::size_t shapes = 0;
      explicit Counted(PngWriter& writer) : png(writer) {}
      void Under(std::vector<std::unique_ptr<Drawing>> drawings) override {
        for (const auto& d : drawings) shapes += d->Shapes().size();
        png.Under(std::move(drawings));
      }
      void Part(const Drawing& part) override {
        shapes += part.Shapes().size();
        png.Part(part);
      }
      void EndParts() override { png.EndParts(); }
      std::shared_ptr<const draw::Cover> Hidden() const override { return png.Hidden(); }
    } counted(writer);
    LastFirstOptions options;
    options.threads = threads;
    ASSERT_TRUE(DrawLastFirst(state, counted, options));
    writer.Finish();
    EXPECT_TRUE(png == want);
    // On one thread the square is painted before the rest is made.
    if (threads == 1) {
      EXPECT_EQ(counted.shapes, whole.drawing.Shapes().size() - kHidden);
    }
  }
}

// Past its deadline the drawing stops where it is, on one thread or several.
TEST(LastFirst, PastTheDeadlineTheDrawingStops) {
  std::mt19937 random(7);
  const ConversionState state = StateOf(test::RandomPlot(random, 6000));
  DrawOptions late;
  late.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const DrawnPlot cut = DrawPlot(state, late);
  EXPECT_FALSE(cut.complete);
  EXPECT_LT(cut.drawing.Shapes().size(), DrawPlot(state).drawing.Shapes().size());
  for (const unsigned threads : {1u, 4u}) {
    struct Count final : LastFirstSink {
      std::size_t shapes = 0;
      void Under(std::vector<std::unique_ptr<Drawing>> drawings) override {
        for (const auto& d : drawings) shapes += d->Shapes().size();
      }
      void Part(const Drawing& part) override { shapes += part.Shapes().size(); }
      void EndParts() override {}
    } count;
    LastFirstOptions options;
    options.threads = threads;
    options.deadline = late.deadline;
    EXPECT_FALSE(DrawLastFirst(state, count, options)) << threads;
    EXPECT_LT(count.shapes, cut.drawing.Shapes().size() + 16 * threads) << threads;
  }
}

}  // namespace
}  // namespace quernel::draw
