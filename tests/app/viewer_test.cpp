// The viewer driven as a user drives it, on the example board: its layers,
// paper, zoom, measuring tool, print and PNG of the view, and a paint that a
// new view stops.
#include "app/viewer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "app/file_dialog.h"
#include "app/view_canvas.h"
#include "app/view_painter.h"
#include "draw/draw_plot.h"
#include "open/open_plot.h"
#include "plot/plot_loader.h"
#include "save/document.h"

namespace {

using quernel::ViewCanvas;
using quernel::Viewer;

// How many points a canvas without arcs of its own paints a drawing's one
// hairline with.
std::size_t FacetsOf(const quernel::draw::Drawing& drawing) {
  class Count final : public quernel::draw::Canvas {
   public:
    std::size_t points = 0;
    void Fill(std::span<const std::span<const quernel::draw::Point>>, quernel::draw::Rgb) override {}
    void Hairline(std::span<const quernel::draw::Point> line, bool, quernel::draw::Rgb) override {
      points += line.size();
    }
    void DrawText(const quernel::draw::Text&, quernel::draw::Rgb) override {}
  } count;
  quernel::draw::Paint(drawing, count, quernel::draw::Paper::White);
  return count.points;
}

quernel::draw::Drawing BoardDrawing() {
  std::ifstream in(QUERNEL_BOARD, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const quernel::ConversionState state =
      quernel::OpenPlot(quernel::LoadPlotBytes(bytes.str()), quernel::FontSettings{"romans", 0.75, 1.0})
          .state;
  quernel::draw::DrawOptions options;
  options.sources = true;  // as the window draws for its viewer
  return quernel::draw::DrawPlot(state, options).drawing;
}

// Numbers as the viewer writes them, in this machine's regional settings.
QString Number(double value, int decimals) {
  QLocale locale = QLocale::system();
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', decimals);
}

QListWidgetItem* LayerItem(QListWidget* list, const QString& name) {
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->text() == name) return list->item(row);
  }
  return nullptr;
}

bool IsPaper(QRgb pixel, QRgb paper) { return (pixel & 0xFFFFFF) == (paper & 0xFFFFFF); }

}  // namespace

class ViewerTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Viewer> viewer_;
  ViewCanvas* canvas_ = nullptr;
  QListWidget* layers_ = nullptr;

  // The whole picture of the view, once painted.
  QImage Painted() {
    if (!QTest::qWaitFor([&] { return !canvas_->Painting(); }, 10000)) return QImage();
    return canvas_->Picture();
  }

  // Clicks on the check box of a layer's row, as a user does: the row made
  // current and Space pressed in the list.
  void Toggle(const QString& name) {
    QListWidgetItem* item = LayerItem(layers_, name);
    QVERIFY2(item != nullptr, qPrintable(name));
    layers_->setFocus();
    layers_->setCurrentItem(item);
    QTest::keyClick(layers_, Qt::Key_Space);
  }

  void Click(const char* name) {
    auto* button = viewer_->findChild<QPushButton*>(name);
    QVERIFY(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(canvas_, static_cast<Qt::Key>(key), modifiers);
  }

  // Presses Ctrl+P and, once the print preview is up, lets answer look at
  // it and closes it; false where no preview came.
  bool AnswerPreview(const std::function<void(QPrintPreviewDialog*)>& answer) {
    bool seen = false;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
      if (auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
        timer.stop();
        seen = true;
        answer(preview);
        preview->reject();
      }
    });
    timer.start(10);
    // The keys go to the active window, which a closed dialog leaves unsaid.
    viewer_->activateWindow();
    if (!QTest::qWaitForWindowActive(viewer_.get())) return false;
    Key(Qt::Key_P, Qt::ControlModifier);
    return seen;
  }

  // The view painted here and now, on one thread, on white paper.
  QImage PaintedHere() const {
    const double ratio = canvas_->devicePixelRatioF();
    quernel::ViewRequest request;
    request.view = {canvas_->Scale() * ratio, -canvas_->View().dx() / canvas_->Scale(),
                    canvas_->View().dy() / canvas_->Scale(),
                    static_cast<int>(std::ceil(canvas_->width() * ratio)),
                    static_cast<int>(std::ceil(canvas_->height() * ratio))};
    const quernel::PreparedDrawing prepared(std::make_shared<quernel::draw::Drawing>(viewer_->drawing()));
    quernel::draw::Pixels pixels{
        request.view.width, request.view.height,
        std::vector<std::uint32_t>(std::size_t(request.view.width) * request.view.height)};
    std::atomic<bool> never{false};
    if (!quernel::PaintView(prepared, request, pixels, never, 1, {})) return QImage();
    QImage image(request.view.width, request.view.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0,
                      QImage(reinterpret_cast<const uchar*>(pixels.data.data()), pixels.width, pixels.height,
                             pixels.width * 4, QImage::Format_ARGB32_Premultiplied));
    return image;
  }

  QPoint PixelOf(double x, double y) const { return canvas_->View().map(QPointF(x, y)).toPoint(); }

 private slots:
  void init() {
    viewer_ = std::make_unique<Viewer>();
    viewer_->resize(900, 640);
    viewer_->show();
    QVERIFY(QTest::qWaitForWindowExposed(viewer_.get()));
    viewer_->SetDrawing(QStringLiteral("board.plt"), BoardDrawing());
    canvas_ = viewer_->canvas();
    layers_ = viewer_->findChild<QListWidget*>("LayerList");
    QVERIFY(layers_ != nullptr);
    canvas_->setFocus();
  }

  void cleanup() { viewer_.reset(); }

  // Every layer of the plot with its name as the document writes it (the
  // plot's six bytes, blanks and all), its colour, and a box; L hides and
  // shows the panel; "none" leaves bare paper and "all" the whole board.
  void viewerListsEveryLayer() {
    QStringList names;
    QStringList colours;
    for (int row = 0; row < layers_->count(); ++row) {
      names << layers_->item(row)->text();
      colours << layers_->item(row)->toolTip();
      QCOMPARE(layers_->item(row)->checkState(), Qt::Checked);
    }
    QCOMPARE(names, (QStringList{"BOARD ", "TOP   ", "BOTTOM", "SILK  ", "HOLES ", "Text", "Poligon"}));
    QCOMPARE(colours,
             (QStringList{"Цвет 90", "Цвет 10", "Цвет 50", "Цвет 180", "Цвет 140", "Цвет 7", "Цвет 101"}));

    auto* panel = viewer_->findChild<QDockWidget*>("LayerPanel");
    QVERIFY(panel->isVisible());
    Key(Qt::Key_L);
    QTRY_VERIFY(!panel->isVisible());
    Key(Qt::Key_L);
    QTRY_VERIFY(panel->isVisible());

    const QImage whole = Painted();
    Click("HideAllLayers");
    const QImage none = Painted();
    QVERIFY(!none.isNull());
    for (int y = 0; y < none.height(); ++y) {
      for (int x = 0; x < none.width(); ++x) QVERIFY(IsPaper(none.pixel(x, y), qRgb(255, 255, 255)));
    }
    Click("ShowAllLayers");
    QCOMPARE(Painted(), whole);
  }

  // Hiding one layer changes the pixels that layer paints, and no other.
  void viewerHidesOnlyTheLayer_data() {
    QTest::addColumn<QString>("layer");
    for (const char* name : {"BOARD ", "TOP   ", "BOTTOM", "HOLES ", "Text", "Poligon"})
      QTest::newRow(name) << name;
  }

  void viewerHidesOnlyTheLayer() {
    QFETCH(QString, layer);
    const QImage all = Painted();
    Toggle(layer);
    QCOMPARE(LayerItem(layers_, layer)->checkState(), Qt::Unchecked);
    const QImage without = Painted();
    // The layer alone: where it paints anything at all.
    Click("HideAllLayers");
    Toggle(layer);
    const QImage alone = Painted();
    QVERIFY(!all.isNull() && all.size() == without.size() && all.size() == alone.size());
    int changed = 0;
    for (int y = 0; y < all.height(); ++y) {
      for (int x = 0; x < all.width(); ++x) {
        if (all.pixel(x, y) == without.pixel(x, y)) continue;
        ++changed;
        QVERIFY2(!IsPaper(alone.pixel(x, y), qRgb(255, 255, 255)),
                 qPrintable(QStringLiteral("%1 changed at %2,%3").arg(layer).arg(x).arg(y)));
      }
    }
    QVERIFY(changed > 0);
  }

  // B and the button turn the paper; colour 7 turns with it.
  void viewerTurnsThePaper() {
    auto* paper = viewer_->findChild<QAction*>("PaperAction");
    QVERIFY(paper != nullptr);
    const QImage white = Painted();
    QCOMPARE(white.pixel(0, 0), qRgb(255, 255, 255));
    Key(Qt::Key_B);
    QVERIFY(paper->isChecked());
    const QImage black = Painted();
    QCOMPARE(black.pixel(0, 0), qRgb(0, 0, 0));
    // The texts, colour 7, black on white and white on black.
    Click("HideAllLayers");
    Toggle(QStringLiteral("Text"));
    const QImage texts = Painted();
    int light = 0;
    for (int y = 0; y < texts.height(); ++y) {
      for (int x = 0; x < texts.width(); ++x) light += qGray(texts.pixel(x, y)) > 200;
    }
    QVERIFY(light > 50);
    Key(Qt::Key_B);
    QVERIFY(!paper->isChecked());
    QCOMPARE(Painted().pixel(0, 0), qRgb(255, 255, 255));
  }

  // The measuring tool snaps to the drawing's points: the board's edges and
  // a diagonal, dragged from near one corner to near the other.
  void viewerMeasures_data() {
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("angle");
    QTest::newRow("the 60 mm edge") << QPointF(0, 3) << QPointF(60, 3) << 60.0 << 0.0;
    QTest::newRow("back along it") << QPointF(60, 3) << QPointF(0, 3) << 60.0 << 180.0;
    QTest::newRow("the 34 mm side") << QPointF(60, 3) << QPointF(60, 37) << 34.0 << 90.0;
    QTest::newRow("a chamfer") << QPointF(0, 37) << QPointF(3, 40) << std::hypot(3.0, 3.0) << 45.0;
  }

  void viewerMeasures() {
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(double, length);
    QFETCH(double, angle);
    QVERIFY(!Painted().isNull());  // the points to snap to are known once painted
    Key(Qt::Key_M);
    QCOMPARE(canvas_->tool(), ViewCanvas::Tool::Measure);
    // A few pixels off each point, as a hand puts the mouse.
    const QPoint a = PixelOf(from.x(), from.y()) + QPoint(3, -2);
    const QPoint b = PixelOf(to.x(), to.y()) + QPoint(-2, 3);
    QTest::mousePress(canvas_, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(canvas_, (a + b) / 2);
    QTest::mouseMove(canvas_, b);
    QTest::mouseRelease(canvas_, Qt::LeftButton, Qt::NoModifier, b);
    auto* label = viewer_->findChild<QLabel*>("Measurement");
    QVERIFY(label != nullptr);
    const QString text = label->text();
    QVERIFY2(text.startsWith(
                 QStringLiteral("Расстояние: %1 мм, угол: %2°").arg(Number(length, 2), Number(angle, 1))),
             qPrintable(text));
    // The tool off: the view pans again and the measurement goes.
    Key(Qt::Key_M);
    QCOMPARE(canvas_->tool(), ViewCanvas::Tool::Pan);
    QVERIFY(label->text().isEmpty());
  }

  // The cursor's place in the drawing's millimetres, in the status bar.
  void viewerShowsTheCursorsPlace() {
    const QPoint at = PixelOf(20, 10);
    QTest::mouseMove(canvas_, at);
    const QPointF there = canvas_->View().inverted().map(QPointF(at));
    auto* label = viewer_->findChild<QLabel*>("CursorPlace");
    QTRY_COMPARE(label->text(),
                 QStringLiteral("X: %1  Y: %2 мм").arg(Number(there.x(), 2), Number(there.y(), 2)));
    QVERIFY(std::abs(there.x() - 20) < 1 && std::abs(there.y() - 10) < 1);
  }

  // + and − about the centre, 1 for the screen's millimetres, Shift and a
  // drag for a window, the arrows to pan, Home to fit again.
  void viewerZooms() {
    const double fitted = canvas_->Scale();
    const QPointF centre(canvas_->width() / 2.0, canvas_->height() / 2.0);
    const QPointF middle = canvas_->View().inverted().map(centre);
    Key(Qt::Key_Plus);
    QVERIFY(std::abs(canvas_->Scale() - fitted * ViewCanvas::kZoomStep) < 1e-9);
    QVERIFY(QLineF(canvas_->View().map(middle), centre).length() < 1e-6);
    Key(Qt::Key_Minus);
    Key(Qt::Key_Minus);
    QVERIFY(std::abs(canvas_->Scale() - fitted / ViewCanvas::kZoomStep) < 1e-9);

    Key(Qt::Key_1);
    QCOMPARE(canvas_->Scale(), canvas_->screen()->physicalDotsPerInchX() / 25.4);

    Key(Qt::Key_Home);
    QCOMPARE(canvas_->Scale(), fitted);
    // The window from about (10, 5) to (30, 25) mm fills the area's height,
    // its centre at the area's centre.
    const QPoint a = PixelOf(10, 25), b = PixelOf(30, 5);
    const QRectF dragged = canvas_->View().inverted().mapRect(QRectF(a, b).normalized());
    QTest::mousePress(canvas_, Qt::LeftButton, Qt::ShiftModifier, a);
    QTest::mouseMove(canvas_, b);
    QTest::mouseRelease(canvas_, Qt::LeftButton, Qt::ShiftModifier, b);
    const QRectF window = canvas_->View().mapRect(dragged);
    QVERIFY2(std::abs(window.height() - canvas_->height()) < 1e-6, qPrintable(QString::number(window.height())));
    QVERIFY(QLineF(window.center(), centre).length() < 1e-6);

    const QTransform before = canvas_->View();
    Key(Qt::Key_Left);
    QVERIFY(canvas_->View().dx() > before.dx());
    Key(Qt::Key_Up);
    QVERIFY(canvas_->View().dy() > before.dy());
    Key(Qt::Key_Home);
    QCOMPARE(canvas_->Scale(), fitted);
  }

  // Printed to a PDF: at 1:1 the board is as wide on the page as it is
  // drawn, 62.7 mm with the margin a picture has, fitted it takes the
  // page's width; a hidden layer is not printed.
  void viewerPrints_data() {
    QTest::addColumn<bool>("oneToOne");
    QTest::addColumn<bool>("hideBoard");
    QTest::newRow("1:1") << true << false;
    QTest::newRow("fitted") << false << false;
    QTest::newRow("1:1 without the board's outline") << true << true;
  }

  void viewerPrints() {
    QFETCH(bool, oneToOne);
    QFETCH(bool, hideBoard);
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) QSKIP("pdftoppm (poppler-utils) is missing");
    if (hideBoard) Toggle(QStringLiteral("BOARD "));
    QTemporaryDir folder;
    const QString pdf = folder.filePath("board.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    viewer_->Print(printer, oneToOne ? Viewer::PrintScale::OneToOne : Viewer::PrintScale::Fitted);
    QVERIFY(QFile::exists(pdf));

    // The page at 300 dots an inch, and the columns that hold ink.
    constexpr int kDpi = 300;
    QProcess render;
    render.start("pdftoppm",
                 {"-r", QString::number(kDpi), "-gray", "-singlefile", pdf, folder.filePath("page")});
    QVERIFY(render.waitForFinished(60000));
    QCOMPARE(render.exitCode(), 0);
    QImage page(folder.filePath("page.pgm"));
    QVERIFY(!page.isNull());
    QVERIFY(std::abs(page.width() * 25.4 / kDpi - 210.0) < 0.5);  // A4, as chosen
    page = page.convertToFormat(QImage::Format_Grayscale8);
    int left = page.width(), right = -1;
    for (int y = 0; y < page.height(); ++y) {
      const uchar* row = page.constScanLine(y);
      for (int x = 0; x < page.width(); ++x) {
        if (row[x] < 250) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    QVERIFY(right > left);
    const double inkWidth = (right - left + 1) * 25.4 / kDpi;
    const quernel::draw::Box drawn = viewer_->drawing().Extents();
    const quernel::draw::Box view = quernel::draw::ViewBox(viewer_->drawing());
    if (oneToOne) {
      QVERIFY2(std::abs(view.Width() - 62.7) < 0.05, qPrintable(QString::number(view.Width())));
      if (!hideBoard) {
        // Ink from the board's left edge to its right one: the drawing's width.
        QVERIFY2(std::abs(inkWidth - drawn.Width()) < 0.2, qPrintable(QString::number(inkWidth)));
      } else {
        // Without the outline the ink ends inside it.
        QVERIFY2(inkWidth > 40 && inkWidth < 59.5, qPrintable(QString::number(inkWidth)));
      }
    } else {
      // The view box across the page's 190 mm between its margins.
      const double expected = drawn.Width() * 190.0 / view.Width();
      QVERIFY2(std::abs(inkWidth - expected) < 0.5, qPrintable(QString::number(inkWidth)));
    }
  }

  // Ctrl+P opens Qt's print preview with the scale among its tools.
  void viewerOpensThePrintPreview() {
    QStringList scales;
    QVERIFY(AnswerPreview([&](QPrintPreviewDialog* preview) {
      auto* choice = preview->findChild<QComboBox*>("PrintScale");
      if (choice == nullptr) return;
      for (int k = 0; k < choice->count(); ++k) scales << choice->itemText(k);
      choice->setCurrentIndex(1);
    }));
    QCOMPARE(scales, (QStringList{"Масштаб 1:1", "По размеру листа"}));
    // The choice is kept for the next print.
    QString kept;
    QVERIFY(AnswerPreview([&](QPrintPreviewDialog* preview) {
      if (auto* choice = preview->findChild<QComboBox*>("PrintScale")) kept = choice->currentText();
    }));
    QCOMPARE(kept, QStringLiteral("По размеру листа"));
  }

  // Ctrl+S writes the view as the window shows it, as a PNG.
  void viewerSavesTheViewAsPng() {
    QTemporaryDir folder;
    const QString path = folder.filePath("view.png");
    Key(Qt::Key_Plus);
    const QImage shown = Painted();
    viewer_->fileDialog().setNextFileName(path);
    Key(Qt::Key_S, Qt::ControlModifier);
    QImage saved(path, "PNG");
    QVERIFY(!saved.isNull());
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), shown);
  }

  // A PNG that cannot be written (its folder is a file): the message names
  // the file, and the file in the way stays as it was.
  void viewerSaveFailureIsShown() {
    QTemporaryDir folder;
    const QString inTheWay = folder.filePath("plain");
    {
      QFile file(inTheWay);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("old");
    }
    const QString target = inTheWay + "/view.png";
    QString text;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        text = box->text();
        box->accept();
      }
    });
    timer.start(10);
    viewer_->fileDialog().setNextFileName(target);
    Key(Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(text.startsWith(QStringLiteral("Не удалось записать файл \"%1\":\n").arg(target)),
             qPrintable(text));
    QFile file(inTheWay);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
  }

  // Zoomed far into a 3.2 mm hole, its circle is round to a quarter pixel:
  // every point of the true circle has ink beside it, half way between the
  // drawing's own points too.
  void viewerFlattensArcsForTheZoom() {
    quernel::draw::Drawing hole;
    hole.KeepSources();
    hole.AddCircle({0, 0}, 1.6, 7);
    const std::size_t facets = FacetsOf(hole);
    QCOMPARE(facets, std::size_t{40});
    viewer_->SetDrawing(QStringLiteral("hole"), std::move(hole));
    // 500 pixels a millimetre: the drawing's facets stray 2.5 pixels.
    canvas_->ZoomBy(500.0 / canvas_->Scale(), QPointF(canvas_->width() / 2.0, canvas_->height() / 2.0));
    // The circle's rightmost point at the area's centre.
    canvas_->Pan(QPointF(canvas_->width() / 2.0, canvas_->height() / 2.0) -
                 canvas_->View().map(QPointF(1.6, 0)));
    const QImage picture = Painted();
    QVERIFY(!picture.isNull());
    int looked = 0;
    for (int k = 0; k < 4 * static_cast<int>(facets); ++k) {
      const double angle = 2 * M_PI * (k + 0.5) / (4 * facets);
      const QPointF at = canvas_->View().map(QPointF(1.6 * std::cos(angle), 1.6 * std::sin(angle)));
      const QPoint pixel = at.toPoint();
      if (!picture.rect().adjusted(1, 1, -1, -1).contains(pixel)) continue;
      ++looked;
      int darkest = 255;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx)
          darkest = std::min(darkest, qGray(picture.pixel(pixel + QPoint(dx, dy))));
      }
      QVERIFY2(darkest < 128, qPrintable(QStringLiteral("no ink at %1 degrees").arg(angle * 180 / M_PI)));
    }
    QVERIFY(looked > 10);
  }

  // A paint held after its first band: the window still takes keys, a new
  // zoom stops the paint, and the picture then shown is that of the new view.
  void viewerNewZoomStopsThePaint() {
    // One thread, so that the bands after the first wait for it.
    canvas_->SetThreads(1);
    QVERIFY(!Painted().isNull());
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, release = false;
    canvas_->SetBandHook([&](int) {
      std::unique_lock lock(mutex);
      if (release) return;
      held = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    });
    const int stoppedBefore = canvas_->paintsStopped();
    Key(Qt::Key_Plus);
    QVERIFY(QTest::qWaitFor(
        [&] {
          std::lock_guard lock(mutex);
          return held;
        },
        10000));
    QVERIFY(canvas_->Painting());
    // The band that is done is shown already, the rest is the last picture
    // scaled.
    const QImage expected = PaintedHere();
    QTRY_COMPARE(canvas_->grab()
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32)
                     .copy(0, 0, expected.width(), quernel::kViewBandRows),
                 expected.copy(0, 0, expected.width(), quernel::kViewBandRows));
    // The window answers while the paint is held.
    const double before = canvas_->Scale();
    Key(Qt::Key_Plus);
    QCOMPARE(canvas_->Scale(), before * ViewCanvas::kZoomStep);
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    changed.notify_all();
    const QImage shown = Painted();
    QCOMPARE(canvas_->paintsStopped(), stoppedBefore + 1);
    canvas_->SetBandHook({});

    // The same view painted here: the very picture.
    QCOMPARE(shown, PaintedHere());
  }
};

QTEST_MAIN(ViewerTest)
#include "viewer_test.moc"
