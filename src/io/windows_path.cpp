/*
 * Turns a path into the whole form the system resolves, and puts a prefix on it when it is too
 * long for ordinary calls. LongForm and IsDevicePath judge by the leading characters alone, so
 * they expect what WholePath returns.
 */
#include "io/windows_path.h"

#include <windows.h>

namespace quernel {

std::wstring WholePath(const std::filesystem::path& path) {
  const std::wstring given = path.wstring();
  std::wstring whole(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size =
        ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr);
    if (size == 0) return {};
    // On success the size leaves out the terminating zero, so it is below the buffer's. A path of
    // 300 characters first reports 301, then 300 in the grown buffer.
    if (size < whole.size()) {
      whole.resize(size);
      return whole;
    }
    whole.resize(size);  // the size it needs, its terminating zero included
  }
}

std::wstring LongForm(std::wstring whole) {
  if (whole.size() < MAX_PATH || whole.rfind(L"\\\\?\\", 0) == 0 || IsDevicePath(whole)) return whole;
  // The two leading backslashes give way to the prefix: \\srv\share\x becomes \\?\UNC\srv\share\x.
  if (whole.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + whole.substr(2);
  if (whole.size() >= 3 && whole[1] == L':' && whole[2] == L'\\') return L"\\\\?\\" + whole;
  return whole;
}

bool IsDevicePath(const std::wstring& whole) { return whole.rfind(L"\\\\.\\", 0) == 0; }

std::wstring UpperCase(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

}  // namespace quernel
