// Saving: the file is replaced all or nothing, keeps what a replacement can keep of it, and is
// never saved over when another program changed it since it was opened.
#include <acl/libacl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "FaultyDisk.h"
#include "SkipOrFail.h"
#include "TestFiles.h"
#include "Utf16LeBytes.h"
#include "settings/OpenSettingsFile.h"
#include "settings/posix/ReplaceFile_posix.h"
#include "settings/posix/TemporaryFile_posix.h"

namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::ReadBytes;
using test_files::WriteBytes;

class ReplaceFileTest : public test_files::TemporaryFolderTest {
 protected:
  // Opens the file and replaces it with the two pieces.
  static void Replace(const fs::path& path, std::string_view first, std::string_view second,
                      const DiskCalls& disk = DiskCalls::Real()) {
    const std::array<FilePiece, 2> pieces{first, second};
    ReplaceFileAtomically(OpenedFile::Open(path, disk), pieces, ByteSource());
  }

  // Replaces the file with "head", the whole file as it was (copied from it, in the kernel where
  // the disk allows it) and "tail".
  static void Wrap(const fs::path& path, const DiskCalls& disk) {
    const OpenedFile opened = OpenedFile::Open(path, disk);
    const auto size = static_cast<std::uint64_t>(opened.status().st_size);
    const std::array<FilePiece, 3> pieces{std::string_view("head"), SourceRange{0, size},
                                          std::string_view("tail")};
    ReplaceFileAtomically(opened, pieces, ByteSource::OfFile(opened.descriptor(), size, disk));
  }

  // A file of several megabytes (a copy within the kernel takes it in a few calls), no two
  // neighbouring megabytes alike.
  static std::string SeveralMegabytes() {
    std::string text(std::size_t{5} << 20 | 12345, '\0');
    for (std::size_t index = 0; index < text.size(); ++index) {
      text[index] = static_cast<char>(index * 7 % 251 + index / 1000003);
    }
    return text;
  }
};

// Every path a file system can send a save down writes the same file and leaves nothing beside
// it: the plain copy where the kernel refuses to copy (from the start, or after some calls), a
// named temporary file where there is no unnamed one, writes that take a few bytes at a time, a
// folder that cannot be flushed after the rename (the file is saved by then).
TEST_F(ReplaceFileTest, EveryPathOfTheSaveWritesTheSameFile) {
  const fs::path path = folder_ / "Tavimo.ini";
  const std::string text = SeveralMegabytes();
  // The calls that file systems refuse, as FUSE, NFS and SMB mounts do (an NTFS partition through
  // ntfs-3g among them), or that take few bytes at a time.
  const struct {
    const char* name;
    std::vector<Fault> refused;
    bool named;  // a named temporary file stands beside the file mid-save
  } paths[] = {
      {.name = "all calls work", .refused = {}, .named = false},
      {.name = "no copy (EXDEV)",
       .refused = {{Call::CopyFileRange, 0, EXDEV, kEvery}},
       .named = false},
      {.name = "no copy (EINVAL)",
       .refused = {{Call::CopyFileRange, 0, EINVAL, kEvery}},
       .named = false},
      {.name = "no copy (ENOSYS)",
       .refused = {{Call::CopyFileRange, 0, ENOSYS, kEvery}},
       .named = false},
      {.name = "no copy (EOPNOTSUPP)",
       .refused = {{Call::CopyFileRange, 0, EOPNOTSUPP, kEvery}},
       .named = false},
      {.name = "no copy after the first call (EXDEV)",
       .refused = {{Call::CopyFileRange, 1, EXDEV, kEvery}},
       .named = false},
      {.name = "no unnamed file (EOPNOTSUPP)", .refused = {kNoUnnamedFile}, .named = true},
      {.name = "no unnamed file (EISDIR)",
       .refused = {{Call::Open, kUnnamed, EISDIR, kEvery}},
       .named = true},
      {.name = "no unnamed file (EINVAL)",
       .refused = {{Call::Open, kUnnamed, EINVAL, kEvery}},
       .named = true},
      {.name = "folder not flushed (EIO)", .refused = {{Call::Fsync, 1, EIO}}, .named = false},
      {.name = "no copy, no unnamed file, 4000 bytes a write, folder not flushed",
       .refused = {{Call::CopyFileRange, 0, EOPNOTSUPP, kEvery},
                   kNoUnnamedFile,
                   {Call::Writev, 0, kShort, kEvery},
                   {Call::Fsync, 1, EINVAL}},
       .named = true},
  };
  for (const auto& [name, refused, named] : paths) {
    SCOPED_TRACE(name);
    WriteBytes(path, text);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    FaultyDisk disk(refused);
    std::set<std::string> namesMidSave;
    disk.beforeWrite = [&] { namesMidSave = Names(folder_); };
    EXPECT_NO_THROW(Wrap(path, disk));

    // Compared whole: a diff of megabytes would take the test minutes to print.
    EXPECT_TRUE(ReadBytes(path) == "head" + text + "tail");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
    if (named) {
      ASSERT_EQ(namesMidSave.size(), 2u);
      EXPECT_EQ(namesMidSave.begin()->substr(0, 12), ".Tavimo.ini.");
    }
    for (const Fault& fault : refused) {
      if (fault.call == Call::CopyFileRange) {
        // The kernel was asked once more after its copies, and the copy went on without it.
        EXPECT_EQ(disk.Count(Call::CopyFileRange), fault.nth + 1);
      }
    }
  }
}

// What no fallback can help fails the save with the system's reason, and leaves the file as it
// was: a write that takes nothing says the disk is full, not what an earlier call left in errno.
TEST_F(ReplaceFileTest, FailingDiskFailsTheSave) {
  const fs::path path = folder_ / "Tavimo.ini";
  const std::string text = SeveralMegabytes();
  const struct {
    const char* name;
    Fault fault;
    int error;
  } failures[] = {
      {"copy fails (EIO)", {Call::CopyFileRange, 0, EIO, kEvery}, EIO},
      {"folder refuses a file (EACCES)", {Call::Open, kUnnamed, EACCES, kEvery}, EACCES},
      {"a write takes nothing", {Call::Writev, 0, kNothing, kEvery}, ENOSPC},
  };
  for (const auto& [name, fault, error] : failures) {
    SCOPED_TRACE(name);
    WriteBytes(path, text);
    FaultyDisk disk({fault});
    const SettingsFailure failure = FailureOf([&] { Wrap(path, disk); });
    EXPECT_EQ(failure.kind, FailureKind::System);
    EXPECT_EQ(failure.code, static_cast<std::uint32_t>(error));
    EXPECT_TRUE(ReadBytes(path) == text);
    EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
  }
}

// A run ended from outside mid-save (Ctrl+C, kill, a terminal closed) leaves no named temporary
// file behind. A child process saves where there is no unnamed file and stops in its first
// write, the named file beside the settings file; the signal then ends it as it would have. A
// signal the run ignores (SIGHUP under nohup) stays ignored, and the save goes on.
TEST_F(ReplaceFileTest, SignalMidSaveLeavesNoTemporaryFile) {
  const fs::path path = folder_ / "Tavimo.ini";
  const struct {
    int signal;
    bool ignored;
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const auto& [signal, ignored] : cases) {
    SCOPED_TRACE(testing::Message() << ::strsignal(signal) << (ignored ? ", ignored" : ""));
    WriteBytes(path, "old");
    int midSave[2], goOn[2];
    ASSERT_EQ(::pipe(midSave), 0);
    ASSERT_EQ(::pipe(goOn), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(midSave[0]);
      ::close(goOn[1]);
      for (const int ending : {SIGINT, SIGTERM, SIGHUP}) {
        ::signal(ending, SIG_DFL);  // as a terminal starts it, whatever started the test
      }
      if (ignored) {
        ::signal(signal, SIG_IGN);
      }
      FaultyDisk disk({kNoUnnamedFile});
      bool stopped = false;
      disk.beforeWrite = [&] {
        char mark = 1;
        if (!std::exchange(stopped, true) && ::write(midSave[1], &mark, 1) == 1) {
          while (::read(goOn[0], &mark, 1) < 0 && errno == EINTR) {
          }
        }
      };
      try {
        Replace(path, "new", "", disk);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(midSave[1]);
    ::close(goOn[0]);
    char mark = 0;
    const bool reachedMidSave = ::read(midSave[0], &mark, 1) == 1;
    const std::set<std::string> namesMidSave = Names(folder_);
    ::kill(child, signal);
    if (ignored) {
      EXPECT_EQ(::write(goOn[1], &mark, 1), 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(midSave[0]);
    ::close(goOn[1]);

    ASSERT_TRUE(reachedMidSave);
    EXPECT_EQ(namesMidSave.size(), 2u);
    if (ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(ReadBytes(path), "new");
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_EQ(ReadBytes(path), "old");
    }
    EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
  }
}

// Another program cuts the file short while the tool works on it: whether the tool then reads or
// copies the bytes it lost, nothing is saved over the file, and the operation learns that the
// file changed.
TEST_F(ReplaceFileTest, FileCutShortWhileOpenIsNotSaved) {
  const fs::path path = folder_ / "Tavimo.ini";
  const std::string head = "[Channel_A]\r\nEntry00=old\r\n[General]\r\n;";
  const std::string large = head + std::string(3 * 65536, 'x') + "\r\n[Channel]\r\nEntry00=1\r\n";
  const std::string small = head + "comment\r\n";
  const struct {
    std::string text;
    std::size_t cutTo;
  } cases[] = {{large, 4096}, {large, large.size() - 10}, {small, small.size() - 5}};
  for (const auto& [text, cutTo] : cases) {
    SCOPED_TRACE(testing::Message() << text.size() << " bytes cut to " << cutTo);
    WriteBytes(path, text);
    const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path.native());
    fs::resize_file(path, cutTo);

    EXPECT_THROW(
        {
          file->Read(u"Channel", u"Entry00");
          file->Write(u"Channel_A", u"Entry00", u"new");
          file->Save();
        },
        SettingsFileChanged);
    EXPECT_EQ(ReadBytes(path), text.substr(0, cutTo));
    EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
  }
}

// A change the reads cannot see (the bytes read are still there) is seen just before the rename.
TEST_F(ReplaceFileTest, FileRewrittenWhileOpenIsNotSaved) {
  const fs::path path = folder_ / "Tavimo.ini";
  const std::string text = "[Channel_A]\r\nEntry00=old\r\n; " + std::string(100000, 'x') + "\r\n";
  std::string rewritten = text;
  rewritten[50000] = 'y';
  WriteBytes(path, text);
  const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path.native());
  file->Write(u"Channel_A", u"Entry00", u"new");
  WriteBytes(path, rewritten);
  EXPECT_THROW(file->Save(), SettingsFileChanged);
  EXPECT_EQ(ReadBytes(path), rewritten);
  EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
}

TEST_F(ReplaceFileTest, ReplaceKeepsPermissionsAndLeavesNoTemporaryFile) {
  const fs::path path = folder_ / "Tavimo.ini";
  WriteBytes(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  Replace(path, "new ", "bytes");
  EXPECT_EQ(ReadBytes(path), "new bytes");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
}

TEST_F(ReplaceFileTest, ReplaceKeepsOwnerWhenRunAsRoot) {
  if (::geteuid() != 0) {
    TAVIMO_SKIP("only root can give a file to another owner");
  }
  const fs::path path = folder_ / "Tavimo.ini";
  WriteBytes(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  Replace(path, "new", "");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
}

// An access control list that gives another user write access, and extended attributes, stay
// with the file; so do the permission bits, whose group bits are the list's mask.
TEST_F(ReplaceFileTest, ReplaceKeepsAccessControlListAndExtendedAttributes) {
  const fs::path path = folder_ / "Tavimo.ini";
  WriteBytes(path, "old");
  const acl_t acl = ::acl_from_text("u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--");
  ASSERT_NE(acl, nullptr);
  const int aclSet = ::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl);
  ::acl_free(acl);
  if (aclSet != 0 || ::setxattr(path.c_str(), "user.tavimo", "kept", 4, 0) != 0) {
    TAVIMO_SKIP("the file system takes no access control lists or extended attributes");
  }
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  Replace(path, "new", "");

  const acl_t after = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  ASSERT_NE(after, nullptr);
  char* text = ::acl_to_any_text(after, nullptr, ',', TEXT_NUMERIC_IDS);
  EXPECT_STREQ(text, "user::rw-,user:65534:rw-,group::r--,mask::rw-,other::r--");
  ::acl_free(text);
  ::acl_free(after);
  std::array<char, 16> value{};
  EXPECT_EQ(::getxattr(path.c_str(), "user.tavimo", value.data(), value.size()), 4);
  EXPECT_EQ(std::string_view(value.data(), 4), "kept");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(ReadBytes(path), "new");
}

TEST_F(ReplaceFileTest, NewFileFollowsTheUmask) {
  const mode_t previous = ::umask(027);
  Replace(folder_ / "Tavimo.ini", "new", "");
  ::umask(previous);
  struct stat status {};
  ASSERT_EQ(::stat((folder_ / "Tavimo.ini").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// The temporary file's life goes one way: written, flushed, committed. A step out of turn is a
// mistake of the caller's, refused before it touches anything, and the file goes when destroyed.
TEST_F(ReplaceFileTest, TemporaryFileRefusesStepsOutOfTurn) {
  const fs::path path = folder_ / "Tavimo.ini";
  WriteBytes(path, "old");
  const FaultyDisk disk({kNoUnnamedFile});
  const OpenedFile opened = OpenedFile::Open(path, disk);
  {
    TemporaryFile temporary(opened);
    EXPECT_THROW(temporary.Commit(opened), std::logic_error);  // not flushed
    temporary.Flush();
    EXPECT_THROW(temporary.descriptor(), std::logic_error);  // no more writes
    EXPECT_THROW(temporary.Flush(), std::logic_error);
    EXPECT_EQ(Names(folder_).size(), 2u);  // named beside the file
  }
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
}

// A file that appears where none was when loading is not replaced by the new one.
TEST_F(ReplaceFileTest, FileThatAppearedIsNotSavedOver) {
  const fs::path path = folder_ / "Tavimo.ini";
  const OpenedFile opened = OpenedFile::Open(path);
  WriteBytes(path, "theirs");
  const std::array<FilePiece, 1> pieces{std::string_view("ours")};
  EXPECT_THROW(ReplaceFileAtomically(opened, pieces, ByteSource()), SettingsFileChanged);
  EXPECT_EQ(ReadBytes(path), "theirs");
  EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
}

TEST_F(ReplaceFileTest, FailedReplaceLeavesEverythingAsItWas) {
  // A folder in the file's place cannot be opened, let alone replaced.
  fs::create_directory(folder_ / "Tavimo.ini");
  WriteBytes(folder_ / "Tavimo.ini" / "inside", "kept");
  EXPECT_EQ(FailureOf([&] { Replace(folder_ / "Tavimo.ini", "new", ""); }).kind,
            FailureKind::NotRegularFile);
  EXPECT_EQ(ReadBytes(folder_ / "Tavimo.ini" / "inside"), "kept");
  EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
  // A folder that does not exist gets no file.
  const SettingsFailure missingFolder =
      FailureOf([&] { Replace(folder_ / "none" / "Tavimo.ini", "new", ""); });
  EXPECT_EQ(missingFolder.kind, FailureKind::System);
  EXPECT_EQ(missingFolder.code, static_cast<std::uint32_t>(ENOENT));
  EXPECT_FALSE(fs::exists(folder_ / "none"));
}

// A write that cannot be stored fails the save, naming the value and why, before anything is
// written (a storable write before it included): the file's half unit only when the line would
// have followed it.
TEST_F(ReplaceFileTest, RefusedWriteSaysWhy) {
  const fs::path path = folder_ / "Tavimo.ini";
  const std::string text = "\xFF\xFE" + Utf16LeBytes(u"[S]\r\nk=1") + "A";
  const struct {
    std::u16string_view section, key, value;
    FailureKind kind;
    std::u16string_view detail;
  } refused[] = {
      {u"S", u"k", u"a\rb", FailureKind::ValueNotStorable, u"[S] k"},
      {u"New", u"k", u"v", FailureKind::AfterHalfUnit, u"[New] k"},
  };
  for (const auto& [section, key, value, kind, detail] : refused) {
    SCOPED_TRACE(static_cast<int>(kind));
    WriteBytes(path, text);
    const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path.native());
    const SettingsFailure failure = FailureOf([&] {
      file->Write(u"S", u"k", u"1");  // reads as it did: its line stays as it is
      file->Write(section, key, value);
      file->Save();
    });
    EXPECT_EQ(failure.kind, kind);
    EXPECT_EQ(failure.detail, detail);
    EXPECT_EQ(ReadBytes(path), text);
    EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
  }
}

}  // namespace
