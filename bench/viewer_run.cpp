// The viewer's speed on one plot as a user meets it, its drawing area
// 1280 × 1024 pixels:
//   quernel_viewer_run PLOT [--aims]
// - F3: from the key to the viewer's first whole picture, the drawing made
//   from the plot included;
// - the first whole picture of a viewer given the drawing;
// - wheel steps in and out about a point off the centre, each until its
//   picture is whole;
// - how long a key takes to reach the window while it draws and paints: a
//   key press posted from another thread every few milliseconds, timed
//   until the main window (during F3) or the drawing area takes it.
// With --aims it exits 1 where an aim is missed: the first picture in
// 0.5 s, the median wheel step in 0.15 s, every key taken in 50 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/plt.h"
#include "app/viewer.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int kSteps = 6;  // wheel steps in, then as many out
constexpr double kFirstPictureAim = 0.5;
constexpr double kWheelStepAim = 0.15;
constexpr double kKeyAim = 0.050;
// A key that no part of the window takes for a command.
constexpr int kProbeKey = Qt::Key_F24;

void WaitForCommand(const quernel::TForm1& form) {
  while (form.CommandRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double Seconds(const QElapsedTimer& clock) { return clock.nsecsElapsed() / 1e9; }

void WaitForPicture(const quernel::ViewCanvas* canvas) {
  while (canvas->Painting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Times the probe keys from their posting to their arrival.
class KeyProbe : public QObject {
 public:
  explicit KeyProbe(QObject* target) : target_(target) {
    target->installEventFilter(this);
    clock_.start();
    poster_ = std::thread([this] {
      while (!done_) {
        {
          std::lock_guard lock(mutex_);
          posted_.push_back(clock_.nsecsElapsed());
        }
        QCoreApplication::postEvent(target_, new QKeyEvent(QEvent::KeyPress, kProbeKey, Qt::NoModifier));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    });
  }
  ~KeyProbe() override { Stop(); }

  void Stop() {
    done_ = true;
    if (poster_.joinable()) poster_.join();
  }
  double Longest() {
    std::lock_guard lock(mutex_);
    return longest_ / 1e9;
  }
  std::size_t Count() {
    std::lock_guard lock(mutex_);
    return taken_;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != kProbeKey) return false;
    std::lock_guard lock(mutex_);
    // Posted events arrive in order.
    if (taken_ < posted_.size()) longest_ = std::max(longest_, clock_.nsecsElapsed() - posted_[taken_]);
    ++taken_;
    return true;
  }

 private:
  QObject* target_;
  QElapsedTimer clock_;
  std::thread poster_;
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::vector<qint64> posted_;
  std::size_t taken_ = 0;
  qint64 longest_ = 0;
};

// The viewer's window made so large that its drawing area has the size.
void SizeArea(quernel::Viewer& viewer) {
  for (int k = 0; k < 3; ++k) {
    const QSize area = viewer.canvas()->size();
    viewer.resize(viewer.width() + kWidth - area.width(), viewer.height() + kHeight - area.height());
    QCoreApplication::processEvents();
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const bool aims = argc == 3 && std::strcmp(argv[2], "--aims") == 0;
  if (argc != 2 && !aims) {
    std::fprintf(stderr, "usage: quernel_viewer_run PLOT [--aims]\n");
    return 2;
  }
  quernel::TForm1 form;
  form.show();
  QCoreApplication::processEvents();
  form.OpenFile(QString::fromLocal8Bit(argv[1]));
  WaitForCommand(form);
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
    std::fprintf(stderr, "quernel_viewer_run: %s\n", qPrintable(box->text()));
    return 1;
  }

  // F3 as a user presses it, the viewer at its own size; keys go to the
  // main window meanwhile.
  auto formProbe = std::make_unique<KeyProbe>(&form);
  QElapsedTimer clock;
  clock.start();
  QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &f3);
  WaitForCommand(form);
  const double drawingMade = Seconds(clock);
  quernel::Viewer* shown = form.viewer();
  if (shown == nullptr) {
    std::fprintf(stderr, "quernel_viewer_run: no viewer\n");
    return 1;
  }
  WaitForPicture(shown->canvas());
  const double afterF3 = Seconds(clock);
  const QSize firstSize = shown->canvas()->size();
  formProbe->Stop();
  QCoreApplication::processEvents();
  const double longestF3Key = formProbe->Longest();
  const std::size_t f3Keys = formProbe->Count();
  formProbe.reset();

  // A viewer of the area's size given the drawing: its first picture.
  quernel::Viewer viewer;
  viewer.show();
  SizeArea(viewer);
  quernel::ViewCanvas* canvas = viewer.canvas();
  quernel::draw::Drawing drawing = shown->drawing();
  KeyProbe probe(canvas);
  clock.restart();
  viewer.SetDrawing(QStringLiteral("plot"), std::move(drawing));
  WaitForPicture(canvas);
  const double firstPicture = Seconds(clock);
  shown->close();

  std::vector<double> steps;
  const QPointF about(kWidth * 0.4, kHeight * 0.45);
  for (int k = 0; k < 2 * kSteps; ++k) {
    QWheelEvent wheel(about, canvas->mapToGlobal(about), QPoint(), QPoint(0, k < kSteps ? 120 : -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    clock.restart();
    QCoreApplication::sendEvent(canvas, &wheel);
    WaitForPicture(canvas);
    steps.push_back(Seconds(clock));
  }
  probe.Stop();
  QCoreApplication::processEvents();
  std::vector<double> sorted = steps;
  std::sort(sorted.begin(), sorted.end());
  const double median = (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
  const double longestKey = std::max(probe.Longest(), longestF3Key);

  std::printf("viewer on %s (%zu shapes)\n", argv[1], viewer.drawing().Shapes().size());
  std::printf("  F3 to the first whole picture at %dx%d: %.3f s (the drawing made in %.3f s)\n",
              firstSize.width(), firstSize.height(), afterF3, drawingMade);
  std::printf("  first whole picture at %dx%d: %.3f s (aim %.2f s)\n", canvas->width(), canvas->height(),
              firstPicture, kFirstPictureAim);
  std::printf("  wheel steps:");
  for (double step : steps) std::printf(" %.3f", step);
  std::printf(" s\n  wheel step median %.3f s, longest %.3f s (aim %.2f s)\n", median, sorted.back(),
              kWheelStepAim);
  std::printf(
      "  %zu keys taken while it drew and painted, the slowest in %.1f ms (aim %.0f ms): %.1f ms after F3, "
      "%.1f ms in the viewer\n",
      probe.Count() + f3Keys, longestKey * 1e3, kKeyAim * 1e3, longestF3Key * 1e3, probe.Longest() * 1e3);
  std::printf("  paints begun %d, given up for a newer view %d\n", canvas->paintsStarted(),
              canvas->paintsStopped());
  if (!aims) return 0;
  bool missed = false;
  if (firstPicture > kFirstPictureAim) {
    std::printf("  MISSED: the first picture\n");
    missed = true;
  }
  if (median > kWheelStepAim) {
    std::printf("  MISSED: the wheel step\n");
    missed = true;
  }
  if (longestKey > kKeyAim) {
    std::printf("  MISSED: a key's answer\n");
    missed = true;
  }
  return missed ? 1 : 0;
}
