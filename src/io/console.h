// Standard output and standard error for UTF-8 text: plain bytes into a file
// or a pipe (and a POSIX terminal); on a Windows console through WriteConsoleW,
// which shows every character whatever the console's code page.
#pragma once

#include <filesystem>
#include <string_view>

namespace quernel {

enum class StandardStream { Output, Error };

// Call once at the start. On Windows it puts the three standard streams into
// binary mode, so that DXF bytes and "\n" line ends pass unchanged (no "\r"
// added, no end at a byte 26); on POSIX it does nothing.
void PrepareStandardStreams();

// Whether the stream is a terminal (a console on Windows), where a progress
// line can be drawn and redrawn.
bool IsTerminal(StandardStream stream);

// Writes the whole text, in order with what the C library's stdout and stderr
// hold.
void WriteText(StandardStream stream, std::string_view text);

// Returns to the start of the current line and blanks it, for a line that is
// redrawn in place.
void ClearLine(StandardStream stream);

// Writes bytes (a DXF document) to standard output as they come, after what
// the C library's stdout holds; the first write that fails throws WriteError.
// A closed pipe ends the process by SIGPIPE first, as it ends any filter.
void WriteStandardOutput(std::string_view bytes);

// Whether path is this process's standard input under a name of its own
// (/dev/stdin, /proc/self/fd/0): a file that names no file to name a DXF after.
bool IsStandardInput(const std::filesystem::path& path);

}  // namespace quernel
