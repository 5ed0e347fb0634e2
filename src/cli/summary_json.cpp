#include "cli/summary_json.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "dxf/cp1251.h"
#include "io/escaped_text.h"

namespace quernel {

namespace {

bool IsUtf8(std::string_view text) {
  std::string utf8;
  KeepUtf8(text, utf8);  // each byte that is no UTF-8 grows into a character
  return utf8 == text;
}

// text, which is UTF-8: the escaping JSON asks for, and no more.
void AppendString(std::string& out, std::string_view text) {
  std::string utf8;
  KeepUtf8(text, utf8);  // JSON is UTF-8 whatever comes
  out += '"';
  for (const char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// The shortest text that reads back as the same double; JSON has no NaN or
// infinity, which a plot word times a scale never is.
void AppendNumber(std::string& out, double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}

void AppendKey(std::string& out, std::string_view key) {
  AppendString(out, key);
  out += ':';
}

}  // namespace

std::string SummaryJson(const std::string& file, const OpenedPlot& plot,
                        const std::vector<std::string>& warnings) {
  const PlotSummary& summary = plot.summary;
  std::string out = "{";
  AppendKey(out, "file");
  if (IsUtf8(file)) {
    AppendString(out, file);
  } else {
    AppendString(out, EscapedText(file));
    out += ',';
    AppendKey(out, "file_bytes");
    constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : file) {
      hex += kDigits[static_cast<unsigned char>(c) >> 4];
      hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    AppendString(out, hex);
  }
  out += ',';
  AppendKey(out, "editor");
  AppendString(out, summary.editor == Editor::PcCards ? "PC-CARDS" : "PC-CAPS");
  out += ',';
  AppendKey(out, "units");
  AppendString(out, summary.units == Units::Inch ? "inch" : "mm");
  out += ',';
  AppendKey(out, "size");
  out += std::to_string(summary.fileSize);
  out += ',';
  AppendKey(out, "extents");
  out += '{';
  const std::pair<std::string_view, double> extents[] = {
      {"xmin", summary.Xmin}, {"ymin", summary.Ymin}, {"xmax", summary.Xmax}, {"ymax", summary.Ymax}};
  for (const auto& [key, value] : extents) {
    if (out.back() != '{') out += ',';
    AppendKey(out, key);
    AppendNumber(out, value);
  }
  out += "},";
  AppendKey(out, "counts");
  out += '{';
  const std::pair<std::string_view, std::uint32_t> counts[] = {
      {"lines", summary.lines},
      {"circles", summary.circles},
      {"arcs", summary.arcs},
      {"rectangles", summary.rectangles},
      {"filled_rectangles", summary.filledRectangles},
      {"points", summary.points},
      {"texts", summary.texts},
      {"polygons", summary.polygons}};
  for (const auto& [key, value] : counts) {
    if (out.back() != '{') out += ',';
    AppendKey(out, key);
    out += std::to_string(value);
  }
  out += "},";
  // The layers of the file's layer table, by number, named and coloured as
  // the DXF's LAYER table has them.
  AppendKey(out, "layers");
  out += '[';
  const LayerNameTable& layers = plot.state.LayerNames;
  for (std::size_t number = 1; number < layers.size(); ++number) {
    const LayerSlot& slot = layers[number];
    if (slot.name.empty()) continue;
    if (out.back() != '[') out += ',';
    out += '{';
    AppendKey(out, "number");
    out += std::to_string(number);
    out += ',';
    AppendKey(out, "name");
    std::string name;
    Cp1251ToUtf8(slot.name, name);
    AppendString(out, name);
    out += ',';
    AppendKey(out, "colour");
    out += slot.colour.empty() ? "7" : slot.colour;  // a slot without a colour is written white
    out += '}';
  }
  out += "],";
  AppendKey(out, "warnings");
  out += '[';
  for (const std::string& warning : warnings) {
    if (out.back() != '[') out += ',';
    AppendString(out, warning);
  }
  out += "]}\n";
  return out;
}

}  // namespace quernel
