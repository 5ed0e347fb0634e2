// The main window: the information panel, the font list and the two commands.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>
#include <array>
#include <exception>
#include <optional>

#include "app/background_command.h"
#include "app/file_dialog.h"
#include "open/open_plot.h"
#include "save/conversion_state.h"

class QComboBox;
class QDropEvent;
class QFileDialog;
class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;

namespace quernel {

class ShapeWidget;
class Viewer;

// What the task bar names the program, and the title of every message box.
inline constexpr char kApplicationTitle[] = "Quernel";

// The program's own icon, drawn for it, in every size it comes in.
QIcon ProgramIcon();

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // What the last open command left for the save command.
  const ConversionState& state() const { return state_; }

  // The open command with this file as if chosen in OpenDialog1: for a file
  // named at start or dropped onto the window. A relative path is taken from
  // the current folder.
  void OpenFile(const QString& path);

  // Where OpenDialog1 and SaveDialog1 are run; a test answers them here.
  FileDialog& fileDialog() { return fileDialog_; }

  // An open or a save is under way, off the window's thread; while it runs
  // the commands wait, and Escape or closing the window stops it.
  bool CommandRunning() const { return command_.Running(); }

  // The controls, under the names the form gives them (also their object names).
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* Label10;
  QLabel* Label11;
  QLabel* Label12;
  QLabel* Label13;
  QLabel* Label14;
  QLabel* Label15;
  QLabel* Label16;
  QLabel* StaticText2;
  QLabel* StaticText3;
  QComboBox* ComboBox1;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;
  QStatusBar* StatusBar1;
  QFileDialog* OpenDialog1;
  QFileDialog* SaveDialog1;
  // The viewer, once opened (F3, or a double click on the information panel).
  Viewer* viewer() const { return viewer_; }

 public slots:
  void BitBtn1Click();
  void BitBtn3Click();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateDecoration();
  void CreateInformationPanel();
  void CreateCommandColumn();
  void CreateDialogs();

  // The index of the item chosen in the list, or none once the text was typed.
  std::optional<std::size_t> SelectedFontIndex() const;
  void TakeFontFromList();
  // The open command from the moment its file is chosen.
  void OpenChosenFile(const QString& path);
  // The end of an open, on the window's thread.
  void ShowOpenedPlot(const QString& path, OpenedPlot opened, const SummaryTexts& texts);
  // The viewer with the loaded plot's drawing, made off the window's thread.
  void ShowViewer();
  // The loaded plot's name with the extension of the save filter chosen.
  QString ProposedSaveName() const;
  // Ends a running command; an open leaves the file loaded before it.
  void StopCommand();
  // What a command threw that it did not expect, on the window's thread.
  void ShowCommandFailure(std::exception_ptr error);
  void SetStatusText(const QString& text);
  void ShowError(const QString& message);

  std::array<QLabel*, 14> infoLabels_{};  // Label1 to Label14 by number - 1
  QFrame* infoPanel_ = nullptr;           // the bevel around them
  QLabel* statusText_ = nullptr;
  ConversionState state_;
  QString loadedPath_;  // the file whose plot state_ holds, empty before the first open
  FileDialog fileDialog_;
  Viewer* viewer_ = nullptr;
  QString lastOpenName_;
  QString lastSaveName_;
  // Last, so that it ends its work before the state that work reads goes.
  BackgroundCommand command_;
};

}  // namespace quernel
