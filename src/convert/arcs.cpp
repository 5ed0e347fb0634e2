// Every arc record 7A 80 becomes a wide polyline of its two end
// points, both vertices carrying the same bulge text.
#include "convert/arc_bulge.h"
#include "convert/converters.h"
#include "convert/entity_text.h"
#include "convert/record_scanner.h"

namespace quernel {

void ConvertArcs(const ConvertContext& context, std::string& out) {
  const std::string_view image = context.image();
  CommonLayerRule layer(context.state().LayerNames);
  const ScanPlan plan{0, kArcKind, kArcKind, kArcLastOffset};
  ScanRecords(context, out, plan, layer, [&](std::size_t p, std::string_view name) {
    const std::uint16_t x1 = WordAt(image, p + 8);
    const std::uint16_t y1 = WordAt(image, p + 10);
    const std::uint16_t x2 = WordAt(image, p + 12);
    const std::uint16_t y2 = WordAt(image, p + 14);
    const std::string_view bulge = BulgeText(
        ArcAngleDegrees(PlotWordValue(WordAt(image, p + 4)), PlotWordValue(WordAt(image, p + 6)),
                        PlotWordValue(x1), PlotWordValue(y1), PlotWordValue(x2), PlotWordValue(y2)));
    entity_text::AppendPolylineStart(out, context, name, ByteAt(image, p + 3));
    entity_text::AppendVertexStart(out, name);
    context.AppendScaledWord(out, x1);
    entity_text::AppendBulgedVertexEnd(out, context, y1, bulge);
    entity_text::AppendVertexStart(out, name);
    context.AppendScaledWord(out, x2);
    entity_text::AppendBulgedVertexEnd(out, context, y2, bulge);
    entity_text::AppendSeqEnd(out);
  });
}

}  // namespace quernel
