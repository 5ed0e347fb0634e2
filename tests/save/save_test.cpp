// The save in chunks and on threads: the same bytes as one walk on the
// calling thread, whatever lies on the seams between chunks, and a prompt
// stop when the sink gives up.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <stdexcept>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dxf/layer_table.h"
#include "open/open_plot.h"
#include "save/document.h"
#include "support/plot_builder.h"
#include "support/random_plot.h"

namespace quernel {
namespace {

using test::PlotBuilder;
using test::RandomPlot;

ConversionState StateOf(std::string bytes) {
  return OpenPlot(LoadPlotBytes(std::move(bytes)), FontSettings{"romans", 0.75, 1.0}).state;
}

TEST(ParallelSave, ChunksAndThreadsWriteTheSameBytes) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    const ConversionState state = StateOf(RandomPlot(random, 200));
    const std::string serial = BuildDocument(state);
    for (const SaveOptions& options : {SaveOptions{1, 1}, SaveOptions{1, 13}, SaveOptions{2, 7},
                                      SaveOptions{4, 64}, SaveOptions{8, 1000}}) {
      ASSERT_EQ(BuildDocument(state, options), serial)
          << "round " << round << ", " << options.threads << " threads, chunks of " << options.chunkSize;
    }
  }
}

// Texts count only the layer selects at 29 and after; one at 20 (inside the
// layer table's reach) must not put a later chunk's texts on "Text".
TEST(ParallelSave, TextsIgnoreEarlyLayerSelectsInEveryChunk) {
  PlotBuilder b;
  b.Header(0, 0, 1, 1, test::kUnitsInch, test::kEditorCaps).Raw({0xA9, 0x80, 0, 1}).PadTo(40);
  for (int i = 0; i < 20; ++i) b.Text(i, i, 0, 10, 34, "X");
  const ConversionState state = StateOf(b.Bytes());
  const std::string serial = BuildDocument(state);
  EXPECT_EQ(serial.find("8\r\nText\r\n"), std::string::npos);
  EXPECT_EQ(BuildDocument(state, SaveOptions{3, 17}), serial);
}

// The progress of a save on the calling thread: it only grows, ends at its
// total, which is every converter through the whole image, and reaches
// every chunk's end on the way, whatever the chunks.
TEST(SaveProgress, GrowsToEveryConverterThroughTheImage) {
  std::mt19937 random(11);
  const std::string bytes = RandomPlot(random, 300);
  const ConversionState state = StateOf(bytes);
  const std::string serial = BuildDocument(state);
  constexpr std::uint64_t kConverters = 8;
  for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{100}, bytes.size() - 1, bytes.size()}) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    SaveOptions options{1, chunk};
    options.progress = [&calls](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); };
    ASSERT_EQ(BuildDocument(state, options), serial) << "chunks of " << chunk;
    ASSERT_FALSE(calls.empty());
    const std::uint64_t total = kConverters * bytes.size();
    EXPECT_EQ(calls.back(), std::make_pair(total, total)) << "chunks of " << chunk;
    const std::size_t chunks = chunk == 0 ? 1 : (bytes.size() + chunk - 1) / chunk;
    std::size_t steps = 0;  // calls that moved on
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].second, total);
      if (i > 0) {
        EXPECT_GE(calls[i].first, calls[i - 1].first) << "chunks of " << chunk << ", call " << i;
      }
      if (i == 0 ? calls[i].first > 0 : calls[i].first > calls[i - 1].first) ++steps;
    }
    EXPECT_EQ(steps, kConverters * chunks) << "chunks of " << chunk;
  }
}

// Packed polygon tags: every polygon runs to the end of the file, so the
// document grows with the square of the file. A sink that gives up at the
// first piece must end the save at once, not after the gigabytes.
TEST(ParallelSave, StopsAtTheFirstSinkError) {
  std::string bytes = PlotBuilder().Header(0, 0, 1, 1, 3, 1).Bytes();
  for (int i = 0; i < 100000; ++i) bytes += "\xA3\x80";
  const ConversionState state = StateOf(bytes);
  for (const unsigned threads : {1u, 4u}) {
    std::size_t handed = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(StreamDocument(
                     state,
                     [&handed](std::string_view piece) {
                       handed += piece.size();
                       if (handed > (std::size_t{8} << 20)) throw std::runtime_error("disk full");
                     },
                     SaveOptions{threads}),
                 std::runtime_error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << threads << " threads";
    EXPECT_LE(handed, std::size_t{16} << 20);
  }
}

// Buffers kept from save to save (a batch's worker): every document is the
// one a save of its own writes, whatever came before it: a smaller or a
// larger drawing, a font name in another code page, or a save whose sink
// gave up halfway through a piece.
TEST(KeptBuffers, EverySaveWritesItsOwnDocument) {
  std::mt19937 random(26);
  std::vector<ConversionState> states;
  for (const int records : {5, 3000, 40, 20000, 1}) {
    ConversionState state = StateOf(RandomPlot(random, records));
    state.font.TextFontName = "шрифт,1";  // typed text: a piece of its own code page, with a comma
    states.push_back(std::move(state));
  }
  // A Cyrillic layer name and text: UTF-8 makes them longer than the bytes written.
  states.push_back(StateOf(PlotBuilder()
                               .Header(0, 0, 100, 100, test::kUnitsMillimetre, test::kEditorCards)
                               .LayerEntry("\xE1\xEB\xEE\xE9,1", 1)
                               .CloseLayerTable()
                               .LayerSelect(1)
                               .Text(1, 2, 0, 10, 34, "\xAF\xE0\xA8,\xA2\xA5\xE2")
                               .Bytes()));
  for (const bool utf8 : {false, true}) {
    SaveBuffers buffers;
    SaveOptions kept;
    kept.document.utf8 = utf8;
    kept.buffers = &buffers;
    // The same bytes by the other way of writing them: on threads, in pieces of their own.
    SaveOptions onThreads{2, 64};
    onThreads.document.utf8 = utf8;
    for (std::size_t i = 0; i < states.size(); ++i) {
      const std::string expected = BuildDocument(states[i], onThreads);
      EXPECT_EQ(BuildDocument(states[i], kept), expected) << "utf8 " << utf8 << ", plot " << i;
      // Given up at its first piece: what it had finished is not the next one's.
      EXPECT_THROW(StreamDocument(
                       states[i], [](std::string_view) { throw std::runtime_error("disk full"); }, kept),
                   std::runtime_error);
    }
  }
}

}  // namespace
}  // namespace quernel
