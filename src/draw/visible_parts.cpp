#include "draw/visible_parts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

namespace quernel::draw {

namespace {

// Cairo rounds every point to 1/256 of a pixel: each test below keeps this
// much further to the safe side.
constexpr double kSlack = 1.0 / 32.0;
// A hairline is stroked one pixel wide with round ends and joints: its ink
// stays within half a pixel of its points, its box within one.
constexpr double kHairlineReach = 1.0;
// Letters are hinted onto the pixel grid and smoothed: two pixels more.
constexpr double kTextPixels = 2.0;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

using Quad = std::array<Point, 4>;

// The box around a text that its letters stay inside, and margin more all
// round, in millimetres.
Quad TextReach(const Text& text, double margin) {
  double size = text.height / kCapitalHeight;
  double wide = std::abs(text.widthFactor) * size;
  double letters = static_cast<double>(
      std::count_if(text.characters.begin(), text.characters.end(),
                    [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  double run = (letters + 1.0) * kTextReach * wide + margin;
  double lead = kTextReach * wide + margin;
  double left = text.widthFactor < 0.0 ? -run : -lead;
  double right = text.widthFactor < 0.0 ? lead : run;
  double low = -kTextReach * size - margin;
  double high = (1.0 + kTextReach) * size + margin;
  double a = text.rotation * std::numbers::pi / 180.0;
  double c = std::cos(a);
  double s = std::sin(a);
  Quad q;
  std::size_t k = 0;
  for (auto [u, v] : {std::pair{left, low}, {right, low}, {right, high}, {left, high}}) {
    q[k++] = {text.at.x + u * c - v * s, text.at.y + u * s + v * c};
  }
  return q;
}

// A segment of a hairline as the quad its stroke stays inside, in pixels.
Quad HairlineReach(Point a, Point b) {
  double dx = b.x - a.x;
  double dy = b.y - a.y;
  double length = std::sqrt(dx * dx + dy * dy);
  Point along = length > 0.0 ? Point{dx / length * kHairlineReach, dy / length * kHairlineReach}
                             : Point{kHairlineReach, 0.0};
  Point side{-along.y, along.x};
  return {Point{a.x - along.x + side.x, a.y - along.y + side.y}, Point{a.x - along.x - side.x, a.y - along.y - side.y},
          Point{b.x + along.x - side.x, b.y + along.y - side.y}, Point{b.x + along.x + side.x, b.y + along.y + side.y}};
}

// v rounded down (up) and held to [lo, hi]: far-off points stay integers.
int Floor(double v, int lo, int hi) { return static_cast<int>(std::clamp(std::floor(v), double(lo), double(hi))); }
int Ceil(double v, int lo, int hi) { return static_cast<int>(std::clamp(std::ceil(v), double(lo), double(hi))); }

// A ring whose every turn goes the same way (or straight on): its pixels
// inside are those between its two sides on every line across it.
bool Convex(std::span<const Point> ring) {
  if (ring.size() < 3) return false;
  int sign = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Point& a = ring[i];
    const Point& b = ring[(i + 1) % ring.size()];
    const Point& c = ring[(i + 2) % ring.size()];
    double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    if (!std::isfinite(cross)) return false;
    int turn = (cross > 0.0) - (cross < 0.0);
    if (turn == 0) continue;
    if (sign != 0 && turn != sign) return false;
    sign = turn;
  }
  return sign != 0;
}

// The x where the edge from a to b crosses the line at y (a.y != b.y).
double XAt(Point a, Point b, double y) { return a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y); }

// The coverage of one band of tile rows, and what its tiles paint.
class Band {
 public:
  Band(const PixelView& view, const TileGrid& grid, int firstRow, int endRow, const Box& reach)
      : view_(view),
        grid_(grid),
        firstRow_(firstRow),
        endRow_(endRow),
        top_(firstRow * grid.size),
        bottom_(std::min(view.height, endRow * grid.size)),
        words_((static_cast<std::size_t>(view.width) + 63) / 64),
        openWords_((static_cast<std::size_t>(grid.columns) + 63) / 64),
        covered_(words_ * static_cast<std::size_t>(std::max(0, bottom_ - top_))),
        uncovered_(static_cast<std::size_t>((endRow - firstRow) * grid.columns)),
        open_(openWords_ * static_cast<std::size_t>(endRow - firstRow)),
        tiles_(uncovered_.size()) {
    // Pixels that nothing reaches need no covering: they start covered, so
    // that a tile on the drawing's edge can still be found hidden.
    int x0 = Floor(reach.minX, 0, view.width);
    int x1 = Ceil(reach.maxX, 0, view.width);
    int y0 = Floor(reach.minY, 0, view.height);
    int y1 = Ceil(reach.maxY, 0, view.height);
    for (int y = top_; y < bottom_; ++y) {
      std::uint64_t* row = Row(y);
      std::fill(row, row + words_, ~std::uint64_t{0});
      if (y < y0 || y >= y1 || x0 >= x1) continue;
      for (int w = x0 >> 6; w <= (x1 - 1) >> 6; ++w) row[w] &= ~Mask(w, x0, x1 - 1);
    }
    for (int tr = firstRow; tr < endRow; ++tr) {
      for (int tc = 0; tc < grid.columns; ++tc) {
        int count = 0;
        int ty1 = std::min(bottom_, (tr + 1) * grid.size);
        int tx0 = tc * grid.size;
        int tx1 = std::min(view.width, tx0 + grid.size);
        for (int y = tr * grid.size; y < ty1; ++y) count += tx1 - tx0 - Covered(y, tx0, tx1 - 1);
        uncovered_[Tile(tr, tc)] = count;
        if (count > 0) open_[OpenIndex(tr, tc)] |= std::uint64_t{1} << (tc & 63);
      }
    }
  }

  // One polygon of a part, in pixels; covers: a fill's convex ring, whose
  // inside hides what was painted before it.
  void Take(std::span<const Point> polygon, bool covers, ShapePart part) {
    double minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;
    for (const Point& p : polygon) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        Everywhere(part);
        return;
      }
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    if (maxY + kSlack <= top_ || minY - kSlack >= bottom_ || maxX + kSlack <= 0.0 ||
        minX - kSlack >= view_.width) {
      return;
    }
    int r0 = Floor(minY - kSlack, top_, bottom_ - 1);
    int r1 = Ceil(maxY + kSlack, top_ + 1, bottom_) - 1;
    int c0 = Floor(minX - kSlack, 0, view_.width - 1);
    int c1 = Ceil(maxX + kSlack, 1, view_.width) - 1;
    for (int tr = r0 / grid_.size; tr <= r1 / grid_.size; ++tr) {
      int top = std::max(r0, tr * grid_.size);
      int bottom = std::min(r1, tr * grid_.size + grid_.size - 1);
      double xa = minX, xb = maxX;
      if (polygon.size() <= 8) XRange(polygon, top - kSlack, bottom + 1 + kSlack, xa, xb);
      if (xa > xb) continue;
      int tc0 = Floor(xa - kSlack, c0, c1) / grid_.size;
      int tc1 = (Ceil(xb + kSlack, c0 + 1, c1 + 1) - 1) / grid_.size;
      bool rowsKnown = false;
      for (int tc = NextOpen(tr, tc0); tc <= tc1; tc = NextOpen(tr, tc + 1)) {
        if (!rowsKnown) {
          Rows(polygon, covers, top, bottom);
          rowsKnown = true;
        }
        if (Reaches(tr, tc, top, bottom)) {
          Record(Tile(tr, tc), part);
          if (covers) Cover(tr, tc, top, bottom);
        }
      }
    }
  }

  std::vector<std::vector<ShapePart>> Parts() {
    for (auto& tile : tiles_) std::reverse(tile.begin(), tile.end());
    return std::move(tiles_);
  }

 private:
  std::size_t Tile(int tr, int tc) const { return static_cast<std::size_t>((tr - firstRow_) * grid_.columns + tc); }
  std::size_t OpenIndex(int tr, int tc) const {
    return static_cast<std::size_t>(tr - firstRow_) * openWords_ + static_cast<std::size_t>(tc >> 6);
  }
  std::uint64_t* Row(int y) { return &covered_[static_cast<std::size_t>(y - top_) * words_]; }

  // The first tile of row tr from tc on that is not yet wholly hidden, or past the end.
  int NextOpen(int tr, int tc) const {
    while (tc < grid_.columns) {
      std::uint64_t bits = open_[OpenIndex(tr, tc)] >> (tc & 63);
      if (bits != 0) return tc + std::countr_zero(bits);
      tc = (tc | 63) + 1;
    }
    return grid_.columns;
  }

  // Bits [a, b] of row y: how many are set.
  int Covered(int y, int a, int b) {
    const std::uint64_t* row = Row(y);
    int count = 0;
    for (int w = a >> 6; w <= b >> 6; ++w) count += std::popcount(row[w] & Mask(w, a, b));
    return count;
  }
  static std::uint64_t Mask(int w, int a, int b) {
    int lo = std::max(a - w * 64, 0);
    int hi = std::min(b - w * 64, 63);
    std::uint64_t upTo = hi == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (hi + 1)) - 1;
    return upTo & ~((std::uint64_t{1} << lo) - 1);
  }

  // The polygon's x extent between the lines y0 and y1.
  static void XRange(std::span<const Point> polygon, double y0, double y1, double& xa, double& xb) {
    xa = kInfinity;
    xb = -kInfinity;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      Point a = polygon[i];
      Point b = polygon[(i + 1) % polygon.size()];
      if (a.y > b.y) std::swap(a, b);
      double lo = std::max(a.y, y0);
      double hi = std::min(b.y, y1);
      if (lo > hi) continue;
      if (a.y == b.y) {
        xa = std::min({xa, a.x, b.x});
        xb = std::max({xb, a.x, b.x});
        continue;
      }
      double p = XAt(a, b, lo);
      double q = XAt(a, b, hi);
      xa = std::min({xa, p, q});
      xb = std::max({xb, p, q});
    }
  }

  // Per pixel row of [top, bottom]: the x extent the polygon reaches, and
  // for a covering ring where it crosses the lines just above and below.
  void Rows(std::span<const Point> polygon, bool covers, int top, int bottom) {
    std::size_t n = static_cast<std::size_t>(bottom - top + 1);
    reachMin_.assign(n, kInfinity);
    reachMax_.assign(n, -kInfinity);
    if (covers) {
      aboveMin_.assign(n, kInfinity);
      aboveMax_.assign(n, -kInfinity);
      belowMin_.assign(n, kInfinity);
      belowMax_.assign(n, -kInfinity);
    }
    auto line = [](double x, double& lo, double& hi) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    };
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      Point a = polygon[i];
      Point b = polygon[(i + 1) % polygon.size()];
      if (a.y > b.y) std::swap(a, b);
      if (b.y + kSlack < top || a.y - 1.0 - kSlack > bottom) continue;
      int first = Ceil(a.y - 1.0 - kSlack, top, bottom);
      int last = Floor(b.y + kSlack, top, bottom);
      for (int r = first; r <= last; ++r) {
        std::size_t k = static_cast<std::size_t>(r - top);
        double lo = std::max(a.y, r - kSlack);
        double hi = std::min(b.y, r + 1 + kSlack);
        if (a.y == b.y) {
          line(a.x, reachMin_[k], reachMax_[k]);
          line(b.x, reachMin_[k], reachMax_[k]);
        } else {
          line(XAt(a, b, lo), reachMin_[k], reachMax_[k]);
          line(XAt(a, b, hi), reachMin_[k], reachMax_[k]);
        }
        if (!covers || a.y == b.y) continue;
        double above = r - kSlack;
        double below = r + 1 + kSlack;
        if (a.y <= above && above <= b.y) line(XAt(a, b, above), aboveMin_[k], aboveMax_[k]);
        if (a.y <= below && below <= b.y) line(XAt(a, b, below), belowMin_[k], belowMax_[k]);
      }
    }
  }

  // Whether the polygon reaches a pixel of the tile not yet hidden.
  bool Reaches(int tr, int tc, int top, int bottom) {
    int x0 = tc * grid_.size;
    int x1 = std::min(view_.width, x0 + grid_.size) - 1;
    for (int r = top; r <= bottom; ++r) {
      std::size_t k = static_cast<std::size_t>(r - top);
      if (reachMin_[k] > reachMax_[k]) continue;
      if (reachMax_[k] + kSlack <= x0 || reachMin_[k] - kSlack >= x1 + 1) continue;
      int a = Floor(reachMin_[k] - kSlack, x0, x1);
      int b = Ceil(reachMax_[k] + kSlack, x0 + 1, x1 + 1) - 1;
      if (Covered(r, a, b) < b - a + 1) return true;
    }
    (void)tr;
    return false;
  }

  // Hides the pixels of the tile whose squares the convex ring holds.
  void Cover(int tr, int tc, int top, int bottom) {
    int x0 = tc * grid_.size;
    int x1 = std::min(view_.width, x0 + grid_.size) - 1;
    int& left = uncovered_[Tile(tr, tc)];
    for (int r = top; r <= bottom && left > 0; ++r) {
      std::size_t k = static_cast<std::size_t>(r - top);
      if (aboveMin_[k] > aboveMax_[k] || belowMin_[k] > belowMax_[k]) continue;
      double from = std::max(aboveMin_[k], belowMin_[k]) + kSlack;
      double to = std::min(aboveMax_[k], belowMax_[k]) - kSlack;
      if (!(from < to) || to - 1 < x0 || from > x1) continue;
      int a = Ceil(from, x0, x1 + 1);
      int b = Floor(to, x0, x1 + 1) - 1;
      if (a > b) continue;
      std::uint64_t* row = Row(r);
      for (int w = a >> 6; w <= b >> 6; ++w) {
        std::uint64_t fresh = Mask(w, a, b) & ~row[w];
        row[w] |= fresh;
        left -= std::popcount(fresh);
      }
    }
    if (left == 0) open_[OpenIndex(tr, tc)] &= ~(std::uint64_t{1} << (tc & 63));
  }

  void Record(std::size_t tile, ShapePart part) {
    std::vector<ShapePart>& parts = tiles_[tile];
    if (parts.empty() || !(parts.back() == part)) parts.push_back(part);
  }

  // A part whose place is unknown is painted in every tile.
  void Everywhere(ShapePart part) {
    for (std::size_t tile = 0; tile < tiles_.size(); ++tile) Record(tile, part);
  }

  const PixelView& view_;
  const TileGrid& grid_;
  int firstRow_, endRow_;
  int top_, bottom_;  // pixel rows [top_, bottom_)
  std::size_t words_, openWords_;
  std::vector<std::uint64_t> covered_;  // a bit per pixel, row by row
  std::vector<int> uncovered_;          // per tile: pixels not yet hidden
  std::vector<std::uint64_t> open_;     // per tile row: a bit per tile with such pixels
  std::vector<std::vector<ShapePart>> tiles_;
  std::vector<double> reachMin_, reachMax_, aboveMin_, aboveMax_, belowMin_, belowMax_;
};

void Include(Box& box, Point p) {
  box.minX = std::min(box.minX, p.x);
  box.minY = std::min(box.minY, p.y);
  box.maxX = std::max(box.maxX, p.x);
  box.maxY = std::max(box.maxY, p.y);
}

}  // namespace

TileGrid TilesOf(const PixelView& view, int tileSize) {
  return {tileSize, (view.width + tileSize - 1) / tileSize, (view.height + tileSize - 1) / tileSize};
}

std::vector<std::vector<ShapePart>> FindVisibleParts(const Drawing& drawing, const PixelView& view,
                                                     const TileGrid& grid, int firstRow, int endRow) {
  // Everything any part may reach, in pixels: the drawing's extents, a
  // hairline's stroke beyond its points, and the letters around each text.
  const Box& extents = drawing.Extents();
  Box reach{kInfinity, kInfinity, -kInfinity, -kInfinity};
  for (Point corner : {Point{extents.minX, extents.minY}, Point{extents.maxX, extents.maxY}}) {
    Include(reach, view.ToPixel(corner));
  }
  reach = {reach.minX - kHairlineReach - kSlack, reach.minY - kHairlineReach - kSlack,
           reach.maxX + kHairlineReach + kSlack, reach.maxY + kHairlineReach + kSlack};
  const std::vector<Drawing::Shape>& shapes = drawing.Shapes();
  std::vector<Quad> textReach;
  for (const Drawing::Shape& shape : shapes) {
    if (shape.kind != Drawing::Kind::Text) continue;
    Quad q = TextReach(drawing.TextAt(shape.first), kTextPixels / view.scale);
    for (Point& p : q) p = view.ToPixel(p);
    for (const Point& p : q) {
      if (std::isfinite(p.x) && std::isfinite(p.y)) Include(reach, p);
    }
  }

  Band band(view, grid, firstRow, endRow, reach);
  std::vector<Point> pixels;
  for (std::size_t s = shapes.size(); s-- > 0;) {
    const Drawing::Shape& shape = shapes[s];
    const auto index = static_cast<std::uint32_t>(s);
    switch (shape.kind) {
      case Drawing::Kind::Fill:
        for (std::size_t k = shape.count; k-- > 0;) {
          std::span<const Point> ring = drawing.Ring(shape.first + k);
          pixels.clear();
          for (const Point& p : ring) pixels.push_back(view.ToPixel(p));
          band.Take(pixels, Convex(pixels), {index, static_cast<std::uint32_t>(k)});
        }
        break;
      case Drawing::Kind::Hairline:
      case Drawing::Kind::ClosedHairline: {
        std::span<const Point> ring = drawing.Ring(shape.first);
        pixels.clear();
        for (const Point& p : ring) pixels.push_back(view.ToPixel(p));
        if (shape.kind == Drawing::Kind::ClosedHairline && pixels.size() > 2) pixels.push_back(pixels.front());
        if (pixels.size() == 1) pixels.push_back(pixels.front());
        for (std::size_t k = pixels.size() - 1; k-- > 0;) {
          band.Take(HairlineReach(pixels[k], pixels[k + 1]), false, {index, 0});
        }
        break;
      }
      case Drawing::Kind::Text: {
        Quad q = TextReach(drawing.TextAt(shape.first), kTextPixels / view.scale);
        for (Point& p : q) p = view.ToPixel(p);
        band.Take(q, false, {index, 0});
        break;
      }
    }
  }
  return band.Parts();
}

}  // namespace quernel::draw
