#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace quernel {

namespace {

[[noreturn]] void Fail(int error) { throw WriteError(std::strerror(error)); }

constexpr mode_t kNewFileMode = 0666;  // less the umask, as for any new file

// mkstemp creates its file for the owner alone; the DXF gets the mode an
// ordinary new file would get. The mask is read, not set, so that parallel
// conversions do not race on the process's umask.
mode_t MaskedNewFileMode() {
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) {
      mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      break;
    }
  }
  return kNewFileMode & ~mask;
}

std::string HiddenName(const std::filesystem::path& target, std::string_view suffix) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string name = target.filename().string();
  name.insert(name.begin(), '.');
  name.append(suffix);
  return (folder / name).string();
}

}  // namespace

AtomicFile::AtomicFile(const std::filesystem::path& target) : target_(target) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
#ifdef O_TMPFILE
  // An unnamed file: it gets a name only when it is complete, and vanishes by
  // itself if the program stops before that.
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  if (fd_ >= 0) return;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
#endif
  temporary_ = HiddenName(target, ".XXXXXX");
  fd_ = ::mkstemp(temporary_.data());
  if (fd_ < 0) Fail(errno);
  if (::fchmod(fd_, MaskedNewFileMode()) != 0) {
    const int error = errno;
    Abandon();
    Fail(error);
  }
}

AtomicFile::~AtomicFile() { Abandon(); }

void AtomicFile::Abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void AtomicFile::Write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd_, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      Abandon();
      Fail(error);
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Gives the unnamed file the target's name: directly where the target does not
// exist yet, else under a hidden name that is then renamed over the target.
void AtomicFile::LinkOverTarget() {
  const std::string self = std::string("/proc/self/fd/").append(std::to_string(fd_));
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
  if (errno != EEXIST) Fail(errno);
  std::minstd_rand random(std::random_device{}());
  for (int attempt = 0;; ++attempt) {
    temporary_ = HiddenName(target_, std::string(".").append(std::to_string(random())));
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    const int error = errno;
    temporary_.clear();
    if (error != EEXIST || attempt == 100) Fail(error);
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail(errno);  // Abandon() unlinks it
  temporary_.clear();
}

void AtomicFile::Commit() {
  try {
    if (temporary_.empty()) {
      LinkOverTarget();
    } else if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      Fail(errno);
    } else {
      temporary_.clear();
    }
  } catch (const WriteError&) {
    Abandon();
    throw;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view data) {
  AtomicFile file(target);
  file.Write(data);
  file.Commit();
}

}  // namespace quernel
