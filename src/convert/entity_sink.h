// Where the converters hand their entities: as values, the plot's words and
// bytes with the scale's numbers, never as text. The DXF writer (dxf_entities.h)
// spells them as groups; the drawing builder makes geometry of them. Both
// see the same entities in the same order.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quernel {

// A text as its record gives it: the insertion point and height worked out
// as the DXF writes them, the characters as the plot's bytes.
struct TextEntity {
  double x = 0.0;
  double y = 0.0;
  double height = 0.0;
  std::string_view characters;  // plot bytes, before the text finishing (text_characters.h)
  int rotation = 0;             // degrees: 0, 90, 180 or 270
  std::string_view style;       // the document's one text style
};

class EntitySink {
 public:
  virtual ~EntitySink() = default;

  // A wide polyline, both widths from one width byte; its vertices and a
  // SeqEnd follow. Every vertex names the polyline's layer again.
  virtual void PolylineStart(std::string_view layer, std::uint8_t widthByte) = 0;
  virtual void Vertex(std::string_view layer, std::uint16_t xWord, std::uint16_t yWord) = 0;
  // A vertex whose segment to the next one bends by bulge, a number text
  // ("0.53", "-1.0") as the document holds it.
  virtual void BulgedVertex(std::string_view layer, std::uint16_t xWord, std::uint16_t yWord,
                            std::string_view bulge) = 0;
  // The same with an x that is no plot word but a value worked out (a ring's ends).
  virtual void BulgedVertexAt(std::string_view layer, double x, std::uint16_t yWord, std::string_view bulge) = 0;
  virtual void SeqEnd() = 0;

  // A hairline circle in colour 7, whatever its layer.
  virtual void Circle(std::string_view layer, std::uint16_t cxWord, std::uint16_t cyWord, std::uint16_t rWord) = 0;

  // A filled quadrilateral through four corners, each an x and a y plot word.
  virtual void Solid(std::string_view layer, const std::array<std::uint16_t, 8>& corners) = 0;

  virtual void Text(std::string_view layer, const TextEntity& text) = 0;
};

}  // namespace quernel
