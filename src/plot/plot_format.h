// The plot file as the converters and the loader see it: header offsets,
// record tags and the plot word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quernel {

// Header fields, by offset from the first byte of the file.
inline constexpr std::size_t kXminOffset = 4;
inline constexpr std::size_t kYminOffset = 6;
inline constexpr std::size_t kXmaxOffset = 8;
inline constexpr std::size_t kYmaxOffset = 10;
inline constexpr std::size_t kUnitsOffset = 12;
inline constexpr std::size_t kEditorOffset = 14;
// The last header byte that is read is the editor code: a shorter file is no plot file.
inline constexpr std::size_t kMinimumPlotSize = kEditorOffset + 1;
inline constexpr std::size_t kLayerTableOffset = 20;
inline constexpr std::size_t kLayerEntrySize = 8;

// Kind bytes; every tag is a kind byte followed by kTagMark.
inline constexpr std::uint8_t kTagMark = 0x80;
inline constexpr std::uint8_t kLayerSelectKind = 0xA9;
inline constexpr std::uint8_t kLineKind = 0xA8;
inline constexpr std::uint8_t kCircleKind = 0xA5;
inline constexpr std::uint8_t kCircleKind2 = 0x7F;
inline constexpr std::uint8_t kArcKind = 0x7A;
inline constexpr std::uint8_t kRectangleKind = 0xA7;
inline constexpr std::uint8_t kFilledRectangleKind = 0xA6;
inline constexpr std::uint8_t kPointKind = 0x95;
inline constexpr std::uint8_t kTextKind = 0xA2;
inline constexpr std::uint8_t kPolygonKind = 0xA3;
inline constexpr std::uint8_t kPolylineKind = 0x7E;
// 80 80 is no record; it only ends vertex lists, like 7E 80 and 7F 80.
inline constexpr std::uint8_t kEndMarkKind = 0x80;

// The eight tags that the open command counts, in the order of the summary
// (lines, circles, arcs, rectangles, filled rectangles, points, texts, polygons).
inline constexpr std::uint8_t kCountedKinds[8] = {
    kLineKind,           kCircleKind, kArcKind,  kRectangleKind,
    kFilledRectangleKind, kPointKind, kTextKind, kPolygonKind};

// Every kind that a converter or the summary knows: the layer select record and
// all drawing records, points and the second circle tag included.
inline constexpr std::uint8_t kRecordKinds[11] = {
    kLayerSelectKind, kLineKind,  kCircleKind, kCircleKind2, kArcKind,     kRectangleKind,
    kFilledRectangleKind,         kPointKind,  kTextKind,    kPolygonKind, kPolylineKind};

// The position of the first byte 80 (a tag's second byte) from `from` up to
// `to`, or `to` if there is none. Tags are dense in a plot file, so the
// search is inline and sixteen bytes at a time, where a library search per
// tag would cost more in setting out than in searching.
inline std::size_t FindTagMark(const char* data, std::size_t from, std::size_t to) {
#if defined(__SSE2__)
  const __m128i mark = _mm_set1_epi8(static_cast<char>(kTagMark));
  for (; from + 16 <= to; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, mark));
    if (hits != 0) return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  const void* hit = std::memchr(data + from, kTagMark, to - from);
  return hit == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(hit) - data);
}

inline std::uint8_t ByteAt(std::string_view image, std::size_t pos) {
  return static_cast<std::uint8_t>(image[pos]);
}

// True when the tag kind/80 starts at pos; false near the end instead of reading past it.
inline bool IsTagAt(std::string_view image, std::size_t pos, std::uint8_t kind) {
  return pos + 1 < image.size() && ByteAt(image, pos) == kind &&
         ByteAt(image, pos + 1) == kTagMark;
}

// Whether any record tag stands anywhere in the image: a file without one
// (HP-GL text, say, or some other binary) is most likely no plot file at all.
inline bool HoldsRecordTag(std::string_view image) {
  for (std::size_t q = image.find(static_cast<char>(kTagMark), 1); q != std::string_view::npos;
       q = image.find(static_cast<char>(kTagMark), q + 1)) {
    for (std::uint8_t kind : kRecordKinds) {
      if (ByteAt(image, q - 1) == kind) return true;
    }
  }
  return false;
}

// Unsigned 16-bit word, low byte first. The caller has checked pos + 1 < size.
inline std::uint16_t WordAt(std::string_view image, std::size_t pos) {
  return static_cast<std::uint16_t>(ByteAt(image, pos) | (ByteAt(image, pos + 1) << 8));
}

// The plot word rule: the limit is 30000, not 32767, so 30001..65535 are negative.
inline constexpr int PlotWordValue(std::uint16_t word) {
  return word > 30000 ? static_cast<int>(word) - 65536 : static_cast<int>(word);
}

}  // namespace quernel
