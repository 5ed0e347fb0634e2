#include "io/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/atomic_file.h"

namespace quernel {

namespace {

std::FILE* FileOf(StandardStream stream) { return stream == StandardStream::Output ? stdout : stderr; }

}  // namespace

void PrepareStandardStreams() {}

bool IsTerminal(StandardStream stream) { return ::isatty(::fileno(FileOf(stream))) != 0; }

void WriteText(StandardStream stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), FileOf(stream));
}

void ClearLine(StandardStream stream) { WriteText(stream, "\r\033[K"); }

void WriteStandardOutput(std::string_view bytes) {
  if (std::fflush(stdout) != 0) throw WriteError(std::strerror(errno));
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw WriteError(std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool IsStandardInput(const std::filesystem::path& path) {
  struct stat info {};
  struct stat link {};
  struct stat in {};
  return ::stat(path.c_str(), &info) == 0 && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
         ::fstat(STDIN_FILENO, &in) == 0 && in.st_dev == info.st_dev && in.st_ino == info.st_ino;
}

}  // namespace quernel
