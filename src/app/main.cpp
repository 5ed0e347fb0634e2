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
  QApplication::setApplicationVersion(QStringLiteral(QUERNEL_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("quernel"));
  QApplication::setWindowIcon(quernel::ProgramIcon());
  // Before the first widget: the dialogs take their texts when they are made.
  if (!quernel::LoadQtTranslation(application)) {
    qWarning("quernel: Qt's Russian translation (qtbase_ru.qm) is missing; its dialogs speak English");
  }

  // quernel [FILE]: of several files, the first opens, as of several dropped.
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Конвертор  файлов PLT-->DXF"));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("файл PLT, открываемый при старте"),
                               QStringLiteral("[FILE]"));
  parser.process(application);

  quernel::TForm1 Form1;
  Form1.show();
  if (!parser.positionalArguments().isEmpty()) {
    quernel::OpenAtStart(Form1, parser.positionalArguments().first());
  }
  return application.exec();
}
