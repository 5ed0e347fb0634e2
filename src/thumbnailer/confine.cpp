/*
 * Takes rights away from the running process in two stages. LimitResources lowers the kernel's
 * limits on address space and processor time; Confine then sets no_new_privs, lets Landlock deny
 * file system access, and loads a seccomp filter over the system calls. The output folder's
 * descriptor ties the last two together: Landlock grants rights beneath the directory it refers
 * to, while the filter compares its number with the arguments of calls. A step that fails says so
 * on standard error and the next one still runs, so none of them may rely on an earlier one having
 * worked.
 */
#include "thumbnailer/confine.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

// Rights of later kernels than the headers Debian 12 has.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
// These definitions only let the code compile with older headers. Whether the running kernel knows
// the rights is decided in Landlock by the ABI number.
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif

namespace quernel::thumbnailer {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro tested above, Clang answers through __has_feature. That test is nested
// because a preprocessor without __has_feature could not parse it in the same condition.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

void Say(const char* what) { std::fprintf(stderr, "quernel-thumbnailer: %s\n", what); }

// Takes the error as a positive errno value; callers pass it at once, before another call can
// change errno.
void SayWhy(const char* what, int error) {
  std::fprintf(stderr, "quernel-thumbnailer: %s (%s); going on without it\n", what, std::strerror(error));
}

// Every file system right the running kernel knows is handled, so denied
// but for the rule below.
bool Landlock(int folderFd) {
  // With the version flag, a null attribute and size 0 the call makes no ruleset but returns the
  // ABI number. It is -1, with errno set, where Landlock is missing or switched off. The C library
  // may have no wrappers for these calls, hence syscall.
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) {
    SayWhy("this kernel has no Landlock: the file system is not confined", errno);
    return false;
  }
  landlock_ruleset_attr ruleset{};
  ruleset.handled_access_fs =
      LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
      LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
      LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
      LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
      LANDLOCK_ACCESS_FS_MAKE_SYM;
  // A kernel refuses the whole ruleset when it holds a right it does not know, so later rights are
  // added by ABI number: ABI 3 gets REFER and TRUNCATE but not IOCTL_DEV.
  if (abi >= 2) ruleset.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) ruleset.handled_access_fs |= LANDLOCK_ACCESS_FS_TRUNCATE;
  if (abi >= 5) ruleset.handled_access_fs |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
  const int rules = static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
  if (rules < 0) {
    SayWhy("Landlock refused a ruleset: the file system is not confined", errno);
    return false;
  }
  // Renaming the new file over OUT removes one name of the folder and makes
  // another; a failed thumbnail removes its new file.
  landlock_path_beneath_attr folder{};
  // The grant holds for everything beneath the folder. Reading and writing are not in it, yet
  // descriptors opened earlier keep working, because Landlock checks the opening of a file and not
  // its later use.
  folder.allowed_access = LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG;
  folder.parent_fd = folderFd;
  // The ruleset is enforced only once its rule is in: enforced without it, it would also refuse
  // the rename that puts the thumbnail in place.
  bool confined = syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &folder, 0) == 0 &&
                  syscall(SYS_landlock_restrict_self, rules, 0) == 0;
  // Reported before close, which could overwrite errno.
  if (!confined) SayWhy("Landlock did not confine the file system", errno);
  // The restriction stays with the thread; only the descriptor that built it goes.
  close(rules);
  return confined;
}

// Denied with EACCES, so that what is refused fails as a denial and the
// thumbnailer ends with a message: every way to open or make a file, every
// socket, running a program, reaching another process, and the kernel's
// wider interfaces (io_uring would open files past this filter). Files are
// still looked at through the descriptors held (fstat), so stat calls stay.
constexpr const char* kDenied[] = {"open",
                                   "openat",
                                   "openat2",
                                   "creat",
                                   "open_by_handle_at",
                                   "name_to_handle_at",
                                   "open_tree",
                                   "fsopen",
                                   "fspick",
                                   "fsmount",
                                   "move_mount",
                                   "mount",
                                   "umount2",
                                   "mount_setattr",
                                   "pivot_root",
                                   "chroot",
                                   "chdir",
                                   "fchdir",
                                   "mknod",
                                   "mknodat",
                                   "mkdir",
                                   "mkdirat",
                                   "rmdir",
                                   "link",
                                   "linkat",
                                   "symlink",
                                   "symlinkat",
                                   "unlink",
                                   "rename",
                                   "access",
                                   "faccessat",
                                   "faccessat2",
                                   "readlink",
                                   "readlinkat",
                                   "stat",
                                   "lstat",
                                   "statfs",
                                   "getdents",
                                   "getdents64",
                                   "chmod",
                                   "fchmodat",
                                   "chown",
                                   "lchown",
                                   "fchownat",
                                   "truncate",
                                   "utime",
                                   "utimes",
                                   "futimesat",
                                   "utimensat",
                                   "setxattr",
                                   "lsetxattr",
                                   "removexattr",
                                   "lremovexattr",
                                   "inotify_init",
                                   "inotify_init1",
                                   "fanotify_init",
                                   "memfd_create",
                                   "memfd_secret",
                                   "uselib",
                                   "acct",
                                   "swapon",
                                   "swapoff",
                                   "quotactl",
                                   "socket",
                                   "socketpair",
                                   "connect",
                                   "bind",
                                   "listen",
                                   "accept",
                                   "accept4",
                                   "sendto",
                                   "sendmsg",
                                   "sendmmsg",
                                   "recvfrom",
                                   "recvmsg",
                                   "recvmmsg",
                                   "execve",
                                   "execveat",
                                   "process_vm_readv",
                                   "process_vm_writev",
                                   "pidfd_open",
                                   "pidfd_getfd",
                                   "pidfd_send_signal",
                                   "process_madvise",
                                   "kcmp",
                                   "unshare",
                                   "setns",
                                   "io_uring_setup",
                                   "io_uring_enter",
                                   "io_uring_register",
                                   "bpf",
                                   "perf_event_open",
                                   "userfaultfd",
                                   "keyctl",
                                   "add_key",
                                   "request_key",
                                   "kexec_load",
                                   "kexec_file_load",
                                   "init_module",
                                   "finit_module",
                                   "delete_module",
                                   "reboot",
                                   "iopl",
                                   "ioperm",
                                   "personality",
                                   "lookup_dcookie",
                                   "setuid",
                                   "setgid",
                                   "setreuid",
                                   "setregid",
                                   "setresuid",
                                   "setresgid",
                                   "setgroups",
                                   "sethostname",
                                   "setdomainname",
                                   "settimeofday",
                                   "clock_settime",
                                   "adjtimex",
                                   "syslog",
                                   "vhangup",
                                   "ptrace"};

bool Seccomp(int folderFd) {
  // A call that no rule below matches is allowed, so a system call has to be named here to be
  // refused.
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (!filter) {
    Say("no seccomp filter could be made; the system calls are not confined");
    return false;
  }
  // The kernel's own reason where it refuses the filter, not ECANCELED.
  seccomp_attr_set(filter, SCMP_FLTATR_API_SYSRAWRC, 1);
  // Returns 0 when the rule was added. The comparisons within one rule must all hold for it to
  // match, so alternatives need a rule each. Without args the call is refused whatever its
  // arguments.
  const auto deny = [&](int call, std::initializer_list<scmp_arg_cmp> args = {}) {
    return seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(EACCES), call, static_cast<unsigned>(args.size()),
                                  args.size() ? args.begin() : nullptr);
  };
  // Counts the rules that could not be added; a single one keeps the whole filter from being
  // loaded.
  int failed = 0;
  for (const char* name : kDenied) {
    // LeakSanitizer stops the threads by tracing them when the process ends.
    if (kSanitized && std::strcmp(name, "ptrace") == 0) continue;
    // Looked up by name at run time, so that a call this libseccomp has never heard of is skipped
    // instead of breaking the build. Such a name does not count as failed.
    const int call = seccomp_syscall_resolve_name(name);
    if (call != __NR_SCMP_ERROR && deny(call) != 0) ++failed;
  }
  // Files removed and renamed only in OUT's folder; signals only to itself;
  // threads, but no new namespaces for them. clone3 passes its flags in
  // memory that a filter cannot read: it is refused as unknown, and the C
  // library falls back to clone.
  const auto fd = static_cast<scmp_datum_t>(folderFd);
  // The number is fixed in the filter when it is built. Targets such as 0 or -1, which kill takes
  // for groups of processes, differ from it and are refused too.
  const auto self = static_cast<scmp_datum_t>(getpid());
  // Creating a thread sets none of these flags, so it passes the clone rules below.
  constexpr scmp_datum_t kNamespaces = CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER |
                                       CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWCGROUP;
  // The folder has to be given as this very descriptor: AT_FDCWD or a duplicate with another
  // number is refused.
  failed += deny(SCMP_SYS(unlinkat), {SCMP_A0(SCMP_CMP_NE, fd)}) != 0;
  failed += deny(SCMP_SYS(renameat), {SCMP_A0(SCMP_CMP_NE, fd)}) != 0;
  failed += deny(SCMP_SYS(renameat2), {SCMP_A0(SCMP_CMP_NE, fd)}) != 0;
  // Argument 0 is the folder of the old name, argument 2 that of the new one. They stand in
  // separate rules so that either one being wrong is enough; in one rule both would have to be.
  failed += deny(SCMP_SYS(renameat), {SCMP_A2(SCMP_CMP_NE, fd)}) != 0;
  failed += deny(SCMP_SYS(renameat2), {SCMP_A2(SCMP_CMP_NE, fd)}) != 0;
  // Nor two files of that folder swapped, nor a name whited out.
  failed += deny(SCMP_SYS(renameat2), {SCMP_A4(SCMP_CMP_NE, 0)}) != 0;
  // The first argument of both calls is a process id, so the process can still signal itself, as
  // raise does through tgkill in glibc.
  for (const int call : {SCMP_SYS(kill), SCMP_SYS(tgkill)})
    failed += deny(call, {SCMP_A0(SCMP_CMP_NE, self)}) != 0;
  // Takes a thread id and no process id, so there is nothing to compare with self: refused
  // altogether.
  failed += deny(SCMP_SYS(tkill)) != 0;
  // Walks through the 64 single bits until the shift drops the last one and leaves 0. Each
  // namespace flag gets its own rule, because a masked comparison with all of kNamespaces would
  // match only a call that sets all seven at once.
  for (scmp_datum_t flag = 1; flag != 0; flag <<= 1) {
    if (flag & kNamespaces) failed += deny(SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag)}) != 0;
  }
  // Keys typed into the terminal that stderr may be.
  for (const scmp_datum_t request : {scmp_datum_t{TIOCSTI}, scmp_datum_t{TIOCLINUX}}) {
    // Other ioctl requests still pass.
    failed += deny(SCMP_SYS(ioctl), {SCMP_A1(SCMP_CMP_EQ, request)}) != 0;
  }
  // Not through deny, whose EACCES glibc would take as final: it falls back to clone on ENOSYS
  // only, and starting a thread would fail.
  failed += seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) != 0;
  // All or nothing: with a rule missing the filter is given up and reported as EINVAL.
  const int loaded = failed == 0 ? seccomp_load(filter) : -EINVAL;
  // Frees the library's copy on both paths; a filter already loaded stays in the kernel.
  seccomp_release(filter);
  if (loaded != 0) {
    // libseccomp returns errors as negative errno values, so the sign is turned for strerror.
    SayWhy("the seccomp filter was not loaded: the system calls are not confined", -loaded);
    return false;
  }
  return true;
}

// Lowers the limit to soft and hard, never raising one set lower already.
void Lower(int resource, rlim_t soft, rlim_t hard, const char* what) {
  rlimit limit{};
  // If the present limit cannot be read it counts as unlimited, and the values asked for apply as
  // they are.
  if (getrlimit(resource, &limit) != 0) limit = {RLIM_INFINITY, RLIM_INFINITY};
  // An unprivileged process may lower its hard limit but not raise it again, so asking for more
  // than it has would fail.
  limit.rlim_max = std::min(limit.rlim_max, hard);
  // The soft limit may not pass the hard one, or setrlimit refuses both. With 5 seconds inherited
  // for each and 10 and 11 asked for, both stay at 5.
  limit.rlim_cur = std::min({limit.rlim_cur, soft, limit.rlim_max});
  if (setrlimit(resource, &limit) != 0) SayWhy(what, errno);
}

}  // namespace

void LimitResources() {
  // Soft and hard limit are the same here, so the process cannot raise its own soft limit later.
  if (!kSanitized)
    Lower(RLIMIT_AS, kLargestAddressSpace, kLargestAddressSpace, "the address space is not limited");
  // A sanitizer's build runs a few times slower: four times the time.
  constexpr unsigned seconds = kSanitized ? 4 * kLargestProcessorSeconds : kLargestProcessorSeconds;
  // The soft limit sends SIGXCPU, which main handles by removing the unfinished output file; the
  // second up to the hard limit leaves time for that. This gives 10 and 11 seconds, or 40 and 41
  // with a sanitizer.
  Lower(RLIMIT_CPU, seconds, seconds + 1, "the processor time is not limited");
}

// To be called once every file is open and before other threads start: both restrictions hold for
// the calling thread and those it creates afterwards, not for threads already running.
void Confine(int folderFd) {
  // Comes first, because without privileges the kernel accepts a Landlock restriction or a seccomp
  // filter only from a thread that has this set. It cannot be unset.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) SayWhy("no_new_privs was not set", errno);
  Landlock(folderFd);
  // folderFd must stay open under the same number until the output is in place, since the filter
  // knows the folder by that number alone.
  Seccomp(folderFd);
}

}  // namespace quernel::thumbnailer
