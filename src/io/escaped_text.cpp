/*
 * Works through text from the front, taking one character or one whole UTF-8 sequence a turn.
 * Bytes from 0x80 up go to SequenceLength, whose answer decides between a plain copy and
 * AppendHex; lower bytes are settled in the loop itself. Each turn removes at least one byte, so
 * the loop ends on any input.
 */
#include "io/escaped_text.h"

#include <cstdint>

namespace quernel {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0:
// no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  // Narrowed for four lead bytes: E0 80 80 would be an overlong form, and with low at 0xA0 it
  // yields 0.
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size is tested first, so a sequence cut off by the end of text is not read past it.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void AppendHex(std::string& out, std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

}  // namespace

std::string EscapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<std::uint8_t>(text[0]);
    if (byte >= 0x80) {
      const std::size_t length = SequenceLength(text);
      // U+0080 to U+009F are C2 80 to C2 9F; text[1] is read only once length == 2 has shown that
      // it exists.
      const bool c1 = length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(text[1]) <= 0x9F;
      if (length == 0 || c1) {
        // Of an invalid sequence only the first byte goes, and the next turn judges the rest
        // afresh: E2 41 gives \xe2 and then a plain A.
        for (std::size_t i = 0; i < (c1 ? 2 : 1); ++i) AppendHex(out, static_cast<std::uint8_t>(text[i]));
        text.remove_prefix(c1 ? 2 : 1);
      } else {
        out.append(text.substr(0, length));
        text.remove_prefix(length);
      }
      continue;
    }
    text.remove_prefix(1);
    if (byte >= 0x20 && byte != 0x7F) {
      out += static_cast<char>(byte);
      continue;
    }
    static constexpr char kLetters[] = "abtnvfr";  // \a (7) to \r (13)
    out += '\\';
    if (byte >= 7 && byte <= 13) {
      out += kLetters[byte - 7];
    } else {
      // Three digits even for small values, so that a digit following in the text stays apart: 27
      // gives 0, 3, 3.
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    }
  }
  return out;
}

}  // namespace quernel
