// The analysis of a loaded plot: editor, units, scales, and the summary texts.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "convert/conversion_state.h"
#include "plot/plot_loader.h"

namespace quernel {

enum class Editor { PcCards, PcCaps };
enum class Units { Inch, Millimetre };

struct PlotAnalysis {
  Editor editor = Editor::PcCaps;
  Units units = Units::Inch;
  double DrawingScale = 0.0;
  double ExtentsScale = 0.0;
};

// Needs at least the header bytes up to the editor code (LoadPlotBytes ensures it).
PlotAnalysis AnalysePlot(std::string_view plotImage);

// The fourteen information texts, UTF-8: element i is the text of Label(i + 1).
using InfoTexts = std::array<std::string, 14>;
InfoTexts MakeInfoTexts(const LoadedPlot& plot, const PlotAnalysis& analysis,
                        std::string_view decimalSeparator);

// The order in which the summary lists the labels: the editor first.
inline constexpr std::array<int, 14> kInfoLabelOrder = {6, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14};

// Replaces the plot part of the state (image, scales, layer table); the font
// settings stay as they were taken.
void InstallPlot(ConversionState& state, LoadedPlot&& plot, const PlotAnalysis& analysis);

}  // namespace quernel
