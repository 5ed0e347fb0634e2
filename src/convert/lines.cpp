// Every line record A8 80 becomes a wide polyline of two vertices.
#include "convert/converters.h"
#include "convert/entity_text.h"
#include "convert/record_scanner.h"

namespace quernel {

void ConvertLines(const ConvertContext& context, std::string& out) {
  const std::string_view image = context.image();
  CommonLayerRule layer(context.state().LayerNames);
  const ScanPlan plan{0, kLineKind, kLineKind, kLineLastOffset};
  ScanRecords(context, out, plan, layer, [&](std::size_t p, std::string_view name) {
    const entity_text::WordVertexWriter vertices(context, name);
    entity_text::AppendPolylineStart(out, context, name, ByteAt(image, p + 3));
    vertices.Append(out, WordAt(image, p + 4), WordAt(image, p + 6));
    vertices.Append(out, WordAt(image, p + 8), WordAt(image, p + 10));
    entity_text::AppendSeqEnd(out);
  });
}

}  // namespace quernel
