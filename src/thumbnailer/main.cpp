// quernel-thumbnailer: a file manager's thumbnail of a plot file, by the
// freedesktop convention: quernel-thumbnailer -s SIZE INPUT OUTPUT writes a
// PNG of at most SIZE pixels a side, or nothing and a non-zero status.
//
// A file manager runs it by itself on every plot file it shows, so it does
// no harm whatever the input: it limits its own memory and processor time,
// opens the input and makes OUT's new file, then gives up every other right
// (confine.h) before it reads a byte of the plot. The drawing stops after
// about a second; what it holds then is the thumbnail.
#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "draw/raster_canvas.h"
#include "io/escaped_text.h"
#include "plot/plot_loader.h"
#include "save/document.h"
#include "thumbnailer/confine.h"
#include "thumbnailer/output_file.h"
#include "thumbnailer/thumbnail.h"

using namespace quernel;
using namespace quernel::thumbnailer;

namespace {

// Past the confinement LeakSanitizer could not read what it needs at exit.
bool confined = false;

int Fail(std::string_view name, const std::string& message) {
  std::fprintf(stderr, "quernel-thumbnailer: %s: %s\n", EscapedText(name).c_str(), message.c_str());
  return 1;
}

class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file manager may hand a file:// URI where the convention says a path.
std::string InputPath(std::string_view input) {
  constexpr std::string_view kFileUri = "file://";
  if (input.substr(0, kFileUri.size()) != kFileUri) return std::string(input);
  std::string path;
  for (std::size_t i = kFileUri.size(); i < input.size(); ++i) {
    int value = 0;
    if (input[i] == '%' && i + 3 <= input.size() &&
        std::from_chars(input.data() + i + 1, input.data() + i + 3, value, 16).ptr == input.data() + i + 3) {
      // A file name holds no NUL: the path would end there, and another file
      // be read than the one named.
      if (value == 0) throw Refused("a URI with %00 names no file");
      path += static_cast<char>(value);
      i += 2;
    } else {
      path += input[i];
    }
  }
  return path;
}

#ifdef QUERNEL_THUMBNAILER_BREACH
// The test build's deliberate breach, after the confinement: what
// QUERNEL_BREACH names is tried, and its denial ends the thumbnail.
void Breach(int folder) {
  const char* what = std::getenv("QUERNEL_BREACH");
  if (!what) return;
  const std::string_view breach = what;
  int result = 0;
  if (breach == "read") {
    result = open("/etc/passwd", O_RDONLY | O_CLOEXEC);
  } else if (breach == "write") {
    result = openat(folder, "breach.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  } else if (breach == "socket") {
    result = socket(AF_INET, SOCK_STREAM, 0);
  } else if (breach == "unix") {
    result = socket(AF_UNIX, SOCK_STREAM, 0);
  } else if (breach == "exec") {
    char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
    result = execv("/bin/true", arguments);
  } else if (breach == "remove") {
    result = unlinkat(AT_FDCWD, "breach-victim", 0);
  } else if (breach == "spin") {
    // Until the processor limit ends it.
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
  }
  if (result < 0) throw Refused(std::string("the breach ") + what + " was denied: " + std::strerror(errno));
}
#endif

int Run(int size, const std::string& input, const std::string& output) {
  const std::string path = InputPath(input);
  // Not blocking on the open: a FIFO as input is refused, not waited for.
  const int in = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return Fail(input, std::strerror(errno));
  struct stat file {};
  if (fstat(in, &file) != 0 || !S_ISREG(file.st_mode)) return Fail(input, "not a file");
  if (static_cast<std::uintmax_t>(file.st_size) > kLargestPlotFile)
    return Fail(input, "larger than any plot file");
  fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);

  std::optional<OutputFile> out;
  try {
    out.emplace(output, file);
  } catch (const OutputRefused& error) {
    return Fail(output, error.what());
  }
  ThumbnailOptions options;
  options.size = size;
  // Two painting threads: the drawing and painting end by the clock, and on
  // more threads their processor time could pass the processor limit.
  options.threads = std::min(2u, AvailableThreads());
  const std::string face = draw::TextFaceFile();
  options.face = face;

#ifdef QUERNEL_THUMBNAILER_BREACH
  // The test build without its confinement, to measure what it costs.
  const char* breach = std::getenv("QUERNEL_BREACH");
  const bool unconfined = breach && std::string_view(breach) == "unconfined";
#else
  constexpr bool unconfined = false;
#endif
  if (!unconfined) {
    Confine(out->Folder());
    confined = true;
  }
#ifdef QUERNEL_THUMBNAILER_BREACH
  Breach(out->Folder());
#endif
  Thumbnailed thumbnail;
  try {
    thumbnail = Thumbnail(ReadPlotStart(in), options);
  } catch (const NoThumbnail& error) {
    return Fail(input, error.what());
  }
  if (!thumbnail.whole) {
    std::fprintf(stderr,
                 "quernel-thumbnailer: %s: drawn in part, as far as a thumbnail's time and memory go\n",
                 EscapedText(input).c_str());
  }
  close(in);
  try {
    out->Commit(thumbnail.png);
  } catch (const OutputRefused& error) {
    return Fail(output, error.what());
  }
  return 0;
}

// A signal that ends the thumbnailer (the processor limit's SIGXCPU among
// them) takes its new file with it.
void OnFatalSignal(int signal) {
  OutputFile::AbandonOnSignal();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __lsan_is_turned_off() { return confined ? 1 : 0; }
#endif

int main(int argc, char** argv) {
  LimitResources();
  // One arena for every thread: no 64 MiB reserved for each under the
  // address-space limit, and no heap of a thread's that the C library
  // would shrink, asking the kernel's settings first (a file).
  mallopt(M_ARENA_MAX, 1);
  for (const int signal : {SIGXCPU, SIGTERM, SIGINT, SIGHUP, SIGABRT}) std::signal(signal, OnFatalSignal);
#if !defined(__SANITIZE_ADDRESS__)
  // A fault too, on a stack of its own (the thread's may be what overflowed);
  // a sanitizer reports faults itself.
  static char faultStack[1 << 16];
  const stack_t stack{faultStack, 0, sizeof faultStack};
  sigaltstack(&stack, nullptr);
  struct sigaction fault {};
  fault.sa_handler = OnFatalSignal;
  fault.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(signal, &fault, nullptr);
#endif
  int size = 128;
  std::string arguments[2];
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-s" && i + 1 < argc) {
      const std::string_view text = argv[++i];
      auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), size);
      if (failed != std::errc{} || end != text.data() + text.size() || size < 1) {
        std::fprintf(stderr, "quernel-thumbnailer: the size is a whole number of pixels, not \"%s\"\n",
                     EscapedText(text).c_str());
        return 1;
      }
      size = std::min(size, kLargestSize);
    } else if (positional < 2) {
      arguments[positional++] = std::string(argument);
    } else {
      positional = 3;
    }
  }
  if (positional != 2) {
    std::fprintf(stderr, "usage: quernel-thumbnailer [-s SIZE] INPUT OUTPUT.png\n");
    return 2;
  }
  try {
    return Run(size, arguments[0], arguments[1]);
  } catch (const std::exception& error) {
    return Fail(arguments[0], error.what());
  }
}
