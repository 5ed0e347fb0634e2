// Writing a finished document so that a failure never leaves a half-written
// file in place of a good one.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace quernel {

class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;  // the message is the system's reason
};

// Writes data to a temporary file in the target's folder and renames it over
// the target. Throws WriteError; then the target is as it was and no temporary
// file is left.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view data);

}  // namespace quernel
