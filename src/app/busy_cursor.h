// The wait cursor over the whole program while a long step runs on the one
// thread the window has.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace quernel {

// Ends with its scope, so no dialog or message box is ever shown under it
// when that scope closes before them.
class BusyCursor {
 public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace quernel
