#include "draw/coverage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quernel::draw {

void Coverage::Reset(int width, int top, int bottom) {
  width_ = width;
  top_ = top;
  bottom_ = bottom;
  cells_.clear();
  compactAt_ = kFewestToCompact;
}

void Coverage::Edge(double x0, double y0, double x1, double y1) {
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
  if (y0 == y1) return;  // a level edge covers nothing
  double direction = 1.0;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    direction = -1.0;
  }
  if (y1 <= top_ || y0 >= bottom_) return;
  const double slope = (x1 - x0) / (y1 - y0);
  const double start = std::max(y0, static_cast<double>(top_));
  const double end = std::min(y1, static_cast<double>(bottom_));
  const int firstRow = static_cast<int>(std::floor(start));
  const int lastRow = std::min(bottom_ - 1, static_cast<int>(std::ceil(end)) - 1);
  for (int row = firstRow; row <= lastRow; ++row) {
    const double ya = std::max(start, static_cast<double>(row));
    const double yb = std::min(end, static_cast<double>(row) + 1.0);
    if (yb <= ya) continue;
    Piece(row, x0 + (ya - y0) * slope, x0 + (yb - y0) * slope, (yb - ya) * direction);
  }
}

// The part of an edge within one row, from xa to xb as it goes down by dy.
void Coverage::Piece(int row, double xa, double xb, double dy) {
  double lo = std::min(xa, xb);
  double hi = std::max(xa, xb);
  if (lo >= width_) return;  // right of the picture: no pixel of it lies beyond
  // What lies left of the picture covers its first pixel whole.
  if (hi <= 0.0) {
    Add(row, 0, dy, dy);
    return;
  }
  if (lo < 0.0) {
    const double left = dy * (-lo) / (hi - lo);
    Add(row, 0, left, left);
    dy -= left;
    lo = 0.0;
  }
  int column = static_cast<int>(lo);
  const int last = static_cast<int>(std::min(std::ceil(hi) - 1.0, static_cast<double>(width_ - 1)));
  if (column >= last || hi - lo < 1e-9) {
    // Within one pixel: the area right of the piece's middle.
    Add(row, column, dy, dy * (column + 1.0 - (lo + hi) / 2.0));
    return;
  }
  // Across pixels: dy shared out by the length of x in each. The pixels it
  // crosses whole take the same share each: one ramp for all of them, so
  // that a long shallow edge costs a few cells, not one for each pixel.
  const double perX = dy / (hi - lo);
  const auto partial = [&](double from, double to) {
    const double part = (to - from) * perX;
    Add(row, column, part, part * (column + 1.0 - (from + to) / 2.0));
  };
  partial(lo, std::min(hi, column + 1.0));
  ++column;
  const int whole =
      static_cast<int>(std::min(std::floor(hi), static_cast<double>(width_)));  // past the last whole pixel
  if (whole > column) {
    Ramp(row, column, whole, perX);
    column = whole;
  }
  if (column <= last && column < hi) partial(column, hi);
}

void Coverage::Ramp(int row, int first, int end, double share) {
  Add(row, first, 0.0, 0.0, share);
  if (end < width_) Add(row, end, 0.0, 0.0, -share);
}

void Coverage::Add(int row, int column, double cover, double area, double ramp) {
  const std::uint64_t key = static_cast<std::uint64_t>(row - top_) << 32 | static_cast<std::uint32_t>(column);
  // An edge walks from cell to cell: most additions land in the cell before.
  if (!cells_.empty() && cells_.back().key == key) {
    cells_.back().cover += static_cast<float>(cover);
    cells_.back().area += static_cast<float>(area);
    cells_.back().ramp += static_cast<float>(ramp);
    return;
  }
  cells_.push_back({key, static_cast<float>(cover), static_cast<float>(area), static_cast<float>(ramp)});
  if (cells_.size() >= compactAt_) Compact();
}

// The cells of one pixel made one: an outline of many long edges would
// otherwise hold many cells for each pixel it crosses. What is held stays
// within twice the band's pixels.
void Coverage::Compact() {
  Sort();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    if (kept > 0 && cells_[kept - 1].key == cells_[i].key) {
      cells_[kept - 1].cover += cells_[i].cover;
      cells_[kept - 1].area += cells_[i].area;
      cells_[kept - 1].ramp += cells_[i].ramp;
    } else {
      cells_[kept++] = cells_[i];
    }
  }
  cells_.resize(kept);
  compactAt_ = std::max(kFewestToCompact, 2 * kept);
}

void Coverage::Sort() {
  std::sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) { return a.key < b.key; });
}

int Coverage::Alpha(double value) {
  const double a = std::min(1.0, std::abs(value));
  return static_cast<int>(a * 255.0 + 0.5);
}

}  // namespace quernel::draw
