// One command at a time off the user-interface thread: its work runs on a
// thread of its own under the wait cursor, so that a slow disk never freezes
// the window, and what the work hands back is done on the window's thread.
#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

#include "app/busy_cursor.h"

namespace quernel {

class BackgroundCommand {
 public:
  // What is left to do on the window's thread once the work is over.
  using Finish = std::function<void()>;
  // The work; it looks at the token between its steps and ends early once a
  // stop is asked for.
  using Work = std::function<Finish(std::stop_token)>;
  // Takes what the work threw, on the window's thread, in place of its finish.
  using Failed = std::function<void(std::exception_ptr)>;

  // Finishes run on owner's thread, never after owner is gone.
  BackgroundCommand(QObject* owner, Failed failed) : owner_(owner), failed_(std::move(failed)) {}
  ~BackgroundCommand() { Stop(); }
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;

  // From the start until the finish has run, or until Stop.
  bool Running() const { return running_; }

  // Only while none runs. The wait cursor is on until the finish begins.
  void Start(Work work);

  // Asks the work to end and waits until it has; its finish never runs.
  void Stop();

 private:
  QObject* owner_;
  Failed failed_;
  std::jthread thread_;
  std::optional<BusyCursor> busy_;
  bool running_ = false;
  unsigned started_ = 0;  // the number of the command whose finish is awaited
};

}  // namespace quernel
