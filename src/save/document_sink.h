// Where a save hands its document: piece by piece, finished, in order.
#pragma once

#include <functional>
#include <string_view>

namespace quernel {

// Takes the document piece by piece, in order. Whatever it throws ends the
// save: nothing more is converted or handed on, and the exception reaches the
// caller of StreamDocument.
using DocumentSink = std::function<void(std::string_view piece)>;

}  // namespace quernel
