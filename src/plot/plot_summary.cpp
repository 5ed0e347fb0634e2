/*
 * Reads two header bytes of the image, the editor code and the units code, and derives both scales
 * from them.
 */
#include "plot/plot_summary.h"

#include "plot/plot_format.h"

namespace quernel {

PlotAnalysis AnalysePlot(std::string_view plotImage) {
  PlotAnalysis analysis;
  const bool cards = ByteAt(plotImage, kEditorOffset) == 1;
  // Codes 0, 1 and 2 count as inch, anything above as millimetres.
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

}  // namespace quernel
