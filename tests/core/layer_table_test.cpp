/*
 * Checks how the layer entries of a plot image become LAYER groups and name slots. Images are
 * assembled in memory and taken down two paths: the written text, which keeps the entries in file
 * order, repeated numbers included, and the table of slots, which holds one name and colour per
 * layer number. Both clean names alike, so the two agree on what a layer is called.
 */
#include "dxf/layer_table.h"

#include <gtest/gtest.h>

#include "support/convert_to_text.h"
#include "support/plot_builder.h"

namespace quernel {
namespace {

using test::PlotBuilder;

// The flag 0 and the line type CONTINUOUS are the same for every layer. The colour is passed as
// text because the result is compared byte for byte.
std::string LayerEntry(std::string_view name, std::string_view colour) {
  return "0\r\nLAYER\r\n2\r\n" + std::string(name) + "\r\n70\r\n0\r\n62\r\n" + std::string(colour) +
         "\r\n6\r\nCONTINUOUS\r\n";
}

// The offsets in the cases build on this: the header takes 20 bytes and an entry 8, so three
// entries start at 20, 28 and 36, and a tag after them stands at 44.
PlotBuilder Header() { return PlotBuilder().Header(0, 0, 0, 0, 3, 1); }

// The name becomes part of the googletest name, so it must be unique and hold no blanks or
// punctuation.
struct TableCase {
  const char* name;
  std::string image;
  std::string text;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class LayerTableTest : public testing::TestWithParam<TableCase> {};

TEST_P(LayerTableTest, WritesOneEntryPerLayerInFileOrder) {
  EXPECT_EQ(test::WrittenLayerEntries(GetParam().image), GetParam().text);
}

// An entry counts only if the two bytes after it exist and are not the closing tag. With the tag
// at 44 the entry at 36 is dropped and two are written. An image of 30 bytes just holds the entry
// at 20 and its two bytes, while 37 bytes leave the entry at 28 one byte short.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerTableTest,
    testing::Values(
        TableCase{"ClosedAtOnce", Header().CloseLayerTable().Bytes(), ""},
        TableCase{"ClosedAtOnceWhateverStandsBefore",
                  Header().LayerEntry("TOP", 3).Tag(0xA9).Bytes(), ""},
        TableCase{"Colours", Header().LayerEntry("L3", 3).LayerEntry("L7", 7).LayerEntry("L15", 15)
                                 .CloseLayerTable().Bytes(),
                  LayerEntry("L3", "50") + LayerEntry("L7", "253") + LayerEntry("L15", "101")},
        TableCase{"TwoEntriesBeforeTheTagAt44",
                  Header().LayerEntry("AAAAAA", 1).LayerEntry("BBBBBB", 2).LayerEntry("CCCCCC", 4)
                      .Tag(0xA9).Bytes(),
                  LayerEntry("AAAAAA", "90") + LayerEntry("BBBBBB", "10")},
        TableCase{"NamesAsReadersTakeThem",
                  Header().LayerEntry("A B \0", 2).LayerEntry(std::string(6, '\0'), 3).CloseLayerTable().Bytes(),
                  LayerEntry("A B ", "10") + LayerEntry("_", "50")},
        // Layers that have no colour of their own are written white.
        TableCase{"UncolouredNumbers",
                  Header().LayerEntry("SLOT16", 16).LayerEntry("SLOT50", 50).LayerEntry("ZERO  ", 0)
                      .LayerEntry("BIG   ", 255).CloseLayerTable().Bytes(),
                  LayerEntry("SLOT16", "7") + LayerEntry("SLOT50", "7") + LayerEntry("ZERO  ", "7") +
                      LayerEntry("BIG   ", "7")},
        // Without a closing tag the table ends with the image.
        TableCase{"EndsWithTheImage", Header().LayerEntry("AAAAAA", 1).LayerEntry("BBBBBB", 2).Zeros(1).Bytes(),
                  LayerEntry("AAAAAA", "90")},
        TableCase{"TooShortForAnEntry", std::string(29, '\0'), ""},
        TableCase{"ThirtyBytesHoldOneEntry", Header().LayerEntry("AAAAAA", 1).Zeros(2).Bytes(),
                  LayerEntry("AAAAAA", "90")}),
    [](const auto& info) { return info.param.name; });

struct NameCase {
  const char* what;
  std::string bytes;  // the six bytes of the entry
  std::string written;
};

// GDAL and Inkscape refuse a whole file at a zero or control byte, ezdxf at
// any of < > / \ " : ; ? * | = `; Cyrillic must arrive in the document's code page.
TEST(DocumentLayerName, MakesNamesThatReadersTake) {
  // Names with zeros inside need an explicit length, since a plain literal would end at the first
  // zero. Trailing zeros are cut before the test for an empty name, so a lone line feed gives a
  // blank and not an underscore. Refused characters are replaced after the code page conversion:
  // B3 becomes a bar first, then an underscore.
  const NameCase cases[] = {
      {"plain names stay", "TOP   ", "TOP   "},
      {"trailing zeros go, blanks before them stay", std::string("A B \0\0", 6), "A B "},
      {"only zeros", std::string(6, '\0'), "_"},
      {"zeros inside", std::string("\0A\0B\0\0", 6), "_A_B"},
      {"control bytes are blanks", "\tA\x01\x1F\x7F\r", " A    "},
      {"a control byte alone is a blank, not empty", std::string("\n\0\0\0\0\0", 6), " "},
      {"line breaks cannot start groups", "A\r\nB\n\r", "A  B  "},
      {"refused characters", "<>/\\\":", "______"},
      {"more refused characters", ";?*|=`", "______"},
      {"CP866 letters become CP1251", "\x8F\xE0\xAE\xA2\xAE\xA4", "\xCF\xF0\xEE\xE2\xEE\xE4"},
      {"box signs as in texts, a bar refused", "\xB3\xC4\xC9\xDB\xF1\xBA", "_-+  _"},
      {"a comma is left to the document", "A,B   ", "A,B   "},
      {"signs that readers take", "A-B+C.", "A-B+C."},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(DocumentLayerName(c.bytes), c.written) << c.what;
  }
}

TEST(BuildLayerTable, FillsSlotsByNumberAndEmptiesTheRest) {
  LayerNameTable names;
  // Filled beforehand to show that a rebuild empties the slots of numbers the image does not use.
  names[4] = LayerSlot{"STALE ", "180"};
  names[10] = LayerSlot{"STALE ", "52"};
  const std::string image = Header()
                                .LayerEntry("FIRST ", 2)
                                .LayerEntry("SECOND", 2)
                                .LayerEntry("FORTY ", 40)
                                .LayerEntry("ZERO  ", 0)
                                .LayerEntry("HIGH  ", 51)
                                .LayerEntry(std::string("A<\0\0\0\0", 6), 7)
                                .CloseLayerTable()
                                .Bytes();
  BuildLayerTable(image, names);
  // Number 2 occurs twice: the text keeps both entries, while slot 2 can hold only one.
  const std::string text = test::WrittenLayerEntries(image);
  EXPECT_EQ(text.find(LayerEntry("FIRST ", "10")), 0u);
  EXPECT_NE(text.find(LayerEntry("SECOND", "10")), std::string::npos);
  EXPECT_EQ(names[2].name, "SECOND");  // the last entry of a number wins
  EXPECT_EQ(names[2].colour, "10");
  EXPECT_EQ(names[40].name, "FORTY ");
  EXPECT_EQ(names[4].name, "");
  EXPECT_EQ(names[10].name, "");
  EXPECT_EQ(names[0].name, "");  // layer 0 has no slot
  EXPECT_EQ(names[7].name, "A_");  // the converters write the same name as the LAYER entry
  EXPECT_NE(text.find(LayerEntry("A_", "253")), std::string::npos);
}

}  // namespace
}  // namespace quernel
