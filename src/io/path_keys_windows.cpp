#include "io/path_keys.h"

#include <windows.h>

#include <cstdint>

#include "io/windows_path.h"
#include "io/windows_text.h"

namespace quernel {

namespace {

// The folder by its identity, its volume and its number there, which every
// spelling shares: links, "..", short names, the \\?\ form, letter case. None
// when there is no such folder.
std::optional<std::string> FolderIdentity(const std::wstring& whole) {
  if (whole.empty() || IsDevicePath(whole)) return std::nullopt;
  const HANDLE folder =
      ::CreateFileW(LongForm(whole).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> identity;
  BY_HANDLE_FILE_INFORMATION information;
  if (::GetFileInformationByHandle(folder, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    identity = std::to_string(information.dwVolumeSerialNumber) + ":" +
               std::to_string((std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow);
  }
  ::CloseHandle(folder);
  return identity;
}

}  // namespace

std::optional<std::string> PathKeys::Key(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  auto [known, fresh] = folders_.try_emplace(Utf8FromWide(folder.wstring()));
  if (fresh) {
    known->second = FolderIdentity(WholePath(folder));
  }
  if (!known->second) return std::nullopt;
  return *known->second + "\\" + Utf8FromWide(UpperCase(path.filename().wstring()));
}

std::filesystem::path SystemPath(const std::filesystem::path& path) {
  const std::wstring whole = WholePath(path);
  const std::wstring system = LongForm(whole);
  return system == whole ? path : std::filesystem::path(system);
}

}  // namespace quernel
