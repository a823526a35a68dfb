#include "prompt/win32/MessageBoxPrompt_win32.h"

#include <windows.h>

#include <string>

#include "text/win32/WideText_win32.h"

bool MessageBoxPrompt::AskYesNo(std::u16string_view text, std::u16string_view caption) {
  // Only an explicit Yes counts; a box that could not be shown returns 0.
  return MessageBoxW(nullptr, TerminatedWide(text).c_str(), TerminatedWide(caption).c_str(),
                     MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

void MessageBoxPrompt::ShowError(std::u16string_view text, std::u16string_view caption) {
  MessageBoxW(nullptr, TerminatedWide(text).c_str(), TerminatedWide(caption).c_str(),
              MB_OK | MB_ICONERROR);
}
