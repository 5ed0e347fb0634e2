#include "app/plt.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "app/shape.h"
#include "dxf/cp1251.h"
#include "dxf/document.h"
#include "io/atomic_file.h"
#include "dxf/font_table.h"
#include "dxf/output_limit.h"
#include "plot/plot_format.h"
#include "plot/plot_loader.h"
#include "plot/plot_summary.h"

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

// The families are tried in order; where none is installed, the platform's
// sans-serif stands in at the same pixel size.
QFont PixelFont(const QStringList& families, int pixels) {
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, const QString& text = {}) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(left, top);
  label->adjustSize();
  return label;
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

QString SystemText(const char* reason) { return QString::fromLocal8Bit(reason); }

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

std::filesystem::path FileSystemPath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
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
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("Конвертор  файлов PLT-->DXF"));
  setWindowIcon(ProgramIcon());
  setFont(PixelFont({QStringLiteral("MS Sans Serif")}, 11));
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

  setTabOrder(BitBtn1, BitBtn2);
  setTabOrder(BitBtn2, ComboBox1);
  setTabOrder(ComboBox1, BitBtn3);
  BitBtn1->setFocus();

  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

void TForm1::CreateDecoration() {
  MakeBevel(this, "Bevel1", QRect(0, 0, kClientWidth, kClientHeight - kStatusBarHeight));
  MakeBevel(this, "Bevel2", QRect(16, 6, 224, 290));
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

  StaticText2 = MakeLabel(this, "StaticText2", 264, 16, QStringLiteral("Ver  1.0.0.9"));
  // Arial, or one of the faces made to its widths, so the text fits the fixed size.
  QFont italic = PixelFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                            QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans")},
                           12);
  italic.setItalic(true);
  StaticText2->setFont(italic);
  QPalette red = StaticText2->palette();
  red.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
  StaticText2->setPalette(red);
  StaticText2->resize(66, 19);

  StaticText3 = MakeLabel(this, "StaticText3", 256, 62, QStringLiteral("P-CAD- -> AutoCAD"));
  QPalette onMaroon = StaticText3->palette();
  onMaroon.setColor(QPalette::Window, kMaroon);
  onMaroon.setColor(QPalette::WindowText, Qt::white);
  StaticText3->setPalette(onMaroon);
  StaticText3->setAutoFillBackground(true);
  // Like a label it grows with its text, where the platform's font is wider.
  StaticText3->resize(std::max(98, StaticText3->sizeHint().width()), 17);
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
  SaveDialog1->setNameFilters({QStringLiteral("dxf (*.dxf)"), QStringLiteral("txt (*.txt)")});
  SaveDialog1->setDefaultSuffix(QStringLiteral("dxf"));
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  StatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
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

QString TForm1::ChooseFile(QFileDialog& dialog, QString& lastName) {
  if (!lastName.isEmpty()) dialog.selectFile(lastName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  lastName = files.first();
  return lastName;
}

void TForm1::BitBtn1Click() {
  try {
    // Taken before the dialog, so also a cancelled open sets them.
    state_.font = TakeFontSettings(Utf8ToCp1251(ComboBox1->currentText().toStdString()), SelectedFontIndex());

    const QString path = ChooseFile(*OpenDialog1, lastOpenName_);
    if (path.isEmpty()) return;
    SetStatusText(QDir::toNativeSeparators(path));

    try {
      LoadedPlot loaded = LoadPlotFile(FileSystemPath(path));
      const PlotAnalysis analysis = AnalysePlot(loaded.PlotImage);
      const InfoTexts texts = MakeInfoTexts(loaded, analysis, QLocale::system().decimalPoint().toStdString());
      InstallPlot(state_, std::move(loaded), analysis);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        infoLabels_[i]->setText(QString::fromStdString(texts[i]));
        infoLabels_[i]->adjustSize();
      }
      loadedPath_ = path;
    } catch (const PlotFileError& error) {
      // The status bar names the file a save would convert, never the one that failed.
      SetStatusText(QDir::toNativeSeparators(loadedPath_));
      ShowError(OpenFailureText(QDir::toNativeSeparators(path), error));
    }
  } catch (const std::exception& error) {
    ShowError(SystemText(error.what()));
  }
}

void TForm1::BitBtn3Click() {
  try {
    // The whole conversion runs before the user picks the file. Tags packed
    // inside other records' data could make it fill the memory: it stops at
    // the limit that plt2dxf applies too.
    const std::uintmax_t limit = DefaultOutputLimit(state_.PlotImage.size());
    std::string document;
    try {
      document = BuildDocumentWithin(state_, limit);
    } catch (const OutputLimitExceeded&) {
      ShowError(
          QStringLiteral("Файл DXF получился бы больше %1 МБ: это предел для файла PLT размером %2 Байт "
                         "(сто его размеров и ещё 64 МБ). Столько дают только записи, вложенные в данные "
                         "других записей.\nНичего не записано.")
              .arg(QString::fromStdString(MegabytesText(limit)))
              .arg(state_.PlotImage.size()));
      return;
    }
    const QString path = ChooseFile(*SaveDialog1, lastSaveName_);
    if (path.isEmpty()) return;
    try {
      WriteFileAtomically(FileSystemPath(path), document);
    } catch (const WriteError& error) {
      ShowError(QStringLiteral("Не удалось записать файл %1:\n%2")
                    .arg(Quoted(QDir::toNativeSeparators(path)), SystemText(error.what())));
    }
  } catch (const std::exception& error) {
    ShowError(SystemText(error.what()));
  }
}

}  // namespace quernel
