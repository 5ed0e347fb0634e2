// The inputs of a run beyond the plain file arguments: the names a list holds
// (--files-from) and the plot files found below folders (--recursive).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quernel {

struct Input {
  std::string path;     // UTF-8
  std::string mirror;   // found below a folder: its path from the folder's name on, for -O
  std::string error;    // a folder that could not be read: reported, nothing converted
  std::string warning;  // a folder without plot files: reported, nothing converted
};

// The names of a list: one a line or, with nulSeparated, separated by NUL
// bytes, as find -print0 writes them. Empty names are skipped.
std::vector<std::string> SplitNameList(std::string_view text, bool nulSeparated);

// The most a list may hold: its bytes, and its names. Past them it is most
// likely no list at all (/dev/zero, a drive); the jobs of a million files
// take some hundreds of megabytes.
inline constexpr std::size_t kMostListBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMostListNames = std::size_t{1} << 20;

// A list that cannot be read, or is too long, in a few words.
class NameListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The names of the list file (UTF-8), or of standard input for "-", split as
// SplitNameList does; at most kMostListBytes and kMostListNames. Throws
// NameListError.
std::vector<std::string> ReadNameList(const std::string& list, bool nulSeparated);

// Whether a file name ends in .plt, in any letter case.
bool IsPlotFileName(std::string_view name);

// Each input as it stands, but that a folder, with recursive, gives the plot
// files below it, in name order. Links to folders below it are not followed,
// so that a link back up cannot make the walk endless. A folder that cannot
// be listed or searched, and a path below one that cannot be reached (too
// long, gone), come back as inputs with their error set.
std::vector<Input> ExpandFolders(const std::vector<std::string>& inputs, bool recursive);

}  // namespace quernel
