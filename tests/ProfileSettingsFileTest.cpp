// The Windows edge against the platform's own profile routines (run under Wine on Linux).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FailureOf.h"
#include "settings/OpenSettingsFile.h"
#include "settings/SettingsPath.h"
#include "settings/win32/ProfileString_win32.h"
#include "settings/win32/SettingsDisk_win32.h"
#include "settings/win32/VirtualStore_win32.h"

namespace {

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The names in a folder, sorted.
std::vector<std::wstring> Names(const fs::path& folder) {
  std::vector<std::wstring> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().native());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ProfileSettingsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              ("tavimo-" + std::string(test->name()) + "-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = folder_ / L"Tavimo.ini";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // What the file holds, read straight through the platform with a default that tells a missing
  // key from an empty one.
  std::wstring ReadDirectly(const wchar_t* section, const wchar_t* key) const {
    wchar_t value[64] = {};
    GetPrivateProfileStringW(section, key, L"<missing>", value, 64, path_.c_str());
    return value;
  }

  fs::path folder_;
  fs::path path_;
};

TEST_F(ProfileSettingsFileTest, WritesAndReadsBackWholeValues) {
  const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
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
  std::ofstream(path_) << "[Channel]\r\n";
  const HANDLE held =
      CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const SettingsFailure failure = FailureOf([&] { OpenSettingsFile(path_.native()); });
  CloseHandle(held);
  EXPECT_EQ(failure.kind, FailureKind::FileUnreadable);
  EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
}

// Another program takes the file after it was opened: the reads, made on the operation's own copy,
// are not reached by it, and the save waits for it about two seconds, then fails with the system's
// reason; the file is left as it was, and so is its folder.
TEST_F(ProfileSettingsFileTest, FileTakenMidOperationFailsTheSaveAndIsLeftAsItWas) {
  std::ofstream(path_, std::ios::binary) << "[Channel]\r\nEntry00=1\\n2\\n3\\nA\r\n";
  const std::string before = FileBytes(path_);
  std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
  EXPECT_EQ(file->Read(u"Channel", u"Entry00"), u"1\\n2\\n3\\nA");
  file->Write(u"Channel_A", u"Entry00", u"x");
  const HANDLE held =
      CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(file->Read(u"Channel", u"Entry01"), u"");
  const SettingsFailure failure = FailureOf([&] { file->Save(); });
  CloseHandle(held);
  file.reset();
  EXPECT_EQ(failure.kind, FailureKind::FileUnreadable);
  EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(FileBytes(path_) == before);
  EXPECT_EQ(Names(folder_), std::vector<std::wstring>{L"Tavimo.ini"});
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
    std::ofstream(path_, std::ios::binary) << "[Channel]\r\nEntry00=1\r\n";
    const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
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
    EXPECT_EQ(ReadDirectly(L"Channel_A", L"Entry00"), c.write ? L"x" : L"<missing>");
    EXPECT_EQ(Names(folder_), std::vector<std::wstring>{L"Tavimo.ini"});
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
  std::ofstream(path_, std::ios::binary) << "[Channel]\r\nEntry00=1\r\n";
  const std::string before = FileBytes(path_);
  constexpr DWORD kAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesW(path_.c_str(), kAttributes));
  const fs::path link = folder_ / L"link.ini";
  ASSERT_TRUE(CreateHardLinkW(link.c_str(), path_.c_str(), nullptr));
  const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
  file->Write(u"Channel_A", u"Entry00", u"x");
  file->Save();
  EXPECT_EQ(ReadDirectly(L"Channel_A", L"Entry00"), L"x");
  EXPECT_TRUE(FileBytes(link) == before);
  EXPECT_EQ(GetFileAttributesW(path_.c_str()), kAttributes);
  EXPECT_EQ(Names(folder_), (std::vector<std::wstring>{L"Tavimo.ini", L"link.ini"}));
}

// A read-only file is not replaced, although its folder would allow it: the save fails as the
// profile routines' write would, and nothing is left beside the file.
TEST_F(ProfileSettingsFileTest, ReadOnlyFileIsNotReplaced) {
  std::ofstream(path_, std::ios::binary) << "[Channel]\r\nEntry00=1\r\n";
  const std::string before = FileBytes(path_);
  ASSERT_TRUE(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY));
  const SettingsFailure failure = FailureOf([&] {
    const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
    file->Write(u"Channel_A", u"Entry00", u"x");
    file->Save();
  });
  SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(failure.kind, FailureKind::System);
  EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(FileBytes(path_) == before);
  EXPECT_EQ(Names(folder_), std::vector<std::wstring>{L"Tavimo.ini"});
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
      std::ofstream(path_, std::ios::binary) << *c.atOpening;
    }
    {
      const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
      file->Write(u"Channel_A", u"Entry00", u"x");
      fs::remove(path_);
      if (c.atSave) {
        std::ofstream(path_, std::ios::binary) << *c.atSave;
      }
      EXPECT_THROW(file->Save(), SettingsFileChanged);
    }
    EXPECT_EQ(fs::exists(path_), c.atSave.has_value());
    if (c.atSave) {
      EXPECT_EQ(FileBytes(path_), *c.atSave);
    }
    EXPECT_EQ(Names(folder_).size(), c.atSave ? 1u : 0u);
  }
}

// A run that was stopped left its new file: the next run removes it and is not misled by it.
// While the settings file is missing, the leftover may hold the only copy of its content: it is
// kept, and the operation fails without making anything.
TEST_F(ProfileSettingsFileTest, LeftoverOfAStoppedRunIsRemovedUnlessTheFileIsMissing) {
  const fs::path leftover = folder_ / L"Tavimo.ini.TavimoMigration.tmp";
  std::ofstream(leftover, std::ios::binary) << "[Channel_A]\r\nEntry00=half\r\n";
  const SettingsFailure failure = FailureOf([&] { OpenSettingsFile(path_.native()); });
  EXPECT_EQ(failure.kind, FailureKind::LeftoverWithoutFile);
  EXPECT_EQ(FileBytes(leftover), "[Channel_A]\r\nEntry00=half\r\n");
  EXPECT_FALSE(fs::exists(path_));

  std::ofstream(path_, std::ios::binary) << "[Channel]\r\nEntry00=1\r\n";
  const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
  EXPECT_EQ(file->Read(u"Channel_A", u"Entry00"), u"");
  file->Write(u"Channel_B", u"Entry00", u"x");
  file->Save();
  EXPECT_EQ(ReadDirectly(L"Channel_A", L"Entry00"), L"<missing>");
  EXPECT_EQ(ReadDirectly(L"Channel_B", L"Entry00"), L"x");
  EXPECT_EQ(Names(folder_), std::vector<std::wstring>{L"Tavimo.ini"});
}

// A missing VirtualStore copy's folder is made with those above it, as Windows makes it; a file
// in the way fails with the system's code.
TEST_F(ProfileSettingsFileTest, MissingFoldersAreMadeForTheNewFile) {
  const fs::path deepest = folder_ / L"VirtualStore" / L"Program Files (x86)" / L"Tavimo";
  MakeFolders(deepest.native() + L"\\");
  EXPECT_TRUE(fs::is_directory(deepest));
  MakeFolders(deepest.native() + L"\\");  // already there
  std::ofstream(folder_ / L"in the way", std::ios::binary) << "x";
  const SettingsFailure failure =
      FailureOf([&] { MakeFolders((folder_ / L"in the way" / L"Tavimo").native() + L"\\"); });
  EXPECT_EQ(failure.kind, FailureKind::System);
  EXPECT_NE(failure.code, 0u);
}

// Files that the profile routines would misread under every code page are refused before anything
// is read or written.
TEST_F(ProfileSettingsFileTest, FileWithAByteOrderMarkTheRoutinesMisreadIsRefused) {
  const struct {
    std::string bytes;
    FailureKind kind;
  } cases[] = {
      {"\xEF\xBB\xBF[Channel]\r\nEntry00=1\r\n", FailureKind::Utf8ByteOrderMark},
      {std::string("\xFE\xFF\0[\0C\0]\0\r\0\n", 12), FailureKind::Utf16BeByteOrderMark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    std::ofstream(path_, std::ios::binary) << c.bytes;
    EXPECT_EQ(FailureOf([&] { OpenSettingsFile(path_.native()); }).kind, c.kind);
    EXPECT_TRUE(FileBytes(path_) == c.bytes);
    EXPECT_EQ(Names(folder_), std::vector<std::wstring>{L"Tavimo.ini"});
  }
}

// A value that fills even the largest buffer may have been cut: the operation fails before it
// writes anything, and the file keeps its bytes.
TEST_F(ProfileSettingsFileTest, ValueTooLongToReadFailsTheOperationBeforeAnyWrite) {
  {
    std::ofstream file(path_, std::ios::binary);
    file << "[Channel]\r\nEntry00=1\r\nEntry01=" << std::string(70000, 'x') << "\r\n";
  }
  const std::string before = FileBytes(path_);
  const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path_.native());
  EXPECT_EQ(file->Read(u"Channel", u"Entry00"), u"1");
  file->Write(u"Channel_A", u"Entry00", u"1\\n2");
  const SettingsFailure failure = FailureOf([&] { file->Read(u"Channel", u"Entry01"); });
  EXPECT_EQ(failure.kind, FailureKind::ValueTooLong);
  EXPECT_EQ(failure.detail, u"[Channel] Entry01");
  EXPECT_TRUE(FileBytes(path_) == before);
}

// The routines cannot open a full path of MAX_PATH characters or more: such a file is refused
// when opened, before anything is read or written.
TEST_F(ProfileSettingsFileTest, PathTheRoutinesCannotOpenIsRefused) {
  const std::wstring folder = folder_.native() + L"\\";
  const std::wstring longest = folder + std::wstring(MAX_PATH - 1 - folder.size(), L'a');
  ASSERT_EQ(longest.size(), MAX_PATH - 1u);
  const std::unique_ptr<SettingsFile> file = OpenSettingsFile(longest);
  file->Write(u"Channel_A", u"Entry00", u"1");
  file->Save();
  EXPECT_EQ(OpenSettingsFile(longest)->Read(u"Channel_A", u"Entry00"), u"1");

  const std::wstring tooLong = longest + L'a';
  EXPECT_EQ(FailureOf([&] { OpenSettingsFile(tooLong); }).kind, FailureKind::PathTooLong);
  EXPECT_FALSE(fs::exists(tooLong));
}

// Stands in for GetPrivateProfileStringW as real Windows behaves, which Wine does not show: a
// value that fills the buffer is cut to its size less one, and that is returned; a value of
// 65,536 characters or more is returned with its length modulo 65,536, with no error. A quoted
// value is cut with its quotes, and then loses the opening one, as Wine shows.
struct WindowsLikeReader {
  static inline std::size_t valueLength = 0;
  static inline bool quoted = false;
  static inline DWORD largestSizeAsked = 0;

  static wchar_t Character(std::size_t index) { return static_cast<wchar_t>(L'a' + index % 26); }

  static DWORD WINAPI Read(LPCWSTR, LPCWSTR, LPCWSTR, LPWSTR buffer, DWORD size, LPCWSTR) {
    largestSizeAsked = std::max(largestSizeAsked, size);
    std::size_t length = valueLength % 65536;
    if (size == 0) {
      return 0;
    }
    if (quoted && size >= 2 && length + 2 > size - 1) {
      length = std::min<std::size_t>(length, size - 2);  // "'" and size - 2 characters fitted
    }
    length = std::min<std::size_t>(length, size - 1);
    for (std::size_t i = 0; i < length; ++i) {
      buffer[i] = Character(i);
    }
    buffer[length] = L'\0';
    return static_cast<DWORD>(length);
  }
};

TEST(ReadProfileStringTest, GrowsTheBufferUpTo65536AndFailsOnAValueThatStillFillsIt) {
  struct Expected {
    std::size_t valueLength;
    bool quoted;
    std::optional<std::size_t> lengthRead;  // nothing: the read fails
    DWORD largestSizeAsked;
  };
  const Expected table[] = {
      {0, false, 0, 1024},
      {1021, false, 1021, 1024},
      {1022, false, 1022, 2048},  // leaves one character free: a cut quoted value would too
      {1023, false, 1023, 2048},  // fills the first buffer exactly: it might have been cut
      {1023, true, 1023, 2048},   // cut, and its opening quote taken off: one character free
      {1024, false, 1024, 2048},
      {2047, false, 2047, 4096},
      {2047, true, 2047, 4096},
      {40000, false, 40000, 65536},
      {65533, false, 65533, 65536},
      {65534, false, std::nullopt, 65536},  // close to filling the largest buffer
      {65535, false, std::nullopt, 65536},  // fills it
      {65534, true, std::nullopt, 65536},
      // The platform's own limit, which the utility sees too: longer values come back short.
      {65536, false, 0, 1024},
      {65536 + 5000, false, 5000, 8192},
  };
  for (const Expected& expected : table) {
    SCOPED_TRACE(testing::Message() << expected.valueLength << (expected.quoted ? " quoted" : ""));
    WindowsLikeReader::valueLength = expected.valueLength;
    WindowsLikeReader::quoted = expected.quoted;
    WindowsLikeReader::largestSizeAsked = 0;
    if (!expected.lengthRead) {
      const SettingsFailure failure = FailureOf([] {
        ReadProfileString(WindowsLikeReader::Read, L"Channel", L"Entry00", L"C:\\Tavimo.ini");
      });
      EXPECT_EQ(failure.kind, FailureKind::ValueTooLong);
      EXPECT_EQ(failure.detail, u"[Channel] Entry00");
      EXPECT_EQ(WindowsLikeReader::largestSizeAsked, expected.largestSizeAsked);
      continue;
    }
    const std::wstring value =
        ReadProfileString(WindowsLikeReader::Read, L"Channel", L"Entry00", L"C:\\Tavimo.ini");
    EXPECT_EQ(WindowsLikeReader::largestSizeAsked, expected.largestSizeAsked);
    ASSERT_EQ(value.size(), *expected.lengthRead);
    for (std::size_t i = 0; i < value.size(); ++i) {
      ASSERT_EQ(value[i], WindowsLikeReader::Character(i)) << i;
    }
  }
}

// A read that returns nothing tells by its code whether the file could not be read (the read
// fails) or only lacks the value; a code left behind by a read that returned text is no failure.
struct ReaderReporting {
  static inline DWORD error = 0;
  static inline const wchar_t* text = L"";
  static DWORD WINAPI Read(LPCWSTR, LPCWSTR, LPCWSTR, LPWSTR buffer, DWORD, LPCWSTR) {
    wcscpy(buffer, text);
    SetLastError(error);
    return static_cast<DWORD>(wcslen(text));
  }
};

TEST(ReadProfileStringTest, FailsWhenTheRoutineCouldNotReadTheFile) {
  const struct {
    DWORD error;
    const wchar_t* text;
    bool fails;
  } cases[] = {
      {ERROR_SHARING_VIOLATION, L"", true},
      {ERROR_LOCK_VIOLATION, L"", true},
      {ERROR_ACCESS_DENIED, L"", true},
      {ERROR_NOT_READY, L"", true},
      {ERROR_SUCCESS, L"", false},
      {ERROR_FILE_NOT_FOUND, L"", false},  // a missing file, section or key
      {ERROR_PATH_NOT_FOUND, L"", false},  // a missing folder: no file either
      {ERROR_MORE_DATA, L"", false},
      {ERROR_SHARING_VIOLATION, L"1\\n2", false},  // read after all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.error << " " << (*c.text ? "text" : "empty"));
    ReaderReporting::error = c.error;
    ReaderReporting::text = c.text;
    if (c.fails) {
      const SettingsFailure failure = FailureOf(
          [] { ReadProfileString(ReaderReporting::Read, L"Channel", L"Entry00", L"C:\\T.ini"); });
      EXPECT_EQ(failure.kind, FailureKind::FileUnreadable);
      EXPECT_EQ(failure.code, c.error);
    } else {
      EXPECT_EQ(ReadProfileString(ReaderReporting::Read, L"Channel", L"Entry00", L"C:\\T.ini"),
                c.text);
    }
  }
}

TEST(VirtualStoreCopyTest, MapsPathsInVirtualizedFoldersToTheUsersCopy) {
  const std::wstring folders[] = {L"C:\\Program Files (x86)", L"C:\\Program Files\\",
                                  L"C:\\ProgramData", L"C:\\Windows", L""};
  const std::wstring_view local = L"C:\\Users\\山田\\AppData\\Local";
  const struct {
    std::wstring_view path;
    std::optional<std::wstring_view> copy;
  } cases[] = {
      {L"C:\\Program Files (x86)\\Tavimo\\Tavimo.ini",
       L"C:\\Users\\山田\\AppData\\Local\\VirtualStore\\Program Files (x86)\\Tavimo\\Tavimo.ini"},
      {L"c:\\program files\\Tavimo\\Tavimo.ini",
       L"C:\\Users\\山田\\AppData\\Local\\VirtualStore\\program files\\Tavimo\\Tavimo.ini"},
      {L"C:\\ProgramData\\Tavimo.ini",
       L"C:\\Users\\山田\\AppData\\Local\\VirtualStore\\ProgramData\\Tavimo.ini"},
      {L"C:\\Windows\\Tavimo.ini",
       L"C:\\Users\\山田\\AppData\\Local\\VirtualStore\\Windows\\Tavimo.ini"},
      // Not in a virtualized folder, though a name starts like one.
      {L"C:\\Program Files (x86)Tavimo\\Tavimo.ini", std::nullopt},
      {L"C:\\Program Files Old\\Tavimo.ini", std::nullopt},
      {L"C:\\Tavimo\\Tavimo.ini", std::nullopt},
      {L"D:\\Program Files\\Tavimo\\Tavimo.ini", std::nullopt},
      {L"\\\\server\\share\\Program Files\\Tavimo.ini", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(VirtualStoreCopy(c.path, local, folders), c.copy);
  }
  EXPECT_EQ(VirtualStoreCopy(L"C:\\Windows\\Tavimo.ini", L"", folders), std::nullopt);
}

// Where each setup saves. Wine has no UAC: the decision is a function of what the adapter finds
// out, and each setup is a row. Windows virtualizes a write the user may not make, and a new file
// the folder refuses, once the process is virtualized and the file lies in a folder it protects;
// it does not virtualize a read-only file (an administrator could not write it either).
TEST(PlanSaveTest, EachSetupSavesWhereWindowsWouldWriteAndReplacesWherePossible) {
  const std::wstring file = L"C:\\Program Files (x86)\\Tavimo\\Tavimo.ini";
  const std::wstring copy =
      L"C:\\Users\\山田\\AppData\\Local\\VirtualStore\\Program Files (x86)\\Tavimo\\Tavimo.ini";
  const std::wstring temp = L"C:\\Users\\山田\\AppData\\Local\\Temp\\";
  const std::wstring ownFolder = L"D:\\Tavimo\\Tavimo.ini";
  // A VirtualStore copy so deep that its new file's path is longer than the routines open.
  const std::wstring deepCopy = L"C:\\Users\\" + std::wstring(200, L'x') +
                                L"\\AppData\\Local\\VirtualStore\\Program Files\\T\\Tavimo.ini";
  const std::wstring tmp = L".TavimoMigration.tmp";
  const std::wstring inTemp = temp + L"Tavimo.ini" + tmp;
  using enum SaveMethod;
  const struct {
    const char* name;
    SaveSituation situation;
    SavePlan plan;
  } cases[] = {
      {"existing copy",
       {file, copy, true, true, false, false, false},
       {copy, Replace, copy, copy, copy + tmp}},
      {"missing copy: made from the file's bytes, only at the rename",
       {file, copy, false, true, false, false, false},
       {copy, Replace, file, copy, copy + tmp}},
      {"neither file nor copy: Windows would make the file in the copy's place",
       {file, copy, false, false, false, false, false},
       {copy, Replace, file, copy, copy + tmp}},
      {"not virtualized (or elevated: Windows then virtualizes nothing)",
       {file, std::nullopt, false, true, false, true, true},
       {file, Replace, file, file, file + tmp}},
      {"virtualized, in a folder Windows does not protect",
       {ownFolder, std::nullopt, false, true, false, true, true},
       {ownFolder, Replace, ownFolder, ownFolder, ownFolder + tmp}},
      {"virtualized, in a protected folder that the user may write",
       {file, copy, false, true, false, true, true},
       {file, Replace, file, file, file + tmp}},
      {"missing file in a protected folder that the user may write",
       {file, copy, false, false, false, false, true},
       {file, Replace, file, file, file + tmp}},
      {"virtualized, folder not writable but the file is: in place",
       {file, copy, false, true, false, true, false},
       {file, InPlace, file, file, inTemp}},
      {"not virtualized, folder not writable but the file is: in place",
       {ownFolder, std::nullopt, false, true, false, true, false},
       {ownFolder, InPlace, ownFolder, ownFolder, inTemp}},
      {"read-only file, virtualized: not redirected, its write fails as before",
       {file, copy, false, true, true, false, false},
       {file, InPlace, file, file, inTemp}},
      {"read-only file in a writable folder: replaced by nobody, refused at the save",
       {ownFolder, std::nullopt, false, true, true, false, true},
       {ownFolder, Replace, ownFolder, ownFolder, ownFolder + tmp}},
      {"new file made elsewhere by Windows: in place",
       {file, copy, false, true, false, true, true, true},
       {file, InPlace, file, file, inTemp}},
      {"copy too deep for its new file: in place through the file's path",
       {file, deepCopy, true, true, false, false, false},
       {deepCopy, InPlace, file, file, inTemp}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SavePlan plan = PlanSave(c.situation, temp);
    EXPECT_TRUE(plan.shown == c.plan.shown);
    EXPECT_EQ(plan.method, c.plan.method);
    EXPECT_TRUE(plan.source == c.plan.source);
    EXPECT_TRUE(plan.target == c.plan.target);
    EXPECT_TRUE(plan.newFile == c.plan.newFile);
  }
}

// Paths are compared in their long form: 8.3 names expanded, without a "\\?\" prefix.
TEST(PlanSaveTest, LongFormExpandsShortNamesAndDropsThePrefix) {
  const auto longPathOf = [](const std::wstring& folder) -> std::wstring {
    if (folder == L"C:\\PROGRA~2\\TAVIMO\\" || folder == L"C:\\Program Files (x86)\\Tavimo\\") {
      return L"C:\\Program Files (x86)\\Tavimo";
    }
    return L"";  // not found
  };
  const struct {
    std::wstring_view path;
    std::wstring_view longForm;
  } cases[] = {
      {L"C:\\PROGRA~2\\TAVIMO\\Tavimo.ini", L"C:\\Program Files (x86)\\Tavimo\\Tavimo.ini"},
      {L"\\\\?\\C:\\PROGRA~2\\TAVIMO\\Tavimo.ini", L"C:\\Program Files (x86)\\Tavimo\\Tavimo.ini"},
      {L"\\\\?\\C:\\Program Files (x86)\\Tavimo\\TAVIMO.INI",
       L"C:\\Program Files (x86)\\Tavimo\\TAVIMO.INI"},
      {L"\\\\?\\UNC\\server\\share\\Tavimo.ini", L"\\\\server\\share\\Tavimo.ini"},
      {L"C:\\Gone\\Tavimo.ini", L"C:\\Gone\\Tavimo.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.path.begin(), c.path.end()));
    EXPECT_TRUE(LongForm(c.path, longPathOf) == c.longForm);
  }
  // Short names reach the VirtualStore copy of the long ones.
  const std::wstring folders[] = {L"C:\\Program Files (x86)"};
  EXPECT_EQ(VirtualStoreCopy(LongForm(L"C:\\PROGRA~2\\TAVIMO\\Tavimo.ini", longPathOf),
                             L"C:\\Users\\u\\AppData\\Local", folders),
            L"C:\\Users\\u\\AppData\\Local\\VirtualStore\\Program Files (x86)\\Tavimo\\Tavimo.ini");
}

TEST(SettingsPathTest, IsBesideTheRunningExecutable) {
  std::wstring executable(32768, L'\0');
  executable.resize(GetModuleFileNameW(nullptr, executable.data(), 32768));
  EXPECT_EQ(GetSettingsFilePath(),
            executable.substr(0, executable.find_last_of(L'\\') + 1) + L"Tavimo.ini");
}

}  // namespace
