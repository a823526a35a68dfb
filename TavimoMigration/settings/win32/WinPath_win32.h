#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Paths and the text buffers Windows fills, written once for the adapter.

// The folder of path, with its closing backslash ("C:\Tavimo\" for "C:\Tavimo\Tavimo.ini").
inline std::wstring FolderOf(std::wstring_view path) {
  return std::wstring(path.substr(0, path.find_last_of(L'\\') + 1));
}

// The last name of path ("Tavimo.ini" for "C:\Tavimo\Tavimo.ini").
inline std::wstring NameOf(std::wstring_view path) {
  return std::wstring(path.substr(path.find_last_of(L'\\') + 1));
}

// CompareStringOrdinal with its case ignored: the file system's own comparison of names.
inline bool SameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The text that fill (given a buffer and its size in characters) writes, for the calls that
// return the length written when it fits and the size needed, or at least the size given, when it
// does not: the buffer grows until the whole text fits. 0 from fill is an empty text (a call that
// failed; GetLastError() tells).
template <typename Fill>
std::wstring GrownToFit(Fill fill) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = fill(text.data(), static_cast<DWORD>(text.size()));
    if (length < text.size()) {
      text.resize(length);
      return text;
    }
    text.resize(length > text.size() ? length : text.size() * 2);
  }
}

// The long form of a path of an existing folder, or an empty text when it cannot be found
// (GetLongPathNameW on Windows).
using LongPathOf = std::wstring (*)(const std::wstring&);

// path without a "\\?\" prefix and with its folder in its long form (8.3 names expanded), so that
// paths can be compared; the file's own name is kept as given, since it may not exist yet.
std::wstring LongForm(std::wstring_view path, LongPathOf longPathOf);

// GetLongPathNameW's answer for path, empty when it cannot be found.
std::wstring LongPathName(const std::wstring& path);
