// The drawing painted through QPainter, for the viewer: it paints what it is
// given and knows nothing of DXF.
#pragma once

#include <QTransform>

#include "draw/drawing.h"

class QPainter;

namespace quernel {

class PainterCanvas final : public draw::Canvas {
 public:
  // view: from the drawing's millimetres (y upwards) to the painter's pixels.
  PainterCanvas(QPainter& painter, const QTransform& view) : painter_(painter), view_(view) {}

  void Fill(std::span<const std::span<const draw::Point>> rings, draw::Rgb colour) override;
  void Hairline(std::span<const draw::Point> points, bool closed, draw::Rgb colour) override;
  void DrawText(const draw::Text& text, draw::Rgb colour) override;

 private:
  QPainter& painter_;
  QTransform view_;
};

}  // namespace quernel
