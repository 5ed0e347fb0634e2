#include "cli/input_list.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "io/console.h"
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

// The plot files below folder, in name order, into found. A folder that may
// be listed but not searched (read permission without search permission)
// fails every name in it alike: it is told once, as the folder's error. Any
// other path that cannot be looked at (too long, gone) is told as its own.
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
    // The type the listing gave is known even where the entry itself cannot
    // be reached: what may be a folder or a plot file is asked of the system.
    std::error_code statusError;
    if (!IsPlotFileName(PathToUtf8(name)) && !entry.is_symlink(statusError) && !statusError &&
        entry.is_regular_file(statusError) && !statusError)
      continue;
    const fs::file_status own = fs::symlink_status(entry.path(), statusError);
    if (statusError == std::errc::permission_denied) {
      found.push_back({PathToUtf8(folder), {}, "cannot search this folder: " + statusError.message(), {}});
      return;
    }
    if (statusError) {
      found.push_back({PathToUtf8(entry.path()), {}, statusError.message(), {}});
      continue;
    }
    if (fs::is_directory(own)) {
      Walk(entry.path(), mirror / name, found);
      continue;
    }
    if (!IsPlotFileName(PathToUtf8(name))) continue;
    const fs::file_status target = fs::is_symlink(own) ? fs::status(entry.path(), statusError) : own;
    if (statusError) {
      found.push_back({PathToUtf8(entry.path()), {}, statusError.message(), {}});
    } else if (fs::is_regular_file(target)) {
      found.push_back({PathToUtf8(entry.path()), PathToUtf8(mirror / name), {}, {}});
    }
  }
}

// Appends what read gives, up to kMostListBytes; read returns 0 at the end.
template <typename Read>
void ReadBounded(const std::string& list, std::string& text, Read read) {
  constexpr std::size_t kPiece = 1 << 16;
  for (;;) {
    const std::size_t had = text.size();
    text.resize(had + kPiece);
    const std::size_t got = read(text.data() + had, kPiece);
    text.resize(had + got);
    if (got == 0) return;
    if (text.size() > kMostListBytes) {
      throw NameListError(list + ": longer than " + std::to_string(kMostListBytes >> 20) +
                          " MiB; not a list of names");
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

std::vector<std::string> ReadNameList(const std::string& list, bool nulSeparated) {
  std::string text;
  if (list == "-") {
    const std::string problem = StandardInputProblem();
    if (!problem.empty()) throw NameListError("standard input " + problem);
    try {
      ReadBounded("standard input", text,
                  [](char* buffer, std::size_t size) { return ReadStandardInput(buffer, size); });
    } catch (const ReadError& error) {
      throw NameListError(std::string("standard input: ") + error.what());
    }
  } else {
    const fs::path path = PathFromUtf8(list);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) throw NameListError(list + ": is a folder, not a list of names");
    if (fs::is_regular_file(status) && fs::file_size(path, error) > kMostListBytes && !error) {
      throw NameListError(list + ": longer than " + std::to_string(kMostListBytes >> 20) +
                          " MiB; not a list of names");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw NameListError(list + ": " + std::generic_category().message(errno));
    ReadBounded(list, text, [&in](char* buffer, std::size_t size) {
      in.read(buffer, static_cast<std::streamsize>(size));
      return static_cast<std::size_t>(in.gcount());
    });
    if (in.bad()) throw NameListError(list + ": " + std::generic_category().message(errno ? errno : EIO));
  }
  // Counted before any is kept: a list of a million one-letter names is
  // only a few megabytes.
  const char separator = nulSeparated ? '\0' : '\n';
  std::size_t names = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != separator && (i + 1 == text.size() || text[i + 1] == separator)) ++names;
  }
  if (names > kMostListNames) {
    throw NameListError(list + ": more than " + std::to_string(kMostListNames) + " names");
  }
  return SplitNameList(text, nulSeparated);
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
