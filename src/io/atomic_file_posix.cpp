#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "io/atomic_file.h"

namespace quernel {

namespace {

[[noreturn]] void Fail(int error) { throw WriteError(std::strerror(error)); }

constexpr mode_t kNewFileMode = 0666;  // less the umask, as for any new file

// --- Hidden names that a signal removes ---
//
// A hidden file exists from its creation (or, for an unnamed file, from its
// link) to its rename. A signal that ends the process in between would leave
// it behind, so a handler removes it first. The handler cannot reach the
// AtomicFile that made the name, and a signal's disposition belongs to the
// whole process: so the list of names is process-wide. It holds a name only
// while a file is being written, and nothing else in the program depends on it.
//
// The handler may run on any thread at any moment, also while another thread
// changes the list, so nothing here takes a lock: an entry is claimed by
// compare-and-swap, its fields are atomic, and a generation count in its state
// tells the handler whether the fields it read belong together. Blocks of
// entries are added when all are taken and never freed, so every block the
// handler reaches stays valid.

enum EntryKind : std::uint32_t {
  kFree = 0,
  kBusy = 1,   // its owner is making the name, with the ending signals blocked
  kNamed = 2,  // the name may exist in the folder
};

struct HiddenEntry {
  std::atomic<std::uint32_t> state{0};  // generation << 2 | kind
  std::atomic<const void*> owner{nullptr};
  std::atomic<int> folder{-1};
  std::atomic<std::uint64_t> name[2]{};  // the name's bytes, padded with zeros

  // Sequentially consistent, as the handler's loads: see AwaitNoEnd.
  void Become(EntryKind kind) {
    const std::uint32_t now = state.load(std::memory_order_relaxed);
    state.store((((now >> 2) + 1) << 2) | kind);
  }
  void SetName(const std::string& text) {
    std::uint64_t words[2] = {0, 0};
    std::memcpy(words, text.data(), std::min(text.size(), sizeof words - 1));
    name[0].store(words[0], std::memory_order_relaxed);
    name[1].store(words[1], std::memory_order_relaxed);
  }
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
              std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<const void*>::is_always_lock_free);

struct HiddenBlock {
  HiddenEntry entries[64];
  std::atomic<HiddenBlock*> next{nullptr};
};

constinit HiddenBlock hiddenNames;

// Set by a handler that is about to end the process: from then on no thread
// makes a new hidden name, since the handler may have passed its entry.
constinit std::atomic<bool> ending{false};

constexpr std::uint32_t KindOf(std::uint32_t state) { return state & 3; }

HiddenEntry& ClaimFree(const void* owner, int folder) {
  for (HiddenBlock* block = &hiddenNames;;) {
    for (HiddenEntry& entry : block->entries) {
      std::uint32_t now = entry.state.load(std::memory_order_relaxed);
      if (KindOf(now) != kFree) continue;
      if (entry.state.compare_exchange_strong(now, (((now >> 2) + 1) << 2) | kBusy)) {
        entry.owner.store(owner, std::memory_order_relaxed);
        entry.folder.store(folder, std::memory_order_relaxed);
        return entry;
      }
    }
    HiddenBlock* next = block->next.load(std::memory_order_acquire);
    if (next == nullptr) {
      auto* fresh = new HiddenBlock;
      if (block->next.compare_exchange_strong(next, fresh, std::memory_order_acq_rel)) {
        next = fresh;
      } else {
        delete fresh;  // another thread added one first
      }
    }
    block = next;
  }
}

void Release(HiddenEntry& entry) {
  entry.owner.store(nullptr, std::memory_order_relaxed);
  entry.Become(kFree);
}

// Called with the entry just made busy and the ending signals blocked. In a
// process that a signal is ending no hidden name is made or renamed any more
// (the handler may have passed or removed it): the entry gets back its kind
// before (kFree or kNamed), for the handler to see, and the thread waits here
// for the end. The entry's store and this load, and the handler's store of
// `ending` and its loads of the entries, are sequentially consistent: either
// this thread sees `ending`, or the handler sees the entry busy and waits.
void AwaitNoEnd(HiddenEntry& entry, EntryKind before) {
  if (!ending.load()) return;
  if (before == kFree) entry.owner.store(nullptr, std::memory_order_relaxed);
  entry.Become(before);
  for (;;) ::pause();  // the signals are blocked: this thread ends with the process
}

// An entry of owner's, busy; the caller holds the ending signals blocked.
HiddenEntry& Claim(const void* owner, int folder) {
  HiddenEntry& entry = ClaimFree(owner, folder);
  AwaitNoEnd(entry, kFree);
  return entry;
}

HiddenEntry* EntryOf(const void* owner) {
  for (HiddenBlock* block = &hiddenNames; block; block = block->next.load(std::memory_order_acquire)) {
    for (HiddenEntry& entry : block->entries) {
      if (entry.owner.load(std::memory_order_relaxed) == owner &&
          KindOf(entry.state.load(std::memory_order_relaxed)) != kFree) {
        return &entry;
      }
    }
  }
  return nullptr;
}

void ReleaseEntryOf(const void* owner) {
  if (HiddenEntry* entry = EntryOf(owner)) Release(*entry);
}

// From here to the handler's end only async-signal-safe calls.
void RemoveHiddenFiles() {
  constexpr int kPatience = 2000;  // times 1 ms: how long a busy entry is waited for
  int waited = 0;
  for (HiddenBlock* block = &hiddenNames; block; block = block->next.load(std::memory_order_acquire)) {
    for (HiddenEntry& entry : block->entries) {
      for (;;) {
        const std::uint32_t before = entry.state.load();
        if (KindOf(before) == kBusy && waited < kPatience) {
          // Its owner is between two system calls with the signals blocked
          // (a link and the rename): it soon is done.
          const timespec tick{0, 1000000};
          ::nanosleep(&tick, nullptr);
          ++waited;
          continue;
        }
        if (KindOf(before) != kNamed) break;
        const int folder = entry.folder.load(std::memory_order_relaxed);
        const std::uint64_t words[2] = {entry.name[0].load(std::memory_order_relaxed),
                                        entry.name[1].load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (entry.state.load(std::memory_order_relaxed) != before) continue;  // changed while read
        char name[sizeof words];
        std::memcpy(name, words, sizeof words);
        name[sizeof name - 1] = '\0';
        ::unlinkat(folder, name, 0);
        break;
      }
    }
  }
}

// The signals whose default action ends the process and that a user, the
// system or a full pipe sends during a long write.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXCPU, SIGXFSZ};

struct sigaction previousActions[NSIG];  // written once, before the handler is installed

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

void OnEndingSignal(int number, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const struct sigaction& previous = previousActions[number];
  const bool ends = (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL;
  if (ends) ending.store(true);
  RemoveHiddenFiles();
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    previous.sa_sigaction(number, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(number);
  } else {
    // The default action, so that the process ends as the signal says.
    struct sigaction reset {};
    reset.sa_handler = SIG_DFL;
    sigemptyset(&reset.sa_mask);
    ::sigaction(number, &reset, nullptr);
    ::raise(number);  // delivered when the handler returns and the signal is unblocked
  }
  errno = savedErrno;
}

// Once per process, before the first hidden name is made. A signal the
// process ignores stays ignored; a handler already set is called after the
// names are removed.
void InstallSignalCleanup() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = OnEndingSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    action.sa_mask = EndingSignals();
    for (int signal : kEndingSignals) {
      struct sigaction previous {};
      if (::sigaction(signal, nullptr, &previous) != 0) continue;
      if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
      previousActions[signal] = previous;
      ::sigaction(signal, &action, nullptr);
    }
  });
}

// Blocks the ending signals on this thread while a name is made: a signal
// taken on another thread meanwhile waits for the entry to leave kBusy, and
// one meant for this thread waits here.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = EndingSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A short name, so that the target's own name may be as long as the folder
// allows: ".q" and ten random letters or digits.
std::string HiddenName() {
  constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned char bytes[10];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No random source yet (early boot): a counter, the clock and the process
    // id, mixed. A name that exists is skipped anyway.
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x = counter.fetch_add(1) ^ static_cast<std::uint64_t>(::getpid()) << 40 ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned char& byte : bytes) {
      x += 0x9E3779B97F4A7C15ULL;
      std::uint64_t z = x;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      byte = static_cast<unsigned char>(z ^ (z >> 31));
    }
  }
  std::string name = ".q";
  for (unsigned char byte : bytes) name += kAlphabet[byte % 36];
  return name;
}

std::string DescriptorPath(int fd) { return std::string("/proc/self/fd/").append(std::to_string(fd)); }

// The folder every later call names its files in. A folder that may be
// written but not read is opened as a path only, and then cannot be synced.
int OpenFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail(errno);
  return fd;
}

// The folder's entries reach the disk, so that a name that now stands for
// the new file still does after a power loss. Some file systems cannot sync a
// folder; that is no failure of ours.
void SyncFolder(int folder) {
  if (::fsync(folder) == 0) return;
  if (errno == EBADF || errno == EINVAL || errno == EROFS || errno == ENOTSUP || errno == EOPNOTSUPP) return;
  Fail(errno);
}

// A socket's listener takes the document as a stream.
int ConnectSocket(const std::filesystem::path& target) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = target.native();
  if (text.size() >= sizeof address.sun_path) Fail(ENAMETOOLONG);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail(errno);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    Fail(error);
  }
  return fd;
}

// A device, a pipe or a socket is written as it is, as cp writes it: replaced
// by a regular file it would be lost (a device node) or never reach its
// reader (a pipe). So is a file reached only through a descriptor link.
int OpenDirect(const std::filesystem::path& target, mode_t type) {
  if (S_ISSOCK(type)) return ConnectSocket(target);
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (S_ISREG(type) ? O_TRUNC : 0);
  for (;;) {
    const int fd = ::open(target.c_str(), flags);  // a pipe waits here for its reader
    if (fd >= 0) return fd;
    if (errno != EINTR) Fail(errno);
  }
}

bool IsSymbolicLink(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The path that a link names, read as it is written in the link.
std::filesystem::path LinkText(const std::filesystem::path& link) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
    if (length < 0) Fail(errno);
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// Where a link that names no existing file leads: its file is made there,
// and the link (and any link it names in turn) stays. The system's own bound
// on a chain of links makes a longer one, or a loop, an error.
std::filesystem::path DanglingLinkEnd(std::filesystem::path path) {
  constexpr int kMostLinks = 40;
  for (int links = 0;; ++links) {
    if (!IsSymbolicLink(path)) return path;
    if (links == kMostLinks) Fail(ELOOP);
    const std::filesystem::path text = LinkText(path);
    path = text.is_absolute() ? text : path.parent_path() / text;
  }
}

// No one may write the file (root, who may write anything, included), or
// this user may not: cp does not replace it either.
bool IsReadOnly(const std::filesystem::path& path, const struct stat& info) {
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// The owner and group of the replaced file where this process may give them
// (root; any user his own groups), then its permission bits. Set-user and
// set-group bits stay only with the owner they were set for.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  mode_t mode = old.st_mode & 07777;
  const uid_t user = ::geteuid();
  bool owned = old.st_uid == user;
  if (user == 0) {
    owned = ::fchown(fd, old.st_uid, old.st_gid) == 0;
  } else if (owned && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    owned = false;
  }
  if (!owned) mode &= ~(S_ISUID | S_ISGID);
  if (::fchmod(fd, mode) != 0) Fail(errno);
}

// Bytes that a call fills, asked for with a size that may have grown
// meanwhile (ERANGE): the extended attributes' names and values.
template <typename Call>
std::string Filled(Call call) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const ssize_t got = call(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    if (errno != ERANGE) return {};
  }
}

// What the user set on a file: a user attribute or an ACL, which the file
// system stores as attributes too, so that copying them copies the ACL whole.
bool IsUsersAttribute(std::string_view name) {
  return name.rfind("user.", 0) == 0 || name.rfind("system.posix_acl_", 0) == 0;
}

// The extended attributes of the replaced file, ACLs included, onto the new
// one. An attribute of the system's (a security label) that this process
// may not set stays as the system gives it to a new file.
void KeepExtendedAttributes(int fd, const std::filesystem::path& from) {
  const char* path = from.c_str();
  errno = 0;
  const std::string names =
      Filled([path](char* buffer, std::size_t size) { return ::llistxattr(path, buffer, size); });
  if (names.empty() && errno != 0 && errno != ENOTSUP && errno != ENODATA) Fail(errno);
  for (std::size_t start = 0; start < names.size();) {
    const std::string name = names.c_str() + start;
    start += name.size() + 1;
    errno = 0;
    const std::string value = Filled([path, &name](char* buffer, std::size_t size) {
      return ::lgetxattr(path, name.c_str(), buffer, size);
    });
    if (errno != 0 && errno != ERANGE) {
      if (errno == ENODATA) continue;  // removed meanwhile
      if (!IsUsersAttribute(name) && (errno == EPERM || errno == EACCES || errno == ENOTSUP)) continue;
      Fail(errno);
    }
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0) continue;
    if (!IsUsersAttribute(name) && (errno == EPERM || errno == EACCES || errno == ENOTSUP)) continue;
    Fail(errno);
  }
}

}  // namespace

AtomicFile::AtomicFile(const std::filesystem::path& target, bool replaceReadOnly) : target_(target) {
  try {
    struct stat info {};
    bool exists = ::stat(target_.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) Fail(errno);  // a loop of links, a name too long
    if (exists && IsSymbolicLink(target_)) {
      // A link is followed, so that it stays and names the new file. A link
      // that names no path (a descriptor of /proc) is written through.
      char* real = ::realpath(target_.c_str(), nullptr);
      if (real == nullptr) {
        if (errno == ENAMETOOLONG) Fail(errno);  // a file with a path, too long to spell
        if (S_ISDIR(info.st_mode)) Fail(EISDIR);
        direct_ = true;
        fd_ = OpenDirect(target_, info.st_mode);
        return;
      }
      target_ = real;
      std::free(real);
    } else if (!exists) {
      target_ = DanglingLinkEnd(target_);
    }
    if (exists && S_ISDIR(info.st_mode)) Fail(EISDIR);
    if (exists && !S_ISREG(info.st_mode)) {
      direct_ = true;
      fd_ = OpenDirect(target_, info.st_mode);
      return;
    }
    if (target_.filename().empty()) Fail(EISDIR);  // "folder/"
    if (exists && !replaceReadOnly && IsReadOnly(target_, info)) throw ReadOnlyTarget(std::strerror(EACCES));
    folder_ = OpenFolder(target_.has_parent_path() ? target_.parent_path() : ".");
    OpenNewFile();
    if (exists) {
      KeepOwnerAndMode(fd_, info);
      KeepExtendedAttributes(fd_, target_);
    }
  } catch (const WriteError&) {
    Abandon();
    throw;
  }
}

// An unnamed file in the target's folder, or a hidden one.
void AtomicFile::OpenNewFile() {
#ifdef O_TMPFILE
  // An unnamed file: it gets a name only when it is complete, and vanishes by
  // itself if the program stops before that. Its name is given through
  // /proc; without /proc it could never get one.
  fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  if (fd_ >= 0) {
    if (::access(DescriptorPath(fd_).c_str(), F_OK) == 0) return;
    ::close(fd_);
    fd_ = -1;
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    Fail(errno);
  }
#endif
  // A hidden file, named for the signal handler before it exists.
  InstallSignalCleanup();
  for (int attempt = 0;; ++attempt) {
    const std::string name = HiddenName();
    int error = 0;
    {
      SignalsHeld held;
      HiddenEntry& entry = Claim(this, folder_);
      entry.SetName(name);
      fd_ = ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
      error = errno;
      if (fd_ >= 0) {
        entry.Become(kNamed);
      } else {
        Release(entry);
      }
    }
    if (fd_ >= 0) {
      temporary_ = name;
      return;
    }
    if (error != EEXIST || attempt == 100) Fail(error);
  }
}

AtomicFile::~AtomicFile() { Abandon(); }

void AtomicFile::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlinkat(folder_, temporary_.c_str(), 0);
    ReleaseEntryOf(this);
    temporary_.clear();
  }
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

void AtomicFile::Write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd_, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      Abandon();
      Fail(error);
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Gives the unnamed file the target's name: directly where the target does not
// exist yet, else under a hidden name that is then renamed over the target.
void AtomicFile::LinkOverTarget() {
  const std::string self = DescriptorPath(fd_);
  const std::string name = target_.filename().string();
  if (::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
  if (errno != EEXIST) Fail(errno);
  // It replaces a file: the data reaches the disk before it takes the name,
  // so that after a power loss the name holds the old file or the new one.
  // A new file is not synced: nothing that existed can be lost.
  if (::fsync(fd_) != 0) Fail(errno);
  InstallSignalCleanup();
  int error = 0;
  {
    // Link and rename are one step for a signal: its handler waits for both.
    SignalsHeld held;
    HiddenEntry& entry = Claim(this, folder_);
    std::string hidden;
    for (int attempt = 0;; ++attempt) {
      hidden = HiddenName();
      entry.SetName(hidden);
      if (::linkat(AT_FDCWD, self.c_str(), folder_, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      error = errno;
      if (error != EEXIST || attempt == 100) break;
      error = 0;
    }
    if (error == 0 && ::renameat(folder_, hidden.c_str(), folder_, name.c_str()) != 0) {
      error = errno;
      ::unlinkat(folder_, hidden.c_str(), 0);
    }
    Release(entry);
  }
  if (error != 0) Fail(error);
  SyncFolder(folder_);
}

void AtomicFile::Commit() {
  try {
    if (direct_) {
      // Written as it came; nothing to rename.
    } else if (temporary_.empty()) {
      LinkOverTarget();
    } else {
      const std::string name = target_.filename().string();
      struct stat old {};
      const bool replaces = ::fstatat(folder_, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
      if (replaces && ::fsync(fd_) != 0) Fail(errno);
      // A network file system may report a failed write only at the close:
      // so the file is closed before it can replace the target.
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0) Fail(errno);
      int error = 0;
      {
        SignalsHeld held;
        HiddenEntry* entry = EntryOf(this);
        entry->Become(kBusy);
        AwaitNoEnd(*entry, kNamed);
        if (::renameat(folder_, temporary_.c_str(), folder_, name.c_str()) == 0) {
          Release(*entry);
          temporary_.clear();
        } else {
          error = errno;
          entry->Become(kNamed);
        }
      }
      if (error != 0) Fail(error);  // Abandon() removes the hidden file
      if (replaces) SyncFolder(folder_);
    }
  } catch (const WriteError&) {
    Abandon();
    throw;
  }
  const int fd = fd_;
  fd_ = -1;
  const int closed = fd >= 0 ? ::close(fd) : 0;
  const int error = errno;
  Abandon();  // the folder
  if (closed != 0) Fail(error);
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view data) {
  AtomicFile file(target);
  file.Write(data);
  file.Commit();
}

bool IsWrittenInPlace(const std::filesystem::path& target) {
  struct stat info;
  return ::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace quernel
