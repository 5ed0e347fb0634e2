/*
 * Pins the height and width factors that go with a font name. One path gets the typed text with
 * the index of the selected list item, if there is one, and takes the factors by that index, not
 * by the text. The other has only a name and looks it up in the list. Both give 0.75 and 1 when no
 * item applies.
 */
#include "dxf/font_table.h"

#include <gtest/gtest.h>

namespace quernel {
namespace {

struct FontCase {
  const char* text;
  std::optional<std::size_t> selected;
  double height;
  double width;
};

void PrintTo(const FontCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" item " << (c.selected ? std::to_string(*c.selected) : "none");
}

class FontSettingsTest : public testing::TestWithParam<FontCase> {};

TEST_P(FontSettingsTest, FactorsFollowTheSelectedItemAlone) {
  const FontCase& c = GetParam();
  const FontSettings settings = TakeFontSettings(c.text, c.selected);
  EXPECT_EQ(settings.TextFontName, c.text);
  EXPECT_EQ(settings.FontHeightFactor, c.height);
  EXPECT_EQ(settings.FontWidthFactor, c.width);
}

// The two Arial Cyr rows differ only in the selection: item 3 gives 0.78 and 0.75, no item gives
// 0.75 and 1.
INSTANTIATE_TEST_SUITE_P(Cases, FontSettingsTest,
                         testing::Values(FontCase{"romans", std::nullopt, 0.75, 1},  // the start state
                                         FontCase{"romans", 0, 0.75, 1}, FontCase{"italict", 17, 0.655, 1.12},
                                         FontCase{"Arial Cyr", 3, 0.78, 0.75},
                                         FontCase{"romand", 10, 0.746, 1},
                                         FontCase{"PROMT Helv Cyr", 22, 0.75, 0.98},
                                         FontCase{"", 23, 0.75, 1},
                                         // A typed name never takes an item's factors.
                                         FontCase{"Arial Cyr", std::nullopt, 0.75, 1},
                                         FontCase{" romans", std::nullopt, 0.75, 1}));

// Indexes count from 0, so the empty name is item 23, which the cases above select with an empty
// text.
TEST(FontList, HoldsTwentyFourItemsEndingWithTheEmptyOne) {
  EXPECT_EQ(kFontList.front().name, "romans");
  EXPECT_EQ(kFontList[5].name, "Times New Roman Cyr");
  EXPECT_EQ(kFontList[5].widthFactor, 0.7);
  EXPECT_EQ(kFontList[22].name, "PROMT Helv Cyr");
  EXPECT_EQ(kFontList.back().name, "");
}

// Arial gets 0.75 and 1, not the 0.78 and 0.75 of Arial Cyr: the start of a listed name is no
// match.
TEST(FontSettingsForName, TakesTheFactorsOfAListedName) {
  EXPECT_EQ(FontSettingsForName("italict").FontWidthFactor, 1.12);
  EXPECT_EQ(FontSettingsForName("Fixedsys").FontHeightFactor, 0.74);
  const FontSettings other = FontSettingsForName("Arial");
  EXPECT_EQ(other.TextFontName, "Arial");
  EXPECT_EQ(other.FontHeightFactor, 0.75);
  EXPECT_EQ(other.FontWidthFactor, 1);
  EXPECT_EQ(FontSettingsForName("").FontHeightFactor, 0.75);
  EXPECT_EQ(FontSettingsForName("ITALICT").FontWidthFactor, 1) << "names are compared exactly";
}

}  // namespace
}  // namespace quernel
