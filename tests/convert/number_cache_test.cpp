// The number texts that a context works out up front must be the very texts
// it would write without them, for every plot word and width byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "convert/conversion_state.h"
#include "convert/converters.h"
#include "support/plot_builder.h"

namespace quernel {
namespace {

using Cache = ConvertContext::NumberCache;
using Converter = void (*)(const ConvertContext&, std::string&);

// Compares the number texts written with the cache on against those worked out with it off. The
// parameter is the drawing scale, so each parameterised test runs once for each of four scales.
// They go through the word and width ranges directly and check that appending keeps earlier text.
// Two further tests cover when a context chooses the cache by itself, and whether all eight
// converters write the same bytes either way.
class NumberCacheTest : public testing::TestWithParam<double> {};

TEST_P(NumberCacheTest, EveryWordAndWidthGivesTheUncachedText) {
  ConversionState state;
  state.DrawingScale = GetParam();
  const ConvertContext cached(state, Cache::kOn);
  const ConvertContext uncached(state, Cache::kOff);
  // Without these two checks a context that ignored its option would be compared with its own
  // kind, and the loops would pass without testing anything.
  ASSERT_TRUE(cached.cached());
  ASSERT_FALSE(uncached.cached());

  std::string fromCache;
  std::string computed;
  // The counter is wider than the plot word on purpose. A 16-bit one would wrap from 0xFFFF to 0
  // and the loop would never end.
  for (unsigned word = 0; word <= 0xFFFF; ++word) {
    // Both calls append, so the strings are emptied each time; otherwise every comparison would
    // carry all earlier texts.
    fromCache.clear();
    computed.clear();
    cached.AppendScaledWord(fromCache, static_cast<std::uint16_t>(word));
    uncached.AppendScaledWord(computed, static_cast<std::uint16_t>(word));
    // ASSERT stops at the first wrong word, where EXPECT could report up to 65536 failures.
    ASSERT_EQ(fromCache, computed) << "plot word " << word;
  }
  for (unsigned width = 0; width <= 0xFF; ++width) {
    fromCache.clear();
    computed.clear();
    cached.AppendWidth(fromCache, static_cast<std::uint8_t>(width));
    uncached.AppendWidth(computed, static_cast<std::uint8_t>(width));
    ASSERT_EQ(fromCache, computed) << "width byte " << width;
  }
}

// Appending copies: what stood in the string before stays.
TEST_P(NumberCacheTest, AppendsAfterWhatIsThere) {
  ConversionState state;
  state.DrawingScale = GetParam();
  const ConvertContext cached(state, Cache::kOn);
  // The strings start with "x" so that an overwrite would be seen. At scale 0.025 the word 65535
  // counts as -1, which makes the whole text "x", "0", "0", "-0.025" without gaps.
  std::string out = "x";
  cached.AppendScaledWord(out, 0);
  cached.AppendWidth(out, 0);
  cached.AppendScaledWord(out, 65535);
  std::string expected = "x";
  ConvertContext(state, Cache::kOff).AppendScaledWord(expected, 0);
  ConvertContext(state, Cache::kOff).AppendWidth(expected, 0);
  ConvertContext(state, Cache::kOff).AppendScaledWord(expected, 65535);
  EXPECT_EQ(out, expected);
}

// The four scales of the open command: PC-CARDS and PC-CAPS, inch and millimetres.
INSTANTIATE_TEST_SUITE_P(DrawingScales, NumberCacheTest, testing::Values(0.025, 0.01, 0.25, 0.1));

// A batch of small files must not pay for the cache; a large image gets it.
TEST(NumberCacheChoice, OnlyLargeImagesGetTheCache) {
  ConversionState state;
  state.DrawingScale = 0.025;
  // One byte below the limit must stay uncached, and the single byte added next reaches it, so the
  // limit itself counts as large.
  state.PlotImage.assign(ConvertContext::kCacheMinimumImage - 1, '\0');
  EXPECT_FALSE(ConvertContext(state).cached());
  state.PlotImage.push_back('\0');
  EXPECT_TRUE(ConvertContext(state).cached());
  // The image is now large enough, yet an explicit kOff wins over the size.
  EXPECT_FALSE(ConvertContext(state, Cache::kOff).cached());
}

// Every converter writes the same bytes through either path.
TEST(NumberCacheChoice, ConvertersWriteTheSameWithAndWithoutTheCache) {
  // Holds at least one record for each converter, with widths of 0 and above, and words on both
  // sides of 30000, such as 30000 and 30001. A new converter in the list below needs a record here
  // too.
  const std::string image = test::PlotBuilder()
                                .Header(0, 0, 1000, 800, test::kUnitsMillimetre, test::kEditorCards)
                                .LayerEntry("TOP", 1)
                                .CloseLayerTable()
                                .LayerSelect(1)
                                .Line(3, 0, 65535, 30000, 30001)
                                .Circle(0, 100, 200, 50)
                                .Circle(7, 100, 200, 65000, 0x7F)
                                .Arc(1, 0, 0, 100, 0, 0, 100)
                                .Rectangle(255, 1, 2, 3, 4)
                                .FilledRectangle(9, 40000, 2, 3, 12345)
                                .Text(100, 200, 1, 40, 25, "AB,C")
                                .Polygon(2, {0, 0}, {{10, 0}, {10, 10}})
                                .Polyline(4, {5, 5}, {{6, 6}}, 0x7E)
                                .Polyline(0, {7, 7}, {{8, 8}, {9, 9}})
                                .Bytes();
  const Converter converters[] = {ConvertLines,     ConvertCircles,          ConvertArcs,
                                  ConvertRectangles, ConvertFilledRectangles, ConvertTexts,
                                  ConvertPolygons,  ConvertPolylines};
  ConversionState state;
  state.PlotImage = image;
  // The image is not opened here, so its layer table does not fill the state. Layer name and font
  // are set by hand.
  state.LayerNames[1].name = "TOP   ";
  state.font = {"romans", 0.75, 1.0};
  for (const double scale : {0.025, 0.01, 0.25, 0.1}) {
    // Has to be set before the two contexts are built, which are new for each scale.
    state.DrawingScale = scale;
    const ConvertContext cached(state, Cache::kOn);
    const ConvertContext uncached(state, Cache::kOff);
    for (const Converter convert : converters) {
      std::string fromCache;
      std::string computed;
      convert(cached, fromCache);
      convert(uncached, computed);
      // Two empty outputs would be equal as well, so this makes sure that the converter found
      // something to write.
      EXPECT_FALSE(computed.empty());
      EXPECT_EQ(fromCache, computed) << "scale " << scale;
    }
  }
}

}  // namespace
}  // namespace quernel
