// The plot file's layer table: names by layer number for the converters, and
// the DXF LAYER entries that the document's LAYER table carries.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quernel {

struct LayerSlot {
  std::string name;    // the entry's name as the document writes it (DocumentLayerName), or empty
  std::string colour;  // DXF colour number, or empty
};

// Slots 1 to 50 by layer number; index 0 is never used.
using LayerNameTable = std::array<LayerSlot, 51>;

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
