// Whether two spellings name one file, as the system sees names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>

namespace quernel {

// Two spellings of one file get one key: the folder resolved (links, "..",
// the current folder; on Windows its identity on its volume), once per folder
// however many files it holds, and the name; on Windows, whose file systems
// ignore letter case, in upper case, so that "a.dxf" and "A.DXF" are one file
// there as they are two on Linux.
class PathKeys {
 public:
  // A folder that -O is to make has a key before it exists: its existing part
  // resolved, the rest as written.
  explicit PathKeys(bool foldersMayBeMade = false) : foldersMayBeMade_(foldersMayBeMade) {}

  // The key of path, or none when its folder cannot be resolved; then
  // FolderError says why, where the system said more than that it is missing.
  std::optional<std::string> Key(const std::filesystem::path& path) { return Folder(path).key; }
  std::error_code FolderError(const std::filesystem::path& path) { return Folder(path).error; }

 private:
  struct Resolved {
    std::optional<std::string> key;
    std::error_code error;
  };
  Resolved Folder(const std::filesystem::path& path);

  const bool foldersMayBeMade_;
  std::map<std::string, Resolved> folders_;  // by the folder's spelling
};

// path as the system's calls take it at any length: on Windows, beyond
// MAX_PATH, in the \\?\ form; elsewhere as it is.
std::filesystem::path SystemPath(const std::filesystem::path& path);

// path whole, from the root: as messages name a folder. On Windows as the
// system resolves it (std::filesystem::absolute misreads the \\?\ form).
std::filesystem::path WholePathOf(const std::filesystem::path& path);

// The space of the file system that holds folder, in bytes: what an
// unprivileged writer may still take, and the whole; none where the system
// cannot say. statvfs on POSIX, GetDiskFreeSpaceExW on Windows.
struct FreeSpace {
  std::uintmax_t available = 0;
  std::uintmax_t total = 0;
};
std::optional<FreeSpace> FreeSpaceOf(const std::filesystem::path& folder);

}  // namespace quernel
