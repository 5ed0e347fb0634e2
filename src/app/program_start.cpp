/*
 * Start-up helpers that give Qt's own dialogs Russian texts, tell the message language from the
 * environment and queue the first file for opening.
 */
#include "app/program_start.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <QtGlobal>

#include "app/plt.h"

namespace quernel {

bool LoadQtTranslation(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator)) {
    return true;
  }
  // The application is its parent, so a failed translator would otherwise stay until the
  // application ends.
  delete translator;
  return false;
}

void LoadQtTranslationOrWarn(QCoreApplication& application) {
  if (!LoadQtTranslation(application)) {
    qWarning("quernel: Qt's Russian translation (qtbase_ru.qm) is missing; its dialogs speak English");
  }
}

bool RussianMessages() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QByteArray value = qgetenv(name);
    // The first non-empty variable decides alone: LC_ALL=en_US with LANG=ru_RU gives false.
    if (!value.isEmpty()) return value.startsWith("ru_") || value == "ru" || value.startsWith("ru.");
  }
  return false;
}

void OpenAtStart(TForm1& form, const QString& path) {
  // With the form as context, the call is dropped if the form is destroyed first.
  QTimer::singleShot(0, &form, [&form, path] { form.OpenFile(path); });
}

}  // namespace quernel
