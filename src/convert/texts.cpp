// Every text record A2 80 at position 29 or later becomes one TEXT
// entity on "0", or on "Text" after a layer select record at 29 or later.
#include <cstring>

#include "convert/converters.h"
#include "convert/record_scanner.h"
#include "dxf/text_characters.h"
#include "dxf/number_text.h"

namespace quernel {

namespace {

inline constexpr std::size_t kTextScanStart = 29;
inline constexpr std::size_t kCharactersOffset = 12;

std::string_view RotationText(std::uint8_t code) {
  switch (code) {
    case 1:
      return "90";
    case 2:
      return "180";
    case 3:
      return "270";
    default:
      return "0";
  }
}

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

void ConvertTexts(const ConvertContext& context, std::string& out) {
  const std::string_view image = context.image();
  const ConversionState& state = context.state();
  const double scale = state.DrawingScale;
  const double heightFactor = state.font.FontHeightFactor;
  const double widthFactor = state.font.FontWidthFactor;
  FixedLayerRule layer("Text");
  // H depends on the height word alone, and texts of one height come in runs:
  // the text of the last height is kept (no allocation per record).
  std::string heightText;
  std::uint32_t heightTextWord = 0x10000;  // no word yet
  const ScanPlan plan{kTextScanStart, kTextKind, kTextKind, kTextLastOffset};
  ScanRecords(context, out, plan, layer, [&](std::size_t p, std::string_view name) {
    const int plotX = PlotWordValue(WordAt(image, p + 4));
    const int plotY = PlotWordValue(WordAt(image, p + 6));
    const std::uint8_t rotation = ByteAt(image, p + 8);
    const std::uint16_t heightWord = WordAt(image, p + 9);
    const std::uint8_t justification = ByteAt(image, p + 11);

    // The characters: from offset 12 to the first zero byte or the end.
    const std::size_t first = p + kCharactersOffset;
    const char* const begin = image.data() + first;
    const std::size_t available = image.size() - first;
    const void* zero = std::memchr(begin, 0, available);
    const std::size_t count =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - begin) : available;

    // The stored doubles, each multiplied in the order of the Part.
    double h = heightWord * heightFactor;
    h = h * scale;
    double w = static_cast<double>(count) * h;
    w = w * widthFactor;
    const double halfH = h / 2;
    const double halfW = w / 2;
    const Offset offset = JustificationOffset(justification, rotation, h, halfH, w, halfW);
    const double x = plotX * scale + offset.dx;
    const double y = plotY * scale + offset.dy;

    out += "0\r\nTEXT\r\n8\r\n";
    out += name;
    out += "\r\n10\r\n";
    AppendNumberText(out, x);
    out += "\r\n20\r\n";
    AppendNumberText(out, y);
    out += "\r\n30\r\n0\r\n40\r\n";
    if (heightTextWord != heightWord) {
      heightText.clear();
      AppendNumberText(heightText, h);
      heightTextWord = heightWord;
    }
    out += heightText;
    out += "\r\n1\r\n";
    const std::size_t at = out.size();
    out.resize(at + count);
    char* const written = out.data() + at;
    for (std::size_t i = 0; i < count; ++i) {
      written[i] = kTextCharacterTable[static_cast<unsigned char>(begin[i])];
    }
    out += "\r\n50\r\n";
    out += RotationText(rotation);
    out += "\r\n7\r\nANT08\r\n";
  });
}

}  // namespace quernel
