// The open command's core: a plot file read, analysed and made ready for a
// save, and its summary.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "dxf/font_table.h"
#include "plot/plot_loader.h"
#include "plot/plot_summary.h"
#include "save/conversion_state.h"

namespace quernel {

// What the open command tells of a plot file.
struct PlotSummary {
  std::uintmax_t fileSize = 0;  // bytes
  Editor editor = Editor::PcCaps;
  Units units = Units::Inch;
  // The extents in the file's units: inches, or millimetres.
  double Xmin = 0;
  double Ymin = 0;
  double Xmax = 0;
  double Ymax = 0;
  // The record tags of each counted kind.
  std::uint32_t lines = 0;
  std::uint32_t circles = 0;
  std::uint32_t arcs = 0;
  std::uint32_t rectangles = 0;
  std::uint32_t filledRectangles = 0;
  std::uint32_t points = 0;
  std::uint32_t texts = 0;
  std::uint32_t polygons = 0;
};

struct OpenedPlot {
  ConversionState state;  // what a save converts
  PlotSummary summary;
};

// Reads the plot file and its layer names; the font settings are the ones
// taken for this open. Throws PlotFileError, and returns nothing half made.
OpenedPlot OpenPlot(const std::filesystem::path& path, const FontSettings& font);
OpenedPlot OpenPlot(std::istream& in, const FontSettings& font);
OpenedPlot OpenPlot(LoadedPlot plot, const FontSettings& font);

// The summary as the window and plt2dxf show it, in UTF-8: one line a field.
struct SummaryTexts {
  std::string fileSize;
  std::string Xmin;
  std::string Ymin;
  std::string Xmax;
  std::string Ymax;
  std::string editor;
  std::string lines;
  std::string circles;
  std::string arcs;
  std::string rectangles;
  std::string filledRectangles;
  std::string points;
  std::string texts;
  std::string polygons;
};

// decimalSeparator: the user's, in the extents.
SummaryTexts MakeSummaryTexts(const PlotSummary& summary, std::string_view decimalSeparator);

// The texts in the order a listing of the summary shows them (plt2dxf --info,
// the page), the window's top to bottom: the editor first.
std::array<const std::string*, 14> SummaryLines(const SummaryTexts& texts);

}  // namespace quernel
