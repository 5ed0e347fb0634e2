// The window driven as a user drives it: real clicks and keys on the real
// controls, the file dialogs answered through the window's own seam or, where
// the dialog itself is what a test looks at, the real OpenDialog1 and
// SaveDialog1 answered once they have the keyboard, and the message boxes read
// and closed.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/plt.h"
#include "app/program_start.h"
#include "app/save_formats.h"
#include "app/viewer.h"
#include "draw/drawing.h"
#include "dxf/cp1251.h"
#include "dxf/font_table.h"
#include "dxf/layer_table.h"
#include "open/open_plot.h"
#include "plot/plot_format.h"
#include "plot/plot_loader.h"
#include "save/document.h"
#include "support/plot_builder.h"

#ifdef __unix__
#include <sys/resource.h>
#include <sys/stat.h>
#endif
using quernel::TForm1;
using quernel::test::PlotBuilder;

namespace {

// What a file dialog is told when it shows up: the folder and the name typed
// into it, then OK or Cancel.
struct FileAnswer {
  QString dialog;  // the object name expected, OpenDialog1 or SaveDialog1
  QString folder;  // empty: leave the dialog's folder as it is
  QString name;    // empty: type nothing
  bool accept = true;
  // Keys typed into the name field, then Enter, instead of the name set into
  // its field and the dialog accepted.
  bool byKeys = false;
};

struct SeenDialog {
  QString name;
  QString offered;      // the file the dialog offered when it appeared
  QStringList buttons;  // the texts of its buttons
};

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
};

QStringList ButtonTexts(const QWidget* window) {
  QStringList texts;
  for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (button->isVisible() && !button->text().isEmpty()) texts << button->text();
  }
  return texts;
}

// Answers the modal windows that the commands open, from a timer that runs
// inside their event loops. Whatever it did not expect is recorded and closed,
// so a wrong dialog fails the test instead of hanging it.
//
// A file dialog is answered only once it is the active window with the
// keyboard in its name field, as a user can only type then. Before that, what
// is typed into the field selects each folder of the path in the list beside
// it without deselecting the last, and the folder's listing, when it comes,
// writes those selections back into the field: the dialog then takes another
// file or none.
class ModalDriver : public QObject {
 public:
  ModalDriver() {
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start(10);
  }

  void Expect(FileAnswer answer) { answers_.push_back(std::move(answer)); }

  std::vector<SeenDialog> dialogs;
  std::vector<SeenBox> boxes;
  QStringList unexpected;
  QStringList underWaitCursor;  // dialogs and boxes shown while the wait cursor was on
  bool AllAnswered() const { return answers_.empty(); }

 private:
  void Tick() {
    if (answering_) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (QGuiApplication::overrideCursor() != nullptr) underWaitCursor << modal->objectName();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
      box->done(QMessageBox::Ok);
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr || answers_.empty() || answers_.front().dialog != dialog->objectName()) {
      unexpected.push_back(modal->objectName() + " " + modal->metaObject()->className());
      if (dialog != nullptr) dialog->reject();
      return;
    }
    auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameEdit == nullptr) {
      unexpected.push_back(dialog->objectName() + " without a name field");
      dialog->reject();
      return;
    }
    if (waitingFor_ != dialog) {
      waitingFor_ = dialog;
      waited_.start();
    }
    if (!dialog->isActiveWindow() || QApplication::focusWidget() != nameEdit) {
      // Not a pause of its own: the next tick looks again, and only a dialog
      // that never takes the keyboard ends here.
      if (waited_.elapsed() > kLongestWaitForKeyboardMs) {
        unexpected.push_back(dialog->objectName() + " never took the keyboard");
        dialog->reject();
      }
      return;
    }
    waitingFor_ = nullptr;
    const FileAnswer answer = answers_.front();
    answers_.pop_front();
    const QString offered =
        nameEdit->text().isEmpty() ? QString() : dialog->directory().absoluteFilePath(nameEdit->text());
    dialogs.push_back({dialog->objectName(), offered, ButtonTexts(dialog)});
    if (answer.byKeys) {
      // The field's list of completions is taken away first: it comes up late,
      // from the listing, and the offscreen platform hands it the keyboard, even
      // after the dialog has closed.
      const QScopedValueRollback<bool> answering(answering_, true);
      nameEdit->setCompleter(nullptr);
      QTest::keyClicks(nameEdit, answer.name);
      // Enter presses the dialog's default button, which accepts at once.
      QTest::keyClick(nameEdit, Qt::Key_Return);
      if (dialog->isVisible()) {
        unexpected.push_back(dialog->objectName() + " still open after Enter: " + nameEdit->text());
        dialog->reject();
      }
      return;
    }
    if (!answer.folder.isEmpty()) dialog->setDirectory(answer.folder);
    // Typed into the name field, as a user does: selectFile leaves a focused
    // field alone.
    if (!answer.name.isEmpty()) nameEdit->setText(answer.name);
    if (answer.accept) {
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept checks the name
    } else {
      dialog->reject();
    }
  }

  // Far beyond what a loaded machine takes to activate a window.
  static constexpr qint64 kLongestWaitForKeyboardMs = 30000;

  QTimer timer_;
  std::deque<FileAnswer> answers_;
  bool answering_ = false;               // while keys are typed into a dialog
  const QWidget* waitingFor_ = nullptr;  // the dialog not yet answered
  QElapsedTimer waited_;                 // since it was first seen
};

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), qsizetype(text.size())); }

// The label shows its whole text, ink included (an italic's last stroke
// leans out past its advance).
bool TextFits(const QLabel* label) {
  const QFontMetrics metrics = label->fontMetrics();
  const QString text = label->text();
  return label->width() >= metrics.horizontalAdvance(text) &&
         label->width() > metrics.tightBoundingRect(text).right() && label->height() >= metrics.height();
}

// The document a save of this plot must write, made by the core alone.
std::string ExpectedDocument(const std::string& plot, const quernel::FontSettings& font) {
  return quernel::BuildDocument(quernel::OpenPlot(quernel::LoadPlotBytes(plot), font).state);
}

// A PC-CARDS board in millimetres: every counted kind once or more, layers, and
// extents that show a negative value and a decimal separator.
std::string BoardMillimetres() {
  return PlotBuilder()
      .Header(0, -100, 12345, 500, quernel::test::kUnitsMillimetre, quernel::test::kEditorCards)
      .LayerEntry("TOP   ", 1)
      .LayerEntry("BOTTOM", 2)
      .CloseLayerTable()
      .LayerSelect(1)
      .Line(2, 10, 10, 200, 10)
      .Line(2, 200, 10, 200, 300)
      .Circle(1, 50, 50, 20)
      .Arc(1, 60, 60, 70, 60, 60, 70)
      .LayerSelect(2)
      .Rectangle(1, 10, 10, 40, 40)
      .FilledRectangle(0, 20, 20, 30, 30)
      .FilledRectangle(0, 21, 21, 31, 31)
      .Point(5, 5)
      .Text(100, 100, 0, 60, 0, "R1")
      .Polygon(1, {1, 1}, {{5, 1}, {5, 5}})
      .Bytes();
}

// A PC-CAPS schematic in inches; tags inside data are counted like true ones:
// A8 A8 80 counts one line, A8 80 A8 80 two.
std::string SchematicInches() {
  return PlotBuilder()
      .Header(-1, 0, 30000, 30001, 2, quernel::test::kEditorCaps)
      .LayerEntry("WIRES ", 1)
      .CloseLayerTable()
      .Raw({0xA8, 0xA8, 0x80, 0x00})
      .Raw({0xA8, 0x80, 0xA8, 0x80})
      .Raw({0x7F, 0x80, 0x7E, 0x80, 0x80, 0x80})
      .Bytes();
}

// The widest texts that a file of test size gives: negative extents with
// decimals, the longer editor name, a seven-digit size, six-digit counts.
std::string WidestTexts() {
  std::string tags;
  for (const std::uint8_t kind : quernel::kCountedKinds) {
    for (int i = 0; i < 100000; ++i) tags += {char(kind), char(quernel::kTagMark)};
  }
  return PlotBuilder()
      .Header(30001, 30001, 30001, 30001, quernel::test::kUnitsMillimetre, quernel::test::kEditorCards)
      .CloseLayerTable()
      .Raw(tags)
      .Bytes();
}

// Rectangles side by side: about 3 MB of plot whose document is about 128 MB,
// large enough that holding it shows in the memory and that writing it takes
// far longer than a key press.
std::string ManyRectangles() {
  PlotBuilder plot;
  plot.Header(0, 0, 30000, 30000, quernel::test::kUnitsMillimetre, quernel::test::kEditorCards)
      .CloseLayerTable();
  for (int i = 0; i < 250000; ++i) plot.Rectangle(1, 10, 10, 40 + i % 20000, 40);
  return plot.Bytes();
}

class WindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<ModalDriver> driver_;
  std::unique_ptr<QTemporaryDir> dir_;

  QString Path(const QString& name) const { return dir_->filePath(name); }

  QString WritePlot(const QString& name, const std::string& bytes) {
    const QString path = Path(name);
    if (!WriteBytes(path, bytes)) qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
  }

  // The open and the save run off the window's thread: a test goes on once
  // the command is over, its message boxes answered.
  void WaitForCommand() { QTRY_VERIFY_WITH_TIMEOUT(!form_->CommandRunning(), 120000); }
  void Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    WaitForCommand();
  }

  // The commands with their dialogs answered beforehand through the window's
  // seam: no dialog is shown.
  void Open(const QString& path) {
    form_->fileDialog().setNextFileName(path);
    Click(form_->BitBtn1);
  }
  void CancelOpen() {
    form_->fileDialog().setNextFileName({});
    Click(form_->BitBtn1);
  }
  void Save(const QString& path) {
    form_->fileDialog().setNextFileName(path);
    Click(form_->BitBtn3);
  }
  void CancelSave() {
    form_->fileDialog().setNextFileName({});
    Click(form_->BitBtn3);
  }

  // The commands through the real dialogs, for the tests of the dialogs themselves.
  void OpenInDialog(const QString& path) {
    driver_->Expect({"OpenDialog1", QFileInfo(path).absolutePath(), QFileInfo(path).fileName()});
    Click(form_->BitBtn1);
  }
  void CancelOpenDialog(const QString& typed = {}) {
    driver_->Expect({"OpenDialog1", {}, typed, false});
    Click(form_->BitBtn1);
  }
  void SaveInDialog(const QString& path) {
    driver_->Expect({"SaveDialog1", QFileInfo(path).absolutePath(), QFileInfo(path).fileName()});
    Click(form_->BitBtn3);
  }
  void CancelSaveDialog(const QString& typed = {}) {
    driver_->Expect({"SaveDialog1", {}, typed, false});
    Click(form_->BitBtn3);
  }

  QStringList LabelTexts() const {
    QStringList texts;
    for (int number = 1; number <= 14; ++number) {
      texts << form_->findChild<QLabel*>(QStringLiteral("Label%1").arg(number))->text();
    }
    return texts;
  }
  QString StatusText() const {
    return form_->StatusBar1->findChild<QLabel*>(QStringLiteral("StatusBar1Text"))->text();
  }

  // A key sent where the keyboard sends it, to the window that has the focus.
  static void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QGuiApplication::focusWindow(), key, modifiers);
  }
  // A window manager gives the window the keyboard back when its dialog
  // closes; the offscreen platform has to be asked.
  void ComeBackFromTheDialog() {
    form_->windowHandle()->requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), form_->windowHandle());
  }
  // The control of the window that the keyboard's keys go to; the font list
  // when it is its edit field.
  QWidget* FocusedControl() const {
    QWidget* focus = form_->focusWidget();
    return focus != nullptr && focus == form_->ComboBox1->lineEdit() ? form_->ComboBox1 : focus;
  }

  // Where each of the main window's own controls is.
  QList<QRect> ControlPlaces() const {
    QList<QRect> places;
    for (QWidget* child : form_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!child->isWindow()) places << child->geometry();
    }
    return places;
  }
  // The viewer's view box in its window's pixels.
  static QRectF ViewRect(const quernel::Viewer* viewer) {
    const quernel::draw::Box box = quernel::draw::ViewBox(viewer->drawing());
    return viewer->View().mapRect(QRectF(box.minX, box.minY, box.Width(), box.Height()));
  }
  static QString Describe(const QRectF& rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
  }

  // Types into the font list's edit field as a user does, replacing its text.
  void TypeFontName(const QString& text) {
    QLineEdit* edit = form_->ComboBox1->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // keyClicks knows only ASCII; a key event with its text types any character.
    for (const QChar character : text) {
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    driver_ = std::make_unique<ModalDriver>();
  }

  void cleanup() {
    if (driver_) {
      QVERIFY2(driver_->unexpected.empty(), qPrintable(driver_->unexpected.join(QStringLiteral(", "))));
      QVERIFY2(driver_->AllAnswered(), "a file dialog that the test expected was never shown");
      QVERIFY2(driver_->underWaitCursor.empty(), qPrintable(driver_->underWaitCursor.join(", ")));
    }
    QVERIFY2(!form_->fileDialog().HasNextFileName(), "a file dialog that the test answered was never run");
    QVERIFY2(!form_->CommandRunning(), "a command still runs");
    QVERIFY2(QGuiApplication::overrideCursor() == nullptr, "the wait cursor stayed on");
    driver_.reset();
    form_.reset();
    dir_.reset();
  }

  void startState() {
    for (const QString& text : LabelTexts()) QCOMPARE(text, QString());
    QCOMPARE(StatusText(), QString());
    QCOMPARE(form_->ComboBox1->currentText(), QStringLiteral("romans"));
    QCOMPARE(form_->ComboBox1->currentIndex(), -1);
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), form_->BitBtn1);

    const quernel::ConversionState& state = form_->state();
    QVERIFY(state.PlotImage.empty());
    QVERIFY(state.LayerNames == quernel::LayerNameTable{});
    QVERIFY(state.font.TextFontName.empty());
    QCOMPARE(state.DrawingScale, 0.0);
  }

  void fontList() {
    QComboBox* list = form_->ComboBox1;
    QVERIFY(list->isEditable());
    QCOMPARE(list->count(), 24);
    const QStringList expected = {
        "romans",        "complex",  "txt",      "Arial Cyr",   "Courier New Cyr", "Times New Roman Cyr",
        "MS Sans Serif", "MS Serif", "spdswin",  "romanc",      "romand",          "romant",
        "scripts",       "scriptc",  "simplex",  "italic",      "italicc",         "italict",
        "monotxt",       "System",   "Fixedsys", "Small Fonts", "PROMT Helv Cyr",  ""};
    for (int i = 0; i < 24; ++i) QCOMPARE(list->itemText(i), expected[i]);
    QCOMPARE(list->toolTip(), QStringLiteral("Стиль текста в DXF файле"));
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");  // an empty size: the label sizes itself
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, QRect place, const QString& text) {
      QTest::newRow(name) << QString::fromLatin1(name) << place << text;
    };
    row("Label16", QRect(56, 0, 0, 0), QStringLiteral("Информация о проекте"));
    const int tops[14] = {43, 62, 81, 100, 119, 24, 138, 157, 176, 195, 214, 233, 252, 272};
    for (int number = 1; number <= 14; ++number) {
      const QByteArray name = "Label" + QByteArray::number(number);
      QTest::newRow(name.constData())
          << QString::fromLatin1(name) << QRect(24, tops[number - 1], 0, 0) << QString();
    }
    row("Label15", QRect(248, 112, 0, 0), QStringLiteral("Шрифт:"));
    row("StaticText2", QRect(264, 16, 66, 19), QStringLiteral("Ver  1.0.0.9"));
    row("StaticText3", QRect(256, 62, 98, 17), QStringLiteral("P-CAD- -> AutoCAD"));
    row("ComboBox1", QRect(248, 128, 105, 21), QStringLiteral("romans"));
    row("BitBtn1", QRect(248, 160, 105, 25), QStringLiteral("Открыть файл"));
    row("BitBtn3", QRect(248, 200, 105, 25), QStringLiteral("Сохранить файл"));
    row("BitBtn2", QRect(248, 240, 105, 25), QStringLiteral("        Выход"));
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QWidget* control = form_->findChild<QWidget*>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    QCOMPARE(control->pos(), place.topLeft());
    if (name.startsWith("StaticText")) {
      // A static text grows with its text where the platform's face is wider,
      // never below its own size.
      QVERIFY(control->width() >= place.width());
      QVERIFY(control->height() >= place.height());
    } else if (!place.size().isEmpty()) {
      QCOMPARE(control->size(), place.size());
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
      QCOMPARE(label->text(), text);
      if (!text.isEmpty()) QVERIFY(TextFits(label));
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
      QCOMPARE(button->text(), text);
      QCOMPARE(!button->icon().isNull(), name == "BitBtn2");
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
      QCOMPARE(list->currentText(), text);
    }
  }

  void window() {
    QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("Конвертор  файлов PLT-->DXF"));
    QCOMPARE(form_->pos(), QPoint(231, 101));
    QVERIFY(!form_->windowIcon().isNull());
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));

    QCOMPARE(form_->font().pixelSize(), 11);
    QCOMPARE(form_->BitBtn1->font().pixelSize(), 11);
    const QFont version = form_->StaticText2->font();
    QCOMPARE(version.pixelSize(), 12);
    QVERIFY(version.italic());
    QCOMPARE(version.families().value(0), QStringLiteral("Arial"));
    QCOMPARE(form_->StaticText2->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(form_->StaticText3->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(form_->StaticText3->palette().color(QPalette::Window), QColor(0x80, 0, 0));
    QVERIFY(form_->StaticText3->autoFillBackground());
  }

  // Tab and Shift+Tab from the start, as the keyboard sends them: down the
  // command column and round again, then back up.
  void tabOrder() {
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(FocusedControl(), form_->BitBtn1);
    const QList<QWidget*> forward = {form_->BitBtn3, form_->BitBtn2, form_->ComboBox1, form_->BitBtn1,
                                     form_->BitBtn3};
    for (QWidget* next : forward) {
      PressKey(Qt::Key_Tab);
      QCOMPARE(FocusedControl(), next);
    }
    const QList<QWidget*> backward = {form_->BitBtn1, form_->ComboBox1, form_->BitBtn2, form_->BitBtn3};
    for (QWidget* next : backward) {
      PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(FocusedControl(), next);
    }
  }

  // The whole road by keyboard alone: a font from the list, open, save and
  // exit, each button pressed with the same key.
  void keyboardOnly_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
  }

  void keyboardOnly() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const auto press = [&] { PressKey(Qt::Key(key), Qt::KeyboardModifiers(modifiers)); };
    const std::string board = BoardMillimetres();
    const QString plotPath = WritePlot("board.plt", board);
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));

    PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(FocusedControl(), form_->ComboBox1);
    for (int i = 0; i <= 17; ++i) PressKey(Qt::Key_Down);  // from no item to "italict"
    QCOMPARE(form_->ComboBox1->currentIndex(), 17);

    PressKey(Qt::Key_Tab);
    QCOMPARE(FocusedControl(), form_->BitBtn1);
    form_->fileDialog().setNextFileName(plotPath);
    press();
    WaitForCommand();
    QVERIFY(!form_->fileDialog().HasNextFileName());
    QCOMPARE(StatusText(), plotPath);
    QCOMPARE(Bytes(form_->state().PlotImage), Bytes(board));
    QCOMPARE(form_->state().font.FontWidthFactor, 1.12);

    PressKey(Qt::Key_Tab);
    QCOMPARE(FocusedControl(), form_->BitBtn3);
    const QString dxfPath = Path("board.dxf");
    form_->fileDialog().setNextFileName(dxfPath);
    press();
    WaitForCommand();
    QVERIFY(!form_->fileDialog().HasNextFileName());
    QCOMPARE(ReadBytes(dxfPath),
             Bytes(ExpectedDocument(board, quernel::TakeFontSettings("italict", std::size_t{17}))));

    PressKey(Qt::Key_Tab);
    QCOMPARE(FocusedControl(), form_->BitBtn2);
    press();
    QVERIFY(!form_->isVisible());
    QVERIFY(driver_->boxes.empty());
  }

  // The real dialogs by keyboard: Enter on a command, the whole path typed
  // into the dialog once it has the keyboard, Enter again.
  void namesTypedIntoTheRealDialogs() {
    const std::string board = BoardMillimetres();
    const QString plotPath = WritePlot("board.plt", board);
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(FocusedControl(), form_->BitBtn1);
    driver_->Expect({"OpenDialog1", {}, plotPath, true, true});
    PressKey(Qt::Key_Return);
    WaitForCommand();
    ComeBackFromTheDialog();
    QCOMPARE(StatusText(), plotPath);
    QCOMPARE(Bytes(form_->state().PlotImage), Bytes(board));

    PressKey(Qt::Key_Tab);
    QCOMPARE(FocusedControl(), form_->BitBtn3);
    const QString dxfPath = Path("board.dxf");
    driver_->Expect({"SaveDialog1", {}, dxfPath, true, true});
    PressKey(Qt::Key_Return);
    WaitForCommand();
    ComeBackFromTheDialog();
    QCOMPARE(ReadBytes(dxfPath),
             Bytes(ExpectedDocument(board, quernel::TakeFontSettings("romans", std::nullopt))));
    QCOMPARE(driver_->dialogs.size(), std::size_t{2});
    QVERIFY(driver_->boxes.empty());
  }

  void resizeMovesOnlyTheStatusBar() {
    const QList<QWidget*> controls = form_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    std::vector<QRect> before;
    for (QWidget* control : controls) before.push_back(control->geometry());
    for (const QSize size : {QSize(600, 500), QSize(250, 200), QSize(379, 330)}) {
      form_->resize(size);
      QCoreApplication::processEvents();
      QCOMPARE(form_->StatusBar1->geometry(), QRect(0, size.height() - 20, size.width(), 20));
      for (int i = 0; i < controls.size(); ++i) {
        if (controls[i] == form_->StatusBar1 || controls[i]->isWindow()) continue;
        QCOMPARE(controls[i]->geometry(), before[i]);
      }
    }
  }

  void dialogs() {
    QFileDialog* open = form_->findChild<QFileDialog*>(QStringLiteral("OpenDialog1"));
    QFileDialog* save = form_->findChild<QFileDialog*>(QStringLiteral("SaveDialog1"));
    QVERIFY(open && save);
    QCOMPARE(open->nameFilters(), QStringList({"plt (*.plt)", "txt (*.txt)"}));
    QStringList saveFilters = {"dxf (*.dxf)", "DXF с кодовой страницей 1251 (*.dxf)", "DXF в UTF-8 (*.dxf)",
                               "SVG (*.svg)"};
#ifdef QUERNEL_HAS_RASTER
    saveFilters << "PNG (*.png)"
                << "PDF (*.pdf)";
#endif
#ifdef QUERNEL_HAS_GERBER
    saveFilters << "Gerber (*.zip)";
#endif
    saveFilters << "txt (*.txt)";
    QCOMPARE(save->nameFilters(), saveFilters);
    for (QFileDialog* dialog : {open, save}) {
      // Shown as "plt" and "txt", "dxf" and "txt"; a missing file may be named.
      QVERIFY(dialog->testOption(QFileDialog::HideNameFilterDetails));
      QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
      QCOMPARE(dialog->selectedNameFilter(), dialog->nameFilters().first().section(' ', 0, 0));
    }
    QCOMPARE(open->defaultSuffix(), QStringLiteral("plt"));
    QCOMPARE(save->defaultSuffix(), QStringLiteral("dxf"));
    QVERIFY(save->testOption(QFileDialog::DontConfirmOverwrite));
    QVERIFY(!open->testOption(QFileDialog::DontConfirmOverwrite));
  }

  void openFillsLabels_data() {
    QTest::addColumn<QByteArray>("plot");
    QTest::addColumn<QStringList>("labels");  // Label1 to Label14
    QTest::addColumn<double>("drawingScale");

    const std::string board = BoardMillimetres();
    QTest::newRow("PC-CARDS in millimetres")
        << Bytes(board)
        << QStringList({QStringLiteral("Размер файла  %1 Байт").arg(board.size()), "Xmin = 0   mm",
                        "Ymin = -1   mm", "Xmax = 123,45   mm", "Ymax = 5   mm", "Редактор \"PC-CARDS\"",
                        "Число линий = 2", "Число окружностей = 1", "Число  дуг = 1",
                        "Число прямоугольников = 1", "Число прямоуг. с заполнением = 2", "Число точек = 1",
                        "Число текстовых записей = 1", "Число полигонов = 1"})
        << 0.01;

    const std::string schematic = SchematicInches();
    QTest::newRow("PC-CAPS in inches, tags inside data")
        << Bytes(schematic)
        << QStringList({QStringLiteral("Размер файла  %1 Байт").arg(schematic.size()), "Xmin = -1  inch",
                        "Ymin = 0  inch", "Xmax = 30000  inch", "Ymax = -35535  inch", "Редактор \"PC-CAPS\"",
                        "Число линий = 3", "Число окружностей = 0", "Число  дуг = 0",
                        "Число прямоугольников = 0", "Число прямоуг. с заполнением = 0", "Число точек = 0",
                        "Число текстовых записей = 0", "Число полигонов = 0"})
        << 0.25;

    const std::string capsMillimetres =
        PlotBuilder().Header(65436, 0, 12345, 1, 3, 2).CloseLayerTable().Bytes();
    QTest::newRow("PC-CAPS in millimetres")
        << Bytes(capsMillimetres)
        << QStringList({QStringLiteral("Размер файла  %1 Байт").arg(capsMillimetres.size()),
                        "Xmin = -10   mm", "Ymin = 0   mm", "Xmax = 1234,5   mm", "Ymax = 0,1   mm",
                        "Редактор \"PC-CAPS\"", "Число линий = 0", "Число окружностей = 0", "Число  дуг = 0",
                        "Число прямоугольников = 0", "Число прямоуг. с заполнением = 0", "Число точек = 0",
                        "Число текстовых записей = 0", "Число полигонов = 0"})
        << 0.1;
  }

  void openFillsLabels() {
    QFETCH(QByteArray, plot);
    QFETCH(QStringList, labels);
    QFETCH(double, drawingScale);
    // The test runs under Russian regional settings: the separator is a comma.
    QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(","));

    const QString path = WritePlot("drawing.plt", plot.toStdString());
    Open(path);
    QVERIFY(driver_->boxes.empty());
    QCOMPARE(LabelTexts(), labels);
    QCOMPARE(StatusText(), path);
    for (QLabel* label : form_->findChildren<QLabel*>()) {
      QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    }
    const quernel::ConversionState& state = form_->state();
    QCOMPARE(Bytes(state.PlotImage), plot);
    QCOMPARE(state.DrawingScale, drawingScale);
    quernel::LayerNameTable names;
    quernel::BuildLayerTable(plot.toStdString(), names);
    QVERIFY(state.LayerNames == names);
  }

  void noTwoControlsOverlap() {
    Open(WritePlot("widest.plt", WidestTexts()));
    QVERIFY(driver_->boxes.empty());
    QCOMPARE(form_->Label11->text(), QStringLiteral("Число прямоуг. с заполнением = 100000"));
    QCOMPARE(form_->Label2->text(), QStringLiteral("Xmin = -355,35   mm"));

    QList<QWidget*> controls;
    for (QWidget* child : form_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (qobject_cast<QLabel*>(child) || qobject_cast<QPushButton*>(child) ||
          qobject_cast<QComboBox*>(child) || qobject_cast<QStatusBar*>(child)) {
        controls << child;
      }
    }
    QCOMPARE(controls.size(), 16 + 2 + 1 + 3 + 1);  // labels, static texts, font list, buttons, status bar
    const auto describe = [](const QWidget* control) {
      const QRect place = control->geometry();
      return QStringLiteral("%1 at %2,%3 %4x%5")
          .arg(control->objectName())
          .arg(place.x())
          .arg(place.y())
          .arg(place.width())
          .arg(place.height());
    };
    for (int i = 0; i < controls.size(); ++i) {
      QVERIFY2(form_->rect().contains(controls[i]->geometry()), qPrintable(describe(controls[i])));
      for (int j = i + 1; j < controls.size(); ++j) {
        QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                 qPrintable(describe(controls[i]) + " overlaps " + describe(controls[j])));
      }
    }

    // The information texts stay whole inside the panel's frame.
    const auto* panel = form_->findChild<QFrame*>(QStringLiteral("Bevel2"));
    QVERIFY(panel != nullptr);
    const QRect inside = panel->contentsRect().translated(panel->pos());
    for (int number = 1; number <= 14; ++number) {
      const auto* label = form_->findChild<QLabel*>(QStringLiteral("Label%1").arg(number));
      QVERIFY2(inside.contains(label->geometry()), qPrintable(describe(label)));
      QVERIFY2(TextFits(label), qPrintable(describe(label) + ": " + label->text()));
    }
    // Each button has room for its text and its picture.
    for (const QPushButton* button : {form_->BitBtn1, form_->BitBtn3, form_->BitBtn2}) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      option.icon = button->icon();
      option.iconSize = button->iconSize();
      const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      int needed = button->fontMetrics().horizontalAdvance(button->text());
      if (!button->icon().isNull()) needed += button->iconSize().width() + 4;
      QVERIFY2(needed <= contents.width(), qPrintable(describe(button)));
    }
  }

  // A name typed without extension gets the dialog's default one.
  void defaultSuffixes() {
    const std::string board = BoardMillimetres();
    const QString plotPath = WritePlot("board.plt", board);
    driver_->Expect({"OpenDialog1", dir_->path(), "board"});
    Click(form_->BitBtn1);
    QCOMPARE(StatusText(), plotPath);
    QCOMPARE(Bytes(form_->state().PlotImage), Bytes(board));

    driver_->Expect({"SaveDialog1", dir_->path(), "board"});
    Click(form_->BitBtn3);
    QVERIFY(QFile::exists(Path("board.dxf")));
    QVERIFY(driver_->boxes.empty());
  }

  void saveWritesTheCoreDocument() {
    const std::string board = BoardMillimetres();
    const QString plotPath = WritePlot("board.plt", board);
    form_->ComboBox1->setCurrentIndex(17);  // "italict"
    Open(plotPath);
    const QString dxfPath = Path("board.dxf");
    Save(dxfPath);
    QVERIFY(driver_->boxes.empty());

    const std::string expected =
        ExpectedDocument(board, quernel::TakeFontSettings("italict", std::size_t{17}));
    QCOMPARE(ReadBytes(dxfPath), Bytes(expected));
    QVERIFY(ReadBytes(dxfPath).contains("\r\n3\r\nitalict\r\n"));

#ifdef QUERNEL_PLT2DXF
    // The command line converts the same file with the same font to the same bytes.
    const QString cliPath = Path("cli.dxf");
    QProcess cli;
    cli.start(QStringLiteral(QUERNEL_PLT2DXF), {"-q", "-f", "italict", "-o", cliPath, plotPath});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(ReadBytes(dxfPath), ReadBytes(cliPath));
#endif
  }

  void saveBeforeAnyOpenWritesTheEmptyDocument() {
    const QString dxfPath = Path("empty.dxf");
    Save(dxfPath);
    QVERIFY(driver_->boxes.empty());
    const QByteArray written = ReadBytes(dxfPath);
    QCOMPARE(written, Bytes(quernel::BuildDocument(quernel::ConversionState{})));
    // No font was taken yet: the style's font line is empty.
    QVERIFY(written.contains("\r\n3\r\n\r\n0\r\nENDTAB\r\n"));
  }

  void saveReplacesAnExistingFileWithoutAQuestion() {
    const QString dxfPath = WritePlot("old.dxf", "old contents");
    Save(dxfPath);
    QVERIFY(driver_->boxes.empty());
    QCOMPARE(ReadBytes(dxfPath), Bytes(quernel::BuildDocument(quernel::ConversionState{})));
  }

  void cancelledOpenChangesNothingButTheFont() {
    const std::string board = BoardMillimetres();
    const QString plotPath = WritePlot("board.plt", board);
    Open(plotPath);
    const QStringList labels = LabelTexts();
    const quernel::LayerNameTable layers = form_->state().LayerNames;

    form_->ComboBox1->setCurrentIndex(3);  // "Arial Cyr"
    CancelOpen();
    QCOMPARE(LabelTexts(), labels);
    QCOMPARE(StatusText(), plotPath);
    QCOMPARE(Bytes(form_->state().PlotImage), Bytes(board));
    QVERIFY(form_->state().LayerNames == layers);
    // The font settings are taken before the dialog, so also by a cancelled open.
    QCOMPARE(form_->state().font.TextFontName, std::string("Arial Cyr"));
    QCOMPARE(form_->state().font.FontHeightFactor, 0.78);
    QVERIFY(driver_->boxes.empty());
  }

  void cancelledSaveWritesNothing() {
    const QString existing = WritePlot("drawing.dxf", "keep me");
    // The dialog offers this name: confirm it once, then cancel on the next save.
    Save(existing);
    QVERIFY(WriteBytes(existing, "keep me"));
    CancelSave();
    QCOMPARE(ReadBytes(existing), QByteArray("keep me"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList({"drawing.dxf"}));
    QVERIFY(driver_->boxes.empty());
  }

  void failedOpenKeepsTheLoadedFile_data() {
    QTest::addColumn<bool>("openFirst");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("contents");  // empty: the file does not exist
    QTest::addColumn<QString>("reason");
    const QString missing = QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("missing file, one loaded") << true << "missing.plt" << QByteArray() << missing;
    QTest::newRow("missing file, none loaded") << false << "missing.plt" << QByteArray() << missing;
    QTest::newRow("file shorter than a header")
        << true << "short.plt" << QByteArray(14, '\0') << QStringLiteral("14 Байт");
    QTest::newRow("empty file") << true << "empty.plt" << QByteArray("") << QStringLiteral("0 Байт");
  }

  void failedOpenKeepsTheLoadedFile() {
    QFETCH(bool, openFirst);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);

    const std::string board = BoardMillimetres();
    const QString plotPath = WritePlot("board.plt", board);
    if (openFirst) Open(plotPath);
    const QStringList labels = LabelTexts();
    const quernel::ConversionState before = form_->state();

    const QString failing = Path(fileName);
    if (!contents.isNull()) QVERIFY(WriteBytes(failing, contents.toStdString()));
    Open(failing);

    QCOMPARE(driver_->boxes.size(), std::size_t{1});
    const SeenBox& box = driver_->boxes.front();
    QCOMPARE(box.title, QStringLiteral("Quernel"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY2(box.text.contains(failing), qPrintable(box.text));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));

    QCOMPARE(LabelTexts(), labels);
    QCOMPARE(StatusText(), openFirst ? plotPath : QString());
    QCOMPARE(form_->state().PlotImage, before.PlotImage);
    QVERIFY(form_->state().LayerNames == before.LayerNames);
    QCOMPARE(form_->state().DrawingScale, before.DrawingScale);

    // A save converts what is loaded, not the file that failed.
    const QString dxfPath = Path("after.dxf");
    Save(dxfPath);
    QCOMPARE(ReadBytes(dxfPath), Bytes(quernel::BuildDocument(form_->state())));
    if (openFirst) {
      QCOMPARE(ReadBytes(dxfPath),
               Bytes(ExpectedDocument(board, quernel::TakeFontSettings("romans", std::nullopt))));
    }
  }

  void failedSaveShowsTheReason() {
    // The whole path typed into the name field: its folder does not exist.
    const QString target = Path("no such folder/out.dxf");
    driver_->Expect({"SaveDialog1", {}, target});
    Click(form_->BitBtn3);
    QCOMPARE(driver_->boxes.size(), std::size_t{1});
    const SeenBox& box = driver_->boxes.front();
    QCOMPARE(box.title, QStringLiteral("Quernel"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY2(box.text.contains(target), qPrintable(box.text));
    QVERIFY2(box.text.contains(QString::fromLocal8Bit(std::strerror(ENOENT))), qPrintable(box.text));
    QVERIFY(!QFile::exists(target));
    // The window goes on: the next save works.
    Save(Path("out.dxf"));
    QVERIFY(QFile::exists(Path("out.dxf")));
  }

  void fontChosenAfterAnOpenWaitsForTheNextOpen() {
    const std::string board = BoardMillimetres();
    const QString plotPath = WritePlot("board.plt", board);
    Open(plotPath);
    form_->ComboBox1->setCurrentIndex(17);  // "italict", after the open
    Save(Path("first.dxf"));
    QCOMPARE(form_->state().font.TextFontName, std::string("romans"));
    QCOMPARE(ReadBytes(Path("first.dxf")),
             Bytes(ExpectedDocument(board, quernel::TakeFontSettings("romans", std::nullopt))));

    Open(plotPath);
    Save(Path("second.dxf"));
    QCOMPARE(form_->state().font.FontWidthFactor, 1.12);
    QCOMPARE(ReadBytes(Path("second.dxf")),
             Bytes(ExpectedDocument(board, quernel::TakeFontSettings("italict", std::size_t{17}))));
  }

  void factorsFollowTheSelectedItem_data() {
    QTest::addColumn<int>("selected");   // -1: none chosen in the list
    QTest::addColumn<QString>("typed");  // typed into the edit field afterwards, if not null
    QTest::addColumn<bool>("pressEnter");
    QTest::addColumn<QByteArray>("name");  // TextFontName as a 1251 document writes it
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("width");
    QTest::newRow("at start") << -1 << QString() << false << QByteArray("romans") << 0.75 << 1.0;
    QTest::newRow("italict") << 17 << QString() << false << QByteArray("italict") << 0.655 << 1.12;
    QTest::newRow("Arial Cyr") << 3 << QString() << false << QByteArray("Arial Cyr") << 0.78 << 0.75;
    QTest::newRow("the empty item") << 23 << QString() << false << QByteArray("") << 0.75 << 1.0;
    QTest::newRow("typed with none selected")
        << -1 << "Arial Cyr" << false << QByteArray("Arial Cyr") << 0.75 << 1.0;
    QTest::newRow("typed over a selected item")
        << 17 << "Arial Cyr" << false << QByteArray("Arial Cyr") << 0.75 << 1.0;
    QTest::newRow("typed name of an item, then Enter")
        << 17 << "Arial Cyr" << true << QByteArray("Arial Cyr") << 0.75 << 1.0;
    QTest::newRow("typed beginning of an item, not completed")
        << -1 << "ital" << true << QByteArray("ital") << 0.75 << 1.0;
    QTest::newRow("typed name with blanks kept")
        << -1 << " romans " << false << QByteArray(" romans ") << 0.75 << 1.0;
    QTest::newRow("typed Cyrillic name")
        << -1 << "Шрифт" << false << QByteArray("\xD8\xF0\xE8\xF4\xF2") << 0.75 << 1.0;
    QTest::newRow("typed character outside the code page")
        << -1 << "a\u4E2Db" << false << QByteArray("a?b") << 0.75 << 1.0;
  }

  void factorsFollowTheSelectedItem() {
    QFETCH(int, selected);
    QFETCH(QString, typed);
    QFETCH(bool, pressEnter);
    QFETCH(QByteArray, name);
    QFETCH(double, height);
    QFETCH(double, width);

    if (selected >= 0) form_->ComboBox1->setCurrentIndex(selected);
    if (!typed.isNull()) {
      TypeFontName(typed);
      if (pressEnter) QTest::keyClick(form_->ComboBox1->lineEdit(), Qt::Key_Return);
      form_->BitBtn1->setFocus();  // editing ends
    }
    CancelOpen();  // the settings are taken before the dialog
    const quernel::FontSettings& font = form_->state().font;
    QCOMPARE(Bytes(quernel::Utf8ToCp1251(font.TextFontName)), name);
    QCOMPARE(font.FontHeightFactor, height);
    QCOMPARE(font.FontWidthFactor, width);
    QCOMPARE(form_->ComboBox1->count(), 24);  // a typed name is never added to the list
  }

  void twoSavesWriteIdenticalFiles() {
    const std::string board = BoardMillimetres();
    const QString plotPath = WritePlot("board.plt", board);
    Open(plotPath);
    Save(Path("one.dxf"));
    form_->ComboBox1->setCurrentIndex(15);  // another font, no open in between
    Save(Path("two.dxf"));
    QVERIFY(!ReadBytes(Path("one.dxf")).isEmpty());
    QCOMPARE(ReadBytes(Path("two.dxf")), ReadBytes(Path("one.dxf")));
  }

  void dialogsOfferTheLastConfirmedName() {
    const QString first = WritePlot("first.plt", BoardMillimetres());
    OpenInDialog(first);
    CancelOpenDialog("typed then cancelled.plt");
    OpenInDialog(first);
    SaveInDialog(Path("out.dxf"));
    SaveInDialog(Path("again.dxf"));
    CancelSaveDialog("typed then cancelled.dxf");
    SaveInDialog(Path("last.dxf"));
    QCOMPARE(driver_->dialogs.size(), std::size_t{7});
    QCOMPARE(driver_->dialogs[1].offered, first);
    // A cancelled dialog does not change the name offered.
    QCOMPARE(driver_->dialogs[2].offered, first);
    // The first save of a plot offers the plot's own name in its folder.
    QCOMPARE(driver_->dialogs[3].offered, Path("first.dxf"));
    QCOMPARE(driver_->dialogs[4].offered, Path("out.dxf"));
    QCOMPARE(driver_->dialogs[5].offered, Path("again.dxf"));
    QCOMPARE(driver_->dialogs[6].offered, Path("again.dxf"));
  }

  // The save dialog offers the plot file's name with the extension of the
  // filter chosen in it, in the plot file's folder.
  void saveDialogOffersThePlotsName_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("offered");
    QTest::newRow("dxf") << "dxf (*.dxf)"
                         << "board.dxf";
    QTest::newRow("DXF in 1251") << "DXF с кодовой страницей 1251 (*.dxf)"
                                 << "board.dxf";
    QTest::newRow("SVG") << "SVG (*.svg)"
                         << "board.svg";
#ifdef QUERNEL_HAS_RASTER
    QTest::newRow("PDF") << "PDF (*.pdf)"
                         << "board.pdf";
#endif
#ifdef QUERNEL_HAS_GERBER
    QTest::newRow("Gerber") << "Gerber (*.zip)"
                            << "board.zip";
#endif
    QTest::newRow("txt") << "txt (*.txt)"
                         << "board.txt";
  }

  void saveDialogOffersThePlotsName() {
    QFETCH(QString, filter);
    QFETCH(QString, offered);
    QVERIFY(QDir(dir_->path()).mkdir("plots"));
    Open(WritePlot("plots/board.plt", BoardMillimetres()));
    form_->SaveDialog1->selectNameFilter(filter);
    CancelSaveDialog();
    QCOMPARE(driver_->dialogs.back().offered, Path("plots/" + offered));
  }

#ifdef QUERNEL_PLT2DXF
  // Each filter writes what plt2dxf writes with its options, the same bytes
  // (a PDF holds the time it was made, and the window titles it by the
  // file's name).
  void saveFiltersWriteWhatPlt2dxfWrites_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("dxf") << "dxf (*.dxf)"
                         << "out.dxf" << QStringList();
    QTest::newRow("DXF in 1251") << "DXF с кодовой страницей 1251 (*.dxf)"
                                 << "out.dxf" << QStringList({"--declare"});
    QTest::newRow("DXF in UTF-8") << "DXF в UTF-8 (*.dxf)"
                                  << "out.dxf" << QStringList({"--declare", "--utf8"});
    QTest::newRow("SVG") << "SVG (*.svg)"
                         << "out.svg" << QStringList();
#ifdef QUERNEL_HAS_RASTER
    QTest::newRow("PNG") << "PNG (*.png)"
                         << "out.png" << QStringList();
    QTest::newRow("PDF") << "PDF (*.pdf)"
                         << "out.pdf" << QStringList();
#endif
#ifdef QUERNEL_HAS_GERBER
    QTest::newRow("Gerber") << "Gerber (*.zip)"
                            << "out.zip" << QStringList();
#endif
    // plt2dxf takes .txt for no format of its own: it is told.
    QTest::newRow("txt") << "txt (*.txt)"
                         << "out.txt" << QStringList({"--to", "dxf"});
  }

  void saveFiltersWriteWhatPlt2dxfWrites() {
    QFETCH(QString, filter);
    QFETCH(QString, output);
    QFETCH(QStringList, options);
    // Texts with Cyrillic letters, so that the code page shows.
    const std::string plot =
        PlotBuilder()
            .Header(0, 0, 6000, 4000, quernel::test::kUnitsMillimetre, quernel::test::kEditorCards)
            .LayerEntry("TOP   ", 1)
            .CloseLayerTable()
            .LayerSelect(1)
            .Line(40, 500, 500, 5500, 500)
            .Circle(1, 3000, 2000, 800)
            .FilledRectangle(0, 1000, 2500, 2000, 3500)
            .Text(600, 1200, 0, 300, 0, "\xCF\xEB\xE0\xF2\xE0")
            .Bytes();
    const QString plotPath = WritePlot("board.plt", plot);
    Open(plotPath);
    form_->SaveDialog1->selectNameFilter(filter);
    const QString written = Path(output);
    Save(written);
    QVERIFY(driver_->boxes.empty());

    const QString expected = Path("cli-" + output);
    QProcess cli;
    cli.start(QStringLiteral(QUERNEL_PLT2DXF),
              QStringList({"-q", "-o", expected}) + options + QStringList(plotPath));
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    if (output.endsWith(".pdf")) {
      QVERIFY(ReadBytes(written).startsWith("%PDF-"));
      QVERIFY(ReadBytes(written).contains("/Title (board.plt)"));
      return;
    }
    QVERIFY(!ReadBytes(written).isEmpty());
    if (output.endsWith(".zip")) {
      // The same files, named after the plot; the window names itself as
      // the program that made them.
      QCOMPARE(Unzipped(written, "-Z1"), Unzipped(expected, "-Z1"));
      QCOMPARE(Unzipped(written, "-p").replace(",quernel,", ",plt2dxf,").replace("\"quernel\"", "\"plt2dxf\""),
               Unzipped(expected, "-p"));
      QVERIFY(Unzipped(written, "-Z1").contains("board-TOP.gbr"));
      return;
    }
    QCOMPARE(ReadBytes(written), ReadBytes(expected));
  }

  // A zip's file names (-Z1) or its files one after another (-p), by unzip.
  static QByteArray Unzipped(const QString& zip, const char* what) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), QStringList({QString::fromLatin1(what), zip}));
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) return "unzip failed";
    return unzip.readAllStandardOutput();
  }
#endif

  // The viewer opened from the main window, by F3 and by a double click on
  // the information panel, with the loaded drawing fitted to it.
  void viewerOpens_data() {
    QTest::addColumn<bool>("byDoubleClick");
    QTest::addColumn<bool>("openFirst");
    QTest::newRow("F3") << false << true;
    QTest::newRow("double click on the panel") << true << true;
    QTest::newRow("F3 before any open") << false << false;
  }

  void viewerOpens() {
    QFETCH(bool, byDoubleClick);
    QFETCH(bool, openFirst);
    if (openFirst) Open(WritePlot("board.plt", BoardMillimetres()));
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    const QList<QRect> places = ControlPlaces();
    if (byDoubleClick) {
      QTest::mouseDClick(form_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 285));
    } else {
      PressKey(Qt::Key_F3);
    }
    WaitForCommand();
    quernel::Viewer* viewer = form_->viewer();
    QVERIFY(viewer != nullptr);
    QTRY_VERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowTitle(),
             openFirst ? QStringLiteral("Просмотр — board.plt") : QStringLiteral("Просмотр"));
    QCOMPARE(viewer->drawing().Empty(), !openFirst);
    QVERIFY(viewer->isWindow());
    QCOMPARE(ControlPlaces(), places);  // the main window as it was
    QVERIFY(driver_->boxes.empty());
    // The hint says how to open it, wherever over the panel the mouse is.
    for (QWidget* over : {static_cast<QWidget*>(form_->findChild<QFrame*>("Bevel2")),
                          static_cast<QWidget*>(form_->Label1), static_cast<QWidget*>(form_->Label14)}) {
      QCOMPARE(over->toolTip(), QStringLiteral("Двойной щелчок или F3: просмотр чертежа"));
    }
  }

  // Fitted at first and after any resize, wheel zoom about the cursor, drag
  // to pan, Home to fit again, Esc to close.
  void viewerZoomsMovesAndFits() {
    Open(WritePlot("board.plt", BoardMillimetres()));
    PressKey(Qt::Key_F3);
    WaitForCommand();
    quernel::Viewer* viewer = form_->viewer();
    QVERIFY(viewer != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    quernel::ViewCanvas* canvas = viewer->canvas();
    const auto checkFitted = [&] {
      const QRectF view = ViewRect(viewer);
      const QRectF window = QRectF(canvas->rect());
      // Inside, centred, and touching two opposite sides.
      QVERIFY2(window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(view), qPrintable(Describe(view)));
      QVERIFY(std::abs(view.center().x() - window.center().x()) < 0.5);
      QVERIFY(std::abs(view.center().y() - window.center().y()) < 0.5);
      QVERIFY2(
          std::abs(view.width() - window.width()) < 0.5 || std::abs(view.height() - window.height()) < 0.5,
          qPrintable(Describe(view)));
    };
    checkFitted();
    viewer->resize(700, 400);
    QCoreApplication::processEvents();
    checkFitted();
    // Ink of the drawing's colour, once painted: its lines are not white paper.
    QTRY_VERIFY(!canvas->Painting());
    QImage picture = canvas->grab().toImage();
    bool ink = false;
    for (int y = 0; y < picture.height() && !ink; ++y) {
      for (int x = 0; x < picture.width() && !ink; ++x) ink = picture.pixelColor(x, y) != Qt::white;
    }
    QVERIFY(ink);

    const QTransform fitted = viewer->View();
    const QPointF cursor(100, 60);
    const QPointF under = fitted.inverted().map(cursor);
    QWheelEvent wheel(cursor, canvas->mapToGlobal(cursor), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas, &wheel);
    const QTransform zoomed = viewer->View();
    QCOMPARE(zoomed.m11(), fitted.m11() * quernel::Viewer::kZoomStep * quernel::Viewer::kZoomStep);
    QVERIFY(QLineF(zoomed.map(under), cursor).length() < 1e-6);  // still under the cursor

    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    QTest::mouseMove(canvas, QPoint(230, 90));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(230, 90));
    const QTransform moved = viewer->View();
    QCOMPARE(moved.m11(), zoomed.m11());
    QVERIFY(QLineF(moved.map(under), cursor + QPointF(30, -10)).length() < 1e-6);

    viewer->resize(720, 420);  // zoomed or moved, a resize keeps the view
    QCoreApplication::processEvents();
    QCOMPARE(viewer->View().m11(), moved.m11());

    QTest::keyClick(viewer, Qt::Key_Home);
    checkFitted();
    QTest::keyClick(viewer, Qt::Key_Escape);
    QVERIFY(!viewer->isVisible());
    QVERIFY(form_->isVisible());
  }

  // A new open while the viewer is shown: it shows the new drawing.
  void viewerFollowsANewOpen() {
    Open(WritePlot("board.plt", BoardMillimetres()));
    PressKey(Qt::Key_F3);
    WaitForCommand();
    quernel::Viewer* viewer = form_->viewer();
    QVERIFY(viewer != nullptr);
    QTRY_VERIFY(viewer->isVisible());
    const quernel::draw::Box before = viewer->drawing().Extents();
    const std::string other =
        PlotBuilder()
            .Header(0, 0, 30000, 30000, quernel::test::kUnitsMillimetre, quernel::test::kEditorCards)
            .CloseLayerTable()
            .Line(2, 1000, 1000, 25000, 20000)
            .Bytes();
    Open(WritePlot("other.plt", other));
    QTRY_COMPARE(viewer->windowTitle(), QStringLiteral("Просмотр — other.plt"));
    WaitForCommand();
    QVERIFY(viewer->drawing().Extents().maxX != before.maxX);
    QVERIFY(viewer->isVisible());
  }

  // What quernel FILE does: the open command with that file, once the window
  // is shown; the font list's state at that moment gives the font.
  void openAtStart_data() {
    QTest::addColumn<QString>("given");   // as named on the command line, run in the test's folder
    QTest::addColumn<QString>("opened");  // the file in the test's folder; empty: the open fails
    const QString board = QStringLiteral("board.plt");
    QTest::newRow("name in the current folder") << board << board;
    QTest::newRow("full path") << QStringLiteral("<dir>/board.plt") << board;
    QTest::newRow("missing file") << QStringLiteral("missing.plt") << QString();
    QTest::newRow("a folder") << QStringLiteral("folder") << QString();
  }

  void openAtStart() {
    QFETCH(QString, given);
    QFETCH(QString, opened);
    const std::string board = BoardMillimetres();
    WritePlot("board.plt", board);
    QVERIFY(QDir(dir_->path()).mkdir("folder"));
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    form_->ComboBox1->setCurrentIndex(17);  // "italict"
    quernel::OpenAtStart(*form_, given.replace("<dir>", dir_->path()));
    // Nothing happens before the message loop runs: the window is shown first.
    QCOMPARE(StatusText(), QString());
    QTRY_VERIFY(!StatusText().isEmpty() || !driver_->boxes.empty());
    WaitForCommand();
    QVERIFY(QDir::setCurrent(previousFolder));

    if (opened.isEmpty()) {
      QCOMPARE(driver_->boxes.size(), std::size_t{1});
      const SeenBox& box = driver_->boxes.front();
      QCOMPARE(box.title, QStringLiteral("Quernel"));
      QCOMPARE(box.icon, QMessageBox::Critical);
      QVERIFY2(box.text.contains(Path(given)), qPrintable(box.text));
      QVERIFY(form_->isVisible());
      QCOMPARE(StatusText(), QString());
      for (const QString& text : LabelTexts()) QCOMPARE(text, QString());
      return;
    }
    QVERIFY(driver_->boxes.empty());
    QCOMPARE(StatusText(), Path(opened));
    QCOMPARE(LabelTexts().at(5), QStringLiteral("Редактор \"PC-CARDS\""));
    QCOMPARE(Bytes(form_->state().PlotImage), Bytes(board));
    // Saved through the dialog, it is that board's drawing in the font of the list.
    Save(Path("board.dxf"));
    QCOMPARE(ReadBytes(Path("board.dxf")),
             Bytes(ExpectedDocument(board, quernel::TakeFontSettings("italict", std::size_t{17}))));
    // The open dialog offers the file as if it had been chosen there.
    CancelOpenDialog();
    QCOMPARE(driver_->dialogs.back().offered, Path(opened));
  }

  // A drag and a drop as the platform delivers them: to the window, which
  // hands them to the control under the pointer. The drags propose a move,
  // as with Shift held.
  void droppedFileOpens_data() {
    QTest::addColumn<QPoint>("where");
    QTest::addColumn<QStringList>("dropped");  // names in the test's folder, or whole URLs
    QTest::addColumn<int>("actions");          // what the source allows
    QTest::addColumn<QString>("opened");       // empty: the drag is refused
    const int any = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const QStringList board = {"board.plt"};
    QTest::newRow("on the information panel") << QPoint(120, 150) << board << any << "board.plt";
    QTest::newRow("on a label") << QPoint(30, 30) << board << any << "board.plt";
    QTest::newRow("on the font list's field") << QPoint(270, 138) << board << any << "board.plt";
    QTest::newRow("on a button") << QPoint(300, 172) << board << any << "board.plt";
    QTest::newRow("several files: the first")
        << QPoint(120, 150) << QStringList({"other.plt", "board.plt"}) << any << "other.plt";
    QTest::newRow("a remote file before a local one")
        << QPoint(120, 150) << QStringList({"https://example.org/a.plt", "board.plt"}) << any << "board.plt";
    QTest::newRow("only a remote file")
        << QPoint(120, 150) << QStringList({"https://example.org/a.plt"}) << any << "";
    QTest::newRow("a source that only moves") << QPoint(120, 150) << board << int(Qt::MoveAction) << "";
  }

  void droppedFileOpens() {
    QFETCH(QPoint, where);
    QFETCH(QStringList, dropped);
    QFETCH(int, actions);
    QFETCH(QString, opened);
    WritePlot("board.plt", BoardMillimetres());
    WritePlot("other.plt", SchematicInches());
    QList<QUrl> urls;
    for (const QString& name : dropped) {
      urls << (name.contains("://") ? QUrl(name) : QUrl::fromLocalFile(Path(name)));
    }
    // As a file manager offers them: the URLs, and the same as plain text.
    QMimeData data;
    data.setUrls(urls);
    QStringList lines;
    for (const QUrl& url : urls) lines << url.toString();
    data.setText(lines.join('\n'));
    const Qt::DropActions possible(actions);
    QWindow* window = form_->windowHandle();

    QDragEnterEvent enter(where, possible, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (opened.isEmpty()) {
      QVERIFY(!enter.isAccepted());
      QDragLeaveEvent leave;
      QCoreApplication::sendEvent(window, &leave);
      QTest::qWait(50);
      QCOMPARE(StatusText(), QString());
      return;
    }
    QVERIFY(enter.isAccepted());
    // The file is only read: a copy, never a move that deletes it.
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDragMoveEvent move(where + QPoint(2, 2), possible, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(window, &move);
    QVERIFY(move.isAccepted());
    QCOMPARE(move.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(where + QPoint(2, 2)), possible, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(window, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);

    QTRY_COMPARE(StatusText(), Path(opened));
    WaitForCommand();
    QCOMPARE(form_->state().PlotImage, ReadBytes(Path(opened)).toStdString());
    QCOMPARE(form_->ComboBox1->currentText(), QStringLiteral("romans"));  // no text dropped into it
    QVERIFY(driver_->boxes.empty());
  }

  void droppedFileThatFailsShowsWhy() {
    const std::string board = BoardMillimetres();
    Open(WritePlot("board.plt", board));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Path("missing.plt"))});
    QWindow* window = form_->windowHandle();
    QDragEnterEvent enter(QPoint(120, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(120, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    QVERIFY(drop.isAccepted());
    QTRY_COMPARE(driver_->boxes.size(), std::size_t{1});
    WaitForCommand();
    QVERIFY2(driver_->boxes.front().text.contains(Path("missing.plt")),
             qPrintable(driver_->boxes.front().text));
    QCOMPARE(StatusText(), Path("board.plt"));
    QCOMPARE(Bytes(form_->state().PlotImage), Bytes(board));
  }

  // Qt's own dialogs in the window's language. (Its Russian message box
  // button stays "OK".)
  void qtDialogsSpeakRussian() {
    CancelOpenDialog();
    CancelSaveDialog();
    QCOMPARE(driver_->dialogs.size(), std::size_t{2});
    const QStringList open = driver_->dialogs[0].buttons;
    QVERIFY2(open.contains("&Открыть") && open.contains("Отмена"), qPrintable(open.join(" | ")));
    const QStringList save = driver_->dialogs[1].buttons;
    QVERIFY2(save.contains("&Сохранить") && save.contains("Отмена"), qPrintable(save.join(" | ")));
  }

#ifdef QUERNEL_PROGRAM
  // The program itself, started as a desktop starts it with a file that does
  // not exist: it shows the window and the failure, and goes on running.
  void programStaysOpenWhenItsFileFails() {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUERNEL_PROGRAM), {Path("missing.plt")});
    QVERIFY(program.waitForStarted());
    const bool ended = program.waitForFinished(2000);
    const QByteArray errors = program.readAllStandardError();
    if (!ended) {
      program.kill();
      program.waitForFinished();
    }
    QVERIFY2(!ended, errors.constData());
    // Its own complaints, such as a missing translation, start with its name.
    QVERIFY2(!errors.contains("quernel:"), errors.constData());
  }

  void programVersion() {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUERNEL_PROGRAM), {"--version"});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput(),
             QByteArray("Quernel 1.0.0.9\nCopyright (C) 2026 the Quernel developers; MIT licence\n"));
  }

  // --help speaks the language of LC_ALL, LC_MESSAGES or LANG, the first set;
  // the window itself is Russian whatever the locale.
  void programHelpLanguage_data() {
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("russian");
    const QString none;
    QTest::newRow("C") << none << none << QStringLiteral("C") << false;
    QTest::newRow("nothing set") << none << none << none << false;
    QTest::newRow("English") << none << none << QStringLiteral("en_GB.UTF-8") << false;
    QTest::newRow("Russian") << none << none << QStringLiteral("ru_RU.UTF-8") << true;
    QTest::newRow("LC_MESSAGES over LANG")
        << none << QStringLiteral("C.UTF-8") << QStringLiteral("ru_RU.UTF-8") << false;
    QTest::newRow("LC_ALL over both")
        << QStringLiteral("ru_UA.UTF-8") << QStringLiteral("C") << QStringLiteral("C") << true;
  }

  void programHelpLanguage() {
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(bool, russian);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("LANGUAGE");
    const auto set = [&environment](const QString& name, const QString& value) {
      if (value.isEmpty()) {
        environment.remove(name);
      } else {
        environment.insert(name, value);
      }
    };
    set(QStringLiteral("LC_ALL"), lcAll);
    set(QStringLiteral("LC_MESSAGES"), lcMessages);
    set(QStringLiteral("LANG"), lang);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUERNEL_PROGRAM), {"--help"});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    const QString text = QString::fromUtf8(program.readAllStandardOutput());
    const QString russianLines[] = {QStringLiteral("Конвертор  файлов PLT-->DXF"),
                                    QStringLiteral("файл PLT, открываемый при старте")};
    const QString englishLines[] = {QStringLiteral("Converter of PLT plot files to DXF, in a window"),
                                    QStringLiteral("a plot file (.plt) to open at start"),
                                    QStringLiteral("Usage: ")};
    for (const QString& line : russianLines) QVERIFY2(text.contains(line) == russian, qPrintable(text));
    for (const QString& line : englishLines) QVERIFY2(text.contains(line) != russian, qPrintable(text));
  }
#endif

  // Polygon tags packed one after another: every tag starts a polygon whose
  // vertices are the tags that follow, and the document would pass 280 MB.
  // The save stops at the limit, says so and leaves the old file as it was.
  // The message names what would have been written. Packed text tags make
  // 282 MB of DXF of 10 KB; their drawing is small (its shapes collapse),
  // so the SVG's are packed circles: rings that each take kilobytes of SVG.
  void packedTagsStopAtTheOutputLimit_data() {
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("said");
    QTest::newRow("DXF") << 0xA3 << 10240 << QStringLiteral("dxf (*.dxf)") << QStringLiteral("packed.dxf")
                         << QStringLiteral("Файл DXF получился бы больше 65 МБ");
    QTest::newRow("SVG") << 0xA5 << 400000 << QStringLiteral("SVG (*.svg)") << QStringLiteral("packed.svg")
                         << QStringLiteral("Файл SVG получился бы больше 102.1 МБ");
    // A PNG need not grow with its drawing: what is too large is the drawing.
    if (quernel::FormatBuilt(quernel::OutputFormat::Png))
      QTest::newRow("PNG") << 0xA5 << 400000 << QStringLiteral("PNG (*.png)") << QStringLiteral("packed.png")
                           << QStringLiteral("Рисунок для файла PNG получился бы больше 102.1 МБ");
  }

  void packedTagsStopAtTheOutputLimit() {
    QFETCH(int, tag);
    QFETCH(int, size);
    QFETCH(QString, filter);
    QFETCH(QString, name);
    QFETCH(QString, said);
    PlotBuilder packed;
    packed.Header(0, 0, 1000, 800, quernel::test::kUnitsMillimetre, quernel::test::kEditorCards)
        .CloseLayerTable();
    while (packed.Bytes().size() < static_cast<std::size_t>(size)) packed.Tag(static_cast<std::uint8_t>(tag));
    const QString plotPath = WritePlot("packed.plt", packed.Bytes());
    const QString outPath = WritePlot(name, "keep me");
    Open(plotPath);
    form_->SaveDialog1->selectNameFilter(filter);
    Save(outPath);
    QCOMPARE(driver_->boxes.size(), std::size_t{1});
    const SeenBox& box = driver_->boxes.front();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY2(box.text.contains(said), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("Ничего не записано")), qPrintable(box.text));
    QCOMPARE(ReadBytes(outPath), QByteArray("keep me"));
    QStringList files{name, QStringLiteral("packed.plt")};
    files.sort();
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), files);
  }

  // A pipe chosen in a dialog is never opened: opening one waits until
  // something writes to it (or reads it), and reading may never end.
  void specialFilesAreRefused_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("opened") << false;
    QTest::newRow("saved into") << true;
  }

  void specialFilesAreRefused() {
#ifdef __unix__
    QFETCH(bool, save);
    const std::string board = BoardMillimetres();
    const QString plotPath = WritePlot("board.plt", board);
    Open(plotPath);
    const QString pipe = Path("pipe");
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    if (save) {
      Save(pipe);
    } else {
      Open(pipe);
    }
    QCOMPARE(driver_->boxes.size(), std::size_t{1});
    const SeenBox& box = driver_->boxes.front();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY2(box.text.contains("\"" + pipe + "\""), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("не является обычным файлом")), qPrintable(box.text));
    QCOMPARE(StatusText(), plotPath);
    QCOMPARE(Bytes(form_->state().PlotImage), Bytes(board));
#else
    QSKIP("pipes in the file system are POSIX's");
#endif
  }

  // As cp refuses it: a file the user may not write is not replaced.
  void readOnlyFileIsNotReplaced() {
    const QString dxfPath = WritePlot("drawing.dxf", "keep me");
    QVERIFY(QFile::setPermissions(dxfPath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    Open(WritePlot("board.plt", BoardMillimetres()));
    Save(dxfPath);
    QCOMPARE(driver_->boxes.size(), std::size_t{1});
    const QString text = driver_->boxes.front().text;
    QVERIFY2(text.contains("\"" + dxfPath + "\"") && text.contains(QStringLiteral("только для чтения")),
             qPrintable(text));
    QCOMPARE(ReadBytes(dxfPath), QByteArray("keep me"));
  }

  // Escape, or closing the window, while a command runs: it stops, the file
  // loaded before stays loaded, and the file saved over stays as it was.
  void stoppedCommandChangesNothing_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("open, Escape") << false << false;
    QTest::newRow("open, window closed") << false << true;
    QTest::newRow("save, Escape") << true << false;
    QTest::newRow("save, window closed") << true << true;
  }

  void stoppedCommandChangesNothing() {
    QFETCH(bool, save);
    QFETCH(bool, byClosing);
    const std::string board = BoardMillimetres();
    const QString boardPath = WritePlot("board.plt", board);
    const QString largePath = WritePlot("large.plt", ManyRectangles());
    const QString dxfPath = WritePlot("drawing.dxf", "keep me");
    Open(save ? largePath : boardPath);
    const std::string loaded = form_->state().PlotImage;
    const QStringList labels = LabelTexts();

    form_->fileDialog().setNextFileName(save ? dxfPath : largePath);
    QTest::mouseClick(save ? form_->BitBtn3 : form_->BitBtn1, Qt::LeftButton);
    QVERIFY(form_->CommandRunning());
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);  // the wait cursor
    if (byClosing) {
      QVERIFY(form_->close());
    } else {
      PressKey(Qt::Key_Escape);
    }
    QVERIFY(!form_->CommandRunning());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QCoreApplication::processEvents();  // a finish queued before the stop is not run
    QVERIFY(driver_->boxes.empty());
    QCOMPARE(form_->state().PlotImage, loaded);
    QCOMPARE(LabelTexts(), labels);
    if (!byClosing) QCOMPARE(StatusText(), save ? largePath : boardPath);
    QCOMPARE(ReadBytes(dxfPath), QByteArray("keep me"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"board.plt", "drawing.dxf", "large.plt"}));
  }

#ifdef __unix__
  // The document goes into the file as it is made: a save of 128 MB raises
  // the window's peak memory by a small part of that.
  void saveHoldsNoDocumentInMemory() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer's shadow memory and quarantine make the peak memory no measure of the save");
#endif
    const QString plotPath = WritePlot("large.plt", ManyRectangles());
    const QString dxfPath = Path("large.dxf");
    Open(plotPath);
    rusage usage{};
    QCOMPARE(getrusage(RUSAGE_SELF, &usage), 0);
    const std::int64_t before = usage.ru_maxrss;  // KiB
    Save(dxfPath);
    QVERIFY(driver_->boxes.empty());
    QCOMPARE(getrusage(RUSAGE_SELF, &usage), 0);
    const std::int64_t grown = (usage.ru_maxrss - before) >> 10;  // MiB
    const qint64 written = QFileInfo(dxfPath).size() >> 20;
    QVERIFY2(written >= 120, qPrintable(QString::number(written)));
    QVERIFY(ReadBytes(dxfPath).endsWith("\r\n0\r\nEOF\r\n"));
    qInfo("saved %lld MiB, the peak memory grew by %lld MiB", qlonglong(written), qlonglong(grown));
    QVERIFY2(grown < 32,
             qPrintable(QStringLiteral("%1 MiB more for a %2 MiB document").arg(grown).arg(written)));
  }
#endif

  void closeButtonClosesTheWindow() {
    Open(WritePlot("board.plt", BoardMillimetres()));
    QTest::mouseClick(form_->BitBtn2, Qt::LeftButton);
    QVERIFY(!form_->isVisible());
    QVERIFY(driver_->boxes.empty());
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  // The labels show the regional decimal separator: run under settings whose
  // separator is not the point, so that a point taken from anywhere else shows.
  qunsetenv("LC_ALL");
  qputenv("LC_NUMERIC", "ru_RU.UTF-8");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(quernel::kApplicationTitle));
  // As at program start; qtDialogsSpeakRussian fails when it is missing.
  quernel::LoadQtTranslation(application);
  WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
