#include "app/painter_canvas.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

namespace quernel {

namespace {

QColor ToColour(draw::Rgb colour) { return QColor(colour.r, colour.g, colour.b); }

QPolygonF ToPolygon(std::span<const draw::Point> points) {
  QPolygonF polygon;
  polygon.reserve(qsizetype(points.size()));
  for (const draw::Point& point : points) polygon << QPointF(point.x, point.y);
  return polygon;
}

// Texts are set at this size and scaled to theirs: a font's size is whole
// pixels, a text's height any fraction of a millimetre.
constexpr int kSetSize = 100;

}  // namespace

void PainterCanvas::Fill(std::span<const std::span<const draw::Point>> rings, draw::Rgb colour) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (const std::span<const draw::Point>& ring : rings) path.addPolygon(ToPolygon(ring));
  path.closeSubpath();
  painter_.setTransform(view_);
  painter_.fillPath(path, ToColour(colour));
}

void PainterCanvas::Hairline(std::span<const draw::Point> points, bool closed, draw::Rgb colour) {
  painter_.setTransform(view_);
  QPen pen(ToColour(colour), 0);  // cosmetic: one pixel at any zoom
  painter_.setPen(pen);
  painter_.setBrush(Qt::NoBrush);
  const QPolygonF polygon = ToPolygon(points);
  if (closed) {
    painter_.drawPolygon(polygon);
  } else {
    painter_.drawPolyline(polygon);
  }
}

void PainterCanvas::DrawText(const draw::Text& text, draw::Rgb colour) {
  if (text.height <= 0) return;
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kSetSize);
  const double scale = text.height / draw::kCapitalHeight / kSetSize;
  // At the insertion point, y downwards again for the glyphs.
  QTransform place;
  place.translate(text.at.x, text.at.y);
  place.rotate(text.rotation);
  place.scale(scale * text.widthFactor, -scale);
  painter_.setTransform(place * view_);
  painter_.setFont(font);
  painter_.setPen(ToColour(colour));
  painter_.drawText(QPointF(0, 0), QString::fromStdString(text.characters));
}

}  // namespace quernel
