// A scan converter: the edges of filled outlines, in pixels, to the share of
// each pixel they cover. The share is the exact area, found the way font
// rasterizers find it: each edge adds, to the cells it crosses, how far down
// it goes there (its cover) and how much of the cell lies to its right (its
// area); a sweep along each row sums them.
//
// Rings that run the same way add up and are clamped at full cover, rings
// that run against each other cancel: a drawing's outlines all run one way,
// and a letter's holes run against its outline.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quernel::draw {

class Coverage {
 public:
  // Rows [top, bottom) of a picture width pixels wide; what falls outside
  // them is left out, as the picture's own edges cut it.
  void Reset(int width, int top, int bottom);

  // One edge of a ring, in pixels: x to the right, y down. An edge that is
  // not finite is left out.
  void Edge(double x0, double y0, double x1, double y1);

  bool Empty() const { return cells_.empty(); }

  // Every covered run of pixels, row by row from the top and left to right
  // along each row: span(y, x, count, alpha), alpha 1 to 255. The edges are
  // gone afterwards.
  template <class Span>
  void Sweep(Span&& span);

 private:
  struct Cell {
    std::uint64_t key;  // the row above the column: cells sort by row, then column
    float cover;
    float area;
    float ramp;  // from this pixel on, each pixel takes this much more cover (to a ramp's end)
  };
  void Piece(int row, double xa, double xb, double dy);
  // Pixels [first, end) of a row each crossed whole by an edge: each takes
  // share of cover, half of it as its own area.
  void Ramp(int row, int first, int end, double share);
  void Add(int row, int column, double cover, double area, double ramp = 0.0);
  void Sort();
  void Compact();
  static int Alpha(double value);

  static constexpr std::size_t kFewestToCompact = std::size_t{1} << 16;

  int width_ = 0;
  int top_ = 0;
  int bottom_ = 0;
  std::vector<Cell> cells_;
  std::size_t compactAt_ = kFewestToCompact;
};

template <class Span>
void Coverage::Sweep(Span&& span) {
  Sort();
  const std::size_t n = cells_.size();
  std::size_t i = 0;
  while (i < n) {
    const std::uint64_t rowKey = cells_[i].key >> 32;
    const int y = static_cast<int>(rowKey) + top_;
    double running = 0.0;  // the cover of what lies left of the pixel
    double ramp = 0.0;     // what each pixel adds to it, within ramps
    while (i < n && (cells_[i].key >> 32) == rowKey) {
      const int x = static_cast<int>(cells_[i].key & 0xFFFFFFFFu);
      double cover = 0.0;
      double area = 0.0;
      for (; i < n && cells_[i].key == (rowKey << 32 | static_cast<std::uint32_t>(x)); ++i) {
        cover += cells_[i].cover;
        area += cells_[i].area;
        ramp += cells_[i].ramp;
      }
      if (std::abs(ramp) < 1e-9) ramp = 0.0;  // ramps that ended, to the rounding of their shares
      if (int a = Alpha(running + area + ramp * 0.5)) span(y, x, 1, a);
      running += cover + ramp;
      const int next =
          (i < n && (cells_[i].key >> 32) == rowKey) ? static_cast<int>(cells_[i].key & 0xFFFFFFFFu) : width_;
      if (ramp == 0.0) {
        if (next > x + 1) {
          if (int a = Alpha(running)) span(y, x + 1, next - x - 1, a);
        }
        continue;
      }
      // Within a ramp each pixel has a cover of its own.
      for (int p = x + 1; p < next; ++p) {
        if (int a = Alpha(running + ramp * 0.5)) span(y, p, 1, a);
        running += ramp;
      }
    }
  }
  cells_.clear();
  compactAt_ = kFewestToCompact;
}

}  // namespace quernel::draw
