#include "dxf/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quernel {

namespace {

constexpr int kRoundedDigits = 15;
constexpr int kExactDigits = 18;

// "d.ddddde-XX" with `fraction` digits after the point, exactly rounded (to
// nearest, ties to even). A C++ library without floating-point to_chars
// (WebAssembly's libc++) takes the C library's printf, which is exact in both
// glibc and musl and writes the same bytes.
char* WriteScientific(char* at, std::size_t room, double value, int fraction) {
#if defined(__cpp_lib_to_chars)
  return std::to_chars(at, at + room, value, std::chars_format::scientific, fraction).ptr;
#else
  return at + std::snprintf(at, room, "%.*e", fraction, value);
#endif
}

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
  // "d.ddddddddddddddddde-XXX": 18 significant digits, exactly rounded.
  char exact[40];
  const char* const exactEnd = WriteScientific(exact, sizeof exact, std::fabs(value), kExactDigits - 1);
  char digits[kExactDigits];
  digits[0] = exact[0];
  std::memcpy(digits + 1, exact + 2, kExactDigits - 1);
  int exponent = 0;  // the value is 0.d1d2... times 10 to this power
  std::from_chars(exact + kExactDigits + 2 + (exact[kExactDigits + 2] == '+'), exactEnd, exponent);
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

std::string NumberText(double value, std::string_view separator) {
  std::string text;
  AppendNumberText(text, value, separator);
  return text;
}

}  // namespace quernel
