// Writing a finished document so that a failure never leaves a half-written
// file in place of a good one.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quernel {

class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;  // the message is the system's reason
};

// An existing file that the user may not write: cp refuses to replace it too.
// The message is the system's "Permission denied", in the user's language.
class ReadOnlyTarget : public WriteError {
 public:
  using WriteError::WriteError;
};

// A file that takes the target's place only when Commit() succeeds. Until then
// the data goes to an unnamed (or hidden temporary) file in the target's
// folder; an AtomicFile destroyed without Commit() leaves the target as it was
// and nothing else behind. A target that is a device, a pipe or a socket is
// not replaced but written into as the data comes, as cp does. A symbolic
// link stays, and the file it names is replaced or made. The new file keeps
// what the user set on the one it replaces: its permissions, its owner and
// group where the process may set them, its extended attributes and ACLs. A
// replaced file the user may not write throws ReadOnlyTarget, unless
// replaceReadOnly (cp -f). Every failure throws WriteError.
class AtomicFile {
 public:
  explicit AtomicFile(const std::filesystem::path& target, bool replaceReadOnly = false);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(std::string_view data);
  void Commit();

  // The file that is written: the target, or the file that its links lead
  // to; on Windows its whole path.
  const std::filesystem::path& target() const { return target_; }

 private:
  void Abandon();
  void OpenNewFile();  // POSIX
  void LinkOverTarget();

  std::filesystem::path target_;
  std::string temporary_;  // the hidden name, when the system has no unnamed files
  int fd_ = -1;
  int folder_ = -1;      // POSIX: the target's folder, which every call names files in
  bool direct_ = false;  // the target is a device, pipe or socket, written as it is
};

// Whether AtomicFile(target) writes into target as it is instead of replacing
// it: a device, a pipe or a socket. On Windows these are the names of the
// device namespace, \\.\, which NUL, CON and COM1 are in any folder.
bool IsWrittenInPlace(const std::filesystem::path& target);

// The whole of data as the new content of target.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view data);

}  // namespace quernel
