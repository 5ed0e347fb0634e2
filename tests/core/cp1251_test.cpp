#include "dxf/cp1251.h"

#include <gtest/gtest.h>

namespace quernel {
namespace {

TEST(Utf8ToCp1251, ConvertsCyrillicAndKeepsAscii) {
  EXPECT_EQ(Utf8ToCp1251("Arial Cyr"), "Arial Cyr");
  EXPECT_EQ(Utf8ToCp1251("АЯая"), "\xC0\xDF\xE0\xFF");
  EXPECT_EQ(Utf8ToCp1251("Ёё№"), "\xA8\xB8\xB9");
  EXPECT_EQ(Utf8ToCp1251("\u2014\u20AC"), "\x97\x88");
}

TEST(Utf8ToCp1251, MarksWhatTheCodePageLacks) {
  EXPECT_EQ(Utf8ToCp1251("a\u4E2Db"), "a?b");        // a CJK character
}

TEST(Utf8ToCp1251, KeepsBytesThatAreNoUtf8) {
  EXPECT_EQ(Utf8ToCp1251("a\xC0\xFF" "b"), "a\xC0\xFF" "b");  // already single-byte
  EXPECT_EQ(Utf8ToCp1251("a\xD0"), "a\xD0");                   // cut in the middle of a character
  EXPECT_EQ(Utf8ToCp1251("\xD0\x41"), "\xD0\x41");
  EXPECT_EQ(Utf8ToCp1251(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// What a UTF-8 document carries for typed text: the text's UTF-8 as it
// stands, every byte that is no UTF-8 as its 1251 character, so that the
// result is valid UTF-8 whatever came in.
TEST(KeepUtf8, KeepsUtf8AndTakesOtherBytesAs1251) {
  const struct {
    const char* what;
    std::string text;
    std::string kept;
  } cases[] = {
      {"ASCII", "Arial Cyr", "Arial Cyr"},
      {"letters of every length", "Gr\u00FC\u00DFe \u0416 \u20AC \U0001F600", "Gr\u00FC\u00DFe \u0416 \u20AC \U0001F600"},
      {"single bytes", "a\xC0\xFF" "b", "a\u0410\u044F" "b"},
      {"a character cut short", "a\xD0", "a\u0420"},
      {"a lead byte before a plain one", "\xD0\x41", "\u0420A"},
      {"an overlong slash", "\xC0\xAF", "\u0410\u0407"},
      {"a surrogate", "\xED\xA0\x80", "\u043D\u00A0\u0402"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\u0444\u0452\u0402\u0402"},
      {"the byte without a character", "\x98", "\uFFFD"},
      {"zero bytes stay", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    std::string kept;
    KeepUtf8(c.text, kept);
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

TEST(Utf8ToCp1251, TakesMalformedUtf8AsSingleBytes) {
  EXPECT_EQ(Utf8ToCp1251("\xC0\xAF"), "\xC0\xAF");          // overlong
  EXPECT_EQ(Utf8ToCp1251("\xED\xA0\x80"), "\xED\xA0\x80");  // a surrogate
  EXPECT_EQ(Utf8ToCp1251("\xF0\x9F\x98\x80"), "?");           // a real character 1251 lacks
}

// Every byte but 98 is the character that Utf8ToCp1251 turns back into it.
TEST(Cp1251ToUtf8, IsTheInverseOfUtf8ToCp1251) {
  for (int b = 1; b < 256; ++b) {
    if (b == 0x98) continue;
    const std::string byte(1, static_cast<char>(b));
    std::string utf8;
    Cp1251ToUtf8(byte, utf8);
    EXPECT_EQ(Utf8ToCp1251(utf8), byte) << "byte " << b;
    EXPECT_EQ(utf8.size() == 1, b < 0x80) << "byte " << b;
  }
}

TEST(Cp1251ToUtf8, ConvertsPieceByPiece) {
  const struct {
    std::string_view text;
    std::string_view utf8;
  } cases[] = {
      {"", ""},
      {std::string_view("a\0b\r\n", 5), std::string_view("a\0b\r\n", 5)},
      {"\xC0\xDF\xE0\xFF", "АЯая"},
      {"\xA8\xB8\xB9\x88\x97", "Ёё№€—"},
      {"\x98", "\xEF\xBF\xBD"},  // unassigned
      {"0\r\nTEXT\r\n1\r\n\xCF\xF0\xE8\xE2\xE5\xF2, 1.5\r\n", "0\r\nTEXT\r\n1\r\nПривет, 1.5\r\n"},
  };
  for (const auto& c : cases) {
    std::string whole;
    Cp1251ToUtf8(c.text, whole);
    EXPECT_EQ(whole, c.utf8);
    // Appended, and split anywhere: the same bytes.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      std::string pieces = "x";
      Cp1251ToUtf8(c.text.substr(0, cut), pieces);
      Cp1251ToUtf8(c.text.substr(cut), pieces);
      std::string expected = "x";
      expected += c.utf8;
      EXPECT_EQ(pieces, expected);
    }
  }
}

}  // namespace
}  // namespace quernel
