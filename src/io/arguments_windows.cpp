#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

#include <algorithm>
#include <string_view>

#include "io/arguments.h"
#include "io/windows_path.h"
#include "io/windows_text.h"

namespace quernel {

namespace {

// The ? of a path's \\?\ prefix is no wildcard.
bool HasWildcard(std::wstring_view text) {
  if (text.rfind(L"\\\\?\\", 0) == 0) text.remove_prefix(4);
  return text.find_first_of(L"*?") != std::wstring_view::npos;
}

// * stands for any run of characters, ? for exactly one; both sides in upper case.
bool Matches(std::wstring_view pattern, std::wstring_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::wstring_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// The files of the pattern's folder that match its last part, each spelt
// with the folder as the pattern spells it.
std::vector<std::wstring> Expand(const std::wstring& pattern) {
  const std::size_t cut = pattern.find_last_of(L"\\/:");
  const std::wstring folder = cut == std::wstring::npos ? L"" : pattern.substr(0, cut + 1);
  const std::wstring namePattern = UpperCase(pattern.substr(folder.size()));
  std::vector<std::wstring> names;
  if (HasWildcard(folder) || namePattern.empty()) return names;

  WIN32_FIND_DATAW entry;
  // Searched by the whole path, which may be longer than MAX_PATH.
  std::wstring where = folder.empty() ? L"" : WholePath(folder);
  if (!folder.empty() && where.empty()) return names;
  if (!where.empty() && where.back() != L'\\') where += L'\\';
  const HANDLE search = ::FindFirstFileExW(LongForm(where + L"*").c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (Matches(namePattern, UpperCase(entry.cFileName))) names.emplace_back(entry.cFileName);
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);

  // The order of a listing depends on the file system; this one does not.
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  for (std::wstring& name : names) name.insert(0, folder);
  return names;
}

}  // namespace

std::vector<std::string> ProcessArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments) {
  std::vector<std::string> expanded;
  for (const std::string& argument : arguments) {
    const std::wstring pattern = WideFromUtf8(argument);
    const std::vector<std::wstring> files =
        HasWildcard(pattern) ? Expand(pattern) : std::vector<std::wstring>{};
    if (files.empty()) {
      expanded.push_back(argument);
      continue;
    }
    for (const std::wstring& file : files) expanded.push_back(Utf8FromWide(file));
  }
  return expanded;
}

}  // namespace quernel
