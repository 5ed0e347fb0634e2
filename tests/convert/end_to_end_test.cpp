// One whole plot file per converter family, loaded and analysed as the open
// command does, then converted: header, layer table and the closing A9 80
// included, so the scales and layer names come from the file itself.
#include <gtest/gtest.h>

#include "convert_test_support.h"
#include "dxf/font_table.h"
#include "open/open_plot.h"

namespace quernel::test {
namespace {

// Builds complete plot files in memory, opens them and compares the converters' output with full
// expected texts. Each test starts from the same header and layer table, adds records, and passes
// the bytes through loading and opening to get the state that the converters read. The scale
// therefore follows from the unit and editor bytes, and the layer names from the table, instead of
// being set by hand. The font name given at opening supplies the factors for text size. Records
// stay on the layer selected last, except where a converter expects a fixed layer name.
ConversionState Open(std::string bytes, std::string_view font = "romans") {
  return OpenPlot(LoadPlotBytes(std::move(bytes)), FontSettingsForName(font)).state;
}

// The order of calls is the order of bytes in the file: header, layer entries, closing tag, then
// whatever records the test adds to the returned builder. Number 3 gets no name here, so a test
// that selects it can't expect one of these three layers.
PlotBuilder BoardStart(std::uint8_t units, std::uint8_t editor) {
  PlotBuilder b;
  b.Header(0, 0, 4000, 3000, units, editor);
  b.LayerEntry("TOP   ", 1).LayerEntry("BOTTOM", 2).LayerEntry("SILK  ", 4);
  b.CloseLayerTable();
  return b;
}

// PC-CARDS in inch: DrawingScale 0.025.
TEST(EndToEnd, LinesAndRectangles) {
  PlotBuilder b = BoardStart(kUnitsInch, kEditorCards);
  b.Line(10, 400, 800, 1200, 1600);        // on "0": the closing tag names no layer
  b.LayerSelect(1).Line(20, 0, 0, 40, 0);  // "TOP   "
  // At 0.025 the width 4 becomes 0.1 and the corners (40, 80) and (120, 160) become (1, 2) and (3,
  // 4).
  b.LayerSelect(2).Rectangle(4, 40, 80, 120, 160);
  b.LayerSelect(4).FilledRectangle(9, 40, 80, 120, 160);
  // The point adds nothing to any of the texts expected below, so it shows that such a record is
  // passed over.
  b.Point(1, 1);
  const ConversionState state = Open(b.Bytes());

  // Only the line records count here, in file order. The first has width 10 * 0.025 = 0.25 and
  // runs from (400, 800) to (1200, 1600), which gives (10, 20) and (30, 40).
  EXPECT_EQ(Convert(ConvertLines, state), WidePolyline("0", "0.25", {{"10", "20"}, {"30", "40"}}) +
                                              WidePolyline("TOP   ", "0.5", {{"0", "0"}, {"1", "0"}}));
  // A rectangle comes out as four separate polylines, one for each side. Each side starts where
  // the one before ended, and the last returns to (1, 2).
  EXPECT_EQ(Convert(ConvertRectangles, state), WidePolyline("BOTTOM", "0.1", {{"1", "2"}, {"1", "4"}}) +
                                                   WidePolyline("BOTTOM", "0.1", {{"1", "4"}, {"3", "4"}}) +
                                                   WidePolyline("BOTTOM", "0.1", {{"3", "4"}, {"3", "2"}}) +
                                                   WidePolyline("BOTTOM", "0.1", {{"3", "2"}, {"1", "2"}}));
  // The record's width 9 appears nowhere in a SOLID. The last two corners go left to right like
  // the first two, since DXF takes the third and fourth points crosswise.
  EXPECT_EQ(Convert(ConvertFilledRectangles, state), Groups({{0, "SOLID"},
                                                             {8, "SILK  "},
                                                             {10, "1"},
                                                             {20, "2"},
                                                             {11, "3"},
                                                             {21, "2"},
                                                             {12, "1"},
                                                             {22, "4"},
                                                             {13, "3"},
                                                             {23, "4"}}));
  // The other five converters scan the same bytes and must find nothing. A header, layer or record
  // byte pair that looked like one of their tags would show up here.
  for (Converter other : {ConvertCircles, ConvertArcs, ConvertTexts, ConvertPolygons, ConvertPolylines}) {
    EXPECT_EQ(Convert(other, state), "");
  }
}

// PC-CAPS in millimetres: DrawingScale 0.1.
TEST(EndToEnd, CirclesAndArcs) {
  PlotBuilder b = BoardStart(kUnitsMillimetre, kEditorCaps);
  // Width 0 selects the CIRCLE form, and the next record, with width 5, selects the ring.
  b.LayerSelect(4).Circle(0, 100, 200, 50);
  b.LayerSelect(1).Circle(5, 100, 200, 50, 0x7F);
  // No new layer is selected, so the arc stays on "TOP   " like the circle before it.
  b.Arc(5, 0, 0, 100, 0, 0, 100);
  const ConversionState state = Open(b.Bytes());
  // Checked first because every coordinate below depends on it: a wrong scale is then reported by
  // itself and not only as differing text.
  EXPECT_DOUBLE_EQ(state.DrawingScale, 0.1);

  // The ring's ends are 10 - 5 = 5 and 10 + 5 = 15, and its width is 5 * 0.1 = 0.5.
  EXPECT_EQ(
      Convert(ConvertCircles, state),
      Groups({{0, "CIRCLE"}, {8, "SILK  "}, {62, "7"}, {10, "10"}, {20, "20"}, {40, "5"}}) +
          Groups({{0, "POLYLINE"}, {8, "TOP   "}, {66, "1"},     {40, "0.5"},   {41, "0.5"},   {0, "VERTEX"},
                  {8, "TOP   "},   {10, "5"},     {20, "20"},    {42, "1.0"},   {0, "VERTEX"}, {8, "TOP   "},
                  {10, "15"},      {20, "20"},    {42, "1.0"},   {0, "VERTEX"}, {8, "TOP   "}, {10, "5"},
                  {20, "20"},      {42, "-1.0"},  {0, "VERTEX"}, {8, "TOP   "}, {10, "15"},    {20, "20"},
                  {42, "-1.0"},    {0, "SEQEND"}}));
  // The points span 90 degrees, and the bulge text is that angle over 180, so both vertices carry
  // 0.50.
  EXPECT_EQ(Convert(ConvertArcs, state), Groups({{0, "POLYLINE"},
                                                 {8, "TOP   "},
                                                 {66, "1"},
                                                 {40, "0.5"},
                                                 {41, "0.5"},
                                                 {0, "VERTEX"},
                                                 {8, "TOP   "},
                                                 {10, "10"},
                                                 {20, "0"},
                                                 {42, "0.50"},
                                                 {0, "VERTEX"},
                                                 {8, "TOP   "},
                                                 {10, "0"},
                                                 {20, "10"},
                                                 {42, "0.50"},
                                                 {0, "SEQEND"}}));
}

// PC-CARDS in inch with the font "Arial Cyr" (0.78, 0.75). The closing A9 80
// of the layer table stands after position 29, so every text lies on "Text".
TEST(EndToEnd, Texts) {
  PlotBuilder b = BoardStart(kUnitsInch, kEditorCards);
  // "ПЛАТА" in CP866, centred on its baseline at (400, 800), height 100.
  b.Text(400, 800, 0, 100, 26, "\x8F\x8B\x80\x92\x80");
  // The expected text turns the backslash into a slash and gives angle 90 for the 1 in the third
  // place. With 34 in place of 26 the position stays at (10, 20), with no shift by half the width.
  b.LayerSelect(2).Text(400, 800, 1, 100, 34, "R1\\2");
  // The font must be named here, as the default "romans" would bring other factors and change the
  // height and the centred position.
  const ConversionState state = Open(b.Bytes(), "Arial Cyr");
  // H = 100 * 0.78 * 0.025 = 1.95; W = 5 * 1.95 * 0.75 = 7.3125; W/2 = 3.65625.
  EXPECT_EQ(Convert(ConvertTexts, state), Groups({{0, "TEXT"},
                                                  {8, "Text"},
                                                  {10, "6.34375"},
                                                  {20, "20"},
                                                  {30, "0"},
                                                  {40, "1.95"},
                                                  {1, "\xCF\xCB\xC0\xD2\xC0"},
                                                  {50, "0"},
                                                  {7, "ANT08"}}) +
                                              Groups({{0, "TEXT"},
                                                      {8, "Text"},
                                                      {10, "10"},
                                                      {20, "20"},
                                                      {30, "0"},
                                                      {40, "1.95"},
                                                      {1, "R1/2"},
                                                      {50, "90"},
                                                      {7, "ANT08"}}));
}

// PC-CAPS in inch: DrawingScale 0.25.
TEST(EndToEnd, PolygonsAndPolylines) {
  PlotBuilder b = BoardStart(kUnitsInch, kEditorCaps);
  // Layer 2 is selected, yet the polygon is expected on the fixed name "Poligon", while the
  // polylines after it lie on "BOTTOM".
  b.LayerSelect(2).Polygon(4, {0, 0}, {{40, 0}, {40, 40}}, 0x80);
  // The polyline ending in 7F has to stay the last record. With enough bytes after it, the circle
  // converter would read a circle from its end mark and the last check would fail.
  b.Polyline(8, {4, 4}, {{8, 8}}, 0).Polyline(0, {12, 12}, {{16, 16}, {20, 20}}, 0x7F);
  const ConversionState state = Open(b.Bytes());

  // The start point is written again at the end, so three points give four vertices. Width 4 *
  // 0.25 is 1, and 40 becomes 10.
  EXPECT_EQ(Convert(ConvertPolygons, state),
            WidePolyline("Poligon", "1", {{"0", "0"}, {"10", "0"}, {"10", "10"}, {"0", "0"}}));
  // Polylines return to their start as well: the one from (1, 1) to (2, 2) has a third vertex at
  // (1, 1).
  EXPECT_EQ(Convert(ConvertPolylines, state),
            WidePolyline("BOTTOM", "2", {{"1", "1"}, {"2", "2"}, {"1", "1"}}) +
                WidePolyline("BOTTOM", "0", {{"3", "3"}, {"4", "4"}, {"5", "5"}, {"3", "3"}}));
  // The end mark 7F 80 is a circle tag too: a circle from the bytes after it
  // would need 10 bytes, and the file ends 2 bytes later.
  EXPECT_EQ(Convert(ConvertCircles, state), "");
}

}  // namespace
}  // namespace quernel::test
