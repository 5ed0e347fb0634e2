#include "cli/input_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "io/utf8_path.h"

namespace fs = std::filesystem;

namespace quernel {

namespace {

// The name a folder named on the command line keeps under -O: plots/ and
// ./plots give "plots"; . and / give none, their files landing in DIR itself.
fs::path MirrorRoot(const fs::path& folder) {
  fs::path name = folder.filename();
  if (name.empty()) name = folder.parent_path().filename();
  if (name == "." || name == "..") return {};
  return name;
}

void Walk(const fs::path& folder, const fs::path& mirror, std::vector<Input>& found) {
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    entries.push_back(*entry);
  }
  if (error) {
    found.push_back({PathToUtf8(folder), {}, error.message(), {}});
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& entry : entries) {
    const fs::path name = entry.path().filename();
    std::error_code statusError;
    if (fs::is_directory(entry.symlink_status(statusError))) {
      Walk(entry.path(), mirror / name, found);
    } else if (IsPlotFileName(PathToUtf8(name)) && fs::is_regular_file(entry.status(statusError))) {
      found.push_back({PathToUtf8(entry.path()), PathToUtf8(mirror / name), {}, {}});
    }
  }
}

}  // namespace

std::vector<std::string> SplitNameList(std::string_view text, bool nulSeparated) {
  const char separator = nulSeparated ? '\0' : '\n';
  std::vector<std::string> names;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(separator), text.size());
    if (end > 0) names.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return names;
}

bool IsPlotFileName(std::string_view name) {
  constexpr std::string_view kExtension = ".plt";
  if (name.size() <= kExtension.size()) return false;
  const std::string_view end = name.substr(name.size() - kExtension.size());
  return std::equal(end.begin(), end.end(), kExtension.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

std::vector<Input> ExpandFolders(const std::vector<std::string>& inputs, bool recursive) {
  std::vector<Input> expanded;
  for (const std::string& input : inputs) {
    const fs::path path = PathFromUtf8(input);
    std::error_code error;
    if (!recursive || !fs::is_directory(path, error)) {
      expanded.push_back({input, {}, {}, {}});
      continue;
    }
    const std::size_t before = expanded.size();
    Walk(path, MirrorRoot(path), expanded);
    if (expanded.size() == before)
      expanded.push_back({input, {}, {}, "no plot files (*.plt) in this folder"});
  }
  return expanded;
}

}  // namespace quernel
