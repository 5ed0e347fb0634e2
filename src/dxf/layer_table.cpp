#include "dxf/layer_table.h"

#include <algorithm>

#include "dxf/group_pair.h"
#include "dxf/text_characters.h"
#include "plot/plot_format.h"

namespace quernel {

namespace {

constexpr std::size_t kColouredLayers = 15;
constexpr std::size_t kSlotCount = 50;
constexpr std::size_t kNameSize = 6;
constexpr std::size_t kNumberOffset = 6;

constexpr std::string_view kLayerColours[kColouredLayers + 1] = {
    "", "90", "10", "50", "180", "140", "210", "253", "82", "41", "52", "130", "241", "212", "254", "101"};

// Layers 16 to 50 have a slot but no colour of their own, and layers 0 and 51
// to 255 have no slot: all of them are written with white, since an empty
// colour group is no valid DXF.
constexpr std::string_view kUncolouredLayer = "7";

// Characters that readers refuse in a layer name (a blank is fine).
constexpr std::string_view kRefusedInNames = "<>/\\\":;?*|=`";

}  // namespace

std::string DocumentLayerName(std::string_view nameBytes) {
  const std::size_t last = nameBytes.find_last_not_of('\0');
  if (last == std::string_view::npos) return "_";
  std::string name(nameBytes.substr(0, last + 1));
  for (char& c : name) {
    c = c == '\0' ? '_' : kTextCharacterTable[static_cast<unsigned char>(c)];
    if (kRefusedInNames.find(c) != std::string_view::npos) c = '_';
  }
  return name;
}

std::string DocumentSafeName(std::string_view name) {
  std::string safe(name);
  std::replace_if(safe.begin(), safe.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return safe;
}

std::string BuildLayerTable(std::string_view plotImage, LayerNameTable& layerNames) {
  layerNames = LayerNameTable{};
  std::string text;
  // The entry at p belongs to the table while the two bytes after it exist and
  // are not the layer select tag; the end of the image ends the table too.
  for (std::size_t p = kLayerTableOffset; p + kLayerEntrySize + 1 < plotImage.size() &&
                                          !IsTagAt(plotImage, p + kLayerEntrySize, kLayerSelectKind);
       p += kLayerEntrySize) {
    const std::size_t number = ByteAt(plotImage, p + kNumberOffset);
    const std::string name = DocumentLayerName(plotImage.substr(p, kNameSize));
    const std::string_view colour = number >= 1 && number <= kColouredLayers ? kLayerColours[number]
                                                                              : kUncolouredLayer;
    if (number >= 1 && number <= kSlotCount) layerNames[number] = LayerSlot{name, std::string(colour)};

    AppendGroup(text, 0, "LAYER");
    AppendGroup(text, 2, name);
    AppendGroup(text, 70, "0");
    AppendGroup(text, 62, colour);
    AppendGroup(text, 6, "CONTINUOUS");
  }
  return text;
}

}  // namespace quernel
