// Every polyline record 7E 80 becomes a wide polyline closed by its
// first vertex, on the layer of the common layer rule.
#include "convert/converters.h"
#include "convert/record_scanner.h"
#include "convert/vertex_record.h"

namespace quernel {

void ConvertPolylines(const ConvertContext& context, std::string& out) {
  CommonLayerRule layer(context.state().LayerNames);
  const ScanPlan plan{0, kPolylineKind, kPolylineKind, kVertexRecordLastOffset};
  ScanRecords(context, out, plan, layer,
              [&](std::size_t p, std::string_view name) { AppendVertexRecord(context, p, name, out); });
}

}  // namespace quernel
