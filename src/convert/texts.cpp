// Every text record A2 80 at position 29 or later becomes one TEXT
// entity on "0", or on the text layer after a layer select record at 29 or later.
#include <algorithm>

#include "convert/converters.h"
#include "convert/record_scanner.h"

namespace quernel {

namespace {

inline constexpr std::size_t kCharactersOffset = 12;

int RotationDegrees(std::uint8_t code) { return code >= 1 && code <= 3 ? 90 * code : 0; }

// The offset (dx, dy) of the justification table. a is the baseline part
// (0, W/2 or W for left, centre, right) and c the height part (0, H/2 or H
// for baseline, middle, top); the offset is -a*b - c*u for the rotation's
// baseline vector b and up vector u.
struct Offset {
  double dx = 0;
  double dy = 0;
};

Offset JustificationOffset(std::uint8_t justification, std::uint8_t rotation, double h, double halfH,
                           double w, double halfW) {
  double a = 0;
  double c = 0;
  switch (justification) {
    case 25:
      a = halfW;
      c = h;
      break;
    case 26:
      a = halfW;
      c = 0;
      break;
    case 27:
      a = halfW;
      c = halfH;
      break;
    case 33:
      a = 0;
      c = h;
      break;
    case 34:
      return {};
    case 35:
      a = 0;
      c = halfH;
      break;
    case 41:
      a = w;
      c = h;
      break;
    case 42:
      a = w;
      c = 0;
      break;
    case 43:
      a = w;
      c = halfH;
      break;
    default:
      return {};
  }
  // Only the table's entries: a zero part stays a plain 0, never -0.
  auto neg = [](double v) { return v == 0 ? 0.0 : -v; };
  switch (rotation) {
    case 1:
      return {c, neg(a)};  // "90":  b = (0, 1),  u = (-1, 0)
    case 2:
      return {a, c};  // "180": b = (-1, 0), u = (0, -1)
    case 3:
      return {neg(c), a};  // "270": b = (0, -1), u = (1, 0)
    default:
      return {neg(a), neg(c)};  // "0":   b = (1, 0),  u = (0, 1)
  }
}

}  // namespace

void ConvertTexts(const ConvertContext& context, const ScanRange& range, EntitySink& sink) {
  const std::string_view image = context.image();
  const double scale = context.DrawingScale();
  const double heightFactor = context.font().FontHeightFactor;
  const double widthFactor = context.font().FontWidthFactor;
  FixedLayerRule layer(kTextLayer, range.layer.selectedFromText);
  const ScanPlan plan{kTextScanStart, kTextKind, kTextKind, kTextLastOffset};
  ScanRecords(image, plan, range, layer, [&](std::size_t p, std::string_view name) {
    const int plotX = PlotWordValue(WordAt(image, p + 4));
    const int plotY = PlotWordValue(WordAt(image, p + 6));
    const std::uint8_t rotation = ByteAt(image, p + 8);
    const std::uint16_t heightWord = WordAt(image, p + 9);
    const std::uint8_t justification = ByteAt(image, p + 11);

    // The characters: from offset 12 to the first zero byte or the end.
    const std::string_view rest = image.substr(p + kCharactersOffset);
    const std::string_view characters = rest.substr(0, std::min(rest.find('\0'), rest.size()));

    // Each value is rounded to a double where it is stored, and the products
    // are taken in this order: a reordered product can differ in its last bit.
    double h = heightWord * heightFactor;
    h = h * scale;
    double w = static_cast<double>(characters.size()) * h;
    w = w * widthFactor;
    const double halfH = h / 2;
    const double halfW = w / 2;
    const Offset offset = JustificationOffset(justification, rotation, h, halfH, w, halfW);

    sink.Text(name, {plotX * scale + offset.dx, plotY * scale + offset.dy, h, characters, RotationDegrees(rotation),
                     context.TextStyle()});
  });
}

}  // namespace quernel
