// The plot file's layer table: names by layer number for the converters, and
// the DXF LAYER entries that the document's LAYER table carries, written
// straight from the plot as the document is (the table of a hostile file can
// run over the whole file).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dxf/text_out.h"

namespace quernel {

// One entry of the plot file's layer table, as the document writes it.
struct LayerSlot {
  std::string name;    // the entry's name as the document writes it, or empty
  std::string colour;  // DXF colour number, or empty

  bool operator==(const LayerSlot&) const = default;
};

// Slots 1 to 50 by layer number; index 0 is never used.
using LayerNameTable = std::array<LayerSlot, 51>;

// The layers that layer select records switch the common layer rule to, and
// that have a colour of their own.
inline constexpr std::uint8_t kFirstCommonLayer = 1;
inline constexpr std::uint8_t kLastCommonLayer = 15;
inline constexpr bool IsCommonLayer(std::size_t number) {
  return number >= kFirstCommonLayer && number <= kLastCommonLayer;
}

// The fixed layers of texts and polygons, which the document's LAYER table
// carries after the plot's own.
inline constexpr std::string_view kTextLayer = "Text";
inline constexpr std::string_view kPolygonLayer = "Poligon";
inline constexpr std::string_view kTextLayerColour = "7";
inline constexpr std::string_view kPolygonLayerColour = "101";

// Fills every slot of layerNames afresh from the plot's layer table.
void BuildLayerTable(std::string_view plotImage, LayerNameTable& layerNames);

// Writes the LAYER entries of the plot's layer table (possibly none) in the
// order of the entries in the file.
void WriteLayerEntries(std::string_view plotImage, TextOut& out);

// Calls onEntry(name, colour) for every LAYER entry of the document, in its
// order: the plot's entries (as WriteLayerEntries writes them), then the
// fixed layers of texts and polygons.
void ForEachLayerEntry(std::string_view plotImage,
                       const std::function<void(std::string_view name, std::string_view colour)>& onEntry);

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
