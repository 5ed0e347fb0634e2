#include "convert/layer_starts.h"

#include <algorithm>

#include "convert/record_scanner.h"

namespace quernel {

std::vector<LayerStart> LayerStartsAt(std::string_view image, const std::vector<std::size_t>& positions) {
  std::vector<LayerStart> starts;
  starts.reserve(positions.size());
  LayerStart state;
  const char* const data = image.data();
  const std::size_t size = image.size();
  // The layer select records a walk takes: tag at p, number at p + 3 inside the image.
  std::size_t p = 0;
  const auto advanceTo = [&](std::size_t position) {
    const std::size_t until = std::min(position, size);
    while (p < until) {
      if (p + 1 >= size) {
        p = until;
        break;
      }
      // A pair before `until` has its mark at `until` at the latest.
      const std::size_t next = FindTagMark(data, p + 1, std::min(size, until + 1)) - 1;
      if (next >= until) {
        p = until;
        break;
      }
      p = next;
      if (ByteAt(image, p) == kLayerSelectKind && p + kLayerSelectLastOffset < size) {
        const std::uint8_t n = ByteAt(image, p + kLayerNumberOffset);
        if (IsCommonLayer(n)) state.commonLayer = n;
        state.selected = true;
        if (p >= kTextScanStart) state.selectedFromText = true;
      }
      ++p;
    }
  };
  for (const std::size_t position : positions) {
    advanceTo(position);
    starts.push_back(state);
  }
  return starts;
}

}  // namespace quernel
