// Every line record A8 80 becomes a wide polyline of two vertices.
#include "convert/converters.h"
#include "convert/record_scanner.h"
#include "dxf/entity_writer.h"

namespace quernel {

void ConvertLines(const ConvertContext& context, const ScanRange& range, TextOut& out) {
  const std::string_view image = context.image();
  EntityWriter dxf(out, context.numbers());
  CommonLayerRule layer(context.LayerNames(), range.layer.commonLayer);
  const ScanPlan plan{0, kLineKind, kLineKind, kLineLastOffset};
  ScanRecords(image, plan, range, layer, [&](std::size_t p, std::string_view name) {
    dxf.PolylineStart(name, ByteAt(image, p + 3));
    dxf.Vertex(name, WordAt(image, p + 4), WordAt(image, p + 6));
    dxf.Vertex(name, WordAt(image, p + 8), WordAt(image, p + 10));
    dxf.SeqEnd();
  });
}

}  // namespace quernel
