// Lines.
#include <gtest/gtest.h>

#include "convert_test_support.h"

namespace quernel::test {
namespace {

// Checks how line records become wide polylines of two vertices. The table runs the converter once
// for each image, with a new state, and compares the full text. Its rows fix the order of the end
// points, the range of words and widths, the layer rule and the handling of short records at the
// end. They also show that the scan looks at byte pairs inside records it has already converted,
// so data can start a further line or change the layer. A second test calls the converter directly
// to show that it appends to its output.
TEST(ConvertLines, Table) {
  // The base for the rows on record length, which remove a byte or add stray ones behind it. Width
  // 3 at scale 0.5 gives 1.5.
  const std::string oneLine = PlotBuilder().Line(3, 10, 20, 30, 40).Bytes();
  // In the row with a layer select inside data, y2 is 0x0300. Its high byte, 3, stands at offset 3
  // from the tag A9 80 and names "Bottom". The line holding it still lies on "0", and the next one
  // uses the new layer.
  RunTable(ConvertLines,
           {
               {"empty image", "", ""},
               {"no line records", PlotBuilder().Circle(1, 2, 3, 4).Rectangle(1, 2, 3, 4, 5).Bytes(), ""},
               {"layout: width, (x1, y1), (x2, y2) in record order", oneLine,
                WidePolyline("0", "1.5", {{"5", "10"}, {"15", "20"}})},
               {"the endpoints are never sorted", PlotBuilder().Line(3, 30, 40, 10, 20).Bytes(),
                WidePolyline("0", "1.5", {{"15", "20"}, {"5", "10"}})},
               {"equal endpoints", PlotBuilder().Line(3, 7, 7, 7, 7).Bytes(),
                WidePolyline("0", "1.5", {{"3.5", "3.5"}, {"3.5", "3.5"}})},
               {"plot words 30000, 30001, 65535, 32768 and width 255 at scale 0.25",
                PlotBuilder().Line(255, 30000, 30001, 65535, 32768).Bytes(),
                WidePolyline("0", "63.75", {{"7500", "-8883.75"}, {"-0.25", "-8192"}}), 0.25},
               {"width 0 and zero words", PlotBuilder().Line(0, 0, 0, 0, 0).Bytes(),
                WidePolyline("0", "0", {{"0", "0"}, {"0", "0"}})},
               {"scale 0.025: 1234 gives 30.85", PlotBuilder().Line(1, 1234, 0, 0, 1).Bytes(),
                WidePolyline("0", "0.025", {{"30.85", "0"}, {"0", "0.025"}}), 0.025},
               {"layer rule: 3, then 0/16/255 keep it, 2 is empty, 1 keeps its blanks",
                PlotBuilder()
                    .LayerSelect(3)
                    .Line(0, 0, 0, 0, 0)
                    .LayerSelect(0)
                    .LayerSelect(16)
                    .LayerSelect(255)
                    .Line(0, 1, 1, 1, 1)
                    .LayerSelect(2)
                    .Line(0, 2, 2, 2, 2)
                    .LayerSelect(1)
                    .Line(0, 4, 4, 4, 4)
                    .Bytes(),
                WidePolyline("Bottom", "0", {{"0", "0"}, {"0", "0"}}) +
                    WidePolyline("Bottom", "0", {{"0.5", "0.5"}, {"0.5", "0.5"}}) +
                    WidePolyline("0", "0", {{"1", "1"}, {"1", "1"}}) +
                    WidePolyline("TOP   ", "0", {{"2", "2"}, {"2", "2"}})},
               {"a line tag inside data is a line too",
                // x1 word 80A8: bytes A8 80 at offset 4 start a second line that
                // reads width 0 (high byte of y1), then the words 4, 6, 8, 10.
                PlotBuilder().Line(1, 0x80A8, 2, 4, 6).Word(8).Word(10).Bytes(),
                WidePolyline("0", "0.5", {{"-16300", "1"}, {"2", "3"}}) +
                    WidePolyline("0", "0", {{"2", "3"}, {"4", "5"}})},
               {"a layer select inside data changes the layer of later lines only",
                PlotBuilder().Line(2, 0, 0, 0x80A9, 0x0300).Line(2, 0, 0, 0, 0).Bytes(),
                WidePolyline("0", "1", {{"0", "0"}, {"-16299.5", "384"}}) +
                    WidePolyline("Bottom", "1", {{"0", "0"}, {"0", "0"}})},
               {"record of exactly 12 bytes at the end is converted", Cut(oneLine + "\xA8", 1),
                WidePolyline("0", "1.5", {{"5", "10"}, {"15", "20"}})},
               {"record of 11 bytes at the end is skipped", Cut(oneLine, 1), ""},
               {"a kind byte as the last byte starts nothing", oneLine + "\xA8",
                WidePolyline("0", "1.5", {{"5", "10"}, {"15", "20"}})},
               {"a line tag 2 bytes before the end is skipped", oneLine + "\xA8\x80",
                WidePolyline("0", "1.5", {{"5", "10"}, {"15", "20"}})},
           });
}

// The Convert helper returns the text of a single run, so this test sets up the context and the
// output itself to run twice into one place.
TEST(ConvertLines, AppendsAndRepeats) {
  const ConversionState state = MakeState(PlotBuilder().Line(1, 2, 4, 6, 8).Bytes());
  const ConvertContext context(state.PlotImage, state.DrawingScale, state.LayerNames, state.font);
  StringOut out;
  // Text put in before the entities writer exists must still lead the result, which shows that
  // neither the writer nor the converter clears the output.
  out.Append("before");
  DxfEntities entities(out, context.numbers());
  ConvertLines(context, ScanRange{}, entities);
  // Context and writer are used again unchanged. The second run must give the same text as the
  // first, so a scan may leave nothing behind that alters the next.
  ConvertLines(context, ScanRange{}, entities);
  // Width 1 gives 0.5, and the words 2, 4, 6, 8 give the points (1, 2) and (3, 4).
  const std::string once = WidePolyline("0", "0.5", {{"1", "2"}, {"3", "4"}});
  // Taken only after both runs, so one comparison covers the leading text, the order and the
  // repeat.
  EXPECT_EQ(out.Take(), "before" + once + once);
}

}  // namespace
}  // namespace quernel::test
