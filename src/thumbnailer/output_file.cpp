#include "thumbnailer/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quernel::thumbnailer {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// The new file of the one OutputFile a process has, for a signal handler.
std::atomic<int> signalFolder{-1};
char signalName[64];

std::string Describe(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// A name no other file of the folder has, hidden; the same length whatever
// OUT's name, so that it fits where OUT's does.
std::string TemporaryName() {
  unsigned char random[8] = {};
  if (getrandom(random, sizeof random, 0) != sizeof random)
    throw OutputRefused("no random name: " + Reason(errno));
  std::string name = ".quernel-thumbnail-";
  for (const unsigned char byte : random) {
    name += "0123456789abcdef"[byte >> 4];
    name += "0123456789abcdef"[byte & 15];
  }
  return name + ".png";
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const struct stat& input) {
  // A link is followed: the file it names is the one written.
  std::string resolved = path;
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) throw OutputRefused("a link to nothing: " + Reason(errno));
    resolved = real;
    std::free(real);
  }
  if (resolved.empty() || resolved.back() == '/') throw OutputRefused("names a folder, not a file");
  const std::size_t slash = resolved.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
  name_ = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  if (name_ == "." || name_ == "..") throw OutputRefused("names a folder, not a file");

  folder_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) throw OutputRefused("cannot open its folder: " + Reason(errno));
  try {
    struct stat out {};
    const bool exists = fstatat(folder_, name_.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) throw OutputRefused(Reason(errno));
    if (exists) {
      if (out.st_dev == input.st_dev && out.st_ino == input.st_ino) throw OutputRefused("is the input file");
      if (!S_ISREG(out.st_mode)) throw OutputRefused("is " + Describe(out.st_mode) + ", not left as it is");
      // Not even root replaces a file that nobody may write.
      if ((out.st_mode & 0222) == 0 || faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0)
        throw OutputRefused("is read-only");
    }
    if (exists && out.st_size == 0 && out.st_nlink == 1) {
      fd_ = openat(folder_, name_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd_ < 0) throw OutputRefused(Reason(errno));
      struct stat opened {};
      if (fstat(fd_, &opened) != 0 || opened.st_dev != out.st_dev || opened.st_ino != out.st_ino ||
          opened.st_size != 0)
        throw OutputRefused("changed while it was opened");
      return;
    }
    const std::string temporary = TemporaryName();
    fd_ = openat(folder_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) throw OutputRefused("cannot make a file beside it: " + Reason(errno));
    temporary_ = temporary;
    std::memcpy(signalName, temporary_.c_str(), temporary_.size() + 1);
    signalFolder = folder_;
    // A replaced thumbnail keeps its permissions.
    if (exists) fchmod(fd_, out.st_mode & 07777);
  } catch (...) {
    Abandon();
    throw;
  }
}

OutputFile::~OutputFile() { Abandon(); }

void OutputFile::Abandon() {
  if (fd_ >= 0) {
    if (temporary_.empty()) {
      if (ftruncate(fd_, 0) != 0) {
        // Nothing more can be done: the file is the caller's and stays.
      }
    }
    close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    signalFolder = -1;
    unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
  }
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
}

void OutputFile::AbandonOnSignal() {
  const int folder = signalFolder.exchange(-1);
  if (folder >= 0) unlinkat(folder, signalName, 0);
}

void OutputFile::Commit(std::string_view png) {
  for (std::size_t done = 0; done < png.size();) {
    const ssize_t wrote = write(fd_, png.data() + done, png.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw OutputRefused("cannot write it: " + Reason(wrote < 0 ? errno : ENOSPC));
    done += static_cast<std::size_t>(wrote);
  }
  // Written where it was given: what the file system could not store is
  // known before the file is let go, and it is emptied again.
  if (temporary_.empty() && fsync(fd_) != 0 && errno != EINVAL) {
    throw OutputRefused("cannot write it: " + Reason(errno));
  }
  // Closed before it is renamed, so that whoever opens OUT finds it whole;
  // close reports what a network file system could not write.
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw OutputRefused("cannot write it: " + Reason(errno));
  if (temporary_.empty()) return;
  // Checked again at the last moment: what took OUT's place since is not replaced.
  struct stat out {};
  if (fstatat(folder_, name_.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(out.st_mode))
    throw OutputRefused("became " + Describe(out.st_mode) + ", not left as it is");
  if (renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
    throw OutputRefused("cannot put it in place: " + Reason(errno));
  signalFolder = -1;
  temporary_.clear();
}

}  // namespace quernel::thumbnailer
