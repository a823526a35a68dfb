// Writes the whole text of the open message box to a file in UTF-8 (Wine's trace of a box cuts it
// short): for the end-to-end test of the failure messages (tests/windows/failure_boxes.sh).
//
//   BoxText.exe <output file>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The first visible dialog box: the tool shows one at a time.
HWND FindBox() {
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, L"#32770", nullptr)) != nullptr) {
    if (IsWindowVisible(window)) {
      return window;
    }
  }
  return nullptr;
}

// The box's text is its one static control with text (the icon's has none).
std::wstring BoxText(HWND box) {
  HWND control = nullptr;
  while ((control = FindWindowExW(box, control, L"Static", nullptr)) != nullptr) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    if (!text.empty()) {
      return text;
    }
  }
  return {};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: BoxText <output file>\n", stderr);
    return 2;
  }
  const HWND box = FindBox();
  const std::wstring text = box != nullptr ? BoxText(box) : std::wstring();
  if (text.empty()) {
    std::fputs("no message box with text\n", stderr);
    return 1;
  }
  std::string utf8(static_cast<std::size_t>(text.size()) * 3, '\0');
  utf8.resize(static_cast<std::size_t>(
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                          static_cast<int>(utf8.size()), nullptr, nullptr)));
  FILE* out = _wfopen(argv[1], L"wb");
  if (out == nullptr) {
    return 1;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
