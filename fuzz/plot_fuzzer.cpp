// libFuzzer target: arbitrary bytes as a plot file, through everything that
// opening and saving run. The first byte picks the font and the scale; the
// rest is the file. Every save runs under an output limit, as the window's and
// plt2dxf's do: tags packed inside other records' data would otherwise make
// documents of gigabytes from a few kilobytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "dxf/font_table.h"
#include "dxf/layer_table.h"
#include "open/open_plot.h"
#include "plot/plot_loader.h"
#include "save/conversion_state.h"
#include "save/document.h"
#include "save/output_limit.h"

namespace {

using namespace quernel;

// The four scales that an open command can set, and the zero before the first.
constexpr double kScales[] = {0.025, 0.01, 0.25, 0.1, 0.0};

// Smaller than the default, so that an input of packed tags costs a
// millisecond, not a second: still above what any plot of records side by
// side writes (a ring record, the worst, about 40 bytes per byte, and a
// document with no entity about 600 bytes), and both sides of it are reached
// by inputs of a few hundred bytes.
std::uintmax_t FuzzLimit(std::size_t size) { return 50 * std::uintmax_t{size} + 4096; }

// kFontCount picks no item at all (the text alone, default factors).
FontSettings PickFont(std::uint8_t selector) {
  const std::size_t index = selector % (kFontCount + 1);
  if (index == kFontCount) return TakeFontSettings("\xD0\x90rial,typed", std::nullopt);
  return TakeFontSettings(kFontList[index].name, index);
}

// What holds for every document, whatever the plot: a faulty converter that
// breaks the frame or skips the comma pass shows here, not only in a crash.
// No control byte but the CR LF of line ends: readers refuse files with any
// other (the fuzzer's font names hold none).
void CheckDocument(const std::string& document) {
  constexpr std::string_view kHead = "0\r\nSECTION\r\n2\r\nHEADER\r\n";
  constexpr std::string_view kEnd = "0\r\nENDSEC\r\n0\r\nEOF\r\n";
  const std::string_view text = document;
  if (text.substr(0, kHead.size()) != kHead) std::abort();
  if (text.size() < kEnd.size() || text.substr(text.size() - kEnd.size()) != kEnd) std::abort();
  if (std::memchr(text.data(), ',', text.size()) != nullptr) std::abort();
  // By pointer: the checked operator[] of every byte cost a tenth of the
  // fuzzer's time. The document ends in CR LF, so p + 1 stays inside.
  const char* const end = text.data() + text.size();
  for (const char* p = text.data(); p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != 0x7F) continue;
    if (c != '\r' || p[1] != '\n') std::abort();
    ++p;
  }
}

// The save on a state filled directly, as the window holds it: also images
// shorter than a header, which loading refuses, and the zero scale.
void SaveDirect(std::string_view bytes, const FontSettings& font, double scale) {
  ConversionState state;
  state.PlotImage = std::string(bytes);
  state.DrawingScale = scale;
  state.ExtentsScale = scale;
  BuildLayerTable(state.PlotImage, state.LayerNames);
  state.font = font;
  try {
    CheckDocument(BuildDocumentWithin(state, FuzzLimit(bytes.size())));
  } catch (const OutputLimitExceeded&) {
  }
}

// The open and save commands as the window and plt2dxf run them; false when
// the document passed the limit. The save in chunks is held to the streamed
// one where `chunks` is set, the declared save in chunks to the whole one
// where `declare` is.
bool OpenAndSave(std::string_view bytes, const FontSettings& font, const SaveOptions& chunked, bool chunks,
                 bool declare) {
  std::optional<OpenedPlot> plot;
  try {
    plot = OpenPlot(LoadPlotBytes(std::string(bytes)), font);
  } catch (const PlotFileError&) {
    return true;  // too short to be a plot file: a clear error, nothing loaded
  }
  // Both separators of the regional settings the window may meet.
  MakeSummaryTexts(plot->summary, ".");
  MakeSummaryTexts(plot->summary, ",");

  // plt2dxf streams the document in pieces through the limit; within it, the
  // pieces are the document that the window builds whole.
  const ConversionState& state = plot->state;
  const std::uintmax_t limit = FuzzLimit(bytes.size());
  std::string streamed;
  try {
    StreamDocument(state, LimitedSink(limit, [&streamed](std::string_view piece) { streamed += piece; }));
  } catch (const OutputLimitExceeded&) {
    if (streamed.size() > limit) std::abort();
    return false;
  }
  CheckDocument(streamed);
  // A large save converts in chunks: with chunks of a few bytes every record
  // stands at or near a seam, and the bytes must not change.
  if (chunks && BuildDocument(state, chunked) != streamed) std::abort();
  // Declared, in UTF-8: the same in chunks as whole; one input in four (its
  // own bits of the selector, so also with two threads), as it costs two
  // saves more.
  if (declare) {
    SaveOptions declared = chunked;
    declared.document = {.declare = true, .utf8 = true};
    if (BuildDocument(state, {.document = declared.document}) != BuildDocument(state, declared)) std::abort();
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const FontSettings font = PickFont(data[0]);
  const double scale = kScales[(data[0] >> 5) % std::size(kScales)];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Chunks of 1 to 61 bytes; one input in 32 (by its selector and its
  // length, so that declared saves are among them) also on two threads, in
  // at most about 16 chunks per converter: each chunk is a task handed
  // between the threads, and hundreds of them per input would make most of
  // the fuzzer's time. The threads, started for each save, cost several
  // inputs' work under ASan: one input in eight on them took a quarter of
  // the fuzzer's time.
  const bool threads = data[0] % 8 == 0 && size % 4 == 0;
  const std::size_t chunk = 1u + data[0] % 61u;
  const SaveOptions chunked{threads ? 2u : 1u, threads ? std::max(chunk, bytes.size() / 16) : chunk};
  // Every input is streamed; besides, an input of odd length (and every one
  // on threads) is saved in chunks, one of even length saved directly: each
  // costs about what the streamed save does.
  const bool chunks = threads || size % 2 == 1;
  // A document past the limit is not made a second time: the direct save
  // would stop at the limit too, after a megabyte that teaches nothing new.
  if (OpenAndSave(bytes, font, chunked, chunks, data[0] / 8 % 4 == 1) && !chunks)
    SaveDirect(bytes, font, scale);
  return 0;
}
