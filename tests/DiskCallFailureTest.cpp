// Every call that opening and saving the settings file make on the file system, failed in turn
// during a real run of the migration: the file is whole (as it was, or the new one where the call
// came after the rename), no temporary file is left, the user is told the failure and the system's
// reason, and the next run saves. Calls that a failure of theirs does not stop (an interrupted
// call, a short transfer, a refusal with a plainer way round) save the same file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ConfirmAndRun.h"
#include "FaultyDisk.h"
#include "SkipOrFail.h"
#include "TestFiles.h"
#include "messages/FailureMessage.h"
#include "messages/SystemErrorText.h"
#include "settings/OpenSettingsFile.h"
#include "settings/posix/IniSettingsFile_posix.h"
#include "text/TextEncoding.h"

namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::ReadBytes;
using test_files::WriteBytes;

// Answers Yes to the migration and No to the presets, and keeps the errors shown.
class Answers final : public UserPrompt {
 public:
  std::vector<std::u16string> errors;

  bool AskYesNo(std::u16string_view, std::u16string_view) override { return answers_.at(asked_++); }
  void ShowError(std::u16string_view text, std::u16string_view) override {
    errors.emplace_back(text);
  }

 private:
  std::array<bool, 2> answers_{true, false};
  std::size_t asked_ = 0;
};

constexpr std::u16string_view kMigrationFailed = u"チャンネルデータを移行できませんでした。";

struct Row {
  const char* name;
  std::vector<Fault> faults;
  std::optional<SettingsFailure> failure = {};  // what the user is told; none: the file is saved
  bool temporaryLeft = false;                   // the removal failed: the temporary file stays
};

// A failure of the system's call, with its errno.
SettingsFailure System(int error) {
  return {FailureKind::System, static_cast<std::uint32_t>(error)};
}
const SettingsFailure kKeptChanging{FailureKind::FileKeptChanging};

const Row kRows[] = {
    {.name = "open the folder",
     .faults = {{Call::Open, kFolder, EACCES}},
     .failure = System(EACCES)},
    {.name = "open the file", .faults = {{Call::Open, kFile, EIO}}, .failure = System(EIO)},
    {.name = "open the new file",
     .faults = {{Call::Open, kUnnamed, ENOSPC}},
     .failure = System(ENOSPC)},
    {.name = "open the new file: no unnamed files here", .faults = {kNoUnnamedFile}},
    {.name = "lock the folder, interrupted", .faults = {{Call::Flock, 0, EINTR}}},
    {.name = "lock the folder (NFS without locks)",
     .faults = {{Call::Flock, 0, ENOLCK}},
     .failure = System(ENOLCK)},
    {.name = "fstat the file", .faults = {{Call::Fstat, 0, EIO}}, .failure = System(EIO)},
    {.name = "lstat the link", .faults = {{Call::Lstat, 0, EIO}}, .failure = System(EIO)},
    {.name = "readlink the link", .faults = {{Call::Readlink, 0, EIO}}, .failure = System(EIO)},
    {.name = "lstat before the rename",
     .faults = {{Call::Lstat, 2, EACCES}},
     .failure = System(EACCES)},
    {.name = "pread a lookup", .faults = {{Call::Pread, 0, EIO}}, .failure = System(EIO)},
    {.name = "pread a lookup, interrupted", .faults = {{Call::Pread, 0, EINTR}}},
    {.name = "pread, short every time", .faults = {{Call::Pread, 0, kShort, kEvery}}},
    {.name = "pread in the save",
     .faults = {{.call = Call::Pread, .nth = 0, .error = EIO, .inSave = true}},
     .failure = System(EIO)},
    {.name = "pread in the save: the file ends sooner",
     .faults =
         {{.call = Call::Pread, .nth = 0, .error = kNothing, .times = kEvery, .inSave = true}},
     .failure = kKeptChanging},
    {.name = "faccessat: the file may not be written",
     .faults = {{Call::Faccessat, 0, EACCES}},
     .failure = System(EACCES)},
    {.name = "faccessat: no /proc link to name the new file",
     .faults = {{Call::Faccessat, 1, ENOENT}}},
    {.name = "mkostemp",
     .faults = {kNoUnnamedFile, {Call::Mkostemp, 0, EACCES}},
     .failure = System(EACCES)},
    {.name = "mkostemp, disk full",
     .faults = {kNoUnnamedFile, {Call::Mkostemp, 0, ENOSPC}},
     .failure = System(ENOSPC)},
    {.name = "writev", .faults = {{Call::Writev, 0, EIO}}, .failure = System(EIO)},
    {.name = "writev, disk full", .faults = {{Call::Writev, 0, ENOSPC}}, .failure = System(ENOSPC)},
    {.name = "writev, interrupted", .faults = {{Call::Writev, 0, EINTR}}},
    {.name = "writev, short every time", .faults = {{Call::Writev, 0, kShort, kEvery}}},
    {.name = "writev takes nothing",
     .faults = {{Call::Writev, 0, kNothing}},
     .failure = System(ENOSPC)},
    {.name = "copy_file_range", .faults = {{Call::CopyFileRange, 0, EIO}}, .failure = System(EIO)},
    {.name = "copy_file_range, disk full",
     .faults = {{Call::CopyFileRange, 1, ENOSPC}},
     .failure = System(ENOSPC)},
    {.name = "copy_file_range, interrupted", .faults = {{Call::CopyFileRange, 0, EINTR}}},
    {.name = "copy_file_range, short every time",
     .faults = {{Call::CopyFileRange, 0, kShort, kEvery}}},
    {.name = "copy_file_range refused (EXDEV)",
     .faults = {{Call::CopyFileRange, 0, EXDEV, kEvery}}},
    {.name = "copy_file_range copies nothing at the start",
     .faults = {{Call::CopyFileRange, 0, kNothing, kEvery}}},
    {.name = "copy_file_range copies nothing after some bytes",
     .faults = {{Call::CopyFileRange, 1, kNothing, kEvery}},
     .failure = kKeptChanging},
    {.name = "sync_file_range (a hint)", .faults = {{Call::SyncFileRange, 0, EIO, kEvery}}},
    {.name = "fsync the new file", .faults = {{Call::Fsync, 0, EIO}}, .failure = System(EIO)},
    {.name = "fsync the new file, disk full",
     .faults = {{Call::Fsync, 0, ENOSPC}},
     .failure = System(ENOSPC)},
    {.name = "fsync the folder, after the rename", .faults = {{Call::Fsync, 1, EIO}}},
    {.name = "fchown", .faults = {{Call::Fchown, 0, EPERM}}, .failure = System(EPERM)},
    {.name = "fchmod", .faults = {{Call::Fchmod, 0, EPERM}}, .failure = System(EPERM)},
    {.name = "acl_extended_fd", .faults = {{Call::AclExtendedFd, 0, EIO}}, .failure = System(EIO)},
    {.name = "acl_extended_fd: no lists on this file system",
     .faults = {{Call::AclExtendedFd, 0, EOPNOTSUPP}}},
    {.name = "acl_get_fd", .faults = {{Call::AclGetFd, 0, EIO}}, .failure = System(EIO)},
    {.name = "acl_set_fd", .faults = {{Call::AclSetFd, 0, EPERM}}, .failure = System(EPERM)},
    {.name = "attr_copy_fd", .faults = {{Call::AttrCopyFd, 0, ENOSPC}}, .failure = System(ENOSPC)},
    {.name = "close the new file (a delayed write error)",
     .faults = {{Call::Close, 0, EIO}},
     .failure = System(EIO)},
    {.name = "linkat names the new file",
     .faults = {{Call::Linkat, 0, EIO}},
     .failure = System(EIO)},
    {.name = "linkat: the name is taken", .faults = {{Call::Linkat, 0, EEXIST}}},
    {.name = "renameat2", .faults = {{Call::Renameat2, 0, EACCES}}, .failure = System(EACCES)},
    {.name = "renameat2, not permitted",
     .faults = {{Call::Renameat2, 0, EPERM}},
     .failure = System(EPERM)},
    {.name = "renameat2, I/O error", .faults = {{Call::Renameat2, 0, EIO}}, .failure = System(EIO)},
    {.name = "unlink the new file after a failed save",
     .faults = {kNoUnnamedFile, {Call::Fsync, 0, EIO}, {Call::Unlink, 0, EIO}},
     .failure = System(EIO),
     .temporaryLeft = true},
};

std::string ErrorText(int error) {
  if (error == kShort) {
    return "short";
  }
  if (error == kNothing) {
    return "nothing";
  }
  const char* name = ::strerrorname_np(error);
  return name != nullptr ? name : std::to_string(error);
}

std::string FaultText(const Fault& fault) {
  std::string text = CallName(fault.call);
  text += " #" + std::to_string(fault.nth) + (fault.inSave ? " of the save" : "");
  text += " " + ErrorText(fault.error);
  text += fault.times == kEvery ? " every time"
          : fault.times > 1     ? " x" + std::to_string(fault.times)
                                : "";
  return text;
}

std::string Checks(const Row& row) {
  if (!row.failure) {
    return "saved: the new file whole, no temporary file, no message";
  }
  std::string kind = row.failure->kind == FailureKind::System
                         ? "system error " + ErrorText(static_cast<int>(row.failure->code))
                         : "the file kept changing";
  return "fails (" + kind + " in the message); the file as before; " +
         (row.temporaryLeft ? "the temporary file left" : "no temporary file") +
         "; the next run saves";
}

class DiskCallFailureTest : public test_files::TemporaryFolderTest {
 protected:
  void SetUp() override {
    fs::create_directory(folder_ / "real");
    link_ = folder_ / "Tavimo.ini";
    file_ = folder_ / "real" / "Tavimo.ini";
    before_ = Settings();
  }

  // A file in code page 932 of a few megabytes, the tool's sections first: the save rewrites a
  // few lines, copies more than one call of the kernel's copy takes, and asks for write-back.
  static std::string Settings() {
    std::string text = "[Channel]\r\n";
    for (int index = 0; index < 20; ++index) {
      const std::string number = std::to_string(index);
      text += (index < 10 ? "Entry0" : "Entry") + number + "=1\\n" + number + "\\n3\\nName" +
              number + "\r\n";
    }
    text += "[Channel_A]\r\nEntry00=old\r\n[Other]\r\n";
    for (int line = 0; text.size() < (std::size_t{5} << 19); ++line) {
      text += "Key" + std::to_string(line) + "=" +
              std::string(60, static_cast<char>('a' + line % 26)) + "\r\n";
    }
    return text;
  }

  // The link to the file, and the file as before with an access control list and an extended
  // attribute (so that the save carries them), owned by another user (so that root gives the new
  // file away).
  void Reset() {
    fs::remove(link_);
    fs::create_symlink("real/Tavimo.ini", link_);
    WriteBytes(file_, before_);
    const acl_t acl = ::acl_from_text("u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--");
    ASSERT_NE(acl, nullptr);
    const int set = ::acl_set_file(file_.c_str(), ACL_TYPE_ACCESS, acl);
    ::acl_free(acl);
    ASSERT_EQ(set, 0);
    ASSERT_EQ(::setxattr(file_.c_str(), "user.tavimo", "kept", 4, 0), 0);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0);
    }
  }

  // One run of the tool answering Yes to the migration, on disk: its exit code.
  int Run(FaultyDisk& disk, Answers& answers) {
    const SettingsFileOpener opener{
        DisplayedPath(link_.native()), [&] {
          disk.StartAttempt();
          return std::make_unique<IniSettingsFile>(OpenedFile::Open(link_, disk));
        }};
    return ConfirmAndRun(answers, opener, DescribeSystemError);
  }

  // The row's faults made in one run, then a run on a disk that works.
  void RunRow(const Row& row, const std::string& saved) {
    Reset();
    FaultyDisk disk(row.faults);
    Answers answers;
    const int exitCode = Run(disk, answers);

    for (std::size_t index = 0; index < row.faults.size(); ++index) {
      EXPECT_GT(disk.fired.at(index), 0) << FaultText(row.faults[index]) << " was never made";
    }
    EXPECT_TRUE(fs::is_symlink(link_)) << "the link was replaced";
    const std::set<std::string> names = Names(folder_ / "real");
    if (row.failure) {
      EXPECT_EQ(exitCode, 1);
      ASSERT_EQ(answers.errors.size(), 1u);
      // In UTF-8, so that a failure shows the words.
      const std::string shown = ToUtf8(answers.errors[0]);
      EXPECT_EQ(shown, ToUtf8(FailureMessage(kMigrationFailed, *row.failure,
                                             DisplayedPath(link_.native()), DescribeSystemError)));
      if (row.failure->kind == FailureKind::System) {
        EXPECT_NE(shown.find(ToUtf8(DescribeSystemError(row.failure->code).cause)),
                  std::string::npos);
      }
      EXPECT_TRUE(ReadBytes(file_) == before_) << "the file changed";
      EXPECT_EQ(names.size(), row.temporaryLeft ? 2u : 1u);
    } else {
      EXPECT_EQ(exitCode, 0);
      EXPECT_TRUE(answers.errors.empty());
      EXPECT_TRUE(ReadBytes(file_) == saved) << "not the new file";
      EXPECT_EQ(names, std::set<std::string>{"Tavimo.ini"});
    }

    // The next run, on a disk that works.
    FaultyDisk works;
    Answers again;
    EXPECT_EQ(Run(works, again), 0);
    EXPECT_TRUE(ReadBytes(file_) == saved) << "the next run did not save";
    EXPECT_EQ(Names(folder_ / "real"), names) << "the next run left or removed a file";
  }

  // The file a run saves where every call works, in saved_.
  void SaveOnAWorkingDisk() {
    ASSERT_NO_FATAL_FAILURE(Reset());
    FaultyDisk disk;
    Answers answers;
    ASSERT_EQ(Run(disk, answers), 0);
    saved_ = ReadBytes(file_);
    ASSERT_NE(saved_, before_);
  }

  fs::path link_, file_;
  std::string before_, saved_;
};

// Only root gives a file away: the save calls fchown only then.
bool NeedsRoot(const Row& row) {
  return row.faults[0].call == Call::Fchown;
}

TEST_F(DiskCallFailureTest, EachCallFailsAndLeavesTheFileWholeAndSaysWhy) {
  ASSERT_NO_FATAL_FAILURE(SaveOnAWorkingDisk());
  std::printf("%-52s | %-44s | %s\n", "call", "fault", "checks");
  for (const Row& row : kRows) {
    std::string faults;
    for (const Fault& fault : row.faults) {
      faults += faults.empty() ? "" : ", ";
      faults += FaultText(fault);
    }
    std::printf("%-52s | %-44s | %s%s\n", row.name, faults.c_str(), Checks(row).c_str(),
                NeedsRoot(row) ? " (root only: the next test)" : "");
  }

  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    if (!NeedsRoot(row)) {
      RunRow(row, saved_);
    }
  }
}

TEST_F(DiskCallFailureTest, GivingTheFileAwayFailsAndLeavesTheFileWholeAndSaysWhy) {
  if (::geteuid() != 0) {
    TAVIMO_SKIP("only root gives a file away: the rows that fail fchown need root");
  }
  ASSERT_NO_FATAL_FAILURE(SaveOnAWorkingDisk());
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    if (NeedsRoot(row)) {
      RunRow(row, saved_);
    }
  }
}

// Whatever a save meets (a write it refuses, a disk that fails it, a file changed under it, or
// none), reads on the same object answer afterwards from the file as it was opened: never from
// the writes the save made or tried to make.
TEST_F(DiskCallFailureTest, SaveNeverChangesWhatAReadAnswers) {
  const fs::path path = folder_ / "real" / "Tavimo.ini";
  const struct {
    const char* name;
    std::u16string_view refusedValue = {};  // written last, to [S] bad; empty: none
    std::vector<Fault> faults = {};
    std::optional<FailureKind> failure = {};  // none: the save works or finds the file changed
    bool changed = false;
  } cases[] = {
      {.name = "a write refused",
       .refusedValue = u"a\rb",
       .failure = FailureKind::ValueNotStorable},
      {.name = "the rename fails",
       .faults = {{Call::Renameat2, 0, EIO}},
       .failure = FailureKind::System},
      {.name = "the file changed", .faults = {{Call::Lstat, 1, ENOENT}}, .changed = true},
      {.name = "saved"},
  };
  for (const auto& [name, refusedValue, faults, failure, changed] : cases) {
    SCOPED_TRACE(name);
    WriteBytes(path, "[S]\r\nk=old\r\n");
    FaultyDisk disk(faults);
    IniSettingsFile file(OpenedFile::Open(path, disk));
    file.Write(u"S", u"k", u"new");
    file.Write(u"S", u"added", u"1");
    file.Write(u"T", u"k", u"2");
    if (!refusedValue.empty()) {
      file.Write(u"S", u"bad", refusedValue);
    }
    if (failure) {
      EXPECT_EQ(FailureOf([&] { file.Save(); }).kind, *failure);
    } else if (changed) {
      EXPECT_THROW(file.Save(), SettingsFileChanged);
    } else {
      EXPECT_NO_THROW(file.Save());
    }

    EXPECT_EQ(file.Read(u"S", u"k"), u"old");
    EXPECT_EQ(file.Read(u"S", u"added"), u"");
    EXPECT_EQ(file.Read(u"T", u"k"), u"");
    EXPECT_EQ(ReadBytes(path), failure || changed ? "[S]\r\nk=old\r\n"
                                                  : "[S]\r\nk=new\r\nadded=1\r\n[T]\r\nk=2\r\n");
  }
}

}  // namespace
