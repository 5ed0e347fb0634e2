#include "app/view_canvas.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "save/document.h"

namespace quernel {

namespace {

// Beyond these the numbers of the view lose their meaning.
constexpr double kLeastScale = 1e-6;
constexpr double kGreatestScale = 1e6;
// How near the cursor a point of the drawing must be for a measurement to
// take it, pixels; and the least drag that zooms to a window.
constexpr double kSnapReach = 8.0;
constexpr double kLeastWindow = 4.0;
// The least time between two showings of a paint's bands, milliseconds.
constexpr qint64 kProgressEvery = 50;

QColor PaperOf(draw::Paper paper) {
  const draw::Rgb rgb = draw::PaperColour(paper);
  return QColor(rgb.r, rgb.g, rgb.b);
}

}  // namespace

// One picture being painted, and afterwards the picture.
struct ViewCanvas::Job {
  Job(ViewRequest request, int drawingGeneration, int viewGeneration, double scale, QPointF origin)
      : request(std::move(request)),
        drawingGeneration(drawingGeneration),
        viewGeneration(viewGeneration),
        scale(scale),
        origin(origin),
        bandsDone((this->request.view.height + kViewBandRows - 1) / kViewBandRows) {
    pixels.width = this->request.view.width;
    pixels.height = this->request.view.height;
    pixels.data.assign(static_cast<std::size_t>(pixels.width) * pixels.height, 0);
    clock.start();
  }

  const ViewRequest request;
  const int drawingGeneration;
  const int viewGeneration;
  const double scale;  // the view it was asked for
  const QPointF origin;
  draw::Pixels pixels;
  std::atomic<bool> stop{false};
  std::vector<std::atomic<bool>> bandsDone;
  std::atomic<bool> updateAsked{false};  // a repaint for bands done is on its way
  QElapsedTimer clock;
  std::atomic<qint64> shownAt{0};  // when the bands done were last shown, by clock
  bool whole = false;
  // What it paints: the drawing, its boxes once found (found by the paint
  // where none are yet), the test's hook and the threads.
  std::shared_ptr<const draw::Drawing> drawing;
  std::shared_ptr<const PreparedDrawing> prepared;
  std::function<void(int)> hook;
  unsigned threads = 1;
};

ViewCanvas::ViewCanvas(QWidget* parent) : QWidget(parent), drawing_(std::make_shared<draw::Drawing>()) {
  setObjectName("ViewerCanvas");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setCursor(Qt::OpenHandCursor);
  setMinimumSize(120, 90);
}

ViewCanvas::~ViewCanvas() {
  if (running_) running_->stop = true;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  if (painter_.joinable()) painter_.join();
}

void ViewCanvas::SetDrawing(std::shared_ptr<const draw::Drawing> drawing) {
  drawing_ = std::move(drawing);
  prepared_.reset();
  picture_.reset();
  shown_.clear();
  measurement_.reset();
  ++drawingGeneration_;
  Fit();
}

void ViewCanvas::Fit() {
  const draw::Box view = draw::ViewBox(*drawing_);
  scale_ =
      std::clamp(std::min(width() / view.Width(), height() / view.Height()), kLeastScale, kGreatestScale);
  // The view box's centre at the area's centre.
  const double centreX = (view.minX + view.maxX) / 2;
  const double centreY = (view.minY + view.maxY) / 2;
  origin_ = QPointF(width() / 2.0 - centreX * scale_, height() / 2.0 + centreY * scale_);
  fitted_ = true;
  Changed();
}

void ViewCanvas::ZoomBy(double factor, QPointF about) {
  const double scale = std::clamp(scale_ * factor, kLeastScale, kGreatestScale);
  origin_ = about - (about - origin_) * (scale / scale_);
  scale_ = scale;
  fitted_ = false;
  Changed();
}

void ViewCanvas::ZoomOneToOne() {
  const QScreen* shownOn = screen();
  const double dpi = shownOn != nullptr ? shownOn->physicalDotsPerInchX() : 96.0;
  ZoomBy((dpi > 0 ? dpi : 96.0) / 25.4 / scale_, QPointF(width() / 2.0, height() / 2.0));
}

void ViewCanvas::ZoomTo(const QRectF& rectangle) {
  const QRectF r = rectangle.normalized();
  if (r.width() < 1 || r.height() < 1) return;
  const double factor = std::min(width() / r.width(), height() / r.height());
  const double scale = std::clamp(scale_ * factor, kLeastScale, kGreatestScale);
  // The rectangle's centre at the area's centre.
  const QPointF centre = Millimetres(r.center());
  scale_ = scale;
  origin_ = QPointF(width() / 2.0 - centre.x() * scale_, height() / 2.0 + centre.y() * scale_);
  fitted_ = false;
  Changed();
}

void ViewCanvas::Pan(QPointF by) {
  origin_ += by;
  fitted_ = false;
  Changed();
}

void ViewCanvas::SetPaper(draw::Paper paper) {
  if (paper == paper_) return;
  paper_ = paper;
  Changed();
}

void ViewCanvas::SetShownLayers(ShownLayers shown) {
  shown_ = std::move(shown);
  Changed();
}

void ViewCanvas::SetTool(Tool tool) {
  tool_ = tool;
  if (tool != Tool::Measure) measurement_.reset();
  setCursor(tool == Tool::Measure ? Qt::CrossCursor : Qt::OpenHandCursor);
  update();
}

ViewRequest ViewCanvas::Request() const {
  const double ratio = devicePixelRatioF();
  ViewRequest request;
  request.view.scale = scale_ * ratio;
  request.view.minX = -origin_.x() / scale_;
  request.view.maxY = origin_.y() / scale_;
  request.view.width = static_cast<int>(std::ceil(width() * ratio));
  request.view.height = static_cast<int>(std::ceil(height() * ratio));
  request.paper = paper_;
  request.shown = shown_;
  return request;
}

// The view has changed: the last picture stands in, moved and scaled, and
// a paint of the new view begins once the events waiting now are handled
// (a drag's many moves start one paint, not many).
void ViewCanvas::Changed() {
  ++viewGeneration_;
  if (running_) running_->stop = true;
  update();
  if (startPending_) return;
  startPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        startPending_ = false;
        // A paint still running starts the next once it has stopped.
        if (!running_) StartPaint();
      },
      Qt::QueuedConnection);
}

void ViewCanvas::StartPaint() {
  if (picture_ && picture_->viewGeneration == viewGeneration_ &&
      picture_->drawingGeneration == drawingGeneration_)
    return;
  if (width() <= 0 || height() <= 0) return;
  auto job = std::make_shared<Job>(Request(), drawingGeneration_, viewGeneration_, scale_, origin_);
  job->drawing = drawing_;
  job->prepared = prepared_;
  job->hook = bandHook_;
  // One processor left to the window's own thread, which must answer at once.
  job->threads = threads_ > 0 ? threads_ : std::max(1u, AvailableThreads() - 1);
  running_ = job;
  ++paintsStarted_;
  {
    std::lock_guard lock(mutex_);
    next_ = job;
  }
  wake_.notify_one();
  // One thread for the canvas's whole life, so that the window never waits
  // for a thread to end.
  if (!painter_.joinable()) painter_ = std::thread([this] { PaintJobs(); });
}

void ViewCanvas::PaintJobs() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || next_; });
      if (quit_) return;
      job = std::move(next_);
      next_.reset();
    }
    try {
      if (!job->prepared) job->prepared = std::make_shared<PreparedDrawing>(job->drawing, job->threads);
      job->whole =
          PaintView(*job->prepared, job->request, job->pixels, job->stop, job->threads, [&](int band) {
            job->bandsDone[static_cast<std::size_t>(band)].store(true, std::memory_order_release);
            // Shown a few times a second, not at every band: the window's own
            // thread must stay free to answer.
            const qint64 now = job->clock.elapsed();
            if (now - job->shownAt.load() >= kProgressEvery && !job->updateAsked.exchange(true)) {
              job->shownAt = now;
              QMetaObject::invokeMethod(
                  this,
                  [this, job] {
                    job->updateAsked = false;
                    update();
                  },
                  Qt::QueuedConnection);
            }
            if (job->hook) job->hook(band);
          });
    } catch (const std::exception&) {
      // Out of memory, say: the last picture stays, and the next view tries again.
      job->whole = false;
    }
    QMetaObject::invokeMethod(
        this, [this, job] { PaintEnded(job); }, Qt::QueuedConnection);
  }
}

void ViewCanvas::PaintEnded(std::shared_ptr<Job> job) {
  running_.reset();
  const bool sameDrawing = job->drawingGeneration == drawingGeneration_;
  if (sameDrawing && !prepared_) prepared_ = job->prepared;
  if (job->whole && sameDrawing) picture_ = job;
  const bool current = sameDrawing && job->viewGeneration == viewGeneration_;
  if (!current) {
    if (!job->whole) ++paintsStopped_;
    StartPaint();
  }
  update();
  if (current && job->whole) emit PictureDone();
}

bool ViewCanvas::Painting() const {
  return !picture_ || picture_->viewGeneration != viewGeneration_ ||
         picture_->drawingGeneration != drawingGeneration_;
}

QImage ViewCanvas::ImageOf(const Job& job) const {
  QImage image(reinterpret_cast<const uchar*>(job.pixels.data.data()), job.pixels.width, job.pixels.height,
               job.pixels.width * 4, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(job.request.view.scale / job.scale);
  return image;
}

QImage ViewCanvas::Picture() const {
  if (Painting()) return QImage();
  QImage out(picture_->pixels.width, picture_->pixels.height, QImage::Format_RGB32);
  out.fill(PaperOf(picture_->request.paper));
  QPainter painter(&out);
  painter.drawImage(0, 0, ImageOf(*picture_).copy());
  return out;
}

QImage ViewCanvas::PaintNow() const {
  if (!Painting()) return Picture();
  Job job(Request(), drawingGeneration_, viewGeneration_, scale_, origin_);
  const std::shared_ptr<const PreparedDrawing> prepared =
      prepared_ ? prepared_ : std::make_shared<PreparedDrawing>(drawing_, AvailableThreads());
  PaintView(*prepared, job.request, job.pixels, job.stop, AvailableThreads(), {});
  QImage out(job.pixels.width, job.pixels.height, QImage::Format_RGB32);
  out.fill(PaperOf(paper_));
  QPainter painter(&out);
  painter.drawImage(0, 0, ImageOf(job).copy());
  return out;
}

void ViewCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor paper = PaperOf(paper_);
  painter.fillRect(rect(), paper);
  // A picture of another view, moved and scaled onto this one.
  const auto place = [&](const Job& job) {
    const double k = scale_ / job.scale;
    return QTransform(k, 0, 0, k, origin_.x() - job.origin.x() * k, origin_.y() - job.origin.y() * k);
  };
  // The bands of the view's own paint, as they are done; the last picture
  // stands in for the others.
  const bool progress = running_ && running_->viewGeneration == viewGeneration_ &&
                        running_->drawingGeneration == drawingGeneration_;
  QRegion waiting(rect());
  if (progress) {
    const QImage image = ImageOf(*running_);
    const double ratio = image.devicePixelRatio();
    for (std::size_t band = 0; band < running_->bandsDone.size(); ++band) {
      if (!running_->bandsDone[band].load(std::memory_order_acquire)) continue;
      const int top = static_cast<int>(band) * kViewBandRows;
      const int rows = std::min(kViewBandRows, image.height() - top);
      const QRectF target(0, top / ratio, image.width() / ratio, rows / ratio);
      painter.drawImage(target, image, QRectF(0, top, image.width(), rows));
      waiting -= target.toAlignedRect();
    }
  }
  if (picture_ && !waiting.isEmpty()) {
    painter.save();
    painter.setClipRegion(waiting);
    painter.setTransform(place(*picture_));
    painter.drawImage(QPointF(0, 0), ImageOf(*picture_));
    painter.restore();
  }

  const QColor ink = paper_ == draw::Paper::White ? QColor(0, 0, 0) : QColor(255, 255, 255);
  if (drag_ == Drag::Zoom) {
    painter.setPen(QPen(ink, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(dragFrom_, dragTo_).normalized());
  }
  if (measurement_) {
    const QLineF line(View().map(measurement_->p1()), View().map(measurement_->p2()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 160, 255), 1.5));
    painter.drawLine(line);
    painter.setBrush(Qt::NoBrush);
    for (const QPointF& end : {line.p1(), line.p2()}) painter.drawEllipse(end, 3.5, 3.5);
  }
}

void ViewCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (fitted_) {
    Fit();
  } else {
    Changed();
  }
}

void ViewCanvas::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return event->ignore();
  // The point under the cursor stays under it.
  ZoomBy(std::pow(kZoomStep, steps), event->position());
  event->accept();
}

QPointF ViewCanvas::Snapped(QPointF pixel) const {
  const QPointF at = Millimetres(pixel);
  if (prepared_) {
    if (const std::optional<draw::Point> near =
            prepared_->NearestPoint({at.x(), at.y()}, kSnapReach / scale_, shown_)) {
      return QPointF(near->x, near->y);
    }
  }
  return at;
}

void ViewCanvas::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (event->button() == Qt::MiddleButton) {
    drag_ = Drag::Pan;
  } else if (event->button() != Qt::LeftButton) {
    return QWidget::mousePressEvent(event);
  } else if (event->modifiers() & Qt::ShiftModifier) {
    drag_ = Drag::Zoom;
  } else if (tool_ == Tool::Measure) {
    drag_ = Drag::Measure;
    const QPointF from = Snapped(at);
    measurement_ = QLineF(from, from);
    emit Measured(*measurement_);
    update();
  } else {
    drag_ = Drag::Pan;
    setCursor(Qt::ClosedHandCursor);
  }
  dragFrom_ = dragTo_ = at;
}

void ViewCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  emit CursorMoved(Millimetres(at));
  switch (drag_) {
    case Drag::None:
      return QWidget::mouseMoveEvent(event);
    case Drag::Pan:
      Pan(at - dragTo_);
      break;
    case Drag::Zoom:
      update();
      break;
    case Drag::Measure:
      measurement_->setP2(Snapped(at));
      emit Measured(*measurement_);
      update();
      break;
  }
  dragTo_ = at;
}

void ViewCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_ == Drag::None) return QWidget::mouseReleaseEvent(event);
  const QPointF at = event->position();
  const Drag was = drag_;
  drag_ = Drag::None;
  if (was == Drag::Pan) {
    Pan(at - dragTo_);
    setCursor(tool_ == Tool::Measure ? Qt::CrossCursor : Qt::OpenHandCursor);
  } else if (was == Drag::Zoom) {
    const QRectF window = QRectF(dragFrom_, at).normalized();
    if (window.width() >= kLeastWindow && window.height() >= kLeastWindow) {
      ZoomTo(window);
    } else {
      update();
    }
  } else if (was == Drag::Measure) {
    measurement_->setP2(Snapped(at));
    emit Measured(*measurement_);
    update();
  }
}

void ViewCanvas::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit CursorLeft();
}

}  // namespace quernel
