/*
 * Converts text by calling the system twice, first for the size and then for the content, and
 * words system errors with the help of the same conversion. Lengths are passed explicitly, so the
 * input needs no terminating zero and the result's size does not count one.
 */
#include "io/windows_text.h"

#include <windows.h>

#include <climits>

namespace quernel {

std::wstring WideFromUtf8(std::string_view text) {
  // The system call treats a length of zero as an error, so empty text is answered here.
  if (text.empty()) return {};
  // The call takes its length as an int; what lies beyond INT_MAX is dropped.
  if (text.size() > INT_MAX) text = text.substr(0, INT_MAX);
  const int size = static_cast<int>(text.size());
  std::wstring wide(
      static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  if (text.size() > INT_MAX) text = text.substr(0, INT_MAX);
  const int size = static_cast<int>(text.size());
  std::string utf8(static_cast<std::size_t>(
                       ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr)),
                   '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                        nullptr);
  return utf8;
}

std::string SystemMessage(unsigned long error) {
  // With ALLOCATE_BUFFER the system stores the address of its own buffer here, which is why the
  // pointer's address is passed under a cast. It stays null on failure, and the message then falls
  // back on the number, as in "Windows error 5".
  wchar_t* buffer = nullptr;
  // MAX_WIDTH_MASK: one line, without the line breaks some messages carry.
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view text(buffer, buffer ? length : 0);
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\r' || text.back() == L'\n')) {
    text.remove_suffix(1);
  }
  // The text is copied into message before LocalFree, as the view points into the system's buffer.
  std::string message = text.empty() ? "Windows error " + std::to_string(error) : Utf8FromWide(text);
  ::LocalFree(buffer);
  return message;
}

}  // namespace quernel
