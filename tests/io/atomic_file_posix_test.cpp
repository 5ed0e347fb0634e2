// The POSIX side of AtomicFile where targets and folders are odd: devices,
// pipes and sockets, a folder without unnamed files (a FUSE mount), a system
// without /proc, names as long as a folder allows, a power loss (the syncs),
// and a signal that ends the process while a hidden file exists.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/test_files.h"
#include "io/atomic_file.h"

// Every fsync of this test program, seen on its way to the system: whether it
// was a folder, and what the watched target held at that moment.
struct SyncSeen {
  bool folder = false;
  std::string data;    // the synced file's content
  std::string target;  // the watched target's content then
};
static std::vector<SyncSeen>* syncsSeen = nullptr;
static std::filesystem::path watchedTarget;

extern "C" int fsync(int fd) {
  if (syncsSeen != nullptr) {
    struct stat info {};
    ::fstat(fd, &info);
    SyncSeen seen;
    seen.folder = S_ISDIR(info.st_mode);
    if (!seen.folder) {
      seen.data = quernel::test::ScratchFolder::Read("/proc/self/fd/" + std::to_string(fd));
    }
    seen.target = quernel::test::ScratchFolder::Read(watchedTarget);
    syncsSeen->push_back(seen);
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace quernel {
namespace {

using test::ScratchFolder;

std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

bool IsRoot() { return ::geteuid() == 0; }

// A folder on a file system without unnamed files (O_TMPFILE), as NFS, SMB and
// FUSE are: a bindfs mount of a scratch folder. Needs root and bindfs.
class HiddenFileFolder {
 public:
  HiddenFileFolder() : mount_(scratch_ / "mount") {
    if (!IsRoot()) {
      unavailable_ = "needs root to mount a FUSE file system";
      return;
    }
    if (std::system("command -v bindfs >/dev/null") != 0) {
      unavailable_ = "needs bindfs (scripts/install-deps installs it)";
      return;
    }
    std::filesystem::create_directory(scratch_ / "under");
    std::filesystem::create_directory(mount_);
    const std::string command = "bindfs " + (scratch_ / "under").string() + " " + mount_.string();
    if (std::system(command.c_str()) != 0) {
      unavailable_ = "bindfs could not mount (no /dev/fuse?)";
      return;
    }
    mounted_ = true;
    const int fd = ::open(mount_.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd >= 0) {
      ::close(fd);
      unavailable_ = "this bindfs has unnamed files";
    }
  }
  ~HiddenFileFolder() {
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
  }

  const std::optional<std::string>& unavailable() const { return unavailable_; }
  const std::filesystem::path& path() const { return mount_; }

 private:
  ScratchFolder scratch_;
  std::filesystem::path mount_;
  bool mounted_ = false;
  std::optional<std::string> unavailable_;
};

// Each test runs in a plain folder (unnamed files) and in a FUSE folder (hidden files).
class AtomicFileFolders : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      fuse_.emplace();
      if (fuse_->unavailable()) GTEST_SKIP() << *fuse_->unavailable();
    }
  }
  std::filesystem::path Folder() const { return fuse_ ? fuse_->path() : plain_.path(); }

 private:
  ScratchFolder plain_;
  std::optional<HiddenFileFolder> fuse_;
};

INSTANTIATE_TEST_SUITE_P(Kinds, AtomicFileFolders, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "HiddenFile" : "UnnamedFile");
                         });

TEST_P(AtomicFileFolders, AReplacedFileIsSyncedBeforeItTakesTheNameAndTheFolderAfter) {
  const auto target = Folder() / "out.dxf";
  WriteFileAtomically(target, "old");
  std::vector<SyncSeen> seen;
  watchedTarget = target;
  syncsSeen = &seen;
  WriteFileAtomically(target, "new drawing");
  syncsSeen = nullptr;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].folder);
  EXPECT_EQ(seen[0].data, "new drawing");
  EXPECT_EQ(seen[0].target, "old") << "synced only after it took the name";
  EXPECT_TRUE(seen[1].folder);
  EXPECT_EQ(seen[1].target, "new drawing");
  EXPECT_EQ(ScratchFolder::Read(target), "new drawing");
}

TEST_P(AtomicFileFolders, ANewFileIsNotSynced) {
  std::vector<SyncSeen> seen;
  watchedTarget = Folder() / "new.dxf";
  syncsSeen = &seen;
  WriteFileAtomically(Folder() / "new.dxf", "drawing");
  syncsSeen = nullptr;
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(ScratchFolder::Read(Folder() / "new.dxf"), "drawing");
}

TEST_P(AtomicFileFolders, ANameAsLongAsTheFolderAllowsIsWrittenAndReplaced) {
  for (const std::size_t length : {243u, 244u, 255u}) {
    const auto target = Folder() / (std::string(length - 4, 'n') + ".dxf");
    WriteFileAtomically(target, "first");
    WriteFileAtomically(target, "second");
    EXPECT_EQ(ScratchFolder::Read(target), "second") << length;
    EXPECT_EQ(NamesIn(Folder()), std::set<std::string>{target.filename()}) << length;
    std::filesystem::remove(target);
  }
}

// A link is followed: the file it names gets the new content and the link stays.
TEST_P(AtomicFileFolders, ALinkStaysALink) {
  WriteFileAtomically(Folder() / "real.dxf", "old");
  std::filesystem::create_symlink("real.dxf", Folder() / "link.dxf");
  WriteFileAtomically(Folder() / "link.dxf", "new");
  EXPECT_TRUE(std::filesystem::is_symlink(Folder() / "link.dxf"));
  EXPECT_EQ(ScratchFolder::Read(Folder() / "real.dxf"), "new");
  EXPECT_EQ(NamesIn(Folder()), (std::set<std::string>{"link.dxf", "real.dxf"}));
}

// A signal that ends the process at any moment of a write leaves the old file
// or the new one under the target's name, and no hidden file: a child process
// replaces two files over and over, on two threads, until it is killed.
TEST_P(AtomicFileFolders, ASignalLeavesNoHiddenFile) {
  const std::string old = "old";
  const std::string fresh(200000, 'n');
  const std::set<std::string> targets = {"a.dxf", "b.dxf"};
  std::mt19937 random(12345);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int kills = 0;
  for (int round = 0; round < 40 && std::chrono::steady_clock::now() < deadline; ++round) {
    for (const std::string& name : targets) WriteFileAtomically(Folder() / name, old);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      std::vector<std::thread> writers;
      for (const std::string& name : targets) {
        writers.emplace_back([&, name] {
          for (;;) WriteFileAtomically(Folder() / name, fresh);
        });
      }
      ::write(ready[1], "r", 1);
      for (std::thread& writer : writers) writer.join();
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    const int signal = round % 2 == 0 ? SIGTERM : SIGINT;
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
    EXPECT_EQ(WTERMSIG(status), signal);
    ++kills;
    ASSERT_EQ(NamesIn(Folder()), targets) << "round " << round;
    for (const std::string& name : targets) {
      const std::string content = ScratchFolder::Read(Folder() / name);
      EXPECT_TRUE(content == old || content == fresh) << name << " holds " << content.size() << " bytes";
    }
  }
  EXPECT_GE(kills, 10);
}

TEST(AtomicFileTargets, AHiddenFileGetsTheModeOfANewFile) {
  HiddenFileFolder folder;
  if (folder.unavailable()) GTEST_SKIP() << *folder.unavailable();
  const mode_t previous = ::umask(027);
  WriteFileAtomically(folder.path() / "out.dxf", "x");
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat((folder.path() / "out.dxf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Whatever is written reaches the reader of a pipe, and the pipe stays one.
TEST(AtomicFileTargets, APipeGetsTheDocument) {
  ScratchFolder folder;
  const auto pipe = folder / "pipe.dxf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string document(300000, 'd');  // more than the pipe holds
  std::thread writer([&] {
    try {
      WriteFileAtomically(pipe, document);
    } catch (const WriteError&) {
    }
  });
  std::string received;
  bool writerSeen = false;
  for (;;) {
    pollfd wait{reader, POLLIN, 0};
    if (::poll(&wait, 1, 5000) <= 0) break;  // nothing for five seconds: the writer went elsewhere
    char buffer[65536];
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    if (got > 0) {
      received.append(buffer, static_cast<std::size_t>(got));
      writerSeen = true;
    } else if (got == 0 && writerSeen) {
      break;  // the writer closed the pipe
    }
  }
  writer.join();
  ::close(reader);
  EXPECT_EQ(received.size(), document.size());
  EXPECT_TRUE(received == document);
  struct stat info {};
  ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(NamesIn(folder.path()), std::set<std::string>{"pipe.dxf"});
}

TEST(AtomicFileTargets, ASocketsListenerGetsTheDocument) {
  ScratchFolder folder;
  const auto path = folder / "socket.dxf";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  std::string received;
  std::thread reader([&] {
    pollfd wait{listener, POLLIN, 0};
    if (::poll(&wait, 1, 5000) <= 0) return;
    const int connection = ::accept(listener, nullptr, nullptr);
    char buffer[65536];
    for (ssize_t got; (got = ::read(connection, buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(connection);
  });
  const std::string document(300000, 's');
  EXPECT_NO_THROW(WriteFileAtomically(path, document));
  reader.join();
  ::close(listener);
  EXPECT_TRUE(received == document) << received.size() << " bytes received";
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
}

// Device nodes are written as they are, never replaced; a failed write into
// one is an error.
TEST(AtomicFileTargets, ADeviceIsWrittenAndStaysADevice) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to make device nodes";
  struct Case {
    const char* name;
    unsigned minor;  // of the memory devices, major 1
    const char* error;
  };
  const Case cases[] = {{"null", 3, nullptr}, {"full", 7, "No space left on device"}};
  ScratchFolder folder;
  for (const Case& device : cases) {
    SCOPED_TRACE(device.name);
    const auto node = folder / device.name;
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, device.minor)), 0);
    try {
      WriteFileAtomically(node, std::string(20000, 'x'));
      EXPECT_EQ(device.error, nullptr) << "the write did not fail";
    } catch (const WriteError& error) {
      ASSERT_NE(device.error, nullptr) << error.what();
      EXPECT_STREQ(error.what(), device.error);
    }
    struct stat info {};
    ASSERT_EQ(::lstat(node.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_rdev, makedev(1, device.minor));
  }
  EXPECT_EQ(NamesIn(folder.path()), (std::set<std::string>{"full", "null"}));
}

// Without /proc an unnamed file could never get a name: the hidden file takes
// its place. Run in a child process with a mount namespace of its own, from
// which /proc is unmounted.
TEST(AtomicFileTargets, WithoutProcAHiddenFileIsUsed) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to unmount /proc in a namespace of its own";
  ScratchFolder folder;
  folder.Write("old.dxf", "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::umount2("/proc", MNT_DETACH) != 0 || ::access("/proc/self/fd", F_OK) == 0) {
      ::_exit(10);
    }
    try {
      WriteFileAtomically(folder / "new.dxf", "new");
      WriteFileAtomically(folder / "old.dxf", "replaced");
    } catch (const WriteError&) {
      ::_exit(11);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "no mount namespace to unmount /proc in";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a write failed without /proc";
  EXPECT_EQ(ScratchFolder::Read(folder / "new.dxf"), "new");
  EXPECT_EQ(ScratchFolder::Read(folder / "old.dxf"), "replaced");
  EXPECT_EQ(NamesIn(folder.path()), (std::set<std::string>{"new.dxf", "old.dxf"}));
}

}  // namespace
}  // namespace quernel
