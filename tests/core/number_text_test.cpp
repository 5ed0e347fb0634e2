#include "dxf/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace quernel {
namespace {

struct NumberCase {
  double value;
  const char* text;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.text; }

class NumberTextTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, WritesFifteenDigitsRoundedThroughEighteen) {
  EXPECT_EQ(NumberText(GetParam().value), GetParam().text) << "value " << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTextTest,
    testing::Values(
        // The rounding through 18 digits: a plain 15-digit formatter is wrong here.
        NumberCase{529.8450104188355, "529.845010418836"}, NumberCase{743.5935238163745, "743.593523816375"},
        NumberCase{35.23387230520175, "35.2338723052018"},
        NumberCase{std::ldexp(1.0, -22), "2.38418579101563E-7"},
        // Scaled plot values and the examples of the rule.
        NumberCase{1234 * 0.025, "30.85"}, NumberCase{12 * 0.25, "3"}, NumberCase{-1 * 0.01, "-0.01"},
        NumberCase{2.0 / 3.0, "0.666666666666667"}, NumberCase{100, "100"}, NumberCase{0.5, "0.5"},
        NumberCase{-0.25, "-0.25"}, NumberCase{255 * 0.25, "63.75"}, NumberCase{12345 * 0.01, "123.45"},
        // Zero of either sign.
        NumberCase{0.0, "0"}, NumberCase{-0.0, "0"},
        // The switch points between fixed and scientific notation.
        NumberCase{0.0001, "0.0001"}, NumberCase{0.00005, "5E-5"}, NumberCase{0.00001, "1E-5"},
        NumberCase{0.00099999999999999995, "0.001"}, NumberCase{0.00012345, "0.00012345"},
        NumberCase{-0.00009999999999999999, "-0.0001"},
        NumberCase{123456789012345.0, "123456789012345"}, NumberCase{999999999999999.0, "999999999999999"},
        NumberCase{999999999999999.9, "1E15"}, NumberCase{1e15, "1E15"}, NumberCase{1.5e16, "1.5E16"},
        NumberCase{-2.77555756156289E-17, "-2.77555756156289E-17"}, NumberCase{1e300, "1E300"},
        // A carry through all fifteen digits adds one in front.
        NumberCase{9.999999999999999, "10"}, NumberCase{0.9999999999999999, "1"},
        NumberCase{std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        NumberCase{std::numeric_limits<double>::max(), "1.79769313486232E308"}));

// The rule spelt out on printf's exactly rounded digits, to hold the number
// text against on values of every size.
std::string ByThePrintfRule(double value) {
  if (value == 0.0) return "0";
  char exact[40];
  std::snprintf(exact, sizeof exact, "%.17e", std::fabs(value));
  std::string digits = std::string(1, exact[0]) + std::string(exact + 2, 17);
  int exponent = std::atoi(std::strchr(exact, 'e') + 1) + 1;  // of 0.d1d2...
  if (digits[15] >= '5') {
    int i = 14;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits[0] = '1';
      ++exponent;
    }
  }
  digits.resize(15);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = static_cast<int>(digits.size());
  std::string text = value < 0 ? "-" : "";
  if (exponent > 15 || exponent < -3) {
    text.append(digits, 0, 1);
    if (count > 1) text.append(".").append(digits, 1);
    return text.append("E").append(std::to_string(exponent - 1));
  }
  if (exponent <= 0) return text.append("0.").append(static_cast<std::size_t>(-exponent), '0').append(digits);
  if (count <= exponent) return text.append(digits).append(static_cast<std::size_t>(exponent - count), '0');
  const auto whole = static_cast<std::size_t>(exponent);
  return text.append(digits, 0, whole).append(".").append(digits, whole);
}

// Random bits of every exponent from 2^-40 to 2^70, either sign, and the
// sums and differences of scaled plot values that the drawing's computed
// points are (a ring's ends, a text's corner): the bounds of the quick
// integer digits (1E-5, 2^52) and the carries into a new first digit among them.
TEST(NumberText, FollowsTheRuleOnValuesOfEverySize) {
  std::uint64_t state = 7;
  const auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state;
  };
  for (int k = 0; k < 100000; ++k) {
    const std::uint64_t bits = next();
    const std::uint64_t word = (bits >> 12) | (static_cast<std::uint64_t>(1023 - 40 + (bits >> 57) % 111) << 52) |
                               (bits & 1) << 63;
    double value;
    std::memcpy(&value, &word, sizeof value);
    ASSERT_EQ(NumberText(value), ByThePrintfRule(value)) << value;
    const double scales[] = {0.025, 0.01, 0.25, 0.1};
    const double scale = scales[next() % 4];
    const double a = static_cast<double>(static_cast<int>(next() % 65536) - 30000) * scale;
    const double b = static_cast<double>(static_cast<int>(next() % 65536) - 30000) * scale;
    for (const double computed : {a + b, a - b, a * 0.7 + b, a / 3}) {
      ASSERT_EQ(NumberText(computed), ByThePrintfRule(computed)) << computed;
    }
  }
  for (const double edge : {1e-5, std::nextafter(1e-5, 0.0), 4503599627370496.0, 4503599627370495.5,
                            99999.99999999999, 0.09999999999999999, 9.999999999999996e-5}) {
    EXPECT_EQ(NumberText(edge), ByThePrintfRule(edge)) << edge;
  }
}

TEST(NumberText, UsesTheGivenDecimalSeparator) {
  EXPECT_EQ(NumberText(123.45, ","), "123,45");
  EXPECT_EQ(NumberText(0.00005, ","), "5E-5");
  EXPECT_EQ(NumberText(1.25e-7, ","), "1,25E-7");
  EXPECT_EQ(NumberText(-0.5, "\u066B"), "-0\u066B5");  // a separator of more than one byte
  EXPECT_EQ(NumberText(42, ","), "42");
}

TEST(NumberText, AppendsToWhatIsThere) {
  std::string text = "x=";
  AppendNumberText(text, -10);
  EXPECT_EQ(text, "x=-10");
}

std::string Fixed(double value, int decimals) {
  char text[400];
  const char* const end = WriteFixed(text, sizeof text, value, decimals);
  return end ? std::string(text, static_cast<std::size_t>(end - text)) : "(no room)";
}

std::string Printed(double value, int decimals) {
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The fixed form is printf's, byte for byte: the exact ties (a sixteenth is
// 62.5 thousandths) to even, the sign of a zero, and values of every size.
TEST(FixedText, IsPrintfsFixedForm) {
  for (const double value : {0.0625, 0.1875, -0.0625, 0.0005, 2.5e-4, 1.0005, -0.0, 0.0, -1e-9, 1e-300,
                             std::numeric_limits<double>::denorm_min(), 999.9995, 1048575.9999999, 1048576.5,
                             123456789.125, 1e300, -7.0, 0.1, 0.7, 2.675}) {
    for (const int decimals : {0, 1, 2, 3, 6}) {
      EXPECT_EQ(Fixed(value, decimals), Printed(value, decimals)) << value << " to " << decimals;
    }
  }
  std::uint64_t state = 1;
  for (int k = 0; k < 200000; ++k) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // Random bits of every exponent from 2^-40 to 2^24, either sign.
    const std::uint64_t bits = (state >> 12) | (static_cast<std::uint64_t>(1023 - 40 + (state >> 58) % 64) << 52) |
                               (state & 1) << 63;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    ASSERT_EQ(Fixed(value, 3), Printed(value, 3)) << value;
  }
}

TEST(FixedText, SaysWhereItDoesNotFit) {
  char text[6];
  EXPECT_EQ(WriteFixed(text, sizeof text, 12.5, 3), nullptr);  // "12.500" and its end
  EXPECT_NE(WriteFixed(text, sizeof text, 2.5, 3), nullptr);
}

}  // namespace
}  // namespace quernel
