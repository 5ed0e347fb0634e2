#include "save/output_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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
    EXPECT_STREQ(error.what(), "the DXF would exceed 5 bytes");
  }
}

TEST(OutputLimit, SizesAsMessagesShowThem) {
  const std::pair<std::uintmax_t, const char*> cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {2, "2 bytes"},
      {1023, "1023 bytes"},
      {1024, "1 KB"},
      {1024 * 1023 + 1023, "1023 KB"},
      {1 << 20, "1 MB"},
      {(1 << 20) + (1 << 19), "1.5 MB"},
      {UINTMAX_MAX, "17592186044416 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

// The reserve is 5 % of the disk, at most 256 MiB; a disk fuller than that
// leaves no room at all.
TEST(OutputLimit, RoomOnDiskLeavesTheReserve) {
  constexpr std::uintmax_t MiB = 1 << 20;
  struct Case {
    DiskSpace space;
    std::uintmax_t room;
  };
  const Case cases[] = {
      {{100 * MiB, 1000 * MiB}, 50 * MiB},
      {{10 * MiB, 200 * MiB}, 0},
      {{9 * MiB, 200 * MiB}, 0},
      {{1000 * 1024 * MiB, 10000 * 1024 * MiB}, 1000 * 1024 * MiB - 256 * MiB},
      {{0, 0}, 0},
      {{19, 20}, 18},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoomOnDisk(c.space), c.room) << c.space.available << " of " << c.space.total;
  }
}

// The disk is asked again as the document grows: space that others take
// meanwhile, or free, moves the limit; the smaller limit names itself.
TEST(OutputLimit, TheDiskLimitFollowsTheDisk) {
  constexpr std::uintmax_t MiB = 1 << 20;
  const std::string piece(MiB, 'x');
  struct Case {
    const char* what;
    std::optional<std::uintmax_t> limit;
    std::intmax_t available;            // free at the start (MiB)
    std::vector<std::intmax_t> others;  // what others took by each probe (MiB), the last repeated
    bool known;                         // whether the disk says anything
    std::uintmax_t written;             // whole pieces handed on before the stop (MiB)
    std::string message;                // empty: no stop within 200 pieces
  };
  const std::uintmax_t total = 1000 * MiB;  // a reserve of 50 MiB
  const Case cases[] = {
      {"a roomy disk, the user's limit", 20 * MiB, 900, {0}, true, 20, "the DXF would exceed 20 MB"},
      {"a small disk", 100 * MiB, 60, {0}, true, 10, "the DXF would exceed the free space of F (10 MB)"},
      {"no limit but the disk",
       std::nullopt,
       80,
       {0},
       true,
       30,
       "the DXF would exceed the free space of F (30 MB)"},
      {"others fill it",
       std::nullopt,
       150,
       {0, 20},
       true,
       80,
       "the DXF would exceed the free space of F (80 MB)"},
      {"freed meanwhile", 200 * MiB, 51, {0, -900}, true, 200, ""},
      {"a disk that says nothing", std::nullopt, 0, {0}, false, 200, ""},
  };
  for (const Case& c : cases) {
    std::size_t asked = 0;
    std::uintmax_t handed = 0;
    const DiskSpaceProbe probe = [&]() -> std::optional<DiskSpace> {
      const std::intmax_t others = c.others[std::min(asked++, c.others.size() - 1)];
      if (!c.known) return std::nullopt;
      // The document's own bytes are on the disk already.
      return DiskSpace{static_cast<std::uintmax_t>((c.available - others) * std::intmax_t{MiB}) - handed,
                       total};
    };
    const DocumentSink sink =
        DiskLimitedSink(c.limit, probe, "F", [&](std::string_view p) { handed += p.size(); });
    std::string message;
    try {
      for (int i = 0; i < 200; ++i) sink(piece);
    } catch (const OutputLimitExceeded& error) {
      message = error.what();
      EXPECT_EQ(error.disk(), message.find("free space") != std::string::npos);
    }
    EXPECT_EQ(message, c.message) << c.what;
    EXPECT_EQ(handed, c.written * MiB) << c.what;
    EXPECT_GT(asked, 2u) << c.what << ": asked again while it grew";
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
