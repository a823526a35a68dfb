// Where the user's VirtualStore copy of a file in a folder Windows virtualizes lies.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "settings/win32/VirtualStore_win32.h"

namespace {

TEST(VirtualStoreCopyTest, MapsPathsInVirtualizedFoldersToTheUsersCopy) {
  const std::wstring folders[] = {L"C:\\Program Files (x86)", L"C:\\Program Files\\",
                                  L"C:\\ProgramData", L"C:\\Windows", L""};
  const std::wstring_view local = L"C:\\Users\\山田\\AppData\\Local";
  const struct {
    std::wstring_view path;
    std::optional<std::wstring_view> copy;
  } cases[] = {
      {L"C:\\Program Files (x86)\\Tavimo\\Tavimo.ini",
       L"C:\\Users\\山田\\AppData\\Local\\VirtualStore\\Program Files (x86)\\Tavimo\\Tavimo.ini"},
      {L"c:\\program files\\Tavimo\\Tavimo.ini",
       L"C:\\Users\\山田\\AppData\\Local\\VirtualStore\\program files\\Tavimo\\Tavimo.ini"},
      {L"C:\\ProgramData\\Tavimo.ini",
       L"C:\\Users\\山田\\AppData\\Local\\VirtualStore\\ProgramData\\Tavimo.ini"},
      {L"C:\\Windows\\Tavimo.ini",
       L"C:\\Users\\山田\\AppData\\Local\\VirtualStore\\Windows\\Tavimo.ini"},
      // Not in a virtualized folder, though a name starts like one.
      {L"C:\\Program Files (x86)Tavimo\\Tavimo.ini", std::nullopt},
      {L"C:\\Program Files Old\\Tavimo.ini", std::nullopt},
      {L"C:\\Tavimo\\Tavimo.ini", std::nullopt},
      {L"D:\\Program Files\\Tavimo\\Tavimo.ini", std::nullopt},
      {L"\\\\server\\share\\Program Files\\Tavimo.ini", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(VirtualStoreCopy(c.path, local, folders), c.copy);
  }
  EXPECT_EQ(VirtualStoreCopy(L"C:\\Windows\\Tavimo.ini", L"", folders), std::nullopt);
}

}  // namespace
