/*
 * Runs EscapedText over a table of inputs and expected texts. ASCII control bytes become a
 * backslash with a letter or three octal digits, invalid UTF-8 and C1 controls become hex escapes
 * byte by byte, and other text stays, backslashes included.
 */
#include "io/escaped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quernel {
namespace {

TEST(EscapedText, ControlBytesAndInvalidUtf8AreEscapedTheRestStays) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after a NUL, and the literal split before 2J keeps the 2 out of
  // the hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {"board.plt", "board.plt"},
      {"плата №1.plt", "плата №1.plt"},
      {"a b\\c", "a b\\c"},
      {"a\nb", "a\\nb"},
      {"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
      {"\033[31mred", "\\033[31mred"},
      {"\x01\x1f\x7f", "\\001\\037\\177"},
      {"nul\0end"s, "nul\\000end"},
      {"\xff.plt", "\\xff.plt"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},          // C1 CSI
      {"\xc2\xa0", "\xc2\xa0"},  // no-break space
      {"\xd0", "\\xd0"},         // cut short at the end
      {"\xd0x", "\\xd0x"},
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong "/"
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // overlong, three bytes
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xf0\x9f\x93\x90", "\xf0\x9f\x93\x90"},      // U+1F4D0
      {"\xe2\x82", "\\xe2\\x82"},
  };
  for (const auto& [text, escaped] : cases)
    EXPECT_EQ(EscapedText(text), escaped) << testing::PrintToString(text);
}

}  // namespace
}  // namespace quernel
