// The viewer: a window of its own that shows the loaded plot's drawing,
// fitted to the window, with wheel zoom about the cursor, drag to pan, Home
// to fit again and Esc to close.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <QWidget>

#include "draw/drawing.h"

namespace quernel {

// What the title bar says: "Просмотр — FILE", or "Просмотр" with no file.
QString ViewerTitle(const QString& fileName);

class Viewer : public QWidget {
  Q_OBJECT

 public:
  explicit Viewer(QWidget* parent = nullptr);

  // The drawing shown, fitted again to the window.
  void SetDrawing(const QString& fileName, draw::Drawing drawing);
  const draw::Drawing& drawing() const { return drawing_; }

  // From the drawing's millimetres (y upwards) to the window's pixels.
  QTransform View() const;
  // The whole drawing in the window, centred.
  void Fit();

  // Each wheel step's factor.
  static constexpr double kZoomStep = 1.25;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  draw::Drawing drawing_;
  // The view: pixels per millimetre, and where the drawing's origin is.
  double scale_ = 1.0;
  QPointF origin_;
  bool fitted_ = true;  // refits as the window's size changes, until zoomed or moved
  bool dragging_ = false;
  QPoint dragFrom_;
};

}  // namespace quernel
