// The Windows edge against the platform's own profile routines (run under Wine on Linux).
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FailureOf.h"
#include "FaultyWinCalls.h"
#include "TestFiles.h"
#include "settings/OpenSettingsFile.h"
#include "settings/win32/FileOperations_win32.h"
#include "settings/win32/RefusalWaits_win32.h"
#include "settings/win32/SavePlan_win32.h"
#include "settings/win32/ToolTurn_win32.h"
#include "settings/win32/WinPath_win32.h"

namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::ReadBytes;
using test_files::WriteBytes;
using FileNames = std::set<std::string>;

// The table of calls with a temporary folder of the test's (folder, ending in a backslash): where
// the in-place save makes its copies.
struct TempFolder : FaultyWinCalls {
  explicit TempFolder(std::wstring folder) : folder(std::move(folder)) {}
  DWORD GetTempPathW(DWORD size, wchar_t* buffer) const override {
    if (size <= folder.size()) {
      return static_cast<DWORD>(folder.size() + 1);
    }
    std::memcpy(buffer, folder.c_str(), (folder.size() + 1) * sizeof(wchar_t));
    return static_cast<DWORD>(folder.size());
  }
  std::wstring folder;
};

class ProfileSettingsFileTest : public test_files::TemporaryFolderTest {
 protected:
  void SetUp() override {
    TemporaryFolderTest::SetUp();
    path_ = folder_ / L"Tavimo.ini";
  }

  // What the file holds, read straight through the platform with a default that tells a missing
  // key from an empty one.
  std::wstring ReadDirectly(const wchar_t* section, const wchar_t* key) const {
    wchar_t value[64] = {};
    GetPrivateProfileStringW(section, key, L"<missing>", value, 64, path_.c_str());
    return value;
  }

  fs::path path_;
};

TEST_F(ProfileSettingsFileTest, WritesAndReadsBackWholeValues) {
  std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
  EXPECT_EQ(DisplayedPath(path_.native()), path_.u16string());
  EXPECT_EQ(file->Read(u"Channel", u"Entry00"), u"");

  // Far past the 1023 characters a fixed buffer would keep.
  std::u16string longName(5000, u'名');
  longName.back() = u'末';
  const std::u16string longValue = u"1\\n2\\n3\\n" + longName;
  file->Write(u"Channel_A", u"Entry00", longValue);
  file->Write(u"Channel_A", u"Entry01", u"");
  file->Write(u"Channel_B", u"Entry00", u"1\\n101\\nBS日テレ");
  file->Save();
  file.reset();  // the operation ends, and its turn with it

  const std::unique_ptr<SettingsFile> reopened = OpenSettingsFile(path_.native());
  // (Compared as a whole: a mismatch would print ten thousand characters.)
  EXPECT_TRUE(reopened->Read(u"channel_a", u"ENTRY00") == longValue);
  EXPECT_EQ(reopened->Read(u"Channel_B", u"Entry00"), u"1\\n101\\nBS日テレ");
  // An empty value stays a key of its own.
  EXPECT_EQ(ReadDirectly(L"Channel_A", L"Entry01"), L"");
  EXPECT_EQ(ReadDirectly(L"Channel_A", L"Entry02"), L"<missing>");
}

// Opening it would fail with access denied: it is named as what it is.
TEST_F(ProfileSettingsFileTest, FolderInTheFilesPlaceIsNotAFile) {
  fs::create_directory(path_);
  EXPECT_EQ(FailureOf([&] { OpenSettingsFile(path_.native()); }).kind, FailureKind::NotRegularFile);
}

TEST_F(ProfileSettingsFileTest, FileHeldOpenWithoutSharingIsNotOpened) {
  WriteBytes(path_, "[Channel]\r\n");
  const HANDLE held =
      CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const SettingsFailure failure = FailureOf([&] { OpenSettingsFile(path_.native()); });
  CloseHandle(held);
  EXPECT_EQ(failure.kind, FailureKind::FileUnreadable);
  EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
}

// Another program takes the file after it was opened: the reads, made on the operation's own copy,
// are not reached by it, and the save waits for it the whole wait (counted, not waited here), then
// fails as held by another program, with the system's reason; the file is left as it was, and so
// is its folder.
TEST_F(ProfileSettingsFileTest, FileTakenMidOperationFailsTheSaveAndIsLeftAsItWas) {
  WriteBytes(path_, "[Channel]\r\nEntry00=1\\n2\\n3\\nA\r\n");
  const std::string before = ReadBytes(path_);
  std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
  EXPECT_EQ(file->Read(u"Channel", u"Entry00"), u"1\\n2\\n3\\nA");
  file->Write(u"Channel_A", u"Entry00", u"x");
  const HANDLE held =
      CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(file->Read(u"Channel", u"Entry01"), u"");
  const FaultyWinCalls calls;
  const SettingsFailure failure = FailureOf([&] { file->Save(); });
  CloseHandle(held);
  file.reset();
  EXPECT_EQ(calls.slept, kLongestWait);
  EXPECT_EQ(failure.kind, FailureKind::HeldByAnotherProgram);
  EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(ReadBytes(path_) == before);
  EXPECT_EQ(Names(folder_), FileNames{"Tavimo.ini"});
}

// A program that holds a file for a moment (a virus scanner, a sync client) is waited for: the
// settings file at the check before the rename, or the operation's copy at a write or at its flush
// (no write pending, so that the flush is the first call on the copy that Save makes).
TEST_F(ProfileSettingsFileTest, FileHeldForAMomentIsWaitedFor) {
  const fs::path copy = folder_ / L"Tavimo.ini.TavimoMigration.tmp";
  const struct {
    const char* name;
    const fs::path& held;
    bool write;
  } cases[] = {
      {"the file", path_, true},
      {"the copy, at a write", copy, true},
      {"the copy, at its flush", copy, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, "[Channel]\r\nEntry00=1\r\n");
    std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
    if (c.write) {
      file->Write(u"Channel_A", u"Entry00", u"x");
    }
    const HANDLE held =
        CreateFileW(c.held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread release([held] {
      Sleep(400);
      CloseHandle(held);
    });
    EXPECT_NO_THROW(file->Save());
    release.join();
    file.reset();
    EXPECT_EQ(ReadDirectly(L"Channel_A", L"Entry00"), c.write ? L"x" : L"<missing>");
    EXPECT_EQ(Names(folder_), FileNames{"Tavimo.ini"});
  }
}

// Two operations on one file take turns through a hidden lock file, beside the file or, for the
// in-place save, beside its copies in the temporary folder: while the first lives, the second
// waits the whole wait for it (counted, not waited) and fails as TurnHeld, having touched none of
// the first's copies (held here so that a removal would be refused); once the first has ended,
// its lock is gone, and the second opens and reads what the first saved.
TEST_F(ProfileSettingsFileTest, OperationsOnOneFileTakeTurns) {
  const fs::path beside = folder_ / L"beside";
  const fs::path temp = folder_ / L"temp";
  const std::wstring deepFolder =
      folder_.native() + L"\\" + std::wstring(MAX_PATH - 1 - folder_.native().size() - 12, L'd');
  for (const fs::path& made : {beside, temp, fs::path(deepFolder)}) {
    fs::create_directory(made);
  }
  const fs::path deep = fs::path(deepFolder) / L"Tavimo.ini";
  ASSERT_EQ(deep.native().size(), MAX_PATH - 1u);
  const struct {
    const char* name;
    fs::path file;
    fs::path lock;
    fs::path copy;  // the first's
  } cases[] = {
      {"beside the file", beside / L"Tavimo.ini", beside / L"Tavimo.ini.TavimoMigration.lck",
       beside / L"Tavimo.ini.TavimoMigration.tmp"},
      {"in place", deep, temp / L"Tavimo.ini.TavimoMigration.lck",
       temp / L"Tavimo.ini.TavimoMigration.tmp"},
  };
  const TempFolder calls(temp.native() + L"\\");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(c.file, "[Channel]\r\nEntry00=1\r\n");
    {
      const std::unique_ptr<SettingsFile> first = OpenSettingsFile(c.file.native());
      const DWORD attributes = GetFileAttributesW(c.lock.c_str());
      ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "no lock file";
      EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
      const HANDLE copy =
          CreateFileW(c.copy.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(copy, INVALID_HANDLE_VALUE);
      const DWORD slept = calls.slept;
      const SettingsFailure failure = FailureOf([&] { OpenSettingsFile(c.file.native()); });
      CloseHandle(copy);
      EXPECT_EQ(failure.kind, FailureKind::TurnHeld);
      EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
      EXPECT_EQ(calls.slept - slept, kLongestTurnWait);
      first->Write(u"Channel_A", u"Entry00", u"x");
      first->Save();
    }
    EXPECT_FALSE(fs::exists(c.lock));
    EXPECT_EQ(OpenSettingsFile(c.file.native())->Read(u"Channel_A", u"Entry00"), u"x");
    EXPECT_EQ(Names(c.file.parent_path()), FileNames{"Tavimo.ini"});
    EXPECT_TRUE(fs::is_empty(temp));
  }
}

TEST_F(ProfileSettingsFileTest, MissingFolderFailsWithItsCode) {
  // A missing file reads as empty and may be created; its folder must exist.
  const SettingsFailure failure = FailureOf([&] {
    const std::unique_ptr<SettingsFile> file =
        OpenSettingsFile((folder_ / L"no such folder" / L"Tavimo.ini").native());
    file->Write(u"Channel_A", u"Entry00", u"x");
    file->Save();
  });
  EXPECT_EQ(failure.kind, FailureKind::System);
  EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
}

// The save is one rename of a new file over the old one: a hard link to the old file keeps its
// bytes, and the new one has the old one's attributes. (Wine keeps no creation time of its own:
// that it is carried too only real Windows can show.)
TEST_F(ProfileSettingsFileTest, SaveReplacesTheFileWithANewOneKeepingItsMetadata) {
  // The archive attribute is set whatever the old file had: the content changed, and a backup
  // that cleared it must take the file again.
  const struct {
    DWORD before;
    DWORD after;
  } cases[] = {
      {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    WriteBytes(path_, "[Channel]\r\nEntry00=1\r\n");
    const std::string before = ReadBytes(path_);
    ASSERT_TRUE(SetFileAttributesW(path_.c_str(), c.before));
    const fs::path link = folder_ / L"link.ini";
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), path_.c_str(), nullptr));
    std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
    file->Write(u"Channel_A", u"Entry00", u"x");
    file->Save();
    file.reset();
    EXPECT_EQ(ReadDirectly(L"Channel_A", L"Entry00"), L"x");
    EXPECT_TRUE(ReadBytes(link) == before);
    EXPECT_EQ(GetFileAttributesW(path_.c_str()), c.after);
    EXPECT_EQ(Names(folder_), (FileNames{"Tavimo.ini", "link.ini"}));
  }
}

// An access control list's bytes, to compare lists.
std::string BytesOf(PACL rules) {
  return std::string(reinterpret_cast<const char*>(rules), rules->AclSize);
}

// Access rules given to a file: its name, the list's bytes, and whether they are protected.
struct GivenRules {
  std::wstring file;
  std::string rules;
  bool isProtected;
  bool operator==(const GivenRules&) const = default;
};

void PrintTo(const GivenRules& given, std::ostream* out) {
  *out << fs::path(given.file).string() << ": a list of " << given.rules.size() << " bytes"
       << (given.isProtected ? ", protected" : "");
}

// Access rules set on the file itself, or protected from inheritance, are given to the new file
// before it takes the file's place, protected as they were; rules the file only inherits, the new
// file inherits from the same folder by itself. (Wine keeps no rules of a file's own: the table of
// calls gives the file's rules, and keeps what the save gives.)
TEST_F(ProfileSettingsFileTest, SaveGivesTheNewFileTheRulesSetOnTheOldOne) {
  struct Rules final : FaultyWinCalls {
    explicit Rules(const wchar_t* text) : text(text) {}
    BOOL GetSecurityInfo(HANDLE, PACL* rules, PSECURITY_DESCRIPTOR* descriptor) const override {
      BOOL present = FALSE;
      BOOL defaulted = FALSE;
      return ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, descriptor,
                                                                  nullptr) &&
             GetSecurityDescriptorDacl(*descriptor, &present, rules, &defaulted);
    }
    BOOL SetSecurityInfo(HANDLE file, PACL rules, bool isProtected) const override {
      const std::wstring final = GrownToFit([&](wchar_t* buffer, DWORD size) {
        return FaultyWinCalls::GetFinalPathNameByHandleW(file, buffer, size);
      });
      given.push_back({NameOf(final), BytesOf(rules), isProtected});
      return TRUE;
    }
    const wchar_t* text;
    mutable std::vector<GivenRules> given;
  };
  const struct {
    const char* name;
    const wchar_t* rules;  // in the security descriptor language: Everyone may read
    bool carried;
    bool isProtected = false;
  } cases[] = {
      {"set on the file", L"D:(A;;FR;;;WD)", true},
      {"inherited, but protected from inheritance", L"D:P(A;ID;FR;;;WD)", true, true},
      {"only inherited", L"D:(A;ID;FR;;;WD)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, "[Channel]\r\nEntry00=1\r\n");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL rules = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.rules, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &rules, &defaulted));
    const std::string expected = BytesOf(rules);
    LocalFree(descriptor);
    std::vector<GivenRules> given;
    {
      const Rules calls(c.rules);
      const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
      file->Write(u"Channel_A", u"Entry00", u"x");
      file->Save();
      given = calls.given;
    }
    std::vector<GivenRules> expectedGiven;
    if (c.carried) {
      expectedGiven.push_back({L"Tavimo.ini.TavimoMigration.new", expected, c.isProtected});
    }
    EXPECT_EQ(given, expectedGiven);
    EXPECT_EQ(ReadDirectly(L"Channel_A", L"Entry00"), L"x");
    EXPECT_EQ(Names(folder_), FileNames{"Tavimo.ini"});
  }
}

// A read-only file is not replaced, although its folder would allow it: the operation is refused
// with words about the attribute, and nothing is left beside the file.
TEST_F(ProfileSettingsFileTest, ReadOnlyFileIsNotReplaced) {
  WriteBytes(path_, "[Channel]\r\nEntry00=1\r\n");
  const std::string before = ReadBytes(path_);
  ASSERT_TRUE(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY));
  const SettingsFailure failure = FailureOf([&] {
    const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
    file->Write(u"Channel_A", u"Entry00", u"x");
    file->Save();
  });
  SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(failure.kind, FailureKind::ReadOnlyFile);
  EXPECT_EQ(failure.detail, u"");  // the settings file itself
  EXPECT_TRUE(ReadBytes(path_) == before);
  EXPECT_EQ(Names(folder_), FileNames{"Tavimo.ini"});
}

// Another program changed the file between the opening and the save: nothing is saved, the file
// is as that program left it, nothing is left beside it, and the operation may start over.
TEST_F(ProfileSettingsFileTest, FileChangedBeforeTheSaveIsLeftToTheOtherProgram) {
  const struct {
    const char* name;
    std::optional<std::string> atOpening;
    std::optional<std::string> atSave;
  } cases[] = {
      {"rewritten", "[Channel]\r\nEntry00=1\r\n", "[Channel]\r\nEntry00=22\r\n"},
      {"same size", "[Channel]\r\nEntry00=1\r\n", "[Channel]\r\nEntry00=9\r\n"},
      {"appeared", std::nullopt, "[Other]\r\nKey=1\r\n"},
      {"vanished", "[Channel]\r\nEntry00=1\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    if (c.atOpening) {
      WriteBytes(path_, *c.atOpening);
    }
    {
      const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
      file->Write(u"Channel_A", u"Entry00", u"x");
      fs::remove(path_);
      if (c.atSave) {
        WriteBytes(path_, *c.atSave);
      }
      EXPECT_THROW(file->Save(), SettingsFileChanged);
    }
    EXPECT_EQ(fs::exists(path_), c.atSave.has_value());
    if (c.atSave) {
      EXPECT_EQ(ReadBytes(path_), *c.atSave);
    }
    EXPECT_EQ(Names(folder_).size(), c.atSave ? 1u : 0u);
  }
}

// A run that was stopped left its new file: the next run removes it and is not misled by it.
// While the settings file is missing, the leftover may hold the only copy of its content: it is
// kept, and the operation fails without making anything.
TEST_F(ProfileSettingsFileTest, LeftoverOfAStoppedRunIsRemovedUnlessTheFileIsMissing) {
  const fs::path leftover = folder_ / L"Tavimo.ini.TavimoMigration.tmp";
  WriteBytes(leftover, "[Channel_A]\r\nEntry00=half\r\n");
  const SettingsFailure failure = FailureOf([&] { OpenSettingsFile(path_.native()); });
  EXPECT_EQ(failure.kind, FailureKind::LeftoverWithoutFile);
  EXPECT_EQ(ReadBytes(leftover), "[Channel_A]\r\nEntry00=half\r\n");
  EXPECT_FALSE(fs::exists(path_));

  WriteBytes(path_, "[Channel]\r\nEntry00=1\r\n");
  std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
  EXPECT_EQ(file->Read(u"Channel_A", u"Entry00"), u"");
  file->Write(u"Channel_B", u"Entry00", u"x");
  file->Save();
  file.reset();
  EXPECT_EQ(ReadDirectly(L"Channel_A", L"Entry00"), L"<missing>");
  EXPECT_EQ(ReadDirectly(L"Channel_B", L"Entry00"), L"x");
  EXPECT_EQ(Names(folder_), FileNames{"Tavimo.ini"});
}

// A missing VirtualStore copy's folder is made with those above it, as Windows makes it; a file
// in the way fails with the system's code.
TEST_F(ProfileSettingsFileTest, MissingFoldersAreMadeForTheNewFile) {
  const fs::path deepest = folder_ / L"VirtualStore" / L"Program Files (x86)" / L"Tavimo";
  MakeFolders(deepest.native() + L"\\");
  EXPECT_TRUE(fs::is_directory(deepest));
  MakeFolders(deepest.native() + L"\\");  // already there
  WriteBytes(folder_ / L"in the way", "x");
  const SettingsFailure failure =
      FailureOf([&] { MakeFolders((folder_ / L"in the way" / L"Tavimo").native() + L"\\"); });
  EXPECT_EQ(failure.kind, FailureKind::System);
  EXPECT_NE(failure.code, 0u);
}

// Files that the profile routines would misread are refused before anything is read or written:
// under every code page, a byte-order mark they do not know; under any but code page 932, a file
// without UTF-16 LE's mark (every kana and kanji would become "?").
TEST_F(ProfileSettingsFileTest, FileTheRoutinesWouldMisreadIsRefused) {
  // The system's code page, as the table of calls gives it.
  struct CodePage final : FaultyWinCalls {
    explicit CodePage(UINT page) : page(page) {}
    UINT GetACP() const override { return page; }
    UINT page;
  };
  const std::string cp932 = "[Channel]\r\nEntry00=1\\n2\\n3\\n\x93\xFA\r\n";
  const struct {
    const char* name;
    std::string bytes;
    UINT codePage;
    std::optional<FailureKind> refused;  // nothing: opened
    std::u16string detail{};
  } cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF[Channel]\r\nEntry00=1\r\n", 932, FailureKind::Utf8ByteOrderMark},
      {"UTF-16 BE mark", std::string("\xFE\xFF\0[\0C\0]\0\r\0\n", 12), 932,
       FailureKind::Utf16BeByteOrderMark},
      {"code page 932", cp932, 932, std::nullopt},
      {"code page 1252", cp932, 1252, FailureKind::CodePageNotJapanese, u"1252"},
      {"UTF-8 as the code page", cp932, 65001, FailureKind::CodePageNotJapanese, u"65001"},
      {"UTF-16 LE under 1252", std::string("\xFF\xFE[\0C\0]\0\r\0\n\0", 12), 1252, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, c.bytes);
    const CodePage calls(c.codePage);
    if (c.refused) {
      const SettingsFailure failure = FailureOf([&] { OpenSettingsFile(path_.native()); });
      EXPECT_EQ(failure.kind, *c.refused);
      EXPECT_EQ(failure.detail, c.detail);
    } else {
      EXPECT_NO_THROW(OpenSettingsFile(path_.native()));
    }
    EXPECT_TRUE(ReadBytes(path_) == c.bytes);
    EXPECT_EQ(Names(folder_), FileNames{"Tavimo.ini"});
  }
}

// A value that fills even the largest buffer may have been cut: the operation fails before it
// writes anything, and the file keeps its bytes.
TEST_F(ProfileSettingsFileTest, ValueTooLongToReadFailsTheOperationBeforeAnyWrite) {
  { WriteBytes(path_, "[Channel]\r\nEntry00=1\r\nEntry01=" + std::string(70000, 'x') + "\r\n"); }
  const std::string before = ReadBytes(path_);
  const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
  EXPECT_EQ(file->Read(u"Channel", u"Entry00"), u"1");
  file->Write(u"Channel_A", u"Entry00", u"1\\n2");
  const SettingsFailure failure = FailureOf([&] { file->Read(u"Channel", u"Entry01"); });
  EXPECT_EQ(failure.kind, FailureKind::ValueTooLong);
  EXPECT_EQ(failure.detail, u"[Channel] Entry01");
  EXPECT_TRUE(ReadBytes(path_) == before);
}

// The routines cannot open a full path of MAX_PATH characters or more: such a file is refused
// when opened, before anything is read or written.
TEST_F(ProfileSettingsFileTest, PathTheRoutinesCannotOpenIsRefused) {
  const std::wstring folder = folder_.native() + L"\\";
  const std::wstring longest = folder + std::wstring(MAX_PATH - 1 - folder.size(), L'a');
  ASSERT_EQ(longest.size(), MAX_PATH - 1u);
  std::unique_ptr<SettingsFile> file = OpenSettingsFile(longest);
  file->Write(u"Channel_A", u"Entry00", u"1");
  file->Save();
  file.reset();
  EXPECT_EQ(OpenSettingsFile(longest)->Read(u"Channel_A", u"Entry00"), u"1");

  const std::wstring tooLong = longest + L'a';
  EXPECT_EQ(FailureOf([&] { OpenSettingsFile(tooLong); }).kind, FailureKind::PathTooLong);
  EXPECT_FALSE(fs::exists(tooLong));

  // A file with no room beside it for a new one is saved in place, its copies in the temporary
  // folder: a copy's path the routines open is taken, one a character longer is refused and named.
  const std::wstring deep =
      folder + std::wstring(MAX_PATH - 1 - folder.size() - 11, L'd') + L"\\Tavimo.ini";
  ASSERT_EQ(deep.size(), MAX_PATH - 1u);
  fs::create_directory(FolderOf(deep));
  for (const std::size_t copyLength : {kLongestProfilePath, kLongestProfilePath + 1}) {
    SCOPED_TRACE(copyLength);
    const std::wstring copyName = L"Tavimo.ini" + std::wstring(kCopySuffix);
    const std::wstring temp =
        folder + std::wstring(copyLength - copyName.size() - folder.size() - 1, L't') + L"\\";
    const std::wstring copy = temp + copyName;
    ASSERT_EQ(copy.size(), copyLength);
    fs::create_directory(temp);
    WriteBytes(deep, "[Channel]\r\nEntry00=1\r\n");
    const TempFolder calls(temp);
    if (copyLength <= kLongestProfilePath) {
      std::unique_ptr<SettingsFile> file;
      ASSERT_NO_THROW(file = OpenSettingsFile(deep));
      EXPECT_TRUE(fs::exists(copy));
      file->Write(u"Channel_A", u"Entry00", u"1");
      file->Save();
      file.reset();
      EXPECT_EQ(OpenSettingsFile(deep)->Read(u"Channel_A", u"Entry00"), u"1");
    } else {
      const SettingsFailure failure = FailureOf([&] { OpenSettingsFile(deep); });
      EXPECT_EQ(failure.kind, FailureKind::PathTooLong);
      EXPECT_TRUE(failure.detail == fs::path(copy).u16string());
      EXPECT_EQ(ReadBytes(deep), "[Channel]\r\nEntry00=1\r\n");
    }
    EXPECT_TRUE(fs::is_empty(temp));
  }
}

// The operation's copy, which the profile routines read and write, is taken away or emptied by
// another program (a second run elsewhere, a temp cleaner, a sync client): an empty answer from a
// copy that is gone fails the read, and a copy that is not what the operation made is never put
// in the file's place. The file keeps its bytes, and nothing is left beside it.
TEST_F(ProfileSettingsFileTest, CopyTakenAwayOrEmptiedIsNeverPutInTheFilesPlace) {
  const fs::path copy = folder_ / L"Tavimo.ini.TavimoMigration.tmp";
  const std::string original = "[Channel]\r\nEntry00=1\r\n[General]\r\nWindowLeft=120\r\n";
  const struct {
    const char* name;
    bool emptied;        // otherwise removed
    bool readAfterward;  // a read finds it first; otherwise the save
  } cases[] = {
      {.name = "removed, then read", .emptied = false, .readAfterward = true},
      {.name = "removed, then saved", .emptied = false, .readAfterward = false},
      {.name = "emptied, then saved", .emptied = true, .readAfterward = false},
      {.name = "emptied, then read and saved", .emptied = true, .readAfterward = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, original);
    const SettingsFailure failure = FailureOf([&] {
      const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
      ASSERT_TRUE(fs::exists(copy));
      if (c.emptied) {
        WriteBytes(copy, "");
      } else {
        fs::remove(copy);
      }
      if (c.readAfterward) {
        file->Read(u"Channel", u"Entry00");
      }
      file->Write(u"Channel_A", u"Entry00", u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\n");
      file->Save();
    });
    EXPECT_EQ(failure.kind, FailureKind::TemporaryFileChanged);
    EXPECT_TRUE(ReadBytes(path_) == original);
    EXPECT_EQ(Names(folder_), FileNames{"Tavimo.ini"});
  }
}

// Leftovers of a stopped run that cannot be removed are named by their path: a read-only one with
// the words about the attribute, one another program keeps open as not removable, with its code.
// The file keeps its bytes.
TEST_F(ProfileSettingsFileTest, LeftoverThatCannotBeRemovedIsNamed) {
  WriteBytes(path_, "[Channel]\r\nEntry00=1\r\n");
  for (const wchar_t* name :
       {L"Tavimo.ini.TavimoMigration.tmp", L"Tavimo.ini.TavimoMigration.new"}) {
    const fs::path leftover = folder_ / name;
    SCOPED_TRACE(leftover.string());
    WriteBytes(leftover, "[Channel_A]\r\nEntry00=half\r\n");
    ASSERT_TRUE(SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_READONLY));
    SettingsFailure failure = FailureOf([&] { OpenSettingsFile(path_.native()); });
    EXPECT_EQ(failure.kind, FailureKind::ReadOnlyFile);
    EXPECT_TRUE(failure.detail == leftover.u16string());
    ASSERT_TRUE(SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_NORMAL));

    const HANDLE held =
        CreateFileW(leftover.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    failure = FailureOf([&] { OpenSettingsFile(path_.native()); });
    CloseHandle(held);
    EXPECT_EQ(failure.kind, FailureKind::LeftoverNotRemovable);
    EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(failure.detail == leftover.u16string());
    EXPECT_EQ(ReadBytes(path_), "[Channel]\r\nEntry00=1\r\n");
    fs::remove(leftover);
  }
}

// A leftover second copy while the file is missing may hold the only copy of its content, as the
// first may: it is kept and named.
TEST_F(ProfileSettingsFileTest, SecondCopyLeftWhileTheFileIsMissingIsKeptAndNamed) {
  const fs::path leftover = folder_ / L"Tavimo.ini.TavimoMigration.new";
  WriteBytes(leftover, "[Channel_A]\r\nEntry00=whole\r\n");
  const SettingsFailure failure = FailureOf([&] { OpenSettingsFile(path_.native()); });
  EXPECT_EQ(failure.kind, FailureKind::LeftoverWithoutFile);
  EXPECT_TRUE(failure.detail == leftover.u16string());
  EXPECT_EQ(ReadBytes(leftover), "[Channel_A]\r\nEntry00=whole\r\n");
  EXPECT_EQ(Names(folder_), FileNames{"Tavimo.ini.TavimoMigration.new"});
}

// A run stopped while it wrote over the file in place leaves what it kept in the temporary folder:
// the version it was writing, whole (and the operation's copy, which holds it too). The next run on
// the same file removes nothing of it and refuses, naming the kept version, unless the file is that
// version (the save was done, only the removal was missed): it then goes on, and leaves nothing.
// Only the file it was kept for counts: another file's kept version is left alone.
TEST_F(ProfileSettingsFileTest, StoppedInPlaceSaveIsNamedByTheNextRunUnlessItWasDone) {
  const std::wstring folder = folder_.native() + L"\\";
  const std::wstring deep =
      folder + std::wstring(MAX_PATH - 1 - folder.size() - 11, L'd') + L"\\Tavimo.ini";
  fs::create_directory(FolderOf(deep));
  const fs::path temp = folder_ / L"temp";
  fs::create_directory(temp);
  const std::string old = "[Channel]\r\nEntry00=1\\n2\\n3\\nA\r\n[General]\r\nWindowLeft=120\r\n";
  // The new version, saved in place by an undisturbed run, which keeps nothing once it is done.
  std::string saved;
  std::wstring kept;
  std::wstring other;  // another settings file's
  {
    const TempFolder calls(temp.native() + L"\\");
    const SavePlan plan = FindSavePlan(deep);
    ASSERT_EQ(plan.method, SaveMethod::InPlace);
    kept = plan.kept;
    ASSERT_EQ(FolderOf(kept), temp.native() + L"\\");
    other = FindSavePlan(folder + std::wstring(MAX_PATH - 1 - folder.size() - 11, L'e') +
                         L"\\Tavimo.ini")
                .kept;
    ASSERT_NE(other, kept);
    WriteBytes(deep, old);
    {
      const std::unique_ptr<SettingsFile> file = OpenSettingsFile(deep);
      file->Write(u"Channel", u"Entry00", u"0");
      file->Save();
    }
    saved = ReadBytes(deep);
    ASSERT_LT(saved.size(), old.size());
    EXPECT_TRUE(fs::is_empty(temp));
  }
  const fs::path copy = temp / L"Tavimo.ini.TavimoMigration.tmp";
  // Where the write over the file stopped: the new version's start over the old one's end, or all
  // of it before the cut.
  const std::string midway = saved.substr(0, saved.size() / 2) + old.substr(saved.size() / 2);
  const std::string uncut = saved + old.substr(saved.size());
  for (const std::string& left : {midway, uncut}) {
    ASSERT_NE(left, old);
    ASSERT_NE(left, saved);
  }
  const struct {
    const char* name;
    std::optional<std::string> file;  // the settings file as the stopped run left it
    bool refused;
    std::wstring keptFor = L"";  // the kept version's path: this file's when empty
    std::wstring opened = L"";   // the settings file's path as the run gets it: deep when empty
  } cases[] = {
      {"stopped midway", midway, true},
      {"stopped before the cut", uncut, true},
      {"stopped once written, before the kept version was removed", saved, false},
      // Only the new version is kept: the file cannot be told from one the write left as it was.
      {"stopped before the first byte", old, true},
      {"the file removed since", std::nullopt, true},
      {"the file's name given in other case", midway, true, L"", FolderOf(deep) + L"TAVIMO.INI"},
      {"another file's kept version", midway, false, other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring& keptHere = c.keptFor.empty() ? kept : c.keptFor;
    fs::remove(deep);
    if (c.file) {
      WriteBytes(deep, *c.file);
    }
    WriteBytes(keptHere, saved);
    WriteBytes(copy, saved);
    const TempFolder calls(temp.native() + L"\\");
    const std::wstring opened = c.opened.empty() ? deep : c.opened;
    if (c.refused) {
      const SettingsFailure failure = FailureOf([&] { OpenSettingsFile(opened); });
      EXPECT_EQ(failure.kind, FailureKind::InterruptedSave);
      // (Named in the case the path was given in.)
      EXPECT_TRUE(SameName(fs::path(failure.detail).native(), kept));
      EXPECT_TRUE(failure.fileMayBeDamaged);
      EXPECT_EQ(fs::exists(deep), c.file.has_value());
      if (c.file) {
        EXPECT_TRUE(ReadBytes(deep) == *c.file);
      }
      EXPECT_TRUE(ReadBytes(kept) == saved);
      EXPECT_TRUE(ReadBytes(copy) == saved);
    } else {
      {
        const std::unique_ptr<SettingsFile> file = OpenSettingsFile(opened);
        file->Write(u"Channel_B", u"Entry00", u"x");
        file->Save();
      }
      EXPECT_EQ(Names(temp), c.keptFor.empty()
                                 ? FileNames{}
                                 : FileNames{fs::path(c.keptFor).filename().string()});
    }
    fs::remove_all(temp);
    fs::create_directory(temp);
  }
}

// A temporary folder so deep that a kept version's path would pass the routines' limit: no in-place
// save keeps one there (its copy would be longer still), and a save beside the file does not look
// for one, which Windows would answer with 206 (too long), not as missing.
TEST_F(ProfileSettingsFileTest, KeptVersionPastThePathLimitIsNotLookedFor) {
  struct DeepTemp final : TempFolder {
    using TempFolder::TempFolder;
    DWORD GetFileAttributesW(const wchar_t* path) const override {
      if (std::wcslen(path) > kLongestProfilePath) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_FILE_ATTRIBUTES;
      }
      return TempFolder::GetFileAttributesW(path);
    }
    HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                       DWORD attributes) const override {
      if (std::wcslen(path) > kLongestProfilePath) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
      }
      return TempFolder::CreateFileW(path, access, share, disposition, attributes);
    }
  };
  WriteBytes(path_, "[Channel]\r\nEntry00=1\r\n");
  const DeepTemp calls(L"C:\\" + std::wstring(240, L't') + L"\\");
  ASSERT_GT(FindSavePlan(path_.native()).kept.size(), kLongestProfilePath);
  const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
  file->Write(u"Channel_A", u"Entry00", u"x");
  file->Save();
  EXPECT_EQ(ReadDirectly(L"Channel_A", L"Entry00"), L"x");
}

}  // namespace
