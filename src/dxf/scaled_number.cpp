#include "dxf/scaled_number.h"

#include <array>
#include <cstring>

#include "dxf/number_text.h"
#include "plot/plot_format.h"

namespace quernel {

namespace {

struct ExactScale {
  double scale;
  std::int32_t factor;
  int decimals;
};

// The scales of the four editor and unit combinations, and the zero before
// the first open. A plot word times any of them has at most seven
// significant digits, far inside the fifteen of a number text, so the
// double product rounds to exactly this decimal.
constexpr ExactScale kExactScales[] = {
    {0.025, 25, 3}, {0.01, 1, 2}, {0.25, 25, 2}, {0.1, 1, 1}, {0.0, 0, 1},
};

constexpr std::int32_t kPowers[] = {1, 10, 100, 1000};

// The fraction digits f / 10^decimals as they follow the whole part: ".25"
// for 250 thousandths, ".005" for 5, nothing for 0. Trailing zeros are no
// digits of a number text.
struct Fraction {
  char text[4];
  std::uint8_t size;
};
template <int Decimals>
constexpr std::array<Fraction, kPowers[Decimals]> MakeFractions() {
  std::array<Fraction, kPowers[Decimals]> table{};
  for (int f = 1; f < kPowers[Decimals]; ++f) {
    Fraction& entry = table[f];
    entry.text[0] = '.';
    int digits = Decimals;
    int value = f;
    while (value % 10 == 0) {
      value /= 10;
      --digits;
    }
    for (int i = digits; i >= 1; --i) {
      entry.text[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    entry.size = static_cast<std::uint8_t>(1 + digits);
  }
  return table;
}
constexpr auto kFractions1 = MakeFractions<1>();
constexpr auto kFractions2 = MakeFractions<2>();
constexpr auto kFractions3 = MakeFractions<3>();
constexpr const Fraction* kFractions[] = {nullptr, kFractions1.data(), kFractions2.data(), kFractions3.data()};

// The whole part of a scaled plot word is below 10,000 under every exact
// scale (35,535 times 0.25 at most): its digits, one table entry each.
struct Whole {
  char text[4];
  std::uint8_t size;
};
constexpr std::int32_t kWholeCount = 10000;
constexpr std::array<Whole, kWholeCount> MakeWholes() {
  std::array<Whole, kWholeCount> table{};
  for (int n = 0; n < kWholeCount; ++n) {
    Whole& entry = table[n];
    entry.size = static_cast<std::uint8_t>(n >= 1000 ? 4 : n >= 100 ? 3 : n >= 10 ? 2 : 1);
    for (int i = entry.size - 1, value = n; i >= 0; --i, value /= 10) {
      entry.text[i] = static_cast<char>('0' + value % 10);
    }
  }
  return table;
}
constexpr auto kWholes = MakeWholes();

// Without branches on the sign: the signs of plot words follow no pattern a
// processor could predict.
template <int Decimals>
char* WriteExact(char* at, std::int32_t n) {
  const std::int32_t negative = n < 0;
  *at = '-';
  at += negative;
  n = (n ^ -negative) + negative;
  constexpr std::int32_t kPower = kPowers[Decimals];
  const std::int32_t whole = n / kPower;
  const Whole& wholeText = kWholes[whole];
  std::memcpy(at, wholeText.text, sizeof wholeText.text);
  at += wholeText.size;
  const Fraction& fraction = kFractions[Decimals][n - whole * kPower];
  std::memcpy(at, fraction.text, sizeof fraction.text);  // room for kLongestText
  return at + fraction.size;
}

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

char* ScaledNumbers::WriteWord(char* at, std::uint16_t word) const {
  // The plot word rule without a branch: above 30000 the word is negative.
  return Write(at, static_cast<int>(word) - (static_cast<int>(word > 30000) << 16));
}

double ScaledNumbers::WordValue(std::uint16_t word) const {
  return Value(static_cast<int>(word) - (static_cast<int>(word > 30000) << 16));
}

double ScaledNumbers::Value(int value) const {
  const std::int32_t n = value * factor_;
  if (decimals_ < 0 || n >= kWholeCount * kPowers[decimals_] || -n >= kWholeCount * kPowers[decimals_]) {
    return NumberAsRead(value * scale_);
  }
  // The text is n with the point before its last decimals_ digits: one
  // division of two exact doubles rounds it as a reader does.
  return static_cast<double>(n) / kPowers[decimals_];
}

char* ScaledNumbers::Write(char* at, int value) const {
  const std::int32_t n = value * factor_;
  // A width byte or word whose whole part would not fit the table cannot
  // come from a plot word or width byte; it takes the general text.
  if (decimals_ < 0 || n >= kWholeCount * kPowers[decimals_] || -n >= kWholeCount * kPowers[decimals_]) {
    return WriteNumberText(at, value * scale_);
  }
  switch (decimals_) {
    case 1:
      return WriteExact<1>(at, n);
    case 2:
      return WriteExact<2>(at, n);
    default:
      return WriteExact<3>(at, n);
  }
}

}  // namespace quernel
