#include "dxf/number_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quernel {

namespace {

constexpr int kRoundedDigits = 15;
constexpr int kExactDigits = 18;

// The floating-point conversions of the C++ library, where it has them. The
// libc++ of WebAssembly has none: there the C library's printf and strtod
// take their place. musl's are exact, like glibc's, and its locale is always
// the C locale's, so the bytes are the same (the page's tests hold them
// against the native build's).
#if defined(__cpp_lib_to_chars)
#define QUERNEL_LIBRARY_CONVERSIONS 1
#endif

// "d.ddddde-XX" with `fraction` digits after the point, exactly rounded.
char* WriteScientific(char* at, std::size_t room, double value, int fraction) {
#ifdef QUERNEL_LIBRARY_CONVERSIONS
  return std::to_chars(at, at + room, value, std::chars_format::scientific, fraction).ptr;
#else
  return at + std::snprintf(at, room, "%.*e", fraction, value);
#endif
}

#if defined(__SIZEOF_INT128__)
// "00" to "99".
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

// The n digits of value, leading zeros included.
void PutDigits(char* to, std::uint64_t value, int n) {
  for (; n >= 2; n -= 2, value /= 100) std::memcpy(to + n - 2, &kDigitPairs[2 * (value % 100)], 2);
  if (n == 1) to[0] = static_cast<char>('0' + value);
}

__extension__ typedef unsigned __int128 Wide;  // the compiler's, not ISO C++'s

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

// The 18 significant digits of a positive value from 1E-5 up to 2^52 (all
// the coordinates and sizes of a drawing), exactly rounded to nearest, ties
// to even, as the library's scientific form rounds them: the value is
// m * 2^-s exactly, so value * 10^k is the 128-bit product m * 10^k shifted
// right by s, and its remainder decides the rounding. digits gets the 18
// digits as one number (10^17 up to 10^18 - 1), exponent the power of ten of
// the first. False outside that range, where the library's form is taken.
bool ExactDigits(double value, std::uint64_t& digits, int& exponent) {
  if (!(value >= 1e-5 && value < 4503599627370496.0)) return false;
  // A normal double's bits: value = m * 2^(binary - 53), m of 53 bits.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int binary = static_cast<int>(bits >> 52) - 1022;
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int shift = 53 - binary;  // 1 up to 70
  // The power of ten of the first digit, estimated from the binary one
  // (78913 / 2^18 is just below log10(2): at most one too low), then
  // corrected below.
  int first = ((binary - 1) * 78913) >> 18;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int k = 17 - first;  // 0 up to 22: m * 10^k stays below 2^127
    if (k < 0 || k > 22) return false;
    const Wide product = k <= 19 ? static_cast<Wide>(m) * kPowersOfTen[k]
                                              : static_cast<Wide>(m) * kPowersOfTen[19] *
                                                    kPowersOfTen[k - 19];
    Wide whole = product >> shift;
    const Wide rest = product - (whole << shift);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
    if (whole >= kPowersOfTen[18]) {
      ++first;
    } else if (whole < kPowersOfTen[17]) {
      --first;
    } else {
      digits = static_cast<std::uint64_t>(whole);
      exponent = first;
      return true;
    }
  }
  return false;
}
#endif

}  // namespace

// The digits are rounded twice, on purpose: first to 18 significant digits
// (to nearest, ties to even), then the 16th of those decides the 15th. This is
// not the same as rounding once to 15 digits: 529.8450104188355 is
// 529.845010418835499... exactly, which rounds once to ...835 but gives
// 529.845010418835500 at 18 digits and so ...836.
char* WriteNumberText(char* at, double value) {
  if (value == 0.0) {  // either sign
    *at = '0';
    return at + 1;
  }
  char digits[kExactDigits];
  int exponent = 0;  // the value is 0.d1d2... times 10 to this power
#if defined(__SIZEOF_INT128__)
  std::uint64_t exact = 0;
  if (ExactDigits(std::fabs(value), exact, exponent)) {
    // The 16th digit decides the 15th; a carry through all fifteen adds one in front.
    std::uint64_t rounded = exact / 1000 + (exact % 1000 >= 500);
    exponent += 1;
    if (rounded == kPowersOfTen[15]) {
      rounded = kPowersOfTen[14];
      ++exponent;
    }
    // Two halves of seven and eight digits, two digits a step: short chains of divisions.
    PutDigits(digits, rounded / 100000000, 7);
    PutDigits(digits + 7, rounded % 100000000, 8);
  } else
#endif
  {
    // "d.ddddddddddddddddde-XXX": 18 significant digits, exactly rounded.
    char text[40];
    const char* const textEnd = WriteScientific(text, sizeof text, std::fabs(value), kExactDigits - 1);
    digits[0] = text[0];
    std::memcpy(digits + 1, text + 2, kExactDigits - 1);
    std::from_chars(text + kExactDigits + 2 + (text[kExactDigits + 2] == '+'), textEnd, exponent);
    exponent += 1;
    if (digits[kRoundedDigits] >= '5') {
      int i = kRoundedDigits - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {  // 999...9 carried into a new leading digit
        digits[0] = '1';
        ++exponent;
      }
    }
  }
  int count = kRoundedDigits;
  while (count > 1 && digits[count - 1] == '0') --count;

  const auto put = [&at](const char* from, int n) {
    std::memcpy(at, from, static_cast<std::size_t>(n));
    at += n;
  };
  if (value < 0) *at++ = '-';
  if (exponent >= -3 && exponent <= 15) {
    if (exponent >= 1) {
      if (count <= exponent) {
        put(digits, count);
        std::memset(at, '0', static_cast<std::size_t>(exponent - count));
        at += exponent - count;
      } else {
        put(digits, exponent);
        *at++ = '.';
        put(digits + exponent, count - exponent);
      }
    } else {
      *at++ = '0';
      *at++ = '.';
      std::memset(at, '0', static_cast<std::size_t>(-exponent));
      at += -exponent;
      put(digits, count);
    }
    return at;
  }
  *at++ = digits[0];
  if (count > 1) {
    *at++ = '.';
    put(digits + 1, count - 1);
  }
  *at++ = 'E';
  const int power = exponent - 1;
  if (power < 0) *at++ = '-';
  return std::to_chars(at, at + 8, power < 0 ? -power : power).ptr;
}

void AppendNumberText(std::string& out, double value, std::string_view separator) {
  char text[kLongestNumberText];
  const char* const end = WriteNumberText(text, value);
  if (separator == ".") {
    out.append(text, static_cast<std::size_t>(end - text));
    return;
  }
  for (const char* c = text; c < end; ++c) {
    if (*c == '.') {
      out += separator;
    } else {
      out += *c;
    }
  }
}

namespace {

// The fixed form in integers, where the value is below 2^20 and has at
// most three decimals: value is m * 2^e exactly, so m * 10^decimals * 2^e
// (below 2^63) is rounded to the nearest integer, ties to even as printf
// rounds the exact value, by a shift and its remainder. Far quicker than
// musl's printf, in which the page would otherwise spend most of an SVG's
// time. False where it does not apply.
bool WriteFixedByIntegers(char*& at, std::size_t room, double value, int decimals) {
  if (decimals < 0 || decimals > 3) return false;
  // The double's own fields, not frexp and ldexp: in WebAssembly those are
  // calls into the C library, and a picture writes millions of numbers.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0x7ff) return false;  // not finite
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  // |value| = mantissa * 2^-shift, the mantissa below 2^53.
  const std::uint64_t mantissa = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int shift = biased == 0 ? 1074 : 1075 - biased;
  if (shift < 33) return false;  // 2^20 or more
  constexpr std::uint64_t kScales[] = {1, 10, 100, 1000};
  const std::uint64_t product = mantissa * kScales[decimals];
  std::uint64_t whole = 0;
  if (shift < 64) {
    whole = product >> shift;
    const std::uint64_t rest = product & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  }  // else below a half of the last decimal
  // Below 2^20 times 1000 (and one for a carry), the digits come from 32
  // bits, two at a time: a division of 64 bits, or one a digit, is far
  // slower in WebAssembly.
  const auto all = static_cast<std::uint32_t>(whole);
  const auto scale = static_cast<std::uint32_t>(kScales[decimals]);
  std::uint32_t integer = all / scale;
  std::uint32_t decimalDigits = all % scale;
  int width = 1;
  for (const std::uint32_t power : {10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u}) {
    if (integer < power) break;
    ++width;
  }
  const bool negative = (bits >> 63) != 0;
  const std::size_t size = (negative ? 1 : 0) + static_cast<std::size_t>(width) +
                           (decimals > 0 ? 1 + static_cast<std::size_t>(decimals) : 0);
  if (size >= room) {
    at = nullptr;
    return true;
  }
  if (negative) *at++ = '-';
  char* digit = at + width;
  at = digit;
  while (integer >= 10) {
    digit -= 2;
    std::memcpy(digit, kDigitPairs.data() + 2 * (integer % 100), 2);
    integer /= 100;
  }
  if (digit > at - width) *--digit = static_cast<char>('0' + integer);
  if (decimals == 0) return true;
  *at++ = '.';
  for (int k = decimals - 1; k >= 0; --k) {
    at[k] = static_cast<char>('0' + decimalDigits % 10);
    decimalDigits /= 10;
  }
  at += decimals;
  return true;
}

}  // namespace

char* WriteFixed(char* at, std::size_t room, double value, int decimals) {
  if (WriteFixedByIntegers(at, room, value, decimals)) return at;
#ifdef QUERNEL_LIBRARY_CONVERSIONS
  const auto [end, error] = std::to_chars(at, at + room, value, std::chars_format::fixed, decimals);
  return error == std::errc{} ? end : nullptr;
#else
  const int size = std::snprintf(at, room, "%.*f", decimals, value);
  return size >= 0 && static_cast<std::size_t>(size) < room ? at + size : nullptr;
#endif
}

#ifndef QUERNEL_LIBRARY_CONVERSIONS
namespace {

// The powers of ten a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal without an exponent whose digits make an integer below 2^53
// and with at most 22 decimals, read without strtod: the integer over the
// power of ten, both exact, is one rounding of the decimal's value, the
// nearest double, which is what strtod reads. False where it does not
// apply (strtod then reads it).
bool ReadShortDecimal(std::string_view text, double& value) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  std::uint64_t digits = 0;
  int decimals = 0;
  bool anyDigit = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (digits >= (std::uint64_t{1} << 53) / 10) return false;
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      anyDigit = true;
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // An exponent or a hexadecimal form goes on where this stops.
  if (!anyDigit || decimals > 22 ||
      (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'x' || text[i] == 'X'))) {
    return false;
  }
  const double magnitude = static_cast<double>(digits) / kExactPowers[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace
#endif

bool ReadNumber(std::string_view text, double& value) {
#ifdef QUERNEL_LIBRARY_CONVERSIONS
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{};
#else
  if (ReadShortDecimal(text, value)) return true;
  // strtod would also take blanks, a plus sign and hexadecimal; from_chars
  // reads "0x1" as the 0 before the x.
  char copy[64];
  const std::size_t size = std::min(text.size(), sizeof copy - 1);
  std::memcpy(copy, text.data(), size);
  copy[size] = '\0';
  if (copy[0] == ' ' || copy[0] == '\t' || copy[0] == '\n' || copy[0] == '+') return false;
  const char* digits = copy + (copy[0] == '-');
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    value = copy[0] == '-' ? -0.0 : 0.0;
    return true;
  }
  errno = 0;
  char* end = nullptr;
  const double read = std::strtod(copy, &end);
  // Out of range is what overflows or underflows to zero; musl says so of
  // the subnormals too, which it reads exactly.
  if (end == copy || (errno == ERANGE && (read == 0.0 || std::isinf(read)))) return false;
  value = read;
  return true;
#endif
}

std::string NumberText(double value, std::string_view separator) {
  std::string text;
  AppendNumberText(text, value, separator);
  return text;
}

}  // namespace quernel

namespace quernel {

double NumberAsRead(double value) {
#ifndef QUERNEL_LIBRARY_CONVERSIONS
  // The nearest double to a decimal of at most fifteen digits and six
  // decimals is read back as itself: its number text is that decimal (the
  // double is within 1.2 units of the sixteenth digit of it). Without the
  // library's conversions, that spares printf and strtod the most common
  // values, the plot's own.
  if (value == 0.0) return 0.0;  // either sign: its text is "0"
  if (std::isfinite(value)) {
    for (int decimals = 0; decimals <= 6; ++decimals) {
      const double scaled = value * kExactPowers[decimals];
      if (!(std::fabs(scaled) < 1e15)) break;
      if (std::nearbyint(scaled) / kExactPowers[decimals] == value) return value;
    }
  }
#endif
  char text[kLongestNumberText];
  double read = 0.0;
  return ReadNumber(std::string_view(text, static_cast<std::size_t>(WriteNumberText(text, value) - text)), read)
             ? read
             : value;
}

}  // namespace quernel
