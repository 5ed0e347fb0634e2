// Lengths of a picture as whole micrometres, and their text: the vector
// pictures write millions of them, so they are made from integers, two
// digits at a time, without the C library.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quernel::draw {

// Past this (about a million kilometres) a length has no micrometres of its
// own to write: no plot reaches it, and the writers fall back to other text.
inline constexpr double kLargestMicrometres = 0x1p50;

// millimetres to the nearest micrometre, ties to even: the same integer in
// every build, the browser's included (no call into a C library). False
// where it is not finite or past kLargestMicrometres.
inline bool ToMicrometres(double millimetres, std::int64_t& out) {
  const double scaled = millimetres * 1000.0;
  if (!(std::fabs(scaled) < kLargestMicrometres)) return false;
  // Added to a value below 2^51, 1.5 * 2^52 leaves no bits below the units:
  // the sum is rounded to an integer as the processor rounds, to even.
  constexpr double kRounder = 0x1.8p52;
  out = static_cast<std::int64_t>((scaled + kRounder) - kRounder);
  return true;
}

// The digits are put together in words whose first byte is the lowest.
static_assert(std::endian::native == std::endian::little);

inline constexpr char kDigitPairText[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of value at `at`; returns their end.
inline char* WriteUnsigned(char* at, std::uint64_t value) {
  char digits[20];
  char* first = digits + sizeof digits;
  while (value >= 100) {
    first -= 2;
    std::memcpy(first, kDigitPairText + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    first -= 2;
    std::memcpy(first, kDigitPairText + 2 * value, 2);
  } else {
    *--first = static_cast<char>('0' + value);
  }
  const auto count = static_cast<std::size_t>(digits + sizeof digits - first);
  std::memcpy(at, first, count);
  return at + count;
}

// The room the text of a length in micrometres may take: a sign, sixteen
// digits, a point, and the bytes past its end that the writer may touch.
inline constexpr std::size_t kLongestMicrometresText = 28;

// The thousandths of a millimetre as text after the point, trailing zeros
// left out: each as four bytes (".5" and two unused) and its length.
struct Thousandths {
  char text[4];
  std::uint8_t length;
};
constexpr std::array<Thousandths, 1000> MakeThousandths() {
  std::array<Thousandths, 1000> table{};
  for (int k = 1; k < 1000; ++k) {
    Thousandths& t = table[static_cast<std::size_t>(k)];
    t.text[0] = '.';
    t.text[1] = static_cast<char>('0' + k / 100);
    t.text[2] = static_cast<char>('0' + k / 10 % 10);
    t.text[3] = static_cast<char>('0' + k % 10);
    t.length = k % 10 != 0 ? 4 : k % 100 != 0 ? 3 : 2;
  }
  return table;
}
inline constexpr std::array<Thousandths, 1000> kThousandths = MakeThousandths();

// The whole numbers below a thousand as text, in the same form.
constexpr std::array<Thousandths, 1000> MakeWholeBelow1000() {
  std::array<Thousandths, 1000> table{};
  for (int k = 0; k < 1000; ++k) {
    Thousandths& t = table[static_cast<std::size_t>(k)];
    const int length = k >= 100 ? 3 : k >= 10 ? 2 : 1;
    for (int d = 0, n = k; d < length; ++d, n /= 10) t.text[length - 1 - d] = static_cast<char>('0' + n % 10);
    t.length = static_cast<std::uint8_t>(length);
  }
  return table;
}
inline constexpr std::array<Thousandths, 1000> kWholeBelow1000 = MakeWholeBelow1000();

// micrometres as millimetres, as short as it reads: no trailing zeros, no
// point without decimals, and with leadingZero false no 0 before the point
// (".25", "-.5", as SVG reads them). At `at`, with room for
// kLongestMicrometresText bytes; returns the end. Few branches: the lengths
// of the numbers of a drawing follow no pattern a processor can guess.
inline char* WriteMillimetres(char* at, std::int64_t micrometres, bool leadingZero = true) {
  *at = '-';
  at += micrometres < 0 ? 1 : 0;
  const std::uint64_t magnitude =
      micrometres < 0 ? 0 - static_cast<std::uint64_t>(micrometres) : static_cast<std::uint64_t>(micrometres);
  const std::uint64_t whole = magnitude / 1000;
  const Thousandths& part = kThousandths[magnitude % 1000];
  if (whole < 1000) {
    // Below a metre, as most lengths from one point to the next are: its
    // digits in one piece of a table.
    const Thousandths& digits = kWholeBelow1000[whole];
    std::memcpy(at, digits.text, 4);
    at += whole == 0 && part.length != 0 && !leadingZero ? 0 : digits.length;
  } else if (whole >= 100000000) {
    at = WriteUnsigned(at, whole);
  } else {
    // Eight digits in one word, the first in its lowest byte: those from
    // the first that is no leading zero are kept, shifted down, and the
    // word stored whole (the bytes past count are written over next).
    const auto w = static_cast<std::uint32_t>(whole);
    const std::uint32_t high = w / 10000, low = w % 10000;
    const auto pair = [](std::uint32_t n) {
      std::uint16_t two;
      std::memcpy(&two, kDigitPairText + 2 * n, 2);
      return std::uint64_t{two};
    };
    const std::uint64_t digits =
        pair(high / 100) | pair(high % 100) << 16 | pair(low / 100) << 32 | pair(low % 100) << 48;
    const int count = (w >= 10) + (w >= 100) + (w >= 1000) + (w >= 10000) + (w >= 100000) + (w >= 1000000) +
                      (w >= 10000000) + (w != 0 || part.length == 0 || leadingZero);
    const std::uint64_t kept = count == 0 ? 0 : digits >> (8 * (8 - count));
    std::memcpy(at, &kept, 8);
    at += count;
  }
  std::memcpy(at, part.text, 4);
  return at + part.length;
}

}  // namespace quernel::draw
