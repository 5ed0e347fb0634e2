// What the open command leaves for the save command: the values that the
// converters and the document read. Before the first open every text is empty
// and every number zero.
#pragma once

#include <string>

#include "dxf/font_table.h"
#include "dxf/layer_table.h"

namespace quernel {

struct ConversionState {
  std::string PlotImage;
  double DrawingScale = 0.0;
  double ExtentsScale = 0.0;
  LayerNameTable LayerNames{};
  FontSettings font;
};

}  // namespace quernel
