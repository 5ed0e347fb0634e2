// Paths as Windows's own calls want them. Windows only.
#pragma once

#include <filesystem>
#include <string>

namespace quernel {

// The whole path in backslashes, as the system resolves it: relative to the
// current folder, "." and ".." gone. A reserved device name (NUL, CON,
// COM1, in any folder) becomes its name in the device namespace, \\.\NUL; a
// path in the \\?\ form stays as it is. Empty when the system refuses the path.
std::wstring WholePath(const std::filesystem::path& path);

// A whole path that the system's calls take at any length: beyond MAX_PATH
// in the \\?\ form (\\?\UNC\ for a network share), which the system passes
// on unparsed; shorter, or in a namespace already, as it is.
std::wstring LongForm(std::wstring whole);

// Whether a whole path names a device (NUL, CON, a serial port, a pipe)
// rather than a file: it lies in the device namespace \\.\.
bool IsDevicePath(const std::wstring& whole);

// Letters in upper case, as the file system compares names.
std::wstring UpperCase(std::wstring text);

}  // namespace quernel
