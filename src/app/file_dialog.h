// The one way the window runs its file dialogs. A dialog shown is Qt's own;
// a test may give the answer beforehand instead, and the dialog then stays
// hidden, so the window's keys and commands are driven without racing the
// listing of a folder that a shown dialog starts.
#pragma once

#include <QString>
#include <optional>

class QFileDialog;

namespace quernel {

class FileDialog {
 public:
  // Runs the dialog offering the name confirmed in it last time and keeps
  // the name confirmed now; returns it, or an empty name when cancelled.
  QString Choose(QFileDialog& dialog, QString& lastName);

  // The next Choose returns this name at once, as if it had been typed into
  // its dialog and confirmed; an empty name answers as a cancel.
  void setNextFileName(const QString& name) { nextFileName_ = name; }
  bool HasNextFileName() const { return nextFileName_.has_value(); }

 private:
  std::optional<QString> nextFileName_;
};

}  // namespace quernel
