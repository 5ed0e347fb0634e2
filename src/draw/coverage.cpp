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
  const std::size_t rows = static_cast<std::size_t>(std::max(0, bottom - top));
  rowEnds_.assign(rows + 1, 0);
  rowLeft_.assign(rows, 0);
  rowRight_.assign(rows, 0);
  pixels_.assign(static_cast<std::size_t>(std::max(0, width)) + 1, Summed{0, 0.0, 0.0, 0.0});
  touched_.assign(pixels_.size(), 0);
  firstRow_ = bottom_ - top_;
  endRow_ = 0;
  compactAt_ = kFewestToCompact;
}

void Coverage::Edge(double x0, double y0, double x1, double y1, int low, int high) {
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
  if (y0 == y1) return;  // a level edge covers nothing
  double direction = 1.0;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    direction = -1.0;
  }
  low = std::max(low, top_);
  high = std::min(high, bottom_);
  if (y1 <= low || y0 >= high) return;
  const double slope = (x1 - x0) / (y1 - y0);
  const double start = std::max(y0, static_cast<double>(low));
  const double end = std::min(y1, static_cast<double>(high));
  const int firstRow = static_cast<int>(std::floor(start));
  const int lastRow = std::min(high - 1, static_cast<int>(std::ceil(end)) - 1);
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
  const int bandRow = row - top_;
  const std::uint64_t key = static_cast<std::uint64_t>(bandRow) << 32 | static_cast<std::uint32_t>(column);
  // An edge walks from cell to cell: most additions land in the cell before.
  if (!cells_.empty() && cells_.back().key == key) {
    cells_.back().cover += static_cast<float>(cover);
    cells_.back().area += static_cast<float>(area);
    cells_.back().ramp += static_cast<float>(ramp);
    return;
  }
  cells_.push_back({key, static_cast<float>(cover), static_cast<float>(area), static_cast<float>(ramp)});
  firstRow_ = std::min(firstRow_, bandRow);
  endRow_ = std::max(endRow_, bandRow + 1);
  if (cells_.size() >= compactAt_) Compact();
}

// The cells of one pixel made one: an outline of many long edges would
// otherwise hold many cells for each pixel it crosses. What is held stays
// within twice the band's pixels.
void Coverage::Compact() {
  IntoRows();
  std::size_t begin = 0;
  cells_.clear();
  for (int row = firstRow_; row < endRow_; ++row) {
    const std::size_t end = rowEnds_[static_cast<std::size_t>(row)];
    if (end == begin) continue;
    SumRow(row, begin, end);
    begin = end;
    for (const Summed& cell : summed_) {
      cells_.push_back({static_cast<std::uint64_t>(row) << 32 | static_cast<std::uint32_t>(cell.column),
                        static_cast<float>(cell.cover), static_cast<float>(cell.area),
                        static_cast<float>(cell.ramp)});
    }
  }
  compactAt_ = std::max(kFewestToCompact, 2 * cells_.size());
}

void Coverage::IntoRows() {
  if (cells_.empty()) return;
  std::uint32_t* const ends = rowEnds_.data();
  std::int32_t* const left = rowLeft_.data();
  std::int32_t* const right = rowRight_.data();
  for (int r = firstRow_; r < endRow_; ++r) {
    ends[r] = 0;
    left[r] = width_;
    right[r] = -1;
  }
  for (const Cell& cell : cells_) {
    const std::size_t r = cell.key >> 32;
    const auto column = static_cast<std::int32_t>(cell.key & 0xFFFFFFFFu);
    ++ends[r];
    left[r] = std::min(left[r], column);
    right[r] = std::max(right[r], column);
  }
  // Where each row starts, then each cell in its row's place in the order it came.
  std::uint32_t start = 0;
  for (int r = firstRow_; r < endRow_; ++r) std::swap(start, ends[r]), start += ends[r];
  sorted_.resize(cells_.size());
  for (const Cell& cell : cells_) sorted_[ends[cell.key >> 32]++] = cell;
}

void Coverage::SumRow(int row, std::size_t begin, std::size_t end) {
  summed_.clear();
  const std::size_t count = end - begin;
  const int left = rowLeft_[static_cast<std::size_t>(row)];
  const int right = rowRight_[static_cast<std::size_t>(row)];
  // Summed across the row's pixels where that costs no more than putting the
  // cells in order would.
  if (static_cast<std::size_t>(right - left) <= 4 * count + 16) {
    for (std::size_t i = begin; i < end; ++i) {
      const Cell& cell = sorted_[i];
      const std::size_t x = cell.key & 0xFFFFFFFFu;
      Summed& pixel = pixels_[x];
      pixel.cover += cell.cover;
      pixel.area += cell.area;
      pixel.ramp += cell.ramp;
      touched_[x] = 1;
    }
    for (int x = left; x <= right; ++x) {
      Summed& pixel = pixels_[static_cast<std::size_t>(x)];
      if (!touched_[static_cast<std::size_t>(x)]) continue;
      summed_.push_back({x, pixel.cover, pixel.area, pixel.ramp});
      pixel = {0, 0.0, 0.0, 0.0};
      touched_[static_cast<std::size_t>(x)] = 0;
    }
    return;
  }
  Cell* const first = sorted_.data() + begin;
  Cell* const last = sorted_.data() + end;
  std::sort(first, last, [](const Cell& a, const Cell& b) { return a.key < b.key; });
  for (const Cell* cell = first; cell != last; ++cell) {
    const int x = static_cast<int>(cell->key & 0xFFFFFFFFu);
    if (summed_.empty() || summed_.back().column != x) summed_.push_back({x, 0.0, 0.0, 0.0});
    Summed& sum = summed_.back();
    sum.cover += cell->cover;
    sum.area += cell->area;
    sum.ramp += cell->ramp;
  }
}

int Coverage::Alpha(double value) {
  const double a = std::min(1.0, std::abs(value));
  return static_cast<int>(a * 255.0 + 0.5);
}

}  // namespace quernel::draw
