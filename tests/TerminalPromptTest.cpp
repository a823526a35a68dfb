/*
 * Tests TerminalPrompt on streams held in memory: Input turns a string into a read-only FILE,
 * Output gathers everything written to its FILE, and each test hands one Input and two Outputs to
 * the prompt, then checks the answer and what reached each stream. The answer table shows which
 * first lines count as yes and which as no, with surrounding spaces, tabs and carriage returns
 * ignored. Other tests check that the caption is printed before the question in UTF-8, that each
 * question reads its own line, and that errors reach only the error stream.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "prompt/posix/TerminalPrompt_posix.h"

namespace {

using testing::HasSubstr;

constexpr std::u16string_view kCaption = u"Tavimo チャンネル情報移行ツール";
constexpr std::u16string_view kQuestion = u"BSチャンネル情報を書き込みますか\uFF1F";

// The same texts as UTF-8 bytes, spelled out so that the source encoding does not matter.
// "Tavimo チャンネル情報移行ツール"
constexpr std::string_view kCaptionUtf8 =
    "Tavimo \xE3\x83\x81\xE3\x83\xA3\xE3\x83\xB3\xE3\x83\x8D\xE3\x83\xAB\xE6\x83\x85\xE5\xA0\xB1"
    "\xE7\xA7\xBB\xE8\xA1\x8C\xE3\x83\x84\xE3\x83\xBC\xE3\x83\xAB";
// "BSチャンネル情報を書き込みますか？"
constexpr std::string_view kQuestionUtf8 =
    "BS\xE3\x83\x81\xE3\x83\xA3\xE3\x83\xB3\xE3\x83\x8D\xE3\x83\xAB\xE6\x83\x85\xE5\xA0\xB1"
    "\xE3\x82\x92\xE6\x9B\xB8\xE3\x81\x8D\xE8\xBE\xBC\xE3\x81\xBF\xE3\x81\xBE\xE3\x81\x99"
    "\xE3\x81\x8B\xEF\xBC\x9F";

// Typed input: the lines the user enters, read from memory.
class Input {
 public:
  explicit Input(std::string text) : text_(std::move(text)) {
    // fmemopen reads straight from text_'s buffer, so text_ must stay alive and unchanged while
    // file_ is open; if it fails, file_ stays null, which the destructor allows.
    file_ = fmemopen(text_.data(), text_.size(), "r");
  }
  ~Input() {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }
  // A copy would close the same FILE a second time.
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::string text_;
  std::FILE* file_ = nullptr;
};

// What the prompt printed, collected in memory.
class Output {
 public:
  // open_memstream owns buffer_ and updates buffer_ and size_ on each flush and on close, so the
  // destructor closes the stream before freeing buffer_.
  Output() { file_ = open_memstream(&buffer_, &size_); }
  ~Output() {
    std::fclose(file_);
    std::free(buffer_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  std::FILE* get() const { return file_; }
  std::string Text() {
    // Without the flush, buffer_ and size_ may not yet hold the latest writes.
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_ = nullptr;
};

// name becomes the test's name, input is what the user types, and yes is the expected answer.
struct AnswerCase {
  const char* name;
  std::string input;
  bool yes;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const AnswerCase& value, std::ostream* out) {
  *out << value.name;
}

class AnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, ReadsYesOrNo) {
  Input input(GetParam().input);
  Output output;
  Output errors;
  // Stops here if fmemopen failed, before a null stream reaches the prompt.
  ASSERT_NE(input.get(), nullptr);
  TerminalPrompt prompt(input.get(), output.get(), errors.get());

  EXPECT_EQ(prompt.AskYesNo(kQuestion, kCaption), GetParam().yes);
  EXPECT_EQ(errors.Text(), "");
}

// Only the first line is judged: y or yes in any mix of case, or the two-character word of the Hai
// cases, is Yes. Extra or missing letters, an inner space, the word twice, a full-width letter, an
// empty line or no input at all is No.
const AnswerCase kAnswerCases[] = {
    {"SmallY", "y\n", true},
    {"CapitalY", "Y\n", true},
    {"SmallYes", "yes\n", true},
    {"CapitalYes", "YES\n", true},
    {"MixedYes", "yEs\n", true},
    {"SpaceAndCarriageReturn", " y\r\n", true},
    {"TabsAround", "\tyes\t\n", true},
    {"Hai", "\xE3\x81\xAF\xE3\x81\x84\n", true},
    {"HaiWithSpaces", "  \xE3\x81\xAF\xE3\x81\x84 \r\n", true},
    {"LastLineWithoutLineFeed", "y", true},
    {"OnlyFirstLineCounts", "y\nno\n", true},
    {"SmallN", "n\n", false},
    {"No", "no\n", false},
    {"EmptyLine", "\n", false},
    {"SpacesOnly", " \t\r\n", false},
    {"TooLong", "yess\n", false},
    {"TooShort", "ye\n", false},
    {"SpaceInside", "y es\n", false},
    {"HaiTwice", "\xE3\x81\xAF\xE3\x81\x84\xE3\x81\xAF\xE3\x81\x84\n", false},
    {"FullWidthY", "\xEF\xBD\x99\n", false},
    {"EndOfInput", "", false},
    {"SecondLineDoesNotCount", "\ny\n", false},
};

// The name function shows each case as, for example, SmallY, so every name must be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P(TerminalPrompt, AnswerTest, testing::ValuesIn(kAnswerCases),
                         [](const testing::TestParamInfo<AnswerCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(TerminalPromptTest, PrintsCaptionAndQuestionInUtf8) {
  // Answering n lets AskYesNo return once it has printed.
  Input input("n\n");
  Output output;
  Output errors;
  TerminalPrompt prompt(input.get(), output.get(), errors.get());

  prompt.AskYesNo(kQuestion, kCaption);

  const std::string printed = output.Text();
  EXPECT_THAT(printed, HasSubstr(kCaptionUtf8));
  EXPECT_THAT(printed, HasSubstr(kQuestionUtf8));
  EXPECT_LT(printed.find(kCaptionUtf8), printed.find(kQuestionUtf8));
  EXPECT_EQ(errors.Text(), "");
}

// A question consumes exactly one line. In "\ny\n" the empty first line answers No and leaves y
// for the second question, and in "yes\n" the second question meets end of input and gets No.
TEST(TerminalPromptTest, EachQuestionReadsItsOwnLine) {
  struct Sequence {
    std::string input;
    bool first;
    bool second;
  };
  const Sequence sequences[] = {
      {"y\nn\n", true, false},
      {"no\nYES\n", false, true},
      {"\ny\n", false, true},
      {"yes\n", true, false},
  };
  for (const Sequence& sequence : sequences) {
    // PrintToString quotes and escapes the input, so a failure's trace shows \n rather than a line
    // break.
    SCOPED_TRACE(testing::PrintToString(sequence.input));
    Input input(sequence.input);
    Output output;
    Output errors;
    TerminalPrompt prompt(input.get(), output.get(), errors.get());

    EXPECT_EQ(prompt.AskYesNo(kQuestion, kCaption), sequence.first);
    EXPECT_EQ(prompt.AskYesNo(kQuestion, kCaption), sequence.second);
    // Nothing is left to read, so a third question is answered No.
    EXPECT_FALSE(prompt.AskYesNo(kQuestion, kCaption));
  }
}

TEST(TerminalPromptTest, ErrorGoesToErrorStream) {
  // ShowError needs no input, so the empty Input is never read.
  Input input("");
  Output output;
  Output errors;
  TerminalPrompt prompt(input.get(), output.get(), errors.get());

  prompt.ShowError(kQuestion, kCaption);

  const std::string printed = errors.Text();
  EXPECT_THAT(printed, HasSubstr(kCaptionUtf8));
  EXPECT_THAT(printed, HasSubstr(kQuestionUtf8));
  EXPECT_EQ(output.Text(), "");
}

}  // namespace
