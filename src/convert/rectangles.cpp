// Every rectangle record A7 80 becomes four wide polylines, one per
// side, running (x1, y1), (x1, y2), (x2, y2), (x2, y1) and back to (x1, y1).
#include "convert/converters.h"
#include "convert/record_scanner.h"

namespace quernel {

void ConvertRectangles(const ConvertContext& context, const ScanRange& range, EntitySink& sink) {
  const std::string_view image = context.image();
  CommonLayerRule layer(context.LayerNames(), range.layer.commonLayer);
  const ScanPlan plan{0, kRectangleKind, kRectangleKind, kRectangleLastOffset};
  ScanRecords(image, plan, range, layer, [&](std::size_t p, std::string_view name) {
    const std::uint8_t width = ByteAt(image, p + 3);
    const std::uint16_t x1 = WordAt(image, p + 4);
    const std::uint16_t y1 = WordAt(image, p + 6);
    const std::uint16_t x2 = WordAt(image, p + 8);
    const std::uint16_t y2 = WordAt(image, p + 10);
    const std::uint16_t corners[5][2] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
    for (int side = 0; side < 4; ++side) {
      sink.PolylineStart(name, width);
      sink.Vertex(name, corners[side][0], corners[side][1]);
      sink.Vertex(name, corners[side + 1][0], corners[side + 1][1]);
      sink.SeqEnd();
    }
  });
}

}  // namespace quernel
