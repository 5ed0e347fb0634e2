// Every circle record A5 80 or 7F 80 becomes a CIRCLE (width 0) or a
// ring polyline of four bulged vertices (any other width).
#include "convert/converters.h"
#include "convert/record_scanner.h"

namespace quernel {

void ConvertCircles(const ConvertContext& context, const ScanRange& range, EntitySink& sink) {
  const std::string_view image = context.image();
  const double scale = context.DrawingScale();
  CommonLayerRule layer(context.LayerNames(), range.layer.commonLayer);
  const ScanPlan plan{0, kCircleKind, kCircleKind2, kCircleLastOffset};
  ScanRecords(image, plan, range, layer, [&](std::size_t p, std::string_view name) {
    const std::uint8_t widthByte = ByteAt(image, p + 3);
    const std::uint16_t cxWord = WordAt(image, p + 4);
    const std::uint16_t cyWord = WordAt(image, p + 6);
    const std::uint16_t rWord = WordAt(image, p + 8);
    // The ring's width W and its ends cx - r and cx + r are doubles worked out
    // from the scaled values; cx, cy, r and W themselves reach the output as
    // the number texts of the same products.
    const double w = widthByte * scale;
    if (!(w > 0)) {
      sink.Circle(name, cxWord, cyWord, rWord);
      return;
    }
    const double cx = PlotWordValue(cxWord) * scale;
    const double r = PlotWordValue(rWord) * scale;
    const double left = cx - r;
    const double right = cx + r;
    sink.PolylineStart(name, widthByte);
    sink.BulgedVertexAt(name, left, cyWord, "1.0");
    sink.BulgedVertexAt(name, right, cyWord, "1.0");
    sink.BulgedVertexAt(name, left, cyWord, "-1.0");
    sink.BulgedVertexAt(name, right, cyWord, "-1.0");
    sink.SeqEnd();
  });
}

}  // namespace quernel
