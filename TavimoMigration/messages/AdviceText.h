#pragma once

#include <string_view>

// What to do, in the words that a class of the platform's codes (SystemErrorText.h) and the
// tool's own failures (FailureMessage.cpp) share. Each names a step the user can take; none asks
// to run as another user: elevated, the tool would write another file than the utility reads.
inline constexpr std::u16string_view kAccessDeniedAdvice =
    u"設定ファイルが読み取り専用になっていないか、このユーザーに設定ファイルとそのフォルダーへの"
    u"書き込みが許可されているかを確かめてから、もう一度実行してください。";
inline constexpr std::u16string_view kCloseOtherProgramsAdvice =
    u"Tavimo など、設定ファイルを使っているプログラムを終了してから、もう一度実行してください。";
inline constexpr std::u16string_view kDiskFullAdvice =
    u"不要なファイルを削除してディスクの空きを作ってから、もう一度実行してください。";
inline constexpr std::u16string_view kWriteProtectedAdvice =
    u"ドライブの書き込み禁止を解除するか、Tavimo のフォルダーを書き込めるドライブに移してから、"
    u"もう一度実行してください。";
inline constexpr std::u16string_view kNotFoundAdvice =
    u"設定ファイルのフォルダーがあることを確かめてから、もう一度実行してください。";
inline constexpr std::u16string_view kDeviceAdvice =
    u"設定ファイルのあるドライブ（USB メモリなど）がつながっていて、正しく動いていることを"
    u"確かめてから、もう一度実行してください。";
inline constexpr std::u16string_view kNetworkAdvice =
    u"ネットワークにつながっていて、設定ファイルのあるフォルダーを開けることを確かめてから、"
    u"もう一度実行してください。";
inline constexpr std::u16string_view kOutOfMemoryAdvice =
    u"ほかのプログラムを終了してから、もう一度実行してください。";
inline constexpr std::u16string_view kNotRegularFileAdvice =
    u"Tavimo.ini という名前のフォルダーなどを別の場所に移すか、名前を変えてから、"
    u"もう一度実行してください。";
inline constexpr std::u16string_view kLinkAdvice =
    u"Tavimo.ini のリンク先を確かめてから、もう一度実行してください。";
inline constexpr std::u16string_view kPathTooLongAdvice =
    u"Tavimo のフォルダーをパスの短い場所に移してから、もう一度実行してください。";
// Where no step is known: the run may well succeed, and a failure that stays is one to report.
inline constexpr std::u16string_view kGeneralAdvice =
    u"もう一度実行してください。同じエラーが続くときは、このメッセージの内容を発行元に"
    u"お知らせください。";
