/*
 * Carries text and raw bytes between the process and descriptors 0, 1 and 2. Text goes through the
 * C library's buffers, and a loss on standard output is remembered until FinishStandardOutput
 * throws it. Raw bytes go straight to the descriptor once the buffer is flushed, and their errors
 * are thrown at once. PrepareStandardStreams has to run before other files are opened, and it
 * leaves a flag that StandardInputProblem reads.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/atomic_file.h"
#include "io/console.h"

namespace quernel {

namespace {

std::FILE* FileOf(StandardStream stream) { return stream == StandardStream::Output ? stdout : stderr; }

// The first reason a text for standard output was lost, 0 while none was.
std::atomic<int> outputError{0};

void KeepOutputError(int error) {
  int none = 0;
  // The exchange succeeds only while the stored value is 0, so later errors don't hide the first.
  // An unset errno becomes EIO, since 0 would mean that nothing was lost.
  outputError.compare_exchange_strong(none, error != 0 ? error : EIO);
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw WriteError(std::strerror(errno));
    }
    // A write may take only part: if 4 of 10 bytes went out, the loop goes on with the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

// Whether standard input was closed when the program started.
bool inputWasClosed = false;

void PrepareStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Open the other way round: reads of standard input and writes of the
    // other two fail with EBADF, as on the closed descriptor.
    const int held = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    // open returns the lowest free descriptor, which is normally fd itself, as the loop goes
    // upward; closing held then would undo the work.
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
    if (fd == STDIN_FILENO) inputWasClosed = true;
  }
}

bool IsTerminal(StandardStream stream) { return ::isatty(::fileno(FileOf(stream))) != 0; }

void WriteText(StandardStream stream, std::string_view text) {
  // Cleared so that an older error isn't recorded as the reason.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), FileOf(stream)) != text.size() &&
      stream == StandardStream::Output) {
    KeepOutputError(errno);
  }
}

void FinishStandardOutput() {
  errno = 0;
  // Buffered text may fail only here, after every fwrite has succeeded.
  if (std::fflush(stdout) != 0) KeepOutputError(errno);
  if (const int error = outputError.load()) throw WriteError(std::strerror(error));
}

void ClearLine(StandardStream stream) { WriteText(stream, "\r\033[K"); }

void WriteStandardOutput(std::string_view bytes) {
  if (std::fflush(stdout) != 0) throw WriteError(std::strerror(errno));
  WriteAll(STDOUT_FILENO, bytes);
}

void WriteStandardError(std::string_view bytes) {
  if (std::fflush(stderr) != 0) throw WriteError(std::strerror(errno));
  WriteAll(STDERR_FILENO, bytes);
}

std::optional<StandardStream> StandardStreamNamed(const std::filesystem::path& path) {
  // Compares spelling only, without following links: "/dev/./stdout" becomes "/dev/stdout" and
  // matches.
  const std::filesystem::path name = path.lexically_normal();
  for (const char* output : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    if (name == output) return StandardStream::Output;
  }
  for (const char* error : {"/dev/stderr", "/dev/fd/2", "/proc/self/fd/2"}) {
    if (name == error) return StandardStream::Error;
  }
  return std::nullopt;
}

std::string StandardInputProblem() {
  if (inputWasClosed) return "is closed";
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) != 0) return errno == EBADF ? "is closed" : std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "is a folder";
  const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY) return "is open for writing only";
  return {};
}

std::size_t ReadStandardInput(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw ReadError(std::strerror(errno));
  }
}

bool IsStandardInput(const std::filesystem::path& path) {
  struct stat info {};
  struct stat link {};
  struct stat in {};
  // stat follows the link and lstat doesn't: the name must itself be a link and lead to the same
  // device and inode as descriptor 0. A regular file's own path gives false even when that file is
  // redirected to standard input.
  return ::stat(path.c_str(), &info) == 0 && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
         ::fstat(STDIN_FILENO, &in) == 0 && in.st_dev == info.st_dev && in.st_ino == info.st_ino;
}

}  // namespace quernel
