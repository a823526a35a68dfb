// The read contract of SettingsFile (settings/SettingsFile.h), one test for every implementation
// of this build: the platform's own on a real file (our engine, or Windows' profile routines under
// Wine), and the core's fake. Writes are held until Save; a
// Read answers from the file as it was opened, never from the operation's own writes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Fakes.h"
#include "TestFiles.h"
#include "settings/OpenSettingsFile.h"

namespace {

// An implementation, on a file holding [S] k=old and [S] gone=here.
class SettingsFileContractTest : public test_files::TemporaryFolderTest,
                                 public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    if (std::string_view(GetParam()) == "file") {
      const auto path = folder_ / "Tavimo.ini";
      test_files::WriteBytes(path, "[S]\r\nk=old\r\ngone=here\r\n");
      open_ = [path] { return OpenSettingsFile(path.native()); };
    } else {
      store_.Set(u"S", u"k", u"old");
      store_.Set(u"S", u"gone", u"here");
      open_ = [this] { return std::make_unique<FakeSettingsFile>(store_); };
    }
  }

  FakeStore store_;
  std::function<std::unique_ptr<SettingsFile>()> open_;
};

TEST_P(SettingsFileContractTest, ReadsNeverSeeTheOperationsOwnWrites) {
  std::unique_ptr<SettingsFile> file = open_();
  file->Write(u"S", u"k", u"new");
  file->Write(u"S", u"added", u"1");
  file->Write(u"T", u"k", u"2");
  file->Write(u"S", u"gone", u"");
  EXPECT_EQ(file->Read(u"S", u"k"), u"old");
  EXPECT_EQ(file->Read(u"S", u"added"), u"");
  EXPECT_EQ(file->Read(u"T", u"k"), u"");
  EXPECT_EQ(file->Read(u"S", u"gone"), u"here");
  file->Write(u"S", u"k", u"newer");  // writes are made in order: the last one stays
  EXPECT_EQ(file->Read(u"S", u"k"), u"old");
  file->Save();
  file.reset();

  const std::unique_ptr<SettingsFile> saved = open_();
  EXPECT_EQ(saved->Read(u"S", u"k"), u"newer");
  EXPECT_EQ(saved->Read(u"S", u"added"), u"1");
  EXPECT_EQ(saved->Read(u"T", u"k"), u"2");
  EXPECT_EQ(saved->Read(u"S", u"gone"), u"");
}

TEST_P(SettingsFileContractTest, WritesWithoutSaveAreNotMade) {
  {
    const std::unique_ptr<SettingsFile> file = open_();
    file->Write(u"S", u"k", u"new");
    file->Write(u"T", u"k", u"2");
  }
  const std::unique_ptr<SettingsFile> file = open_();
  EXPECT_EQ(file->Read(u"S", u"k"), u"old");
  EXPECT_EQ(file->Read(u"T", u"k"), u"");
}

INSTANTIATE_TEST_SUITE_P(EveryImplementation, SettingsFileContractTest,
                         testing::Values("file", "fake"));

}  // namespace
