// The drawing made on threads: the same drawing as the document read whole
// on one thread, whatever lies on the seams between the tasks, in either
// code page; and the output limit still holds for the whole document.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "draw/draw_plot.h"
#include "open/open_plot.h"
#include "save/document.h"
#include "save/output_limit.h"
#include "support/plot_builder.h"
#include "support/random_plot.h"

namespace quernel::draw {
namespace {

ConversionState StateOf(std::string bytes) {
  return OpenPlot(LoadPlotBytes(std::move(bytes)), FontSettings{"romans", 0.75, 1.0}).state;
}

// Exactly the same drawing: shapes, rings point for point, texts, extents.
void ExpectSameDrawing(const Drawing& got, const Drawing& want) {
  ASSERT_EQ(got.Shapes().size(), want.Shapes().size());
  for (std::size_t s = 0; s < want.Shapes().size(); ++s) {
    const Drawing::Shape& a = got.Shapes()[s];
    const Drawing::Shape& b = want.Shapes()[s];
    ASSERT_EQ(a.kind, b.kind) << "shape " << s;
    ASSERT_EQ(a.colour, b.colour) << "shape " << s;
    ASSERT_EQ(a.count, b.count) << "shape " << s;
    ASSERT_EQ(got.Layers()[a.layer].name, want.Layers()[b.layer].name) << "shape " << s;
    if (a.kind == Drawing::Kind::Text) {
      const Text& x = got.TextAt(a.first);
      const Text& y = want.TextAt(b.first);
      ASSERT_EQ(x.at, y.at) << "shape " << s;
      ASSERT_EQ(x.height, y.height) << "shape " << s;
      ASSERT_EQ(x.rotation, y.rotation) << "shape " << s;
      ASSERT_EQ(x.widthFactor, y.widthFactor) << "shape " << s;
      ASSERT_EQ(x.characters, y.characters) << "shape " << s;
      continue;
    }
    for (std::size_t r = 0; r < a.count; ++r) {
      const auto x = got.Ring(a.first + r);
      const auto y = want.Ring(b.first + r);
      ASSERT_TRUE(std::equal(x.begin(), x.end(), y.begin(), y.end())) << "shape " << s << ", ring " << r;
    }
  }
  ASSERT_EQ(got.Layers().size(), want.Layers().size());
  for (std::size_t k = 0; k < want.Layers().size(); ++k) {
    EXPECT_EQ(got.Layers()[k].name, want.Layers()[k].name) << "layer " << k;
    EXPECT_EQ(got.Layers()[k].colour, want.Layers()[k].colour) << "layer " << k;
  }
  EXPECT_EQ(got.Extents().minX, want.Extents().minX);
  EXPECT_EQ(got.Extents().minY, want.Extents().minY);
  EXPECT_EQ(got.Extents().maxX, want.Extents().maxX);
  EXPECT_EQ(got.Extents().maxY, want.Extents().maxY);
  EXPECT_EQ(got.Size(), want.Size());
}

TEST(ParallelDrawing, SameDrawingAsOneThread) {
  struct Case {
    unsigned threads;
    std::size_t chunkSize;
    bool utf8;
  };
  const Case cases[] = {{2, 7, false}, {4, 1, true}, {3, 64, true}, {8, 1000, false}};
  std::mt19937 random(11);
  for (int round = 0; round < 8; ++round) {
    const ConversionState state = StateOf(test::RandomPlot(random, 300));
    for (const Case& c : cases) {
      DrawOptions serial;
      serial.save.document.utf8 = c.utf8;
      const DrawnPlot want = DrawPlot(state, serial);
      ASSERT_FALSE(want.drawing.Empty());
      DrawOptions parallel = serial;
      parallel.save.threads = c.threads;
      parallel.save.chunkSize = c.chunkSize;
      const DrawnPlot got = DrawPlot(state, parallel);
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << c.threads << " threads, chunks of "
                                      << c.chunkSize << (c.utf8 ? ", UTF-8" : ", 1251"));
      EXPECT_TRUE(got.complete);
      ExpectSameDrawing(got.drawing, want.drawing);
    }
  }
}

// The limit is the whole document's: one byte under its size stops the
// drawing, its size passes; and packed tags, whose document grows with the
// square of the plot, end at the limit.
TEST(ParallelDrawing, OutputLimitHoldsForTheWholeDocument) {
  std::mt19937 random(5);
  const ConversionState state = StateOf(test::RandomPlot(random, 400));
  for (const bool utf8 : {false, true}) {
    DrawOptions options;
    options.save = {4, 16, {.utf8 = utf8}};
    const std::uintmax_t size = BuildDocument(state, options.save).size();
    options.outputLimit = size - 1;
    EXPECT_THROW(DrawPlot(state, options), OutputLimitExceeded) << utf8;
    options.outputLimit = size;
    EXPECT_FALSE(DrawPlot(state, options).drawing.Empty()) << utf8;
  }

  std::string packed = test::PlotBuilder().Header(0, 0, 1, 1, 3, 1).Bytes();
  for (int i = 0; i < 100000; ++i) packed += "\xA3\x80";
  DrawOptions options;
  options.save.threads = 4;
  options.outputLimit = std::uintmax_t{8} << 20;
  EXPECT_THROW(DrawPlot(StateOf(packed), options), OutputLimitExceeded);
}

}  // namespace
}  // namespace quernel::draw
