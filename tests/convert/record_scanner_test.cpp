// The record scanner and the layer rules.
#include "convert/record_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "convert_test_support.h"

namespace quernel::test {
namespace {

struct Hit {
  std::size_t p;
  std::string layer;
  bool operator==(const Hit&) const = default;
};

std::vector<Hit> Scan(std::string_view image, const ScanPlan& plan, const LayerNameTable& names) {
  CommonLayerRule layer(names);
  std::vector<Hit> hits;
  ScanRecords(image, plan, layer, [&](std::size_t p, std::string_view name) {
    hits.push_back({p, std::string(name)});
  });
  return hits;
}

const ConversionState kState = MakeState("");
constexpr ScanPlan kLineSpec{0, kLineKind, kLineKind, kLineLastOffset};

TEST(RecordScanner, EmptyAndTinyImagesFindNothing) {
  EXPECT_TRUE(Scan("", kLineSpec, kState.LayerNames).empty());
  EXPECT_TRUE(Scan("\xA8", kLineSpec, kState.LayerNames).empty());
  EXPECT_TRUE(Scan("\xA8\x80", kLineSpec, kState.LayerNames).empty());
}

TEST(RecordScanner, TagAtTheFirstByteIsFound) {
  const std::string image = PlotBuilder().Line(0, 1, 2, 3, 4).Bytes();
  EXPECT_EQ(Scan(image, kLineSpec, kState.LayerNames), (std::vector<Hit>{{0, "0"}}));
}

TEST(RecordScanner, RecordMustEndInsideTheImage) {
  // Tag at 0 needs offsets up to 11: 12 bytes convert, 11 do not.
  EXPECT_EQ(Scan(std::string("\xA8\x80") + std::string(10, '\0'), kLineSpec, kState.LayerNames).size(), 1u);
  EXPECT_TRUE(Scan(std::string("\xA8\x80") + std::string(9, '\0'), kLineSpec, kState.LayerNames).empty());
  // A kind byte as the last byte never starts a record, whatever the last offset.
  constexpr ScanPlan shortSpec{0, kLineKind, kLineKind, 1};
  EXPECT_TRUE(Scan(std::string_view("\x00\xA8", 2), shortSpec, kState.LayerNames).empty());
  EXPECT_EQ(Scan(std::string("\x00\xA8\x80", 3), shortSpec, kState.LayerNames), (std::vector<Hit>{{1, "0"}}));
}

TEST(RecordScanner, EveryPositionIsExaminedAlsoInsideRecords) {
  // A8 80 A8 80 A8 80 ... : a tag at every second byte.
  std::string image;
  for (int i = 0; i < 10; ++i) image += "\xA8\x80";
  const auto hits = Scan(image, kLineSpec, kState.LayerNames);
  // Records at 0, 2, 4, 6, 8 fit (p + 11 < 20).
  ASSERT_EQ(hits.size(), 5u);
  for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].p, 2 * i);
}

TEST(RecordScanner, TwoKindsAndAStartPosition) {
  const std::string image =
      PlotBuilder().Circle(0, 1, 2, 3).Circle(0, 1, 2, 3, 0x7F).Circle(0, 1, 2, 3).Bytes();
  constexpr ScanPlan circles{0, kCircleKind, kCircleKind2, kCircleLastOffset};
  EXPECT_EQ(Scan(image, circles, kState.LayerNames), (std::vector<Hit>{{0, "0"}, {10, "0"}, {20, "0"}}));
  constexpr ScanPlan from10{10, kCircleKind, kCircleKind2, kCircleLastOffset};
  EXPECT_EQ(Scan(image, from10, kState.LayerNames), (std::vector<Hit>{{10, "0"}, {20, "0"}}));
  constexpr ScanPlan from11{11, kCircleKind, kCircleKind2, kCircleLastOffset};
  EXPECT_EQ(Scan(image, from11, kState.LayerNames), (std::vector<Hit>{{20, "0"}}));
}

TEST(RecordScanner, CommonLayerRule) {
  PlotBuilder b;
  b.Line(0, 0, 0, 0, 0);                   // 0: before every layer select: "0"
  b.LayerSelect(3).Line(0, 0, 0, 0, 0);    // 16: "Bottom"
  b.LayerSelect(0).Line(0, 0, 0, 0, 0);    // 32: 0 changes nothing
  b.LayerSelect(16).Line(0, 0, 0, 0, 0);   // 48: 16 changes nothing (slot 16 not read)
  b.LayerSelect(255).Line(0, 0, 0, 0, 0);  // 64: nor 255
  b.LayerSelect(1).Line(0, 0, 0, 0, 0);    // 80: blanks of the name kept
  b.LayerSelect(2).Line(0, 0, 0, 0, 0);    // 96: empty entry gives "0"
  b.LayerSelect(16).Line(0, 0, 0, 0, 0);   // 112: still "0"
  b.LayerSelect(15).Line(0, 0, 0, 0, 0);   // 128: "Last15"
  EXPECT_EQ(Scan(b.Bytes(), kLineSpec, kState.LayerNames), (std::vector<Hit>{{0, "0"},
                                                                             {16, "Bottom"},
                                                                             {32, "Bottom"},
                                                                             {48, "Bottom"},
                                                                             {64, "Bottom"},
                                                                             {80, "TOP   "},
                                                                             {96, "0"},
                                                                             {112, "0"},
                                                                             {128, "Last15"}}));
}

TEST(RecordScanner, LayerSelectInsideDataSwitchesTheLayer) {
  // A line whose x2 word is A9 80 and y2 word 00 03: a layer select for layer 3
  // at offset 8 of the line, which takes effect for the next record only.
  const std::string image = PlotBuilder().Line(0, 0, 0, 0x80A9, 0x0300).Line(0, 0, 0, 0, 0).Bytes();
  EXPECT_EQ(Scan(image, kLineSpec, kState.LayerNames), (std::vector<Hit>{{0, "0"}, {12, "Bottom"}}));
}

TEST(RecordScanner, FixedLayerRule) {
  PlotBuilder b;
  b.Line(0, 0, 0, 0, 0).LayerSelect(0).Line(0, 0, 0, 0, 0).LayerSelect(3).Line(0, 0, 0, 0, 0);
  FixedLayerRule layer("Poligon");
  std::vector<Hit> hits;
  ScanRecords(b.Bytes(), kLineSpec, layer, [&](std::size_t p, std::string_view name) {
    hits.push_back({p, std::string(name)});
  });
  EXPECT_EQ(hits, (std::vector<Hit>{{0, "0"}, {16, "Poligon"}, {32, "Poligon"}}));
}

// The jumping walk against the plain walk, position by position, on random
// bytes rich in 80, A8 and A9 (layer numbers 1 to 3 among them), over the
// whole image and over ranges of it: long enough for the walk's blocks of
// sixteen positions, with a range's ends and the image's end anywhere in one.
TEST(RecordScanner, SameAsThePlainWalkOnRandomBytes) {
  std::mt19937 random(12345);
  const std::uint8_t alphabet[] = {0x80, 0x80, 0xA8, 0xA9, 0x01, 0x02, 0x03, 0x00, 0x7F};
  for (int round = 0; round < 600; ++round) {
    std::string image(random() % (round < 300 ? 80 : 300), '\0');
    for (char& c : image) c = static_cast<char>(alphabet[random() % sizeof alphabet]);
    const std::size_t start = random() % 3 == 0 ? 29 : 0;
    const std::size_t last = round % 2 ? 11 : 3;
    const ScanPlan plan{start, kLineKind, 0x7F, last};
    ScanRange range;
    if (round % 3 == 1 && !image.empty()) {
      range.begin = random() % image.size();
      range.end = range.begin + random() % (image.size() - range.begin + 1);
    }

    std::vector<Hit> expected;
    std::string current = "0";
    for (std::size_t p = std::max(start, range.begin); p < image.size() && p < range.end; ++p) {
      if (p + 1 >= image.size()) continue;
      const auto k = static_cast<std::uint8_t>(image[p]);
      const bool tag = static_cast<std::uint8_t>(image[p + 1]) == 0x80;
      if (tag && k == 0xA9 && p + 3 < image.size()) {
        const auto n = static_cast<std::uint8_t>(image[p + 3]);
        if (n >= 1 && n <= 15) current = kState.LayerNames[n].name;
      }
      if (current.empty()) current.push_back('0');
      if (tag && (k == 0xA8 || k == 0x7F) && p + last < image.size()) {
        expected.push_back({p, current});
      }
    }
    CommonLayerRule layer(kState.LayerNames);
    std::vector<Hit> hits;
    ScanRecords(image, plan, range, layer, [&](std::size_t p, std::string_view name) {
      hits.push_back({p, std::string(name)});
    });
    ASSERT_EQ(hits, expected) << "round " << round << ", range " << range.begin << " to " << range.end;
  }
}

}  // namespace
}  // namespace quernel::test
