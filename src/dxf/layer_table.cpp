#include "dxf/layer_table.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <tuple>

#include "dxf/text_characters.h"
#include "plot/plot_format.h"

namespace quernel {

namespace {

constexpr std::size_t kSlotCount = std::tuple_size_v<LayerNameTable> - 1;
constexpr std::size_t kNameSize = 6;
constexpr std::size_t kNumberOffset = 6;

constexpr std::string_view kLayerColours[kLastCommonLayer + 1] = {
    "", "90", "10", "50", "180", "140", "210", "253", "82", "41", "52", "130", "241", "212", "254", "101"};

// The layers after the common ones have a slot but no colour of their own,
// and layer 0 and those past the last slot have no slot: all of them are
// written with white, since an empty colour group is no valid DXF.
constexpr std::string_view kUncolouredLayer = "7";

// Characters that readers refuse in a layer name (a blank is fine).
constexpr std::string_view kRefusedInNames = "<>/\\\":;?*|=`";

// The document's name for six name bytes into name; returns its length.
std::size_t WriteDocumentLayerName(std::string_view nameBytes, char (&name)[kNameSize]) {
  const std::size_t last = nameBytes.find_last_not_of('\0');
  if (last == std::string_view::npos) {
    name[0] = '_';
    return 1;
  }
  for (std::size_t i = 0; i <= last; ++i) {
    char c = nameBytes[i];
    c = c == '\0' ? '_' : kTextCharacterTable[static_cast<unsigned char>(c)];
    name[i] = kRefusedInNames.find(c) != std::string_view::npos ? '_' : c;
  }
  return last + 1;
}

// Calls onEntry(p, number) for each entry of the layer table, at p. The entry
// at p belongs to the table while the two bytes after it exist and are not
// the layer select tag; the end of the image ends the table too.
template <class OnEntry>
void ForEachEntry(std::string_view plotImage, OnEntry&& onEntry) {
  for (std::size_t p = kLayerTableOffset; p + kLayerEntrySize + 1 < plotImage.size() &&
                                          !IsTagAt(plotImage, p + kLayerEntrySize, kLayerSelectKind);
       p += kLayerEntrySize) {
    onEntry(p, ByteAt(plotImage, p + kNumberOffset));
  }
}

std::string_view ColourOf(std::size_t number) {
  return IsCommonLayer(number) ? kLayerColours[number] : kUncolouredLayer;
}

}  // namespace

std::string DocumentLayerName(std::string_view nameBytes) {
  char name[kNameSize];
  return std::string(name, WriteDocumentLayerName(nameBytes.substr(0, kNameSize), name));
}

std::string DocumentSafeName(std::string_view name) {
  std::string safe(name);
  std::replace_if(safe.begin(), safe.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return safe;
}

void ForEachLayerEntry(std::string_view plotImage,
                       const std::function<void(std::string_view name, std::string_view colour)>& onEntry) {
  ForEachEntry(plotImage, [&](std::size_t p, std::size_t number) {
    char name[kNameSize];
    onEntry(std::string_view(name, WriteDocumentLayerName(plotImage.substr(p, kNameSize), name)), ColourOf(number));
  });
  onEntry(kTextLayer, kTextLayerColour);
  onEntry(kPolygonLayer, kPolygonLayerColour);
}

void BuildLayerTable(std::string_view plotImage, LayerNameTable& layerNames) {
  layerNames = LayerNameTable{};
  ForEachEntry(plotImage, [&](std::size_t p, std::size_t number) {
    if (number < 1 || number > kSlotCount) return;
    layerNames[number] = LayerSlot{DocumentLayerName(plotImage.substr(p, kNameSize)), std::string(ColourOf(number))};
  });
}

void WriteLayerEntries(std::string_view plotImage, TextOut& out) {
  constexpr std::string_view kBeforeName = "0\r\nLAYER\r\n2\r\n";
  constexpr std::string_view kBeforeColour = "\r\n70\r\n0\r\n62\r\n";
  constexpr std::string_view kAfterColour = "\r\n6\r\nCONTINUOUS\r\n";
  constexpr std::size_t kLongestColour = 3;
  constexpr std::size_t kLongestEntry =
      kBeforeName.size() + kNameSize + kBeforeColour.size() + kLongestColour + kAfterColour.size();
  ForEachEntry(plotImage, [&](std::size_t p, std::size_t number) {
    char name[kNameSize];
    const std::size_t nameSize = WriteDocumentLayerName(plotImage.substr(p, kNameSize), name);
    char* at = out.Reserve(kLongestEntry);
    for (const std::string_view part :
         {kBeforeName, std::string_view(name, nameSize), kBeforeColour, ColourOf(number), kAfterColour}) {
      std::memcpy(at, part.data(), part.size());
      at += part.size();
    }
    out.End(at);
  });
}

}  // namespace quernel
