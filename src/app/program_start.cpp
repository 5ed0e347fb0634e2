#include "app/program_start.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include "app/plt.h"

namespace quernel {

bool LoadQtTranslation(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator)) {
    return true;
  }
  delete translator;
  return false;
}

void OpenAtStart(TForm1& form, const QString& path) {
  QTimer::singleShot(0, &form, [&form, path] { form.OpenFile(path); });
}

}  // namespace quernel
