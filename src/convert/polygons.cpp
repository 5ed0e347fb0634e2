// Every polygon record A3 80 becomes a closed wide polyline on "0",
// or on "Poligon" after any layer select record.
#include "convert/converters.h"
#include "convert/record_scanner.h"
#include "convert/vertex_record.h"

namespace quernel {

void ConvertPolygons(const ConvertContext& context, std::string& out) {
  FixedLayerRule layer("Poligon");
  const ScanPlan plan{0, kPolygonKind, kPolygonKind, kVertexRecordLastOffset};
  ScanRecords(context, out, plan, layer,
              [&](std::size_t p, std::string_view name) { AppendVertexRecord(context, p, name, out); });
}

}  // namespace quernel
