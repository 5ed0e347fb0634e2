// Every filled rectangle record A6 80 becomes one SOLID with the
// corners (x1, y1), (x2, y1), (x1, y2), (x2, y2); the width byte is not used.
#include "convert/converters.h"
#include "convert/record_scanner.h"

namespace quernel {

void ConvertFilledRectangles(const ConvertContext& context, const ScanRange& range, EntitySink& sink) {
  const std::string_view image = context.image();
  CommonLayerRule layer(context.LayerNames(), range.layer.commonLayer);
  const ScanPlan plan{0, kFilledRectangleKind, kFilledRectangleKind, kFilledRectangleLastOffset};
  ScanRecords(image, plan, range, layer, [&](std::size_t p, std::string_view name) {
    const std::uint16_t x1 = WordAt(image, p + 4);
    const std::uint16_t y1 = WordAt(image, p + 6);
    const std::uint16_t x2 = WordAt(image, p + 8);
    const std::uint16_t y2 = WordAt(image, p + 10);
    sink.Solid(name, {x1, y1, x2, y1, x1, y2, x2, y2});
  });
}

}  // namespace quernel
