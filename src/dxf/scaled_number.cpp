#include "dxf/scaled_number.h"

#include <charconv>
#include <cstring>

#include "dxf/number_text.h"
#include "plot/plot_format.h"

namespace quernel {

namespace {

struct ExactScale {
  double scale;
  std::int64_t factor;
  int decimals;
};

// The scales of the four editor and unit combinations, and the zero before
// the first open. A plot word times any of them has at most seven
// significant digits, far inside the fifteen of a number text, so the
// double product rounds to exactly this decimal.
constexpr ExactScale kExactScales[] = {
    {0.025, 25, 3}, {0.01, 1, 2}, {0.25, 25, 2}, {0.1, 1, 1}, {0.0, 0, 0},
};

}  // namespace

ScaledNumbers::ScaledNumbers(double drawingScale) : scale_(drawingScale) {
  for (const ExactScale& exact : kExactScales) {
    if (drawingScale == exact.scale) {
      factor_ = exact.factor;
      decimals_ = exact.decimals;
      return;
    }
  }
}

char* ScaledNumbers::WriteWord(char* at, std::uint16_t word) const { return Write(at, PlotWordValue(word)); }

char* ScaledNumbers::Write(char* at, int value) const {
  if (decimals_ < 0) return WriteNumberText(at, value * scale_);
  std::int64_t n = value * factor_;
  if (n == 0) {
    *at = '0';
    return at + 1;
  }
  if (n < 0) {
    *at++ = '-';
    n = -n;
  }
  // Trailing zeros of the fraction are no digits of a number text.
  int decimals = decimals_;
  while (decimals > 0 && n % 10 == 0) {
    n /= 10;
    --decimals;
  }
  char digits[24];
  char* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  const int count = static_cast<int>(end - digits);
  if (decimals == 0) {
    std::memcpy(at, digits, count);
    return at + count;
  }
  if (count > decimals) {
    const int whole = count - decimals;
    std::memcpy(at, digits, whole);
    at += whole;
    *at++ = '.';
    std::memcpy(at, digits + whole, decimals);
    return at + decimals;
  }
  *at++ = '0';
  *at++ = '.';
  for (int i = count; i < decimals; ++i) *at++ = '0';
  std::memcpy(at, digits, count);
  return at + count;
}

}  // namespace quernel
