// The scaled numbers' fast texts must be the number texts of the double
// products, for every plot word and width byte under every scale.
#include "dxf/scaled_number.h"

#include <gtest/gtest.h>

#include <string>

#include "dxf/number_text.h"
#include "plot/plot_format.h"

namespace quernel {
namespace {

std::string Written(const ScaledNumbers& numbers, int value) {
  char text[ScaledNumbers::kLongestText];
  return std::string(text, numbers.Write(text, value));
}

class ScaledNumberTest : public testing::TestWithParam<double> {};

TEST_P(ScaledNumberTest, EveryWordAndWidthGivesTheNumberTextOfTheProduct) {
  const double scale = GetParam();
  const ScaledNumbers numbers(scale);
  for (unsigned word = 0; word <= 0xFFFF; ++word) {
    const int value = PlotWordValue(static_cast<std::uint16_t>(word));
    ASSERT_EQ(Written(numbers, value), NumberText(value * scale)) << "plot word " << word;
  }
  for (int width = 0; width <= 0xFF; ++width) {
    char text[ScaledNumbers::kLongestText];
    const std::string written(text, numbers.WriteWidth(text, static_cast<std::uint8_t>(width)));
    ASSERT_EQ(written, NumberText(width * scale)) << "width byte " << width;
  }
}

// The four scales of an open, the zero before it, and scales no open sets
// (the fixtures' 0.5, and one with no short decimal), which take the full
// number text.
INSTANTIATE_TEST_SUITE_P(Scales, ScaledNumberTest, testing::Values(0.025, 0.01, 0.25, 0.1, 0.0, 0.5, 1.0 / 3));

// The texts where the point and the zeros go: whole, leading zeros, trailing zeros.
TEST(ScaledNumbers, PlacesThePoint) {
  const struct {
    double scale;
    int value;
    const char* text;
  } cases[] = {
      {0.025, 1234, "30.85"}, {0.025, 40, "1"},    {0.025, 1, "0.025"}, {0.025, -4, "-0.1"},
      {0.01, -1, "-0.01"},    {0.01, 30000, "300"}, {0.1, -35535, "-3553.5"}, {0.25, 12, "3"},
      {0.25, 255, "63.75"},   {0.025, 0, "0"},     {0.0, -7, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(ScaledNumbers(c.scale), c.value), c.text) << c.scale << " " << c.value;
}

}  // namespace
}  // namespace quernel
