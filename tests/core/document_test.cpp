#include "save/document.h"

#include <gtest/gtest.h>

#include "dxf/cp1251.h"
#include "open/open_plot.h"
#include "support/convert_to_text.h"
#include "support/plot_builder.h"

namespace quernel {
namespace {

using test::PlotBuilder;

std::string Pairs(std::initializer_list<std::pair<int, std::string_view>> pairs) {
  std::string text;
  for (const auto& [code, value] : pairs) {
    text += std::to_string(code) + "\r\n" + std::string(value) + "\r\n";
  }
  return text;
}

// The frame of every document, around the declared header variables, the
// plot's layers, the font name and the style's name.
std::string Head(std::string_view layers, std::string_view font, std::string_view declared = "",
                 std::string_view style = "ANT08") {
  return Pairs({{0, "SECTION"}, {2, "HEADER"}}) + std::string(declared) +
         Pairs({{9, "$TEXTSTYLE"}, {7, style}, {9, "$CELTYPE"},
                {6, "BYLAYER"}, {9, "$CECOLOR"}, {62, "256"}, {0, "ENDSEC"}, {0, "SECTION"},
                {2, "TABLES"}, {0, "TABLE"}, {2, "LTYPE"}, {70, "1"}, {0, "LTYPE"},
                {2, "CONTINUOUS"}, {70, "64"}, {3, "Solid Line"}, {72, "65"}, {73, "0"},
                {40, "0.0"}, {0, "ENDTAB"}, {0, "TABLE"}, {2, "LAYER"}, {70, "8"}}) +
         std::string(layers) +
         Pairs({{0, "LAYER"}, {2, "Text"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"},
                {0, "LAYER"}, {2, "Poligon"}, {70, "0"}, {62, "101"}, {6, "CONTINUOUS"},
                {0, "ENDTAB"}, {0, "TABLE"}, {2, "STYLE"}, {70, "15"}, {0, "STYLE"},
                {2, style}, {70, "0"}, {40, "0.0"}, {41, "1.0"}, {50, "0.0"},
                {71, "0"}, {42, "3.0"}, {3, font}, {0, "ENDTAB"}, {0, "ENDSEC"},
                {0, "SECTION"}, {2, "ENTITIES"}});
}

const std::string kTail = Pairs({{0, "ENDSEC"}, {0, "EOF"}});

const std::string kDeclared1251 = Pairs({{9, "$ACADVER"}, {1, "AC1009"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1251"},
                                         {9, "$INSUNITS"}, {70, "4"}, {9, "$MEASUREMENT"}, {70, "1"}});

ConversionState Opened(const std::string& bytes, FontSettings font) {
  return OpenPlot(LoadPlotBytes(bytes), font).state;
}

TEST(BuildDocument, BeforeAnyOpenWritesTheEmptyFrame) {
  EXPECT_EQ(BuildDocument(ConversionState{}), Head("", "") + kTail);
}

TEST(BuildDocument, PutsThePlotLayersBeforeTheFixedOnes) {
  const ConversionState state = Opened(PlotBuilder()
                                           .Header(0, 0, 0, 0, 3, 1)
                                           .LayerEntry("TOP   ", 1)
                                           .LayerEntry("BOTTOM", 2)
                                           .CloseLayerTable()
                                           .Bytes(),
                                       FontSettings{"romans", 0.75, 1});
  const std::string layers = test::WrittenLayerEntries(state.PlotImage);
  EXPECT_EQ(BuildDocument(state), Head(layers, "romans") + kTail);
  EXPECT_EQ(layers.substr(0, 21), "0\r\nLAYER\r\n2\r\nTOP   \r\n");
}

TEST(BuildDocument, TurnsEveryCommaIntoAPoint) {
  const ConversionState state = Opened(
      PlotBuilder().Header(0, 0, 0, 0, 3, 1).LayerEntry("A,B,C ", 1).CloseLayerTable().Bytes(),
      FontSettings{"my,font", 0.75, 1});
  const std::string document = BuildDocument(state);
  EXPECT_EQ(document.find(','), std::string::npos);
  EXPECT_NE(document.find("\r\nA.B.C \r\n"), std::string::npos);
  EXPECT_NE(document.find("\r\n3\r\nmy.font\r\n0\r\nENDTAB\r\n"), std::string::npos);
}

TEST(BuildDocument, KeepsLineBreaksOfTheFontNameOutOfTheDocument) {
  ConversionState state;
  state.font.TextFontName = "a\r\n0\r\nLINE";
  EXPECT_EQ(BuildDocument(state), Head("", "a  0  LINE") + kTail);
}

TEST(BuildDocument, KeepsZeroBytesOfNames) {
  ConversionState state;
  state.font.TextFontName = std::string("x\0y", 3);
  EXPECT_EQ(BuildDocument(state), Head("", std::string("x\0y", 3)) + kTail);
}

// Version, code page and units named, so that readers decode the texts and
// scale the drawing without being told; and the style named after a font
// whose name can be a table name, for readers that choose their font by the
// style's name. Nothing else changes.
TEST(BuildDocument, DeclaresVersionCodePageAndUnits) {
  ConversionState state;
  state.font.TextFontName = "romans";
  EXPECT_EQ(BuildDocument(state, {.document = {.declare = true}}),
            Head("", "romans", kDeclared1251, "romans") + kTail);
  EXPECT_EQ(BuildDocument(state, {.document = {.declare = false}}), Head("", "romans") + kTail);
  state.font.TextFontName = "Arial Cyr";
  EXPECT_EQ(BuildDocument(state, {.document = {.declare = true}}), Head("", "Arial Cyr", kDeclared1251) + kTail);
}

// A UTF-8 document names no 1251 code page; every byte of the document is
// converted, the font name's included, and 98, which has no character, is U+FFFD.
TEST(BuildDocument, WritesUtf8OnRequest) {
  ConversionState state;
  state.font.TextFontName = "\xC0\xFF\xA8\x98,";
  const std::string declared = Pairs({{9, "$ACADVER"}, {1, "AC1009"}, {9, "$INSUNITS"}, {70, "4"},
                                      {9, "$MEASUREMENT"}, {70, "1"}});
  const std::string font = "\xD0\x90\xD1\x8F\xD0\x81\xEF\xBF\xBD.";
  EXPECT_EQ(BuildDocument(state, {.document = {.declare = true, .utf8 = true}}), Head("", font, declared) + kTail);
  EXPECT_EQ(BuildDocument(state, {.document = {.utf8 = true}}), Head("", font) + kTail);
}

// The font name is taken as the user typed it (UTF-8): a UTF-8 document
// carries it whole, a 1251 one as far as the code page spells it.
TEST(BuildDocument, WritesTheFontNameAsTypedInTheDocumentsCodePage) {
  struct Case {
    const char* what;
    std::string typed;
    std::string in1251;
    std::string inUtf8;
  };
  const Case cases[] = {
      {"letters 1251 lacks", "Gr\xC3\xBC\xC3\x9F" "e", "Gr??e", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"Cyrillic", "\xD0\x9C\xD0\xB8\xD1\x80", "\xCC\xE8\xF0", "\xD0\x9C\xD0\xB8\xD1\x80"},
      {"signs beyond the BMP", "a\xF0\x9F\x98\x80" "b", "a?b", "a\xF0\x9F\x98\x80" "b"},
      {"bytes that are no UTF-8 count as 1251", "\xC0\xFF", "\xC0\xFF", "\xD0\x90\xD1\x8F"},
      {"an overlong sequence is no UTF-8", "\xC0\xAF", "\xC0\xAF", "\xD0\x90\xD0\x87"},
      {"commas and line breaks as ever", "a,\xC3\xBC\r\n", "a.?  ", "a.\xC3\xBC  "},
  };
  for (const Case& c : cases) {
    ConversionState state;
    state.font.TextFontName = c.typed;
    EXPECT_EQ(BuildDocument(state), Head("", c.in1251) + kTail) << c.what;
    EXPECT_EQ(BuildDocument(state, {.document = {.declare = true}}), Head("", c.in1251, kDeclared1251) + kTail)
        << c.what;
    // The frame is ASCII: the same in both code pages.
    std::string utf8Frame = Head("", "@@") + kTail;
    utf8Frame.replace(utf8Frame.find("@@"), 2, c.inUtf8);
    EXPECT_EQ(BuildDocument(state, {.document = {.utf8 = true}}), utf8Frame) << c.what;
    // The one-thread save and the one in chunks finish the pieces alike.
    EXPECT_EQ(BuildDocument(state, {.threads = 3, .chunkSize = 7, .document = {.utf8 = true}}), utf8Frame) << c.what;
  }
}

TEST(BuildDocument, TwoBuildsOfOneStateAreIdentical) {
  const ConversionState state =
      Opened(PlotBuilder().Header(0, 0, 0, 0, 3, 1).CloseLayerTable().Line(3, 10, 20, 30, 40).Bytes(),
             FontSettings{"txt", 0.69, 0.85});
  const std::string document = BuildDocument(state);
  EXPECT_EQ(BuildDocument(state), document);
  EXPECT_EQ(document.substr(document.size() - 5), "EOF\r\n");
}

}  // namespace
}  // namespace quernel

namespace quernel {
namespace {

// A document of several pieces, with commas in a layer name and in texts, so
// that pieces end in the middle of everything the comma pass reaches. A small
// image is converted on one thread whatever the options, a large one in chunks
// on several.
ConversionState ManyRecords(int records) {
  PlotBuilder plot;
  plot.Header(0, 0, 0, 0, 3, 1).LayerEntry("A,B,\x8F\xA1", 1).CloseLayerTable().LayerSelect(1);
  for (int i = 0; i < records; ++i) {
    plot.Line(static_cast<std::uint8_t>(i), i % 30000, 7, 300, i % 9000);
    plot.Text(i % 3000, 5, 0, 20, 34, "a,b,,c\x8F\xE0");
    plot.Polyline(1, {1, 2}, {{3, 4}, {5, 6}});
  }
  return Opened(std::move(plot).Bytes(), FontSettings{"f,1", 0.75, 1});
}

class StreamDocumentTest : public testing::TestWithParam<int> {};

TEST_P(StreamDocumentTest, PiecesJoinedAreTheWholeDocument) {
  const ConversionState state = ManyRecords(GetParam());
  std::string streamed;
  std::size_t pieces = 0;
  StreamDocument(
      state,
      [&](std::string_view piece) {
        streamed += piece;
        ++pieces;
      },
      SaveOptions{4});
  const std::string whole = BuildDocument(state);
  EXPECT_GT(pieces, 3u);
  EXPECT_EQ(streamed.size(), whole.size());
  EXPECT_TRUE(streamed == whole);
  EXPECT_EQ(whole.find(','), std::string::npos);
}

// A sink that fails (a full disk) ends the save with its error, also while
// the converters are still running on their threads.
TEST_P(StreamDocumentTest, AFailingSinkEndsTheSave) {
  const ConversionState state = ManyRecords(GetParam());
  int calls = 0;
  EXPECT_THROW(StreamDocument(
                   state,
                   [&](std::string_view) {
                     if (++calls == 2) throw std::runtime_error("disk full");
                   },
                   SaveOptions{4}),
               std::runtime_error);
  EXPECT_EQ(calls, 2);
}

// Declared and UTF-8 documents streamed are the documents built; the UTF-8 one
// is the 1251 one converted, less its code page.
TEST_P(StreamDocumentTest, OptionsReachEveryPiece) {
  const ConversionState state = ManyRecords(GetParam());
  const std::string declared = BuildDocument(state, {.document = {.declare = true}});
  const std::string codePage = "9\r\n$DWGCODEPAGE\r\n3\r\nANSI_1251\r\n";
  std::string expected;
  Cp1251ToUtf8(declared.substr(0, declared.find(codePage)), expected);
  Cp1251ToUtf8(declared.substr(declared.find(codePage) + codePage.size()), expected);
  EXPECT_NE(expected.find("\r\nA.B.\xD0\x9F\xD0\xB1\r\n"), std::string::npos);
  for (const DocumentOptions options : {DocumentOptions{.declare = true}, DocumentOptions{.utf8 = true},
                                        DocumentOptions{.declare = true, .utf8 = true}}) {
    std::string streamed;
    StreamDocument(state, [&](std::string_view piece) { streamed += piece; }, {.threads = 4, .document = options});
    EXPECT_TRUE(streamed == BuildDocument(state, {.document = options})) << options.declare << options.utf8;
  }
  EXPECT_TRUE(BuildDocument(state, {.document = {.declare = true, .utf8 = true}}) == expected);
}

// 12,000 records make an image below a megabyte, 40,000 one above.
INSTANTIATE_TEST_SUITE_P(Sizes, StreamDocumentTest, testing::Values(12000, 40000));

TEST(StreamDocument, TheEmptyDocumentIsOnePiece) {
  std::vector<std::string> pieces;
  StreamDocument(ConversionState{}, [&](std::string_view piece) { pieces.emplace_back(piece); });
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0], BuildDocument(ConversionState{}));
}

}  // namespace
}  // namespace quernel
