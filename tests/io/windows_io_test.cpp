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
#include "io/path_keys.h"
#include "io/utf8_path.h"
#include "io/windows_path.h"
#include "io/windows_text.h"

namespace quernel {
namespace {

using test::ScratchFolder;

// Listed by the system itself: std::filesystem misreads the \\?\ form.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  const HANDLE search = ::FindFirstFileW((folder.wstring() + L"\\*").c_str(), &entry);
  // A folder that cannot be listed gives the same empty list as a folder with nothing in it.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(Utf8FromWide(name));
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  // The order in which the system lists names depends on the file system; sorted by their UTF-8
  // bytes, they can be compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// For a missing file the result is INVALID_FILE_ATTRIBUTES, which has all bits set, so a test of a
// single bit reads as true.
DWORD AttributesOf(const std::filesystem::path& file) { return ::GetFileAttributesW(file.c_str()); }

// Changes the current folder for one test.
class CurrentFolder {
 public:
  // The old folder is saved in the initializer, before the body changes it. The current folder
  // belongs to the whole process, so relative names in the test resolve against the new one until
  // the destructor runs.
  explicit CurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // Declare this object after the ScratchFolder it enters: it is then destroyed first, and the
  // process has left the folder before the scratch object goes. Windows does not remove a folder
  // that is some process's current one.
  ~CurrentFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST(AtomicFileOnWindows, WritesIntoAHiddenFileThatIsShownOnCommit) {
  ScratchFolder folder;
  AtomicFile file(folder / "out.dxf");
  file.Write("drawing");
  // Listed between Write and Commit, the folder holds just the hidden file, and the target's name
  // does not exist yet.
  const std::vector<std::string> names = NamesIn(folder.path());
  ASSERT_EQ(names.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(names[0].rfind(".q", 0), 0u) << names[0];
  EXPECT_TRUE(AttributesOf(folder / names[0]) & FILE_ATTRIBUTE_HIDDEN);
  file.Commit();
  EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"out.dxf"});
  // The hidden attribute belongs to the file and would survive a plain rename, so it has to be
  // gone after the commit.
  EXPECT_FALSE(AttributesOf(folder / "out.dxf") & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(ScratchFolder::Read(folder / "out.dxf"), "drawing");
}

// Replacing goes through ReplaceFileW, which Wine refuses a relative name
// without a backslash.
TEST(AtomicFileOnWindows, ReplacesTargetsNamedRelatively) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "sub");
  CurrentFolder here(folder.path());
  // The first and last spellings name the same file in the scratch folder, and the middle two the
  // same one in sub.
  for (const char* target : {"out.dxf", "sub/out.dxf", "sub\\out.dxf", ".\\sub/../out.dxf"}) {
    SCOPED_TRACE(target);
    WriteFileAtomically(target, "first");
    // The second write finds the target there and so has to replace it. The 10 bytes are 6
    // letters, NUL, CR, LF and 0x1A, which text mode on Windows would alter or take for the end of
    // the file.
    WriteFileAtomically(target, std::string("second\0\r\n\x1a", 10));
    EXPECT_EQ(ScratchFolder::Read(target), std::string("second\0\r\n\x1a", 10));
  }
  // The two entries are out.dxf and the folder sub.
  EXPECT_EQ(NamesIn(folder.path()).size(), 2u);
  EXPECT_EQ(NamesIn(folder / "sub").size(), 1u);
}

// A target that another program holds open cannot be replaced: the old file
// stays, and the temporary file goes.
TEST(AtomicFileOnWindows, ATargetHeldOpenIsKept) {
  ScratchFolder folder;
  const auto target = folder.Write("out.dxf", "the good drawing");
  // Sharing only reads lets others open the file to read it, but not to write, delete or rename it
  // while this handle is open.
  const HANDLE held =
      ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  bool failed = false;
  try {
    WriteFileAtomically(target, "new");
  } catch (const WriteError& error) {
    failed = true;
    // The wording is the system's and may vary with its language, so only its presence is checked.
    EXPECT_NE(std::string(error.what()), "");
  }
  ::CloseHandle(held);
  EXPECT_TRUE(failed);
  EXPECT_EQ(ScratchFolder::Read(target), "the good drawing");
  // Only our own files count: Wine's ReplaceFileW leaves one of its own
  // (rf*.tmp) on this path, which Windows's does not.
  const std::vector<std::string> names = NamesIn(folder.path());
  EXPECT_EQ(std::count(names.begin(), names.end(), "out.dxf"), 1);
  for (const std::string& name : names) EXPECT_NE(name.rfind(".q", 0), 0u) << name;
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
  // The last 12 UTF-16 units are 5 letters, a space, the number sign, the digit and the 4 of the
  // extension. Spelled as code points, they check the conversion from UTF-8 without relying on the
  // same conversion.
  EXPECT_EQ(target.wstring().substr(target.wstring().size() - 12),
            L"\u043f\u043b\u0430\u0442\u0430 \u21161.dxf");
}

// NUL and CON are devices in every folder: written into, never replaced by a
// file of that name, and nothing is left beside them.
TEST(AtomicFileOnWindows, WritesIntoTheNullDeviceInPlace) {
  ScratchFolder folder;
  CurrentFolder here(folder.path());
  // The device is recognised in either letter case, behind a folder, and behind a sub that was
  // never created here.
  for (const std::filesystem::path& target : {std::filesystem::path("NUL"), std::filesystem::path("nul"),
                                              folder / "NUL", std::filesystem::path("sub\\..\\Nul")}) {
    SCOPED_TRACE(PathToUtf8(target));
    EXPECT_TRUE(IsWrittenInPlace(target));
    AtomicFile file(target);
    EXPECT_TRUE(NamesIn(folder.path()).empty()) << "no hidden file";
    file.Write(std::string(1 << 20, 'x'));
    file.Commit();
    EXPECT_TRUE(NamesIn(folder.path()).empty());
  }
  // A name that merely begins with NUL is an ordinary file's.
  for (const char* file : {"a.dxf", "NUL_", "NULL"}) EXPECT_FALSE(IsWrittenInPlace(file)) << file;
  // In the \\?\ form the name is a file's like any other.
  EXPECT_FALSE(IsWrittenInPlace(L"\\\\?\\" + WholePath(folder / "NUL")));
}

TEST(WindowsPaths, LongFormOnlyBeyondMaxPath) {
  // A backslash and 260 letters: 261 characters, too long even before a drive or a share is put in
  // front.
  const std::wstring deep = L"\\" + std::wstring(MAX_PATH, L'a');
  const struct {
    std::wstring whole, expected;
  } cases[] = {
      {L"C:\\x\\a.dxf", L"C:\\x\\a.dxf"},
      {L"C:" + deep, L"\\\\?\\C:" + deep},
      {L"\\\\server\\share" + deep, L"\\\\?\\UNC\\server\\share" + deep},
      {L"\\\\?\\C:" + deep, L"\\\\?\\C:" + deep},
      {L"\\\\?\\UNC\\server\\share" + deep, L"\\\\?\\UNC\\server\\share" + deep},
      {L"\\\\.\\pipe" + deep, L"\\\\.\\pipe" + deep},
      {L"C:" + deep.substr(0, MAX_PATH - 3), L"C:" + deep.substr(0, MAX_PATH - 3)},  // 259: still short
      {L"C:" + deep.substr(0, MAX_PATH - 2), L"\\\\?\\C:" + deep.substr(0, MAX_PATH - 2)},
  };
  for (const auto& c : cases) {
    // The trace shows the first 30 characters and the length, since the cases differ at the front
    // and in size.
    SCOPED_TRACE(Utf8FromWide(c.whole.substr(0, 30)) + "... of " + std::to_string(c.whole.size()));
    EXPECT_EQ(LongForm(c.whole), c.expected);
  }
}

// Removes a tree through the \\?\ form (std::filesystem cannot, beyond MAX_PATH).
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  // The tree is emptied from the bottom up, because RemoveDirectoryW takes only an empty folder.
  // The search is closed before that call, as an open search handle would keep the folder in use.
  const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // Following these two entries would lead back into the same folder or out of the tree.
      if (name == L"." || name == L"..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(folder + L"\\" + name);
      } else {
        ::DeleteFileW((folder + L"\\" + name).c_str());
      }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(folder.c_str());
}

// A folder deeper than MAX_PATH, made in the \\?\ form, in a scratch folder.
class DeepFolder {
 public:
  // Makes three nested folders, one call for each, because CreateDirectoryW does not create
  // missing parents. Their names have 105, 106 and 110 characters, each within the limit for a
  // single name, and with their separators they add 324 to the scratch path.
  DeepFolder()
      : top_(L"\\\\?\\" + WholePath(scratch_.path()) + L"\\" + WideFromUtf8("Платы") +
             std::wstring(100, L'_')) {
    path_ = top_;
    // The empty part stands for top_ itself, which has to exist before the other two can go inside
    // it.
    for (const char* part : {"", "глубже", "ещё глубже"}) {
      if (*part) path_ += L"\\" + WideFromUtf8(part) + std::wstring(100, L'_');
      if (!::CreateDirectoryW(path_.c_str(), nullptr)) ADD_FAILURE() << ::GetLastError();
    }
    EXPECT_GT(path_.size(), MAX_PATH + 4u);
  }
  // The body runs before the members are destroyed, so the deep tree is gone by the time scratch_
  // is.
  ~DeepFolder() { RemoveTree(top_); }

  const ScratchFolder& scratch() const { return scratch_; }
  const std::wstring& path() const { return path_; }  // in the \\?\ form

 private:
  // Has to stay declared before top_, whose initializer uses its path.
  ScratchFolder scratch_;
  std::wstring top_, path_;
};

TEST(AtomicFileOnWindows, WritesAndReplacesBeyondMaxPath) {
  DeepFolder folder;
  const std::wstring& deep = folder.path();
  // A name as long as a name may be: the hidden file beside it must not be longer.
  const std::wstring name = std::wstring(250, L'n') + L".dxf";
  for (const std::wstring& target : {deep + L"\\a.dxf", deep.substr(4) + L"\\b.dxf", deep + L"\\" + name}) {
    SCOPED_TRACE(Utf8FromWide(target.substr(target.size() - 10)));
    WriteFileAtomically(target, "first");
    WriteFileAtomically(target, "second");
    EXPECT_EQ(ScratchFolder::Read(target), "second");
  }
  EXPECT_EQ(NamesIn(deep).size(), 3u) << "nothing left beside";
}

TEST(PathKeys, OneKeyForEverySpellingOfOneFile) {
  DeepFolder deepFolder;
  const ScratchFolder& folder = deepFolder.scratch();
  const std::wstring& deep = deepFolder.path();
  std::filesystem::create_directories(folder / "sub");
  std::filesystem::create_directory(folder.path() / PathFromUtf8("Плата"));
  // A plain file, for the paths below that use it as if it were a folder.
  folder.Write("file", "not a folder");
  CurrentFolder here(folder.path());
  const std::string base = PathToUtf8(folder.path());
  // None of the named .dxf files is ever created: a key must come from the folder, which exists,
  // and the name, which need not. Pairs differ in letter case, slashes, detours through sub, or
  // relative against whole paths.
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"a.dxf", "A.DXF", true},
      {"a.dxf", base + "\\a.dxf", true},
      {"a.dxf", base + "/sub/../a.dxf", true},
      {"a.dxf", "SUB\\..\\a.Dxf", true},
      {"a.dxf", "\\\\?\\" + base + "\\a.dxf", true},
      {"Плата\\плата №1.dxf", "ПЛАТА/ПЛАТА №1.DXF", true},
      {Utf8FromWide(deep) + "\\ä.dxf", Utf8FromWide(deep.substr(4)) + "\\Ä.DXF", true},
      {"a.dxf", "b.dxf", false},
      {"a.dxf", "sub\\a.dxf", false},
      {"a.dxf", "a.dxf.dxf", false},
  };
  PathKeys keys;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " and " + c.b);
    const std::optional<std::string> a = keys.Key(PathFromUtf8(c.a)), b = keys.Key(PathFromUtf8(c.b));
    // Two empty results would compare equal, so both keys must exist before they are compared.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a == *b, c.same) << *a << " / " << *b;
  }
  // Without leave to make folders there is no key when the parent is missing or is a file.
  for (const std::string& none :
       {std::string("missing\\a.dxf"), std::string("file\\a.dxf"), "\\\\?\\" + base + "\\missing\\a.dxf"}) {
    EXPECT_FALSE(keys.Key(PathFromUtf8(none))) << none;
  }
  // Folders that -O is to make: the existing part by its identity, the rest
  // as written, in upper case.
  PathKeys making(true);
  // Captured by reference, so that all the calls share one PathKeys.
  const auto made = [&making](const char* path) { return making.Key(PathFromUtf8(path)); };
  // Checked first, because the equalities below would also hold between two empty results.
  ASSERT_TRUE(made("new\\deeper\\a.dxf"));
  EXPECT_EQ(made("new\\deeper\\a.dxf"), made("NEW/Deeper/A.DXF"));
  EXPECT_EQ(made("new\\a.dxf"), made("sub\\..\\New\\a.dxf"));
  EXPECT_EQ(made("new\\a.dxf"), made((base + "\\new\\a.dxf").c_str()));
  EXPECT_NE(made("new\\a.dxf"), made("new2\\a.dxf"));
  EXPECT_NE(made("new\\a.dxf"), made("sub\\new\\a.dxf"));
  EXPECT_FALSE(made("file\\new\\a.dxf")) << "under a file";
  EXPECT_FALSE(keys.Key(PathFromUtf8("new\\a.dxf"))) << "only where folders may be made";
}

// The manifest that the programs share (this test program has it too) makes
// UTF-8 the ANSI code page: what goes to the system in narrow text is UTF-8.
TEST(Manifest, MakesUtf8TheAnsiCodePage) {
  EXPECT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8));
  ScratchFolder folder;
  // The name goes in through the narrow call and is read back through the wide one, so it matches
  // only if the system took the bytes for UTF-8.
  const std::string name = PathToUtf8(folder.path()) + "\\Чертёж №1.dxf";
  const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);
  EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"Чертёж №1.dxf"});
}

TEST(SystemMessage, IsOneLineOfTheSystemsText) {
  const std::string message = SystemMessage(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(message.empty());
  // The system's own messages usually end in a line break, which would split a line of output.
  EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
  EXPECT_NE(message.back(), ' ');
  // A code for which the system has no text falls back to its number in decimal: 0xDEAD is 57005.
  EXPECT_EQ(SystemMessage(0xDEADu), "Windows error 57005");
}

TEST(Utf8Text, RoundTripsThroughUtf16) {
  const std::string text = "Платы \xE2\x84\x96 1, \xF0\x9F\x93\x90";  // a sign and a character beyond 16 bits
  // 5 letters, a space, the sign, a space, the digit, a comma and a space make 11 units, and the
  // last character takes a surrogate pair: 13.
  EXPECT_EQ(WideFromUtf8(text).size(), 13u);
  EXPECT_EQ(Utf8FromWide(WideFromUtf8(text)), text);
  EXPECT_EQ(Utf8FromWide(L"a\xD800z"), "a\xEF\xBF\xBDz") << "a lone surrogate becomes U+FFFD";
}

// Gives each test a fresh folder of five files whose names differ in letter case, extension and
// alphabet, and a folder, d.plt, that matches *.plt by name but must not be listed.
class ExpandWildcardsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.plt", "B.PLT", "ab.plt", "a.plt.bak", "Плата.plt"}) {
      // The stream is a temporary, so the file is written and closed at the end of the statement.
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
    // The results must keep the separator as it was typed, so each pattern runs with both.
    for (const std::string separator : {"\\", "/"}) {
      SCOPED_TRACE(c.pattern + " after " + separator);
      const std::string pattern = base_ + separator + c.pattern;
      std::vector<std::string> expected;
      for (const std::string& file : c.files) expected.push_back(base_ + separator + file);
      // A pattern without a match comes back unchanged, as the only result.
      if (expected.empty()) expected.push_back(pattern);
      EXPECT_EQ(ExpandWildcards({pattern}), expected);
    }
  }
}

TEST_F(ExpandWildcardsTest, LeavesOtherArgumentsInTheirPlaces) {
  CurrentFolder here(folder_.path());
  const std::vector<std::string> expanded =
      ExpandWildcards({"b*", "missing.plt", "a.plt", "*.bak", "d.plt\\*", "s?b\\a.plt"});
  // Each result stands where its pattern stood, and relative patterns give bare names. The folder
  // d.plt is empty, so its pattern stays, and so does the one with a wildcard before the last
  // part.
  EXPECT_EQ(expanded, (std::vector<std::string>{"B.PLT", "missing.plt", "a.plt", "a.plt.bak", "d.plt\\*",
                                                "s?b\\a.plt"}));
}

}  // namespace
}  // namespace quernel
