// Circles.
#include <gtest/gtest.h>

#include "convert_test_support.h"

namespace quernel::test {
namespace {

// Checks how circle records in a plot image become DXF text. A record with width 0 is expected as
// a CIRCLE entity, and one with another width as a polyline ring, so there is one builder of
// expected text for each form. The table feeds images through the converter at scale 0.5 unless a
// row sets its own, and compares the whole output. The rows also cover negative words, the layer
// in force, tags that appear inside other data, and records cut off at the end of the image.
std::string Circle(const std::string& layer, const std::string& cx, const std::string& cy,
                   const std::string& r) {
  return Groups({{0, "CIRCLE"}, {8, layer}, {62, "7"}, {10, cx}, {20, cy}, {40, r}});
}

// The caller passes the two ends already worked out, as cx - r and cx + r. With centre word 10,
// radius word 6 and scale 0.5 that is 5 - 3 = 2 and 5 + 3 = 8.
std::string Ring(const std::string& layer, const std::string& width, const std::string& left,
                 const std::string& right, const std::string& cy) {
  std::string text = Groups({{0, "POLYLINE"}, {8, layer}, {66, "1"}, {40, width}, {41, width}});
  // A DXF bulge is the tangent of a quarter of the arc's angle, so 1.0 is a half circle run
  // counterclockwise. This vertex and the next one together close the full circle.
  text += Groups({{0, "VERTEX"}, {8, layer}, {10, left}, {20, cy}, {42, "1.0"}});
  text += Groups({{0, "VERTEX"}, {8, layer}, {10, right}, {20, cy}, {42, "1.0"}});
  // The minus sign turns the half circle clockwise. The text is compared as a whole, so the order
  // of the vertices and their signs matter.
  text += Groups({{0, "VERTEX"}, {8, layer}, {10, left}, {20, cy}, {42, "-1.0"}});
  text += Groups({{0, "VERTEX"}, {8, layer}, {10, right}, {20, cy}, {42, "-1.0"}});
  return text + Groups({{0, "SEQEND"}});
}

TEST(ConvertCircles, Table) {
  // Shared by the two length rows: whole it has the 10 bytes a circle needs, and one byte less
  // must give no output.
  const std::string ring = PlotBuilder().Circle(2, 10, 20, 6).Bytes();
  // Words above 30000 count as negative, word - 65536. Radius word 65535 is therefore -1, or -0.5
  // after scaling, and the ring's ends become 5 + 0.5 = 5.5 and 5 - 0.5 = 4.5.
  RunTable(ConvertCircles,
           {
               {"empty image", "", ""},
               {"no circle records", PlotBuilder().Line(1, 2, 3, 4, 5).Bytes(), ""},
               {"width 0 gives a CIRCLE with colour 7", PlotBuilder().Circle(0, 10, 20, 6).Bytes(),
                Circle("0", "5", "10", "3")},
               {"width 1 gives a ring polyline", PlotBuilder().Circle(1, 10, 20, 6).Bytes(),
                Ring("0", "0.5", "2", "8", "10")},
               {"second tag 7F 80, width 0", PlotBuilder().Circle(0, 10, 20, 6, 0x7F).Bytes(),
                Circle("0", "5", "10", "3")},
               {"second tag 7F 80, width 2", PlotBuilder().Circle(2, 10, 20, 6, 0x7F).Bytes(),
                Ring("0", "1", "2", "8", "10")},
               {"negative radius in a CIRCLE", PlotBuilder().Circle(0, 10, 20, 65535).Bytes(),
                Circle("0", "5", "10", "-0.5")},
               {"negative radius swaps the ends of the ring", PlotBuilder().Circle(2, 10, 20, 65535).Bytes(),
                Ring("0", "1", "5.5", "4.5", "10")},
               {"radius 30001 is negative", PlotBuilder().Circle(0, 0, 0, 30001).Bytes(),
                Circle("0", "0", "0", "-17767.5")},
               {"radius 0", PlotBuilder().Circle(0, 10, 20, 0).Circle(4, 10, 20, 0).Bytes(),
                Circle("0", "5", "10", "0") + Ring("0", "2", "5", "5", "10")},
               {"negative centre words", PlotBuilder().Circle(255, 65535, 65534, 2).Bytes(),
                Ring("0", "63.75", "-0.75", "0.25", "-0.5"), 0.25},
               // 30000 * 0.1 is 3000 and 29999 * 0.1 is the double 2999.9000000000000909...,
               // so cx - r of the stored doubles is 0.0999999999999090505..., not 0.1.
               {"cx - r and cx + r from the stored doubles", PlotBuilder().Circle(1, 30000, 1, 29999).Bytes(),
                Ring("0", "0.1", "0.0999999999999091", "5999.9", "0.1"), 0.1},
               {"layer rule",
                PlotBuilder().LayerSelect(3).Circle(0, 2, 2, 2).LayerSelect(2).Circle(0, 2, 2, 2).Bytes(),
                Circle("Bottom", "1", "1", "1") + Circle("0", "1", "1", "1")},
               {"a circle tag inside a circle: radius word 80A5",
                // The pair A5 80 at offset 8 starts a circle reading width 0 from
                // offset 11 and the words 1, 2, 3 after it.
                PlotBuilder().Circle(0, 2, 4, 0x80A5).Word(0).Word(2).Word(4).Word(6).Bytes(),
                Circle("0", "1", "2", "-16301.5") + Circle("0", "1", "2", "3")},
               {"10 bytes at the end convert", ring, Ring("0", "1", "2", "8", "10")},
               {"9 bytes at the end are skipped", Cut(ring, 1), ""},
               {"a tag at the last 8 bytes is skipped",
                PlotBuilder().Circle(0, 1, 1, 1).Circle(0, 1, 1, 1, 0x7F).Bytes().substr(0, 18),
                Circle("0", "0.5", "0.5", "0.5")},
           });
}

}  // namespace
}  // namespace quernel::test
