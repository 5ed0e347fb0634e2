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

// A bulge's circle: through both points, at the sweep its bulge names, and
// none where the segment cannot bend.
TEST(Trigonometry, ArcOfBulgeIsTheCircleThroughBothPoints) {
  struct Case {
    const char* name;
    double ax, ay, bx, by, bulge;
    bool arc;
    double cx, cy, radius, sweep;
  };
  const double pi = std::numbers::pi;
  const Case cases[] = {
      {"half circle counterclockwise", 0, 0, 10, 0, 1.0, true, 5, 0, 5, pi},
      {"half circle clockwise", 0, 0, 10, 0, -1.0, true, 5, 0, 5, -pi},
      {"quarter", 1, 0, 0, 1, std::tan(pi / 8), true, 0, 0, 1, pi / 2},
      {"three quarters clockwise", 1, 0, 0, 1, -std::tan(3 * pi / 8), true, 0, 0, 1, -3 * pi / 2},
      {"no bulge", 0, 0, 10, 0, 0.0, false, 0, 0, 0, 0},
      {"no chord", 3, 3, 3, 3, 1.0, false, 0, 0, 0, 0},
      {"bulge not a number", 0, 0, 10, 0, NAN, false, 0, 0, 0, 0},
      {"bulge infinite", 0, 0, 10, 0, INFINITY, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Arc arc;
    ASSERT_EQ(ArcOfBulge(c.ax, c.ay, c.bx, c.by, c.bulge, arc), c.arc) << c.name;
    if (!c.arc) continue;
    EXPECT_NEAR(arc.cx, c.cx, 1e-12) << c.name;
    EXPECT_NEAR(arc.cy, c.cy, 1e-12) << c.name;
    EXPECT_NEAR(arc.radius, c.radius, 1e-12) << c.name;
    EXPECT_NEAR(arc.sweep, c.sweep, 1e-12) << c.name;
    EXPECT_NEAR(arc.cx + arc.radius * std::cos(arc.start), c.ax, 1e-12) << c.name;
    EXPECT_NEAR(arc.cy + arc.radius * std::sin(arc.start), c.ay, 1e-12) << c.name;
    EXPECT_NEAR(arc.cx + arc.radius * std::cos(arc.start + arc.sweep), c.bx, 1e-12) << c.name;
    EXPECT_NEAR(arc.cy + arc.radius * std::sin(arc.start + arc.sweep), c.by, 1e-12) << c.name;
  }
}

// An arc as cubics: pieces of at most a quarter turn, one after another
// from the arc's start to its end, each leaving and meeting the circle along
// its tangents and nowhere straying from it by more than 0.03 % of the radius.
TEST(Trigonometry, ArcAsCubicsFollowsTheCircle) {
  struct Case {
    const char* name;
    double start, sweep;
    int pieces;
  };
  const double pi = std::numbers::pi;
  const Case cases[] = {
      {"quarter", 0.3, pi / 2, 1},
      {"quarter clockwise", 2.0, -pi / 2, 1},
      {"a little more than a quarter", 0.0, pi / 2 + 1e-6, 2},
      {"half", pi, pi, 2},
      {"whole circle", 0.0, 2 * pi, 4},
      {"small", -1.0, 0.01, 1},
      {"beyond a turn is a turn", 1.0, -3 * pi, 4},
      {"no sweep", 0.0, 0.0, 0},
  };
  const double cx = 7.0, cy = -3.0, r = 2.5;
  for (const Case& c : cases) {
    Cubic pieces[4];
    const int count = ArcAsCubics({cx, cy, r, c.start, c.sweep}, pieces);
    ASSERT_EQ(count, c.pieces) << c.name;
    const double sweep = std::clamp(c.sweep, -2 * pi, 2 * pi);
    double x0 = cx + r * std::cos(c.start), y0 = cy + r * std::sin(c.start);
    for (int k = 0; k < count; ++k) {
      const Cubic& q = pieces[k];
      const double end = c.start + sweep * (k + 1) / count;
      EXPECT_NEAR(q.x, cx + r * std::cos(end), 1e-12) << c.name << " piece " << k;
      EXPECT_NEAR(q.y, cy + r * std::sin(end), 1e-12) << c.name << " piece " << k;
      // Along the tangents: each control arm square to its end's radius.
      EXPECT_NEAR((q.x1 - x0) * (x0 - cx) + (q.y1 - y0) * (y0 - cy), 0.0, 1e-12) << c.name;
      EXPECT_NEAR((q.x2 - q.x) * (q.x - cx) + (q.y2 - q.y) * (q.y - cy), 0.0, 1e-12) << c.name;
      for (int t = 1; t < 16; ++t) {
        const double u = t / 16.0, v = 1 - u;
        const double x = v * v * v * x0 + 3 * v * v * u * q.x1 + 3 * v * u * u * q.x2 + u * u * u * q.x;
        const double y = v * v * v * y0 + 3 * v * v * u * q.y1 + 3 * v * u * u * q.y2 + u * u * u * q.y;
        EXPECT_NEAR(std::hypot(x - cx, y - cy), r, 3e-4 * r) << c.name << " piece " << k << " at " << u;
        // On the arc's side of the chord, not the far side of the circle.
        const double mid = c.start + sweep * (k + 0.5) / count;
        EXPECT_GT((x - cx) * std::cos(mid) + (y - cy) * std::sin(mid), 0.0) << c.name;
      }
      x0 = q.x;
      y0 = q.y;
    }
  }
}

}  // namespace
}  // namespace quernel::draw
