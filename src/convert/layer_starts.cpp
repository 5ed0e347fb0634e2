#include "convert/layer_starts.h"

#include <algorithm>

#include "convert/record_scanner.h"

namespace quernel {

namespace {

// The layer rules' state, told of every layer select record the walk takes.
class StartRule {
 public:
  explicit StartRule(LayerStart& state) : state_(state) {}

  void OnLayerSelect(std::string_view image, std::size_t p) {
    const std::uint8_t n = ByteAt(image, p + kLayerNumberOffset);
    if (IsCommonLayer(n)) state_.commonLayer = n;
    state_.selected = true;
    if (p >= kTextScanStart) state_.selectedFromText = true;
  }
  std::string_view current() const { return {}; }

 private:
  LayerStart& state_;
};

}  // namespace

std::vector<LayerStart> LayerStartsAt(std::string_view image, const std::vector<std::size_t>& positions) {
  std::vector<LayerStart> starts;
  starts.reserve(positions.size());
  LayerStart state;
  StartRule rule(state);
  // The layer select records a walk takes (tag at p, number at p + 3 inside
  // the image), found as the converters' walk finds them, up to each position.
  const ScanPlan plan{0, kLayerSelectKind, kLayerSelectKind, kLayerSelectLastOffset};
  std::size_t from = 0;
  for (const std::size_t position : positions) {
    if (position > from) {
      ScanRecords(image, plan, ScanRange{from, position, {}}, rule, [](std::size_t, std::string_view) {});
      from = position;
    }
    starts.push_back(state);
  }
  return starts;
}

}  // namespace quernel
