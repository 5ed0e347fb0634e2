/*
 * Checks that a target file is replaced whole or left as it was, both through the single call
 * WriteFileAtomically and through AtomicFile, where Write gathers pieces and Commit puts them in
 * place. The tests work in scratch folders of their own and read the target back. Several also
 * count the folder's entries, so that a temporary file left beside the target shows as one too
 * many. Failures must arrive as WriteError.
 */
#include "io/atomic_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "io/windows_text.h"
#else
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

#include "core/test_files.h"

namespace quernel {
namespace {

using test::ScratchFolder;

// Counts folders as well as files, one level deep; the iterator itself skips the dot entries.
std::size_t FilesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

TEST(WriteFileAtomically, CreatesAndReplaces) {
  ScratchFolder folder;
  const auto target = folder / "out.dxf";
  WriteFileAtomically(target, "first");
  EXPECT_EQ(ScratchFolder::Read(target), "first");
  // The length is given because a plain literal would end at the NUL: 6 letters, NUL, CR and LF
  // make 9.
  WriteFileAtomically(target, std::string("second\0\r\n", 9));
  EXPECT_EQ(ScratchFolder::Read(target), std::string("second\0\r\n", 9));
  EXPECT_EQ(FilesIn(folder.path()), 1u) << "a temporary file was left behind";
}

#ifndef _WIN32  // the umask is POSIX's
TEST(WriteFileAtomically, GivesTheFileTheModeOfANewFile) {
  ScratchFolder folder;
  // A new file asks for 0666, and 0666 without the bits of 027 is 0640. The umask belongs to the
  // whole process, so it is put back before any check can leave the test.
  const mode_t previous = ::umask(027);
  WriteFileAtomically(folder / "out.dxf", "x");
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat((folder / "out.dxf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}
#endif

TEST(WriteFileAtomically, AMissingFolderIsReported) {
  ScratchFolder folder;
  try {
    WriteFileAtomically(folder / "no" / "out.dxf", "x");
    FAIL() << "wrote into a missing folder";
  } catch (const WriteError& error) {
#ifdef _WIN32
    EXPECT_EQ(error.what(), SystemMessage(ERROR_PATH_NOT_FOUND));
#else
    EXPECT_STREQ(error.what(), "No such file or directory");
#endif
  }
}

#ifndef _WIN32  // the file size limit is POSIX's
// A write that fails halfway (here: the file size limit, as a full disk would)
// leaves the old file whole and no temporary file.
TEST(WriteFileAtomically, AFailedWriteKeepsTheOldFile) {
  ScratchFolder folder;
  const auto target = folder.Write("out.dxf", "the good drawing");
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  // Only the soft limit is lowered, so that it can be raised again afterwards. The 100000 bytes
  // pass 4096, so the write fails partway.
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  bool failed = false;
  try {
    WriteFileAtomically(target, std::string(100000, 'x'));
  } catch (const WriteError& error) {
    failed = true;
    EXPECT_STREQ(error.what(), "File too large");
  }
  ::setrlimit(RLIMIT_FSIZE, &previous);
  EXPECT_TRUE(failed);
  EXPECT_EQ(ScratchFolder::Read(target), "the good drawing");
  EXPECT_EQ(FilesIn(folder.path()), 1u);
}
#endif

TEST(WriteFileAtomically, ATargetThatIsAFolderIsReported) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "out.dxf");
  EXPECT_THROW(WriteFileAtomically(folder / "out.dxf", "x"), WriteError);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "out.dxf"));
  // The one entry is the folder out.dxf itself.
  EXPECT_EQ(FilesIn(folder.path()), 1u);
}

}  // namespace
}  // namespace quernel

namespace quernel {
namespace {

TEST(AtomicFile, LeavesNothingUnlessCommitted) {
  ScratchFolder folder;
  const auto target = folder.Write("out.dxf", "old");
  {
    // The block ends the object's life without a Commit, and that alone must discard what was
    // written.
    AtomicFile file(target);
    file.Write("new, but never committed");
  }
  EXPECT_EQ(ScratchFolder::Read(target), "old");
  EXPECT_EQ(FilesIn(folder.path()), 1u);
  {
    AtomicFile file(folder / "fresh.dxf");
    file.Write("partly");
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "fresh.dxf"));
  EXPECT_EQ(FilesIn(folder.path()), 1u);
}

TEST(AtomicFile, WritesInPiecesAndReplaces) {
  ScratchFolder folder;
  const auto target = folder.Write("out.dxf", "old");
  AtomicFile file(target);
  file.Write("one ");
  file.Write("two");
  EXPECT_EQ(ScratchFolder::Read(target), "old") << "the target changes only on commit";
  file.Commit();
  EXPECT_EQ(ScratchFolder::Read(target), "one two");
  EXPECT_EQ(FilesIn(folder.path()), 1u);
}

}  // namespace
}  // namespace quernel
