#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <random>

#include "io/atomic_file.h"
#include "io/windows_path.h"
#include "io/windows_text.h"

namespace quernel {

// Windows has no unnamed files: the data goes to a hidden file beside the
// target, which takes the target's place on Commit(). fd_ is a C runtime
// descriptor that owns the file's handle; temporary_ is the hidden name in
// UTF-8, target_ the target's whole path. A device (NUL, CON, a port, a pipe)
// is written into directly.

namespace {

[[noreturn]] void Fail(DWORD error) { throw WriteError(SystemMessage(error)); }

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A short name, so that the target's own name may be as long as the folder
// allows: ".q" and ten random letters or digits.
std::wstring HiddenName(const std::wstring& wholeTarget, std::minstd_rand& random) {
  constexpr wchar_t kAlphabet[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  std::wstring name = wholeTarget.substr(0, wholeTarget.find_last_of(L'\\') + 1) + L".q";
  for (int i = 0; i < 10; ++i) name += kAlphabet[random() % 36];
  return name;
}

// The C runtime descriptor that takes over handle, or the error.
int DescriptorOf(HANDLE handle) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

}  // namespace

bool IsWrittenInPlace(const std::filesystem::path& target) { return IsDevicePath(WholePath(target)); }

AtomicFile::AtomicFile(const std::filesystem::path& target, bool replaceReadOnly) {
  const std::wstring whole = WholePath(target);
  if (whole.empty()) Fail(::GetLastError());
  target_ = whole;
  if (IsDevicePath(whole)) {
    // The console is two devices; CONOUT$ is the one that is written.
    const std::wstring device = UpperCase(whole) == L"\\\\.\\CON" ? L"CONOUT$" : whole;
    const HANDLE handle = ::CreateFileW(device.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) Fail(::GetLastError());
    fd_ = DescriptorOf(handle);
    if (fd_ < 0) Fail(ERROR_TOO_MANY_OPEN_FILES);
    direct_ = true;
    return;
  }
  const DWORD attributes = ::GetFileAttributesW(LongForm(whole).c_str());
  if (!replaceReadOnly && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw ReadOnlyTarget(SystemMessage(ERROR_ACCESS_DENIED));
  }
  std::minstd_rand random(std::random_device{}());
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring name;
  for (int attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
    name = HiddenName(whole, random);
    handle = ::CreateFileW(LongForm(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS || attempt == 100) Fail(error);
    }
  }
  fd_ = DescriptorOf(handle);
  if (fd_ < 0) {
    ::DeleteFileW(LongForm(name).c_str());
    Fail(ERROR_TOO_MANY_OPEN_FILES);
  }
  temporary_ = Utf8FromWide(name);
}

AtomicFile::~AtomicFile() { Abandon(); }

void AtomicFile::Abandon() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::DeleteFileW(LongForm(WideFromUtf8(temporary_)).c_str());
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
// gone in the meantime. Both take whole paths: Wine's ReplaceFileW fails (267)
// on a relative name without a backslash, such as "out.dxf" or "sub/out.dxf".
void AtomicFile::Commit() {
  if (direct_) {
    const bool closed = ::_close(fd_) == 0;
    fd_ = -1;
    if (!closed) Fail(ERROR_WRITE_FAULT);
    return;
  }
  const std::wstring temporary = LongForm(WideFromUtf8(temporary_));
  const std::wstring target = LongForm(target_.wstring());
  DWORD error = ERROR_SUCCESS;
  const DWORD targetAttributes = ::GetFileAttributesW(target.c_str());
  // Not every replace refuses a folder: Windows's own word for writing one as a file.
  if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = ERROR_ACCESS_DENIED;
  }
  // A file that replaces a good one is on the disk before it takes the name,
  // so that a power loss leaves the old file or the new one, never an empty
  // one. A new file has nothing to lose and is not waited for.
  if (error == ERROR_SUCCESS && targetAttributes != INVALID_FILE_ATTRIBUTES &&
      !::FlushFileBuffers(HandleOf(fd_))) {
    error = ::GetLastError();
  }
  if (::_close(fd_) != 0 && error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
  fd_ = -1;
  // The file was hidden only while it was incomplete.
  const DWORD attributes = ::GetFileAttributesW(temporary.c_str());
  if (error == ERROR_SUCCESS && attributes != INVALID_FILE_ATTRIBUTES &&
      !::SetFileAttributesW(temporary.c_str(), attributes & ~FILE_ATTRIBUTE_HIDDEN)) {
    error = ::GetLastError();
  }
  bool replaced = false;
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
