// Opening the settings file: links followed as the kernel follows them, bytes read where asked,
// and every change another program makes after the opening seen before a save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>

#include "TestFiles.h"
#include "settings/SettingsFile.h"
#include "settings/engine/ByteSource.h"
#include "settings/posix/OpenedFile_posix.h"

namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::ReadBytes;
using test_files::WriteBytes;

class OpenedFileTest : public test_files::TemporaryFolderTest {};

TEST_F(OpenedFileTest, MissingIsNoErrorUnreadableIs) {
  EXPECT_FALSE(OpenedFile::Open(folder_ / "none").exists());
  EXPECT_EQ(FailureOf([&] { OpenedFile::Open(folder_); }).kind, FailureKind::NotRegularFile);
  const SettingsFailure missingFolder =
      FailureOf([&] { OpenedFile::Open(folder_ / "none" / "deeper"); });
  EXPECT_EQ(missingFolder.kind, FailureKind::System);
  EXPECT_EQ(missingFolder.code, static_cast<std::uint32_t>(ENOENT));
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(FailureOf([&] { OpenedFile::Open(folder_ / "fifo"); }).kind,
            FailureKind::NotRegularFile);
}

// The file is read where asked, through a buffer of the caller's; a file cut short since it was
// opened is a changed file, not one that reads as zeros.
TEST_F(OpenedFileTest, BytesAreReadWhereAsked) {
  const fs::path path = folder_ / "Tavimo.ini";
  std::string text(200000, '\0');
  for (std::size_t index = 0; index < text.size(); ++index) {
    text[index] = static_cast<char>(index * 7 % 251);
  }
  WriteBytes(path, text);
  const OpenedFile opened = OpenedFile::Open(path);
  ASSERT_TRUE(opened.exists());
  const ByteSource source = ByteSource::OfFile(
      opened.descriptor(), static_cast<std::uint64_t>(opened.status().st_size), opened.disk());
  std::array<char, 4096> buffer{};
  for (const std::size_t offset : {0, 1, 65535, 199000, 199999, 200000}) {
    SCOPED_TRACE(offset);
    const std::string_view part = source.ReadAt(offset, buffer);
    EXPECT_EQ(part, std::string_view(text).substr(offset, buffer.size()));
    EXPECT_TRUE(part.empty() || part.data() == buffer.data());
  }
  EXPECT_EQ(source.Read(65530, 20), text.substr(65530, 20));

  fs::resize_file(path, 100000);
  EXPECT_EQ(source.ReadAt(90000, buffer), text.substr(90000, buffer.size()));
  EXPECT_THROW(source.ReadAt(98000, buffer), SettingsFileChanged);
}

// Whatever another program does to the file after it was opened, the last look before a save
// sees it, even a rewrite of the same size right after loading (the file is read only once the
// clock has moved past its change time, so that such a rewrite cannot leave the times as they
// were).
TEST_F(OpenedFileTest, EveryLaterChangeIsSeen) {
  const fs::path path = folder_ / "Tavimo.ini";
  const struct {
    const char* name;
    std::function<void(const fs::path&)> change;
  } changes[] = {
      {"rewritten in place, same size", [](const fs::path& p) { WriteBytes(p, "[S]\r\nk=2\r\n"); }},
      {"appended to",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "x=1\r\n"; }},
      {"cut", [](const fs::path& p) { fs::resize_file(p, 3); }},
      {"replaced",
       [](const fs::path& p) {
         WriteBytes(p.string() + ".new", "[S]\r\nk=1\r\n");
         fs::rename(p.string() + ".new", p);
       }},
      {"removed", [](const fs::path& p) { fs::remove(p); }},
      {"given other permissions", [](const fs::path& p) { fs::permissions(p, fs::perms(0600)); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    WriteBytes(path, "[S]\r\nk=1\r\n");
    const OpenedFile opened = OpenedFile::Open(path);
    EXPECT_TRUE(opened.Unchanged());
    change(path);
    EXPECT_FALSE(opened.Unchanged());
  }

  // A file that was missing is changed when it appears.
  fs::remove(path);
  const OpenedFile missing = OpenedFile::Open(path);
  EXPECT_TRUE(missing.Unchanged());
  WriteBytes(path, "");
  EXPECT_FALSE(missing.Unchanged());
}

// The clock against the file's change time, both as the disk calls give them: the file is read at
// once when the clock is past its change (in whole seconds on a file system that keeps no more),
// and after a wait otherwise, unless the change is over a second ahead: a clock set back, which
// waiting would not mend.
TEST_F(OpenedFileTest, FileIsReadOnceTheClockIsPastItsChange) {
  // The clock says now at its first reading and a minute past the change after that, so that a
  // wait ends at the second reading.
  struct Clock final : DiskCalls {
    Clock(timespec changed, timespec now) : changed(changed), now(now) {}
    int Fstat(int descriptor, struct stat* status) const override {
      const int result = DiskCalls::Fstat(descriptor, status);
      status->st_ctim = changed;
      return result;
    }
    int ClockGettime(clockid_t, timespec* time) const override {
      *time = readings++ == 0 ? now : timespec{changed.tv_sec + 60, 0};
      return 0;
    }
    timespec changed, now;
    mutable int readings = 0;
  };
  const struct {
    const char* name;
    timespec changed, now;
    bool waits;
  } cases[] = {
      {"a nanosecond past", {100, 500}, {100, 501}, false},
      {"at the very moment", {100, 500}, {100, 500}, true},
      {"whole seconds, within the second", {100, 0}, {100, 999'999'999}, true},
      {"whole seconds, the next second", {100, 0}, {101, 0}, false},
      {"ahead by up to a second", {101, 999'999'999}, {100, 0}, true},
      {"over a second ahead", {102, 0}, {100, 999'999'999}, false},
  };
  const fs::path path = folder_ / "Tavimo.ini";
  WriteBytes(path, "[S]\r\nk=1\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Clock clock(c.changed, c.now);
    EXPECT_TRUE(OpenedFile::Open(path, clock).exists());
    EXPECT_EQ(clock.readings, c.waits ? 2 : 1) << (c.waits ? "read without a wait" : "waited");
  }
}

// Up to 40 links in a chain are followed, as the kernel follows them; one more fails as the
// kernel fails it, and so does a loop.
TEST_F(OpenedFileTest, LinksAreFollowedAsTheKernelFollowsThem) {
  fs::create_directory(folder_ / "real");
  WriteBytes(folder_ / "real" / "target.ini", "old");
  fs::create_symlink("real/target.ini", folder_ / "relative");
  fs::create_symlink(folder_ / "relative", folder_ / "absolute");
  fs::create_symlink("real/missing.ini", folder_ / "dangling");
  EXPECT_EQ(ResolveSymbolicLinks(folder_ / "absolute"), folder_ / "real" / "target.ini");
  EXPECT_EQ(ResolveSymbolicLinks(folder_ / "dangling"), folder_ / "real" / "missing.ini");
  EXPECT_EQ(ResolveSymbolicLinks(folder_ / "plain"), folder_ / "plain");

  // link1 -> link2 -> ... -> link41 -> real/target.ini
  for (int link = 41; link >= 1; --link) {
    fs::create_symlink(link == 41 ? "real/target.ini" : "link" + std::to_string(link + 1),
                       folder_ / ("link" + std::to_string(link)));
  }
  EXPECT_EQ(ResolveSymbolicLinks(folder_ / "link2"), folder_ / "real" / "target.ini");
  for (const char* tooMany : {"link1", "loop"}) {
    SCOPED_TRACE(tooMany);
    if (std::string(tooMany) == "loop") {
      fs::create_symlink("loop", folder_ / "loop");
    }
    const SettingsFailure failure = FailureOf([&] { ResolveSymbolicLinks(folder_ / tooMany); });
    EXPECT_EQ(failure.kind, FailureKind::System);
    EXPECT_EQ(failure.code, static_cast<std::uint32_t>(ELOOP));
    // The kernel agrees.
    EXPECT_EQ(::open((folder_ / tooMany).c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ELOOP);
  }
}

}  // namespace
