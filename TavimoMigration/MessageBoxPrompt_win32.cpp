#include <windows.h>

#include <string>

#include "MessageBoxPrompt.h"

namespace {

// The platform wants terminated wide strings; wchar_t is 16 bits wide here.
std::wstring Terminated(std::u16string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace

bool MessageBoxPrompt::AskYesNo(std::u16string_view text, std::u16string_view caption) {
  // Only an explicit Yes counts; a box that could not be shown returns 0.
  return MessageBoxW(nullptr, Terminated(text).c_str(), Terminated(caption).c_str(),
                     MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

void MessageBoxPrompt::ShowError(std::u16string_view text, std::u16string_view caption) {
  MessageBoxW(nullptr, Terminated(text).c_str(), Terminated(caption).c_str(), MB_OK | MB_ICONERROR);
}
