// The drawing built from the converters' entities: the same drawing as a
// reader of the saved DXF gets, in either code page; on threads the same as
// on one, whatever lies on the seams between the tasks.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "draw/draw_plot.h"
#include "draw/dxf_reader.h"
#include "draw/parallel_drawing.h"
#include "draw/svg_canvas.h"
#include "open/open_plot.h"
#include "save/document.h"
#include "support/plot_builder.h"
#include "support/random_plot.h"

namespace quernel::draw {
namespace {

ConversionState StateOf(std::string bytes, FontSettings font = {"romans", 0.75, 1.0}) {
  return OpenPlot(LoadPlotBytes(std::move(bytes)), font).state;
}

// What a reader of the saved document gets, read in pieces as they come.
Drawing ReadDocument(const ConversionState& state, const DocumentOptions& document) {
  Drawing drawing;
  DxfReader reader(drawing, document.utf8);
  StreamDocument(state, [&reader](std::string_view piece) { reader.Take(piece); }, SaveOptions{1, 0, document});
  reader.Finish();
  return drawing;
}

// Exactly the same drawing: shapes, rings point for point, texts, extents;
// each shape's layer by name and colour, and with wholeLayerList the list of
// layers too (a reader of the document lists every entry of its LAYER table,
// the builder only the layers entities can lie on).
void ExpectSameDrawing(const Drawing& got, const Drawing& want, bool wholeLayerList = true) {
  ASSERT_EQ(got.Shapes().size(), want.Shapes().size());
  for (std::size_t s = 0; s < want.Shapes().size(); ++s) {
    const Drawing::Shape& a = got.Shapes()[s];
    const Drawing::Shape& b = want.Shapes()[s];
    ASSERT_EQ(a.kind, b.kind) << "shape " << s;
    ASSERT_EQ(a.colour, b.colour) << "shape " << s;
    ASSERT_EQ(a.count, b.count) << "shape " << s;
    ASSERT_EQ(got.Layers()[a.layer].name, want.Layers()[b.layer].name) << "shape " << s;
    ASSERT_EQ(got.Layers()[a.layer].colour, want.Layers()[b.layer].colour) << "shape " << s;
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
  if (wholeLayerList) {
    ASSERT_EQ(got.Layers().size(), want.Layers().size());
  }
  for (std::size_t k = 0; wholeLayerList && k < want.Layers().size(); ++k) {
    EXPECT_EQ(got.Layers()[k].name, want.Layers()[k].name) << "layer " << k;
    EXPECT_EQ(got.Layers()[k].colour, want.Layers()[k].colour) << "layer " << k;
  }
  EXPECT_EQ(got.Extents().minX, want.Extents().minX);
  EXPECT_EQ(got.Extents().minY, want.Extents().minY);
  EXPECT_EQ(got.Extents().maxX, want.Extents().maxX);
  EXPECT_EQ(got.Extents().maxY, want.Extents().maxY);
  EXPECT_EQ(got.Size(), want.Size());
}

// Every kind of record, layer names with commas and letters above 0x7F,
// texts with commas, control bytes and box-drawing signs, under the fonts
// and document options that change the document.
TEST(DrawingBuilder, SameDrawingAsTheSavedDocumentRead) {
  std::mt19937 random(3);
  const FontSettings fonts[] = {{"romans", 0.75, 1.0}, {"Сё,", 0.8, 1.25}};
  const DocumentOptions documents[] = {{}, {.declare = true}, {.declare = true, .utf8 = true}, {.utf8 = true}};
  test::PlotBuilder texts;
  texts.Header(0, 0, 4000, 3000, test::kUnitsMillimetre, test::kEditorCards)
      .LayerEntry("Text  ", 1)
      .LayerEntry("\x8F,\xE0\x01  ", 2)
      .CloseLayerTable()
      .LayerSelect(2)
      .Text(100, 200, 1, 40, 25, "a,b\x01\x8F\xB3\xC4\xE0\xFF")
      .Circle(1, 10, 20, 5)
      .LayerSelect(1)
      .Text(300, 200, 3, 40, 43, "ok");
  for (int round = 0; round < 6; ++round) {
    const std::string plot = round == 0 ? texts.Bytes() : test::RandomPlot(random, 300);
    for (const FontSettings& font : fonts) {
      const ConversionState state = StateOf(plot, font);
      const DrawnPlot built = DrawPlot(state);
      ASSERT_TRUE(built.complete);
      for (const DocumentOptions& document : documents) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", font " << font.TextFontName
                                        << (document.utf8 ? ", UTF-8" : ", 1251")
                                        << (document.declare ? ", declared" : ""));
        ExpectSameDrawing(built.drawing, ReadDocument(state, document), false);
      }
    }
  }
}

TEST(DrawingBuilder, BudgetStopsTheDrawing) {
  std::mt19937 random(9);
  const ConversionState state = StateOf(test::RandomPlot(random, 400));
  const DrawnPlot whole = DrawPlot(state);
  DrawOptions options;
  options.budget = whole.drawing.Size() / 2;
  options.threads = 4;
  const DrawnPlot cut = DrawPlot(state, options);
  EXPECT_FALSE(cut.complete);
  // It stops at the first shape past the budget.
  EXPECT_LT(cut.drawing.Size(), whole.drawing.Size());
  EXPECT_GE(cut.drawing.Size() + 200, options.budget);
  options.budget = whole.drawing.Size();
  EXPECT_TRUE(DrawPlot(state, options).complete);
}

// Packed polygon tags: every list runs to the file's end, of one point
// again and again, and makes no shape. The vertices handed over count
// against the budget all the same, so that the drawing stops at it rather
// than going through the square of the file drawing nothing.
TEST(DrawingBuilder, BudgetCountsVerticesThatMakeNoShape) {
  std::string bytes = test::PlotBuilder().Header(0, 0, 1, 1, 3, 1).Bytes();
  for (int i = 0; i < 2000; ++i) bytes += "\xA3\x80";
  const ConversionState state = StateOf(bytes);
  // About 2000 lists of 500 vertices on average.
  const DrawnPlot whole = DrawPlot(state);
  EXPECT_TRUE(whole.complete);
  EXPECT_TRUE(whole.drawing.Empty());
  for (const unsigned threads : {1u, 4u}) {
    DrawOptions options;
    options.budget = 100000;
    options.threads = threads;
    EXPECT_FALSE(DrawPlot(state, options).complete) << threads << " threads";
    options.budget = 2000000;
    EXPECT_TRUE(DrawPlot(state, options).complete) << threads << " threads";
  }
}

// The extents on threads are held to the budget of all their tasks
// together, as one builder holds the whole drawing to it.
TEST(DrawingBuilder, BudgetStopsTheExtentsOnThreads) {
  std::mt19937 random(9);
  const ConversionState state = StateOf(test::RandomPlot(random, 400));
  const Drawing whole = DrawPlot(state).drawing;
  for (const std::size_t chunk : {std::size_t{16}, std::size_t{1000}}) {
    DrawOptions options;
    options.threads = 4;
    options.chunkSize = chunk;
    options.budget = whole.Weighed(1) - 1;
    EXPECT_FALSE(DrawnExtents(state, options).complete) << chunk;
    options.budget = whole.Weighed(1);
    const DrawnBox box = DrawnExtents(state, options);
    EXPECT_TRUE(box.complete) << chunk;
    EXPECT_EQ(box.extents.maxX, whole.Extents().maxX) << chunk;
    EXPECT_EQ(box.extents.minY, whole.Extents().minY) << chunk;
  }
}

// Each task of the test below: a quarter of a million circles, counted.
constexpr int kCirclesATask = 250000;
std::atomic<int> circlesHanded = 0;

void ManyCircles(const ConvertContext&, const ScanRange&, EntitySink& sink) {
  for (int k = 0; k < kCirclesATask; ++k) {
    sink.Circle("BOARD", 100, 100, 10);
    ++circlesHanded;
  }
}

// Tasks on threads that each stay within the budget but together pass it:
// once what they have made passes it, none goes on to its end, as their
// drawings joined would pass it all the same (1 MB of packed circle tags
// took seconds on 15 threads where it took a third of one on one).
TEST(ParallelDrawing, TasksStopOnceWhatTheyMadeTogetherPassesTheBudget) {
  const ConversionState state = StateOf(test::PlotBuilder().Header(0, 0, 1000, 1000, 3, 1).Bytes());
  const ConvertContext context(state.PlotImage, state.DrawingScale, state.LayerNames, state.font);
  const LayerColours colours(state);
  Drawing one;
  DrawingBuilder builder(one, context.numbers(), colours);
  ManyCircles(context, {}, builder);
  const std::size_t aTask = one.Weighed(1);
  const std::vector<EntityTask> tasks(16, EntityTask{ManyCircles, {}});
  circlesHanded = 0;
  Drawing drawing;
  EXPECT_THROW(BuildInParallel(context, colours, tasks, 4, drawing, DrawingBuilder::kNoBudget, aTask * 5 / 2, 1),
               DrawingFull);
  // The four tasks begun at once would each have gone to its end.
  EXPECT_LT(circlesHanded, 4 * kCirclesATask);
}

TEST(ParallelDrawing, SameDrawingAsOneThread) {
  struct Case {
    unsigned threads;
    std::size_t chunkSize;
  };
  const Case cases[] = {{2, 7}, {4, 1}, {3, 64}, {8, 1000}};
  std::mt19937 random(11);
  for (int round = 0; round < 8; ++round) {
    const ConversionState state = StateOf(test::RandomPlot(random, 300));
    const DrawnPlot want = DrawPlot(state);
    ASSERT_FALSE(want.drawing.Empty());
    for (const Case& c : cases) {
      DrawOptions parallel;
      parallel.threads = c.threads;
      parallel.chunkSize = c.chunkSize;
      const DrawnPlot got = DrawPlot(state, parallel);
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << c.threads << " threads, chunks of "
                                      << c.chunkSize);
      EXPECT_TRUE(got.complete);
      ExpectSameDrawing(got.drawing, want.drawing);
    }
  }
}

// A picture written as it is drawn, in parts small enough that every shape
// meets a seam, is the picture of the whole drawing; its extents, made on
// threads while letting go of the shapes, are the whole drawing's.
TEST(DrawingInParts, SameSvgAsTheWholeDrawing) {
  std::mt19937 random(17);
  for (int round = 0; round < 6; ++round) {
    const ConversionState state = StateOf(test::RandomPlot(random, 300));
    const Drawing whole = DrawPlot(state).drawing;
    DrawOptions threads;
    threads.threads = 4;
    threads.chunkSize = 16;
    const Box extents = DrawnExtents(state, threads).extents;
    EXPECT_EQ(extents.minX, whole.Extents().minX);
    EXPECT_EQ(extents.minY, whole.Extents().minY);
    EXPECT_EQ(extents.maxX, whole.Extents().maxX);
    EXPECT_EQ(extents.maxY, whole.Extents().maxY);
    for (const std::size_t partSize : {std::size_t{1}, std::size_t{50}, kDrawingPart}) {
      std::string streamed;
      std::size_t pieces = 0;
      SvgWriter svg(ViewBox(extents), {Paper::Black}, [&](std::string_view piece) {
        streamed += piece;
        ++pieces;
      });
      std::size_t parts = 0;
      DrawInParts(
          state,
          [&](const Drawing& part) {
            EXPECT_LE(part.Size(), partSize + 2000) << "round " << round;
            svg.Paint(part);
            ++parts;
          },
          partSize);
      svg.Finish();
      EXPECT_EQ(streamed, SvgPicture(whole, {Paper::Black})) << "round " << round << ", parts of " << partSize;
      if (partSize == 1) {
        EXPECT_GT(parts, 100u);
      }
      EXPECT_GE(pieces, 1u);
    }
  }
}

// Within a budget the extents are made on this thread, of a drawing that
// keeps no points and makes no UTF-8 of its texts: the whole drawing's box,
// and its weight, to which the budget holds it exactly.
TEST(DrawnExtents, WithinABudgetAreTheWholeDrawings) {
  std::mt19937 random(23);
  std::vector<std::pair<std::string, std::string>> plots;
  for (int round = 0; round < 3; ++round) plots.emplace_back("random", test::RandomPlot(random, 300));
  test::PlotBuilder text;  // a text past everything else, its letters two bytes each in UTF-8
  text.Header(0, 0, 1000, 800, test::kUnitsMillimetre, test::kEditorCards).CloseLayerTable();
  text.Line(1, 0, 0, 10, 10).Text(5, 5, 1, 40, 0, "\x8f\xe0\xa8\xa2\xa5\xe2 \xac\xa8\xe0");
  plots.emplace_back("a text", text.Bytes());
  test::PlotBuilder ring;  // a wide circle: a band of arcs
  ring.Header(0, 0, 1000, 800, test::kUnitsMillimetre, test::kEditorCards).CloseLayerTable();
  ring.Line(1, 400, 400, 410, 410).Circle(60, 300, 300, 250);
  plots.emplace_back("a ring", ring.Bytes());
  for (const auto& [name, bytes] : plots) {
    const ConversionState state = StateOf(bytes);
    const Drawing whole = DrawPlot(state).drawing;
    for (const std::size_t perPoint : {std::size_t{1}, kSvgPointBytes}) {
      const std::size_t weight = whole.Weighed(perPoint);
      for (const std::size_t budget : {weight, weight - 1}) {
        DrawOptions bounded;
        bounded.budget = budget;
        bounded.perPoint = perPoint;
        const DrawnBox box = DrawnExtents(state, bounded);
        SCOPED_TRACE(testing::Message()
                     << name << ", " << perPoint << " a point, budget " << budget << " of " << weight);
        EXPECT_EQ(box.complete, budget == weight);
        if (!box.complete) continue;
        EXPECT_EQ(box.extents.minX, whole.Extents().minX);
        EXPECT_EQ(box.extents.minY, whole.Extents().minY);
        EXPECT_EQ(box.extents.maxX, whole.Extents().maxX);
        EXPECT_EQ(box.extents.maxY, whole.Extents().maxY);
      }
    }
  }
}

}  // namespace
}  // namespace quernel::draw
