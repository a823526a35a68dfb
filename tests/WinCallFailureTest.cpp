// Every call of the Windows adapter's table (WinCalls_win32.h) failed in turn, with a code that
// fits it, under the real migration as users run it: ConfirmAndRun answered Yes, then No, on a
// code page 932 Tavimo.ini through the profile routines. A failure must show one error box whose
// cause is the one expected, leave Tavimo.ini byte for byte as it was with no copy beside it, and
// a later run must save; a failure the save goes on from (a retry, a fallback) must save what an
// undisturbed run saves. A failure that may have damaged the file (in place) leaves the version it
// wrote kept whole, and the next run refuses over the file, naming it. The table of call, code and
// outcome is printed.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <climits>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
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
#include "settings/win32/SavePlan_win32.h"
#include "settings/win32/SystemCodes_win32.h"
#include "settings/win32/ToolTurn_win32.h"
#include "settings/win32/WinPath_win32.h"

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
    ULONGLONG tryCost = 0;      // milliseconds each failed call takes on the clock
    const char* how = nullptr;  // how the save goes on, where it is not by trying again
  } rows[] = {
      {.fault = {WinCall::CreateFileW, 0, ERROR_ACCESS_DENIED, kEvery},
       .box = FailureKind::FileUnreadable},
      {.fault = {WinCall::CreateFileW, 0, ERROR_SHARING_VIOLATION, kEvery},
       .box = FailureKind::FileUnreadable},
      {.fault = {WinCall::CreateFileW, 6, ERROR_SHARING_VIOLATION, kEvery},
       .box = FailureKind::HeldByAnotherProgram},
      // The openings of one operation: the file's kind (0 to 2), its bytes (3), the copy made (4)
      // and read (5), the second copy made (6), the file's access rules read (7), the second copy
      // held (8), the file's stamp (9), its attributes (10), its bytes (11), its stamp (12).
      // The copy's name pending deletion (a scanner holding a stopped run's copy: access denied,
      // told by its status), waited out; for good, it is held past the wait.
      {.fault = {WinCall::CreateFileW, 4, kStatusDeletePending, 3}, .box = std::nullopt},
      {.fault = {WinCall::CreateFileW, 4, kStatusDeletePending, kEvery},
       .box = FailureKind::HeldByAnotherProgram},
      // The copy beside the file refused by the folder's access rules (a share whose rules the
      // local access check misjudged): the save is made in place.
      {.fault = {WinCall::CreateFileW, 4, ERROR_ACCESS_DENIED, 1},
       .box = std::nullopt,
       .how = "in place"},
      // The file's rules unreadable, or the second copy refused its hold (an owner's rights or a
      // share refusing the right to give it access rules): access refused, said at once.
      {.fault = {WinCall::CreateFileW, 7, ERROR_ACCESS_DENIED, 1}, .box = FailureKind::System},
      {.fault = {WinCall::CreateFileW, 8, ERROR_ACCESS_DENIED, 1}, .box = FailureKind::System},
      {.fault = {WinCall::ReadFile, 0, ERROR_CRC, kEvery}, .box = FailureKind::FileUnreadable},
      // A loop of links, and a link the system is set not to follow: the links' own words.
      {.fault = {WinCall::CreateFileW, 0, ERROR_CANT_RESOLVE_FILENAME, kEvery},
       .box = FailureKind::FileUnreadable},
      {.fault = {WinCall::CreateFileW, 0, ERROR_SYMLINK_CLASS_DISABLED, kEvery},
       .box = FailureKind::FileUnreadable},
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
      // In place, the first flush is the kept version's, before any byte is written over the file;
      // the second, the file's own.
      {.fault = {WinCall::FlushFileBuffers, 0, ERROR_IO_DEVICE, 1},
       .box = FailureKind::System,
       .inPlace = true},
      {.fault = {WinCall::FlushFileBuffers, 1, ERROR_IO_DEVICE, kEvery},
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
      // No POSIX semantics (an older system, a share, Wine): the plain rename.
      {.fault = {WinCall::RenameByHandle, 0, ERROR_INVALID_PARAMETER, 1},
       .box = std::nullopt,
       .how = "by a plain rename"},
      {.fault = {WinCall::RenameByHandle, 0, ERROR_NOT_SUPPORTED, 1},
       .box = std::nullopt,
       .how = "by a plain rename"},
      // Each refused try takes time (a slow share): the wait ends on the time spent, its sleeps
      // far short of it.
      {.fault = {WinCall::RenameByHandle, 0, ERROR_SHARING_VIOLATION, kEvery},
       .box = FailureKind::HeldByAnotherProgram,
       .tryCost = 300},
      {.fault = {WinCall::GetFileInformationByHandle, 0, ERROR_INVALID_FUNCTION, kEvery},
       .box = FailureKind::System},
      // In place, the version to keep while the file is written cannot be: nothing is written.
      {.fault = {WinCall::RenameByHandle, 0, ERROR_ACCESS_DENIED, kEvery},
       .box = FailureKind::System,
       .inPlace = true},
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
      // may not write, a real denial, but where the folder beside the file refuses the lock as it
      // would the copy: the save is made in place; pending deletion (refused with access denied
      // too), waited out.
      {.fault = {WinCall::CreateLockFile, 0, ERROR_SHARING_VIOLATION, kEvery},
       .box = FailureKind::TurnHeld},
      {.fault = {WinCall::CreateLockFile, 0, ERROR_SHARING_VIOLATION, kEvery},
       .box = FailureKind::TurnHeld,
       .inPlace = true},
      {.fault = {WinCall::CreateLockFile, 0, ERROR_ACCESS_DENIED, kEvery},
       .box = FailureKind::System},
      {.fault = {WinCall::CreateLockFile, 0, ERROR_ACCESS_DENIED, 1},
       .box = std::nullopt,
       .how = "in place"},
      // A file users may write but not delete (nor remove from its folder): saved in place.
      {.fault = {WinCall::OpenToReplace, 0, ERROR_ACCESS_DENIED, 1},
       .box = std::nullopt,
       .how = "in place"},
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
    const DWORD code = row.fault.error < 0 ? RtlNtStatusToDosError(row.fault.error)
                                           : static_cast<DWORD>(row.fault.error);
    SCOPED_TRACE(testing::Message()
                 << name << " " << code << (row.inPlace ? " in place" : "") << " from call "
                 << row.fault.nth << (row.fault.error < 0 ? " (a status)" : "")
                 << (row.fault.times == kEvery ? " every time" : ""));
    const fs::path folder = row.inPlace ? inPlace : beside;
    const fs::path path = folder / L"Tavimo.ini";
    const fs::path kept = FindSavePlan(path.native()).kept;
    WriteBytes(path, original);
    AnsweringPrompt prompt;
    int exitCode = 0;
    DWORD slept = 0;
    ULONGLONG took = 0;  // on the fake's clock
    {
      FaultyWinCalls calls({row.fault});
      calls.faultCost = row.tryCost;
      exitCode = Run(path, prompt);
      EXPECT_GT(calls.fired[0], 0) << "the call was never made";
      if (calls.fired[0] > 0) {
        failedCalls.insert(row.fault.call);
      }
      slept = calls.slept;
      took = calls.clock;
    }
    EXPECT_EQ(prompt.questions, 2);
    // Kept only where the file may be damaged: the version the save wrote, whole.
    EXPECT_EQ(fs::exists(kept), row.damages);
    if (row.damages) {
      EXPECT_TRUE(ReadBytes(kept) == expected[row.inPlace]) << "the kept version is not whole";
    }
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
      // A refusal that outlasts the wait (the operation's, or the turn's own) is given up on once
      // the wait has taken its whole time, tries and sleeps, no sooner and no later than one more
      // try; any other failure at once.
      if (*row.box == FailureKind::HeldByAnotherProgram || *row.box == FailureKind::TurnHeld) {
        const DWORD longest = *row.box == FailureKind::TurnHeld ? kLongestTurnWait : kLongestWait;
        EXPECT_GE(took, longest);
        EXPECT_LT(took, longest + kWaitStep + row.tryCost);
        EXPECT_EQ(slept<longest, row.tryCost> 0) << "slept " << slept;
      } else {
        EXPECT_EQ(slept, 0u) << "a failure that no wait can end was waited on";
      }
      if (!row.damages) {
        EXPECT_TRUE(ReadBytes(path) == original) << "the file was changed";
      }
      EXPECT_EQ(Names(folder), std::set<std::string>{"Tavimo.ini"});
      outcome = std::string("box ") + FailureKindName(*row.box) + ": " + Narrow(cause);
      if (row.damages) {
        // The next run finds the kept version and refuses over the file that is not it, naming
        // it, and leaves both as they are.
        const std::string damaged = ReadBytes(path);
        AnsweringPrompt next;
        EXPECT_EQ(Run(path, next), 1);
        ASSERT_EQ(next.errors.size(), 1u);
        const std::u16string refusal = CauseLine(next.errors[0]);
        EXPECT_TRUE(refusal == CauseLine(FailureMessage(
                                   u"", {FailureKind::InterruptedSave, 0, kept.u16string(), true},
                                   u"", DescribeSystemError)))
            << Narrow(refusal);
        EXPECT_TRUE(ReadBytes(path) == damaged) << "the file was changed";
        EXPECT_TRUE(ReadBytes(kept) == expected[row.inPlace]) << "the kept version was changed";
        outcome += "; the next run: " + Narrow(refusal);
        // Restored from the backup, the kept version removed, as the box says.
        WriteBytes(path, original);
        fs::remove(kept);
      }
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
      // A brief refusal is waited out, a step a try (a fallback waits for nothing).
      if (row.fault.times != kEvery && !row.how) {
        EXPECT_EQ(slept, static_cast<DWORD>(row.fault.times) * kWaitStep);
      }
    }
    EXPECT_TRUE(ReadBytes(path) == expected[row.inPlace]) << "not what an undisturbed run saves";
    EXPECT_EQ(Names(folder), std::set<std::string>{"Tavimo.ini"});
    const std::string how = row.how ? std::string(" (") + row.how + ")" : "";
    char status[32] = "";
    if (row.fault.error < 0) {
      std::snprintf(status, sizeof status, " (status %08lX)",
                    static_cast<unsigned long>(row.fault.error));
    }
    std::printf("%-28s %5lu%s  %-8s %s%s\n", name, code, status,
                row.inPlace ? "in place" : "beside", outcome.c_str(),
                row.damages                             ? " (file may be damaged)"
                : row.how                               ? how.c_str()
                : !row.box && row.fault.times != kEvery ? " (refused briefly, then made)"
                                                        : "");
  }
  // Every call of the table was failed at least once, but those only a VirtualStore copy, a file
  // with access rules or an owner of its own or the executable's own path reach (the next tests,
  // and SettingsPathTest), those only a run elevated or virtualized in a folder Windows protects
  // makes (FindSavePlanTest), the one whose failure nothing can see (a close),
  // and the wait, which is counted above. Nor the calls that cannot fail: the clock, and the
  // status behind the last failure.
  const std::set<WinCall> notHere = {WinCall::CreateDirectoryW,
                                     WinCall::SetSecurityInfo,
                                     WinCall::SetOwner,
                                     WinCall::GetShellWindow,
                                     WinCall::GetWindowThreadProcessId,
                                     WinCall::OpenProcess,
                                     WinCall::OpenTokenOf,
                                     WinCall::RegGetValueW,
                                     WinCall::RegEnumValueW,
                                     WinCall::GetModuleFileNameW,
                                     WinCall::CloseHandle,
                                     WinCall::Sleep,
                                     WinCall::GetTickCount64,
                                     WinCall::RtlGetLastNtStatus};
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
    // The version the save wrote is kept exactly while the file may be damaged (the user removes
    // it once the file is restored).
    const fs::path kept = FindSavePlan(path.native()).kept;
    EXPECT_EQ(fs::exists(kept), c.damaged);
    fs::remove(kept);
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

// A file whose rules let it be written but not deleted (nor removed from its folder) cannot be
// replaced by a rename: it is written over in place, never renamed over.
TEST_F(WinCallFailureTest, FileThatMayNotBeReplacedIsWrittenInPlace) {
  const fs::path path = folder_ / L"Tavimo.ini";
  WriteBytes(path, "[Channel]\r\nEntry00=1\r\n");
  struct RenamesNoted final : FaultyWinCalls {
    using FaultyWinCalls::FaultyWinCalls;
    mutable std::vector<std::wstring> renamedTo;
    BOOL RenameByHandle(HANDLE file, const wchar_t* to, BOOL replace, BOOL posix) const override {
      renamedTo.emplace_back(to);
      return FaultyWinCalls::RenameByHandle(file, to, replace, posix);
    }
  };
  const RenamesNoted calls({{WinCall::OpenToReplace, 0, ERROR_ACCESS_DENIED, kEvery}});
  {
    const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path.native());
    file->Write(u"Channel_A", u"Entry00", u"x");
    EXPECT_NO_THROW(file->Save());
  }
  EXPECT_GT(calls.fired[0], 0) << "the file was not asked";
  for (const std::wstring& to : calls.renamedTo) {
    EXPECT_FALSE(SameName(to, path.native())) << "renamed over a file that may not be replaced";
  }
  EXPECT_NE(ReadBytes(path).find("Entry00=x"), std::string::npos);
  EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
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

// The old file's owner is given to the new file where the process may set it (after an elevated
// run's save in a shared folder, the file would otherwise be the administrators'), and its rules
// again, so that those inherited for the creator are the owner's. Where either cannot be, the
// save goes on: the content is saved all the same. A file owned by whom this process's new files
// belong to is left as made.
TEST_F(WinCallFailureTest, TheOwnerIsCarriedWhereItMayBeAndNotCarryingItIsNoFailure) {
  const fs::path path = folder_ / L"Tavimo.ini";
  const std::wstring user = L"S-1-5-21-1004336348-1177238915-682003330-1001";
  // The old file another user's, with rules it only inherits; the owner and the rules the
  // process gives are noted, not set.
  struct OwnedByAnother final : FaultyWinCalls {
    using FaultyWinCalls::FaultyWinCalls;
    std::wstring rules;
    mutable std::wstring ownerGiven;
    mutable int rulesGiven = 0;
    BOOL GetSecurityInfo(HANDLE, PACL* dacl, PSECURITY_DESCRIPTOR* held) const override {
      BOOL present = FALSE;
      BOOL defaulted = FALSE;
      return ConvertStringSecurityDescriptorToSecurityDescriptorW(rules.c_str(), SDDL_REVISION_1,
                                                                  held, nullptr) &&
             GetSecurityDescriptorDacl(*held, &present, dacl, &defaulted);
    }
    BOOL SetOwner(HANDLE, PSID owner, PACL dacl, bool) const override {
      if (const std::optional<int> error = Hit(WinCall::SetOwner)) {
        SetLastError(static_cast<DWORD>(*error));
        return FALSE;
      }
      wchar_t* text = nullptr;
      ConvertSidToStringSidW(owner, &text);
      ownerGiven = text;
      LocalFree(text);
      rulesGiven += dacl != nullptr;
      return TRUE;
    }
    BOOL SetSecurityInfo(HANDLE, PACL, bool) const override {
      ++rulesGiven;
      if (const std::optional<int> error = Hit(WinCall::SetSecurityInfo)) {
        SetLastError(static_cast<DWORD>(*error));
        return FALSE;
      }
      return TRUE;
    }
  };
  // Whom this process's new files belong to: its token's default owner.
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  struct {
    TOKEN_OWNER owner;
    BYTE sid[SECURITY_MAX_SID_SIZE];
  } tokenOwner = {};
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenOwner, &tokenOwner, sizeof tokenOwner, &size));
  CloseHandle(token);
  wchar_t* text = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(tokenOwner.owner.Owner, &text));
  const std::wstring newFilesOwner = text;
  LocalFree(text);
  const struct {
    const char* name;
    std::vector<WinFault> faults;
    std::wstring ownerGiven;
    int rulesGiven;
    std::wstring owner = L"";  // the old file's; another user's when empty
    bool ownRules = false;     // set on the file, not inherited
  } cases[] = {
      {"the owner set, the rules given again", {}, user, 1},
      {"owned by whom new files belong to: untouched", {}, L"", 0, newFilesOwner},
      {"the owner cannot be set: the rules as made",
       {{WinCall::SetOwner, 0, ERROR_INVALID_OWNER, kEvery}},
       L"",
       0},
      {"rules of its own given through the held file too", {}, user, 2, L"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, "[Channel]\r\nEntry00=1\r\n");
    OwnedByAnother calls(c.faults);
    const std::wstring inherited = c.ownRules ? L"" : L"ID";
    calls.rules = L"O:" + (c.owner.empty() ? user : c.owner) + L"D:AI(A;" + inherited +
                  L";FA;;;BA)(A;" + inherited + L";FA;;;" + user + L")";
    {
      const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path.native());
      file->Write(u"Channel_A", u"Entry00", u"x");
      EXPECT_NO_THROW(file->Save());
    }
    for (std::size_t i = 0; i < c.faults.size(); ++i) {
      EXPECT_GT(calls.fired[i], 0) << "the fault was never made";
    }
    EXPECT_EQ(calls.ownerGiven, c.ownerGiven);
    EXPECT_EQ(calls.rulesGiven, c.rulesGiven);
    EXPECT_NE(ReadBytes(path).find("Entry00=x"), std::string::npos);
    EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
  }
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

// While the rename waits out a refusal, another program's change is looked for by the file's
// stamp, without reading the file again: a change of its size, of its last write or of which file
// it is (each alone, the others kept) starts the operation over on the file as that program left
// it; a refusal alone does not.
TEST_F(WinCallFailureTest, ChangeWhileTheRenameWaitsIsSeenByTheFilesStamp) {
  const fs::path path = folder_ / L"Tavimo.ini";
  const std::string original =
      "[General]\r\nWindowTop=40\r\n[Channel]\r\nEntry00=1\\n2\\n3\\nA\r\n";
  enum class Change { None, Size, LastWrite, Identity };
  const auto lastWriteOf = [](const fs::path& file) {
    const HANDLE handle = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    FILETIME written = {};
    GetFileTime(handle, nullptr, nullptr, &written);
    CloseHandle(handle);
    return written;
  };
  const auto setLastWrite = [](const fs::path& file, FILETIME written) {
    const HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &written));
    CloseHandle(handle);
  };
  const struct {
    const char* name;
    Change change;
  } cases[] = {
      {"nothing changed: saved at the next try", Change::None},
      {"a section added, the last write put back", Change::Size},
      {"only the last write", Change::LastWrite},
      {"the same bytes and times in another file", Change::Identity},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, original);
    // Made at the rename's first try, which is then refused for a moment.
    const auto change = [&] {
      const FILETIME written = lastWriteOf(path);
      const std::optional<FileStamp> before = StampOf(path.native());
      if (c.change == Change::Size) {
        WriteBytes(path, original + "[Added]\r\nKey=1\r\n");
        setLastWrite(path, written);
      } else if (c.change == Change::LastWrite) {
        FILETIME later = written;
        later.dwHighDateTime += 1;  // about seven minutes
        setLastWrite(path, later);
      } else if (c.change == Change::Identity) {
        const fs::path other = folder_ / L"other.ini";
        WriteBytes(other, original);
        setLastWrite(other, written);
        EXPECT_TRUE(MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
      }
      // Only the part the case is about changed.
      const std::optional<FileStamp> after = StampOf(path.native());
      EXPECT_EQ(before->size != after->size, c.change == Change::Size);
      EXPECT_EQ(before->lastWrite != after->lastWrite, c.change == Change::LastWrite);
      EXPECT_EQ(before->index != after->index, c.change == Change::Identity);
    };
    struct ChangedWhileRefused final : FaultyWinCalls {
      std::function<void()> change;
      mutable bool changed = false;
      BOOL RenameByHandle(HANDLE file, const wchar_t* to, BOOL replace, BOOL posix) const override {
        if (!changed) {
          changed = true;
          change();
          SetLastError(ERROR_SHARING_VIOLATION);
          return FALSE;
        }
        return FaultyWinCalls::RenameByHandle(file, to, replace, posix);
      }
    };
    ChangedWhileRefused calls;
    calls.change = change;
    AnsweringPrompt prompt;
    int openings = 0;
    const NativePath native = path.native();
    const int exitCode = ConfirmAndRun(prompt,
                                       {path.u16string(),
                                        [&] {
                                          ++openings;
                                          return OpenSettingsFile(native);
                                        }},
                                       DescribeSystemError);
    EXPECT_TRUE(calls.changed);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(prompt.errors.empty());
    EXPECT_EQ(openings, c.change == Change::None ? 1 : 2) << "started over only on a change";
    const std::string saved = ReadBytes(path);
    EXPECT_NE(saved.find("Channel_A"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("[Added]") != std::string::npos, c.change == Change::Size) << saved;
    EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
  }
}

// Where the access rules (or a share's) refuse the file's own write, the failure says so at once
// with the code, in the words of a write the access rules forbid: the rename refused with the
// file refused its deletion too (no other program's handle, which is waited out), the file
// refused its opening for the in-place save, and a share that refuses both a new file beside the
// file and the file itself.
TEST_F(WinCallFailureTest, FileRefusingItsWriteIsSaidAtOnce) {
  const fs::path deepFolder =
      folder_.native() + L"\\" + std::wstring(MAX_PATH - 1 - folder_.native().size() - 12, L'd');
  const fs::path beside = folder_ / L"beside";
  fs::create_directory(deepFolder);
  fs::create_directory(beside);
  const struct {
    const char* name;
    bool inPlace;  // the file's path leaves no room for a copy beside it
    bool refuseRename;
    bool refuseCopyBeside;
  } cases[] = {
      {"the rename and the deletion refused", false, true, false},
      {"in place, the opening for writing refused", true, false, false},
      {"the copy beside and the opening for writing refused", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = c.inPlace ? deepFolder : beside;
    const std::wstring target = (folder / L"Tavimo.ini").native();
    WriteBytes(target, "[Channel]\r\nEntry00=1\r\n");
    struct Refusing final : FaultyWinCalls {
      using FaultyWinCalls::FaultyWinCalls;
      std::wstring target, folder;
      bool refuseCopyBeside = false;
      HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                         DWORD attributes) const override {
        const bool deletion = path == target && access == DELETE;
        const bool writing = path == target && access == GENERIC_WRITE;
        const bool copyBeside = refuseCopyBeside && disposition == CREATE_NEW &&
                                std::wstring_view(path).starts_with(folder);
        if (deletion || writing || copyBeside) {
          SetLastError(ERROR_ACCESS_DENIED);
          return INVALID_HANDLE_VALUE;
        }
        return FaultyWinCalls::CreateFileW(path, access, share, disposition, attributes);
      }
    };
    std::vector<WinFault> faults;
    if (c.refuseRename) {
      faults.push_back({WinCall::RenameByHandle, 0, ERROR_ACCESS_DENIED, kEvery});
    }
    Refusing calls(faults);
    calls.target = target;
    calls.folder = folder.native() + L"\\";
    calls.refuseCopyBeside = c.refuseCopyBeside;
    const SettingsFailure failure = FailureOf([&] {
      const std::unique_ptr<SettingsFile> file = OpenSettingsFile(target);
      file->Write(u"Channel_A", u"Entry00", u"x");
      file->Save();
    });
    EXPECT_EQ(failure.kind, FailureKind::WriteForbidden);
    EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(failure.fileMayBeDamaged);
    EXPECT_EQ(calls.slept, 0u) << "waited on the access rules' answer";
    EXPECT_EQ(ReadBytes(target), "[Channel]\r\nEntry00=1\r\n");
    EXPECT_EQ(Names(folder), std::set<std::string>{"Tavimo.ini"});
  }
}

}  // namespace
