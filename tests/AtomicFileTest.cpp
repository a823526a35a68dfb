#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>

#include "settings/AtomicFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPath.h"

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "atomic-file-test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  static void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
  }
  static bool Replace(const fs::path& path, std::string_view first, std::string_view second) {
    const std::array<std::string_view, 2> pieces{first, second};
    return ReplaceFileAtomically(path, pieces);
  }
  // Everything in the folder: a save leaves no temporary file behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

TEST_F(AtomicFileTest, ReadTellsMissingFromUnreadable) {
  EXPECT_EQ(ReadWholeFile(folder_ / "none").status, FileContents::Status::Missing);
  EXPECT_EQ(ReadWholeFile(folder_).status, FileContents::Status::Unreadable);
  EXPECT_EQ(ReadWholeFile(folder_ / "none" / "deeper").status, FileContents::Status::Missing);
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadWholeFile(folder_ / "fifo").status, FileContents::Status::Unreadable);
  WriteFile(folder_ / "file", std::string("a\0b", 3));
  const FileContents read = ReadWholeFile(folder_ / "file");
  EXPECT_EQ(read.status, FileContents::Status::Read);
  EXPECT_EQ(read.bytes.view(), std::string_view("a\0b", 3));
}

// A walk through a mapped file reads it piece by piece into a buffer of its own; bytes that another
// program cut off read as zeros, as through the mapping, and count as damaged.
TEST_F(AtomicFileTest, MappedFileIsReadIntoABuffer) {
  const fs::path path = folder_ / "Tavimo.ini";
  std::string text(200000, '\0');
  for (std::size_t index = 0; index < text.size(); ++index) {
    text[index] = static_cast<char>(index * 7 % 251);
  }
  WriteFile(path, text);
  const FileContents read = ReadWholeFile(path);
  ASSERT_EQ(read.status, FileContents::Status::Read);
  std::array<char, 4096> buffer{};
  for (const std::size_t offset : {0, 1, 65535, 199000, 199999, 200000}) {
    SCOPED_TRACE(offset);
    const std::string_view part = read.bytes.ReadInto(offset, buffer);
    EXPECT_EQ(part, std::string_view(text).substr(offset, buffer.size()));
    EXPECT_TRUE(part.empty() || part.data() == buffer.data());
  }

  fs::resize_file(path, 100000);
  EXPECT_EQ(read.bytes.ReadInto(98000, buffer),
            text.substr(98000, 2000) + std::string(buffer.size() - 2000, '\0'));
  EXPECT_TRUE(read.bytes.damaged());
}

// Another program cuts the file short while the tool works on it: the bytes it lost read as zeros
// instead of stopping the tool, and nothing made from them is saved over the file.
TEST_F(AtomicFileTest, FileCutShortWhileOpenIsNotSaved) {
  const fs::path path = folder_ / "Tavimo.ini";
  const std::string text = "[Channel]\r\nEntry00=1\\n2\\n3\\nNHK\r\n;" +
                           std::string(3 * 65536, 'x') + "\r\n[Channel_A]\r\nEntry00=old\r\n";
  WriteFile(path, text);
  const OpenedSettingsFile opened = OpenSettingsFile(path.native());
  ASSERT_NE(opened.file, nullptr);
  fs::resize_file(path, 4096);

  EXPECT_EQ(opened.file->Read(u"Channel", u"Entry00"), u"1\\n2\\n3\\nNHK");
  EXPECT_EQ(opened.file->Read(u"Channel_A", u"Entry00"), u"");
  EXPECT_TRUE(opened.file->Write(u"Channel_A", u"Entry00", u"new"));
  EXPECT_FALSE(opened.file->Save());
  EXPECT_EQ(ReadFile(path), text.substr(0, 4096));
  EXPECT_EQ(Names(), std::vector<std::string>{"Tavimo.ini"});
}

// The same with the cut in bytes the tool never looked at: whole pages gone, or a few bytes of the
// last page, which then read as zeros rather than failing.
TEST_F(AtomicFileTest, FileCutShortInUntouchedBytesIsNotSaved) {
  const fs::path path = folder_ / "Tavimo.ini";
  const std::string head = "[Channel_A]\r\nEntry00=old\r\n[General]\r\n;";
  const std::string large = head + std::string(3 * 65536, 'x') + "\r\n";
  const std::string small = head + "comment\r\n";
  const struct {
    std::string text;
    std::size_t cutTo;
  } cases[] = {{large, 4096}, {large, large.size() - 10}, {small, small.size() - 5}};
  for (const auto& [text, cutTo] : cases) {
    SCOPED_TRACE(testing::Message() << text.size() << " bytes cut to " << cutTo);
    WriteFile(path, text);
    const OpenedSettingsFile opened = OpenSettingsFile(path.native());
    ASSERT_NE(opened.file, nullptr);
    fs::resize_file(path, cutTo);

    EXPECT_TRUE(opened.file->Write(u"Channel_A", u"Entry00", u"new"));
    EXPECT_FALSE(opened.file->Save());
    EXPECT_EQ(ReadFile(path), text.substr(0, cutTo));
    EXPECT_EQ(Names(), std::vector<std::string>{"Tavimo.ini"});
  }
}

TEST_F(AtomicFileTest, ReplaceKeepsPermissionsAndLeavesNoTemporaryFile) {
  const fs::path path = folder_ / "Tavimo.ini";
  WriteFile(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(Replace(path, "new ", "bytes"));
  EXPECT_EQ(ReadFile(path), "new bytes");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"Tavimo.ini"});
}

TEST_F(AtomicFileTest, ReplaceKeepsOwnerWhenRunAsRoot) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can give a file to another owner";
  }
  const fs::path path = folder_ / "Tavimo.ini";
  WriteFile(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(Replace(path, "new", ""));
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
}

TEST_F(AtomicFileTest, NewFileFollowsTheUmask) {
  const mode_t previous = ::umask(027);
  const bool replaced = Replace(folder_ / "Tavimo.ini", "new", "");
  ::umask(previous);
  ASSERT_TRUE(replaced);
  struct stat status {};
  ASSERT_EQ(::stat((folder_ / "Tavimo.ini").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(AtomicFileTest, FailedReplaceLeavesEverythingAsItWas) {
  // A folder in the file's place cannot be replaced by a file.
  fs::create_directory(folder_ / "Tavimo.ini");
  WriteFile(folder_ / "Tavimo.ini" / "inside", "kept");
  EXPECT_FALSE(Replace(folder_ / "Tavimo.ini", "new", ""));
  EXPECT_EQ(ReadFile(folder_ / "Tavimo.ini" / "inside"), "kept");
  EXPECT_EQ(Names(), std::vector<std::string>{"Tavimo.ini"});
  // A folder that does not exist gets no file.
  EXPECT_FALSE(Replace(folder_ / "none" / "Tavimo.ini", "new", ""));
  EXPECT_FALSE(fs::exists(folder_ / "none"));
}

TEST_F(AtomicFileTest, SymbolicLinksAreFollowedToTheirTarget) {
  fs::create_directory(folder_ / "real");
  WriteFile(folder_ / "real" / "target.ini", "old");
  fs::create_symlink("real/target.ini", folder_ / "relative");
  fs::create_symlink(folder_ / "relative", folder_ / "absolute");
  fs::create_symlink("real/missing.ini", folder_ / "dangling");

  EXPECT_EQ(ResolveSymbolicLinks(folder_ / "absolute"), folder_ / "real" / "target.ini");
  EXPECT_EQ(ResolveSymbolicLinks(folder_ / "dangling"), folder_ / "real" / "missing.ini");
  EXPECT_EQ(ResolveSymbolicLinks(folder_ / "plain"), folder_ / "plain");

  fs::create_symlink("loop", folder_ / "loop");
  EXPECT_EQ(ReadWholeFile(ResolveSymbolicLinks(folder_ / "loop")).status,
            FileContents::Status::Unreadable);
}

}  // namespace
