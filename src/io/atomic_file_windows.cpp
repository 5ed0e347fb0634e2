#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <random>

#include "io/atomic_file.h"
#include "io/utf8_path.h"
#include "io/windows_text.h"

namespace quernel {

// Windows has no unnamed files: the data goes to a hidden file beside the
// target, which takes the target's place on Commit(). fd_ is a C runtime
// descriptor that owns the file's handle; temporary_ is the hidden name in UTF-8.

namespace {

[[noreturn]] void Fail(DWORD error) { throw WriteError(SystemMessage(error)); }

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

std::wstring HiddenName(const std::filesystem::path& target, unsigned number) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::wstring name = L"." + target.filename().wstring() + L"." + std::to_wstring(number);
  return (folder / name).wstring();
}

}  // namespace

AtomicFile::AtomicFile(const std::filesystem::path& target, bool replaceReadOnly) : target_(target) {
  const DWORD attributes = ::GetFileAttributesW(target_.wstring().c_str());
  if (!replaceReadOnly && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw ReadOnlyTarget(SystemMessage(ERROR_ACCESS_DENIED));
  }
  std::minstd_rand random(std::random_device{}());
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring name;
  for (int attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
    name = HiddenName(target_, static_cast<unsigned>(random()));
    handle =
        ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS || attempt == 100) Fail(error);
    }
  }
  fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
  if (fd_ < 0) {
    ::CloseHandle(handle);
    ::DeleteFileW(name.c_str());
    Fail(ERROR_TOO_MANY_OPEN_FILES);
  }
  temporary_ = Utf8FromWide(name);
}

AtomicFile::~AtomicFile() { Abandon(); }

void AtomicFile::Abandon() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::DeleteFileW(WideFromUtf8(temporary_).c_str());
  temporary_.clear();
}

void AtomicFile::Write(std::string_view data) {
  while (!data.empty()) {
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(data.size(), std::size_t{1} << 30));
    DWORD written = 0;
    if (!::WriteFile(HandleOf(fd_), data.data(), piece, &written, nullptr)) {
      const DWORD error = ::GetLastError();
      Abandon();
      Fail(error);
    }
    data.remove_prefix(written);
  }
}

// ReplaceFileW keeps what belongs to the target (its creation time, its
// access rights); MoveFileExW serves where there is no target yet, or it has
// gone in the meantime.
void AtomicFile::Commit() {
  const std::wstring temporary = WideFromUtf8(temporary_);
  // Whole paths in backslashes: Wine's ReplaceFileW fails (267) on a relative
  // name without a backslash, such as "out.dxf" or "sub/out.dxf".
  std::error_code absoluteError;
  std::filesystem::path whole = std::filesystem::absolute(target_, absoluteError);
  if (absoluteError) whole = target_;
  const std::wstring target = whole.make_preferred().wstring();
  DWORD error = ERROR_SUCCESS;
  if (::_close(fd_) != 0) error = ERROR_WRITE_FAULT;
  fd_ = -1;
  // The file was hidden only while it was incomplete.
  const DWORD attributes = ::GetFileAttributesW(temporary.c_str());
  if (error == ERROR_SUCCESS && attributes != INVALID_FILE_ATTRIBUTES &&
      !::SetFileAttributesW(temporary.c_str(), attributes & ~FILE_ATTRIBUTE_HIDDEN)) {
    error = ::GetLastError();
  }
  bool replaced = false;
  const DWORD targetAttributes = ::GetFileAttributesW(target.c_str());
  // Not every replace refuses a folder: Windows's own word for writing one as a file.
  if (error == ERROR_SUCCESS && targetAttributes != INVALID_FILE_ATTRIBUTES &&
      (targetAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = ERROR_ACCESS_DENIED;
  }
  if (error == ERROR_SUCCESS && targetAttributes != INVALID_FILE_ATTRIBUTES) {
    replaced =
        ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr);
    if (!replaced) error = ::GetLastError();
    // The target has gone: in the meantime, or (1176) in a replace that
    // then failed to rename the new file.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) error = ERROR_SUCCESS;
  }
  if (error == ERROR_SUCCESS && !replaced &&
      !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ::GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    Abandon();
    Fail(error);
  }
  temporary_.clear();
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view data) {
  AtomicFile file(target);
  file.Write(data);
  file.Commit();
}

}  // namespace quernel
