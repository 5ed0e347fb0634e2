// The group pairs that the converters write, as fixed chunks of text around
// the values: the same bytes as group pairs one by one, without
// formatting a group code per group.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/converters.h"
#include "plot/plot_format.h"

namespace quernel::entity_text {

inline constexpr std::string_view kEndLine = "\r\n";

// The start of a wide polyline: POLYLINE, layer, 66 "1", widths 40 and 41.
inline void AppendPolylineStart(std::string& out, const ConvertContext& context, std::string_view layer,
                                std::uint8_t widthByte) {
  out += "0\r\nPOLYLINE\r\n8\r\n";
  out += layer;
  out += "\r\n66\r\n1\r\n40\r\n";
  context.AppendWidth(out, widthByte);
  out += "\r\n41\r\n";
  context.AppendWidth(out, widthByte);
  out += kEndLine;
}

// VERTEX and layer, up to the value line of group 10 (not written).
inline void AppendVertexStart(std::string& out, std::string_view layer) {
  out += "0\r\nVERTEX\r\n8\r\n";
  out += layer;
  out += "\r\n10\r\n";
}

// The VERTEX entities of one layer whose x and y are the scaled values of
// plot words. Most of a large drawing is such vertices: with the texts cached,
// each is put together from fixed-size copies (no call per piece) and appended
// at once. Every piece is shorter than its copy, and each copy's surplus is
// overwritten by the next piece.
class WordVertexWriter {
 public:
  WordVertexWriter(const ConvertContext& context, std::string_view layer) : context_(context), layer_(layer) {
    constexpr std::string_view kStart = "0\r\nVERTEX\r\n8\r\n";
    constexpr std::string_view kX = "\r\n10\r\n";
    fast_ = context.cached() && kStart.size() + layer.size() + kX.size() <= kPrefixCopy;
    if (!fast_) return;
    std::memcpy(prefix_, kStart.data(), kStart.size());
    std::memcpy(prefix_ + kStart.size(), layer.data(), layer.size());
    std::memcpy(prefix_ + kStart.size() + layer.size(), kX.data(), kX.size());
    prefixSize_ = kStart.size() + layer.size() + kX.size();
  }

  void Append(std::string& out, std::uint16_t xWord, std::uint16_t yWord) const {
    if (!fast_) {
      AppendVertexStart(out, layer_);
      context_.AppendScaledWord(out, xWord);
      out += "\r\n20\r\n";
      context_.AppendScaledWord(out, yWord);
      out += kEndLine;
      return;
    }
    constexpr std::size_t kNumberCopy = ConvertContext::kCachedTextCopy;
    char vertex[kPrefixCopy + 2 * kNumberCopy + 16];
    char* end = vertex;
    std::memcpy(end, prefix_, kPrefixCopy);
    end += prefixSize_;
    const std::string_view x = context_.CachedWordText(xWord);
    std::memcpy(end, x.data(), kNumberCopy);
    end += x.size();
    std::memcpy(end, "\r\n20\r\n", 6);
    end += 6;
    const std::string_view y = context_.CachedWordText(yWord);
    std::memcpy(end, y.data(), kNumberCopy);
    end += y.size();
    std::memcpy(end, "\r\n", 2);
    end += 2;
    out.append(vertex, static_cast<std::size_t>(end - vertex));
  }

 private:
  static constexpr std::size_t kPrefixCopy = 48;

  const ConvertContext& context_;
  std::string_view layer_;
  bool fast_ = false;
  char prefix_[kPrefixCopy] = {};
  std::size_t prefixSize_ = 0;
};

// The rest of a bulged vertex (circles and arcs) after its x value: y from a
// plot word, then the bulge.
inline void AppendBulgedVertexEnd(std::string& out, const ConvertContext& context, std::uint16_t yWord,
                                  std::string_view bulge) {
  out += "\r\n20\r\n";
  context.AppendScaledWord(out, yWord);
  out += "\r\n42\r\n";
  out += bulge;
  out += kEndLine;
}

inline void AppendSeqEnd(std::string& out) { out += "0\r\nSEQEND\r\n"; }

}  // namespace quernel::entity_text
