// The open command's core: a plot file read, analysed and made ready for a
// save, with the summary texts the window and plt2dxf show.
#pragma once

#include <array>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "plot/conversion_state.h"
#include "plot/plot_loader.h"
#include "plot/plot_summary.h"

namespace quernel {

struct OpenedPlot {
  ConversionState state;  // what a save converts
  RecordCounts counts{};
  PlotAnalysis analysis;
};

// Reads the plot file and builds its layer table; the font settings are the
// ones taken for this open. Throws PlotFileError, and returns nothing half made.
OpenedPlot OpenPlot(const std::filesystem::path& path, const FontSettings& font);
OpenedPlot OpenPlot(std::istream& in, const FontSettings& font);
OpenedPlot OpenPlot(LoadedPlot plot, const FontSettings& font);

// The fourteen information texts, UTF-8: element i is the text of Label(i + 1).
using InfoTexts = std::array<std::string, 14>;
InfoTexts MakeInfoTexts(const OpenedPlot& plot, std::string_view decimalSeparator);

// The order in which the summary lists the labels: the editor first.
inline constexpr std::array<int, 14> kInfoLabelOrder = {6, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14};

}  // namespace quernel
