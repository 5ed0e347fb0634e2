// What plt2dxf writes besides DXF: SVG, PNG and PDF pictures of the drawing,
// made from the same document a DXF gets, and Gerber (a zip of layer files).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "draw/drawing.h"
#include "save/conversion_state.h"
#include "save/document.h"

namespace quernel {

enum class OutputFormat { Dxf, Svg, Png, Pdf, Gerber };

// "dxf", "svg", "png", "pdf", "gerber"; none for anything else.
std::optional<OutputFormat> FormatNamed(std::string_view name);
// By the file name's extension, in either case; none where it names no format.
std::optional<OutputFormat> FormatOfPath(std::string_view path);
// ".dxf", ".svg", ..., ".zip" for Gerber
std::string_view ExtensionOf(OutputFormat format);
// PNG and PDF need Cairo, which the Windows build has not; Gerber needs
// the raster letters and minizip.
bool FormatBuilt(OutputFormat format);

struct PictureOptions {
  OutputFormat format = OutputFormat::Svg;
  int size = 1024;  // the longest side of a PNG, pixels
  draw::Paper paper = draw::Paper::White;
  std::string title;  // of a PDF
  std::string name;   // of a Gerber zip's files: the output's, without its extension
};

// The picture of the drawing (or the Gerber zip), handed to sink; the
// drawing is held to limit (OutputLimitExceeded, naming the picture's format).
void WritePicture(const ConversionState& state, const SaveOptions& save, std::optional<std::uintmax_t> limit,
                  const PictureOptions& options, const DocumentSink& sink);

}  // namespace quernel
