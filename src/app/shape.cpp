/*
 * Paints a bordered rectangle, square or rounded, that fills the widget and lets mouse events
 * through to what lies beneath.
 */
#include "app/shape.h"

#include <QPainter>

namespace quernel {

ShapeWidget::ShapeWidget(Kind kind, QColor brush, QWidget* parent)
    : QWidget(parent), kind_(kind), brush_(brush) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, kind_ == Kind::RoundRectangle);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(brush_);
  // The pen straddles the edge: keep it inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (kind_ == Kind::RoundRectangle) {
    // A quarter of the shorter side: a 100 by 40 widget has a 99 by 39 box, so the radius is 9.75.
    const qreal radius = std::min(box.width(), box.height()) / 4;
    painter.drawRoundedRect(box, radius, radius);
  } else {
    painter.drawRect(box);
  }
}

}  // namespace quernel
