// Every polygon record A3 80 becomes a closed wide polyline on "0",
// or on the polygon layer after any layer select record.
#include "convert/converters.h"
#include "convert/record_scanner.h"
#include "convert/vertex_record.h"

namespace quernel {

void ConvertPolygons(const ConvertContext& context, const ScanRange& range, EntitySink& sink) {
  FixedLayerRule layer(kPolygonLayer, range.layer.selected);
  const ScanPlan plan{0, kPolygonKind, kPolygonKind, kVertexRecordLastOffset};
  ScanRecords(context.image(), plan, range, layer,
              [&](std::size_t p, std::string_view name) { WriteVertexRecord(context.image(), p, name, sink); });
}

}  // namespace quernel
