// The reading helper of the Windows edge, against stand-ins for the profile routine as real
// Windows behaves where Wine does not.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>

#include "FailureOf.h"
#include "settings/win32/ProfileString_win32.h"

namespace {

// The table of calls with the profile routine answered by read.
template <auto read>
struct Reading final : WinCalls {
  DWORD GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                 const wchar_t* defaultText, wchar_t* buffer, DWORD size,
                                 const wchar_t* path) const override {
    return read(section, key, defaultText, buffer, size, path);
  }
};

// Stands in for GetPrivateProfileStringW as real Windows behaves, which Wine does not show: a
// value that fills the buffer is cut to its size less one, and that is returned; a value of
// 65,536 characters or more is returned with its length modulo 65,536, with no error. A quoted
// value is cut with its quotes, and then loses the opening one, as Wine shows.
struct WindowsLikeReader {
  static inline std::size_t valueLength = 0;
  static inline bool quoted = false;
  static inline DWORD largestSizeAsked = 0;

  static wchar_t Character(std::size_t index) { return static_cast<wchar_t>(L'a' + index % 26); }

  static DWORD Read(LPCWSTR, LPCWSTR, LPCWSTR, LPWSTR buffer, DWORD size, LPCWSTR) {
    largestSizeAsked = std::max(largestSizeAsked, size);
    std::size_t length = valueLength % 65536;
    if (size == 0) {
      return 0;
    }
    if (quoted && size >= 2 && length + 2 > size - 1) {
      length = std::min<std::size_t>(length, size - 2);  // "'" and size - 2 characters fitted
    }
    length = std::min<std::size_t>(length, size - 1);
    for (std::size_t i = 0; i < length; ++i) {
      buffer[i] = Character(i);
    }
    buffer[length] = L'\0';
    return static_cast<DWORD>(length);
  }
};

TEST(ReadProfileStringTest, GrowsTheBufferUpTo65536AndFailsOnAValueThatStillFillsIt) {
  struct Expected {
    std::size_t valueLength;
    bool quoted;
    std::optional<std::size_t> lengthRead;  // nothing: the read fails
    DWORD largestSizeAsked;
  };
  const Expected table[] = {
      {0, false, 0, 1024},
      {1021, false, 1021, 1024},
      {1022, false, 1022, 2048},  // leaves one character free: a cut quoted value would too
      {1023, false, 1023, 2048},  // fills the first buffer exactly: it might have been cut
      {1023, true, 1023, 2048},   // cut, and its opening quote taken off: one character free
      {1024, false, 1024, 2048},
      {2047, false, 2047, 4096},
      {2047, true, 2047, 4096},
      {40000, false, 40000, 65536},
      {65533, false, 65533, 65536},
      {65534, false, std::nullopt, 65536},  // close to filling the largest buffer
      {65535, false, std::nullopt, 65536},  // fills it
      {65534, true, std::nullopt, 65536},
      // The platform's own limit, which the utility sees too: longer values come back short.
      {65536, false, 0, 1024},
      {65536 + 5000, false, 5000, 8192},
  };
  for (const Expected& expected : table) {
    SCOPED_TRACE(testing::Message() << expected.valueLength << (expected.quoted ? " quoted" : ""));
    WindowsLikeReader::valueLength = expected.valueLength;
    WindowsLikeReader::quoted = expected.quoted;
    WindowsLikeReader::largestSizeAsked = 0;
    if (!expected.lengthRead) {
      const SettingsFailure failure = FailureOf([] {
        ReadProfileString(Reading<WindowsLikeReader::Read>{}, L"Channel", L"Entry00",
                          L"C:\\Tavimo.ini");
      });
      EXPECT_EQ(failure.kind, FailureKind::ValueTooLong);
      EXPECT_EQ(failure.detail, u"[Channel] Entry00");
      EXPECT_EQ(WindowsLikeReader::largestSizeAsked, expected.largestSizeAsked);
      continue;
    }
    const std::wstring value = ReadProfileString(Reading<WindowsLikeReader::Read>{}, L"Channel",
                                                 L"Entry00", L"C:\\Tavimo.ini");
    EXPECT_EQ(WindowsLikeReader::largestSizeAsked, expected.largestSizeAsked);
    ASSERT_EQ(value.size(), *expected.lengthRead);
    for (std::size_t i = 0; i < value.size(); ++i) {
      ASSERT_EQ(value[i], WindowsLikeReader::Character(i)) << i;
    }
  }
}

// A read that returns nothing tells by its code whether the file could not be read (the read
// fails) or only lacks the value; a code left behind by a read that returned text is no failure.
struct ReaderReporting {
  static inline DWORD error = 0;
  static inline const wchar_t* text = L"";
  static DWORD Read(LPCWSTR, LPCWSTR, LPCWSTR, LPWSTR buffer, DWORD, LPCWSTR) {
    wcscpy(buffer, text);
    SetLastError(error);
    return static_cast<DWORD>(wcslen(text));
  }
};

TEST(ReadProfileStringTest, FailsWhenTheRoutineCouldNotReadTheFile) {
  const struct {
    DWORD error;
    const wchar_t* text;
    bool fails;
  } cases[] = {
      {ERROR_SHARING_VIOLATION, L"", true},
      {ERROR_LOCK_VIOLATION, L"", true},
      {ERROR_USER_MAPPED_FILE, L"", true},  // in use as well
      {ERROR_ACCESS_DENIED, L"", true},
      {ERROR_NOT_READY, L"", true},
      // A network share that stopped answering, and memory or a quota that ran out.
      {ERROR_SEM_TIMEOUT, L"", true},
      {ERROR_BAD_NET_NAME, L"", true},
      {ERROR_NETWORK_UNREACHABLE, L"", true},
      {ERROR_COMMITMENT_LIMIT, L"", true},
      {ERROR_NOT_ENOUGH_QUOTA, L"", true},
      {ERROR_SUCCESS, L"", false},
      {ERROR_FILE_NOT_FOUND, L"", false},  // a missing file, section or key
      {ERROR_PATH_NOT_FOUND, L"", false},  // a missing folder: no file either
      {ERROR_MORE_DATA, L"", false},
      {ERROR_SHARING_VIOLATION, L"1\\n2", false},  // read after all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.error << " " << (*c.text ? "text" : "empty"));
    ReaderReporting::error = c.error;
    ReaderReporting::text = c.text;
    if (c.fails) {
      const SettingsFailure failure = FailureOf([] {
        ReadProfileString(Reading<ReaderReporting::Read>{}, L"Channel", L"Entry00", L"C:\\T.ini");
      });
      EXPECT_EQ(failure.kind, FailureKind::FileUnreadable);
      EXPECT_EQ(failure.code, c.error);
    } else {
      EXPECT_EQ(
          ReadProfileString(Reading<ReaderReporting::Read>{}, L"Channel", L"Entry00", L"C:\\T.ini"),
          c.text);
    }
  }
}

}  // namespace
