#include "save/output_limit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "open/open_plot.h"
#include "plot/plot_loader.h"
#include "save/document.h"
#include "support/plot_builder.h"

namespace quernel {
namespace {

using test::PlotBuilder;

TEST(OutputLimit, SizesAsAUserWritesThem) {
  struct Case {
    const char* text;
    std::optional<std::uintmax_t> limit;
  };
  const Case cases[] = {
      {"1", 1},
      {"4096", 4096},
      {"1K", 1024},
      {"1k", 1024},
      {"3M", 3u << 20},
      {"2G", std::uintmax_t{2} << 30},
      {"17179869183G", std::uintmax_t{17179869183} << 30},
      {"18446744073709551615", 18446744073709551615u},
      {"none", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseOutputLimit(c.text), c.limit) << c.text;
  for (const char* bad : {"", "0", "0K", "K", "-1", "+1", "1.5M", "1 M", "1T", "1KB", "None", "17179869184G",
                          "18446744073709551616"}) {
    EXPECT_THROW(ParseOutputLimit(bad), std::invalid_argument) << '"' << bad << '"';
  }
}

TEST(OutputLimit, DefaultAndMegabytes) {
  EXPECT_EQ(DefaultOutputLimit(0), 64u << 20);
  EXPECT_EQ(DefaultOutputLimit(10240), 100u * 10240 + (64u << 20));
  EXPECT_EQ(DefaultOutputLimit(std::uintmax_t{1} << 62), UINTMAX_MAX);
  const std::pair<std::uintmax_t, const char*> cases[] = {
      {0, "0"},
      {1 << 20, "1"},
      {(1 << 20) + (1 << 19), "1.5"},
      {DefaultOutputLimit(10240), "65"},
      {DefaultOutputLimit(102400), "73.8"},
      {1024, "0"},
      {110000, "0.1"},
      {UINTMAX_MAX, "17592186044416"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(MegabytesText(bytes), text) << bytes;
}

// A piece that would take the total past the limit is not handed on.
TEST(OutputLimit, TheSinkStopsBeforeThePieceThatPassesTheLimit) {
  std::vector<std::string> handed;
  const DocumentSink sink = LimitedSink(10, [&](std::string_view piece) { handed.emplace_back(piece); });
  sink("1234");
  sink("");
  sink("567890");  // exactly the limit
  EXPECT_THROW(sink("x"), OutputLimitExceeded);
  EXPECT_EQ(handed, (std::vector<std::string>{"1234", "", "567890"}));
  try {
    LimitedSink(5, [](std::string_view) {})("123456");
    FAIL();
  } catch (const OutputLimitExceeded& error) {
    EXPECT_EQ(error.limit(), 5u);
    EXPECT_STREQ(error.what(), "the DXF would exceed 0 MB");
  }
}

ConversionState Loaded(const std::string& bytes) {
  return OpenPlot(LoadPlotBytes(bytes), {"romans", 0.75, 1.0}).state;
}

TEST(OutputLimit, TheWindowsDocumentIsTheWholeDocument) {
  PlotBuilder plot;
  plot.Header(0, 0, 1000, 800, test::kUnitsMillimetre, test::kEditorCards)
      .LayerEntry("TOP", 1)
      .CloseLayerTable();
  for (int i = 0; i < 3000; ++i) plot.Line(1, i, i, 2 * i, 3 * i).Text(i, i, 0, 30, 0, "A,B");
  const ConversionState state = Loaded(plot.Bytes());
  const std::string whole = BuildDocument(state);
  EXPECT_EQ(BuildDocumentWithin(state, DefaultOutputLimit(state.PlotImage.size())), whole);
  EXPECT_EQ(BuildDocumentWithin(state, whole.size()), whole);
  EXPECT_THROW(BuildDocumentWithin(state, whole.size() - 1), OutputLimitExceeded);
}

// Tags packed inside each other's data, of several kinds and mixes: each
// document passes the default limit and the save stops there, having handed
// on no more than the limit.
TEST(OutputLimit, PackedTagsStopAtTheDefaultLimit) {
  using namespace std::string_literals;
  const std::string shapes[] = {"\xA3\x80"s,         "\xA2\x80"s,         "\xA3\x80\x7E\x80"s,
                                "\xA3\x80\xA2\x80"s, "\xA3\x80\x00\x00"s, "\xA2\x80\x41\x42\x43"s};
  for (const std::string& shape : shapes) {
    PlotBuilder plot;
    plot.Header(0, 0, 1000, 800, test::kUnitsMillimetre, test::kEditorCards).CloseLayerTable();
    while (plot.Bytes().size() < 200000) plot.Raw(shape);
    const ConversionState state = Loaded(plot.Bytes());
    const std::uintmax_t limit = DefaultOutputLimit(state.PlotImage.size());
    std::uintmax_t handed = 0;
    EXPECT_THROW(
        StreamDocument(state, LimitedSink(limit, [&](std::string_view piece) { handed += piece.size(); })),
        OutputLimitExceeded)
        << testing::PrintToString(shape);
    EXPECT_LE(handed, limit);
    // Pieces are of a megabyte at most: the save stops within one of the limit.
    EXPECT_GT(handed, limit - 2 * (std::uintmax_t{1} << 20));
  }
}

}  // namespace
}  // namespace quernel
