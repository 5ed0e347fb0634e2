// The eight entity converters. Each walks the whole plot image and appends the
// DXF text of all records of its kind, in file order; they share no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_state.h"

namespace quernel {

// What one save hands to every converter: the loaded state, and the number
// texts that the converters would otherwise work out again and again.
class ConvertContext {
 public:
  // Whether the number texts of all 65,536 plot words and 256 width bytes are
  // worked out once up front. kAuto does so only for images large enough to
  // use most of them; the other two are for tests and benchmarks.
  enum class NumberCache { kAuto, kOff, kOn };

  // The smallest image for which kAuto builds the cache: building it costs
  // about as much as formatting 65,536 numbers, and a smaller image writes
  // fewer numbers than that.
  static constexpr std::size_t kCacheMinimumImage = 256 * 1024;

  explicit ConvertContext(const ConversionState& state, NumberCache cache = NumberCache::kAuto);

  const ConversionState& state() const { return state_; }
  std::string_view image() const { return state_.PlotImage; }
  bool cached() const { return !wordEnds_.empty(); }

  // The longest number text that AppendScaledWord or AppendWidth can write:
  // known exactly once the texts are cached, else the longest of any double.
  static constexpr std::size_t kLongestNumberText = 24;
  std::size_t longestWordText() const { return longestWordText_; }

  // A streamed save takes the document in pieces as they fill up, so that a
  // large document is never held whole. The sink takes a piece and leaves
  // the string empty.
  using PieceSink = std::function<void(std::string& piece)>;
#ifndef QUERNEL_STREAM_PIECE
#define QUERNEL_STREAM_PIECE (1 << 20)
#endif
  // The fuzzer's build makes it small, so that small inputs cross piece
  // boundaries and a document past the output limit stops within a few
  // kilobytes.
  static constexpr std::size_t kStreamPiece = QUERNEL_STREAM_PIECE;
  void StreamTo(PieceSink sink) { sink_ = std::move(sink); }
  // Called by the converters between entities (and vertices): hands out on
  // once it is a piece's worth.
  void EntityWritten(std::string& out) const {
    if (sink_ && out.size() >= kStreamPiece) sink_(out);
  }

  // Number text of a plot word's signed value times DrawingScale.
  void AppendScaledWord(std::string& out, std::uint16_t word) const {
    if (cached()) {
      AppendCached(out, word);
    } else {
      AppendScaledWordUncached(out, word);
    }
  }
  // The cached number text of a plot word; only while cached(). At least
  // kCachedTextCopy bytes can be read from its start, so that it can be
  // copied in one fixed-size move.
  static constexpr std::size_t kCachedTextCopy = 32;
  std::string_view CachedWordText(std::uint16_t word) const {
    const std::uint32_t begin = word == 0 ? 0 : wordEnds_[word - 1];
    return std::string_view(texts_.data() + begin, wordEnds_[word] - begin);
  }
  // Number text of a width byte times DrawingScale.
  void AppendWidth(std::string& out, std::uint8_t widthByte) const {
    if (cached()) {
      AppendCached(out, kWordCount + widthByte);
    } else {
      AppendWidthUncached(out, widthByte);
    }
  }

 private:
  static constexpr std::size_t kWordCount = 65536;

  void AppendScaledWordUncached(std::string& out, std::uint16_t word) const;
  void AppendWidthUncached(std::string& out, std::uint8_t widthByte) const;
  // Entry i of the cache: words 0 to 65535, then widths 0 to 255.
  void AppendCached(std::string& out, std::size_t entry) const {
    const std::uint32_t begin = entry == 0 ? 0 : wordEnds_[entry - 1];
    out.append(texts_.data() + begin, wordEnds_[entry] - begin);
  }

  const ConversionState& state_;
  // All texts back to back; wordEnds_[i] is where entry i ends.
  std::string texts_;
  std::vector<std::uint32_t> wordEnds_;
  std::size_t longestWordText_ = kLongestNumberText;
  PieceSink sink_;
};

void ConvertLines(const ConvertContext& context, std::string& out);
void ConvertCircles(const ConvertContext& context, std::string& out);
void ConvertArcs(const ConvertContext& context, std::string& out);
void ConvertRectangles(const ConvertContext& context, std::string& out);
void ConvertFilledRectangles(const ConvertContext& context, std::string& out);
void ConvertTexts(const ConvertContext& context, std::string& out);
void ConvertPolygons(const ConvertContext& context, std::string& out);
void ConvertPolylines(const ConvertContext& context, std::string& out);

}  // namespace quernel
