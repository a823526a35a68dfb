#pragma once

#include <string_view>

// The tool's questions, under its caption, and the first line of a failure's message: which
// operation failed. Kept word for word as the utility's own.
inline constexpr std::u16string_view kCaption = u"Tavimo チャンネル情報移行ツール";
inline constexpr std::u16string_view kMigrationQuestion =
    u"Tavimo v1.16 "
    u"Rev.1を含むそれ以前のバージョンのチャンネルデータを新バージョン形式に移行しますか？\n"
    u"※新バージョン形式のチャンネル情報は上書きされます。";
inline constexpr std::u16string_view kBsPresetsQuestion = u"BSチャンネル情報を書き込みますか？";
inline constexpr std::u16string_view kMigrationFailed = u"チャンネルデータを移行できませんでした。";
inline constexpr std::u16string_view kBsPresetsFailed = u"BSチャンネル情報を書き込めませんでした。";
