#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "io/atomic_file.h"
#include "io/console.h"
#include "io/windows_text.h"

namespace quernel {

namespace {

std::FILE* FileOf(StandardStream stream) { return stream == StandardStream::Output ? stdout : stderr; }

// The first reason a text for standard output was lost, 0 while none was.
int outputError = 0;

HANDLE HandleOf(StandardStream stream) {
  return ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// A console, not merely a character device: the NUL device is one too.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace

void PrepareStandardStreams() {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

bool IsTerminal(StandardStream stream) { return IsConsole(HandleOf(stream)); }

void WriteText(StandardStream stream, std::string_view text) {
  std::FILE* file = FileOf(stream);
  const HANDLE handle = HandleOf(stream);
  if (!IsConsole(handle)) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() && stream == StandardStream::Output &&
        outputError == 0) {
      outputError = errno != 0 ? errno : EIO;
    }
    return;
  }
  std::fflush(file);
  const std::wstring wide = WideFromUtf8(text);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 16384));
    if (!::WriteConsoleW(handle, rest.data(), piece, &written, nullptr) || written == 0) return;
    rest.remove_prefix(written);
  }
}

void FinishStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 && outputError == 0) outputError = errno != 0 ? errno : EIO;
  if (outputError != 0) throw WriteError(std::strerror(outputError));
}

// A console does not always understand "\033[K" (before Windows 10, or with
// virtual terminal processing off): the line is blanked through the screen
// buffer instead.
void ClearLine(StandardStream stream) {
  const HANDLE handle = HandleOf(stream);
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!IsConsole(handle) || !::GetConsoleScreenBufferInfo(handle, &screen)) {
    WriteText(stream, "\r\033[K");
    return;
  }
  std::fflush(FileOf(stream));
  const COORD start{0, screen.dwCursorPosition.Y};
  DWORD written = 0;
  ::FillConsoleOutputCharacterW(handle, L' ', static_cast<DWORD>(screen.dwSize.X), start, &written);
  ::SetConsoleCursorPosition(handle, start);
}

// In binary mode (PrepareStandardStreams) the bytes pass unchanged.
void WriteStandardOutput(std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    throw WriteError(std::strerror(errno != 0 ? errno : EIO));
  }
}

void WriteStandardError(std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stderr) != bytes.size() || std::fflush(stderr) != 0) {
    throw WriteError(std::strerror(errno != 0 ? errno : EIO));
  }
}

// The devices CON and NUL are written in place as any device.
std::optional<StandardStream> StandardStreamNamed(const std::filesystem::path& /*path*/) {
  return std::nullopt;
}

std::string StandardInputProblem() {
  const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "is closed";
  return {};
}

std::size_t ReadStandardInput(char* buffer, std::size_t size) {
  for (;;) {
    const int got =
        ::_read(::_fileno(stdin), buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw ReadError(std::strerror(errno));
  }
}

// Windows names no standard input by a path of its own.
bool IsStandardInput(const std::filesystem::path& /*path*/) { return false; }

}  // namespace quernel
