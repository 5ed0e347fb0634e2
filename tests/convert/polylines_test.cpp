// Polylines.
#include <gtest/gtest.h>

#include "convert_test_support.h"

namespace quernel::test {
namespace {

// Feeds ConvertPolylines images built in memory and compares the whole output text. A polyline
// record is closed like a polygon, back to its first vertex, but its layer follows the numbered
// layer selects instead of a fixed name. The table covers the ends of the vertex list, tags that
// turn up inside it and the layer rule; a second test checks a long list on the last layer slot.
TEST(ConvertPolylines, Table) {
  const std::string two = PlotBuilder().Polyline(4, {2, 4}, {{6, 8}, {10, 12}}).Bytes();
  // The closing (1, 2) is not in the record: the converter has to add it. Rows with other list
  // ends expect this same text.
  const std::string twoOut = WidePolyline("0", "2", {{"1", "2"}, {"3", "4"}, {"5", "6"}, {"1", "2"}});
  // The tag 7E 80 of a polyline is also an end mark, so a record can close the list before it and
  // still be converted itself. At the end of the image the same pair starts nothing, because a
  // record needs 12 bytes. In the row with a layer select inside a list, the polyline holding it
  // stays on "0": its layer is settled at its tag, before the scan comes to offset 8.
  RunTable(
      ConvertPolylines,
      {
          {"empty image", "", ""},
          {"no polyline records", PlotBuilder().Polygon(1, {1, 1}, {{2, 2}}).Bytes(), ""},
          {"first, listed, first again; end mark 80 80", two, twoOut},
          {"end mark 7F 80", PlotBuilder().Polyline(4, {2, 4}, {{6, 8}, {10, 12}}, 0x7F).Bytes(), twoOut},
          {"one listed vertex: drawn there and back", PlotBuilder().Polyline(0, {2, 4}, {{6, 8}}).Bytes(),
           WidePolyline("0", "0", {{"1", "2"}, {"3", "4"}, {"1", "2"}})},
          {"back to back: the list of the first ends at the tag of the second",
           PlotBuilder()
               .Polyline(4, {2, 4}, {{6, 8}, {10, 12}}, 0)
               .Polyline(2, {20, 22}, {{24, 26}}, 0x80)
               .Bytes(),
           twoOut + WidePolyline("0", "1", {{"10", "11"}, {"12", "13"}, {"10", "11"}})},
          {"the end mark 7E 80 at the end of the image: no second polyline",
           PlotBuilder().Polyline(4, {2, 4}, {{6, 8}, {10, 12}}, 0x7E).Bytes(), twoOut},
          {"an end mark at offset 8 is read as listed vertex 1",
           PlotBuilder().Polyline(0, {2, 4}, {{0x807F, 0}}).Bytes(),
           WidePolyline("0", "0", {{"1", "2"}, {"-16320.5", "0"}, {"1", "2"}})},
          {"a line tag at a 4-byte step does not end the list",
           PlotBuilder().Polyline(2, {0, 0}, {{0x80A8, 2}, {2, 2}}).Bytes(),
           WidePolyline("0", "1", {{"0", "0"}, {"-16300", "1"}, {"1", "1"}, {"0", "0"}})},
          {"common layer rule: 3, then 0 and 16 keep it, 2 is empty",
           PlotBuilder()
               .LayerSelect(3)
               .Polyline(0, {0, 0}, {{2, 2}})
               .LayerSelect(0)
               .LayerSelect(16)
               .Polyline(0, {0, 0}, {{2, 2}})
               .LayerSelect(2)
               .Polyline(0, {0, 0}, {{2, 2}})
               .Bytes(),
           WidePolyline("Bottom", "0", {{"0", "0"}, {"1", "1"}, {"0", "0"}}) +
               WidePolyline("Bottom", "0", {{"0", "0"}, {"1", "1"}, {"0", "0"}}) +
               WidePolyline("0", "0", {{"0", "0"}, {"1", "1"}, {"0", "0"}})},
          {"a layer select inside a list switches the layer of later polylines",
           // Listed vertex (80A9, 0100): A9 80 00 01 selects layer 1.
           PlotBuilder().Polyline(0, {0, 0}, {{0x80A9, 0x0100}}).Polyline(0, {0, 0}, {{2, 2}}).Bytes(),
           WidePolyline("0", "0", {{"0", "0"}, {"-16299.5", "128"}, {"0", "0"}}) +
               WidePolyline("TOP   ", "0", {{"0", "0"}, {"1", "1"}, {"0", "0"}})},
          {"no end mark: the list ends with the last whole vertex",
           PlotBuilder().Polyline(4, {2, 4}, {{6, 8}, {10, 12}}, 0).Raw({0x00, 0x00}).Bytes(), twoOut},
          {"a record of 11 bytes is skipped", Cut(PlotBuilder().Polyline(4, {2, 4}, {{6, 8}}, 0).Bytes(), 1),
           ""},
      });
}

// No limit of 99 listed vertices.
TEST(ConvertPolylines, LongVertexList) {
  PlotBuilder b;
  // Slot 15 is the highest that a layer select can choose. The select takes 4 bytes, so the
  // polyline starts at offset 4 and its list at 12.
  b.LayerSelect(15).Tag(0x7E).Byte(0).Byte(0).Word(2).Word(2);
  std::vector<Pt> expected{{"1", "1"}};
  // With x at most 300 and y 0, no pair of bytes in the list forms a tag or an end mark.
  for (int k = 1; k <= 150; ++k) {
    b.Word(2 * k).Word(0);
    expected.push_back({std::to_string(k), "0"});
  }
  // Ends the list with 7F 80, so that the long list is not tied to the mark 80 80.
  b.Tag(0x7F);
  expected.push_back({"1", "1"});
  EXPECT_EQ(Convert(ConvertPolylines, MakeState(b.Bytes())), WidePolyline("Last15", "0", expected));
}

}  // namespace
}  // namespace quernel::test
