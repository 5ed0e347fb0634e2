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

// The name that the LAYER entries and group 8 of the entities carry for the
// six name bytes of a layer table entry, made so that every reader takes it:
// trailing zero bytes are dropped, the rest goes through the text character
// table (control bytes become blanks, CP866 letters CP1251 ones), a zero byte
// left inside and each of < > / \ " : ; ? * | = ` become '_', and a name with
// nothing left is "_". Blanks at the end stay.
std::string DocumentLayerName(std::string_view nameBytes);

// The font name: a CR or LF byte would break the document's line structure,
// so it is written as a blank.
std::string DocumentSafeName(std::string_view name);

}  // namespace quernel
