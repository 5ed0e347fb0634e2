// Standard output and standard error for UTF-8 text: plain bytes into a file
// or a pipe (and a POSIX terminal); on a Windows console through WriteConsoleW,
// which shows every character whatever the console's code page.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quernel {

enum class StandardStream { Output, Error };

// Call once at the start. On Windows it puts the three standard streams into
// binary mode, so that DXF bytes and "\n" line ends pass unchanged (no "\r"
// added, no end at a byte 26). On POSIX it fills a closed standard stream's
// place with a descriptor that can be neither read nor written in its
// direction, so that the next file opened never takes that place: a write to
// a closed standard output still fails, and nothing read from a closed
// standard input is some other file.
void PrepareStandardStreams();

// Whether the stream is a terminal (a console on Windows), where a progress
// line can be drawn and redrawn.
bool IsTerminal(StandardStream stream);

// Writes the whole text, in order with what the C library's stdout and stderr
// hold. A failed write of standard output is kept for FinishStandardOutput.
void WriteText(StandardStream stream, std::string_view text);

// Flushes standard output and throws WriteError, with the system's reason, if
// any text written to it was lost (a full disk, /dev/full, a closed stream).
void FinishStandardOutput();

// Returns to the start of the current line and blanks it, for a line that is
// redrawn in place.
void ClearLine(StandardStream stream);

// Writes bytes (a DXF document) to standard output as they come, after what
// the C library's stdout holds; the first write that fails throws WriteError.
// A closed pipe ends the process by SIGPIPE first, as it ends any filter.
void WriteStandardOutput(std::string_view bytes);

// Writes bytes to standard error as they come, as WriteStandardOutput does.
void WriteStandardError(std::string_view bytes);

// The stream that path names as a name of this process's own (/dev/stdout,
// /dev/fd/1, /proc/self/fd/1 and the same for 2), or none: such a name is
// written in place, never replaced by a file.
std::optional<StandardStream> StandardStreamNamed(const std::filesystem::path& path);

class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;  // the system's reason
};

// What is wrong with standard input before a byte is read ("is closed", "is
// a folder", "is open for writing only"), or an empty text.
std::string StandardInputProblem();

// Reads up to size bytes of standard input straight from the system, so that
// a read error is seen (a C++ stream takes it for the end); 0 at the end.
// Throws ReadError.
std::size_t ReadStandardInput(char* buffer, std::size_t size);

// Whether path is this process's standard input under a name of its own
// (/dev/stdin, /proc/self/fd/0): a file that names no file to name a DXF after.
bool IsStandardInput(const std::filesystem::path& path);

}  // namespace quernel
