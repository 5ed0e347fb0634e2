#include "plot/plot_summary.h"

#include <utility>

#include "dxf/layer_table.h"
#include "dxf/number_text.h"
#include "plot/plot_format.h"

namespace quernel {

namespace {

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

PlotAnalysis AnalysePlot(std::string_view plotImage) {
  PlotAnalysis analysis;
  const bool cards = ByteAt(plotImage, kEditorOffset) == 1;
  const bool inch = ByteAt(plotImage, kUnitsOffset) <= 2;
  analysis.editor = cards ? Editor::PcCards : Editor::PcCaps;
  analysis.units = inch ? Units::Inch : Units::Millimetre;
  if (cards) {
    analysis.DrawingScale = inch ? 0.025 : 0.01;
    analysis.ExtentsScale = inch ? 1 : 0.01;
  } else {
    analysis.DrawingScale = inch ? 0.25 : 0.1;
    analysis.ExtentsScale = inch ? 1 : 0.1;
  }
  return analysis;
}

InfoTexts MakeInfoTexts(const LoadedPlot& plot, const PlotAnalysis& analysis,
                        std::string_view decimalSeparator) {
  const std::string_view image = plot.PlotImage;
  const std::string units = analysis.units == Units::Inch ? "inch" : " mm";
  const auto extent = [&](const char* name, std::size_t offset) {
    std::string text(name);
    text += " = ";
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
  for (std::size_t i = 0; i < 8; ++i) texts[6 + i] = std::string(kCountPrefixes[i]).append(std::to_string(plot.counts[i]));
  return texts;
}

void InstallPlot(ConversionState& state, LoadedPlot&& plot, const PlotAnalysis& analysis) {
  LayerNameTable names;
  std::string layerText = BuildLayerTable(plot.PlotImage, names);
  state.PlotImage = std::move(plot.PlotImage);
  state.DrawingScale = analysis.DrawingScale;
  state.ExtentsScale = analysis.ExtentsScale;
  state.LayerNames = std::move(names);
  state.LayerTableText = std::move(layerText);
}

}  // namespace quernel
