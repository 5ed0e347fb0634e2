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
