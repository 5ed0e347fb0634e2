// The analysis of a loaded plot: editor, units and the two scales.
#pragma once

#include <string_view>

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

}  // namespace quernel
