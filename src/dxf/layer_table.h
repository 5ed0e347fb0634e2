// The plot file's layer table: names by layer number for the converters, and
// the DXF LAYER entries that the document's LAYER table carries.
#pragma once

#include <string>
#include <string_view>

#include "plot/conversion_state.h"

namespace quernel {

// Fills every slot of layerNames afresh from the plot's layer table and returns
// the LAYER entries (possibly empty) in the order of the entries in the file.
std::string BuildLayerTable(std::string_view plotImage, LayerNameTable& layerNames);

// A CR or LF byte would break the document's line structure, so names written
// into the document carry a blank in its place.
std::string DocumentSafeName(std::string_view name);

}  // namespace quernel
