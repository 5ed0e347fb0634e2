// Every filled rectangle record A6 80 becomes one SOLID with the
// corners (x1, y1), (x2, y1), (x1, y2), (x2, y2); the width byte is not used.
#include "convert/converters.h"
#include "convert/record_scanner.h"

namespace quernel {

void ConvertFilledRectangles(const ConvertContext& context, std::string& out) {
  const std::string_view image = context.image();
  CommonLayerRule layer(context.state().LayerNames);
  const ScanPlan plan{0, kFilledRectangleKind, kFilledRectangleKind, kFilledRectangleLastOffset};
  ScanRecords(context, out, plan, layer, [&](std::size_t p, std::string_view name) {
    const std::uint16_t x1 = WordAt(image, p + 4);
    const std::uint16_t y1 = WordAt(image, p + 6);
    const std::uint16_t x2 = WordAt(image, p + 8);
    const std::uint16_t y2 = WordAt(image, p + 10);
    out += "0\r\nSOLID\r\n8\r\n";
    out += name;
    out += "\r\n10\r\n";
    context.AppendScaledWord(out, x1);
    out += "\r\n20\r\n";
    context.AppendScaledWord(out, y1);
    out += "\r\n11\r\n";
    context.AppendScaledWord(out, x2);
    out += "\r\n21\r\n";
    context.AppendScaledWord(out, y1);
    out += "\r\n12\r\n";
    context.AppendScaledWord(out, x1);
    out += "\r\n22\r\n";
    context.AppendScaledWord(out, y2);
    out += "\r\n13\r\n";
    context.AppendScaledWord(out, x2);
    out += "\r\n23\r\n";
    context.AppendScaledWord(out, y2);
    out += "\r\n";
  });
}

}  // namespace quernel
