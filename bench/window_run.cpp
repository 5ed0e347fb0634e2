// The window's open and save of one file as a user runs them, for GNU time:
//   quernel_window_run [PLOT DXF]
// Without files it only starts and shows the window: its own memory at start.
// Exits 1 where the window shows a message instead.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "app/plt.h"

namespace {

void WaitForCommand(const quernel::TForm1& form) {
  while (form.CommandRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc != 1 && argc != 3) {
    std::fprintf(stderr, "usage: quernel_window_run [PLOT DXF]\n");
    return 2;
  }
  quernel::TForm1 form;
  form.show();
  // A message box would wait for a click that never comes.
  int status = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&status] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::fprintf(stderr, "quernel_window_run: %s\n", qPrintable(box->text()));
      status = 1;
      box->done(QMessageBox::Ok);
    }
  });
  watch.start(50);
  QCoreApplication::processEvents();
  if (argc == 3) {
    form.OpenFile(QString::fromLocal8Bit(argv[1]));
    WaitForCommand(form);
    form.fileDialog().setNextFileName(QString::fromLocal8Bit(argv[2]));
    form.BitBtn3Click();
    WaitForCommand(form);
  }
  return status;
}
