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

// A VERTEX whose x and y are the scaled values of two plot words. Most of a
// large drawing is such vertices: with the texts cached, each is put together
// in a small buffer and appended at once.
inline void AppendWordVertex(std::string& out, const ConvertContext& context, std::string_view layer,
                             std::uint16_t xWord, std::uint16_t yWord) {
  constexpr std::string_view kStart = "0\r\nVERTEX\r\n8\r\n";
  constexpr std::string_view kX = "\r\n10\r\n";
  constexpr std::string_view kY = "\r\n20\r\n";
  if (context.cached() && layer.size() <= 8) {
    const std::string_view x = context.CachedWordText(xWord);
    const std::string_view y = context.CachedWordText(yWord);
    char vertex[kStart.size() + 8 + kX.size() + 2 * ConvertContext::kLongestNumberText + kY.size() + 2];
    char* end = vertex;
    const auto put = [&end](std::string_view text) {
      std::memcpy(end, text.data(), text.size());
      end += text.size();
    };
    put(kStart);
    put(layer);
    put(kX);
    put(x);
    put(kY);
    put(y);
    put(kEndLine);
    out.append(vertex, static_cast<std::size_t>(end - vertex));
    return;
  }
  AppendVertexStart(out, layer);
  context.AppendScaledWord(out, xWord);
  out += "\r\n20\r\n";
  context.AppendScaledWord(out, yWord);
  out += kEndLine;
}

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
