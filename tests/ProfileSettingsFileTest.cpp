// The Windows edge against the platform's own profile routines (run under Wine on Linux).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "settings/OpenSettingsFile.h"

namespace {

namespace fs = std::filesystem;

class ProfileSettingsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              ("tavimo-" + std::string(test->name()) + "-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = folder_ / L"Tavimo.ini";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // What the file holds, read straight through the platform with a default that tells a missing
  // key from an empty one.
  std::wstring ReadDirectly(const wchar_t* section, const wchar_t* key) const {
    wchar_t value[64] = {};
    GetPrivateProfileStringW(section, key, L"<missing>", value, 64, path_.c_str());
    return value;
  }

  fs::path folder_;
  fs::path path_;
};

TEST_F(ProfileSettingsFileTest, WritesAndReadsBackWholeValues) {
  OpenedSettingsFile opened = OpenSettingsFile(path_.native());
  ASSERT_NE(opened.file, nullptr);
  EXPECT_EQ(opened.path, path_.u16string());
  EXPECT_EQ(opened.file->Read(u"Channel", u"Entry00"), u"");

  // Far past the 1023 characters a fixed buffer would keep.
  std::u16string longName(5000, u'名');
  longName.back() = u'末';
  const std::u16string longValue = u"1\\n2\\n3\\n" + longName;
  ASSERT_TRUE(opened.file->Write(u"Channel_A", u"Entry00", longValue));
  ASSERT_TRUE(opened.file->Write(u"Channel_A", u"Entry01", u""));
  ASSERT_TRUE(opened.file->Write(u"Channel_B", u"Entry00", u"1\\n101\\nBS日テレ"));
  ASSERT_TRUE(opened.file->Save());

  OpenedSettingsFile reopened = OpenSettingsFile(path_.native());
  ASSERT_NE(reopened.file, nullptr);
  // (Compared as a whole: a mismatch would print ten thousand characters.)
  EXPECT_TRUE(reopened.file->Read(u"channel_a", u"ENTRY00") == longValue);
  EXPECT_EQ(reopened.file->Read(u"Channel_B", u"Entry00"), u"1\\n101\\nBS日テレ");
  // An empty value stays a key of its own.
  EXPECT_EQ(ReadDirectly(L"Channel_A", L"Entry01"), L"");
  EXPECT_EQ(ReadDirectly(L"Channel_A", L"Entry02"), L"<missing>");
}

TEST_F(ProfileSettingsFileTest, FileThatCannotBeReadIsNotOpened) {
  fs::create_directory(path_);  // a folder in the file's place
  EXPECT_EQ(OpenSettingsFile(path_.native()).file, nullptr);
}

TEST_F(ProfileSettingsFileTest, FailedWriteIsReported) {
  OpenedSettingsFile opened =
      OpenSettingsFile((folder_ / L"no such folder" / L"Tavimo.ini").native());
  ASSERT_NE(opened.file, nullptr);  // a missing file reads as empty and may be created
  EXPECT_FALSE(opened.file->Write(u"Channel_A", u"Entry00", u"x"));
}

TEST(SettingsPathTest, IsBesideTheRunningExecutable) {
  std::wstring executable(32768, L'\0');
  executable.resize(GetModuleFileNameW(nullptr, executable.data(), 32768));
  const std::optional<NativePath> path = GetSettingsFilePath();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, executable.substr(0, executable.find_last_of(L'\\') + 1) + L"Tavimo.ini");
}

}  // namespace
