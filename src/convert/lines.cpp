// Every line record A8 80 becomes a wide polyline of two vertices.
#include "convert/converters.h"
#include "convert/record_scanner.h"

namespace quernel {

void ConvertLines(const ConvertContext& context, const ScanRange& range, EntitySink& sink) {
  const std::string_view image = context.image();
  // A chunk can begin after the layer select record that governs it, so the rule starts from the
  // range's layer, not always "0".
  CommonLayerRule layer(context.LayerNames(), range.layer.commonLayer);
  // y2 ends at offset 11: in a 20-byte image the last tag that fits is at 8.
  const ScanPlan plan{0, kLineKind, kLineKind, kLineLastOffset};
  ScanRecords(image, plan, range, layer, [&](std::size_t p, std::string_view name) {
    sink.PolylineStart(name, ByteAt(image, p + 3));
    sink.Vertex(name, WordAt(image, p + 4), WordAt(image, p + 6));
    sink.Vertex(name, WordAt(image, p + 8), WordAt(image, p + 10));
    sink.SeqEnd();
  });
}

}  // namespace quernel
