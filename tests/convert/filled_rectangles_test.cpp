// Filled rectangles.
#include <gtest/gtest.h>

#include "convert_test_support.h"

namespace quernel::test {
namespace {

// Checks that filled rectangle records become DXF SOLID entities. One helper spells out the
// expected entity from two opposite corners, and the table compares it with the converter's whole
// output for each image. The rows show that corners are scaled but not sorted, that the width byte
// leaves no trace, and that a record needs 12 bytes.
std::string Solid(const std::string& layer, const std::string& x1, const std::string& y1,
                  const std::string& x2, const std::string& y2) {
  // Two corners give four points: y1 is used for the first pair and y2 for the second, each from
  // x1 to x2. DXF joins a SOLID's points crosswise, so an order around the edge would draw a bow
  // tie.
  return Groups({{0, "SOLID"},
                 {8, layer},
                 {10, x1},
                 {20, y1},
                 {11, x2},
                 {21, y1},
                 {12, x1},
                 {22, y2},
                 {13, x2},
                 {23, y2}});
}

TEST(ConvertFilledRectangles, Table) {
  // Used whole and cut by one byte, so the two rows at the end differ only in length: 12 bytes
  // convert and 11 do not.
  const std::string one = PlotBuilder().FilledRectangle(4, 10, 20, 30, 40).Bytes();
  // Words above 30000 are negative: 30001 - 65536 = -35535, times 0.5 is -17767.5, while 30000
  // still gives 15000.
  RunTable(
      ConvertFilledRectangles,
      {
          {"empty image", "", ""},
          {"no filled rectangle records", PlotBuilder().Rectangle(1, 2, 3, 4, 5).Bytes(), ""},
          {"corners (x1,y1), (x2,y1), (x1,y2), (x2,y2)", one, Solid("0", "5", "10", "15", "20")},
          {"corners taken as they come", PlotBuilder().FilledRectangle(4, 30, 40, 10, 20).Bytes(),
           Solid("0", "15", "20", "5", "10")},
          {"the width has no effect",
           PlotBuilder().FilledRectangle(0, 10, 20, 30, 40).FilledRectangle(255, 10, 20, 30, 40).Bytes(),
           Solid("0", "5", "10", "15", "20") + Solid("0", "5", "10", "15", "20")},
          {"zero area", PlotBuilder().FilledRectangle(1, 6, 6, 6, 8).Bytes(), Solid("0", "3", "3", "3", "4")},
          {"plot words", PlotBuilder().FilledRectangle(1, 30000, 65535, 30001, 32768).Bytes(),
           Solid("0", "15000", "-0.5", "-17767.5", "-16384")},
          {"layer rule",
           PlotBuilder()
               .FilledRectangle(0, 2, 2, 2, 2)
               .LayerSelect(1)
               .FilledRectangle(0, 2, 2, 2, 2)
               .LayerSelect(2)
               .FilledRectangle(0, 2, 2, 2, 2)
               .Bytes(),
           Solid("0", "1", "1", "1", "1") + Solid("TOP   ", "1", "1", "1", "1") +
               Solid("0", "1", "1", "1", "1")},
          {"a filled rectangle tag inside data",
           // x1 word 80A6: bytes A6 80 at offset 4; its corners are the words
           // 2, 4, 6, 8 at its offsets 4 to 11.
           PlotBuilder().FilledRectangle(0, 0x80A6, 0, 2, 4).Word(6).Word(8).Bytes(),
           Solid("0", "-16301", "0", "1", "2") + Solid("0", "1", "2", "3", "4")},
          {"12 bytes at the end convert", one, Solid("0", "5", "10", "15", "20")},
          {"11 bytes at the end are skipped", Cut(one, 1), ""},
      });
}

}  // namespace
}  // namespace quernel::test
