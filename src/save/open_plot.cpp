/*
 * Turns a loaded plot into the state a save needs, and that state into display texts. The path and
 * stream overloads load first and then share the LoadedPlot one, so a load that throws leaves
 * nothing opened.
 */
#include "save/open_plot.h"

#include <utility>

#include "dxf/layer_table.h"
#include "dxf/number_text.h"
#include "plot/plot_format.h"

namespace quernel {

namespace {

// Must stay in the order of RecordCounts, since MakeInfoTexts pairs prefix and count by index.
constexpr const char* kCountPrefixes[8] = {
    "Число линий = ",
    "Число окружностей = ",
    "Число  дуг = ",
    "Число прямоугольников = ",
    "Число прямоуг. с заполнением = ",
    "Число точек = ",
    "Число текстовых записей = ",
    "Число полигонов = ",
};

}  // namespace

InfoTexts MakeInfoTexts(const OpenedPlot& plot, std::string_view decimalSeparator) {
  const std::string_view image = plot.state.PlotImage;
  const PlotAnalysis& analysis = plot.analysis;
  const std::string units = analysis.units == Units::Inch ? "inch" : " mm";
  const auto extent = [&](const char* name, std::size_t offset) {
    std::string text(name);
    text += " = ";
    // The extents scale applies here, not the drawing scale: a word value of 500 shows as 5 for
    // PC-CARDS in millimetres, but as 500 in inches.
    AppendNumberText(text, PlotWordValue(WordAt(image, offset)) * analysis.ExtentsScale, decimalSeparator);
    text += "  ";
    text += units;
    return text;
  };

  InfoTexts texts;
  texts[0] = std::string("Размер файла  ").append(std::to_string(image.size())).append(" Байт");
  texts[1] = extent("Xmin", kXminOffset);
  texts[2] = extent("Ymin", kYminOffset);
  texts[3] = extent("Xmax", kXmaxOffset);
  texts[4] = extent("Ymax", kYmaxOffset);
  texts[5] = analysis.editor == Editor::PcCards ? "Редактор \"PC-CARDS\"" : "Редактор \"PC-CAPS\"";
  // The counts fill elements 6 to 13, after the size, four extents and editor.
  for (std::size_t i = 0; i < 8; ++i) texts[6 + i] = std::string(kCountPrefixes[i]).append(std::to_string(plot.counts[i]));
  return texts;
}

OpenedPlot OpenPlot(LoadedPlot plot, const FontSettings& font) {
  OpenedPlot opened;
  opened.analysis = AnalysePlot(plot.PlotImage);
  opened.counts = plot.counts;
  ConversionState& state = opened.state;
  // Needs the image still in plot, so it comes before the move below; it also fills
  // state.LayerNames.
  state.LayerTableText = BuildLayerTable(plot.PlotImage, state.LayerNames);
  state.PlotImage = std::move(plot.PlotImage);
  state.DrawingScale = opened.analysis.DrawingScale;
  state.ExtentsScale = opened.analysis.ExtentsScale;
  state.font = font;
  return opened;
}

OpenedPlot OpenPlot(const std::filesystem::path& path, const FontSettings& font) {
  return OpenPlot(LoadPlotFile(path), font);
}

OpenedPlot OpenPlot(std::istream& in, const FontSettings& font) { return OpenPlot(LoadPlotStream(in), font); }

}  // namespace quernel
