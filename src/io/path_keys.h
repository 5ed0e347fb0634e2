// Whether two spellings name one file, as the system sees names.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quernel {

// Two spellings of one file get one key: the folder resolved (links, "..",
// the current folder; on Windows its identity on its volume), once per folder
// however many files it holds, and the name; on Windows, whose file systems
// ignore letter case, in upper case, so that "a.dxf" and "A.DXF" are one file
// there as they are two on Linux.
class PathKeys {
 public:
  // The key of path, or none when its folder does not exist or is no folder.
  std::optional<std::string> Key(const std::filesystem::path& path);

 private:
  std::map<std::string, std::optional<std::string>> folders_;  // by the folder's spelling
};

// path as the system's calls take it at any length: on Windows, beyond
// MAX_PATH, in the \\?\ form; elsewhere as it is.
std::filesystem::path SystemPath(const std::filesystem::path& path);

}  // namespace quernel
