/*
 * Resolves folders through the standard filesystem library and asks statvfs for free space. Folder
 * stands behind both Key and FolderError and stores what it finds, failures included. A later call
 * with the same folder spelling therefore gets the first answer, even if the disk has changed
 * since.
 */
#include <sys/statvfs.h>

#include "io/path_keys.h"

namespace quernel {

PathKeys::Resolved PathKeys::Folder(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  auto [known, fresh] = folders_.try_emplace(folder.string());
  if (fresh) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
      known->second.key = std::filesystem::canonical(folder, error).string();
    } else if (foldersMayBeMade_) {
      // That the folder is missing is no failure when it may still be made, so only the outcome of
      // weakly_canonical counts from here.
      error.clear();
      known->second.key = std::filesystem::weakly_canonical(folder, error).string();
    }
    if (error) known->second.key.reset();
    // A missing folder ends with neither key nor error; other failures, such as denied access,
    // keep their reason.
    if (error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
      known->second.error = error;
    }
  }
  Resolved resolved{std::nullopt, known->second.error};
  if (known->second.key)
    resolved.key = (std::filesystem::path(*known->second.key) / path.filename()).string();
  return resolved;
}

std::filesystem::path SystemPath(const std::filesystem::path& path) { return path; }

std::filesystem::path WholePathOf(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(path, error);
  return error ? path : whole;
}

std::optional<FreeSpace> FreeSpaceOf(const std::filesystem::path& folder) {
  struct statvfs space;
  if (::statvfs(folder.c_str(), &space) != 0) return std::nullopt;
  // Both counts are in units of f_frsize and are widened before the product, which a narrower type
  // might not hold: 1000 units of 4096 give 4096000 bytes.
  return FreeSpace{std::uintmax_t{space.f_bavail} * space.f_frsize,
                   std::uintmax_t{space.f_blocks} * space.f_frsize};
}

}  // namespace quernel
