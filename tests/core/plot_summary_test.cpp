/*
 * Checks how plot bytes become a conversion state, a summary and the summary's label texts.
 * PlotBuilder makes the bytes, LoadPlotBytes counts their record tags, OpenPlot takes the scales
 * from the header's units and editor bytes, and MakeSummaryTexts writes the labels with the
 * decimal separator it is given. HoldsRecordTag is asked about raw bytes directly, with no load
 * before it.
 */
#include "open/open_plot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxf/number_text.h"
#include "plot/plot_format.h"
#include "plot/plot_summary.h"
#include "support/plot_builder.h"

namespace quernel {
namespace {

using test::PlotBuilder;

// One pair of header bytes with the texts and scales they must give. The two scales differ for
// inch plots, whose extents keep a factor of 1.
struct HeaderCase {
  std::uint8_t editor;
  std::uint8_t units;
  const char* editorText;
  const char* unitsText;
  double drawingScale;
  double extentsScale;
};

// Without the casts a std::uint8_t would stream as a character, not as a number.
void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << "editor " << int(c.editor) << " units " << int(c.units);
}

class AnalysisTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(AnalysisTest, EditorAndUnitsDecideTheScales) {
  const HeaderCase& c = GetParam();
  // The header's 100 is Xmax: at a scale of 0.01 its text is "Xmax = 1   mm", the third space
  // being the unit text's own.
  const OpenedPlot plot = OpenPlot(LoadPlotBytes(PlotBuilder().Header(0, 0, 100, 0, c.units, c.editor).Bytes()), {});
  EXPECT_EQ(plot.state.DrawingScale, c.drawingScale);
  EXPECT_EQ(plot.state.ExtentsScale, c.extentsScale);
  const SummaryTexts texts = MakeSummaryTexts(plot.summary, ".");
  EXPECT_EQ(texts.editor, c.editorText);
  EXPECT_EQ(texts.Xmax, "Xmax = " + NumberText(100 * c.extentsScale) + "  " + c.unitsText);
}

// Units 2 and 3 stand on either side of the step from inch to millimetre, and 200 and 255 stay
// millimetre. Editor 1 gives PC-CARDS; 0, 2 and 255 give PC-CAPS.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalysisTest,
    testing::Values(HeaderCase{1, 0, "Редактор \"PC-CARDS\"", "inch", 0.025, 1},
                    HeaderCase{1, 2, "Редактор \"PC-CARDS\"", "inch", 0.025, 1},
                    HeaderCase{1, 3, "Редактор \"PC-CARDS\"", " mm", 0.01, 0.01},
                    HeaderCase{1, 255, "Редактор \"PC-CARDS\"", " mm", 0.01, 0.01},
                    HeaderCase{0, 2, "Редактор \"PC-CAPS\"", "inch", 0.25, 1},
                    HeaderCase{2, 1, "Редактор \"PC-CAPS\"", "inch", 0.25, 1},
                    HeaderCase{255, 3, "Редактор \"PC-CAPS\"", " mm", 0.1, 0.1},
                    HeaderCase{0, 200, "Редактор \"PC-CAPS\"", " mm", 0.1, 0.1}));

// The fields in the order of the window's labels.
std::vector<std::string> InLabelOrder(const SummaryTexts& t) {
  return {t.fileSize, t.Xmin,       t.Ymin,       t.Xmax,             t.Ymax,   t.editor, t.lines,
          t.circles,  t.arcs,       t.rectangles, t.filledRectangles, t.points, t.texts,  t.polygons};
}

TEST(SummaryTexts, ShowEveryFieldExactly) {
  const std::string bytes = PlotBuilder()
                                .Header(65436, 30001, 12345, 30000, test::kUnitsMillimetre, test::kEditorCaps)
                                .Line(1, 0, 0, 1, 1)
                                .Line(1, 0, 0, 1, 1)
                                .Circle(0, 5, 5, 5)
                                .Circle(0, 5, 5, 5, 0x7F)  // the second circle tag is not counted
                                .Text(0, 0, 0, 10, 34, "A")
                                .Point(1, 1)
                                .PadTo(2048)
                                .Bytes();
  const PlotSummary summary = OpenPlot(LoadPlotBytes(bytes), {}).summary;
  EXPECT_EQ(summary.fileSize, 2048u);
  EXPECT_EQ(summary.editor, Editor::PcCaps);
  EXPECT_EQ(summary.units, Units::Millimetre);
  // Header words above 30000 stand for negative coordinates: 65436 - 65536 = -100, and 30001
  // becomes -35535, while 30000 stays positive.
  EXPECT_EQ(summary.Xmin, -100 * 0.1);
  EXPECT_EQ(summary.Ymax, 30000 * 0.1);
  EXPECT_EQ(summary.lines, 2u);
  EXPECT_EQ(summary.circles, 1u);
  EXPECT_EQ(summary.points, 1u);
  EXPECT_EQ(summary.texts, 1u);
  const std::vector<std::string> expected = {
      "Размер файла  2048 Байт",
      "Xmin = -10   mm",
      "Ymin = -3553,5   mm",
      "Xmax = 1234,5   mm",
      "Ymax = 3000   mm",
      "Редактор \"PC-CAPS\"",
      "Число линий = 2",
      "Число окружностей = 1",
      "Число  дуг = 0",
      "Число прямоугольников = 0",
      "Число прямоуг. с заполнением = 0",
      "Число точек = 1",
      "Число текстовых записей = 1",
      "Число полигонов = 0",
  };
  EXPECT_EQ(InLabelOrder(MakeSummaryTexts(summary, ",")), expected);
}

TEST(SummaryTexts, ShowInchExtentsUnscaled) {
  const SummaryTexts texts =
      MakeSummaryTexts(OpenPlot(LoadPlotBytes(PlotBuilder().Header(0, 65535, 10000, 1, 2, 1).Bytes()), {}).summary, ".");
  // The word 65535 reads as -1. This header's drawing scale is 0.025, yet the extents show the
  // plain words.
  EXPECT_EQ(texts.Ymin, "Ymin = -1  inch");
  EXPECT_EQ(texts.Xmax, "Xmax = 10000  inch");
}

TEST(OpenPlot, MakesTheWholeStateWithTheFontTakenForTheOpen) {
  LoadedPlot plot = LoadPlotBytes(
      PlotBuilder().Header(0, 0, 0, 0, 3, 1).LayerEntry("TOP   ", 1).CloseLayerTable().Bytes());
  // Copied before the plot is moved into OpenPlot, since its image cannot be relied on afterwards.
  const std::string image = plot.PlotImage;
  const ConversionState state = OpenPlot(std::move(plot), FontSettings{"txt", 0.69, 0.85}).state;
  EXPECT_EQ(state.PlotImage, image);
  EXPECT_EQ(state.DrawingScale, 0.01);
  EXPECT_EQ(state.ExtentsScale, 0.01);
  // The name keeps its padding spaces; slot 9, which has no entry in the table, stays empty.
  EXPECT_EQ(state.LayerNames[1].name, "TOP   ");
  EXPECT_EQ(state.LayerNames[9].name, "");
  EXPECT_EQ(state.font.TextFontName, "txt");
  EXPECT_EQ(state.font.FontHeightFactor, 0.69);
}

// Any tag of a kind that the converters or the summary know marks a plot file;
// HP-GL, text and a header with nothing after it hold none.
TEST(HoldsRecordTag, FindsAnyKnownTagAnywhere) {
  const std::string header = PlotBuilder().Header(0, 0, 100, 100, 3, 1).Bytes();
  EXPECT_FALSE(HoldsRecordTag(header));
  EXPECT_FALSE(HoldsRecordTag("IN;SP1;PU0,0;PD1000,0,1000,1000;PU;SP0;"));
  // A4 and 96 are not known kinds, and the known A9 is followed by 7F, not 80.
  EXPECT_FALSE(HoldsRecordTag(header + "\x80\x80\xA4\x80\x96\x80\xA9\x7F"));  // no kind before the 80s
  EXPECT_FALSE(HoldsRecordTag(std::string("\x80\xA8", 2)));                    // 80 first, kind last
  // A9, 7F and 7E count towards no total in the summary but still mark a plot file.
  for (std::uint8_t kind : {0xA9, 0xA8, 0xA5, 0x7F, 0x7A, 0xA7, 0xA6, 0x95, 0xA2, 0xA3, 0x7E}) {
    EXPECT_TRUE(HoldsRecordTag(header + PlotBuilder().Tag(kind).Bytes())) << int(kind);
    EXPECT_TRUE(HoldsRecordTag(PlotBuilder().Tag(kind).Zeros(30).Bytes())) << int(kind);
  }
}

}  // namespace
}  // namespace quernel
