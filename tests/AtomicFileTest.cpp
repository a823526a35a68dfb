// Saving: the file is replaced all or nothing, keeps what a replacement can keep of it, and is
// never saved over when another program changed it since it was loaded.
#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>

#include "TestFiles.h"
#include "Utf16LeBytes.h"
#include "settings/AtomicFile.h"
#include "settings/OpenSettingsFile.h"

namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::ReadBytes;
using test_files::WriteBytes;

class AtomicFileTest : public test_files::TemporaryFolderTest {
 protected:
  // Loads the file and replaces it with the two pieces.
  static void Replace(const fs::path& path, std::string_view first, std::string_view second) {
    const std::array<FilePiece, 2> pieces{first, second};
    ReplaceFileAtomically(LoadedFile::Open(path), pieces, ByteSource());
  }
};

// Another program cuts the file short while the tool works on it: whether the tool then reads or
// copies the bytes it lost, nothing is saved over the file, and the operation learns that the
// file changed.
TEST_F(AtomicFileTest, FileCutShortWhileOpenIsNotSaved) {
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
TEST_F(AtomicFileTest, FileRewrittenWhileOpenIsNotSaved) {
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

TEST_F(AtomicFileTest, ReplaceKeepsPermissionsAndLeavesNoTemporaryFile) {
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

TEST_F(AtomicFileTest, ReplaceKeepsOwnerWhenRunAsRoot) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can give a file to another owner";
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
TEST_F(AtomicFileTest, ReplaceKeepsAccessControlListAndExtendedAttributes) {
  const fs::path path = folder_ / "Tavimo.ini";
  WriteBytes(path, "old");
  const acl_t acl = ::acl_from_text("u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--");
  ASSERT_NE(acl, nullptr);
  const int aclSet = ::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl);
  ::acl_free(acl);
  if (aclSet != 0 || ::setxattr(path.c_str(), "user.tavimo", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "the file system takes no access control lists or extended attributes";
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

TEST_F(AtomicFileTest, NewFileFollowsTheUmask) {
  const mode_t previous = ::umask(027);
  Replace(folder_ / "Tavimo.ini", "new", "");
  ::umask(previous);
  struct stat status {};
  ASSERT_EQ(::stat((folder_ / "Tavimo.ini").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// A file that appears where none was when loading is not replaced by the new one.
TEST_F(AtomicFileTest, FileThatAppearedIsNotSavedOver) {
  const fs::path path = folder_ / "Tavimo.ini";
  const LoadedFile loaded = LoadedFile::Open(path);
  WriteBytes(path, "theirs");
  const std::array<FilePiece, 1> pieces{std::string_view("ours")};
  EXPECT_THROW(ReplaceFileAtomically(loaded, pieces, ByteSource()), SettingsFileChanged);
  EXPECT_EQ(ReadBytes(path), "theirs");
  EXPECT_EQ(Names(folder_), std::set<std::string>{"Tavimo.ini"});
}

TEST_F(AtomicFileTest, FailedReplaceLeavesEverythingAsItWas) {
  // A folder in the file's place cannot be loaded, let alone replaced.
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

// A write that cannot be saved is refused before the save, naming the value and why: the file's
// half unit only when the line would have followed it.
TEST_F(AtomicFileTest, RefusedWriteSaysWhy) {
  const fs::path path = folder_ / "Tavimo.ini";
  const std::string text = "\xFF\xFE" + Utf16LeBytes(u"[S]\r\nk=1") + "A";
  WriteBytes(path, text);
  const std::unique_ptr<SettingsFile> file = OpenSettingsFile(path.native());
  const SettingsFailure lineBreak = FailureOf([&] { file->Write(u"S", u"k", u"a\rb"); });
  EXPECT_EQ(lineBreak.kind, FailureKind::ValueNotStorable);
  EXPECT_EQ(lineBreak.detail, u"[S] k");
  const SettingsFailure afterHalfUnit = FailureOf([&] { file->Write(u"New", u"k", u"v"); });
  EXPECT_EQ(afterHalfUnit.kind, FailureKind::AfterHalfUnit);
  EXPECT_EQ(afterHalfUnit.detail, u"[New] k");
  EXPECT_EQ(ReadBytes(path), text);
}

}  // namespace
