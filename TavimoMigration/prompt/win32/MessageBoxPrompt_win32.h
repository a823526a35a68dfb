#pragma once

#include "prompt/UserPrompt.h"

// The platform's message boxes, with no owner window.
class MessageBoxPrompt final : public UserPrompt {
 public:
  bool AskYesNo(std::u16string_view text, std::u16string_view caption) override;
  void ShowError(std::u16string_view text, std::u16string_view caption) override;
};
