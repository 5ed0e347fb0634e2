/*
 * Runs work on a thread and queues its outcome to the owner's thread. There the lambda joins the
 * thread, drops the cursor, then reports the error or runs the finish. The worker itself leaves
 * running_ and started_ alone, so they need no lock.
 */
#include "app/background_command.h"

#include <QMetaObject>
#include <utility>

namespace quernel {

void BackgroundCommand::Start(Work work) {
  Stop();
  busy_.emplace();
  running_ = true;
  const unsigned number = ++started_;
  thread_ = std::jthread([this, number, work = std::move(work)](std::stop_token stop) {
    Finish finish;
    std::exception_ptr error;
    try {
      finish = work(stop);
    } catch (...) {
      error = std::current_exception();
    }
    // Queued to the owner: dropped with it when it is destroyed first.
    QMetaObject::invokeMethod(
        owner_,
        [this, number, finish = std::move(finish), error] {
          // If command 1's call is still queued when command 2 starts, 1 differs from 2 and it is
          // dropped; after a plain Stop, running_ is false.
          if (number != started_ || !running_) return;  // stopped meanwhile
          thread_.join();
          busy_.reset();
          if (error) {
            failed_(error);
          } else if (finish) {
            finish();
          }
          running_ = false;
        },
        Qt::QueuedConnection);
  });
}

void BackgroundCommand::Stop() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  busy_.reset();
  running_ = false;
}

}  // namespace quernel
