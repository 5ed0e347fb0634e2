// The drawing's own trigonometry against the C library's: within a few
// units of the last place across the angles a drawing turns through, and
// the special values where an exact answer is due.
#include "draw/trigonometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <limits>

namespace quernel::draw {
namespace {

// How many doubles lie between a and b, at the scale of the larger.
double Ulps(double a, double b) {
  const double scale = std::max({std::abs(a), std::abs(b), std::numeric_limits<double>::min()});
  return std::abs(a - b) / (scale * std::numeric_limits<double>::epsilon());
}

TEST(Trigonometry, IsTheLibrarysToAFewUnitsOfTheLastPlace) {
  double worstSin = 0, worstCos = 0, worstAtan = 0, worstAcos = 0, worstAtan2 = 0;
  std::uint64_t state = 7;
  const auto next = [&] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
  };
  for (int k = 0; k < 200000; ++k) {
    const double angle = (next() - 0.5) * 8.0 * std::numbers::pi;  // four turns each way
    const double unit = next() * 2.0 - 1.0;
    const double slope = std::tan((next() - 0.5) * std::numbers::pi);
    // Sine and cosine against the larger of the two: near a zero the last
    // place of the smaller one is not what a drawing's point depends on.
    worstSin = std::max(worstSin, std::abs(Sin(angle) - std::sin(angle)) / std::numeric_limits<double>::epsilon());
    worstCos = std::max(worstCos, std::abs(Cos(angle) - std::cos(angle)) / std::numeric_limits<double>::epsilon());
    worstAtan = std::max(worstAtan, Ulps(Atan(slope), std::atan(slope)));
    worstAcos = std::max(worstAcos, Ulps(Acos(unit), std::acos(unit)));
    const double x = next() - 0.5, y = next() - 0.5;
    worstAtan2 = std::max(worstAtan2, Ulps(Atan2(y, x), std::atan2(y, x)));
  }
  EXPECT_LE(worstSin, 4.0) << "sin";
  EXPECT_LE(worstCos, 4.0) << "cos";
  EXPECT_LE(worstAtan, 4.0) << "atan";
  EXPECT_LE(worstAcos, 8.0) << "acos";
  EXPECT_LE(worstAtan2, 4.0) << "atan2";
}

TEST(Trigonometry, GivesTheExactValuesItOwes) {
  EXPECT_EQ(Sin(0.0), 0.0);
  EXPECT_EQ(Cos(0.0), 1.0);
  EXPECT_EQ(Atan2(0.0, 1.0), 0.0);
  EXPECT_EQ(Atan2(0.0, -1.0), Atan2(1.0, 0.0) * 2.0);
  EXPECT_EQ(Atan2(1.0, 0.0), std::numbers::pi / 2);
  EXPECT_EQ(Atan2(-1.0, 0.0), -std::numbers::pi / 2);
  EXPECT_EQ(Acos(1.0), 0.0);
  EXPECT_TRUE(std::isnan(Acos(1.5)));
  EXPECT_TRUE(std::isnan(Sin(INFINITY)));
}

}  // namespace
}  // namespace quernel::draw
