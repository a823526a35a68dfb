// Where the Windows build looks for the settings file.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "settings/SettingsPath.h"

namespace {

TEST(SettingsPathTest, IsBesideTheRunningExecutable) {
  std::wstring executable(32768, L'\0');
  executable.resize(GetModuleFileNameW(nullptr, executable.data(), 32768));
  EXPECT_EQ(GetSettingsFilePath(),
            executable.substr(0, executable.find_last_of(L'\\') + 1) + L"Tavimo.ini");
}

}  // namespace
