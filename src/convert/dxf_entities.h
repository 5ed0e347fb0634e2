// The sink that writes the entities as DXF groups: the save's.
#pragma once

#include "convert/entity_sink.h"
#include "dxf/entity_writer.h"
#include "dxf/scaled_number.h"
#include "dxf/text_out.h"

namespace quernel {

// Adds no buffering or checks: each call goes straight to the one writer, so the caller must send
// PolylineStart, the vertices and SeqEnd in that order.
class DxfEntities final : public EntitySink {
 public:
  DxfEntities(TextOut& out, const ScaledNumbers& numbers) : dxf_(out, numbers) {}

  void PolylineStart(std::string_view layer, std::uint8_t widthByte) override {
    dxf_.PolylineStart(layer, widthByte);
  }
  void Vertex(std::string_view layer, std::uint16_t xWord, std::uint16_t yWord) override {
    dxf_.Vertex(layer, xWord, yWord);
  }
  void BulgedVertex(std::string_view layer, std::uint16_t xWord, std::uint16_t yWord,
                    std::string_view bulge) override {
    dxf_.BulgedVertex(layer, xWord, yWord, bulge);
  }
  // x is already scaled, a ring's cx - r or cx + r, while yWord is still a raw plot word.
  void BulgedVertexAt(std::string_view layer, double x, std::uint16_t yWord, std::string_view bulge) override;
  void SeqEnd() override { dxf_.SeqEnd(); }
  void Circle(std::string_view layer, std::uint16_t cxWord, std::uint16_t cyWord, std::uint16_t rWord) override {
    dxf_.Circle(layer, cxWord, cyWord, rWord);
  }
  // The corners keep the caller's order. A SOLID takes its third and fourth corners crosswise, so
  // listing a rectangle's corners round its outline would draw a bow tie.
  void Solid(std::string_view layer, const std::array<std::uint16_t, 8>& corners) override {
    dxf_.Solid(layer, corners);
  }
  void Text(std::string_view layer, const TextEntity& text) override;

 private:
  EntityWriter dxf_;
};

}  // namespace quernel
