// The viewer's drawing area: the drawing at the window's own pixels,
// painted off the window's thread (view_painter.h) and shown band by band as
// it is painted; until then the last picture stands in, moved and scaled to
// the view. Wheel zoom about the cursor, drag to pan, Shift and drag to zoom
// to a window, and a measuring tool that snaps to the drawing's points.
#pragma once

#include <QImage>
#include <QLineF>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/view_painter.h"
#include "draw/drawing.h"

namespace quernel {

class ViewCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit ViewCanvas(QWidget* parent = nullptr);
  ~ViewCanvas() override;

  void SetDrawing(std::shared_ptr<const draw::Drawing> drawing);
  const draw::Drawing& drawing() const { return *drawing_; }

  // From the drawing's millimetres (y upwards) to the area's pixels.
  QTransform View() const { return QTransform(scale_, 0, 0, -scale_, origin_.x(), origin_.y()); }
  double Scale() const { return scale_; }
  // The whole drawing in the area, centred.
  void Fit();
  // Zoomed by factor, the point `about` (pixels) staying where it is.
  void ZoomBy(double factor, QPointF about);
  // Pixels per millimetre that make a millimetre of the drawing one of the
  // screen's, about the area's centre.
  void ZoomOneToOne();
  // The part of the area in the rectangle (pixels), fitted to the area.
  void ZoomTo(const QRectF& rectangle);
  void Pan(QPointF by);

  draw::Paper paper() const { return paper_; }
  void SetPaper(draw::Paper paper);
  const ShownLayers& shownLayers() const { return shown_; }
  void SetShownLayers(ShownLayers shown);

  enum class Tool { Pan, Measure };
  Tool tool() const { return tool_; }
  void SetTool(Tool tool);
  // The last measurement, in millimetres, while the tool is on.
  std::optional<QLineF> measurement() const { return measurement_; }

  // Whether the picture shown is not yet that of the view.
  bool Painting() const;
  // The view as painted, on its paper: empty while it is still painting.
  QImage Picture() const;
  // Paints the view here and now (for a picture the user saves).
  QImage PaintNow() const;
  // Paints begun, and paints given up because the view changed under them.
  int paintsStarted() const { return paintsStarted_; }
  int paintsStopped() const { return paintsStopped_; }
  // The threads that paint; 0: all processors but one, left to the window.
  void SetThreads(unsigned threads) { threads_ = threads; }
  // Called on the painting thread after each band: tests hold a paint here.
  void SetBandHook(std::function<void(int band)> hook) { bandHook_ = std::move(hook); }

  // Each wheel step's factor, and the keys' + and −.
  static constexpr double kZoomStep = 1.25;

 signals:
  // The cursor over the drawing, in millimetres; left: it has gone.
  void CursorMoved(QPointF at);
  void CursorLeft();
  void Measured(QLineF line);
  // The picture of the view is whole.
  void PictureDone();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Job;
  ViewRequest Request() const;
  void Changed();
  void StartPaint();
  void PaintEnded(std::shared_ptr<Job> job);
  // The painting thread's loop: each job asked for, one at a time.
  void PaintJobs();
  QImage ImageOf(const Job& job) const;
  QPointF Millimetres(QPointF pixel) const { return View().inverted().map(pixel); }
  // The drawing's point near the pixel, or the pixel's own place.
  QPointF Snapped(QPointF pixel) const;

  std::shared_ptr<const draw::Drawing> drawing_;
  std::shared_ptr<const PreparedDrawing> prepared_;
  int drawingGeneration_ = 0;
  int viewGeneration_ = 0;

  double scale_ = 1.0;
  QPointF origin_;
  bool fitted_ = true;  // refits as the area's size changes, until zoomed or moved
  draw::Paper paper_ = draw::Paper::White;
  ShownLayers shown_;

  Tool tool_ = Tool::Pan;
  enum class Drag { None, Pan, Zoom, Measure } drag_ = Drag::None;
  QPointF dragFrom_;
  QPointF dragTo_;
  std::optional<QLineF> measurement_;

  std::shared_ptr<Job> running_;
  std::shared_ptr<Job> picture_;  // the last whole picture
  std::thread painter_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<Job> next_;  // asked for, not yet taken by the painting thread
  bool quit_ = false;
  bool startPending_ = false;
  int paintsStarted_ = 0;
  int paintsStopped_ = 0;
  std::function<void(int)> bandHook_;
  unsigned threads_ = 0;
};

}  // namespace quernel
