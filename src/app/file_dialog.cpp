/*
 * Takes one answer, preset or from the dialog, and remembers it in the caller's lastName.
 */
#include "app/file_dialog.h"

#include <QFileDialog>
#include <QStringList>
#include <utility>

namespace quernel {

QString FileDialog::Choose(QFileDialog& dialog, QString& lastName) {
  if (!lastName.isEmpty()) dialog.selectFile(lastName);
  QString chosen;
  if (nextFileName_) {
    // Emptied as it is read, so a preset answers one call only.
    chosen = *std::exchange(nextFileName_, std::nullopt);
  } else if (dialog.exec() == QDialog::Accepted) {
    chosen = dialog.selectedFiles().value(0);
  }
  // A cancel keeps the earlier name for the next offer.
  if (!chosen.isEmpty()) lastName = chosen;
  return chosen;
}

}  // namespace quernel
