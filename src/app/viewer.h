// The viewer: a window of its own that shows the loaded plot's drawing,
// fitted at first, with a tool bar, the plot's layers beside the drawing and
// the cursor's place and the last measurement in the status bar. Every tool
// has its key: Home fits, + and − zoom, 1 shows real millimetres, B turns
// the paper, L the layers, M the measuring tool, Ctrl+P prints, Ctrl+S
// saves the view as PNG, the arrows pan and Esc closes.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QTransform>
#include <memory>

#include "app/file_dialog.h"
#include "app/view_canvas.h"
#include "draw/drawing.h"

class QAction;
class QDockWidget;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPrinter;

namespace quernel {

// What the title bar says: "Просмотр — FILE", or "Просмотр" with no file.
QString ViewerTitle(const QString& fileName);

class Viewer : public QMainWindow {
  Q_OBJECT

 public:
  explicit Viewer(QWidget* parent = nullptr);

  // The drawing shown, fitted again to the window, every layer shown.
  void SetDrawing(const QString& fileName, draw::Drawing drawing);
  const draw::Drawing& drawing() const { return canvas_->drawing(); }
  ViewCanvas* canvas() const { return canvas_; }

  // From the drawing's millimetres (y upwards) to the drawing area's pixels.
  QTransform View() const { return canvas_->View(); }
  void Fit() { canvas_->Fit(); }

  static constexpr double kZoomStep = ViewCanvas::kZoomStep;

  // Printed at the drawing's own size, or as large as the page takes.
  enum class PrintScale { OneToOne, Fitted };
  // The shown layers' drawing, centred on the printer's page, on white.
  void Print(QPrinter& printer, PrintScale scale) const;
  // Ctrl+P: Qt's print preview, with the choice of scale in its tool bar.
  void ShowPrintPreview();
  // Ctrl+S: the view as the window shows it, as a PNG file.
  void SaveViewAsPng();
  FileDialog& fileDialog() { return fileDialog_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FillLayerList();
  void LayerChecked(QListWidgetItem* item);
  void ShowAllLayers(bool shown);
  void ShowMeasurement(const QLineF& line);

  ViewCanvas* canvas_;
  QDockWidget* layerPanel_;
  QListWidget* layerList_;
  QLabel* cursorLabel_;
  QLabel* measureLabel_;
  QAction* paperAction_;
  QAction* measureAction_;
  FileDialog fileDialog_;
  QString pngName_;
  QString fileName_;
  PrintScale printScale_ = PrintScale::OneToOne;
};

}  // namespace quernel
