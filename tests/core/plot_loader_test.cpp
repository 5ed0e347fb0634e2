#include "plot/plot_loader.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/test_files.h"
#include "support/plot_builder.h"

namespace quernel {
namespace {

using test::PlotBuilder;
using test::ScratchFolder;

// Index of each kind in RecordCounts: lines, circles, arcs, rectangles,
// filled rectangles, points, texts, polygons.
struct CountCase {
  const char* name;
  std::string tail;  // bytes after a 15-byte header of zeros
  RecordCounts counts;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class TagCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(TagCountTest, CountsEveryAdjacentPair) {
  const std::string bytes = std::string(15, '\0') + GetParam().tail;
  EXPECT_EQ(LoadPlotBytes(bytes).counts, GetParam().counts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TagCountTest,
    testing::Values(
        CountCase{"TwoLinesBackToBack", "\xA8\x80\xA8\x80", {2, 0, 0, 0, 0, 0, 0, 0}},
        CountCase{"KindByteTwiceCountsOnce", "\xA8\xA8\x80", {1, 0, 0, 0, 0, 0, 0, 0}},
        CountCase{"EachCountedKind", "\xA8\x80\xA5\x80\x7A\x80\xA7\x80\xA6\x80\x95\x80\xA2\x80\xA3\x80",
                  {1, 1, 1, 1, 1, 1, 1, 1}},
        CountCase{"UncountedTags", "\xA9\x80\x7F\x80\x7E\x80\x80\x80", {0, 0, 0, 0, 0, 0, 0, 0}},
        CountCase{"KindByteAtTheEnd", "\xA5", {0, 0, 0, 0, 0, 0, 0, 0}},
        CountCase{"MarkWithoutKind", "\x80\x80\xA5\x81", {0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

// Marks are looked for sixteen bytes at a time: a tag counts wherever it
// stands against those blocks, its kind byte in the block before included.
TEST(LoadPlotBytes, CountsATagAtEveryPlace) {
  for (std::size_t at = 1; at < 70; ++at) {
    std::string bytes(71, '\0');
    bytes[at - 1] = '\xA7';
    bytes[at] = '\x80';
    EXPECT_EQ(LoadPlotBytes(bytes).counts, (RecordCounts{0, 0, 0, 1, 0, 0, 0, 0})) << "mark at " << at;
  }
}

TEST(LoadPlotBytes, CountsTagsInsideTheHeaderToo) {
  const std::string bytes = std::string("\xA2\x80", 2) + std::string(13, '\0');
  EXPECT_EQ(LoadPlotBytes(bytes).counts[6], 1u);
}

TEST(LoadPlotBytes, RefusesWhatIsShorterThanAHeader) {
  for (std::size_t size : {0u, 1u, 14u}) {
    try {
      LoadPlotBytes(std::string(size, '\0'));
      ADD_FAILURE() << size << " bytes were taken as a plot file";
    } catch (const PlotFileError& error) {
      EXPECT_EQ(error.kind(), PlotFileError::Kind::TooShort);
      EXPECT_EQ(error.size(), size);
      EXPECT_NE(std::string(error.what()).find(std::to_string(size) + " bytes"), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(LoadPlotBytes(std::string(15, '\0')).PlotImage.size(), 15u);
}

TEST(LoadPlotFile, ReadsTheWholeFileByteForByte) {
  ScratchFolder folder;
  // Larger than one read, with a tag split across the boundary of the reads.
  std::string bytes(200000, '\x11');
  bytes[65535] = '\xA8';
  bytes[65536] = '\x80';
  bytes[131071] = '\0';
  bytes[199999] = '\xA3';
  const LoadedPlot plot = LoadPlotFile(folder.Write("big.plt", bytes));
  EXPECT_EQ(plot.PlotImage, bytes);
  EXPECT_EQ(plot.counts, (RecordCounts{1, 0, 0, 0, 0, 0, 0, 0}));
}

// A large file is read and counted in parts: a tag split across any
// power-of-two place (where parts end) counts once, and the bytes are all
// there, through room asked of the system in advance.
TEST(LoadPlotFile, CountsTagsAcrossThePartsOfALargeFile) {
  ScratchFolder folder;
  std::string bytes((std::size_t{5} << 20) + 3, '\x11');
  std::uint32_t split = 0;
  for (std::size_t place = std::size_t{1} << 12; place < bytes.size(); place *= 2, ++split) {
    bytes[place - 1] = '\xA5';
    bytes[place] = '\x80';
  }
  bytes[bytes.size() - 2] = '\xA2';
  bytes[bytes.size() - 1] = '\x80';
  const LoadedPlot plot = LoadPlotFile(folder.Write("large.plt", bytes));
  EXPECT_EQ(plot.PlotImage, bytes);
  EXPECT_EQ(plot.counts, (RecordCounts{0, split, 0, 0, 0, 0, 1, 0}));
}

// A batch hands each image back to be read into: whatever it held before,
// larger or smaller, the image is the new file's bytes.
TEST(LoadPlotFile, ReadsIntoTheMemoryOfAnImageBefore) {
  ScratchFolder folder;
  std::string image;
  for (const std::size_t size : {std::size_t{5000}, std::size_t{100}, std::size_t{70000}, std::size_t{20}}) {
    const std::string bytes = PlotBuilder().Header(1, 2, 3, 4, 3, 1).Bytes() + std::string(size, '\x5A');
    LoadedPlot plot = LoadPlotFile(folder.Write("p.plt", bytes), std::move(image));
    EXPECT_EQ(plot.PlotImage, bytes) << size;
    image = std::move(plot.PlotImage);
  }
}

TEST(LoadPlotFile, EachFileCountsFromZero) {
  ScratchFolder folder;
  const std::string endsWithKind = std::string(15, '\0') + "\xA8";
  const std::string startsWithMark = "\x80" + std::string(15, '\0');
  EXPECT_EQ(LoadPlotFile(folder.Write("a.plt", endsWithKind)).counts[0], 0u);
  EXPECT_EQ(LoadPlotFile(folder.Write("b.plt", startsWithMark)).counts[0], 0u);
}

TEST(LoadPlotFile, ReportsTheSystemsReason) {
  ScratchFolder folder;
  struct Case {
    std::filesystem::path path;
    PlotFileError::Kind kind;
    const char* reason;
  };
  const Case cases[] = {
      {folder / "missing.plt", PlotFileError::Kind::CannotOpen, "No such file or directory"},
      {folder.path(), PlotFileError::Kind::NotAFile, "Is a directory"},
      {folder.Write("short.plt", "\xA8\x80\x01"), PlotFileError::Kind::TooShort, "not a plot file: 3 bytes"},
  };
  for (const Case& c : cases) {
    try {
      LoadPlotFile(c.path);
      ADD_FAILURE() << c.path << " loaded";
    } catch (const PlotFileError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.path;
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

TEST(LoadPlotFile, ReadsAReadOnlyFile) {
  ScratchFolder folder;
  const auto path = folder.Write("ro.plt", PlotBuilder().Header(0, 0, 1, 1, 3, 1).Line(1, 2, 3, 4, 5).Bytes());
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  EXPECT_EQ(LoadPlotFile(path).counts[0], 1u);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);  // Windows removes no read-only file
}

// An input larger than any plot file is refused: a regular file by its size,
// before a byte is read; a device that never ends once 1 GiB has come.
TEST(LoadPlotFile, RefusesWhatIsLargerThan1GiB) {
  ScratchFolder folder;
  const auto sparse = folder / "huge.plt";
  std::filesystem::resize_file(folder.Write("huge.plt", ""), kLargestPlotFile + 1);
  std::vector<std::filesystem::path> paths = {sparse};
#ifndef _WIN32
  paths.emplace_back("/dev/zero");
#endif
  for (const std::filesystem::path& path : paths) {
    try {
      LoadPlotFile(path);
      ADD_FAILURE() << path << " was loaded";
    } catch (const PlotFileError& error) {
      EXPECT_EQ(error.kind(), PlotFileError::Kind::TooLarge) << path;
      EXPECT_STREQ(error.what(), "larger than 1 GiB: not a plot file");
    }
  }
}

}  // namespace
}  // namespace quernel
