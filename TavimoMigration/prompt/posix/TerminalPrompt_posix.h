#pragma once

#include <cstdio>

#include "prompt/UserPrompt.h"

// Puts the questions on a terminal in UTF-8 and reads one answer line for each.
class TerminalPrompt final : public UserPrompt {
 public:
  TerminalPrompt(std::FILE* input, std::FILE* output, std::FILE* errors)
      : input_(input), output_(output), errors_(errors) {}

  bool AskYesNo(std::u16string_view text, std::u16string_view caption) override;
  void ShowError(std::u16string_view text, std::u16string_view caption) override;

 private:
  std::FILE* input_;
  std::FILE* output_;
  std::FILE* errors_;
};

// "y", "yes" in any case, or "はい", spaces and tabs around it allowed.
bool IsYesAnswer(std::string_view line);
