#pragma once

#include <string_view>

// How the tool talks to the user: a message box on Windows, the terminal elsewhere.
class UserPrompt {
 public:
  virtual ~UserPrompt() = default;
  // True only when the user answered Yes; anything else, a failure included, is No.
  virtual bool AskYesNo(std::u16string_view text, std::u16string_view caption) = 0;
  virtual void ShowError(std::u16string_view text, std::u16string_view caption) = 0;
};
