#include "dxf/cp1251.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quernel {

namespace {

// Code points of the bytes 80 to BF; 98 is unassigned. C0 to FF are U+0410 to U+044F.
constexpr std::array<char32_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFF, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// The UTF-8 bytes of the characters 80 to FF: the length, then up to three bytes.
struct Utf8Character {
  std::uint8_t length;
  char bytes[3];
};

constexpr std::array<Utf8Character, 128> MakeUtf8HighHalf() {
  std::array<Utf8Character, 128> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    char32_t code = i < kHighHalf.size() ? kHighHalf[i] : 0x0410 + (i - kHighHalf.size());
    if (code == 0xFFFF) code = 0xFFFD;
    Utf8Character& c = table[i];
    if (code < 0x800) {
      c = {2, {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F)), 0}};
    } else {
      c = {3,
           {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))}};
    }
  }
  return table;
}

constexpr std::array<Utf8Character, 128> kUtf8HighHalf = MakeUtf8HighHalf();

// The character that starts at text[i]: its code point and its length in
// bytes, or length 0 where the bytes there are no UTF-8 (a stray byte, a cut
// or overlong sequence, a surrogate, a code point past U+10FFFF).
struct Decoded {
  char32_t code;
  int length;
};

Decoded DecodeAt(std::string_view text, std::size_t i) {
  const auto lead = static_cast<std::uint8_t>(text[i]);
  const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) return {0, 0};
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[i + k]);
    if ((next & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (next & 0x3F);
  }
  constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {0, 0};
  return {code, length};
}

char ToCp1251(char32_t code) {
  if (code < 0x80) return static_cast<char>(code);
  if (code >= 0x0410 && code <= 0x044F) return static_cast<char>(0xC0 + (code - 0x0410));
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == code) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string Utf8ToCp1251(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Decoded character = DecodeAt(text, i);
    if (character.length == 0) {
      out += text[i++];
      continue;
    }
    out += ToCp1251(character.code);
    i += static_cast<std::size_t>(character.length);
  }
  return out;
}

void KeepUtf8(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size();) {
    const int length = DecodeAt(text, i).length;
    if (length == 0) {
      Cp1251ToUtf8(text.substr(i++, 1), out);
      continue;
    }
    out.append(text.substr(i, static_cast<std::size_t>(length)));
    i += static_cast<std::size_t>(length);
  }
}

// The UTF-8 length of each byte's character, looked up without a branch:
// a text mixes letters of one byte and two where none can be guessed.
constexpr std::array<std::uint8_t, 256> MakeUtf8Lengths() {
  std::array<std::uint8_t, 256> lengths{};
  for (std::size_t b = 0; b < 256; ++b) lengths[b] = b < 0x80 ? 1 : kUtf8HighHalf[b - 0x80].length;
  return lengths;
}
constexpr std::array<std::uint8_t, 256> kUtf8Lengths = MakeUtf8Lengths();

std::size_t Utf8LengthOfCp1251(std::string_view text) {
  std::size_t length = 0;
  for (const char c : text) length += kUtf8Lengths[static_cast<unsigned char>(c)];
  return length;
}

void Cp1251ToUtf8(std::string_view text, std::string& out) {
  const char* next = text.data();
  const char* const end = next + text.size();
  while (next < end) {
    // The document is mostly ASCII: copy each run of it in one append.
    const char* high = next;
    while (high < end && static_cast<unsigned char>(*high) < 0x80) ++high;
    out.append(next, static_cast<std::size_t>(high - next));
    // A run of letters above it (Cyrillic) gathered and appended at once.
    char gathered[3 * 256];
    std::size_t held = 0;
    for (next = high; next < end && static_cast<unsigned char>(*next) >= 0x80; ++next) {
      const Utf8Character& c = kUtf8HighHalf[static_cast<unsigned char>(*next) - 0x80];
      if (held + 3 > sizeof gathered) {
        out.append(gathered, held);
        held = 0;
      }
      // All three bytes copied, the letter's kept: no branch on its length.
      std::memcpy(gathered + held, c.bytes, 3);
      held += c.length;
    }
    out.append(gathered, held);
  }
}

}  // namespace quernel
