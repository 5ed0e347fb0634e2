// Every polyline record 7E 80 becomes a wide polyline closed by its
// first vertex, on the layer of the common layer rule.
#include "convert/converters.h"
#include "convert/record_scanner.h"
#include "convert/vertex_record.h"

namespace quernel {

void ConvertPolylines(const ConvertContext& context, const ScanRange& range, EntitySink& sink) {
  CommonLayerRule layer(context.LayerNames(), range.layer.commonLayer);
  const ScanPlan plan{0, kPolylineKind, kPolylineKind, kVertexRecordLastOffset};
  ScanRecords(context.image(), plan, range, layer,
              [&](std::size_t p, std::string_view name) { WriteVertexRecord(context.image(), p, name, sink); });
}

}  // namespace quernel
