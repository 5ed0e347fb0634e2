/*
 * Builds the viewer's window around a ViewCanvas and passes the user's choices on to it.
 * SetDrawing gives the canvas the drawing and then refills the layer list from it; a change of a
 * check mark goes through LayerChecked, which turns the whole list into the set of shown layers
 * the canvas keeps. The canvas answers by signals, which fill the labels of the status bar.
 * Printing draws the shown layers again through a PainterCanvas on white paper, at a scale of its
 * own, while saving a PNG takes the view as the canvas paints it.
 */
#include "app/viewer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "app/painter_canvas.h"

namespace quernel {

namespace {

// A number of millimetres or degrees as the user's regional settings write it.
QString Number(double value, int decimals) {
  // A value that would round to zero is made zero before it is written: with 2 decimals the limit
  // is 0.005, so -0.004 gives 0 without a sign and -0.006 keeps its own. Group separators are left
  // out even where the settings have them.
  QLocale locale = QLocale::system();
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  // No "-0,00" for a value that rounds to nothing.
  if (std::abs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0.0;
  return locale.toString(value, 'f', decimals);
}

// The frame's own layers, which no plot's entity is ever on: listed only
// where something is drawn on them.
bool FrameLayer(const std::string& name) { return name == "0" || name == "Defpoints"; }

// The ink is that for white paper whatever paper the canvas shows, and the grey frame keeps a pale
// colour visible against the list.
QIcon Swatch(int colour) {
  QPixmap pixmap(12, 12);
  const draw::Rgb rgb = draw::InkColour(colour, draw::Paper::White);
  pixmap.fill(QColor(rgb.r, rgb.g, rgb.b));
  QPainter painter(&pixmap);
  painter.setPen(QColor(128, 128, 128));
  painter.drawRect(0, 0, 11, 11);
  return QIcon(pixmap);
}

// The panning arrows' step: this part of the area.
constexpr double kPanShare = 0.125;

}  // namespace

QString ViewerTitle(const QString& fileName) {
  // Before the first open there is no file to name.
  if (fileName.isEmpty()) return QStringLiteral("Просмотр");
  return QStringLiteral("Просмотр — %1").arg(fileName);
}

Viewer::Viewer(QWidget* parent) : QMainWindow(parent, Qt::Window), canvas_(new ViewCanvas(this)) {
  setObjectName("Viewer");
  setWindowTitle(ViewerTitle(QString()));
  setCentralWidget(canvas_);

  // The layers beside the drawing.
  layerPanel_ = new QDockWidget(QStringLiteral("Слои"), this);
  layerPanel_->setObjectName("LayerPanel");
  layerPanel_->setFeatures(QDockWidget::DockWidgetClosable);
  auto* panel = new QWidget(layerPanel_);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(4, 4, 4, 4);
  layerList_ = new QListWidget(panel);
  layerList_->setObjectName("LayerList");
  layerList_->setToolTip(QStringLiteral("Флажок показывает или скрывает слой (пробел)"));
  column->addWidget(layerList_);
  auto* buttons = new QHBoxLayout;
  auto* all = new QPushButton(QStringLiteral("&Все"), panel);
  all->setObjectName("ShowAllLayers");
  all->setToolTip(QStringLiteral("Показать все слои"));
  auto* none = new QPushButton(QStringLiteral("&Ни одного"), panel);
  none->setObjectName("HideAllLayers");
  none->setToolTip(QStringLiteral("Скрыть все слои"));
  buttons->addWidget(all);
  buttons->addWidget(none);
  column->addLayout(buttons);
  layerPanel_->setWidget(panel);
  addDockWidget(Qt::RightDockWidgetArea, layerPanel_);
  connect(layerList_, &QListWidget::itemChanged, this, &Viewer::LayerChecked);
  connect(all, &QPushButton::clicked, this, [this] { ShowAllLayers(true); });
  connect(none, &QPushButton::clicked, this, [this] { ShowAllLayers(false); });

  // The tools, each with its key.
  auto* tools = addToolBar(QStringLiteral("Инструменты"));
  tools->setObjectName("ViewerTools");
  tools->setMovable(false);
  // Makes an action with its keys and puts it on the toolbar. keys must not be empty, as the tip
  // shows the first one; a second works unannounced, like = beside +, which saves holding Shift on
  // many keyboards.
  const auto add = [&](const QString& text, const QString& tip, QList<QKeySequence> keys, const char* name) {
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    action->setToolTip(QStringLiteral("%1 (%2)").arg(tip, keys.front().toString(QKeySequence::NativeText)));
    tools->addAction(action);
    return action;
  };
  connect(add(QStringLiteral("Вписать"), QStringLiteral("Весь чертёж в окне"), {Qt::Key_Home}, "FitAction"),
          &QAction::triggered, canvas_, &ViewCanvas::Fit);
  connect(add(QStringLiteral("1:1"), QStringLiteral("Натуральная величина на экране"), {Qt::Key_1},
              "OneToOneAction"),
          &QAction::triggered, canvas_, &ViewCanvas::ZoomOneToOne);
  connect(add(QStringLiteral("Крупнее"), QStringLiteral("Увеличить"), {Qt::Key_Plus, Qt::Key_Equal},
              "ZoomInAction"),
          &QAction::triggered, this,
          [this] { canvas_->ZoomBy(kZoomStep, QPointF(canvas_->width() / 2.0, canvas_->height() / 2.0)); });
  connect(add(QStringLiteral("Мельче"), QStringLiteral("Уменьшить"), {Qt::Key_Minus}, "ZoomOutAction"),
          &QAction::triggered, this, [this] {
            canvas_->ZoomBy(1.0 / kZoomStep, QPointF(canvas_->width() / 2.0, canvas_->height() / 2.0));
          });
  tools->addSeparator();
  paperAction_ = add(QStringLiteral("Чёрная бумага"), QStringLiteral("Чёрная или белая бумага"), {Qt::Key_B},
                     "PaperAction");
  paperAction_->setCheckable(true);
  connect(paperAction_, &QAction::toggled, this,
          [this](bool black) { canvas_->SetPaper(black ? draw::Paper::Black : draw::Paper::White); });
  // The dock's own action, whose check mark follows the panel even when it is closed by its
  // button. It does not go through add, so the tip spells out the key here and must change with
  // it.
  QAction* layers = layerPanel_->toggleViewAction();
  layers->setObjectName("LayersAction");
  layers->setShortcut(Qt::Key_L);
  layers->setToolTip(QStringLiteral("Показать или скрыть список слоёв (L)"));
  tools->addAction(layers);
  measureAction_ =
      add(QStringLiteral("Измерить"), QStringLiteral("Расстояние и угол: протяните от точки к точке"),
          {Qt::Key_M}, "MeasureAction");
  measureAction_->setCheckable(true);
  // measureLabel_ is made further down, so nothing may toggle this action before then. Turning the
  // tool off clears the last result.
  connect(measureAction_, &QAction::toggled, this, [this](bool on) {
    canvas_->SetTool(on ? ViewCanvas::Tool::Measure : ViewCanvas::Tool::Pan);
    if (!on) measureLabel_->clear();
  });
  tools->addSeparator();
  connect(add(QStringLiteral("Печать…"), QStringLiteral("Печать с предварительным просмотром"),
              {QKeySequence::Print}, "PrintAction"),
          &QAction::triggered, this, &Viewer::ShowPrintPreview);
  connect(add(QStringLiteral("Сохранить PNG…"), QStringLiteral("Сохранить вид в файл PNG"),
              {QKeySequence::Save}, "SavePngAction"),
          &QAction::triggered, this, &Viewer::SaveViewAsPng);
  auto* close = new QAction(this);
  close->setShortcut(Qt::Key_Escape);
  addAction(close);
  connect(close, &QAction::triggered, this, &QWidget::close);

  // Where the cursor is, and the last measurement.
  cursorLabel_ = new QLabel(this);
  cursorLabel_->setObjectName("CursorPlace");
  measureLabel_ = new QLabel(this);
  measureLabel_->setObjectName("Measurement");
  statusBar()->setObjectName("ViewerStatus");
  statusBar()->addWidget(cursorLabel_);
  statusBar()->addWidget(measureLabel_);
  connect(canvas_, &ViewCanvas::CursorMoved, this, [this](QPointF at) {
    cursorLabel_->setText(QStringLiteral("X: %1  Y: %2 мм").arg(Number(at.x(), 2), Number(at.y(), 2)));
  });
  connect(canvas_, &ViewCanvas::CursorLeft, cursorLabel_, &QLabel::clear);
  connect(canvas_, &ViewCanvas::Measured, this, &Viewer::ShowMeasurement);

  // Left to the layer list, the focus would let the list take the arrow keys; from the canvas, a
  // key it does not handle passes up to keyPressEvent.
  canvas_->setFocus();
  resize(900, 640);
  resizeDocks({layerPanel_}, {170}, Qt::Horizontal);
}

// The canvas must have the drawing before FillLayerList reads its layers. It is moved, not copied,
// into a shared const object, and a measurement of the drawing before is cleared from the status
// bar.
void Viewer::SetDrawing(const QString& fileName, draw::Drawing drawing) {
  fileName_ = fileName;
  setWindowTitle(ViewerTitle(fileName));
  canvas_->SetDrawing(std::make_shared<const draw::Drawing>(std::move(drawing)));
  measureLabel_->clear();
  FillLayerList();
}

void Viewer::FillLayerList() {
  // itemChanged also comes when code sets a check mark, so without this LayerChecked would run on
  // a list only partly filled.
  const QSignalBlocker quiet(layerList_);
  layerList_->clear();
  const std::vector<draw::Drawing::Layer>& layers = drawing().Layers();
  std::vector<bool> used(layers.size(), false);
  for (const draw::Drawing::Shape& shape : drawing().Shapes()) used[shape.layer] = true;
  for (std::size_t k = 0; k < layers.size(); ++k) {
    // Layer 0 holds what no entity put on a layer of its own.
    if (!used[k] && (k == 0 || FrameLayer(layers[k].name))) continue;
    auto* item =
        new QListWidgetItem(Swatch(layers[k].colour), QString::fromStdString(layers[k].name), layerList_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    // A row is not a layer's place once some are left out: if layer 0 is unused, row 0 may hold
    // layer 1. LayerChecked reads the place back from here.
    item->setData(Qt::UserRole, static_cast<int>(k));
    item->setToolTip(QStringLiteral("Цвет %1").arg(layers[k].colour));
  }
  if (layerList_->count() > 0) layerList_->setCurrentRow(0);
}

// The item changed is not looked at, so ShowAllLayers may pass null. The set is built anew from
// all rows, starting with every layer shown, which leaves layers that have no row visible.
void Viewer::LayerChecked(QListWidgetItem*) {
  ShownLayers shown(drawing().Layers().size(), true);
  for (int row = 0; row < layerList_->count(); ++row) {
    const QListWidgetItem* item = layerList_->item(row);
    shown[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())] = item->checkState() == Qt::Checked;
  }
  canvas_->SetShownLayers(std::move(shown));
}

void Viewer::ShowAllLayers(bool shown) {
  {
    // Silenced, the rows lead to one change of the canvas rather than one each.
    const QSignalBlocker quiet(layerList_);
    for (int row = 0; row < layerList_->count(); ++row)
      layerList_->item(row)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
  }
  LayerChecked(nullptr);
}

void Viewer::ShowMeasurement(const QLineF& line) {
  // The angle counterclockwise from the x axis, as the drawing's y runs up.
  double angle = std::atan2(line.dy(), line.dx()) * 180.0 / std::numbers::pi;
  // atan2 gives -180 to 180 and this brings it to between 0 and 360: a line straight down, dx 0
  // and dy -5, gives -90 and is shown as 270.
  if (angle < 0) angle += 360.0;
  measureLabel_->setText(
      QStringLiteral("Расстояние: %1 мм, угол: %2°  (dX %3, dY %4)")
          .arg(Number(line.length(), 2), Number(angle, 1), Number(line.dx(), 2), Number(line.dy(), 2)));
}

void Viewer::Print(QPrinter& printer, PrintScale scale) const {
  QPainter painter(&printer);
  if (!painter.isActive()) return;
  // The painter's origin is the corner of the printable area, not of the sheet, so only the size
  // of that area is taken and the rectangle starts at 0, 0.
  const QRectF page(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
  const draw::Box box = draw::ViewBox(drawing());
  // Dots per millimetre. At 600 dots an inch, 1:1 gives 600 / 25.4, about 23.6. Fitted takes the
  // smaller ratio so that both sides fit: 4800 by 6600 dots for 200 by 100 mm gives 24 and 66, so
  // 24.
  const double perMillimetre = scale == PrintScale::OneToOne
                                   ? printer.resolution() / 25.4
                                   : std::min(page.width() / box.Width(), page.height() / box.Height());
  // The view box's centre at the page's centre.
  const double centreX = (box.minX + box.maxX) / 2, centreY = (box.minY + box.maxY) / 2;
  // The drawing's y runs up and the page's down, hence the minus. Putting centreX in cancels its
  // term and leaves half the page's width, and centreY likewise, so a drawing too large at 1:1 is
  // cut evenly on opposite sides.
  const QTransform view(perMillimetre, 0, 0, -perMillimetre, page.width() / 2 - centreX * perMillimetre,
                        page.height() / 2 + centreY * perMillimetre);
  painter.setClipRect(page);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  std::vector<std::uint32_t> shown;
  const std::vector<draw::Drawing::Shape>& shapes = drawing().Shapes();
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (Shown(canvas_->shownLayers(), shapes[i].layer)) shown.push_back(static_cast<std::uint32_t>(i));
  }
  PainterCanvas canvas(painter, view);
  draw::PaintShapes(drawing(), shown, canvas, draw::Paper::White);
}

void Viewer::ShowPrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(fileName_.isEmpty() ? QStringLiteral("Quernel") : fileName_);
  QPrintPreviewDialog preview(&printer, this);
  preview.setObjectName("PrintPreview");
  preview.setWindowTitle(QStringLiteral("Печать — %1").arg(windowTitle()));
  // Runs each time the preview is laid out and again for the print itself, and so reads
  // printScale_ afresh rather than holding a copy.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* target) { Print(*target, printScale_); });
  // The scale among the preview's own tools.
  if (auto* bar = preview.findChild<QToolBar*>()) {
    auto* choice = new QComboBox(bar);
    choice->setObjectName("PrintScale");
    choice->addItem(QStringLiteral("Масштаб 1:1"));
    choice->addItem(QStringLiteral("По размеру листа"));
    // Set before the signal is connected, so that it does not cause a needless redraw. printScale_
    // is the viewer's, so the choice is still there at the next preview.
    choice->setCurrentIndex(printScale_ == PrintScale::OneToOne ? 0 : 1);
    choice->setToolTip(QStringLiteral("Масштаб печати"));
    bar->addSeparator();
    bar->addWidget(choice);
    auto* widget = preview.findChild<QPrintPreviewWidget*>();
    connect(choice, &QComboBox::currentIndexChanged, &preview, [this, widget](int index) {
      printScale_ = index == 0 ? PrintScale::OneToOne : PrintScale::Fitted;
      if (widget != nullptr) widget->updatePreview();
    });
  }
  preview.exec();
}

void Viewer::SaveViewAsPng() {
  QFileDialog dialog(this, QStringLiteral("Сохранить вид"), QString(), QStringLiteral("PNG (*.png)"));
  dialog.setObjectName("SaveViewDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("png"));
  const QString path = fileDialog_.Choose(dialog, pngName_);
  if (path.isEmpty()) return;
  // Painted here in full, so the file does not depend on how far the painting thread has come.
  const QImage picture = canvas_->PaintNow();
  // QSaveFile writes to a temporary file and puts it in the target's place at commit, so a failure
  // before then leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
    // Titled, as every message of the program, with its name.
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                    QStringLiteral("Не удалось записать файл \"%1\":\n%2").arg(path, file.errorString()),
                    QMessageBox::Ok, this);
    box.exec();
  }
}

void Viewer::keyPressEvent(QKeyEvent* event) {
  // An eighth of the area: 100 pixels for a width of 800. The offset runs against the arrow, so
  // Left moves the drawing right and shows what lay beyond the left edge.
  const double stepX = canvas_->width() * kPanShare, stepY = canvas_->height() * kPanShare;
  switch (event->key()) {
    case Qt::Key_Left:
      canvas_->Pan({stepX, 0});
      return;
    case Qt::Key_Right:
      canvas_->Pan({-stepX, 0});
      return;
    case Qt::Key_Up:
      canvas_->Pan({0, stepY});
      return;
    case Qt::Key_Down:
      canvas_->Pan({0, -stepY});
      return;
    default:
      QMainWindow::keyPressEvent(event);
  }
}

}  // namespace quernel
