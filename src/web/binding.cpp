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
#include <vector>

#include "draw/draw_plot.h"
#include "draw/svg_canvas.h"
#include "dxf/font_table.h"
#include "gerber/gerber_files.h"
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
    SaveOptions options;
    options.document.declare = declare;
    options.document.utf8 = utf8;
    const std::uintmax_t limit = DefaultOutputLimit(plot.state.PlotImage.size());
    StreamDocument(
        plot.state,
        LimitedSink(limit, [](std::string_view piece) { quernel_piece(piece.data(), piece.size()); }),
        options);
    return "";
  } catch (const PlotFileError& error) {
    return FailureCode(error);
  } catch (const OutputLimitExceeded& error) {
    return "limit " + MegabytesText(error.limit());
  } catch (const std::bad_alloc&) {
    return "memory";
  }
}

// The drawing as SVG, made from the same document as the DXF (under the
// same limit); or "!" and the failure code. A budget above zero bounds what
// the drawing holds (points and text bytes), for the page's view: a drawing
// it cut short starts with "~".
std::string Svg(std::uintptr_t data, std::size_t size, const std::string& fontName, double budget) {
  try {
    const OpenedPlot plot = OpenPlot(LoadPlotBytes(Bytes(data, size)), DocumentFont(fontName));
    // The drawing is held to the output limit, as a DXF is; a budget below
    // it cuts the view short instead.
    const std::uintmax_t limit = DefaultOutputLimit(plot.state.PlotImage.size());
    const bool viewBudget = budget > 0 && budget < static_cast<double>(limit);
    draw::DrawOptions options;
    options.budget = static_cast<std::size_t>(viewBudget ? budget : static_cast<double>(limit));
    const draw::DrawnPlot drawn = draw::DrawPlot(plot.state, options);
    if (!drawn.complete && !viewBudget) return "!limit " + MegabytesText(limit);
    return (drawn.complete ? "" : "~") + draw::SvgPicture(drawn.drawing);
  } catch (const PlotFileError& error) {
    return "!" + FailureCode(error);
  } catch (const OutputLimitExceeded& error) {
    return "!limit " + MegabytesText(error.limit());
  } catch (const std::bad_alloc&) {
    return "!memory";
  }
}

// The Gerber files of plt2dxf --to gerber, for the page's own zip: the
// number of texts left out, then each file's name and text, the job file
// last, all ended by NUL bytes (which none of them holds); or "!" and the
// failure code. The page's build has no letter outlines: its texts are left
// out, counted.
std::string Gerber(std::uintptr_t data, std::size_t size, const std::string& fontName, const std::string& name) {
  try {
    const OpenedPlot plot = OpenPlot(LoadPlotBytes(Bytes(data, size)), DocumentFont(fontName));
    gerber::GerberRequest request;
    request.name = name.empty() ? "plot" : name;
    request.header.application = "quernel.html";
    request.header.version = QUERNEL_VERSION;
    request.limit = DefaultOutputLimit(plot.state.PlotImage.size());
    std::size_t textsLeftOut = 0;
    const std::vector<gerber::GerberFile> files = gerber::GerberFiles(plot.state, request, &textsLeftOut);
    std::string out = std::to_string(textsLeftOut);
    out += '\0';
    for (const gerber::GerberFile& file : files) out.append(file.name).append(1, '\0').append(file.text).append(1, '\0');
    return out;
  } catch (const PlotFileError& error) {
    return "!" + FailureCode(error);
  } catch (const OutputLimitExceeded& error) {
    return std::string("!error ") + error.what();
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
  emscripten::function("gerber", &Gerber, emscripten::allow_raw_pointers());
  emscripten::function("fontNames", &FontNames);
  emscripten::function("largestPlotFile", &LargestPlotFile);
}
