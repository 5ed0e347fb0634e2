#include "dxf/dxf_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace quernel {

namespace {

[[noreturn]] void Fail(int error) { throw WriteError(std::strerror(error)); }

// mkstemp creates the file for its owner alone; the DXF gets the mode an
// ordinary new file would get. The mask is read, not set, so that parallel
// conversions do not race on the process's umask.
mode_t NewFileMode() {
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) {
      mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      break;
    }
  }
  return 0666 & ~mask;
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::string_view data) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string name = target.filename().string();
  name.insert(name.begin(), '.');
  name.append(".XXXXXX");
  std::string temporary = (folder / name).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) Fail(errno);

  const auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    Fail(error);
  };
  if (::fchmod(fd, NewFileMode()) != 0) abandon(errno);
  const char* next = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    Fail(error);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    Fail(error);
  }
}

}  // namespace quernel
