#include "io/console.h"

#include <unistd.h>

#include <cstdio>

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

}  // namespace quernel
