// Polygons, and the vertex list that polylines share.
#include <gtest/gtest.h>

#include "convert_test_support.h"

namespace quernel::test {
namespace {

// Feeds ConvertPolygons images built in memory and compares the whole output text with the
// expected polylines. A polygon record has to come out as one closed wide polyline: the first
// vertex, the listed vertices in order, then the first vertex again, with width and coordinates
// multiplied by the scale. The table covers where a vertex list ends, how words become signed
// coordinates and which layer applies. A second test writes one long record by hand, since it
// checks the length of the list alone.
TEST(ConvertPolygons, Table) {
  // Width 4, first vertex (2, 4), listed (6, 8) and (10, 12); scale 0.5.
  const std::string two = PlotBuilder().Polygon(4, {2, 4}, {{6, 8}, {10, 12}}).Bytes();
  // Expected by the rows that change only how the list ends: a full mark, half a mark, stray bytes
  // or nothing. Width 4 x 0.5 gives 2, and (2, 4) gives (1, 2), which stands again at the end. A
  // stray byte taken for a vertex, or a last vertex lost, shows as a difference.
  const std::string twoOut = WidePolyline("0", "2", {{"1", "2"}, {"3", "4"}, {"5", "6"}, {"1", "2"}});
  // Listed vertex k is at offset 4 + 4k of its record, and the search for an end mark starts at
  // 12, so vertex 1 at offset 8 is taken whatever it holds. In that row 807E is 32894, read as
  // 32894 - 65536 = -32642, which gives -16321 at scale 0.5. From 12 on, a mark counts only where
  // a vertex would have its x word.
  RunTable(
      ConvertPolygons,
      {
          {"empty image", "", ""},
          {"no polygon records", PlotBuilder().Polyline(1, {1, 1}, {{2, 2}}).Bytes(), ""},
          {"first, listed, first again; end mark 80 80", two, twoOut},
          {"end mark 7E 80", PlotBuilder().Polygon(4, {2, 4}, {{6, 8}, {10, 12}}, 0x7E).Bytes(), twoOut},
          {"end mark 7F 80", PlotBuilder().Polygon(4, {2, 4}, {{6, 8}, {10, 12}}, 0x7F).Bytes(), twoOut},
          {"end mark at offset 12: one listed vertex",
           PlotBuilder().Polygon(0, {2, 4}, {{6, 8}}).Zeros(8).Bytes(),
           WidePolyline("0", "0", {{"1", "2"}, {"3", "4"}, {"1", "2"}})},
          {"an end mark at offset 8 is read as listed vertex 1",
           // 7E 80 00 00 at offset 8: the words 807E and 0; then 80 80 at 12.
           PlotBuilder().Polygon(0, {2, 4}, {{0x807E, 0}}).Bytes(),
           WidePolyline("0", "0", {{"1", "2"}, {"-16321", "0"}, {"1", "2"}})},
          {"other tags at a 4-byte step do not end the list",
           // A8 80 (a line tag) and A9 80 (a layer select) as x words of listed vertices.
           PlotBuilder().Polygon(2, {0, 0}, {{0x80A8, 2}, {0x80A9, 4}, {2, 2}}).Bytes(),
           WidePolyline("0", "1", {{"0", "0"}, {"-16300", "1"}, {"-16299.5", "2"}, {"1", "1"}, {"0", "0"}})},
          {"an end mark pair off the 4-byte steps does not end the list",
           // y word 807F of vertex 1: the pair 7F 80 at offset 10.
           PlotBuilder().Polygon(2, {0, 0}, {{2, 0x807F}, {4, 4}}).Bytes(),
           WidePolyline("0", "1", {{"0", "0"}, {"1", "-16320.5"}, {"2", "2"}, {"0", "0"}})},
          {"plot words and width 255 at scale 0.25",
           PlotBuilder().Polygon(255, {30000, 30001}, {{65535, 32768}}).Bytes(),
           WidePolyline("0", "63.75", {{"7500", "-8883.75"}, {"-0.25", "-8192"}, {"7500", "-8883.75"}}),
           0.25},
          {"layer: \"Poligon\" after any layer select, whatever its number",
           PlotBuilder()
               .Polygon(0, {0, 0}, {{2, 2}})
               .LayerSelect(0)
               .Polygon(0, {0, 0}, {{2, 2}})
               .LayerSelect(200)
               .Polygon(0, {0, 0}, {{2, 2}})
               .LayerSelect(2)
               .Polygon(0, {0, 0}, {{2, 2}})
               .Bytes(),
           WidePolyline("0", "0", {{"0", "0"}, {"1", "1"}, {"0", "0"}}) +
               WidePolyline("Poligon", "0", {{"0", "0"}, {"1", "1"}, {"0", "0"}}) +
               WidePolyline("Poligon", "0", {{"0", "0"}, {"1", "1"}, {"0", "0"}}) +
               WidePolyline("Poligon", "0", {{"0", "0"}, {"1", "1"}, {"0", "0"}})},
          {"no end mark: the list ends with the last whole vertex",
           PlotBuilder().Polygon(4, {2, 4}, {{6, 8}, {10, 12}}, 0).Raw({0x01, 0x02, 0x03}).Bytes(), twoOut},
          {"no end mark and nothing after the last vertex",
           PlotBuilder().Polygon(4, {2, 4}, {{6, 8}, {10, 12}}, 0).Bytes(), twoOut},
          {"half an end mark at the very end",
           PlotBuilder().Polygon(4, {2, 4}, {{6, 8}, {10, 12}}, 0).Byte(0x7E).Bytes(), twoOut},
          {"a record of exactly 12 bytes: one listed vertex",
           PlotBuilder().Polygon(4, {2, 4}, {{6, 8}}, 0).Bytes(),
           WidePolyline("0", "2", {{"1", "2"}, {"3", "4"}, {"1", "2"}})},
          {"a record of 11 bytes is skipped", Cut(PlotBuilder().Polygon(4, {2, 4}, {{6, 8}}, 0).Bytes(), 1),
           ""},
          {"a polygon tag inside a vertex list is a polygon too",
           // Listed vertex 1 is (80A3, 0): A3 80 at offset 8 starts a polygon with
           // width 0, first vertex (6, 8), listed (10, 12), ended by the same 80 80.
           PlotBuilder().Polygon(2, {2, 4}, {{0x80A3, 0}, {6, 8}, {10, 12}}).Bytes(),
           WidePolyline("0", "1", {{"1", "2"}, {"-16302.5", "0"}, {"3", "4"}, {"5", "6"}, {"1", "2"}}) +
               WidePolyline("0", "0", {{"3", "4"}, {"5", "6"}, {"3", "4"}})},
      });
}

// No limit of 300 listed vertices: all of them are written.
TEST(ConvertPolygons, LongVertexList) {
  PlotBuilder b;
  // The width byte 2 at offset 3 gives width 1 at scale 0.5; the first vertex (0, 0) takes offsets
  // 4 to 7.
  b.Tag(0xA3).Byte(0).Byte(2).Word(0).Word(0);
  std::vector<Pt> expected{{"0", "0"}};
  // The words reach 700 and 1400 at most, so their high bytes stay at 5 or below. No pair of bytes
  // in the list can then read as an end mark or as the tag of another polygon, and no coordinate
  // turns negative.
  for (int k = 1; k <= 350; ++k) {
    b.Word(2 * k).Word(4 * k);
    expected.push_back({std::to_string(k), std::to_string(2 * k)});
  }
  // The mark lands at offset 8 + 350 x 4 = 1408, on a 4-byte step of the list, where it is looked
  // for.
  b.Tag(0x80);
  expected.push_back({"0", "0"});
  EXPECT_EQ(Convert(ConvertPolygons, MakeState(b.Bytes())), WidePolyline("0", "1", expected));
}

}  // namespace
}  // namespace quernel::test
