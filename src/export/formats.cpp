/*
 * Answers every question about formats from one constant table and two switches. The lookups by
 * name, by path and by format scan the table from the top and take the first row that fits,
 * passing over rows with an empty name. Whether a format can be written is settled at compile
 * time, apart from the table.
 */
#include "export/formats.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace quernel {

namespace {

// Row order matters twice: FormatTable hands it out as it stands, and the lookups stop at the
// first match.
constexpr FormatRow kFormats[] = {
    {OutputFormat::Dxf, "dxf", "dxf", "dxf (*.dxf)"},
    {OutputFormat::Dxf, "", "dxf", "DXF с кодовой страницей 1251 (*.dxf)", {.declare = true}},
    {OutputFormat::Dxf, "", "dxf", "DXF в UTF-8 (*.dxf)", {.declare = true, .utf8 = true}},
    {OutputFormat::Svg, "svg", "svg", "SVG (*.svg)"},
    {OutputFormat::Png, "png", "png", "PNG (*.png)"},
    {OutputFormat::Pdf, "pdf", "pdf", "PDF (*.pdf)"},
    {OutputFormat::Gerber, "gerber", "zip", "Gerber (*.zip)"},
    {OutputFormat::Dxf, "", "txt", "txt (*.txt)"},
};

}  // namespace

std::span<const FormatRow> FormatTable() { return kFormats; }

bool FormatBuilt(OutputFormat format) {
  switch (format) {
    case OutputFormat::Png:
    case OutputFormat::Pdf:
#ifdef QUERNEL_HAS_RASTER
      return true;
#else
      return false;
#endif
    case OutputFormat::Gerber:
#ifdef QUERNEL_HAS_GERBER
      return true;
#else
      return false;
#endif
    default:
      return true;
  }
}

std::string_view FormatTitle(OutputFormat format) {
  switch (format) {
    case OutputFormat::Svg:
      return "SVG";
    case OutputFormat::Png:
      return "PNG";
    case OutputFormat::Pdf:
      return "PDF";
    case OutputFormat::Gerber:
      return "Gerber";
    case OutputFormat::Dxf:
      break;
  }
  return "DXF";
}

std::optional<OutputFormat> FormatNamed(std::string_view name) {
  for (const FormatRow& row : kFormats) {
    // Without the test for an empty name, an empty request would match a nameless row and come
    // back as DXF.
    if (!row.name.empty() && row.name == name) return row.format;
  }
  return std::nullopt;
}

std::optional<OutputFormat> FormatOfPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.find_last_of("/\\");
  // A point before the last slash belongs to a folder: "a.b/plot" has its point at 1 and its slash
  // at 3, so it names no format.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return std::nullopt;
  // "PLOT.ZIP" gives "ZIP", then "zip", and so Gerber; a path ending in a point gives an empty
  // extension, which no row has.
  std::string extension(path.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Only the extensions of --to's formats name one: a ".txt" is no format.
  for (const FormatRow& row : kFormats) {
    if (!row.name.empty() && row.extension == extension) return row.format;
  }
  return std::nullopt;
}

std::string ExtensionOf(OutputFormat format) {
  for (const FormatRow& row : kFormats) {
    if (row.format == format && !row.name.empty()) {
      std::string extension(1, '.');
      extension.append(row.extension);
      return extension;
    }
  }
  return ".dxf";
}

}  // namespace quernel
