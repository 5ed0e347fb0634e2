// Rectangles.
#include <gtest/gtest.h>

#include "convert_test_support.h"

namespace quernel::test {
namespace {

// The four sides (x1,y1)-(x1,y2), (x1,y2)-(x2,y2), (x2,y2)-(x2,y1), (x2,y1)-(x1,y1).
std::string Sides(const std::string& layer, const std::string& w, const std::string& x1,
                  const std::string& y1, const std::string& x2, const std::string& y2) {
  // Each side is a polyline of its own with two points, and starts where the one before it ended.
  // The comparison is of text, so the order of the sides and the direction of each are checked
  // too.
  return WidePolyline(layer, w, {{x1, y1}, {x1, y2}}) + WidePolyline(layer, w, {{x1, y2}, {x2, y2}}) +
         WidePolyline(layer, w, {{x2, y2}, {x2, y1}}) + WidePolyline(layer, w, {{x2, y1}, {x1, y1}});
}

// Corners are used as the record gives them, without sorting. From (15, 20) to (5, 10) the first
// side therefore runs from (15, 20) down to (15, 10), and with x1 = x2 two sides of zero length
// are still written.
TEST(ConvertRectangles, Table) {
  const std::string one = PlotBuilder().Rectangle(4, 10, 20, 30, 40).Bytes();
  // A coordinate word up to 30000 is taken as it is, and a higher one has 65536 subtracted: 30001
  // becomes -35535, or -8883.75 at scale 0.25. The width byte stays positive, so 255 gives 63.75.
  // In the row with a tag as a coordinate, the second rectangle starts at offset 10 of the first
  // and needs the ten bytes added after it to reach its 12. Cutting one byte off a record shows
  // that a shorter one gives no sides at all.
  RunTable(ConvertRectangles,
           {
               {"empty image", "", ""},
               {"no rectangle records",
                PlotBuilder().Line(1, 2, 3, 4, 5).FilledRectangle(1, 2, 3, 4, 5).Bytes(), ""},
               {"four sides once around", one, Sides("0", "2", "5", "10", "15", "20")},
               {"corners not ordered", PlotBuilder().Rectangle(4, 30, 40, 10, 20).Bytes(),
                Sides("0", "2", "15", "20", "5", "10")},
               {"x1 = x2 still four sides", PlotBuilder().Rectangle(0, 8, 2, 8, 6).Bytes(),
                Sides("0", "0", "4", "1", "4", "3")},
               {"plot words and width 255 at scale 0.25",
                PlotBuilder().Rectangle(255, 30000, 30001, 65535, 0).Bytes(),
                Sides("0", "63.75", "7500", "-8883.75", "-0.25", "0"), 0.25},
               {"layer rule: 3, then 16 and 0 keep it",
                PlotBuilder()
                    .LayerSelect(3)
                    .Rectangle(0, 0, 0, 2, 2)
                    .LayerSelect(16)
                    .LayerSelect(0)
                    .Rectangle(0, 0, 0, 2, 2)
                    .Bytes(),
                Sides("Bottom", "0", "0", "0", "1", "1") + Sides("Bottom", "0", "0", "0", "1", "1")},
               {"a rectangle tag as a coordinate word",
                // y2 word 80A7: bytes A7 80 at offset 10 start a rectangle whose width
                // and words come from the bytes after it.
                PlotBuilder()
                    .Rectangle(2, 2, 2, 2, 0x80A7)
                    .Byte(0)
                    .Byte(6)
                    .Word(2)
                    .Word(4)
                    .Word(6)
                    .Word(8)
                    .Bytes(),
                Sides("0", "1", "1", "1", "1", "-16300.5") + Sides("0", "3", "1", "2", "3", "4")},
               {"12 bytes at the end convert", one, Sides("0", "2", "5", "10", "15", "20")},
               {"11 bytes at the end are skipped", Cut(one, 1), ""},
           });
}

}  // namespace
}  // namespace quernel::test
