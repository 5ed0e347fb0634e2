// The Windows side of the io room: what a Windows file system and command
// line do differently from POSIX ones.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/test_files.h"
#include "io/arguments.h"
#include "io/atomic_file.h"
#include "io/utf8_path.h"
#include "io/windows_text.h"

namespace quernel {
namespace {

using test::ScratchFolder;

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(PathToUtf8(entry.path().filename()));
  }
  return names;
}

DWORD AttributesOf(const std::filesystem::path& file) { return ::GetFileAttributesW(file.c_str()); }

// Changes the current folder for one test.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST(AtomicFileOnWindows, WritesIntoAHiddenFileThatIsShownOnCommit) {
  ScratchFolder folder;
  AtomicFile file(folder / "out.dxf");
  file.Write("drawing");
  const std::vector<std::string> names = NamesIn(folder.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind(".out.dxf.", 0), 0u) << names[0];
  EXPECT_TRUE(AttributesOf(folder / names[0]) & FILE_ATTRIBUTE_HIDDEN);
  file.Commit();
  EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"out.dxf"});
  EXPECT_FALSE(AttributesOf(folder / "out.dxf") & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(ScratchFolder::Read(folder / "out.dxf"), "drawing");
}

// Replacing goes through ReplaceFileW, which Wine refuses a relative name
// without a backslash.
TEST(AtomicFileOnWindows, ReplacesTargetsNamedRelatively) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "sub");
  CurrentFolder here(folder.path());
  for (const char* target : {"out.dxf", "sub/out.dxf", "sub\\out.dxf", ".\\sub/../out.dxf"}) {
    SCOPED_TRACE(target);
    WriteFileAtomically(target, "first");
    WriteFileAtomically(target, std::string("second\0\r\n\x1a", 10));
    EXPECT_EQ(ScratchFolder::Read(target), std::string("second\0\r\n\x1a", 10));
  }
  EXPECT_EQ(NamesIn(folder.path()).size(), 2u);
  EXPECT_EQ(NamesIn(folder / "sub").size(), 1u);
}

// A target that another program holds open cannot be replaced: the old file
// stays, and the temporary file goes.
TEST(AtomicFileOnWindows, ATargetHeldOpenIsKept) {
  ScratchFolder folder;
  const auto target = folder.Write("out.dxf", "the good drawing");
  const HANDLE held =
      ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  bool failed = false;
  try {
    WriteFileAtomically(target, "new");
  } catch (const WriteError& error) {
    failed = true;
    EXPECT_NE(std::string(error.what()), "");
  }
  ::CloseHandle(held);
  EXPECT_TRUE(failed);
  EXPECT_EQ(ScratchFolder::Read(target), "the good drawing");
  // Only our own files count: Wine's ReplaceFileW leaves one of its own
  // (rf*.tmp) on this path, which Windows's does not.
  const std::vector<std::string> names = NamesIn(folder.path());
  EXPECT_EQ(std::count(names.begin(), names.end(), "out.dxf"), 1);
  for (const std::string& name : names) EXPECT_NE(name.rfind(".out.dxf.", 0), 0u) << name;
}

TEST(AtomicFileOnWindows, WritesUnderCyrillicNames) {
  ScratchFolder folder;
  const std::filesystem::path boards = folder.path() / PathFromUtf8("Платы");
  std::filesystem::create_directory(boards);
  const std::filesystem::path target = boards / PathFromUtf8("плата №1.dxf");
  WriteFileAtomically(target, "first");
  WriteFileAtomically(target, "second");
  EXPECT_EQ(NamesIn(boards), std::vector<std::string>{"плата №1.dxf"});
  EXPECT_EQ(ScratchFolder::Read(target), "second");
  EXPECT_EQ(target.wstring().substr(target.wstring().size() - 12),
            L"\u043f\u043b\u0430\u0442\u0430 \u21161.dxf");
}

TEST(SystemMessage, IsOneLineOfTheSystemsText) {
  const std::string message = SystemMessage(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
  EXPECT_NE(message.back(), ' ');
  EXPECT_EQ(SystemMessage(0xDEADu), "Windows error 57005");
}

TEST(Utf8Text, RoundTripsThroughUtf16) {
  const std::string text = "Платы \xE2\x84\x96 1, \xF0\x9F\x93\x90";  // a sign and a character beyond 16 bits
  EXPECT_EQ(WideFromUtf8(text).size(), 13u);
  EXPECT_EQ(Utf8FromWide(WideFromUtf8(text)), text);
  EXPECT_EQ(Utf8FromWide(L"a\xD800z"), "a\xEF\xBF\xBDz") << "a lone surrogate becomes U+FFFD";
}

class ExpandWildcardsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.plt", "B.PLT", "ab.plt", "a.plt.bak", "Плата.plt"}) {
      std::ofstream(folder_.path() / PathFromUtf8(name)) << "x";
    }
    std::filesystem::create_directory(folder_ / "d.plt");
    base_ = PathToUtf8(folder_.path());
  }

  ScratchFolder folder_;
  std::string base_;
};

TEST_F(ExpandWildcardsTest, MatchesFilesOfTheLastPartOfAPath) {
  const struct {
    std::string pattern;
    std::vector<std::string> files;  // under the folder, or none: the pattern stays
  } cases[] = {
      {"*.plt", {"a.plt", "ab.plt", "B.PLT", "Плата.plt"}},  // letter case aside, in name order
      {"*.PLT", {"a.plt", "ab.plt", "B.PLT", "Плата.plt"}},
      {"?.plt", {"a.plt", "B.PLT"}},
      {"*", {"a.plt", "a.plt.bak", "ab.plt", "B.PLT", "Плата.plt"}},  // no folders
      {"a*", {"a.plt", "a.plt.bak", "ab.plt"}},
      {"*.bak", {"a.plt.bak"}},
      {"пла*", {"Плата.plt"}},
      {"*т?.plt", {"Плата.plt"}},
      {"a?.plt", {"ab.plt"}},
      {"*.p", {}},
      {"x*.plt", {}},
      {"d*", {}},
      {"?", {}},
  };
  for (const auto& c : cases) {
    for (const std::string separator : {"\\", "/"}) {
      SCOPED_TRACE(c.pattern + " after " + separator);
      const std::string pattern = base_ + separator + c.pattern;
      std::vector<std::string> expected;
      for (const std::string& file : c.files) expected.push_back(base_ + separator + file);
      if (expected.empty()) expected.push_back(pattern);
      EXPECT_EQ(ExpandWildcards({pattern}), expected);
    }
  }
}

TEST_F(ExpandWildcardsTest, LeavesOtherArgumentsInTheirPlaces) {
  CurrentFolder here(folder_.path());
  const std::vector<std::string> expanded =
      ExpandWildcards({"b*", "missing.plt", "a.plt", "*.bak", "d.plt\\*", "s?b\\a.plt"});
  EXPECT_EQ(expanded, (std::vector<std::string>{"B.PLT", "missing.plt", "a.plt", "a.plt.bak", "d.plt\\*",
                                                "s?b\\a.plt"}));
}

}  // namespace
}  // namespace quernel
