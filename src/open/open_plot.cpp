/*
 * Turns a loaded plot into the state a save converts and the summary a user sees. The overloads
 * for a path and a stream only load, then hand over to the one that takes a LoadedPlot, so the
 * analysis is the same for every source. The summary keeps plain numbers; MakeSummaryTexts words
 * them later with the caller's decimal separator, and SummaryLines puts the texts in order.
 */
#include "open/open_plot.h"

#include <iterator>
#include <tuple>
#include <utility>

#include "dxf/layer_table.h"
#include "dxf/number_text.h"
#include "plot/plot_format.h"

namespace quernel {

namespace {

// The stored word is signed by the plot word rule before it is scaled: 65436 becomes -100, and
// with a scale of 0.01 the extent is -1. The caller must know that the image holds both bytes at
// offset; kMinimumPlotSize covers the four extents.
double Extent(std::string_view image, std::size_t offset, double extentsScale) {
  return PlotWordValue(WordAt(image, offset)) * extentsScale;
}

PlotSummary Summarise(std::string_view image, const PlotAnalysis& analysis, const RecordCounts& counts) {
  PlotSummary summary;
  summary.fileSize = image.size();
  summary.editor = analysis.editor;
  summary.units = analysis.units;
  summary.Xmin = Extent(image, kXminOffset, analysis.ExtentsScale);
  summary.Ymin = Extent(image, kYminOffset, analysis.ExtentsScale);
  summary.Xmax = Extent(image, kXmaxOffset, analysis.ExtentsScale);
  summary.Ymax = Extent(image, kYmaxOffset, analysis.ExtentsScale);
  // In the order of kCountedKinds.
  std::uint32_t* const fields[] = {&summary.lines,      &summary.circles,          &summary.arcs,
                                   &summary.rectangles, &summary.filledRectangles, &summary.points,
                                   &summary.texts,      &summary.polygons};
  // Catches a counted kind added without its field, but not a changed order: that would put counts
  // under the wrong names without a word from the compiler.
  static_assert(std::size(fields) == std::tuple_size_v<RecordCounts>);
  for (std::size_t i = 0; i < counts.size(); ++i) *fields[i] = counts[i];
  return summary;
}

}  // namespace

SummaryTexts MakeSummaryTexts(const PlotSummary& summary, std::string_view decimalSeparator) {
  // The space before mm comes on top of the two that extent writes, so millimetres stand three
  // spaces after the number and inches two.
  const std::string units = summary.units == Units::Inch ? "inch" : " mm";
  const auto extent = [&](const char* name, double value) {
    std::string text(name);
    text += " = ";
    AppendNumberText(text, value, decimalSeparator);
    text += "  ";
    text += units;
    return text;
  };
  const auto count = [](const char* prefix, std::uint32_t value) { return prefix + std::to_string(value); };

  SummaryTexts texts;
  texts.fileSize = "Размер файла  " + std::to_string(summary.fileSize) + " Байт";
  texts.Xmin = extent("Xmin", summary.Xmin);
  texts.Ymin = extent("Ymin", summary.Ymin);
  texts.Xmax = extent("Xmax", summary.Xmax);
  texts.Ymax = extent("Ymax", summary.Ymax);
  texts.editor = summary.editor == Editor::PcCards ? "Редактор \"PC-CARDS\"" : "Редактор \"PC-CAPS\"";
  texts.lines = count("Число линий = ", summary.lines);
  texts.circles = count("Число окружностей = ", summary.circles);
  texts.arcs = count("Число  дуг = ", summary.arcs);
  texts.rectangles = count("Число прямоугольников = ", summary.rectangles);
  texts.filledRectangles = count("Число прямоуг. с заполнением = ", summary.filledRectangles);
  texts.points = count("Число точек = ", summary.points);
  texts.texts = count("Число текстовых записей = ", summary.texts);
  texts.polygons = count("Число полигонов = ", summary.polygons);
  return texts;
}

// Works on a local result, so that an exception on the way leaves the caller with no partly filled
// state.
OpenedPlot OpenPlot(LoadedPlot plot, const FontSettings& font) {
  OpenedPlot opened;
  const PlotAnalysis analysis = AnalysePlot(plot.PlotImage);
  opened.summary = Summarise(plot.PlotImage, analysis, plot.counts);
  ConversionState& state = opened.state;
  BuildLayerTable(plot.PlotImage, state.LayerNames);
  // The image is moved, not copied, as it may be as large as the loader allows. This must come
  // after the analysis, the summary and the layer table, which all read plot.PlotImage.
  state.PlotImage = std::move(plot.PlotImage);
  state.DrawingScale = analysis.DrawingScale;
  state.ExtentsScale = analysis.ExtentsScale;
  state.font = font;
  return opened;
}

OpenedPlot OpenPlot(const std::filesystem::path& path, const FontSettings& font) {
  return OpenPlot(LoadPlotFile(path), font);
}

// Reads from the stream's current position to its end.
OpenedPlot OpenPlot(std::istream& in, const FontSettings& font) { return OpenPlot(LoadPlotStream(in), font); }

// The pointers lead into texts, which must outlive the array; a temporary passed here would leave
// them dangling after the full expression. A new field needs both an entry and a larger array
// size: with the size alone raised, the last pointer would be null.
std::array<const std::string*, 14> SummaryLines(const SummaryTexts& texts) {
  return {&texts.editor,
          &texts.fileSize,
          &texts.Xmin,
          &texts.Ymin,
          &texts.Xmax,
          &texts.Ymax,
          &texts.lines,
          &texts.circles,
          &texts.arcs,
          &texts.rectangles,
          &texts.filledRectangles,
          &texts.points,
          &texts.texts,
          &texts.polygons};
}

}  // namespace quernel
