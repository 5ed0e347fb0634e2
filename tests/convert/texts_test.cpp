// Texts.
#include <gtest/gtest.h>

#include "convert_test_support.h"

namespace quernel::test {
namespace {

// Checks ConvertTexts by building images of text records, setting the font factors in the state
// and comparing the whole output. One table goes through the justification codes under each
// rotation; the other covers number ranges, character conversion, layers, the start position and
// records cut short. Both go through RunTexts, which makes a new state for each case, and both
// build the expected text with TextEntity.
std::string TextEntity(const std::string& layer, const std::string& x, const std::string& y,
                       const std::string& h, const std::string& chars, const std::string& rotation) {
  // Numbers are passed as text, so their formatting is checked as well as their value. Groups 30
  // and 7 are the same for every text, whatever its record holds.
  return Groups({{0, "TEXT"},
                 {8, layer},
                 {10, x},
                 {20, y},
                 {30, "0"},
                 {40, h},
                 {1, chars},
                 {50, rotation},
                 {7, "ANT08"}});
}

// Texts are looked for from position 29 on: the fixtures start after 29 bytes.
PlotBuilder After29() { return std::move(PlotBuilder().Zeros(29)); }

// One row of a text table. The rows are filled by position, so a row that sets widthFactor has to
// give scale and heightFactor too.
struct TextCase {
  std::string name;
  std::string image;
  std::string expected;
  // With the defaults, height word 8 gives H = 8 x 0.75 x 0.5 = 3, and each character adds 3 to W.
  double scale = 0.5;
  double heightFactor = 0.75;
  double widthFactor = 1.0;
};

// The font factors belong to the state and not to the image, so they have to be set after
// MakeState and before the conversion. A failing row is reported under its name and the rows after
// it still run.
void RunTexts(const std::vector<TextCase>& table) {
  for (const TextCase& c : table) {
    SCOPED_TRACE(c.name);
    ConversionState state = MakeState(c.image, c.scale);
    state.font.FontHeightFactor = c.heightFactor;
    state.font.FontWidthFactor = c.widthFactor;
    EXPECT_EQ(Convert(ConvertTexts, state), c.expected);
  }
}

// Plot point (100, 200) at scale 0.5 is (50, 100); height word 8 with the
// factors 0.75 and 0.5 gives H = 3, "ABCD" with width factor 1.5 W = 18.
// The expected points are the justification offsets worked out by hand.
TEST(ConvertTexts, JustificationAndRotationTable) {
  struct Row {
    std::uint8_t code;
    const char* at[4][2];  // x, y for rotation codes 0, 1, 2, 3
  };
  // The offset is worked out for an unrotated text and then turned with it. Code 25 moves by half
  // of W and all of H, (-9, -3), which gives (41, 97); turned by 90 degrees this is (3, -9), which
  // gives (53, 91). Codes 33 to 35 leave out the W part, and 41 to 43 take all of W. Codes 26, 34
  // and 42 leave out the H part, while 27, 35 and 43 take half of H. Codes outside these nine
  // leave the point where it is.
  const Row rows[] = {
      {25, {{"41", "97"}, {"53", "91"}, {"59", "103"}, {"47", "109"}}},
      {26, {{"41", "100"}, {"50", "91"}, {"59", "100"}, {"50", "109"}}},
      {27, {{"41", "98.5"}, {"51.5", "91"}, {"59", "101.5"}, {"48.5", "109"}}},
      {33, {{"50", "97"}, {"53", "100"}, {"50", "103"}, {"47", "100"}}},
      {34, {{"50", "100"}, {"50", "100"}, {"50", "100"}, {"50", "100"}}},
      {35, {{"50", "98.5"}, {"51.5", "100"}, {"50", "101.5"}, {"48.5", "100"}}},
      {41, {{"32", "97"}, {"53", "82"}, {"68", "103"}, {"47", "118"}}},
      {42, {{"32", "100"}, {"50", "82"}, {"68", "100"}, {"50", "118"}}},
      {43, {{"32", "98.5"}, {"51.5", "82"}, {"68", "101.5"}, {"48.5", "118"}}},
      {28, {{"50", "100"}, {"50", "100"}, {"50", "100"}, {"50", "100"}}},
      {0, {{"50", "100"}, {"50", "100"}, {"50", "100"}, {"50", "100"}}},
      {255, {{"50", "100"}, {"50", "100"}, {"50", "100"}, {"50", "100"}}},
  };
  // Indexed by the rotation code, like the columns of Row::at.
  const char* const rotationText[4] = {"0", "90", "180", "270"};
  std::vector<TextCase> table;
  for (const Row& row : rows) {
    for (std::uint8_t rotation = 0; rotation < 4; ++rotation) {
      table.push_back(
          {"code " + std::to_string(row.code) + " rotation " + std::to_string(rotation),
           After29().Text(100, 200, rotation, 8, row.code, "ABCD").Bytes(),
           TextEntity("0", row.at[rotation][0], row.at[rotation][1], "3", "ABCD", rotationText[rotation]),
           0.5, 0.75, 1.5});
    }
  }
  // Rotation codes other than 1, 2, 3 take the "0" column.
  for (std::uint8_t rotation : {4, 9, 255}) {
    // Code 41 differs in all four columns, so a code wrongly taken as a quarter turn would show in
    // the point as well as in the angle. Code 34 would not show it in the point.
    table.push_back({"code 41 rotation " + std::to_string(rotation),
                     After29().Text(100, 200, rotation, 8, 41, "ABCD").Bytes(),
                     TextEntity("0", "32", "97", "3", "ABCD", "0"), 0.5, 0.75, 1.5});
  }
  // Runs 12 x 4 rows from the table above and the three with other rotation codes.
  RunTexts(table);
}

// Most rows use code 34, which leaves the point alone, so that a difference comes from the
// property named in the row. Rows about W use 42 or 41 instead, where the width moves x: "ab"
// before a zero byte gives 50 - 2 x 3 = 44, and counting the bytes after it would give 35.
TEST(ConvertTexts, Table) {
  const std::string one = After29().Text(100, 200, 0, 8, 34, "AB").Bytes();
  // Coordinates can turn negative but the height word cannot: 40000 gives 40000 x 0.75 x 0.5 =
  // 15000. The residue row expects the difference of two nearly equal doubles, 9 x 0.025 and 3 x
  // 0.075, to be written as it is and not rounded to 0. Characters are replaced one for one, so
  // blanks put in for control bytes keep the length of the text; a CR or LF let through would
  // break the value over two lines. The scan starts at 29, so a tag at 28 neither starts a text
  // nor changes the layer.
  RunTexts({
      {"empty image", "", ""},
      {"no text records", After29().Line(1, 2, 3, 4, 5).Bytes(), ""},
      {"layout", one, TextEntity("0", "50", "100", "3", "AB", "0")},
      {"height word 40000 is never negative; X 65535, Y 30001 are",
       After29().Text(65535, 30001, 0, 40000, 34, "x").Bytes(),
       TextEntity("0", "-0.5", "-17767.5", "15000", "x", "0")},
      {"no characters: W = 0, centre codes move by the height alone",
       After29().Text(100, 200, 0, 8, 25, "").Bytes(), TextEntity("0", "50", "97", "3", "", "0")},
      {"W counts the characters: 3 x H x 1.0, right aligned",
       After29().Text(100, 200, 0, 8, 42, "abc").Bytes(), TextEntity("0", "41", "100", "3", "abc", "0")},
      {"the characters end at the first zero byte",
       After29().Text(100, 200, 0, 8, 42, std::string("ab\0cd", 5)).Bytes(),
       TextEntity("0", "44", "100", "3", "ab", "0")},
      {"scale 0.025 and romans: the residue of X*scale - W", After29().Text(9, 0, 0, 4, 42, "abc").Bytes(),
       TextEntity("0", "-2.77555756156289E-17", "0", "0.075", "abc", "0"), 0.025, 0.75, 1.0},
      {"factors zero before the first open", After29().Text(100, 200, 0, 8, 41, "ab").Bytes(),
       TextEntity("0", "50", "100", "0", "ab", "0"), 0.5, 0.0, 0.0},
      {"backslash, letters, signs kept, a comma as the point a reader gets",
       After29().Text(0, 0, 0, 8, 34, "A\\z,~ ").Bytes(), TextEntity("0", "0", "0", "3", "A/z.~ ", "0")},
      {"Cyrillic of CP866 to CP1251",
       After29().Text(0, 0, 0, 8, 34, "\x80\x8F\x90\x9F\xA0\xAF\xE0\xEF").Bytes(),
       TextEntity("0", "0", "0", "3", "\xC0\xCF\xD0\xDF\xE0\xEF\xF0\xFF", "0")},
      {"YO and F0 to FF become blanks", After29().Text(0, 0, 0, 8, 34, "\xF0\xF1\xF7\xFF").Bytes(),
       TextEntity("0", "0", "0", "3", "    ", "0")},
      {"box drawing B0 to DF",
       After29()
           .Text(0, 0, 0, 8, 34,
                 "\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF"
                 "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
                 "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF")
           .Bytes(),
       TextEntity("0", "0", "0", "3",
                  "   ||||++||+++++"
                  "+++|-|||++++|-|+"
                  "+++++++| ++     ",
                  "0")},
      {"CR and LF become blanks", After29().Text(0, 0, 0, 8, 34, "a\r\nb\n\r").Bytes(),
       TextEntity("0", "0", "0", "3", "a  b  ", "0")},
      // Inkscape refuses a file with a tab or any other control byte in a text.
      {"every control byte 01 to 1F and 7F becomes a blank",
       After29().Text(0, 0, 0, 8, 34, "\x01\t\x1B\x1F\x7F\x20\x7E").Bytes(),
       TextEntity("0", "0", "0", "3", "      ~", "0")},
      {"layer: \"Text\" after any layer select, whatever its number",
       After29()
           .Text(0, 0, 0, 8, 34, "a")
           .LayerSelect(0)
           .Text(0, 0, 0, 8, 34, "b")
           .LayerSelect(3)
           .Text(0, 0, 0, 8, 34, "c")
           .Bytes(),
       TextEntity("0", "0", "0", "3", "a", "0") + TextEntity("Text", "0", "0", "3", "b", "0") +
           TextEntity("Text", "0", "0", "3", "c", "0")},
      {"a layer select whose kind byte stands at 28 is not seen",
       PlotBuilder().Zeros(28).LayerSelect(5).Text(0, 0, 0, 8, 34, "a").Bytes(),
       TextEntity("0", "0", "0", "3", "a", "0")},
      {"a layer select at 29 is seen",
       PlotBuilder().Zeros(29).LayerSelect(5).Text(0, 0, 0, 8, 34, "a").Bytes(),
       TextEntity("Text", "0", "0", "3", "a", "0")},
      {"a text tag at 28 is not seen", PlotBuilder().Zeros(28).Text(0, 0, 0, 8, 34, "a").Bytes(), ""},
      {"a text tag at 0 is not seen", PlotBuilder().Text(0, 0, 0, 8, 34, "a").Zeros(40).Bytes(), ""},
      {"30 bytes or fewer: nothing", PlotBuilder().Zeros(28).Tag(0xA2).Bytes(), ""},
      {"a text tag among the characters",
       // The characters A2 80 end at the zero byte at offset 14; the pair at
       // 12 starts a text at (10, 20), height 8, code 34, characters "Q".
       After29()
           .Text(100, 200, 0, 8, 34, std::string("\xA2\x80\x00\x00\x0A\x00\x14\x00\x00\x08\x00\x22Q", 13))
           .Bytes(),
       TextEntity("0", "50", "100", "3", "\xE2\xC0", "0") + TextEntity("0", "5", "10", "3", "Q", "0")},
      {"characters without a zero byte end at the end of the image",
       After29().Text(100, 200, 0, 8, 34, "xyz", false).Bytes(),
       TextEntity("0", "50", "100", "3", "xyz", "0")},
      {"a record of exactly 12 bytes has no characters",
       After29().Text(100, 200, 0, 8, 25, "", false).Bytes(), TextEntity("0", "50", "97", "3", "", "0")},
      {"a record of 11 bytes is skipped", Cut(After29().Text(100, 200, 0, 8, 25, "", false).Bytes(), 1), ""},
  });
}

}  // namespace
}  // namespace quernel::test
