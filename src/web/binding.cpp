// The page's way into the core: the same open, summary, save and drawing as
// plt2dxf, bound for the page's worker. The document goes out piece by piece through
// quernel_piece, so that a large one never sits whole in the WebAssembly
// memory beside the plot.
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "draw/draw_plot.h"
#include "dxf/font_table.h"
#include "export/export.h"
#include "export/formats.h"
#include "gerber/gerber_files.h"
#include "open/open_plot.h"
#include "plot/plot_format.h"
#include "plot/plot_loader.h"
#include "save/document.h"
#include "save/output_limit.h"

// Hands one piece of the document to the worker's script, which keeps a copy.
EM_JS(void, quernel_piece, (const char* data, std::size_t size),
      { Module["onPiece"](HEAPU8.subarray(data, data + size)); });

// Tells the worker's script how far a DXF's conversion has got: the plot's
// bytes the converters have gone through, of all they go through.
EM_JS(void, quernel_progress, (double done, double total), { Module["onProgress"](done, total); });

// Hands the view's drawing to the worker's script: its numbers (see View)
// and its texts, each ended by a line feed.
EM_JS(void, quernel_view, (const double* numbers, std::size_t count, const char* texts, std::size_t size), {
  Module["onView"](HEAPF64.slice(numbers / 8, numbers / 8 + count), UTF8ToString(texts, size));
});

namespace {

using namespace quernel;

// The plot's bytes where the worker put them in the module's memory: one
// copy, not embind's byte by byte.
std::string Bytes(std::uintptr_t data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The least part of the image a step of a DXF's progress goes through.
constexpr std::size_t kProgressChunk = std::size_t{1} << 20;

// The page's request: plt2dxf's, with the font as typed, but never past
// 2 GiB, the most a browser's download or the module's memory is sure to take.
ExportRequest PageRequest(OutputFormat format, const std::string& fontName) {
  ExportRequest request;
  request.format = format;
  request.font = FontSettingsForName(fontName);
  request.bound.cap = std::uintmax_t{1} << 31;
  return request;
}

// The limit of that request for a plot of plotSize bytes.
std::uintmax_t PageOutputLimit(std::size_t plotSize) {
  return *ResolveExport(PageRequest(OutputFormat::Dxf, ""), plotSize).limit;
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

// Runs work: "" where it ended, else the failure code the page words (the
// plot's fault, "limit <MB>" with the format where one is named, "memory").
template <class Work>
std::string FailureOf(Work&& work, std::string_view format = {}) {
  try {
    work();
    return "";
  } catch (const PlotFileError& error) {
    return FailureCode(error);
  } catch (const OutputLimitExceeded& error) {
    std::string code = "limit " + MegabytesText(error.limit());
    if (!format.empty()) code.append(" ").append(format);
    return code;
  } catch (const std::bad_alloc&) {
    return "memory";
  }
}

// The DXF document of plt2dxf with the same font and options, under the same
// output limit; "" when it was written whole, else the failure code.
std::string Convert(std::uintptr_t data, std::size_t size, const std::string& fontName, bool declare,
                    bool utf8) {
  return FailureOf([&] {
    const OpenedPlot plot = OpenPlot(LoadPlotBytes(Bytes(data, size)), DocumentFont(fontName));
    ExportRequest request = PageRequest(OutputFormat::Dxf, fontName);
    request.save.document.declare = declare;
    request.save.document.utf8 = utf8;
    // Chunks of the image, so that the progress moves on within each
    // converter too: the same document, in a few dozen steps.
    request.save.chunkSize = std::max<std::size_t>(kProgressChunk, plot.state.PlotImage.size() / 8);
    request.save.progress = [](std::uint64_t done, std::uint64_t total) {
      quernel_progress(static_cast<double>(done), static_cast<double>(total));
    };
    Export(plot.state, request, [](std::string_view piece) { quernel_piece(piece.data(), piece.size()); });
  });
}

// A picture of the table's formats (PNG, and PDF where this build writes
// it) as plt2dxf writes it with --to, --background and the file's name as
// the PDF's title, under the same limit; handed out piece by piece as
// Convert hands out the DXF. "" when it was written whole, else the failure
// code ("limit <MB> PNG" past the limit).
std::string Picture(std::uintptr_t data, std::size_t size, const std::string& fontName,
                    const std::string& format, bool blackPaper, const std::string& title) {
  const std::optional<OutputFormat> named = FormatNamed(format);
  if (!named || (*named != OutputFormat::Png && *named != OutputFormat::Pdf) || !FormatBuilt(*named))
    return "error no picture " + format + " in this build";
  // The page's message names what would be too large.
  return FailureOf([&] {
    const OpenedPlot plot = OpenPlot(LoadPlotBytes(Bytes(data, size)), DocumentFont(fontName));
    ExportRequest request = PageRequest(*named, fontName);
    request.paper = blackPaper ? draw::Paper::Black : draw::Paper::White;
    request.title = title;
    Export(plot.state, request, [](std::string_view piece) { quernel_piece(piece.data(), piece.size()); });
  }, FormatTitle(*named));
}

// The picture formats this build writes, by --to's names in the table's
// order, one a line: SVG always, PNG and PDF where the build has their
// painters.
std::string Pictures() {
  std::string names;
  for (const FormatRow& row : FormatTable()) {
    const bool picture =
        row.format == OutputFormat::Svg || row.format == OutputFormat::Png || row.format == OutputFormat::Pdf;
    if (picture && !row.name.empty() && FormatBuilt(row.format)) names.append(row.name).append("\n");
  }
  return names;
}

// The drawing as SVG, made as plt2dxf makes it, under the same limit, and
// handed out through quernel_piece as it is written, as the DXF is: never
// whole in the module's memory, nor copied into a string of the script's.
// "" when it was written whole, else the failure code.
std::string Svg(std::uintptr_t data, std::size_t size, const std::string& fontName) {
  return FailureOf([&] {
    const OpenedPlot plot = OpenPlot(LoadPlotBytes(Bytes(data, size)), DocumentFont(fontName));
    Export(plot.state, PageRequest(OutputFormat::Svg, fontName),
           [](std::string_view piece) { quernel_piece(piece.data(), piece.size()); });
  });
}

// The Gerber files of plt2dxf --to gerber, for the page's own zip: the
// number of texts left out, then each file's name and text, the job file
// last, all ended by NUL bytes (which none of them holds); or "!" and the
// failure code. A build without the raster painter has no letter outlines:
// there its texts are left out, counted.
std::string Gerber(std::uintptr_t data, std::size_t size, const std::string& fontName, const std::string& name) {
  std::string out;
  const std::string failure = FailureOf([&] {
    const OpenedPlot plot = OpenPlot(LoadPlotBytes(Bytes(data, size)), DocumentFont(fontName));
    gerber::GerberRequest request;
    request.name = name.empty() ? "plot" : name;
    request.header.application = "quernel.html";
    request.header.version = QUERNEL_VERSION;
    request.limit = PageOutputLimit(plot.state.PlotImage.size());
    std::size_t textsLeftOut = 0;
    const std::vector<gerber::GerberFile> files = gerber::GerberFiles(plot.state, request, &textsLeftOut);
    out = std::to_string(textsLeftOut);
    out += '\0';
    for (const gerber::GerberFile& file : files) out.append(file.name).append(1, '\0').append(file.text).append(1, '\0');
  });
  return failure.empty() ? out : "!" + failure;
}

// Records each shape of a drawing as numbers for the worker's own painter:
// a fill is 0, its ACI colour, its layer, its ring count, then each ring as
// its point count and x, y pairs; a hairline 1 (open) or 2 (closed), the
// colour, the layer, its point count and points; a text 3, the colour, the
// layer, x, y, height, rotation and width factor, its characters in the texts.
class ViewCanvas final : public draw::Canvas {
 public:
  std::vector<double> numbers;
  std::string texts;
  int colour = 7;
  int layer = 0;

  // Text as one line of the texts: control characters are no letters (the
  // SVG shows them as spaces too); a line feed ends it.
  void AddLine(std::string_view text) {
    for (const char c : text) texts.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    texts.push_back('\n');
  }

  void Fill(std::span<const std::span<const draw::Point>> rings, draw::Rgb) override {
    numbers.insert(numbers.end(), {0.0, double(colour), double(layer), double(rings.size())});
    for (const auto& ring : rings) Points(ring);
  }
  void Hairline(std::span<const draw::Point> points, bool closed, draw::Rgb) override {
    numbers.insert(numbers.end(), {closed ? 2.0 : 1.0, double(colour), double(layer)});
    Points(points);
  }
  void DrawText(const draw::Text& text, draw::Rgb) override {
    numbers.insert(numbers.end(), {3.0, double(colour), double(layer), text.at.x, text.at.y, text.height,
                                   text.rotation, text.widthFactor});
    AddLine(text.characters);
  }

 private:
  void Points(std::span<const draw::Point> points) {
    numbers.push_back(double(points.size()));
    for (const draw::Point& p : points) numbers.insert(numbers.end(), {p.x, p.y});
  }
};

// The drawing for the page's view, under the budget as Svg's, handed over
// through quernel_view: first the view box (min x, min y, max x, max y),
// whether it is whole (1) or cut short (0), the shape count and the layer
// count, each layer's colour and the number of its shapes, then the shapes.
// The texts start with the layers' names, as the document writes them.
// "" when it was handed over, else the failure code.
std::string View(std::uintptr_t data, std::size_t size, const std::string& fontName, double budget) {
  return FailureOf([&] {
    const OpenedPlot plot = OpenPlot(LoadPlotBytes(Bytes(data, size)), DocumentFont(fontName));
    draw::DrawOptions options;
    // A drawing holds less than any file written of it: the limit bounds it too.
    const auto limit = static_cast<double>(PageOutputLimit(plot.state.PlotImage.size()));
    options.budget = static_cast<std::size_t>(budget > 0 ? std::min(budget, limit) : limit);
    const draw::DrawnPlot drawn = draw::DrawPlot(plot.state, options);
    const draw::Box box = draw::ViewBox(drawn.drawing);
    ViewCanvas canvas;
    const auto& shapes = drawn.drawing.Shapes();
    const auto& layers = drawn.drawing.Layers();
    canvas.numbers = {box.minX, box.minY, box.maxX, box.maxY, drawn.complete ? 1.0 : 0.0, double(shapes.size()),
                      double(layers.size())};
    std::vector<std::size_t> used(layers.size(), 0);
    for (const auto& shape : shapes) ++used[shape.layer];
    for (std::size_t k = 0; k < layers.size(); ++k) {
      canvas.numbers.insert(canvas.numbers.end(), {double(layers[k].colour), double(used[k])});
      canvas.AddLine(layers[k].name);
    }
    for (std::uint32_t i = 0; i < shapes.size(); ++i) {
      canvas.colour = shapes[i].colour;
      canvas.layer = shapes[i].layer;
      draw::PaintShapes(drawn.drawing, std::span(&i, 1), canvas, draw::Paper::White);
    }
    quernel_view(canvas.numbers.data(), canvas.numbers.size(), canvas.texts.data(), canvas.texts.size());
  });
}

// The ink of every ACI colour from 0 to 255 on white paper, then on black,
// as "#rrggbb" words.
std::string Palette() {
  std::string words;
  for (const draw::Paper paper : {draw::Paper::White, draw::Paper::Black}) {
    for (int aci = 0; aci < 256; ++aci) {
      const draw::Rgb c = draw::InkColour(aci, paper);
      char word[9];
      std::snprintf(word, sizeof word, "#%02x%02x%02x ", c.r, c.g, c.b);
      words += word;
    }
  }
  return words;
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
  emscripten::function("picture", &Picture, emscripten::allow_raw_pointers());
  emscripten::function("pictures", &Pictures);
  emscripten::function("gerber", &Gerber, emscripten::allow_raw_pointers());
  emscripten::function("view", &View, emscripten::allow_raw_pointers());
  emscripten::function("palette", &Palette);
  emscripten::function("fontNames", &FontNames);
  emscripten::function("largestPlotFile", &LargestPlotFile);
}
