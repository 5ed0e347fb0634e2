// Our own PDF writer: the file's frame as a reader walks it (the offsets of
// its table, the length written after the content), the content's operators
// and numbers, the letters as glyphs of our own fonts, the title's text
// string, and the file handed on in pieces as it is painted.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "draw/literal_deflate.h"
#include "draw/pdf_canvas.h"
#include "draw/raster_canvas.h"

namespace quernel::draw {
namespace {

std::string Written(const Box& view, const std::vector<const Drawing*>& parts, const PdfOptions& options = {}) {
  std::string file;
  PdfWriter pdf(view, options, [&file](std::string_view piece) { file += piece; });
  for (const Drawing* part : parts) pdf.Paint(*part);
  pdf.Finish();
  return file;
}

std::string Inflated(std::string_view packed) {
  z_stream stream{};
  EXPECT_EQ(inflateInit(&stream), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  std::string text;
  char buffer[65536];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    text.append(buffer, sizeof buffer - stream.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the stream's end";
  inflateEnd(&stream);
  return text;
}

// The content's coder read back by zlib, which checks its codes and its
// checksum: no block, empty blocks, blocks of one byte and of every byte,
// many blocks in one stream, and frequencies whose code would be deeper
// than deflate's 15 bits.
TEST(LiteralDeflate, ZlibReadsBackEveryStream) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  std::vector<std::string> numbers;
  for (int k = 0; k < 40; ++k) {
    std::string piece;
    for (int n = 0; n < 2000; ++n) piece += std::to_string(k * 7919 + n * 31) + "." + std::to_string(n % 997) + " l\n";
    numbers.push_back(piece);
  }
  // Frequencies 1, 1, 2, 4 ... 2^18: each letter as frequent as all before
  // it, so that a Huffman code of them is as deep as there are letters.
  std::string deep = "A";
  for (int s = 0; s < 19; ++s) deep.append(std::size_t{1} << s, static_cast<char>('B' + s));
  struct Case {
    const char* name;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"no block", {}},
      {"empty blocks", {"", "", ""}},
      {"one byte", {"x"}},
      {"one byte over and over", {std::string(100000, '7')}},
      {"every byte, then one", {every, "\xFF"}},
      {"numbers in many blocks", numbers},
      {"a code deeper than 15 bits", {deep, deep.substr(0, 1000)}},
  };
  for (const Case& c : cases) {
    LiteralDeflate deflate;
    std::string packed, whole;
    for (const std::string& block : c.blocks) {
      deflate.Block(block, packed);
      whole += block;
    }
    deflate.Finish(packed);
    EXPECT_EQ(Inflated(packed), whole) << c.name;
  }
}

// The file as a reader finds its objects: by the table at startxref.
struct Parsed {
  std::vector<std::uint64_t> offsets;  // by object number
  std::string file;

  explicit Parsed(std::string text) : file(std::move(text)) {
    const std::size_t mark = file.rfind("startxref\n");
    if (mark == std::string::npos) throw std::runtime_error("no startxref");
    const std::uint64_t xref = std::stoull(file.substr(mark + 10));
    if (file.compare(xref, 5, "xref\n") != 0) throw std::runtime_error("startxref is not at the table");
    std::size_t at = file.find('\n', xref + 5);
    const std::size_t count = std::stoul(file.substr(xref + 7, at - xref - 7));
    ++at;
    for (std::size_t n = 0; n < count; ++n, at += 20) offsets.push_back(std::stoull(file.substr(at, 10)));
  }

  // The text of object n from its head to its end.
  std::string_view Object(std::uint32_t n) const {
    const std::string head = std::to_string(n) + " 0 obj\n";
    std::string_view rest = std::string_view(file).substr(offsets.at(n));
    if (!rest.starts_with(head)) throw std::runtime_error("the table's offset of " + head + "is wrong");
    return rest.substr(head.size(), rest.find("endobj") - head.size());
  }

  // The stream of object n, unpacked; its length from /Length, a number or an object.
  std::string Stream(std::uint32_t n) const {
    const std::string_view object = Object(n);
    const std::size_t length = object.find("/Length ") + 8;
    std::size_t bytes = std::stoul(std::string(object.substr(length, 20)));
    if (object.substr(length).find(" 0 R") < object.substr(length).find('/')) {
      bytes = std::stoul(std::string(Object(static_cast<std::uint32_t>(bytes))));
    }
    const std::size_t start = offsets.at(n) + std::to_string(n).size() + 7 + object.find("stream\n") + 7;
    const std::string_view packed = std::string_view(file).substr(start, bytes);
    if (file.compare(start + bytes, 10, "\nendstream") != 0) throw std::runtime_error("/Length is wrong");
    return Inflated(packed);
  }
};

constexpr std::uint32_t kContents = 4;

Drawing Shapes() {
  Drawing drawing;
  // Two fills of one colour, a hairline of another, a fill of the first again.
  const Point square[4] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  drawing.AddSolid(square, 1);
  drawing.AddSolid(square, 1);
  const Vertex line[3] = {{{1.5, 2}}, {{0.0004, -3.25}}, {{12.3456, 99.9999}}};
  drawing.AddPolyline(line, false, 5);
  drawing.AddSolid(square, 1);
  return drawing;
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(PdfFile, EveryObjectStandsWhereTheTableSays) {
  const Drawing drawing = Shapes();
  const Parsed pdf(Written({0, 0, 100, 50}, {&drawing}, {Paper::White, "board.plt"}));
  ASSERT_TRUE(pdf.file.starts_with("%PDF-1.4\n"));
  ASSERT_TRUE(pdf.file.ends_with("%%EOF\n"));
  EXPECT_EQ(pdf.offsets[0], 0u);
  for (std::uint32_t n = 1; n < pdf.offsets.size(); ++n) EXPECT_NO_THROW(pdf.Object(n)) << n;
  EXPECT_NE(pdf.Object(3).find("/MediaBox [0 0 283.465 141.732]"), std::string_view::npos) << pdf.Object(3);
  EXPECT_NE(pdf.Object(7).find("/Title (board.plt)"), std::string_view::npos);
  EXPECT_NE(pdf.Object(7).find("/Subject (Scale 1:1 \\(millimetres\\))"), std::string_view::npos);
  EXPECT_NO_THROW(pdf.Stream(kContents));
}

TEST(PdfFile, ContentPaintsFillsHairlinesAndSkipsRedundantColours) {
  const Drawing drawing = Shapes();
  const Parsed pdf(Written({0, 0, 100, 50}, {&drawing}));
  const std::string content = pdf.Stream(kContents);
  // The paper first, in points; then millimetres.
  EXPECT_TRUE(content.starts_with("1 1 1 rg\n0 0 283.465 141.732 re\nf\n2.834646 0 0 2.834646 0 0 cm\n"
                                  "1 J 1 j\n0.1 w\n"))
      << content.substr(0, 200);
  EXPECT_EQ(Count(content, "1 0 0 rg\n"), 1u) << content;
  EXPECT_EQ(Count(content, "0 0 1 RG\n"), 1u);
  EXPECT_EQ(Count(content, "f\n"), 4u);  // the paper and three fills
  // Numbers to a thousandth of a millimetre, no trailing zeros, no "-0".
  EXPECT_NE(content.find("1.5 2 m\n0 -3.25 l\n12.346 100 l\nS\n"), std::string::npos) << content;
}

TEST(PdfFile, CirclesAndArcsAreCubicPiecesNotFacets) {
  Drawing drawing;
  drawing.AddCircle({50, 25}, 10, 7);
  // A half turn counterclockwise from (10, 10) to (30, 10), then a straight run.
  const Vertex arc[3] = {{{10, 10}, 0, 0, 1.0}, {{30, 10}}, {{30, 40}}};
  drawing.AddPolyline(arc, false, 7);
  const Parsed pdf(Written({0, 0, 100, 50}, {&drawing}));
  const std::string content = pdf.Stream(kContents);
  // The circle: four quarter turns from its rightmost point, back onto it.
  EXPECT_NE(content.find("60 25 m\n"), std::string::npos) << content;
  EXPECT_EQ(Count(content, " c\n"), 6u) << content;  // four for the circle, two for the half turn
  EXPECT_NE(content.find(" 60 25 c\nh\nS\n"), std::string::npos) << content;
  // The arc ends on its corner itself, and the straight run follows.
  EXPECT_NE(content.find(" 30 10 c\n30 40 l\nS\n"), std::string::npos) << content;
  EXPECT_EQ(Count(content, " l\n"), 1u) << "facets where curves belong: " << content;
}

// Wide arcs are filled by the cubic pieces of their sides (at most a
// quarter turn each) and one line across the end; a ring by its two
// circles; a tapering band stays its polygon.
TEST(PdfFile, WideArcsAndRingsAreCubicPiecesNotFacets) {
  struct Case {
    const char* name;
    std::vector<Vertex> vertices;
    bool closed;
    std::size_t moves, lines, curves;
    std::string_view text;  // where it must be found
  };
  constexpr std::size_t kFacets = 0xFFFF;  // lines: each point of the polygon after its first
  const Case cases[] = {
      {"half turn", {{{20, 20}, 2, 2, 1.0}, {{30, 20}}}, false, 1, 1, 4, "19 20 m\n"},
      {"half turn clockwise", {{{20, 20}, 2, 2, -1.0}, {{30, 20}}}, false, 1, 1, 4, " 29 20 c\n31 20 l\n"},
      {"tiny", {{{20, 20}, 0.5, 0.5, 0.01}, {{30, 20}}}, false, 1, 1, 2, ""},
      {"three quarters and more", {{{20, 20}, 1, 1, 2.0}, {{30, 20}}}, false, 1, 1, 6, ""},
      {"nearly a whole turn", {{{20, 20}, 1, 1, -50.0}, {{30, 20}}}, false, 1, 1, 8, ""},
      {"wider than its circle", {{{20, 20}, 12, 12, 1.0}, {{30, 20}}}, false, 1, 1, 4, " 36 20 c\n24 20 l\n"},
      {"ring", {{{20, 20}, 2, 2, 1.0}, {{30, 20}, 2, 2, 1.0}}, true, 2, 0, 8, "31 20 m\n"},
      {"disc", {{{20, 20}, 10, 10, 1.0}, {{30, 20}, 10, 10, 1.0}}, true, 1, 0, 4, " 35 20 c\nh\nf\n"},
      {"ring wider than its diameter", {{{20, 20}, 12, 12, 1.0}, {{30, 20}, 12, 12, 1.0}}, true, 2, 2, 8, ""},
      {"tapering", {{{20, 20}, 1, 2, 1.0}, {{30, 20}}}, false, 1, kFacets, 0, ""},
  };
  for (const Case& c : cases) {
    Drawing drawing;
    drawing.AddPolyline(c.vertices, c.closed, 1);
    const Parsed pdf(Written({0, 0, 100, 50}, {&drawing}));
    const std::string content = pdf.Stream(kContents);
    // The fill: from its colour to its end.
    const std::size_t from = content.find("1 0 0 rg\n");
    ASSERT_NE(from, std::string::npos) << c.name << "\n" << content;
    const std::string fill = content.substr(from, content.find("f\n", from) + 2 - from);
    EXPECT_EQ(Count(fill, " m\n"), c.moves) << c.name << "\n" << fill;
    const std::size_t lines = c.lines == kFacets ? drawing.Ring(0).size() - 1 : c.lines;
    EXPECT_EQ(Count(fill, " l\n"), lines) << c.name << "\n" << fill;
    EXPECT_EQ(Count(fill, " c\n"), c.curves) << c.name << "\n" << fill;
    // A polygon's rings are closed by the fill itself; a band's by its own h.
    EXPECT_EQ(Count(fill, "h\n"), c.lines == kFacets ? 0 : c.moves) << c.name << "\n" << fill;
    EXPECT_NE(fill.find(c.text), std::string::npos) << c.name << "\n" << fill;
  }
}

TEST(PdfFile, ContentIsAtTheViewsCornerAndHairlinesStayATenthOfAMillimetreWhenScaled) {
  Drawing drawing;
  const Vertex line[2] = {{{-480, 1000}}, {{2000, 1000.5}}};
  drawing.AddPolyline(line, false, 7);
  // Twice as long as A0: the page is at half scale, its hairline twice as wide in millimetres.
  const Parsed pdf(Written({-500, 990, 1878, 1010}, {&drawing}));
  const std::string content = pdf.Stream(kContents);
  EXPECT_NE(content.find("\n0.2 w\n"), std::string::npos) << content.substr(0, 200);
  EXPECT_NE(content.find("0 0 0 RG\n20 10 m\n2500 10.5 l\nS\n"), std::string::npos) << content;
  EXPECT_NE(pdf.Object(7).find("(Scale 1:2 \\(millimetres\\))"), std::string_view::npos) << pdf.Object(7);
}

TEST(PdfFile, LettersAreGlyphsOfOurOwnFontsThatMapToTheirCharacters) {
  // 300 letters, more than one font holds: Latin, then Cyrillic, then Greek.
  std::u32string letters;
  for (char32_t c = U'A'; c <= U'Z'; ++c) letters += c;
  for (char32_t c = 0x410; c <= 0x44F; ++c) letters += c;
  for (char32_t c = 0x391; c <= 0x3A9; ++c) letters += c;
  for (char32_t c = 0x100; letters.size() < 300; ++c) letters += c;
  std::string utf8;
  for (char32_t c : letters) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  Drawing drawing;
  drawing.AddText({{5, 5}, 2.5, 0.0, 1.0, utf8 + "A"}, 7);
  if (!Glyphs(drawing).Loaded()) GTEST_SKIP() << "no face file to read letters from";
  const Parsed pdf(Written({0, 0, 100, 50}, {&drawing}));
  const std::string content = pdf.Stream(kContents);
  // The capitals' height of 2.5 mm is the face's em of 2.5 / 0.729.
  EXPECT_NE(content.find("BT\n3.4294 0 0 3.4294 5 5 Tm\n/F0 1 Tf\n<00010203"), std::string::npos)
      << content.substr(0, 300);
  // The 257th letter starts the second font; the last, an A again, is the first font's first code.
  EXPECT_NE(content.find("FEFF> Tj\n/F1 1 Tf\n<00"), std::string::npos);
  EXPECT_NE(content.find("> Tj\n/F0 1 Tf\n<00> Tj\nET\n"), std::string::npos);
  ASSERT_NE(pdf.Object(6).find("/F0 8 0 R /F1 266 0 R"), std::string_view::npos) << pdf.Object(6);
  for (const std::uint32_t font : {8u, 266u}) {
    EXPECT_NE(pdf.Object(font).find("/Subtype /Type3"), std::string_view::npos);
    EXPECT_NE(pdf.Object(font).find("/FontMatrix [0.001 0 0 0.001 0 0]"), std::string_view::npos);
  }
  const std::string first = pdf.Stream(9), second = pdf.Stream(267);
  EXPECT_NE(first.find("<00> <0041>\n<01> <0042>\n"), std::string::npos) << first;
  EXPECT_NE(first.find("<1A> <0410>\n"), std::string::npos);
  EXPECT_NE(second.find("44 beginbfchar\n<00> <"), std::string::npos) << second;
  // A glyph: its advance, the colour of the text it is shown in (d0), its outline filled.
  const std::string glyph = pdf.Stream(10);
  EXPECT_TRUE(glyph.ends_with(" c\nh\nf\n") || glyph.ends_with(" l\nh\nf\n")) << glyph;
  EXPECT_TRUE(glyph.starts_with("684.1 0 d0\n")) << glyph;  // DejaVu's A
}

TEST(PdfFile, LettersTheFaceLacksShareOneGlyphThatStandsForNoCharacter) {
  // A thousand letters of a private plane, which no face of ours draws.
  std::string text = "A";
  for (char32_t c = 0xF0000; c < 0xF0000 + 1000; ++c) {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  text += "B";
  Drawing drawing;
  drawing.AddText({{5, 5}, 2.5, 0.0, 1.0, text}, 7);
  if (!Glyphs(drawing).Loaded()) GTEST_SKIP() << "no face file to read letters from";
  const Parsed pdf(Written({0, 0, 100, 50}, {&drawing}));
  EXPECT_EQ(pdf.Object(6), "<< /Font << /F0 8 0 R >> >>\n");
  EXPECT_EQ(pdf.offsets.size(), 8u + 2 + 3);  // one font of three glyphs
  EXPECT_NE(pdf.Stream(9).find("3 beginbfchar\n<00> <0041>\n<01> <FFFD>\n<02> <0042>\n"), std::string::npos);
  EXPECT_NE(pdf.Stream(kContents).find("<00" + [] {
    std::string codes;
    for (int k = 0; k < 1000; ++k) codes += "01";
    return codes;
  }() + "02> Tj\n"),
            std::string::npos);
}

TEST(PdfFile, ATextOfNoWholeCharactersAndAnEmptyDrawingMakeAWholeFile) {
  Drawing broken;
  broken.AddText({{1, 1}, 1.0, 30.0, 0.8, "\xFF\xC3"}, 3);
  const Drawing empty;
  for (const Drawing* drawing : std::vector<const Drawing*>{&broken, &empty}) {
    const Parsed pdf(Written(ViewBox(*drawing), {drawing}));
    EXPECT_NO_THROW(pdf.Stream(kContents));
  }
}

struct TitleCase {
  const char* utf8;
  const char* string;
};

TEST(PdfFile, TitlesArePdfTextStrings) {
  const TitleCase cases[] = {
      {"board.plt", "(board.plt)"},
      {"a (b) \\c", "(a \\(b\\) \\\\c)"},
      {"\xD0\x9F\xD0\xBB.plt", "<FEFF041F043B002E0070006C0074>"},           // Пл.plt
      {"/x/\\xcf.plt", "(/x/\\\\xcf.plt)"},                                   // escaped as messages escape it
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},                                  // past U+FFFF: surrogates
      {"a\tb", "<FEFF006100090062>"},                                         // not printable
      {"\xCF\xEB.plt", "<FEFFFFFDFFFD002E0070006C0074>"},                    // bytes of no character: U+FFFD
  };
  for (const TitleCase& c : cases) EXPECT_EQ(PdfTextString(c.utf8), c.string) << c.utf8;
}

TEST(PdfWriter, HandsTheFileOnInPiecesAsItIsPainted) {
  // Many parts of many shapes: bytes reach the sink before the end, in pieces.
  Drawing part;
  for (int k = 0; k < 20000; ++k) {
    const Vertex line[2] = {{{k * 0.001, 1.234}}, {{k * 0.002 + 7.777, 3.21}}};
    part.AddPolyline(line, false, 1 + k % 200);
  }
  std::size_t written = 0, largest = 0, pieces = 0;
  PdfWriter pdf({0, 0, 100, 100}, {}, [&](std::string_view piece) {
    written += piece.size();
    largest = std::max(largest, piece.size());
    ++pieces;
  });
  for (int k = 0; k < 20; ++k) pdf.Paint(part);
  const std::size_t beforeEnd = written;
  pdf.Finish();
  EXPECT_GT(beforeEnd, written / 2);
  EXPECT_GT(pieces, 10u);
  EXPECT_LE(largest, std::size_t{64} << 10);
}

TEST(PdfWriter, WhatTheSinkThrowsReachesTheCaller) {
  const Drawing drawing = Shapes();
  for (const std::size_t room : {std::size_t{0}, std::size_t{600}}) {
    std::size_t written = 0;
    const auto write = [&] {
      PdfWriter pdf({0, 0, 100, 50}, {}, [&](std::string_view piece) {
        if (written + piece.size() > room) throw std::length_error("full");
        written += piece.size();
      });
      pdf.Paint(drawing);
      pdf.Finish();
    };
    EXPECT_THROW(write(), std::length_error) << room;
  }
}

}  // namespace
}  // namespace quernel::draw
