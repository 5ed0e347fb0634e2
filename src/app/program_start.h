// What program start adds to the window: Qt's own texts in Russian, and the
// file named on the command line.
#pragma once

#include <QString>

class QCoreApplication;

namespace quernel {

class TForm1;

// Installs Qt's Russian translation, from where Qt keeps its translations, so
// that its file dialogs and message box buttons speak the window's language.
// False when that translation is not installed.
bool LoadQtTranslation(QCoreApplication& application);

// LoadQtTranslation, with a warning on standard error when it fails.
void LoadQtTranslationOrWarn(QCoreApplication& application);

// Whether the user's language of messages is Russian: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty names a Russian locale.
bool RussianMessages();

// Opens the file in the form as soon as the message loop runs: the window is
// shown first, and a failure's message box stands over it.
void OpenAtStart(TForm1& form, const QString& path);

}  // namespace quernel
