#include "app/plt.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>

#include "app/plot_reading.h"
#include "app/save_formats.h"
#include "app/shape.h"
#include "app/viewer.h"
#include "draw/draw_plot.h"
#include "dxf/font_table.h"
#include "io/atomic_file.h"
#include "io/path_keys.h"
#include "io/utf8_path.h"
#include "open/open_plot.h"
#include "plot/plot_format.h"
#include "plot/plot_loader.h"
#include "save/document.h"
#include "save/output_limit.h"

namespace quernel {

namespace {

// The form's client area; the outer 387 x 357 less a sizeable border of 4 on
// each side and a caption of 19.
constexpr int kClientWidth = 379;
constexpr int kClientHeight = 330;
constexpr int kStatusBarHeight = 20;

const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kOlive(0x80, 0x80, 0x00);
const QColor kPinGrey(0xC0, 0xC0, 0xC0);

// The narrowest an information text is ever set, as a percentage of its face's width.
constexpr int kNarrowestStretch = 50;

// The families are tried in order; where none is installed, the platform's
// sans-serif stands in at the same pixel size.
QFont PixelFont(const QStringList& families, int pixels) {
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  return font;
}

// The size of a label's whole text, ink included: a last stroke may reach a
// pixel past the advance, and an italic's leans out further.
QSize TextSize(const QLabel* label) {
  QSize size = label->sizeHint();
  size.setWidth(std::max(size.width(), label->fontMetrics().tightBoundingRect(label->text()).right() + 1));
  return size;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, const QString& text = {}) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(left, top);
  label->resize(TextSize(label));
  return label;
}

// A static text keeps its size, and grows with its text where the face is wider.
void GrowToText(QLabel* label, QSize least) { label->resize(least.expandedTo(TextSize(label))); }

// Sizes the label to its text in the window's face. Where that face is so wide
// that the text would reach past the pixel column `right`, the text is set
// narrower until it fits, instead of running into the controls beside it.
void FitLabel(QLabel* label, int right) {
  label->setFont(QFont());  // the window's face again, as wide as it comes
  label->resize(TextSize(label));
  const int room = right - label->x() + 1;
  int stretch = 100;
  while (label->width() > room && stretch > kNarrowestStretch) {
    stretch = std::max(kNarrowestStretch, std::min(stretch - 1, stretch * room / label->width()));
    QFont narrow = label->font();
    narrow.setStretch(stretch);
    label->setFont(narrow);
    label->resize(TextSize(label));
  }
}

QFrame* MakeBevel(QWidget* parent, const char* name, const QRect& place) {
  auto* bevel = new QFrame(parent);
  bevel->setObjectName(name);
  bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  bevel->setGeometry(place);
  bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
  return bevel;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& place, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(place);
  button->setAutoDefault(false);
  return button;
}

QString Quoted(const QString& path) { return QStringLiteral("\"%1\"").arg(path); }

// The core's reasons are UTF-8 (from FormatMessageW on Windows, where the
// local 8-bit encoding is the ANSI code page); on Linux Qt's local 8-bit is UTF-8.
QString SystemText(const char* reason) { return QString::fromUtf8(reason); }

QString NotRegularFileText(const QString& path) {
  return QStringLiteral(
             "%1 не является обычным файлом: это канал, устройство или сокет, и чтение из него может "
             "не кончиться никогда. Выберите обычный файл.")
      .arg(Quoted(path));
}

// kind: "DXF", "PNG", ... as the table of formats names it.
QString OutputLimitText(std::string_view kind, std::uintmax_t limit, std::uintmax_t plotSize) {
  return QStringLiteral(
             "Файл %1 получился бы больше %2 МБ: это предел для файла PLT размером %3 Байт "
             "(сто его размеров и ещё 64 МБ). Столько дают только записи, вложенные в данные "
             "других записей.\nНичего не записано.")
      .arg(QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size())))
      .arg(QString::fromStdString(MegabytesText(limit)))
      .arg(plotSize);
}

// A picture's drawing past the same limit, whatever its file would take.
QString DrawingPastLimitText(std::string_view kind, std::uintmax_t limit, std::uintmax_t plotSize) {
  return QStringLiteral(
             "Рисунок для файла %1 получился бы больше %2 МБ: это предел для файла PLT размером %3 Байт "
             "(сто его размеров и ещё 64 МБ). Столько дают только записи, вложенные в данные "
             "других записей.\nНичего не записано.")
      .arg(QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size())))
      .arg(QString::fromStdString(MegabytesText(limit)))
      .arg(plotSize);
}

QString DiskFullText(std::string_view kind, const QString& folder, std::uintmax_t room) {
  return QStringLiteral(
             "Файл %1 не поместился бы на диск: в папке %2 свободно %3 МБ (не считая запаса, который "
             "остаётся другим программам).\nНичего не записано.")
      .arg(QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size())))
      .arg(Quoted(folder))
      .arg(QString::fromStdString(MegabytesText(room)));
}

// The most of a drawing the viewer holds (points and text bytes).
constexpr std::size_t kViewerBudget = std::size_t{4} << 20;

// How the viewer is opened, shown over the information panel.
const QString kViewerHint = QStringLiteral("Двойной щелчок или F3: просмотр чертежа");

// Thrown from the save's sink once a stop is asked for: the atomic file is
// then dropped, and the old file stays as it was.
struct SaveStopped {};

QString OpenFailureText(const QString& path, const PlotFileError& error) {
  const QString reason = SystemText(error.what());
  switch (error.kind()) {
    case PlotFileError::Kind::CannotOpen:
      return QStringLiteral("Не удалось открыть файл %1:\n%2").arg(Quoted(path), reason);
    case PlotFileError::Kind::CannotRead:
      return QStringLiteral("Не удалось прочитать файл %1:\n%2").arg(Quoted(path), reason);
    case PlotFileError::Kind::NotAFile:
      return QStringLiteral("%1 не является файлом:\n%2").arg(Quoted(path), reason);
    case PlotFileError::Kind::TooShort:
      return QStringLiteral(
                 "Файл %1 не является файлом PLT: его размер %2 Байт, а заголовок файла PLT "
                 "занимает не меньше %3 Байт.")
          .arg(Quoted(path))
          .arg(error.size())
          .arg(kMinimumPlotSize);
    case PlotFileError::Kind::TooLarge:
      return QStringLiteral("Файл %1 не является файлом PLT: он больше 1 ГБайт.").arg(Quoted(path));
  }
  return reason;
}

// Through UTF-8, not QFile::encodeName: on Windows that is the ANSI code page,
// which cannot spell every name.
std::filesystem::path FileSystemPath(const QString& path) { return PathFromUtf8(path.toStdString()); }

// The first local file among those dragged; empty when there is none.
QString FirstLocalFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

// The dropped file is only read: the drag is taken as a copy, never as a move
// that would have the file manager delete it afterwards.
bool AcceptFileDrag(QDropEvent* event) {
  if (FirstLocalFile(event->mimeData()).isEmpty() || !(event->possibleActions() & Qt::CopyAction)) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/quernel/quernel-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      command_(this, [this](std::exception_ptr error) { ShowCommandFailure(error); }) {
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("Конвертор  файлов PLT-->DXF"));
  setWindowIcon(ProgramIcon());
  // Where MS Sans Serif is missing, a face with Arial's widths comes closest
  // to the widths the fixed places were laid out for.
  setFont(PixelFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                     QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")},
                    11));
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  move(231, 101);
  resize(kClientWidth, kClientHeight);

  CreateDecoration();
  CreateInformationPanel();
  CreateCommandColumn();
  CreateDialogs();

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  statusText_ = new QLabel(StatusBar1);
  statusText_->setObjectName("StatusBar1Text");
  // A long path is cut off at the right edge instead of widening the bar.
  statusText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  StatusBar1->addWidget(statusText_, 1);
  StatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);

  // Down the command column: the font first, then the commands in the order
  // they are used, the exit last.
  setTabOrder(ComboBox1, BitBtn1);
  setTabOrder(BitBtn1, BitBtn3);
  setTabOrder(BitBtn3, BitBtn2);
  BitBtn1->setFocus();
  for (QPushButton* button : {BitBtn1, BitBtn3, BitBtn2}) button->installEventFilter(this);

  // A file dropped anywhere on the window opens, also over the font list.
  setAcceptDrops(true);
  ComboBox1->lineEdit()->setAcceptDrops(false);

  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

void TForm1::CreateDecoration() {
  MakeBevel(this, "Bevel1", QRect(0, 0, kClientWidth, kClientHeight - kStatusBarHeight));
  infoPanel_ = MakeBevel(this, "Bevel2", QRect(16, 6, 224, 290));
  infoPanel_->setToolTip(kViewerHint);
  MakeBevel(this, "Bevel3", QRect(242, 104, 126, 170));

  // The chip: a maroon body with seven pins along each long edge and an olive
  // mark at its left end, under the label StaticText3.
  int shapeNumber = 1;
  const auto addShape = [&](ShapeWidget::Kind kind, QColor brush, const QRect& place) {
    auto* shape = new ShapeWidget(kind, brush, this);
    shape->setObjectName(QStringLiteral("Shape%1").arg(shapeNumber++));
    shape->setGeometry(place);
  };
  addShape(ShapeWidget::Kind::RoundRectangle, kMaroon, QRect(242, 50, 126, 41));
  for (int pin = 0; pin < 7; ++pin) {
    const int left = 254 + 16 * pin;
    addShape(ShapeWidget::Kind::Rectangle, kPinGrey, QRect(left, 44, 6, 7));
    addShape(ShapeWidget::Kind::Rectangle, kPinGrey, QRect(left, 90, 6, 7));
  }
  addShape(ShapeWidget::Kind::Rectangle, kOlive, QRect(245, 66, 8, 8));

  StaticText2 = MakeLabel(this, "StaticText2", 264, 16, QStringLiteral("Ver  " QUERNEL_VERSION));
  // Arial, or one of the faces made to its widths, which the size was made for.
  QFont italic = PixelFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                            QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans")},
                           12);
  italic.setItalic(true);
  StaticText2->setFont(italic);
  QPalette red = StaticText2->palette();
  red.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
  StaticText2->setPalette(red);
  GrowToText(StaticText2, QSize(66, 19));

  StaticText3 = MakeLabel(this, "StaticText3", 256, 62, QStringLiteral("P-CAD- -> AutoCAD"));
  QPalette onMaroon = StaticText3->palette();
  onMaroon.setColor(QPalette::Window, kMaroon);
  onMaroon.setColor(QPalette::WindowText, Qt::white);
  StaticText3->setPalette(onMaroon);
  StaticText3->setAutoFillBackground(true);
  GrowToText(StaticText3, QSize(98, 17));
}

void TForm1::CreateInformationPanel() {
  // Label16 stands on the panel's upper edge and hides the line behind it.
  Label16 = MakeLabel(this, "Label16", 56, 0, QStringLiteral("Информация о проекте"));
  Label16->setAutoFillBackground(true);

  // Top edges in the order the panel shows them: the editor first.
  constexpr int kTops[14] = {43, 62, 81, 100, 119, 24, 138, 157, 176, 195, 214, 233, 252, 272};
  for (int number = 1; number <= 14; ++number) {
    const QByteArray name = "Label" + QByteArray::number(number);
    infoLabels_[number - 1] = MakeLabel(this, name.constData(), 24, kTops[number - 1]);
  }
  for (QLabel* label : infoLabels_) label->setToolTip(kViewerHint);
  Label16->setToolTip(kViewerHint);
  Label1 = infoLabels_[0];
  Label2 = infoLabels_[1];
  Label3 = infoLabels_[2];
  Label4 = infoLabels_[3];
  Label5 = infoLabels_[4];
  Label6 = infoLabels_[5];
  Label7 = infoLabels_[6];
  Label8 = infoLabels_[7];
  Label9 = infoLabels_[8];
  Label10 = infoLabels_[9];
  Label11 = infoLabels_[10];
  Label12 = infoLabels_[11];
  Label13 = infoLabels_[12];
  Label14 = infoLabels_[13];
}

void TForm1::CreateCommandColumn() {
  Label15 = MakeLabel(this, "Label15", 248, 112, QStringLiteral("Шрифт:"));

  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setGeometry(248, 128, 105, 21);
  ComboBox1->setEditable(true);
  ComboBox1->setToolTip(QStringLiteral("Стиль текста в DXF файле"));
  // The list is fixed: a typed name is used as it stands, never added, never
  // completed and never matched to an item.
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setCompleter(nullptr);
  ComboBox1->setMaxVisibleItems(8);
  for (const FontEntry& entry : kFontList) {
    ComboBox1->addItem(QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size())));
  }
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(QString::fromUtf8(kDefaultFontName.data(), qsizetype(kDefaultFontName.size())));
  QLineEdit* edit = ComboBox1->lineEdit();
  // Typing in the edit field leaves no item selected, so the factors fall back
  // to the defaults whatever the text says.
  connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
    if (ComboBox1->currentIndex() < 0) return;
    const int cursor = edit->cursorPosition();
    const QSignalBlocker blocker(ComboBox1);
    ComboBox1->setCurrentIndex(-1);
    edit->setText(text);
    edit->setCursorPosition(cursor);
  });
  // The combo box would otherwise pick the item that matches the typed text
  // when editing ends.
  disconnect(edit, &QLineEdit::editingFinished, ComboBox1, nullptr);

  BitBtn1 = MakeButton(this, "BitBtn1", QRect(248, 160, 105, 25), QStringLiteral("Открыть файл"));
  BitBtn3 = MakeButton(this, "BitBtn3", QRect(248, 200, 105, 25), QStringLiteral("Сохранить файл"));
  BitBtn2 = MakeButton(this, "BitBtn2", QRect(248, 240, 105, 25), QStringLiteral("        Выход"));
  BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
}

void TForm1::CreateDialogs() {
  // Qt's own dialogs, kept for the whole run so that each offers the name
  // confirmed in it the last time.
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName("OpenDialog1");
  OpenDialog1->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::AnyFile);  // a typed name of a missing file is accepted
  OpenDialog1->setNameFilters({QStringLiteral("plt (*.plt)"), QStringLiteral("txt (*.txt)")});
  OpenDialog1->setDefaultSuffix(QStringLiteral("plt"));

  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setObjectName("SaveDialog1");
  SaveDialog1->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails |
                          QFileDialog::DontConfirmOverwrite);
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setNameFilters(SaveFilters());
  SaveDialog1->setDefaultSuffix(QStringLiteral("dxf"));
  // A name typed without extension gets the chosen filter's; the dialog
  // itself swaps the extension of a name in its field.
  connect(SaveDialog1, &QFileDialog::filterSelected, this, [this](const QString& filter) {
    SaveDialog1->setDefaultSuffix(SuffixOf(SaveFormatOf(filter)));
  });
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  StatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Enter presses the focused command button as Space does.
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      button->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && command_.Running()) {
    StopCommand();
    return;
  }
  if (event->key() == Qt::Key_F3) {
    ShowViewer();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TForm1::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && infoPanel_->geometry().contains(event->position().toPoint())) {
    ShowViewer();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

bool TForm1::event(QEvent* event) {
  // The panel lets the mouse through to the window, which shows its hint.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (infoPanel_->geometry().contains(help->pos())) {
      QToolTip::showText(help->globalPos(), infoPanel_->toolTip(), this, infoPanel_->geometry());
      return true;
    }
  }
  return QWidget::event(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  StopCommand();
  QWidget::closeEvent(event);
}

// While a command runs, nothing is taken: a drop would open in the middle of it.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (command_.Running()) return event->ignore();
  AcceptFileDrag(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (command_.Running()) return event->ignore();
  AcceptFileDrag(event);
}

void TForm1::dropEvent(QDropEvent* event) {
  if (command_.Running()) return event->ignore();
  if (!AcceptFileDrag(event)) return;
  const QString path = FirstLocalFile(event->mimeData());
  // Opened once the drop is over: the program the file came from waits for
  // its end, and would wait on a message box too.
  QTimer::singleShot(0, this, [this, path] { OpenFile(path); });
}

std::optional<std::size_t> TForm1::SelectedFontIndex() const {
  const int index = ComboBox1->currentIndex();
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

void TForm1::SetStatusText(const QString& text) { statusText_->setText(text); }

void TForm1::ShowError(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), message, QMessageBox::Ok,
                  this);
  box.exec();
}

void TForm1::TakeFontFromList() {
  // The name as typed: the save writes it in the document's code page.
  state_.font = TakeFontSettings(ComboBox1->currentText().toStdString(), SelectedFontIndex());
}

void TForm1::StopCommand() {
  if (!command_.Running()) return;
  command_.Stop();
  SetStatusText(QDir::toNativeSeparators(loadedPath_));
}

void TForm1::ShowCommandFailure(std::exception_ptr error) {
  SetStatusText(QDir::toNativeSeparators(loadedPath_));
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    ShowError(SystemText(failure.what()));
  } catch (...) {
    ShowError(QStringLiteral("Неизвестная ошибка"));
  }
}

void TForm1::BitBtn1Click() {
  if (command_.Running()) return;
  try {
    // Taken before the dialog, so also a cancelled open sets them.
    TakeFontFromList();
    const QString path = fileDialog_.Choose(*OpenDialog1, lastOpenName_);
    if (path.isEmpty()) return;
    OpenChosenFile(path);
  } catch (const std::exception& error) {
    ShowError(SystemText(error.what()));
  }
}

void TForm1::OpenFile(const QString& path) {
  if (command_.Running()) return;
  try {
    TakeFontFromList();
    // Kept as the dialog keeps a confirmed name, so the next open offers it.
    lastOpenName_ = QFileInfo(path).absoluteFilePath();
    OpenChosenFile(lastOpenName_);
  } catch (const std::exception& error) {
    ShowError(SystemText(error.what()));
  }
}

void TForm1::OpenChosenFile(const QString& path) {
  SetStatusText(QDir::toNativeSeparators(path));
  const FontSettings font = state_.font;
  const std::string separator = QLocale::system().decimalPoint().toStdString();
  command_.Start([this, path, font, separator](std::stop_token stop) -> BackgroundCommand::Finish {
    QString failure;
    try {
      std::optional<LoadedPlot> plot = ReadPlotFile(FileSystemPath(path), stop);
      if (!plot) return {};
      auto opened = std::make_shared<OpenedPlot>(OpenPlot(std::move(*plot), font));
      const SummaryTexts texts = MakeSummaryTexts(opened->summary, separator);
      return [this, path, opened, texts] { ShowOpenedPlot(path, std::move(*opened), texts); };
    } catch (const PlotFileError& error) {
      failure = OpenFailureText(QDir::toNativeSeparators(path), error);
    } catch (const NotRegularFile&) {
      failure = NotRegularFileText(QDir::toNativeSeparators(path));
    }
    return [this, failure] {
      // The status bar names the file a save would convert, never the one that failed.
      SetStatusText(QDir::toNativeSeparators(loadedPath_));
      ShowError(failure);
    };
  });
}

void TForm1::ShowOpenedPlot(const QString& path, OpenedPlot opened, const SummaryTexts& texts) {
  state_ = std::move(opened.state);
  // The texts keep inside the information panel's frame.
  const int right = infoPanel_->x() + infoPanel_->contentsRect().right();
  const std::pair<QLabel*, const std::string*> labelTexts[] = {
      {Label1, &texts.fileSize},
      {Label2, &texts.Xmin},
      {Label3, &texts.Ymin},
      {Label4, &texts.Xmax},
      {Label5, &texts.Ymax},
      {Label6, &texts.editor},
      {Label7, &texts.lines},
      {Label8, &texts.circles},
      {Label9, &texts.arcs},
      {Label10, &texts.rectangles},
      {Label11, &texts.filledRectangles},
      {Label12, &texts.points},
      {Label13, &texts.texts},
      {Label14, &texts.polygons},
  };
  for (const auto& [label, text] : labelTexts) {
    label->setText(QString::fromStdString(*text));
    FitLabel(label, right);
  }
  loadedPath_ = path;
  lastSaveName_.clear();  // the next save offers this plot's own name
  // An open viewer follows, once this command is over.
  if (viewer_ != nullptr && viewer_->isVisible()) QTimer::singleShot(0, this, [this] { ShowViewer(); });
}

QString TForm1::ProposedSaveName() const {
  const QFileInfo plot(loadedPath_);
  const SaveFormat& format = SaveFormatOf(SaveDialog1->selectedNameFilter());
  return plot.dir().filePath(plot.completeBaseName() + '.' + SuffixOf(format));
}

void TForm1::BitBtn3Click() {
  if (command_.Running()) return;
  // The first save of a plot offers its own name in its own folder.
  if (lastSaveName_.isEmpty() && !loadedPath_.isEmpty()) lastSaveName_ = ProposedSaveName();
  const QString path = fileDialog_.Choose(*SaveDialog1, lastSaveName_);
  if (path.isEmpty()) return;
  const SaveFormat& format = SaveFormatOf(SaveDialog1->selectedNameFilter());
  const QString shown = QDir::toNativeSeparators(path);
  const std::filesystem::path target = FileSystemPath(path);
  // A pipe would hold the save until something reads it.
  if (IsSpecialFile(target)) return ShowError(NotRegularFileText(shown));
  // The document goes into the file piece by piece as it is made, never
  // whole into memory. Tags packed inside other records' data could make it
  // fill the disk: it stops at the limit that plt2dxf applies too.
  const std::uintmax_t plotSize = state_.PlotImage.size();
  const QString title = QFileInfo(loadedPath_).fileName();
  command_.Start([this, shown, target, plotSize, &format,
                  title](std::stop_token stop) -> BackgroundCommand::Finish {
    QString failure;
    QString diskFolder;  // the folder whose disk takes the file
    try {
      AtomicFile file(target);
      const auto write = [&file, &stop](std::string_view piece) {
        if (stop.stop_requested()) throw SaveStopped{};
        file.Write(piece);
      };
      // Also held to the room on the disk, in the folder of the file a link leads to.
      const std::filesystem::path folder = std::filesystem::absolute(file.target()).parent_path();
      diskFolder = QDir::toNativeSeparators(QString::fromStdString(PathToUtf8(folder)));
      OutputBound bound;
      bound.disk = DiskSpaceFrom([folder] { return FreeSpaceOf(folder); });
      bound.folder = PathToUtf8(folder);
      WriteInFormat(state_, format, SaveOptions{AvailableThreads()}, bound, title, write);
      if (stop.stop_requested()) return {};
      file.Commit();
      return {};
    } catch (const SaveStopped&) {
      return {};
    } catch (const OutputLimitExceeded& error) {
      const std::string_view kind = FormatTitle(format.format);
      failure = error.disk()      ? DiskFullText(kind, diskFolder, error.limit())
                : error.drawing() ? DrawingPastLimitText(kind, error.limit(), plotSize)
                                  : OutputLimitText(kind, error.limit(), plotSize);
    } catch (const ReadOnlyTarget&) {
      failure = QStringLiteral("Файл %1 доступен только для чтения.\nНичего не записано.").arg(Quoted(shown));
    } catch (const WriteError& error) {
      failure =
          QStringLiteral("Не удалось записать файл %1:\n%2").arg(Quoted(shown), SystemText(error.what()));
    }
    return [this, failure] { ShowError(failure); };
  });
}

void TForm1::ShowViewer() {
  if (command_.Running()) return;
  if (viewer_ == nullptr) viewer_ = new Viewer(this);
  const QString name = QFileInfo(loadedPath_).fileName();
  command_.Start([this, name](std::stop_token) -> BackgroundCommand::Finish {
    draw::DrawOptions options;
    options.threads = AvailableThreads();
    // What a window can show of a plot whose tags are packed inside data.
    options.budget = kViewerBudget;
    options.sources = true;  // measuring takes a wide line's middle
    auto plot = std::make_shared<draw::DrawnPlot>(draw::DrawPlot(state_, options));
    return [this, name, plot] {
      viewer_->SetDrawing(name, std::move(plot->drawing));
      viewer_->show();
      viewer_->raise();
      viewer_->activateWindow();
    };
  });
}

}  // namespace quernel
