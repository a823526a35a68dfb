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

#include "ConfirmAndRun.h"
#include "FailureOf.h"
#include "FaultyWinCalls.h"
#include "MessageLines.h"
#include "TestFiles.h"
#include "messages/FailureMessage.h"
#include "settings/OpenSettingsFile.h"
#include "settings/win32/FileOperations_win32.h"
#include "settings/win32/RefusalWaits_win32.h"
#include "settings/win32/ToolTurn_win32.h"

namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::ReadBytes;
using test_files::WriteBytes;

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

// The second part of a message: its cause, with the line that names its detail.
std::u16string CauseLine(std::u16string_view message) {
  return Parts(message).at(1);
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
    WinFault fault;  // the code is the call's error
    // The box's cause is this failure's; nothing: the save goes on and saves.
    std::optional<FailureKind> box{};
    bool inPlace = false;
    // The bytes were written over the file when the call failed (the in-place save): the file
    // may be neither old nor new, and the failure says so.
    bool damages = false;
  } rows[] = {
      {.fault = {WinCall::CreateFileW, 0, ERROR_ACCESS_DENIED, kEvery},
       .box = FailureKind::FileUnreadable},
      {.fault = {WinCall::CreateFileW, 0, ERROR_SHARING_VIOLATION, kEvery},
       .box = FailureKind::FileUnreadable},
      {.fault = {WinCall::CreateFileW, 6, ERROR_SHARING_VIOLATION, kEvery},
       .box = FailureKind::HeldByAnotherProgram},
      {.fault = {WinCall::ReadFile, 0, ERROR_CRC, kEvery}, .box = FailureKind::FileUnreadable},
      {.fault = {WinCall::WriteFile, 0, ERROR_DISK_FULL, kEvery}, .box = FailureKind::System},
      {.fault = {WinCall::WriteFile, 2, ERROR_DISK_FULL, kEvery},
       .box = FailureKind::System,
       .inPlace = true,
       .damages = true},
      {.fault = {WinCall::SetEndOfFile, 0, ERROR_DISK_FULL, kEvery},
       .box = FailureKind::System,
       .inPlace = true,
       .damages = true},
      // The cut failing once: the old bytes are written back, and the file is as it was; failing
      // every time: they cannot be, and the box says the file may be damaged. Never a second try,
      // which would take the tool's own half-write for another program's change.
      {.fault = {WinCall::SetEndOfFile, 0, ERROR_LOCK_VIOLATION, 1},
       .box = FailureKind::System,
       .inPlace = true},
      {.fault = {WinCall::SetEndOfFile, 0, ERROR_ACCESS_DENIED, kEvery},
       .box = FailureKind::System,
       .inPlace = true,
       .damages = true},
      {.fault = {WinCall::FlushFileBuffers, 0, ERROR_IO_DEVICE, kEvery},
       .box = FailureKind::System},
      {.fault = {WinCall::FlushFileBuffers, 0, ERROR_IO_DEVICE, kEvery},
       .box = FailureKind::System,
       .inPlace = true,
       .damages = true},
      {.fault = {WinCall::GetFileAttributesW, 0, ERROR_ACCESS_DENIED, kEvery},
       .box = FailureKind::System},
      {.fault = {WinCall::GetFileBasicInfo, 0, ERROR_INVALID_FUNCTION, kEvery},
       .box = FailureKind::System},
      {.fault = {WinCall::SetFileBasicInfo, 0, ERROR_INVALID_FUNCTION, kEvery},
       .box = FailureKind::System},
      {.fault = {WinCall::RenameByHandle, 0, ERROR_ACCESS_DENIED, kEvery},
       .box = FailureKind::HeldByAnotherProgram},
      {.fault = {WinCall::RenameByHandle, 0, ERROR_SHARING_VIOLATION, 3}, .box = std::nullopt},
      {.fault = {WinCall::RenameByHandle, 0, ERROR_NOT_SAME_DEVICE, kEvery},
       .box = FailureKind::System},
      {.fault = {WinCall::DeleteFileW, 0, ERROR_ACCESS_DENIED, kEvery},
       .box = FailureKind::LeftoverNotRemovable},
      {.fault = {WinCall::DeleteFileW, 0, ERROR_SHARING_VIOLATION, 3}, .box = std::nullopt},
      {.fault = {WinCall::GetFinalPathNameByHandleW, 0, ERROR_INVALID_FUNCTION, kEvery},
       .box = std::nullopt},
      {.fault = {WinCall::GetFinalPathNameByHandleW, 0, ERROR_NOT_SUPPORTED, kEvery},
       .box = std::nullopt},
      {.fault = {WinCall::GetSecurityInfo, 0, ERROR_INVALID_FUNCTION, kEvery},
       .box = FailureKind::System},
      {.fault = {WinCall::GetFileSecurityW, 0, ERROR_ACCESS_DENIED, kEvery}, .box = std::nullopt},
      // The turn's lock: held by another copy of the tool or another program past the wait (beside
      // the file, or in the temporary folder for the in-place save); refused in a folder the user
      // may not write, a real denial; pending deletion (refused with access denied too), waited
      // out.
      {.fault = {WinCall::CreateLockFile, 0, ERROR_SHARING_VIOLATION, kEvery},
       .box = FailureKind::TurnHeld},
      {.fault = {WinCall::CreateLockFile, 0, ERROR_SHARING_VIOLATION, kEvery},
       .box = FailureKind::TurnHeld,
       .inPlace = true},
      {.fault = {WinCall::CreateLockFile, 0, ERROR_ACCESS_DENIED, kEvery},
       .box = FailureKind::System},
      {.fault = {WinCall::CreateLockFile, 0, static_cast<int>(STATUS_DELETE_PENDING), 3},
       .box = std::nullopt},
      {.fault = {WinCall::GetPrivateProfileStringW, 0, ERROR_SHARING_VIOLATION, kEvery},
       .box = FailureKind::HeldByAnotherProgram},
      {.fault = {WinCall::GetPrivateProfileStringW, 0, ERROR_SHARING_VIOLATION, 3},
       .box = std::nullopt},
      {.fault = {WinCall::GetPrivateProfileStringW, 0, ERROR_NOT_READY, kEvery},
       .box = FailureKind::FileUnreadable},
      // A read that came back empty with a network's or memory's failure is no empty value.
      {.fault = {WinCall::GetPrivateProfileStringW, 0, ERROR_SEM_TIMEOUT, kEvery},
       .box = FailureKind::FileUnreadable},
      {.fault = {WinCall::GetPrivateProfileStringW, 0, ERROR_NOT_ENOUGH_QUOTA, kEvery},
       .box = FailureKind::FileUnreadable},
      {.fault = {WinCall::WritePrivateProfileStringW, 0, ERROR_DISK_FULL, kEvery},
       .box = FailureKind::System},
      {.fault = {WinCall::WritePrivateProfileStringW, 0, ERROR_LOCK_VIOLATION, 3},
       .box = std::nullopt},
      {.fault = {WinCall::WritePrivateProfileStringW, 20, ERROR_DISK_FULL, kEvery},
       .box = FailureKind::System},
      // Calls whose failure the save goes on from: what they would tell is taken as allowed, or
      // found again another way.
      {.fault = {WinCall::SetFilePointer, 0, ERROR_INVALID_HANDLE, kEvery}},
      {.fault = {WinCall::GetLongPathNameW, 0, ERROR_ACCESS_DENIED, kEvery}},
      {.fault = {WinCall::GetTempPathW, 0, ERROR_ENVVAR_NOT_FOUND, kEvery}},
      {.fault = {WinCall::GetEnvironmentVariableW, 0, ERROR_ENVVAR_NOT_FOUND, kEvery}},
      {.fault = {WinCall::OpenProcessToken, 0, ERROR_ACCESS_DENIED, kEvery}},
      {.fault = {WinCall::GetTokenInformation, 0, ERROR_INVALID_PARAMETER, kEvery}},
      {.fault = {WinCall::DuplicateToken, 0, ERROR_NO_SYSTEM_RESOURCES, kEvery}},
      {.fault = {WinCall::AccessCheck, 0, ERROR_INVALID_SECURITY_DESCR, kEvery}},
      // A handle of no known type is not taken for a file.
      {.fault = {WinCall::GetFileType, 0, ERROR_INVALID_HANDLE, kEvery},
       .box = FailureKind::NotRegularFile},
      // A code page that cannot be told is no Japanese one.
      {.fault = {WinCall::GetACP, 0, 0, kEvery}, .box = FailureKind::CodePageNotJapanese},
  };
  std::set<WinCall> failedCalls;
  std::printf("%-28s %10s  %-8s %s\n", "call", "code", "setup", "outcome");
  for (const Row& row : rows) {
    const char* name = CallName(row.fault.call);
    const auto code = static_cast<DWORD>(row.fault.error);
    SCOPED_TRACE(testing::Message() << name << " " << code << (row.inPlace ? " in place" : "")
                                    << " from call " << row.fault.nth);
    const fs::path folder = row.inPlace ? inPlace : beside;
    const fs::path path = folder / L"Tavimo.ini";
    WriteBytes(path, original);
    AnsweringPrompt prompt;
    int exitCode = 0;
    DWORD slept = 0;
    {
      const FaultyWinCalls calls({row.fault});
      exitCode = Run(path, prompt);
      EXPECT_GT(calls.fired[0], 0) << "the call was never made";
      if (calls.fired[0] > 0) {
        failedCalls.insert(row.fault.call);
      }
      slept = calls.slept;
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
          u"", {*row.box, code, std::u16string(kMark), row.damages}, u"", DescribeSystemError));
      const std::size_t mark = wanted.find(kMark);
      const std::u16string_view before = std::u16string_view(wanted).substr(0, mark);
      const std::u16string_view after = mark == std::u16string::npos
                                            ? std::u16string_view()
                                            : std::u16string_view(wanted).substr(mark + 1);
      EXPECT_TRUE(mark == std::u16string::npos
                      ? cause == wanted
                      : cause.starts_with(before) && cause.ends_with(after))
          << Narrow(cause) << "\n  wanted: " << Narrow(wanted);
      // A refusal that outlasts the wait is given up on after the whole wait (the turn's, its
      // own), no sooner or later; any other failure at once.
      EXPECT_EQ(slept, *row.box == FailureKind::HeldByAnotherProgram ? kLongestWait
                       : *row.box == FailureKind::TurnHeld           ? kLongestTurnWait
                                                                     : 0);
      if (!row.damages) {
        EXPECT_TRUE(ReadBytes(path) == original) << "the file was changed";
      }
      EXPECT_EQ(Names(folder), std::set<std::string>{"Tavimo.ini"});
      outcome = std::string("box ") + FailureKindName(*row.box) + ": " + Narrow(cause);
      // A later run, undisturbed, saves (from the backup where the file may be damaged).
      if (row.damages) {
        WriteBytes(path, original);
      }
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
      // A brief refusal is waited out, a step a try.
      if (row.fault.times != kEvery) {
        EXPECT_EQ(slept, static_cast<DWORD>(row.fault.times) * kWaitStep);
      }
    }
    EXPECT_TRUE(ReadBytes(path) == expected[row.inPlace]) << "not what an undisturbed run saves";
    EXPECT_EQ(Names(folder), std::set<std::string>{"Tavimo.ini"});
    // An NTSTATUS (a negative error) as Windows writes it.
    char codeText[16];
    if (row.fault.error < 0) {
      std::snprintf(codeText, sizeof codeText, "0x%08lX", code);
    } else {
      std::snprintf(codeText, sizeof codeText, "%lu", code);
    }
    std::printf("%-28s %10s  %-8s %s%s\n", name, codeText, row.inPlace ? "in place" : "beside",
                outcome.c_str(),
                row.damages                             ? " (file may be damaged)"
                : !row.box && row.fault.times != kEvery ? " (refused briefly, then made)"
                                                        : "");
  }
  // Every call of the table was failed at least once, but those only a VirtualStore copy, a file
  // with access rules of its own or the executable's own path reach (the next tests, and
  // SettingsPathTest), the one whose failure nothing can see (a close), the wait, which is
  // counted above, and the status beneath a failed call's code, given with that call's fault.
  const std::set<WinCall> notHere = {
      WinCall::CreateDirectoryW, WinCall::SetSecurityInfo, WinCall::GetModuleFileNameW,
      WinCall::CloseHandle,      WinCall::Sleep,           WinCall::RtlGetLastNtStatus};
  for (std::size_t index = 0; index < kWinCalls; ++index) {
    const auto call = static_cast<WinCall>(index);
    if (!notHere.contains(call)) {
      EXPECT_TRUE(failedCalls.contains(call)) << CallName(call) << " never failed";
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
    int cutFailures;
    bool damaged;
  } cases[] = {
      {.name = "cut fails after the write, and again",
       .failCut = true,
       .cutFailures = kEvery,
       .damaged = true},
      {.name = "cut fails once: the old bytes are back",
       .failCut = true,
       .cutFailures = 1,
       .damaged = false},
      {.name = "opening fails", .failCut = false, .cutFailures = 0, .damaged = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, "[Channel]\r\nEntry00=1\r\n");
    const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path.native());
    file->Write(u"Channel_A", u"Entry00", u"x");
    // The cut fails; or the opening of the settings file itself for writing.
    struct FileNotOpened final : FaultyWinCalls {
      HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                         DWORD attributes) const override {
        if (std::wstring_view(path).ends_with(L"d\\Tavimo.ini") && (access & GENERIC_WRITE)) {
          SetLastError(ERROR_DISK_FULL);
          return INVALID_HANDLE_VALUE;
        }
        return FaultyWinCalls::CreateFileW(path, access, share, disposition, attributes);
      }
    };
    SettingsFailure failure;
    if (c.failCut) {
      const FaultyWinCalls calls({{WinCall::SetEndOfFile, 0, ERROR_DISK_FULL, c.cutFailures}});
      failure = FailureOf([&] { file->Save(); });
    } else {
      const FileNotOpened calls{};
      failure = FailureOf([&] { file->Save(); });
    }
    EXPECT_EQ(failure.kind, FailureKind::System);
    EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_DISK_FULL));
    EXPECT_EQ(failure.fileMayBeDamaged, c.damaged);
    if (!c.damaged) {
      EXPECT_EQ(ReadBytes(path), "[Channel]\r\nEntry00=1\r\n");
    }
  }
}

// A VirtualStore copy's missing folder, which only a virtualized process makes.
TEST_F(WinCallFailureTest, FolderThatCannotBeMadeFailsWithItsCode) {
  const FaultyWinCalls calls({{WinCall::CreateDirectoryW, 0, ERROR_ACCESS_DENIED, kEvery}});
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
  // The rules read are protected from inheritance: rules of the file's own, as if set on it.
  struct RulesOfItsOwn final : FaultyWinCalls {
    using FaultyWinCalls::FaultyWinCalls;
    BOOL GetSecurityInfo(HANDLE file, PACL* rules, PSECURITY_DESCRIPTOR* held) const override {
      if (!FaultyWinCalls::GetSecurityInfo(file, rules, held)) {
        return FALSE;
      }
      SetSecurityDescriptorControl(*held, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
      return TRUE;
    }
  };
  const RulesOfItsOwn calls({{WinCall::SetSecurityInfo, 0, ERROR_PRIVILEGE_NOT_HELD, kEvery}});
  const SettingsFailure failure = FailureOf([&] {
    const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path.native());
    file->Write(u"Channel_A", u"Entry00", u"x");
    file->Save();
  });
  EXPECT_EQ(calls.fired[0], 1);
  EXPECT_EQ(failure.kind, FailureKind::System);
  EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_PRIVILEGE_NOT_HELD));
  EXPECT_EQ(ReadBytes(path), "[Channel]\r\nEntry00=1\r\n");
  EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
}

// Any program that may open files in the folder may hold the lock the copies of the tool take
// turns with, or leave it behind: a run waits for it the bounded time and then fails as TurnHeld,
// leaving the file as it was; once the program lets go, a run takes the lock it left and removes
// it.
TEST_F(WinCallFailureTest, TurnHeldPastTheWaitIsAFailureNotAHang) {
  const fs::path path = folder_ / L"Tavimo.ini";
  WriteBytes(path, "[Channel]\r\nEntry00=1\r\n");
  const fs::path lock = folder_ / L"Tavimo.ini.TavimoMigration.lck";
  const HANDLE held = CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  SettingsFailure failure;
  DWORD slept = 0;
  {
    const FaultyWinCalls calls;
    failure = FailureOf([&] { OpenSettingsFile(path.native()); });
    slept = calls.slept;
  }
  CloseHandle(held);
  EXPECT_EQ(failure.kind, FailureKind::TurnHeld);
  EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(slept, kLongestTurnWait);
  EXPECT_EQ(ReadBytes(path), "[Channel]\r\nEntry00=1\r\n");
  EXPECT_EQ(Names(folder_),
            (std::set<std::string>{"Tavimo.ini", "Tavimo.ini.TavimoMigration.lck"}));

  AnsweringPrompt prompt;
  EXPECT_EQ(Run(path, prompt), 0);
  EXPECT_TRUE(prompt.errors.empty());
  EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
}

}  // namespace
