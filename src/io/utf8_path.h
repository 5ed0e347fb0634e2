// File names as UTF-8 text, the encoding of the command line and of every
// message. On Windows a path is UTF-16 and a plain std::string would be read
// in the ANSI code page by some standard libraries; on POSIX the bytes pass
// unchanged, whatever they are.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quernel {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
  return std::filesystem::path(std::string(text));
#endif
}

inline std::string PathToUtf8(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.string();
#endif
}

}  // namespace quernel
