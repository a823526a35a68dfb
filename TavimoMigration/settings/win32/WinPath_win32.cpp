#include "settings/win32/WinPath_win32.h"

#include "settings/win32/WinCalls_win32.h"

std::wstring LongForm(std::wstring_view path, LongPathOf longPathOf) {
  constexpr std::wstring_view kVerbatim = L"\\\\?\\";
  constexpr std::wstring_view kVerbatimUnc = L"\\\\?\\UNC\\";
  std::wstring plain;
  if (path.starts_with(kVerbatimUnc)) {
    plain = L"\\\\" + std::wstring(path.substr(kVerbatimUnc.size()));
  } else if (path.starts_with(kVerbatim)) {
    plain = path.substr(kVerbatim.size());
  } else {
    plain = path;
  }
  const std::wstring folder = FolderOf(plain);
  if (folder.empty()) {
    return plain;
  }
  std::wstring longFolder = longPathOf(folder);
  if (longFolder.empty()) {
    return plain;
  }
  if (longFolder.back() != L'\\') {
    longFolder += L'\\';
  }
  return longFolder + NameOf(plain);
}

std::wstring LongPathName(const std::wstring& path) {
  return GrownToFit([&](wchar_t* buffer, DWORD size) {
    return Calls().GetLongPathNameW(path.c_str(), buffer, size);
  });
}
