// What the open command leaves for the save command: the one value that the
// converters and the document read. Before the first open every text is empty
// and every number zero.
#pragma once

#include <array>
#include <string>

namespace quernel {

// One entry of the plot file's layer table, as the document writes it.
struct LayerSlot {
  std::string name;    // the entry's name as the document writes it, or empty
  std::string colour;  // DXF colour number, or empty
};

// Slots 1 to 50 by layer number; index 0 is never used.
using LayerNameTable = std::array<LayerSlot, 51>;

// The text font of the drawing and the two factors that size its texts.
struct FontSettings {
  std::string TextFontName;
  double FontHeightFactor = 0.0;  // zero until the first open, like every number
  double FontWidthFactor = 0.0;
};

struct ConversionState {
  std::string PlotImage;
  double DrawingScale = 0.0;
  double ExtentsScale = 0.0;
  LayerNameTable LayerNames{};
  std::string LayerTableText;
  FontSettings font;
};

}  // namespace quernel
