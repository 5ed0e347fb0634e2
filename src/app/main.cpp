// Program start: the application, its title, the main window and the message loop.
#include <QApplication>

#include "app/plt.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(quernel::kApplicationTitle));
  QGuiApplication::setDesktopFileName(QStringLiteral("quernel"));
  QApplication::setWindowIcon(quernel::ProgramIcon());

  quernel::TForm1 Form1;
  Form1.show();
  return application.exec();
}
