// Every arc record 7A 80 becomes a wide polyline of its two end
// points, both vertices carrying the same bulge text.
#include "convert/arc_bulge.h"
#include "convert/converters.h"
#include "convert/record_scanner.h"

namespace quernel {

void ConvertArcs(const ConvertContext& context, const ScanRange& range, EntitySink& sink) {
  const std::string_view image = context.image();
  CommonLayerRule layer(context.LayerNames(), range.layer.commonLayer);
  const ScanPlan plan{0, kArcKind, kArcKind, kArcLastOffset};
  ScanRecords(image, plan, range, layer, [&](std::size_t p, std::string_view name) {
    const std::uint16_t x1 = WordAt(image, p + 8);
    const std::uint16_t y1 = WordAt(image, p + 10);
    const std::uint16_t x2 = WordAt(image, p + 12);
    const std::uint16_t y2 = WordAt(image, p + 14);
    const std::string_view bulge = BulgeText(
        ArcAngleDegrees(PlotWordValue(WordAt(image, p + 4)), PlotWordValue(WordAt(image, p + 6)),
                        PlotWordValue(x1), PlotWordValue(y1), PlotWordValue(x2), PlotWordValue(y2)));
    sink.PolylineStart(name, ByteAt(image, p + 3));
    sink.BulgedVertex(name, x1, y1, bulge);
    sink.BulgedVertex(name, x2, y2, bulge);
    sink.SeqEnd();
  });
}

}  // namespace quernel
