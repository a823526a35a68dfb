#pragma once

#include <string_view>

// What to do, in the words that the tool's own failures (FailureMessage.cpp) and the platforms'
// codes (SystemErrorText_*.cpp) share.
inline constexpr std::u16string_view kAdviceForAnyCause =
    u"原因を取り除いてから、もう一度実行してください。";
inline constexpr std::u16string_view kNotRegularFileAdvice =
    u"それを別の場所に移すか名前を変えてから、もう一度実行してください。";
inline constexpr std::u16string_view kPathTooLongAdvice =
    u"Tavimo のフォルダーをパスの短い場所に移してから、もう一度実行してください。";
