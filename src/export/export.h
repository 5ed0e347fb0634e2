// The one export call of every face: a plot in any format of the table
// (formats.h) into a sink, the DXF streamed as it is made, a picture drawn
// from the same entities.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/conversion_state.h"
#include "draw/drawing.h"
#include "dxf/font_table.h"
#include "export/formats.h"
#include "save/document.h"
#include "save/document_sink.h"
#include "save/output_limit.h"

namespace quernel {

// The bound on what an export writes, as a face asks for it.
struct OutputBound {
  // The user's bound (plt2dxf's --max-output); none: the default for the
  // plot's size (DefaultOutputLimit).
  std::optional<std::uintmax_t> maxOutput;
  // No bound but the face's and the disk's (--max-output none).
  bool unlimited = false;
  // The face's own ceiling, whatever the user asks: the page's 2 GiB.
  std::optional<std::uintmax_t> cap;
  // The disk the output goes on, asked before the first byte and as the
  // output grows (DiskLimitedSink); none for a stream or memory. folder
  // names the disk in the message.
  DiskSpaceProbe disk;
  std::string folder;
};

struct ExportRequest {
  OutputFormat format = OutputFormat::Dxf;
  // The text font: its name as the user gave it (UTF-8; the save puts it
  // into the document's code page) and its two factors. plt2dxf and the page
  // take them by name (FontSettingsForName), the window from its list at the
  // open (TakeFontSettings).
  FontSettings font = FontSettingsForName(kDefaultFontName);
  // Threads and chunks for either; declare and utf8 of a DXF (save.document).
  SaveOptions save{};
  int size = 1024;  // the longest side of a PNG, pixels
  draw::Paper paper = draw::Paper::White;
  std::string title;  // of a PDF
  // Of a Gerber zip: the plot's name without its extension, which its files
  // are named after ("plot" where empty), and the program its files say
  // made them.
  std::string name;
  std::string application = "plt2dxf";
  OutputBound bound;
};

// What a request comes to for one plot, worked out once for every format.
struct ResolvedExport {
  FontSettings font;
  std::string style;  // the text style's name in a DXF (TextStyleName)
  // The most bytes written, whatever the format; none: no bound but the disk's.
  std::optional<std::uintmax_t> limit;
  // The most a picture's drawing weighs, as the least SVG it makes (points
  // of kSvgPointBytes, a byte a letter): there its drawing stops. An SVG's
  // is its limit; a PNG's or a PDF's, whose size need not follow the
  // drawing, is the limit or the default limit of the plot, whichever is
  // larger, so that a small --max-output holds the file, not the drawing.
  std::optional<std::uintmax_t> drawing;
};

ResolvedExport ResolveExport(const ExportRequest& request, std::uintmax_t plotSize);

// The plot in the request's format into sink, held to the request's bound:
// OutputLimitExceeded names the format written ("the PNG would exceed 1 KB",
// "the SVG would exceed the free space of ..."), and nothing more is handed
// to sink. A picture's drawing stops there too. A format this build does not
// write is a std::runtime_error.
void Export(const ConversionState& state, const ExportRequest& request, const DocumentSink& sink);

}  // namespace quernel
