// The one export call of every face: a plot in any format of the table
// (formats.h) into a sink, the DXF streamed as it is made, a picture drawn
// from the same entities.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "convert/conversion_state.h"
#include "draw/drawing.h"
#include "export/formats.h"
#include "save/document.h"
#include "save/document_sink.h"

namespace quernel {

struct ExportRequest {
  OutputFormat format = OutputFormat::Dxf;
  // Threads and chunks for either; the document options for a DXF.
  SaveOptions save{};
  int size = 1024;  // the longest side of a PNG, pixels
  draw::Paper paper = draw::Paper::White;
  std::string title;  // of a PDF
  // Of a Gerber zip: the plot's name without its extension, which its files
  // are named after ("plot" where empty), and the program its files say
  // made them.
  std::string name;
  std::string application = "plt2dxf";
  // The most a picture's drawing may hold (points and text bytes): past it
  // the picture is given up as past the output limit; a Gerber zip's files
  // are held to it by their text. None for no bound. A DXF is held to the
  // limits of the sink.
  std::optional<std::uintmax_t> limit;
};

// The plot in the request's format into sink. Every OutputLimitExceeded,
// the sink's included, names the format written. A format this build does
// not write is a std::runtime_error.
void Export(const ConversionState& state, const ExportRequest& request, const DocumentSink& sink);

}  // namespace quernel
