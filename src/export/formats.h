// The one table of what Quernel writes: every face (plt2dxf's --to and
// extensions, the window's save filters, the page, the thumbnailer) takes
// its formats from here. Gerber is one more: a zip of a plot's layer files.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "dxf/document_options.h"

namespace quernel {

// The writer of a format.
enum class OutputFormat { Dxf, Svg, Png, Pdf, Gerber };

struct FormatRow {
  OutputFormat format;
  std::string_view name;       // plt2dxf's --to, or empty for a row only the window offers
  std::string_view extension;  // without the point
  std::string_view filter;     // the window's save filter, UTF-8
  DocumentOptions document{};  // a DXF's header variables and code page
};

// Every row, in the window's order: the first is the DXF as it always was.
// Rows of formats this build does not write are in it too (FormatBuilt).
std::span<const FormatRow> FormatTable();

// PNG and PDF need the raster painter (FreeType and zlib), Gerber the zip
// library (minizip): a build without them has the rows but not the writers.
bool FormatBuilt(OutputFormat format);

// "DXF", "SVG", "PNG", "PDF", "Gerber", as messages name them.
std::string_view FormatTitle(OutputFormat format);

// By --to's name ("dxf", "svg", "png", "pdf", "gerber"); none for anything else.
std::optional<OutputFormat> FormatNamed(std::string_view name);
// By the file name's extension, in either case; none where it names no format.
std::optional<OutputFormat> FormatOfPath(std::string_view path);
// ".dxf", ".svg", ..., ".zip" for Gerber
std::string ExtensionOf(OutputFormat format);

}  // namespace quernel
