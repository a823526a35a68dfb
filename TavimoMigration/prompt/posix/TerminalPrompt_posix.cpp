#include "prompt/posix/TerminalPrompt_posix.h"

#include <sys/types.h>

#include <cstdlib>
#include <string>

#include "text/TextEncoding.h"

bool IsYesAnswer(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return false;
  }
  line = line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
  std::string lower(line);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower == "y" || lower == "yes" || line == "はい";
}

bool TerminalPrompt::AskYesNo(std::u16string_view text, std::u16string_view caption) {
  std::fprintf(output_, "%s\n%s [y/N] ", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
  std::fflush(output_);
  char* line = nullptr;
  std::size_t capacity = 0;
  const ssize_t length = ::getline(&line, &capacity, input_);
  const bool yes =
      length > 0 && IsYesAnswer(std::string_view(line, static_cast<std::size_t>(length)));
  std::free(line);
  std::fputc('\n', output_);
  return yes;
}

void TerminalPrompt::ShowError(std::u16string_view text, std::u16string_view caption) {
  std::fprintf(errors_, "%s\n%s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
}
