// Arcs and the bulge text.
#include <gtest/gtest.h>

#include <cstdio>

#include "convert/arc_bulge.h"
#include "convert_test_support.h"

namespace quernel::test {
namespace {

std::string ArcPolyline(const std::string& layer, const std::string& width, const Pt& a, const Pt& b,
                        const std::string& bulge) {
  std::string text = Groups({{0, "POLYLINE"}, {8, layer}, {66, "1"}, {40, width}, {41, width}});
  text += Groups({{0, "VERTEX"}, {8, layer}, {10, a.x}, {20, a.y}, {42, bulge}});
  text += Groups({{0, "VERTEX"}, {8, layer}, {10, b.x}, {20, b.y}, {42, bulge}});
  return text + Groups({{0, "SEQEND"}});
}

std::string BulgeOf(int cx, int cy, int x1, int y1, int x2, int y2) {
  const std::string image = PlotBuilder().Arc(0, cx, cy, x1, y1, x2, y2).Bytes();
  const std::string out = Convert(ConvertArcs, MakeState(image, 1));
  // The value line of the first group 42.
  const std::size_t at = out.find("\r\n42\r\n");
  EXPECT_NE(at, std::string::npos);
  return out.substr(at + 6, out.find("\r\n", at + 6) - (at + 6));
}

TEST(ConvertArcs, Table) {
  const std::string quarter = PlotBuilder().Arc(3, 0, 0, 100, 0, 0, 100).Bytes();
  RunTable(
      ConvertArcs,
      {
          {"empty image", "", ""},
          {"no arc records", PlotBuilder().Line(1, 2, 3, 4, 5).Bytes(), ""},
          {"quarter circle: the end points scaled, the centre not written", quarter,
           ArcPolyline("0", "1.5", {"50", "0"}, {"0", "50"}, "0.50")},
          {"the scale has no effect on the bulge", quarter,
           ArcPolyline("0", "0.075", {"2.5", "0"}, {"0", "2.5"}, "0.50"), 0.025},
          {"width 0 still a polyline", PlotBuilder().Arc(0, 0, 0, 100, 0, -100, 0).Bytes(),
           ArcPolyline("0", "0", {"50", "0"}, {"-50", "0"}, "1.00")},
          {"negative words", PlotBuilder().Arc(1, 65535, 65535, 30001, 65535, 65535, 30001).Bytes(),
           // centre (-1, -1), points (-35535, -1) and (-1, -35535): a quarter.
           ArcPolyline("0", "0.5", {"-17767.5", "-0.5"}, {"-0.5", "-17767.5"}, "0.50")},
          {"layer rule", PlotBuilder().LayerSelect(15).Arc(0, 0, 0, 100, 0, 0, 100).Bytes(),
           ArcPolyline("Last15", "0", {"50", "0"}, {"0", "50"}, "0.50")},
          {"16 bytes at the end convert", quarter, ArcPolyline("0", "1.5", {"50", "0"}, {"0", "50"}, "0.50")},
          {"15 bytes at the end are skipped", Cut(quarter, 1), ""},
          {"an arc tag inside data",
           // y1 word 807A: bytes 7A 80 at offset 10 start an arc reading width
           // 0 (x2's high byte), centre (0, 0), points (100, 0) and (0, 100).
           // The outer arc spans 135 degrees: (0, -32646) and (0, 0) + 0.0001.
           PlotBuilder().Arc(0, 0, 0, 0, 0x807A, 0, 0).Word(0).Word(100).Word(0).Word(0).Word(100).Bytes(),
           ArcPolyline("0", "0", {"0", "-16323"}, {"0", "0"}, "0.75") +
               ArcPolyline("0", "0", {"50", "0"}, {"0", "50"}, "0.50")},
      });
}

TEST(ConvertArcs, BulgeOfTheEdgeCases) {
  EXPECT_EQ(BulgeOf(0, 0, 100, 0, 0, 100), "0.50");
  EXPECT_EQ(BulgeOf(0, 0, 100, 0, 0, -100), "0.50");
  EXPECT_EQ(BulgeOf(0, 0, 100, 0, -100, 0), "1.00");
  EXPECT_EQ(BulgeOf(0, 0, 100, 0, 99, 16), "0.05");     // n = 9
  EXPECT_EQ(BulgeOf(0, 0, 1000, 0, 1000, 17), "0.00");  // n = 1
  EXPECT_EQ(BulgeOf(0, 0, 1000, 0, 999, 35), "0.01");   // n = 2
  // Swapping the points gives the same bulge; so does the other direction.
  EXPECT_EQ(BulgeOf(0, 0, 0, 100, 100, 0), "0.50");
  // Equal points: c is 1 up to rounding, clamped, n = 0.
  EXPECT_EQ(BulgeOf(0, 0, 5, 5, 5, 5), "0.00");
  EXPECT_EQ(BulgeOf(3, -7, 30000, 65535, 30000, 65535), "0.00");
  // The centre alone changes the bulge: points (100, 0) and (0, 100) seen from (50, 50).
  EXPECT_EQ(BulgeOf(50, 50, 100, 0, 0, 100), "1.00");
}

// The seven n whose stored q lies below n / 180, each from points at n degrees.
TEST(ConvertArcs, BulgeOfTheSevenLowQuotients) {
  EXPECT_EQ(BulgeOf(0, 0, 1000, 0, 891, 454), "0.14");   // n = 27
  EXPECT_EQ(BulgeOf(0, 0, 1000, 0, 588, 809), "0.29");   // n = 54
  EXPECT_EQ(BulgeOf(0, 0, 1000, 0, 454, 891), "0.34");   // n = 63
  EXPECT_EQ(BulgeOf(0, 0, 1000, 0, -309, 951), "0.59");  // n = 108
  EXPECT_EQ(BulgeOf(0, 0, 1000, 0, -588, 809), "0.69");  // n = 126
  EXPECT_EQ(BulgeOf(0, 0, 1000, 0, -891, 454), "0.84");  // n = 153
  EXPECT_EQ(BulgeOf(0, 0, 1000, 0, -988, 156), "0.94");  // n = 171
}

TEST(ArcBulge, DegreesOfKnownVectors) {
  EXPECT_EQ(ArcAngleDegrees(0, 0, 100, 0, 0, 100), 90);
  EXPECT_EQ(ArcAngleDegrees(0, 0, 100, 0, -100, 0), 180);
  EXPECT_EQ(ArcAngleDegrees(0, 0, 100, 0, 99, 16), 9);
  EXPECT_EQ(ArcAngleDegrees(0, 0, 1000, 0, 588, 809), 54);
  EXPECT_EQ(ArcAngleDegrees(0, 0, 7, 7, 7, 7), 0);
  EXPECT_EQ(ArcAngleDegrees(-35535, 30000, -35535, 30000, -35535, 30000), 0);
}

// The bulge text for every n: the whole hundredths of n / 180, except the
// seven where the stored double of n / 180 lies just below the hundredth.
TEST(ArcBulge, TextOfEveryWholeDegree) {
  for (int n = 0; n <= 180; ++n) {
    int h = n == 180 ? 0 : 100 * n / 180;
    for (int low : {27, 54, 63, 108, 126, 153, 171}) {
      if (n == low) h -= 1;
    }
    char expected[5];
    std::snprintf(expected, sizeof expected, "%d.%02d", n == 180 ? 1 : 0, h);
    EXPECT_EQ(BulgeText(n), expected) << "n = " << n;
  }
  EXPECT_EQ(BulgeText(54), "0.29");
  EXPECT_EQ(BulgeText(90), "0.50");
  EXPECT_EQ(BulgeText(180), "1.00");
  EXPECT_EQ(BulgeText(0), "0.00");
}

}  // namespace
}  // namespace quernel::test
