#include "io/path_keys.h"

namespace quernel {

std::optional<std::string> PathKeys::Key(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  auto [known, fresh] = folders_.try_emplace(folder.string());
  if (fresh) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
      known->second = std::filesystem::canonical(folder, error).string();
    if (error) known->second.reset();
  }
  if (!known->second) return std::nullopt;
  return (std::filesystem::path(*known->second) / path.filename()).string();
}

std::filesystem::path SystemPath(const std::filesystem::path& path) { return path; }

}  // namespace quernel
