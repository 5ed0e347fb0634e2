// Every circle record A5 80 or 7F 80 becomes a CIRCLE (width 0) or a
// ring polyline of four bulged vertices (any other width).
#include "convert/converters.h"
#include "convert/entity_text.h"
#include "convert/record_scanner.h"
#include "dxf/number_text.h"

namespace quernel {

namespace {

void AppendRingVertex(std::string& out, std::string_view layer, std::string_view x,
                      const ConvertContext& context, std::uint16_t yWord, std::string_view bulge) {
  entity_text::AppendVertexStart(out, layer);
  out += x;
  entity_text::AppendBulgedVertexEnd(out, context, yWord, bulge);
}

}  // namespace

void ConvertCircles(const ConvertContext& context, std::string& out) {
  const std::string_view image = context.image();
  const double scale = context.state().DrawingScale;
  CommonLayerRule layer(context.state().LayerNames);
  // The texts of cx - r and cx + r, each written twice; kept across records
  // so that no record allocates.
  std::string left;
  std::string right;
  const ScanPlan plan{0, kCircleKind, kCircleKind2, kCircleLastOffset};
  ScanRecords(context, out, plan, layer, [&](std::size_t p, std::string_view name) {
    const std::uint8_t widthByte = ByteAt(image, p + 3);
    const std::uint16_t cxWord = WordAt(image, p + 4);
    const std::uint16_t cyWord = WordAt(image, p + 6);
    const std::uint16_t rWord = WordAt(image, p + 8);
    // The stored doubles of the Part; cx, cy, r and W reach the output as the
    // context's texts of the same products.
    const double w = widthByte * scale;
    if (w > 0) {
      const double cx = PlotWordValue(cxWord) * scale;
      const double r = PlotWordValue(rWord) * scale;
      left.clear();
      AppendNumberText(left, cx - r);
      right.clear();
      AppendNumberText(right, cx + r);
      entity_text::AppendPolylineStart(out, context, name, widthByte);
      AppendRingVertex(out, name, left, context, cyWord, "1.0");
      AppendRingVertex(out, name, right, context, cyWord, "1.0");
      AppendRingVertex(out, name, left, context, cyWord, "-1.0");
      AppendRingVertex(out, name, right, context, cyWord, "-1.0");
      entity_text::AppendSeqEnd(out);
    } else {
      out += "0\r\nCIRCLE\r\n8\r\n";
      out += name;
      out += "\r\n62\r\n7\r\n10\r\n";
      context.AppendScaledWord(out, cxWord);
      out += "\r\n20\r\n";
      context.AppendScaledWord(out, cyWord);
      out += "\r\n40\r\n";
      context.AppendScaledWord(out, rWord);
      out += "\r\n";
    }
  });
}

}  // namespace quernel
