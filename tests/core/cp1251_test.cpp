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

}  // namespace
}  // namespace quernel
