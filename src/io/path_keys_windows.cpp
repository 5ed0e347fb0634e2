/*
 * Builds keys from what Windows itself says of a folder, and wraps its calls for long paths and
 * free space. Paths first go through WholePath, and through LongForm just before a system call,
 * since the long form is passed on unparsed and so must already be resolved. Folder takes an
 * identity from FolderIdentity, falls back on the nearest existing ancestor where folders may be
 * made, and stores the result by the folder's spelling.
 */
#include <windows.h>

#include <cstdint>

#include "io/path_keys.h"
#include "io/windows_path.h"
#include "io/windows_text.h"

namespace quernel {

namespace {

// The folder by its identity, its volume and its number there, which every
// spelling shares: links, "..", short names, the \\?\ form, letter case.
// None when there is no such folder, with the system's reason where it said
// more than that.
std::optional<std::string> FolderIdentity(const std::wstring& whole, std::error_code& why) {
  if (whole.empty() || IsDevicePath(whole)) return std::nullopt;
  // Access 0 is enough to ask for information and does not require the right to read the folder;
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
  const HANDLE folder =
      ::CreateFileW(LongForm(whole).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // These four mean that no such folder exists, so why stays clear and Folder may go on to look
    // for an ancestor.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME &&
        error != ERROR_DIRECTORY) {
      why = std::error_code(static_cast<int>(error), std::system_category());
    }
    return std::nullopt;
  }
  std::optional<std::string> identity;
  BY_HANDLE_FILE_INFORMATION information;
  if (::GetFileInformationByHandle(folder, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // The two halves of the file index join into one 64-bit number: volume 7, high 1, low 5 give
    // "7:4294967301".
    identity = std::to_string(information.dwVolumeSerialNumber) + ":" +
               std::to_string((std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow);
  }
  ::CloseHandle(folder);
  return identity;
}

}  // namespace

PathKeys::Resolved PathKeys::Folder(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  auto [known, fresh] = folders_.try_emplace(Utf8FromWide(folder.wstring()));
  if (fresh) {
    const std::wstring whole = WholePath(folder);
    known->second.key = FolderIdentity(whole, known->second.error);
    // The folder's nearest existing ancestor by its identity, the rest as
    // written; a file where a folder is to be made is no folder.
    std::wstring rest;
    // With only C:\a existing, C:\a\b\c leaves rest as \C, then \B\C, and the key becomes the
    // identity of C:\a followed by \B\C. An error other than a missing folder stops the walk, as
    // an ancestor's key would hide it.
    for (std::wstring above = whole; !known->second.key && foldersMayBeMade_ && !known->second.error;) {
      const std::size_t cut = above.find_last_of(L'\\');
      // A path that ends in its only remaining backslash, such as C:\, has nothing above it;
      // without this stop the loop would not end.
      if (cut == std::wstring::npos || cut + 1 == above.size()) break;
      rest = UpperCase(above.substr(cut)) + rest;
      // A root keeps its backslash: C:\new is cut to C:\, because C: alone would mean the current
      // folder on that drive.
      above.resize(cut == 0 || above[cut - 1] == L':' || above[cut - 1] == L'\\' ? cut + 1 : cut);
      if (const DWORD attributes = ::GetFileAttributesW(LongForm(above).c_str());
          attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
          known->second.key = FolderIdentity(above, known->second.error);
          if (known->second.key) *known->second.key += Utf8FromWide(rest);
        }
        // The nearest existing ancestor decides, whether it gave a key or not; if it is a file,
        // the key stays empty.
        break;
      }
    }
  }
  Resolved resolved{std::nullopt, known->second.error};
  if (known->second.key)
    resolved.key = *known->second.key + "\\" + Utf8FromWide(UpperCase(path.filename().wstring()));
  return resolved;
}

std::filesystem::path SystemPath(const std::filesystem::path& path) {
  const std::wstring whole = WholePath(path);
  const std::wstring system = LongForm(whole);
  // A path that needs no long form goes back as given, so a short relative path stays relative.
  // One that WholePath refuses also comes back unchanged, since both strings are then empty.
  return system == whole ? path : std::filesystem::path(system);
}

std::filesystem::path WholePathOf(const std::filesystem::path& path) {
  const std::wstring whole = WholePath(path);
  return whole.empty() ? path : std::filesystem::path(whole);
}

std::optional<FreeSpace> FreeSpaceOf(const std::filesystem::path& folder) {
  std::wstring whole = WholePath(folder);
  if (whole.empty()) return std::nullopt;
  // GetDiskFreeSpaceExW wants a network share's name to end in a backslash. It is added before
  // LongForm, so that it counts towards the length.
  if (whole.back() != L'\\') whole += L'\\';
  ULARGE_INTEGER available, total;
  if (!::GetDiskFreeSpaceExW(LongForm(whole).c_str(), &available, &total, nullptr)) return std::nullopt;
  return FreeSpace{available.QuadPart, total.QuadPart};
}

}  // namespace quernel
