// Files no editor writes: too short, nothing but tags, records cut off by the
// end of the file. Each must either convert or be refused with a clear error;
// the sanitizer build (with _GLIBCXX_ASSERTIONS) catches any read past the end.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dxf/layer_table.h"
#include "open/open_plot.h"
#include "plot/plot_loader.h"
#include "save/conversion_state.h"
#include "save/document.h"
#include "support/plot_builder.h"

namespace quernel {
namespace {

using test::PlotBuilder;

constexpr std::string_view kEntitiesStart = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
constexpr std::string_view kDocumentEnd = "0\r\nENDSEC\r\n0\r\nEOF\r\n";

std::string Repeated(std::string_view pair, std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) bytes += pair;
  bytes.resize(size);
  return bytes;
}

std::size_t CountOf(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The ENTITIES section's content; fails the test if the frame around it is broken.
std::string Entities(const std::string& document) {
  const std::size_t start = document.find(kEntitiesStart);
  EXPECT_NE(start, std::string::npos);
  EXPECT_TRUE(document.ends_with(kDocumentEnd));
  if (start == std::string::npos || !document.ends_with(kDocumentEnd)) return {};
  const std::size_t from = start + kEntitiesStart.size();
  return document.substr(from, document.size() - kDocumentEnd.size() - from);
}

// The open and save commands over the bytes: the document, or the load error.
struct Outcome {
  bool loaded = false;
  std::string error;
  std::string entities;
};

Outcome OpenAndSave(const std::string& bytes) {
  Outcome outcome;
  LoadedPlot plot;
  try {
    plot = LoadPlotBytes(bytes);
  } catch (const PlotFileError& error) {
    EXPECT_EQ(error.kind(), PlotFileError::Kind::TooShort);
    outcome.error = error.what();
    return outcome;
  }
  outcome.loaded = true;
  const OpenedPlot opened = OpenPlot(std::move(plot), {"romans", 0.75, 1.0});
  for (const std::string_view separator : {".", ","}) {
    const SummaryTexts t = MakeSummaryTexts(opened.summary, separator);
    for (const std::string* text : {&t.fileSize, &t.Xmin, &t.Ymin, &t.Xmax, &t.Ymax, &t.editor, &t.lines, &t.circles,
                                    &t.arcs, &t.rectangles, &t.filledRectangles, &t.points, &t.texts, &t.polygons}) {
      EXPECT_FALSE(text->empty());
    }
  }
  outcome.entities = Entities(BuildDocument(opened.state));
  return outcome;
}

// The save on a state that holds the bytes directly, as the window's state
// may, whatever their length: loading refuses files shorter than a header.
std::string SaveDirect(const std::string& bytes, double scale = 0.025) {
  ConversionState state;
  state.PlotImage = bytes;
  state.DrawingScale = scale;
  BuildLayerTable(state.PlotImage, state.LayerNames);
  state.font = {"romans", 0.75, 1.0};
  return Entities(BuildDocument(state));
}

// Files shorter than the header are refused with a message that says so;
// from 15 bytes on (the editor code at offset 14 is there) a file loads.
TEST(HostileFiles, ShortFilesAreRefusedOrConverted) {
  struct Case {
    std::size_t size;
    bool loads;
  };
  for (const Case& c : {Case{0, false}, Case{1, false}, Case{14, false}, Case{15, true},
                        Case{29, true}, Case{30, true}}) {
    for (const std::string_view pair : {std::string_view("\0\0", 2), std::string_view("\xA2\x80"),
                                        std::string_view("\xA8\x80"), std::string_view("\x7E\x80")}) {
      SCOPED_TRACE("size " + std::to_string(c.size) + ", pair " +
                   std::to_string(static_cast<std::uint8_t>(pair[0])));
      const std::string bytes = Repeated(pair, c.size);
      const Outcome outcome = OpenAndSave(bytes);
      EXPECT_EQ(outcome.loaded, c.loads);
      if (!c.loads) {
        EXPECT_NE(outcome.error.find("not a plot file"), std::string::npos) << outcome.error;
        EXPECT_NE(outcome.error.find(std::to_string(c.size) + " bytes"), std::string::npos);
      }
      // The same bytes held directly convert alike, under the scale the header gives.
      const double scale = c.loads ? AnalysePlot(bytes).DrawingScale : 0.025;
      const std::string direct = SaveDirect(bytes, scale);
      if (c.loads) {
        EXPECT_EQ(outcome.entities, direct);
      }
      // The text walk starts at 29 and a text record needs 12 bytes.
      EXPECT_EQ(CountOf(direct, "TEXT\r\n"), 0u);
    }
  }
}

// A record whose last offset is past the end is skipped: in n bytes of A8 80
// the lines start at 0, 2, ... up to n - 12; in 7E 80 every polyline's list
// ends at the next tag, after one listed vertex.
TEST(HostileFiles, FilesOfOnlyTags) {
  constexpr std::size_t kSize = 100;
  const Outcome lines = OpenAndSave(Repeated("\xA8\x80", kSize));
  ASSERT_TRUE(lines.loaded);
  EXPECT_EQ(CountOf(lines.entities, "POLYLINE\r\n"), 45u);
  EXPECT_EQ(CountOf(lines.entities, "VERTEX\r\n"), 90u);

  const Outcome polylines = OpenAndSave(Repeated("\x7E\x80", kSize));
  ASSERT_TRUE(polylines.loaded);
  EXPECT_EQ(CountOf(polylines.entities, "POLYLINE\r\n"), 45u);
  EXPECT_EQ(CountOf(polylines.entities, "VERTEX\r\n"), 3 * 45u);

  // Layer selects everywhere, and an empty layer table (A9 80 at 28): nothing to draw.
  const Outcome selects = OpenAndSave(Repeated("\xA9\x80", kSize));
  ASSERT_TRUE(selects.loaded);
  EXPECT_EQ(selects.entities, "");
}

// A text whose characters run to the end of the file ends there.
TEST(HostileFiles, TextWithoutEndingZero) {
  const std::string bytes = PlotBuilder()
                                .Header(0, 0, 100, 100, test::kUnitsMillimetre, test::kEditorCards)
                                .CloseLayerTable()
                                .Byte(0)
                                .Byte(0)
                                .Text(40, 80, 0, 100, 34, "AB\xA2\x80", false)
                                .Bytes();
  const Outcome outcome = OpenAndSave(bytes);
  ASSERT_TRUE(outcome.loaded);
  EXPECT_NE(outcome.entities.find("\r\n1\r\nAB\xE2\xC0\r\n50\r\n"), std::string::npos) << outcome.entities;
  // The A2 80 among the characters stands 2 bytes before the end: too short for a record.
  EXPECT_EQ(CountOf(outcome.entities, "TEXT\r\n"), 1u);
}

// A vertex list that the file ends in closes with the vertices read so far,
// also when the bytes after the last whole vertex are fewer than four.
TEST(HostileFiles, VertexListWithoutEndMark) {
  for (const std::uint8_t kind : {std::uint8_t{0xA3}, std::uint8_t{0x7E}}) {
    for (const std::size_t tail : {0u, 1u, 2u, 3u}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", tail " + std::to_string(tail));
      const std::string bytes = PlotBuilder()
                                    .Header(0, 0, 100, 100, test::kUnitsInch, test::kEditorCaps)
                                    .CloseLayerTable()
                                    .Byte(0)
                                    .Byte(0)
                                    .VertexRecord(kind, 1, {1, 1}, {{2, 2}, {3, 3}, {4, 4}}, 0)
                                    .Zeros(tail)
                                    .Bytes();
      const Outcome outcome = OpenAndSave(bytes);
      ASSERT_TRUE(outcome.loaded);
      EXPECT_EQ(CountOf(outcome.entities, "POLYLINE\r\n"), 1u);
      // First, three listed, first again.
      EXPECT_EQ(CountOf(outcome.entities, "VERTEX\r\n"), 5u);
      EXPECT_TRUE(outcome.entities.ends_with("SEQEND\r\n"));
    }
  }
}

// Records cut off by the end of the file, one kind at a time, at every length
// short of the whole record: none is written, and nothing is read past the end.
TEST(HostileFiles, RecordsCutOffAtTheEnd) {
  struct Case {
    const char* name;
    std::string record;
  };
  const Case cases[] = {
      {"line", PlotBuilder().Line(1, 1, 2, 3, 4).Bytes()},
      {"circle", PlotBuilder().Circle(1, 1, 2, 3).Bytes()},
      {"arc", PlotBuilder().Arc(1, 0, 0, 1, 0, 0, 1).Bytes()},
      {"rectangle", PlotBuilder().Rectangle(1, 1, 2, 3, 4).Bytes()},
      {"filled rectangle", PlotBuilder().FilledRectangle(1, 1, 2, 3, 4).Bytes()},
      {"text", PlotBuilder().Text(1, 2, 0, 10, 34, "").Bytes().substr(0, 12)},
      {"polygon", PlotBuilder().Polygon(1, {1, 2}, {{3, 4}}, 0).Bytes()},
      {"polyline", PlotBuilder().Polyline(1, {1, 2}, {{3, 4}}, 0).Bytes()},
  };
  const std::string head = PlotBuilder()
                               .Header(0, 0, 100, 100, test::kUnitsMillimetre, test::kEditorCaps)
                               .CloseLayerTable()
                               .Byte(0)
                               .Byte(1)
                               .Bytes();
  for (const Case& c : cases) {
    for (std::size_t length = 1; length < c.record.size(); ++length) {
      SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(length) + " bytes");
      const Outcome outcome = OpenAndSave(head + c.record.substr(0, length));
      ASSERT_TRUE(outcome.loaded);
      EXPECT_EQ(outcome.entities, "");
    }
    const Outcome whole = OpenAndSave(head + c.record);
    EXPECT_NE(whole.entities, "") << c.name;
  }
}

}  // namespace
}  // namespace quernel
