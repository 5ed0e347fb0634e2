// The entities of the drawing, written group by group: the one place that
// knows how a polyline, a vertex, a solid, a text and a circle are spelt.
// The converters say what to write; where the bytes go is the TextOut's
// business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dxf/scaled_number.h"
#include "dxf/text_out.h"

namespace quernel {

class EntityWriter {
 public:
  EntityWriter(TextOut& out, const ScaledNumbers& numbers) : out_(out), numbers_(numbers) {}

  // A wide polyline: POLYLINE, its layer, the vertices-follow flag and both
  // widths from one width byte. Its vertices and a SeqEnd follow.
  void PolylineStart(std::string_view layer, std::uint8_t widthByte);
  void Vertex(std::string_view layer, std::uint16_t xWord, std::uint16_t yWord);
  // A vertex whose segment to the next one bends by bulge.
  void BulgedVertex(std::string_view layer, std::uint16_t xWord, std::uint16_t yWord, std::string_view bulge);
  void BulgedVertex(std::string_view layer, std::string_view xText, std::uint16_t yWord, std::string_view bulge);
  void SeqEnd();

  // A white CIRCLE.
  void Circle(std::string_view layer, std::uint16_t cxWord, std::uint16_t cyWord, std::uint16_t rWord);

  // A SOLID through four corners, each an x and a y plot word.
  void Solid(std::string_view layer, const std::array<std::uint16_t, 8>& corners);

  // A TEXT of the drawing's one style, named style. The characters are the
  // plot's bytes, written as a reader is to get them (TextAsRead), since
  // they are no text of the document's code page.
  struct TextGroups {
    double x;
    double y;
    std::string_view heightText;
    std::string_view characters;
    std::string_view rotationText;
    std::string_view style;
  };
  void Text(std::string_view layer, const TextGroups& text);

 private:
  TextOut& out_;
  const ScaledNumbers& numbers_;
  // Most of a drawing is vertices, runs of them on one layer: their lines up
  // to the x value are put together once per layer and copied whole.
  std::string_view prefixLayer_;
  std::size_t prefixSize_ = 0;
  char prefix_[64] = {};
};

}  // namespace quernel
