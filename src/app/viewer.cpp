#include "app/viewer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/painter_canvas.h"

namespace quernel {

namespace {

// Beyond these the numbers of the view lose their meaning.
constexpr double kLeastScale = 1e-6;
constexpr double kGreatestScale = 1e6;

}  // namespace

QString ViewerTitle(const QString& fileName) {
  // Before the first open there is no file to name.
  if (fileName.isEmpty()) return QStringLiteral("Просмотр");
  return QStringLiteral("Просмотр — %1").arg(fileName);
}

Viewer::Viewer(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("Viewer");
  setWindowTitle(ViewerTitle(QString()));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::OpenHandCursor);
  setMinimumSize(120, 90);
  resize(640, 480);
}

void Viewer::SetDrawing(const QString& fileName, draw::Drawing drawing) {
  drawing_ = std::move(drawing);
  setWindowTitle(ViewerTitle(fileName));
  Fit();
}

QTransform Viewer::View() const { return QTransform(scale_, 0, 0, -scale_, origin_.x(), origin_.y()); }

void Viewer::Fit() {
  const draw::Box view = draw::ViewBox(drawing_);
  scale_ =
      std::clamp(std::min(width() / view.Width(), height() / view.Height()), kLeastScale, kGreatestScale);
  // The view box's centre at the window's centre.
  const double centreX = (view.minX + view.maxX) / 2;
  const double centreY = (view.minY + view.maxY) / 2;
  origin_ = QPointF(width() / 2.0 - centreX * scale_, height() / 2.0 + centreY * scale_);
  fitted_ = true;
  update();
}

void Viewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  PainterCanvas canvas(painter, View());
  draw::Paint(drawing_, canvas, draw::Paper::White);
}

void Viewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (fitted_) Fit();
}

void Viewer::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return event->ignore();
  const double scale = std::clamp(scale_ * std::pow(kZoomStep, steps), kLeastScale, kGreatestScale);
  // The point under the cursor stays under it.
  const QPointF cursor = event->position();
  origin_ = cursor - (cursor - origin_) * (scale / scale_);
  scale_ = scale;
  fitted_ = false;
  update();
  event->accept();
}

void Viewer::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = true;
  dragFrom_ = event->position().toPoint();
  setCursor(Qt::ClosedHandCursor);
}

void Viewer::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  const QPoint at = event->position().toPoint();
  origin_ += at - dragFrom_;
  dragFrom_ = at;
  fitted_ = false;
  update();
}

void Viewer::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
}

void Viewer::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Home:
      Fit();
      return;
    case Qt::Key_Escape:
      close();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace quernel
