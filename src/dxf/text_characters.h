// The character table of text records: CP866 letters to CP1251,
// box-drawing signs to plain ones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quernel {

// The written byte for every plot byte. 00 ends the characters and is never
// looked up. Every control byte, 01 to 1F and 7F, becomes a blank (20): CR
// and LF would break the document's lines (and could start DXF groups), and
// readers refuse files with any of the others.
constexpr std::array<char, 256> MakeTextCharacterTable() {
  std::array<char, 256> t{};
  auto set = [&t](int from, int to, int value) {
    for (int b = from; b <= to; ++b) t[b] = static_cast<char>(value);
  };
  for (int b = 0x01; b <= 0x7F; ++b) t[b] = static_cast<char>(b);
  set(0x01, 0x1F, 0x20);
  set(0x7F, 0x7F, 0x20);
  set(0x5C, 0x5C, 0x2F);
  for (int b = 0x80; b <= 0xAF; ++b) t[b] = static_cast<char>(b + 0x40);
  set(0xB0, 0xB2, 0x20);
  set(0xB3, 0xB6, 0x7C);
  set(0xB7, 0xB8, 0x2B);
  set(0xB9, 0xBA, 0x7C);
  set(0xBB, 0xC2, 0x2B);
  set(0xC3, 0xC3, 0x7C);
  set(0xC4, 0xC4, 0x2D);
  set(0xC5, 0xC7, 0x7C);
  set(0xC8, 0xCB, 0x2B);
  set(0xCC, 0xCC, 0x7C);
  set(0xCD, 0xCD, 0x2D);
  set(0xCE, 0xCE, 0x7C);
  set(0xCF, 0xD6, 0x2B);
  set(0xD7, 0xD7, 0x7C);
  set(0xD8, 0xD8, 0x20);
  set(0xD9, 0xDA, 0x2B);
  set(0xDB, 0xDF, 0x20);
  for (int b = 0xE0; b <= 0xEF; ++b) t[b] = static_cast<char>(b + 0x10);
  set(0xF0, 0xFF, 0x20);
  return t;
}

inline constexpr std::array<char, 256> kTextCharacterTable = MakeTextCharacterTable();

// The table of a text's characters as a reader finds them in the finished
// document, whose every comma is a point.
constexpr std::array<char, 256> MakeTextAsReadTable() {
  std::array<char, 256> t = MakeTextCharacterTable();
  t[','] = '.';
  return t;
}
inline constexpr std::array<char, 256> kTextAsReadTable = MakeTextAsReadTable();

// What a DXF reader gets of a text record's characters, in Windows-1251 (the
// code page's turn is the finishing's, cp1251.h): bytes.size() bytes at out.
// The DXF writer and the drawing builder both take a text's letters from
// here, so that a picture shows what the document holds.
inline void TextAsRead(std::string_view bytes, char* out) {
  for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = kTextAsReadTable[static_cast<unsigned char>(bytes[i])];
}

}  // namespace quernel
