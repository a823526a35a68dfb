// Runs the built tool the way a user does: a copy of it in a folder of its own, Tavimo.ini beside
// it, the answers on standard input. The expected files under fixtures/end_to_end were written by
// hand from the engine's rules, never taken from the tool's output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "SkipOrFail.h"
#include "ToolProcess.h"
#include "messages/FailureWords.h"
#include "text/TextEncoding.h"

namespace fs = std::filesystem;

namespace {

using tool_process::Count;
using tool_process::Ended;
using tool_process::Names;
using tool_process::ReadBytes;
using tool_process::ToolFolder;
using tool_process::WriteBytes;

const fs::path kFixtures = fs::path(TAVIMO_FIXTURES) / "end_to_end";
constexpr std::string_view kBsPresetsQuestion = "BSチャンネル情報を書き込みますか？";
// "nobody": runs that must not get past file permissions drop root to it.
constexpr uid_t kUnprivileged = 65534;

bool IsRoot() {
  return ::geteuid() == 0;
}

// What a shell command prints.
std::string Output(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      output.append(buffer, count);
    }
    ::pclose(pipe);
  }
  return output;
}

class EndToEndTest : public testing::Test {
 protected:
  // A copy of the tool in folder, which becomes the one Tavimo.ini is looked for in.
  void InstallTool(const fs::path& folder) {
    tool_.Install(folder);
    app_ = tool_.app();
    settings_ = tool_.settings();
  }

  void PutSettings(const char* fixture) { fs::copy_file(kFixtures / fixture, settings_); }

  // Runs the tool with answers on standard input. An unprivileged run drops root first, so that
  // file permissions bind it; without root it runs as it is.
  Ended Run(std::string_view answers, const std::vector<std::string>& arguments = {},
            bool unprivileged = false) {
    std::vector<std::string> wrapper;
    if (unprivileged && IsRoot()) {
      wrapper = {"setpriv", "--reuid=" + std::to_string(kUnprivileged),
                 "--regid=" + std::to_string(kUnprivileged), "--clear-groups"};
    }
    return tool_.Run(answers, wrapper, arguments);
  }

  ToolFolder tool_;  // the tool in root_/app at first
  const fs::path root_ = tool_.root();
  fs::path app_ = tool_.app();
  fs::path settings_ = tool_.settings();
};

// ---- What a run leaves in the settings file ----

struct FileCase {
  const char* name;
  const char* input;  // nullptr: no settings file
  const char* answers;
  const char* expected;  // nullptr: still no settings file
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsFileTest : public EndToEndTest, public testing::WithParamInterface<FileCase> {};

TEST_P(SettingsFileTest, EndsAsExpected) {
  const FileCase& c = GetParam();
  if (c.input != nullptr) {
    PutSettings(c.input);
  }
  const Ended result = Run(c.answers);
  EXPECT_EQ(result.exitCode(), 0);
  EXPECT_EQ(result.err, "");
  if (c.expected == nullptr) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(settings_)));
    EXPECT_EQ(Names(app_), (std::set<std::string>{"TavimoMigration"}));
    return;
  }
  EXPECT_EQ(ReadBytes(settings_), ReadBytes(kFixtures / c.expected));
  // No temporary file is left behind.
  EXPECT_EQ(Names(app_), (std::set<std::string>{"TavimoMigration", "Tavimo.ini"}));
}

// cp932.ini holds the traps: a comment, blank lines, odd spacing and quotes, a lower-case key, a
// duplicate key, names with 0x5C trail bytes (表, ソ, 予), bytes that are not code page 932, a line
// ending in LF only, stale [Channel_A] entries and extra Entry20/Entry12 keys that must stay.
// The answers also try the spellings of Yes and No: an empty line and end of input are No.
const FileCase kFileCases[] = {
    {"CodePage932YesYes", "cp932.ini", "y\nY\n", "cp932.yes-yes.ini"},
    {"CodePage932YesNo", "cp932.ini", "はい\n\n", "cp932.yes-no.ini"},
    {"CodePage932NoYes", "cp932.ini", "n\nYES\n", "cp932.no-yes.ini"},
    {"CodePage932NoNo", "cp932.ini", "", "cp932.ini"},
    // Its last line has no line ending; the new sections must still start on lines of their own.
    {"Utf16LeYesYes", "utf16le.ini", "y\ny\n", "utf16le.yes-yes.ini"},
    // A UTF-8 mark, which Windows does not know: its bytes make "[Channel]" on the first line no
    // header, so every entry migrates as empty, and the file stays code page 932 with LF endings.
    {"Utf8YesNo", "utf8bom.ini", "y\nn\n", "utf8bom.yes-no.ini"},
    {"MissingYesNo", nullptr, "y\nn\n", "missing.yes-no.ini"},
    {"MissingYesYes", nullptr, "y\ny\n", "missing.yes-yes.ini"},
    {"MissingNoNo", nullptr, "n\nn\n", nullptr},
};

INSTANTIATE_TEST_SUITE_P(EndToEnd, SettingsFileTest, testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Command-line arguments are not read ----

class ArgumentsTest : public EndToEndTest,
                      public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(ArgumentsTest, ChangeNothing) {
  // Answers that an option meaning "yes to all", "silent" or "help and exit" would override.
  PutSettings("cp932.ini");
  const Ended plain = Run("n\ny\n");
  const std::string plainFile = ReadBytes(settings_);
  ASSERT_EQ(plainFile, ReadBytes(kFixtures / "cp932.no-yes.ini"));

  fs::remove(settings_);
  PutSettings("cp932.ini");
  const Ended withArgs = Run("n\ny\n", GetParam());
  EXPECT_EQ(withArgs.exitCode(), plain.exitCode());
  EXPECT_EQ(withArgs.out, plain.out);
  EXPECT_EQ(withArgs.err, plain.err);
  EXPECT_EQ(ReadBytes(settings_), plainFile);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ArgumentsTest,
                         testing::Values(std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"/s"},
                                         std::vector<std::string>{"-y"},
                                         std::vector<std::string>{"/?", "--version", "other.ini"}));

// ---- Where the file lies ----

TEST_F(EndToEndTest, LongFolderPathAndLongValue) {
  // As deep as a folder can be and still be used by name: a path holds at most 4095 characters
  // (PATH_MAX counts the final NUL), and the temporary file saved beside Tavimo.ini has a longer
  // name than Tavimo.ini itself.
  fs::path deep = root_;
  for (int level = 0; deep.native().size() + 1 + 200 + 1 + 32 < 4096; ++level) {
    deep /= std::to_string(level) + std::string(198, 'd');
  }
  InstallTool(deep);
  ASSERT_GT(settings_.native().size(), 3800u);
  // Its name is 3000 characters, far past the 1023 that a fixed buffer would keep.
  PutSettings("long-value.ini");

  const Ended result = Run("y\nn\n");
  EXPECT_EQ(result.exitCode(), 0) << result.err;
  EXPECT_EQ(ReadBytes(settings_), ReadBytes(kFixtures / "long-value.yes-no.ini"));
}

TEST_F(EndToEndTest, FolderNestedBeyondPathMax) {
  // No path names this folder: it is made, filled and read through descriptors, and the tool is
  // started from inside it, as a user who went there step by step would.
  auto openFolder = [](int parent, const std::string& name) {
    ::mkdirat(parent, name.c_str(), 0755);
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  };
  int folder = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < 25; ++level) {  // 25 levels of 200 characters: past 5000
    const int deeper = openFolder(folder, std::to_string(level) + std::string(198, 'd'));
    ::close(folder);
    ASSERT_GE(folder = deeper, 0);
  }
  auto writeAt = [&](const char* name, const std::string& bytes, mode_t mode) {
    const int file = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
  };
  writeAt("TavimoMigration", ReadBytes(TAVIMO_BINARY), 0755);
  writeAt("Tavimo.ini", ReadBytes(kFixtures / "cp932.ini"), 0644);
  WriteBytes(root_ / "answers", "y\ny\n");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addfchdir_np(&actions, folder);
  posix_spawn_file_actions_addopen(&actions, 0, (root_ / "answers").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char program[] = "./TavimoMigration";
  char* argv[] = {program, nullptr};
  pid_t child = -1;
  int status = -1;
  ASSERT_EQ(posix_spawn(&child, program, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);

  const int settings = ::openat(folder, "Tavimo.ini", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(settings, 0);
  std::string bytes(1 << 16, '\0');
  bytes.resize(
      static_cast<std::size_t>(std::max<ssize_t>(0, ::read(settings, bytes.data(), bytes.size()))));
  ::close(settings);
  ::close(folder);
  EXPECT_EQ(bytes, ReadBytes(kFixtures / "cp932.yes-yes.ini"));
}

TEST_F(EndToEndTest, SymbolicLinksStayAndTheirTargetIsUpdated) {
  // Tavimo.ini -> (absolute) links/Tavimo.ini -> (relative to links) ../data/channels.ini
  const fs::path links = root_ / "links", data = root_ / "data";
  fs::create_directories(links);
  fs::create_directories(data);
  fs::copy_file(kFixtures / "cp932.ini", data / "channels.ini");
  fs::create_symlink("../data/channels.ini", links / "Tavimo.ini");
  fs::create_symlink(links / "Tavimo.ini", settings_);

  const Ended result = Run("y\ny\n");
  EXPECT_EQ(result.exitCode(), 0) << result.err;
  ASSERT_TRUE(fs::is_symlink(settings_));
  EXPECT_EQ(fs::read_symlink(settings_), links / "Tavimo.ini");
  ASSERT_TRUE(fs::is_symlink(links / "Tavimo.ini"));
  EXPECT_EQ(fs::read_symlink(links / "Tavimo.ini"), "../data/channels.ini");
  EXPECT_EQ(ReadBytes(data / "channels.ini"), ReadBytes(kFixtures / "cp932.yes-yes.ini"));
  EXPECT_EQ(Names(data), (std::set<std::string>{"channels.ini"}));
  EXPECT_EQ(Names(app_), (std::set<std::string>{"TavimoMigration", "Tavimo.ini"}));
}

TEST_F(EndToEndTest, SaveKeepsPermissionsAndOwner) {
  PutSettings("cp932.ini");
  fs::permissions(settings_, fs::perms(0640));
  // Another user may write through the access control list (its mask is the group bits: rw-),
  // and an extended attribute of some other program's rides along.
  ASSERT_EQ(std::system("command -v setfacl getfacl setfattr getfattr >/dev/null"), 0)
      << "the acl and attr packages are missing";
  if (std::system(("setfacl -m u:" + std::to_string(kUnprivileged) + ":rw " + settings_.string() +
                   " && setfattr -n user.origin -v backup " + settings_.string())
                      .c_str()) != 0) {
    TAVIMO_SKIP("the file system refuses access control lists or extended attributes");
  }
  struct stat before {};
  ASSERT_EQ(::stat(settings_.c_str(), &before), 0);
  if (IsRoot()) {
    // Root saving someone else's file must not make it root's.
    ASSERT_EQ(::chown(settings_.c_str(), kUnprivileged, kUnprivileged), 0);
    ASSERT_EQ(::stat(settings_.c_str(), &before), 0);
  }

  const Ended result = Run("y\nn\n");
  EXPECT_EQ(result.exitCode(), 0) << result.err;
  struct stat after {};
  ASSERT_EQ(::stat(settings_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0660u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(ReadBytes(settings_), ReadBytes(kFixtures / "cp932.yes-no.ini"));
  EXPECT_EQ(Output("getfacl -cn " + settings_.string()),
            "user::rw-\nuser:" + std::to_string(kUnprivileged) +
                ":rw-\ngroup::r--\nmask::rw-\nother::---\n\n");
  EXPECT_EQ(Output("getfattr --only-values -n user.origin " + settings_.string()), "backup");
}

// ---- Failures: reported with their cause, the second question still asked, nothing touched ----

enum class Obstacle {
  UnwritableFolder,
  UnwritableFile,
  UnreadableFile,
  FolderInPlace,
  NamedPipeInPlace,
  FullDisk,
  TooManyLinks,
};

// The cause lines the user reads: the cause, with errno's number, and that the file is as it was.
std::string Numbered(std::string_view cause, int code) {
  return std::string(cause) + "（エラー " + std::to_string(code) +
         "）。設定ファイルは変更していません。";
}
const std::string kAccessDenied = Numbered("アクセスが拒否されました", EACCES);
constexpr std::string_view kNotAFile =
    "Tavimo.ini がファイルではありません（フォルダーなど）。何も変更していません。";
const std::string kDiskFull = Numbered("ディスクの空き領域が足りません", ENOSPC);
const std::string kTooManyLinks =
    Numbered("シンボリック リンクが多すぎるか、循環しています", ELOOP);

struct FailureCase {
  const char* name;
  Obstacle obstacle;
  const char* answers;
  std::size_t failures;    // error messages expected, each naming the settings file
  std::string_view cause;  // the second line of each
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class FailureTest : public EndToEndTest, public testing::WithParamInterface<FailureCase> {
 protected:
  void TearDown() override {
    if (!smallDisk_.empty()) {
      EXPECT_EQ(::umount(smallDisk_.c_str()), 0);
    }
  }

  // A file system that holds the tool and the settings file with no room for another copy of
  // the file: a size-limited tmpfs, which only root may mount. It is mounted in a mount namespace
  // of this test's own (each test runs in a process of its own), so that no other process sees it
  // and none is left behind. Empty when it cannot be mounted: the reason.
  std::string InstallToolOnFullDisk() {
    const fs::path folder = root_ / "full";
    fs::create_directory(folder);
    const auto pages = [](std::uintmax_t size) { return (size + 4095) / 4096 * 4096; };
    const std::string options =
        "size=" + std::to_string(pages(fs::file_size(TAVIMO_BINARY)) +
                                 pages(fs::file_size(kFixtures / "cp932.ini")));
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return std::string("a size-limited tmpfs cannot be mounted here (") + std::strerror(errno) +
             "): the full disk is not tested";
    }
    smallDisk_ = folder;
    InstallTool(folder);
    return {};
  }

  fs::path smallDisk_;
};

TEST_P(FailureTest, ReportsAndTouchesNothing) {
  const FailureCase& c = GetParam();
  switch (c.obstacle) {
    case Obstacle::UnwritableFolder:
      // The file may be written to, but nothing can be created beside it.
      PutSettings("cp932.ini");
      fs::permissions(settings_, fs::perms(0644));
      fs::permissions(app_, fs::perms(IsRoot() ? 0755 : 0555));
      if (IsRoot()) {
        ASSERT_EQ(::chown(settings_.c_str(), kUnprivileged, kUnprivileged), 0);
      }
      break;
    case Obstacle::UnwritableFile:
      // A read-only file in a folder the tool may write to: the rename would get past the
      // file's mode, so the save must check it.
      PutSettings("cp932.ini");
      fs::permissions(settings_, fs::perms(0444));
      if (IsRoot()) {
        ASSERT_EQ(::chown(app_.c_str(), kUnprivileged, kUnprivileged), 0);
        ASSERT_EQ(::chown(settings_.c_str(), kUnprivileged, kUnprivileged), 0);
      }
      break;
    case Obstacle::UnreadableFile:
      // The folder would let the tool write; only the file's mode stops it from reading.
      PutSettings("cp932.ini");
      fs::permissions(settings_, fs::perms::none);
      if (IsRoot()) {
        ASSERT_EQ(::chown(app_.c_str(), kUnprivileged, kUnprivileged), 0);
        ASSERT_EQ(::chown(settings_.c_str(), kUnprivileged, kUnprivileged), 0);
      }
      break;
    case Obstacle::FolderInPlace:
      fs::create_directory(settings_);
      WriteBytes(settings_ / "inside.txt", "kept");
      break;
    case Obstacle::NamedPipeInPlace:
      ASSERT_EQ(::mkfifo(settings_.c_str(), 0644), 0);
      break;
    case Obstacle::FullDisk:
      if (const std::string refused = InstallToolOnFullDisk(); !refused.empty()) {
        TAVIMO_SKIP(refused);
      }
      PutSettings("cp932.ini");
      break;
    case Obstacle::TooManyLinks:
      // Tavimo.ini -> link1 -> ... -> link41 -> data.ini: one link more than the kernel follows.
      fs::copy_file(kFixtures / "cp932.ini", root_ / "data.ini");
      for (int link = 41; link >= 1; --link) {
        fs::create_symlink(
            link == 41 ? root_ / "data.ini" : root_ / ("link" + std::to_string(link + 1)),
            root_ / ("link" + std::to_string(link)));
      }
      fs::create_symlink(root_ / "link1", settings_);
      break;
  }
  struct stat before {};
  ASSERT_EQ(::lstat(settings_.c_str(), &before), 0);
  const std::set<std::string> namesBefore = Names(app_);

  // Without root's way past permissions; a folder in the way or a full disk must stop even root.
  const Ended result =
      Run(c.answers, {},
          c.obstacle != Obstacle::FolderInPlace && c.obstacle != Obstacle::NamedPipeInPlace &&
              c.obstacle != Obstacle::FullDisk && c.obstacle != Obstacle::TooManyLinks);
  EXPECT_EQ(result.exitCode(), 1);
  EXPECT_EQ(Count(result.err, settings_.string()), c.failures) << result.err;
  // Each message: caption, operation, cause (after its mark), what to do, path.
  EXPECT_EQ(Count(result.err, "\n" + ToUtf8(kCauseLabel) + std::string(c.cause) + "\n"), c.failures)
      << result.err;
  EXPECT_EQ(Count(result.out, kBsPresetsQuestion), 1u) << result.out;

  // Not replaced (same inode and mode) and not changed.
  struct stat after {};
  ASSERT_EQ(::lstat(settings_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(Names(app_), namesBefore);
  if (c.obstacle == Obstacle::FolderInPlace) {
    EXPECT_EQ(Names(settings_), (std::set<std::string>{"inside.txt"}));
  } else if (c.obstacle == Obstacle::NamedPipeInPlace) {
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
  } else if (c.obstacle == Obstacle::TooManyLinks) {
    for (int link = 1; link <= 41; ++link) {
      EXPECT_TRUE(fs::is_symlink(root_ / ("link" + std::to_string(link)))) << link;
    }
    EXPECT_EQ(ReadBytes(root_ / "data.ini"), ReadBytes(kFixtures / "cp932.ini"));
  } else {
    fs::permissions(settings_, fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(ReadBytes(settings_), ReadBytes(kFixtures / "cp932.ini"));
  }
}

const FailureCase kFailureCases[] = {
    {.name = "UnwritableFolderYesYes",
     .obstacle = Obstacle::UnwritableFolder,
     .answers = "y\ny\n",
     .failures = 2,
     .cause = kAccessDenied},
    {.name = "UnwritableFolderYesNo",
     .obstacle = Obstacle::UnwritableFolder,
     .answers = "y\nn\n",
     .failures = 1,
     .cause = kAccessDenied},
    {.name = "UnwritableFileYesYes",
     .obstacle = Obstacle::UnwritableFile,
     .answers = "y\ny\n",
     .failures = 2,
     .cause = kAccessDenied},
    {.name = "UnreadableFileYesYes",
     .obstacle = Obstacle::UnreadableFile,
     .answers = "y\ny\n",
     .failures = 2,
     .cause = kAccessDenied},
    {.name = "FullDiskYesYes",
     .obstacle = Obstacle::FullDisk,
     .answers = "y\ny\n",
     .failures = 2,
     .cause = kDiskFull},
    {.name = "FullDiskNoYes",
     .obstacle = Obstacle::FullDisk,
     .answers = "n\ny\n",
     .failures = 1,
     .cause = kDiskFull},
    {.name = "FolderInPlaceYesNo",
     .obstacle = Obstacle::FolderInPlace,
     .answers = "y\nn\n",
     .failures = 1,
     .cause = kNotAFile},
    {.name = "FolderInPlaceNoYes",
     .obstacle = Obstacle::FolderInPlace,
     .answers = "n\ny\n",
     .failures = 1,
     .cause = kNotAFile},
    {.name = "NamedPipeInPlaceYesYes",
     .obstacle = Obstacle::NamedPipeInPlace,
     .answers = "y\ny\n",
     .failures = 2,
     .cause = kNotAFile},
    {.name = "TooManyLinksYesYes",
     .obstacle = Obstacle::TooManyLinks,
     .answers = "y\ny\n",
     .failures = 2,
     .cause = kTooManyLinks},
};

INSTANTIATE_TEST_SUITE_P(EndToEnd, FailureTest, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
