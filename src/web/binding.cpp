// The page's way into the core: the same open, summary, save and drawing as
// plt2dxf, bound for the page's worker. The document goes out piece by piece through
// quernel_piece, so that a large one never sits whole in the WebAssembly
// memory beside the plot.
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "draw/draw_plot.h"
#include "draw/svg_canvas.h"
#include "dxf/font_table.h"
#include "export/export.h"
#include "open/open_plot.h"
#include "plot/plot_format.h"
#include "plot/plot_loader.h"
#include "save/document.h"
#include "save/output_limit.h"

// Hands one piece of the document to the worker's script, which keeps a copy.
EM_JS(void, quernel_piece, (const char* data, std::size_t size),
      { Module["onPiece"](HEAPU8.slice(data, data + size)); });

namespace {

using namespace quernel;

// The plot's bytes where the worker put them in the module's memory: one
// copy, not embind's byte by byte.
std::string Bytes(std::uintptr_t data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Why an open or a save failed, as a short code the page words in its own
// language: "short <bytes> <least bytes>", "large", "limit <MB>", "memory",
// or "error <text>".
std::string FailureCode(const PlotFileError& error) {
  if (error.kind() == PlotFileError::Kind::TooShort) {
    return "short " + std::to_string(error.size()) + " " + std::to_string(kMinimumPlotSize);
  }
  if (error.kind() == PlotFileError::Kind::TooLarge) return "large";
  return std::string("error ") + error.what();
}

// The font as plt2dxf takes it from its command line: a listed name brings
// its item's factors, and the name stays as typed (UTF-8): the save puts it
// into the document's code page, once.
FontSettings DocumentFont(const std::string& name) { return FontSettingsForName(name); }

// The fourteen texts in the summary's order, one a line; or "!" and the
// failure code.
std::string Summary(std::uintptr_t data, std::size_t size, const std::string& separator) {
  try {
    const OpenedPlot plot = OpenPlot(LoadPlotBytes(Bytes(data, size)), FontSettings{});
    const SummaryTexts texts = MakeSummaryTexts(plot.summary, separator);
    std::string lines;
    for (const std::string* line : SummaryLines(texts)) lines.append(*line).append("\n");
    if (!HoldsRecordTag(plot.state.PlotImage)) lines.append("?no-records\n");
    return lines;
  } catch (const PlotFileError& error) {
    return "!" + FailureCode(error);
  } catch (const std::bad_alloc&) {
    return "!memory";
  }
}

// The DXF document of plt2dxf with the same font and options, under the same
// output limit; "" when it was written whole, else the failure code.
std::string Convert(std::uintptr_t data, std::size_t size, const std::string& fontName, bool declare,
                    bool utf8) {
  try {
    const OpenedPlot plot = OpenPlot(LoadPlotBytes(Bytes(data, size)), DocumentFont(fontName));
    ExportRequest request;
    request.save.document.declare = declare;
    request.save.document.utf8 = utf8;
    const std::uintmax_t limit = DefaultOutputLimit(plot.state.PlotImage.size());
    Export(plot.state, request,
           LimitedSink(limit, [](std::string_view piece) { quernel_piece(piece.data(), piece.size()); }));
    return "";
  } catch (const PlotFileError& error) {
    return FailureCode(error);
  } catch (const OutputLimitExceeded& error) {
    return "limit " + MegabytesText(error.limit());
  } catch (const std::bad_alloc&) {
    return "memory";
  }
}

// The drawing as SVG, made as plt2dxf makes it (under the same limit); or
// "!" and the failure code. A budget above zero bounds what the drawing
// holds (points and text bytes), for the page's view: a drawing it cut short
// starts with "~".
std::string Svg(std::uintptr_t data, std::size_t size, const std::string& fontName, double budget) {
  try {
    const OpenedPlot plot = OpenPlot(LoadPlotBytes(Bytes(data, size)), DocumentFont(fontName));
    const std::uintmax_t limit = DefaultOutputLimit(plot.state.PlotImage.size());
    if (budget > 0 && budget < static_cast<double>(limit)) {
      // The page's view: a budget cuts the drawing short.
      draw::DrawOptions options;
      options.budget = static_cast<std::size_t>(budget);
      const draw::DrawnPlot drawn = draw::DrawPlot(plot.state, options);
      return (drawn.complete ? "" : "~") + draw::SvgPicture(drawn.drawing);
    }
    // The whole picture, plt2dxf's --to svg, under the same limits.
    ExportRequest request;
    request.format = OutputFormat::Svg;
    request.limit = limit;
    std::string svg;
    Export(plot.state, request, LimitedSink(limit, [&svg](std::string_view piece) { svg.append(piece); }));
    return svg;
  } catch (const PlotFileError& error) {
    return "!" + FailureCode(error);
  } catch (const OutputLimitExceeded& error) {
    return "!limit " + MegabytesText(error.limit());
  } catch (const std::bad_alloc&) {
    return "!memory";
  }
}

// The names of the font list, one a line, in the list's order.
std::string FontNames() {
  std::string names;
  for (const FontEntry& entry : kFontList) names.append(entry.name).append("\n");
  return names;
}

double LargestPlotFile() { return static_cast<double>(kLargestPlotFile); }

}  // namespace

EMSCRIPTEN_BINDINGS(quernel) {
  emscripten::function("summary", &Summary, emscripten::allow_raw_pointers());
  emscripten::function("convert", &Convert, emscripten::allow_raw_pointers());
  emscripten::function("svg", &Svg, emscripten::allow_raw_pointers());
  emscripten::function("fontNames", &FontNames);
  emscripten::function("largestPlotFile", &LargestPlotFile);
}
