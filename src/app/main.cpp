// Program start: the application, its title, the main window and the message
// loop; a plot file named on the command line opens once the window is shown.
#include <QApplication>
#include <QCommandLineParser>
#include <QtGlobal>

#include "app/plt.h"
#include "app/program_start.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(quernel::kApplicationTitle));
  QApplication::setApplicationVersion(
      QStringLiteral(QUERNEL_VERSION "\nCopyright (C) 2026 the Quernel developers; MIT licence"));
  QGuiApplication::setDesktopFileName(QStringLiteral("quernel"));
  QApplication::setWindowIcon(quernel::ProgramIcon());
  // quernel [FILE]: of several files, the first opens, as of several dropped.
  // The window always speaks Russian; --help speaks the user's language, Qt's
  // own lines of it ("Usage:", the options) through Qt's translation, so that
  // is installed before the parsing only for a Russian user.
  const bool russian = quernel::RussianMessages();
  if (russian) quernel::LoadQtTranslationOrWarn(application);
  QCommandLineParser parser;
  parser.setApplicationDescription(russian
                                       ? QStringLiteral("Конвертор  файлов PLT-->DXF")
                                       : QStringLiteral("Converter of PLT plot files to DXF, in a window"));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FILE"),
                               russian ? QStringLiteral("файл PLT, открываемый при старте")
                                       : QStringLiteral("a plot file (.plt) to open at start"),
                               QStringLiteral("[FILE]"));
  parser.process(application);
  // Before the first widget: the dialogs take their texts when they are made.
  if (!russian) quernel::LoadQtTranslationOrWarn(application);

  quernel::TForm1 Form1;
  Form1.show();
  if (!parser.positionalArguments().isEmpty()) {
    quernel::OpenAtStart(Form1, parser.positionalArguments().first());
  }
  return application.exec();
}
