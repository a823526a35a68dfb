// Every call of the Windows adapter's table (WinCalls_win32.h) failed in turn, with a code that
// fits it, under the real migration as users run it: ConfirmAndRun answered Yes, then No, on a
// code page 932 Tavimo.ini through the profile routines. A failure must show one error box whose
// cause is the one expected, leave Tavimo.ini byte for byte as it was with no copy beside it, and
// a later run must save; a failure the save goes on from (a retry, a fallback) must save what an
// undisturbed run saves. The table of call, code and outcome is printed.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FailureOf.h"
#include "MessageLines.h"
#include "TestFiles.h"
#include "app/ConfirmAndRun.h"
#include "messages/FailureMessage.h"
#include "settings/OpenSettingsFile.h"
#include "settings/win32/SettingsDisk_win32.h"
#include "settings/win32/WinCalls_win32.h"

namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::ReadBytes;
using test_files::WriteBytes;

enum CallIndex {
#define TAVIMO_CALL_INDEX(name, failed, type) k##name,
  TAVIMO_WIN_CALLS(TAVIMO_CALL_INDEX)
#undef TAVIMO_CALL_INDEX
};

// Which call fails, with what code, from which of its calls on (counting from 0), how often.
struct Fault {
  int call = -1;
  DWORD code = 0;
  int from = 0;
  int times = INT_MAX;
  int seen = 0;    // calls of it made
  int failed = 0;  // of them failed
};
Fault fault;

bool FailsNow(int call) {
  if (call != fault.call) {
    return false;
  }
  const int index = fault.seen++;
  if (index < fault.from || fault.failed >= fault.times) {
    return false;
  }
  ++fault.failed;
  return true;
}

// The entry's stand-in: fails as the call does (the value beside it in the table and the code
// for GetLastError()) when the fault says so, and makes the real call otherwise.
template <int Index, auto Member, typename Failed, typename Pointer>
struct Failing;
template <int Index, auto Member, typename Failed, typename R, typename... A>
struct Failing<Index, Member, Failed, R (*)(A...)> {
  static R Call(A... arguments) {
    if (FailsNow(Index)) {
      SetLastError(fault.code);
      return Failed{}();
    }
    return (WinCalls::Real().*Member)(arguments...);
  }
};

struct CallEntry {
  const char* name;
  void (*install)(WinCalls& calls);
};

// One for each entry of the table, in its order, made from the same list.
constexpr CallEntry kEntries[] = {
#define TAVIMO_CALL_ENTRY(name, failed, type)                                         \
  {#name, [](WinCalls& calls) {                                                       \
     calls.name = &Failing<k##name, &WinCalls::name, decltype([] { return failed; }), \
                           decltype(WinCalls::name)>::Call;                           \
   }},
    TAVIMO_WIN_CALLS(TAVIMO_CALL_ENTRY)
#undef TAVIMO_CALL_ENTRY
};

// Answers Yes, then No, and keeps the text of every error box.
class AnsweringPrompt final : public UserPrompt {
 public:
  std::vector<std::u16string> errors;
  int questions = 0;
  bool AskYesNo(std::u16string_view, std::u16string_view) override { return questions++ == 0; }
  void ShowError(std::u16string_view text, std::u16string_view) override {
    errors.emplace_back(text);
  }
};

// The second line of a message: its cause.
std::u16string CauseLine(std::u16string_view message) {
  return Lines(message).at(1);
}

std::string Narrow(std::u16string_view text) {
  std::string narrow(
      WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(text.data()),
                          static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr),
      '\0');
  WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(text.data()),
                      static_cast<int>(text.size()), narrow.data(), static_cast<int>(narrow.size()),
                      nullptr, nullptr);
  return narrow;
}

class WinCallFailureTest : public test_files::TemporaryFolderTest {
 protected:
  void TearDown() override {
    Calls() = WinCalls::Real();
    TemporaryFolderTest::TearDown();
  }

  // One run of the tool on the file at path: the boxes it showed and its exit code.
  static int Run(const fs::path& path, AnsweringPrompt& prompt) {
    const NativePath native = path.native();
    return ConfirmAndRun(prompt, {path.u16string(), [native] { return OpenSettingsFile(native); }},
                         DescribeSystemError);
  }
};

TEST_F(WinCallFailureTest, EachCallFailedInTurnShowsOneBoxAndLeavesTheFileOrSaves) {
  const std::string original = ReadBytes(fs::path(TAVIMO_FIXTURES) / "end_to_end" / "cp932.ini");
  ASSERT_FALSE(original.empty());
  // In a folder of its own, and one whose path leaves no room for a new file beside the file
  // (259 characters): saved in place, through the calls only that save makes.
  const fs::path beside = folder_ / L"beside";
  const std::wstring deepFolder =
      folder_.native() + L"\\" + std::wstring(MAX_PATH - 1 - folder_.native().size() - 12, L'd');
  const fs::path inPlace = deepFolder;
  fs::create_directory(beside);
  fs::create_directory(inPlace);
  ASSERT_EQ((inPlace / L"Tavimo.ini").native().size(), MAX_PATH - 1u);

  // What an undisturbed run saves, in each setup.
  std::string expected[2];
  for (const bool deep : {false, true}) {
    const fs::path path = (deep ? inPlace : beside) / L"Tavimo.ini";
    WriteBytes(path, original);
    AnsweringPrompt prompt;
    ASSERT_EQ(Run(path, prompt), 0);
    ASSERT_TRUE(prompt.errors.empty());
    expected[deep] = ReadBytes(path);
    ASSERT_NE(expected[deep], original);
  }

  const struct Row {
    int call;
    DWORD code;
    // The box's cause is this failure's; nothing: the save goes on and saves.
    std::optional<FailureKind> box{};
    bool inPlace = false;
    // The bytes were written over the file when the call failed (the in-place save): the file
    // may be neither old nor new, and the failure says so.
    bool damages = false;
    int from = 0;
    int times = INT_MAX;
  } rows[] = {
      {.call = kCreateFileW, .code = ERROR_ACCESS_DENIED, .box = FailureKind::FileUnreadable},
      {.call = kCreateFileW, .code = ERROR_SHARING_VIOLATION, .box = FailureKind::FileUnreadable},
      {.call = kCreateFileW,
       .code = ERROR_SHARING_VIOLATION,
       .box = FailureKind::HeldByAnotherProgram,
       .from = 6},
      {.call = kReadFile, .code = ERROR_CRC, .box = FailureKind::FileUnreadable},
      {.call = kWriteFile, .code = ERROR_DISK_FULL, .box = FailureKind::System},
      {.call = kWriteFile,
       .code = ERROR_DISK_FULL,
       .box = FailureKind::System,
       .inPlace = true,
       .damages = true,
       .from = 2},
      {.call = kSetEndOfFile,
       .code = ERROR_DISK_FULL,
       .box = FailureKind::System,
       .inPlace = true,
       .damages = true},
      {.call = kFlushFileBuffers, .code = ERROR_IO_DEVICE, .box = FailureKind::System},
      {.call = kFlushFileBuffers,
       .code = ERROR_IO_DEVICE,
       .box = FailureKind::System,
       .inPlace = true,
       .damages = true},
      {.call = kGetFileAttributesW, .code = ERROR_ACCESS_DENIED, .box = FailureKind::System},
      {.call = kGetFileBasicInfo, .code = ERROR_INVALID_FUNCTION, .box = FailureKind::System},
      {.call = kSetFileBasicInfo, .code = ERROR_INVALID_FUNCTION, .box = FailureKind::System},
      {.call = kRenameByHandle,
       .code = ERROR_ACCESS_DENIED,
       .box = FailureKind::HeldByAnotherProgram},
      {.call = kRenameByHandle, .code = ERROR_SHARING_VIOLATION, .box = std::nullopt, .times = 3},
      {.call = kRenameByHandle, .code = ERROR_NOT_SAME_DEVICE, .box = FailureKind::System},
      {.call = kDeleteFileW, .code = ERROR_ACCESS_DENIED, .box = FailureKind::LeftoverNotRemovable},
      {.call = kDeleteFileW, .code = ERROR_SHARING_VIOLATION, .box = std::nullopt, .times = 3},
      {.call = kGetFinalPathNameByHandleW, .code = ERROR_INVALID_FUNCTION, .box = std::nullopt},
      {.call = kGetFinalPathNameByHandleW, .code = ERROR_NOT_SUPPORTED, .box = std::nullopt},
      {.call = kGetSecurityInfo, .code = ERROR_INVALID_FUNCTION, .box = FailureKind::System},
      {.call = kGetFileSecurityW, .code = ERROR_ACCESS_DENIED, .box = std::nullopt},
      {.call = kCreateMutexW, .code = ERROR_NO_SYSTEM_RESOURCES, .box = FailureKind::System},
      {.call = kWaitForSingleObject, .code = ERROR_INVALID_HANDLE, .box = FailureKind::System},
      {.call = kGetPrivateProfileStringW,
       .code = ERROR_SHARING_VIOLATION,
       .box = FailureKind::HeldByAnotherProgram},
      {.call = kGetPrivateProfileStringW,
       .code = ERROR_SHARING_VIOLATION,
       .box = std::nullopt,
       .times = 3},
      {.call = kGetPrivateProfileStringW,
       .code = ERROR_NOT_READY,
       .box = FailureKind::FileUnreadable},
      {.call = kWritePrivateProfileStringW, .code = ERROR_DISK_FULL, .box = FailureKind::System},
      {.call = kWritePrivateProfileStringW,
       .code = ERROR_LOCK_VIOLATION,
       .box = std::nullopt,
       .times = 3},
      {.call = kWritePrivateProfileStringW,
       .code = ERROR_DISK_FULL,
       .box = FailureKind::System,
       .from = 20},
  };
  std::set<int> failedCalls;
  std::printf("%-28s %5s  %-8s %s\n", "call", "code", "setup", "outcome");
  for (const Row& row : rows) {
    const char* name = kEntries[row.call].name;
    SCOPED_TRACE(testing::Message() << name << " " << row.code << (row.inPlace ? " in place" : "")
                                    << " from call " << row.from);
    const fs::path folder = row.inPlace ? inPlace : beside;
    const fs::path path = folder / L"Tavimo.ini";
    WriteBytes(path, original);
    Calls() = WinCalls::Real();
    kEntries[row.call].install(Calls());
    fault = {.call = row.call, .code = row.code, .from = row.from, .times = row.times};
    AnsweringPrompt prompt;
    const int exitCode = Run(path, prompt);
    Calls() = WinCalls::Real();
    EXPECT_GT(fault.failed, 0) << "the call was never made";
    if (fault.failed > 0) {
      failedCalls.insert(row.call);
    }
    EXPECT_EQ(prompt.questions, 2);
    std::string outcome;
    if (row.box) {
      EXPECT_EQ(exitCode, 1);
      ASSERT_EQ(prompt.errors.size(), 1u);
      // The cause the failure's words give, the system's words for its code where it has them,
      // and whether the file may be damaged; a detail (a leftover's path) may stand at the mark.
      const std::u16string cause = CauseLine(prompt.errors[0]);
      constexpr std::u16string_view kMark = u"\uFFFF";
      const std::u16string wanted = CauseLine(FailureMessage(
          u"", {*row.box, row.code, std::u16string(kMark), row.damages}, u"", DescribeSystemError));
      const std::size_t mark = wanted.find(kMark);
      const std::u16string_view before = std::u16string_view(wanted).substr(0, mark);
      const std::u16string_view after = mark == std::u16string::npos
                                            ? std::u16string_view()
                                            : std::u16string_view(wanted).substr(mark + 1);
      EXPECT_TRUE(mark == std::u16string::npos
                      ? cause == wanted
                      : cause.starts_with(before) && cause.ends_with(after))
          << Narrow(cause) << "\n  wanted: " << Narrow(wanted);
      if (!row.damages) {
        EXPECT_TRUE(ReadBytes(path) == original) << "the file was changed";
      }
      EXPECT_EQ(Names(folder), std::set<std::string>{"Tavimo.ini"});
      outcome = std::string("box ") + FailureKindName(*row.box) + ": " + Narrow(cause);
      // A later run, undisturbed, saves.
      AnsweringPrompt later;
      EXPECT_EQ(Run(path, later), 0);
      EXPECT_TRUE(later.errors.empty());
    } else {
      EXPECT_EQ(exitCode, 0);
      EXPECT_TRUE(prompt.errors.empty());
      if (!prompt.errors.empty()) {
        ADD_FAILURE() << Narrow(prompt.errors[0]);
      }
      outcome = "saved";
    }
    EXPECT_TRUE(ReadBytes(path) == expected[row.inPlace]) << "not what an undisturbed run saves";
    EXPECT_EQ(Names(folder), std::set<std::string>{"Tavimo.ini"});
    std::printf("%-28s %5lu  %-8s %s%s\n", name, row.code, row.inPlace ? "in place" : "beside",
                outcome.c_str(),
                row.times != INT_MAX ? " (refused briefly, then made)"
                : row.damages        ? " (file may be damaged)"
                                     : "");
  }
  // Every call of the table was failed at least once, but those only a VirtualStore copy or a
  // file with access rules of its own reach (the next tests).
  for (int call = 0; call < static_cast<int>(std::size(kEntries)); ++call) {
    if (call != kCreateDirectoryW && call != kSetSecurityInfo) {
      EXPECT_TRUE(failedCalls.contains(call)) << kEntries[call].name << " never failed";
    }
  }
}

// The in-place save writes over the file itself: a failure after its first byte says that the
// file may be damaged; one before it, that it is as it was.
TEST_F(WinCallFailureTest, InPlaceWriteFailingMidwaySaysTheFileMayBeDamaged) {
  const std::wstring deep =
      folder_.native() + L"\\" + std::wstring(MAX_PATH - 1 - folder_.native().size() - 12, L'd');
  fs::create_directory(deep);
  const fs::path path = fs::path(deep) / L"Tavimo.ini";
  const struct {
    const char* name;
    bool failCut;  // otherwise the opening of the file fails
    bool damaged;
  } cases[] = {
      {.name = "cut fails after the write", .failCut = true, .damaged = true},
      {.name = "opening fails", .failCut = false, .damaged = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, "[Channel]\r\nEntry00=1\r\n");
    const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path.native());
    file->Write(u"Channel_A", u"Entry00", u"x");
    Calls() = WinCalls::Real();
    if (c.failCut) {
      Calls().SetEndOfFile = [](HANDLE) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
      };
    } else {
      Calls().CreateFileW = [](const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                               DWORD attributes) {
        if (std::wstring_view(path).ends_with(L"d\\Tavimo.ini") && (access & GENERIC_WRITE)) {
          SetLastError(ERROR_DISK_FULL);
          return INVALID_HANDLE_VALUE;
        }
        return WinCalls::Real().CreateFileW(path, access, share, disposition, attributes);
      };
    }
    const SettingsFailure failure = FailureOf([&] { file->Save(); });
    Calls() = WinCalls::Real();
    EXPECT_EQ(failure.kind, FailureKind::System);
    EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_DISK_FULL));
    EXPECT_EQ(failure.fileMayBeDamaged, c.damaged);
  }
}

// A VirtualStore copy's missing folder, which only a virtualized process makes.
TEST_F(WinCallFailureTest, FolderThatCannotBeMadeFailsWithItsCode) {
  Calls().CreateDirectoryW = [](const wchar_t*) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  };
  const SettingsFailure failure =
      FailureOf([&] { MakeFolders((folder_ / L"VirtualStore" / L"Tavimo").native() + L"\\"); });
  EXPECT_EQ(failure.kind, FailureKind::System);
  EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(fs::exists(folder_ / L"VirtualStore"));
}

// Access rules set on the file itself are given to the new file: when they cannot be, the file is
// left as it was, with nothing beside it.
TEST_F(WinCallFailureTest, AccessRulesThatCannotBeCarriedLeaveTheFile) {
  const fs::path path = folder_ / L"Tavimo.ini";
  WriteBytes(path, "[Channel]\r\nEntry00=1\r\n");
  // Carried only when the file has rules of its own: the test sets one (Everyone may read).
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(descriptor);
  bool carried = false;
  static bool* called = nullptr;
  called = &carried;
  Calls().SetSecurityInfo = [](HANDLE, PACL, bool) {
    *called = true;
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
  };
  Calls().GetSecurityInfo = [](HANDLE file, PACL* rules, PSECURITY_DESCRIPTOR* held) {
    if (!WinCalls::Real().GetSecurityInfo(file, rules, held)) {
      return FALSE;
    }
    // A protected descriptor: rules of the file's own, as if set on it.
    SetSecurityDescriptorControl(*held, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    return TRUE;
  };
  const SettingsFailure failure = FailureOf([&] {
    const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path.native());
    file->Write(u"Channel_A", u"Entry00", u"x");
    file->Save();
  });
  EXPECT_TRUE(carried);
  EXPECT_EQ(failure.kind, FailureKind::System);
  EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_PRIVILEGE_NOT_HELD));
  EXPECT_EQ(ReadBytes(path), "[Channel]\r\nEntry00=1\r\n");
  EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
}

}  // namespace
