// The tiles of a large picture paint only what later ink leaves showing: a
// table of which shape stays in which case, and pictures painted in tiles
// (on one thread and on several) against the same drawing painted whole.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "draw/cairo_canvas.h"
#include "draw/visible_parts.h"

namespace quernel::draw {
namespace {

void Square(Drawing& d, double x0, double y0, double x1, double y1, int colour) {
  const Point corners[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  d.AddSolid(corners, colour);
}

void Track(Drawing& d, Point a, Point b, double width, int colour) {
  const Vertex v[2] = {{a, width, width, 0.0}, {b, width, width, 0.0}};
  d.AddPolyline(v, false, colour);
}

// One millimetre a pixel, the view 0..100 both ways: 100 x 100 pixels.
constexpr PixelView kView{1.0, 0.0, 100.0, 100, 100};

// The shapes that some tile still paints.
std::set<std::uint32_t> Painted(const Drawing& drawing) {
  const TileGrid grid = TilesOf(kView);
  std::set<std::uint32_t> shapes;
  for (const auto& tile : FindVisibleParts(drawing, kView, grid, 0, grid.rows)) {
    for (const ShapePart& part : tile) shapes.insert(part.shape);
  }
  return shapes;
}

struct HidingCase {
  const char* name;
  std::function<void(Drawing&)> first;  // shape 0, painted first
  std::function<void(Drawing&)> later;  // shape 1, painted over it
  bool firstStays;
};

const HidingCase kHidingCases[] = {
    {"SolidUnderALargerSolidGoes", [](Drawing& d) { Square(d, 40, 40, 60, 60, 1); },
     [](Drawing& d) { Square(d, 10, 10, 90, 90, 2); }, false},
    {"SolidOverASmallerOneStays", [](Drawing& d) { Square(d, 10, 10, 90, 90, 2); },
     [](Drawing& d) { Square(d, 40, 40, 60, 60, 1); }, true},
    {"EdgeOutByHalfAPixelStays", [](Drawing& d) { Square(d, 40, 40, 60.5, 60, 1); },
     [](Drawing& d) { Square(d, 10, 10, 60.2, 90, 2); }, true},
    {"TrackUnderAWiderTrackGoes", [](Drawing& d) { Track(d, {20, 20}, {80, 80}, 2, 1); },
     [](Drawing& d) { Track(d, {10, 10}, {90, 90}, 12, 2); }, false},
    {"TrackBesideANarrowTrackStays", [](Drawing& d) { Track(d, {20, 20}, {80, 80}, 4, 1); },
     [](Drawing& d) { Track(d, {20, 20}, {80, 80}, 3, 2); }, true},
    // A bow-tie is not convex: it hides nothing, even where it is filled.
    {"BowTieHidesNothing", [](Drawing& d) { Square(d, 45, 20, 55, 30, 1); },
     [](Drawing& d) {
       const Point corners[4] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};  // drawn 1, 2, 4, 3: crossed
       d.AddSolid(corners, 2);
     },
     true},
    {"HairlineUnderASolidGoes", [](Drawing& d) { d.AddCircle({50, 50}, 20, 1); },
     [](Drawing& d) { Square(d, 10, 10, 90, 90, 2); }, false},
    {"HairlineAlongASolidsEdgeStays", [](Drawing& d) { d.AddCircle({50, 50}, 40, 1); },
     [](Drawing& d) { Square(d, 10, 10, 90, 90, 2); }, true},
    {"TextUnderASolidGoes", [](Drawing& d) { d.AddText({{40, 50}, 2.0, 0.0, 1.0, "Плата"}, 1); },
     [](Drawing& d) { Square(d, 10, 10, 90, 90, 2); }, false},
    {"TextRunningPastASolidStays", [](Drawing& d) { d.AddText({{70, 50}, 5.0, 0.0, 1.0, "ЖЖЖЖЖЖЖЖ"}, 1); },
     [](Drawing& d) { Square(d, 10, 10, 90, 90, 2); }, true},
    {"TextHidesNothing", [](Drawing& d) { Square(d, 45, 45, 55, 55, 1); },
     [](Drawing& d) { d.AddText({{0, 40}, 30.0, 0.0, 1.0, "ЖЖЖЖЖ"}, 2); }, true},
};

class Hiding : public testing::TestWithParam<HidingCase> {};

TEST_P(Hiding, FirstShapeStaysOnlyWhereItShows) {
  Drawing drawing;
  GetParam().first(drawing);
  GetParam().later(drawing);
  ASSERT_EQ(drawing.Shapes().size(), 2u);
  const std::set<std::uint32_t> painted = Painted(drawing);
  EXPECT_EQ(painted.count(0), GetParam().firstStays ? 1u : 0u);
  EXPECT_EQ(painted.count(1), 1u);  // the top shape always shows
}

INSTANTIATE_TEST_SUITE_P(Shapes, Hiding, testing::ValuesIn(kHidingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Many wide tracks, arcs, solids, circles and texts over each other, from a
// fixed generator: most of what is painted first is hidden by the end.
Drawing Crowd() {
  Drawing d;
  std::uint64_t state = 12345;
  auto next = [&state](double low, double high) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return low + (high - low) * static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < 3000; ++i) {
    int colour = 1 + static_cast<int>(next(0, 254.99));
    switch (i % 5) {
      case 0:
      case 1:
        Track(d, {next(0, 100), next(0, 100)}, {next(0, 100), next(0, 100)}, next(0, 5), colour);
        break;
      case 2: {
        const Vertex v[3] = {{{next(0, 100), next(0, 100)}, 3, 1, next(-1, 1)},
                             {{next(0, 100), next(0, 100)}, 1, 4, 0.0},
                             {{next(0, 100), next(0, 100)}, 0, 0, 0.0}};
        d.AddPolyline(v, i % 2 == 0, colour);
        break;
      }
      case 3: {
        double x = next(0, 90), y = next(0, 90);
        Square(d, x, y, x + next(1, 10), y + next(1, 10), colour);
        break;
      }
      default:
        if (i % 10 == 4) {
          d.AddCircle({next(0, 100), next(0, 100)}, next(1, 20), colour);
        } else {
          d.AddText({{next(0, 90), next(0, 90)}, next(1, 4), next(0, 360), 1.0, "Плата R1"}, colour);
        }
    }
  }
  return d;
}

// The PNG's pixels as 0xAARRGGBB.
std::vector<std::uint32_t> Pixels(const Drawing& drawing, PngOptions::Painting painting, unsigned threads) {
  std::string png;
  WritePng(drawing, {400, Paper::White, false, threads, painting}, [&png](std::string_view b) { png += b; });
  std::size_t at = 0;
  auto read = [](void* closure, unsigned char* data, unsigned int length) {
    auto* self = static_cast<std::pair<const std::string*, std::size_t*>*>(closure);
    if (*self->second + length > self->first->size()) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(self->first->data() + *self->second, length, data);
    *self->second += length;
    return CAIRO_STATUS_SUCCESS;
  };
  std::pair<const std::string*, std::size_t*> source{&png, &at};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(read, &source);
  EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  std::vector<std::uint32_t> pixels;
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(image));
    pixels.insert(pixels.end(), row, row + width);
  }
  cairo_surface_destroy(image);
  return pixels;
}

int Difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

TEST(Tiles, PaintTheSamePictureAsTheWholeDrawing) {
  const Drawing crowd = Crowd();
  // The case must hide something, or it would show nothing of the culling.
  const Box box = ViewBox(crowd);
  const PixelSize size = PngSize(box, 400);
  const PixelView view{400 / std::max(box.Width(), box.Height()), box.minX, box.maxY, size.width, size.height};
  const TileGrid grid = TilesOf(view);
  std::set<std::uint32_t> painted;
  for (const auto& tile : FindVisibleParts(crowd, view, grid, 0, grid.rows)) {
    for (const ShapePart& part : tile) painted.insert(part.shape);
  }
  ASSERT_LT(painted.size(), crowd.Shapes().size() * 3 / 4);

  const std::vector<std::uint32_t> whole = Pixels(crowd, PngOptions::Painting::Whole, 1);
  const std::vector<std::uint32_t> tiles = Pixels(crowd, PngOptions::Painting::VisibleTiles, 1);
  ASSERT_EQ(whole.size(), tiles.size());
  ASSERT_FALSE(whole.empty());
  // Cairo smooths a pixel beside a tile's edge a little differently; a shape
  // missing or too many would change whole runs of pixels.
  std::size_t apart = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) apart += Difference(whole[i], tiles[i]) > 24;
  EXPECT_LT(apart, whole.size() / 2000) << apart << " pixels differ";

  // Threads paint tiles of their own: the same bytes as one thread.
  EXPECT_EQ(Pixels(crowd, PngOptions::Painting::VisibleTiles, 6), tiles);
}

}  // namespace
}  // namespace quernel::draw
