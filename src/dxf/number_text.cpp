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
  if (!std::isfinite(value) || decimals < 0 || decimals > 3) return false;
  // |value| = mantissa * 2^(exponent - 53), the mantissa below 2^53, read
  // from the bits (frexp and ldexp cost more than the rest together).
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  constexpr std::uint64_t kMantissa = (std::uint64_t{1} << 52) - 1;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t mantissa =
      biased == 0 ? bits & kMantissa : (bits & kMantissa) | (std::uint64_t{1} << 52);
  const int exponent = biased == 0 ? -1021 : biased - 1022;
  if (exponent > 20) return false;
  std::uint64_t scale = 1;
  for (int k = 0; k < decimals; ++k) scale *= 10;
  const std::uint64_t product = mantissa * scale;
  const int shift = 53 - exponent;  // at least 33
  std::uint64_t whole = 0;
  if (shift < 64) {
    whole = product >> shift;
    const std::uint64_t rest = product & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  }  // else below a half of the last decimal
  // Sign, the integer part, the point, the decimals.
  // Two digits at a time, last first; then zeros up to the one before the point.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[32];
  int count = 0;
  while (whole >= 100) {
    const std::size_t pair = 2 * static_cast<std::size_t>(whole % 100);
    whole /= 100;
    digits[count++] = kPairs[pair + 1];
    digits[count++] = kPairs[pair];
  }
  do {
    digits[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (count <= decimals) digits[count++] = '0';
  const std::size_t size = (std::signbit(value) ? 1 : 0) + static_cast<std::size_t>(count) + (decimals > 0 ? 1 : 0);
  if (size >= room) {
    at = nullptr;
    return true;
  }
  if (std::signbit(value)) *at++ = '-';
  for (int k = count - 1; k >= 0; --k) {
    *at++ = digits[k];
    if (k == decimals && decimals > 0) *at++ = '.';
  }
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

bool ReadNumber(std::string_view text, double& value) {
#ifdef QUERNEL_LIBRARY_CONVERSIONS
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{};
#else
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
  char text[kLongestNumberText];
  double read = 0.0;
  return ReadNumber(std::string_view(text, static_cast<std::size_t>(WriteNumberText(text, value) - text)), read)
             ? read
             : value;
}

}  // namespace quernel
