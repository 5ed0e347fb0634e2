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
  void Edge(double x0, double y0, double x1, double y1) { Edge(x0, y0, x1, y1, top_, bottom_); }
  // Only its part within rows [low, high).
  void Edge(double x0, double y0, double x1, double y1, int low, int high);

  // What a ring within the one pixel (x, y) adds: its area there, positive
  // where it runs clockwise on the picture.
  void Area(int x, int y, double area) {
    if (area != 0.0) Add(y, x, 0.0, area);
  }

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
  // The cells of one pixel of a row summed.
  struct Summed {
    int column;
    double cover;
    double area;
    double ramp;
  };
  void Piece(int row, double xa, double xb, double dy);
  // Pixels [first, end) of a row each crossed whole by an edge: each takes
  // share of cover, half of it as its own area.
  void Ramp(int row, int first, int end, double share);
  void Add(int row, int column, double cover, double area, double ramp = 0.0);
  // The cells counted into their rows (in sorted_, row r ending at
  // rowEnds_[r]): a row holds a few cells for each edge that crosses it, so
  // that no sort of them all is needed.
  void IntoRows();
  // One row's cells in sorted_, [begin, end), summed pixel by pixel into
  // summed_ from left to right: added up in a row of pixels where they lie
  // close, else put in order.
  void SumRow(int row, std::size_t begin, std::size_t end);
  void Compact();
  static int Alpha(double value);

  static constexpr std::size_t kFewestToCompact = std::size_t{1} << 16;

  int width_ = 0;
  int top_ = 0;
  int bottom_ = 0;
  std::vector<Cell> cells_;
  int firstRow_ = 0;  // the rows of the band that hold cells: [firstRow_, endRow_)
  int endRow_ = 0;
  std::vector<Cell> sorted_;
  std::vector<std::uint32_t> rowEnds_;    // per row of the band, and one more
  std::vector<std::int32_t> rowLeft_;     // the columns of a row's cells, least and most
  std::vector<std::int32_t> rowRight_;
  std::vector<Summed> summed_;
  std::vector<Summed> pixels_;            // a row's pixels, where cells lie close
  std::vector<std::uint8_t> touched_;     // per pixel of pixels_: whether a cell is there
  std::size_t compactAt_ = kFewestToCompact;
};

template <class Span>
void Coverage::Sweep(Span&& span) {
  IntoRows();
  std::size_t begin = 0;
  for (int row = firstRow_; row < endRow_; ++row) {
    const std::size_t end = rowEnds_[static_cast<std::size_t>(row)];
    if (end == begin) continue;
    SumRow(row, begin, end);
    begin = end;
    const int y = row + top_;
    double running = 0.0;  // the cover of what lies left of the pixel
    double ramp = 0.0;     // what each pixel adds to it, within ramps
    const std::size_t n = summed_.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Summed& cell = summed_[i];
      const int x = cell.column;
      ramp += cell.ramp;
      if (std::abs(ramp) < 1e-9) ramp = 0.0;  // ramps that ended, to the rounding of their shares
      if (int a = Alpha(running + cell.area + ramp * 0.5)) span(y, x, 1, a);
      running += cell.cover + ramp;
      const int next = i + 1 < n ? summed_[i + 1].column : width_;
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
  firstRow_ = bottom_ - top_;
  endRow_ = 0;
  compactAt_ = kFewestToCompact;
}

}  // namespace quernel::draw
