/*
 * Spells the values that are not plot words, a ring vertex's x and a text's height, as number
 * texts before the entity writer takes them.
 */
#include "convert/dxf_entities.h"

#include "dxf/number_text.h"

namespace quernel {

namespace {

// Any angle but 90, 180 or 270 comes out as "0".
std::string_view RotationText(int degrees) {
  switch (degrees) {
    case 90:
      return "90";
    case 180:
      return "180";
    case 270:
      return "270";
    default:
      return "0";
  }
}

}  // namespace

void DxfEntities::BulgedVertexAt(std::string_view layer, double x, std::uint16_t yWord, std::string_view bulge) {
  char xText[kLongestNumberText];
  // WriteNumberText returns the end of what it wrote, so subtracting the buffer's start gives the
  // length.
  dxf_.BulgedVertex(layer, std::string_view(xText, WriteNumberText(xText, x) - xText), yWord, bulge);
}

void DxfEntities::Text(std::string_view layer, const TextEntity& text) {
  char heightText[kLongestNumberText];
  const std::string_view height(heightText, WriteNumberText(heightText, text.height) - heightText);
  dxf_.Text(layer, {text.x, text.y, height, text.characters, RotationText(text.rotation), text.style});
}

}  // namespace quernel
