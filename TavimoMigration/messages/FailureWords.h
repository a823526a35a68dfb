#pragma once

#include <string_view>

// A failure's box in parts, each under its mark: which operation failed (PromptTexts.h); the
// cause, ending with what became of the file, and under it the file or value it names; what to do
// (AdviceText.h); the settings file's path. Parts are set apart by a blank line.
inline constexpr std::u16string_view kCauseLabel = u"原因: ";
inline constexpr std::u16string_view kAdviceLabel = u"対処: ";
inline constexpr std::u16string_view kSettingsFileLabel = u"設定ファイル: ";
// What a cause names, on a line of its own: a path in a sentence would take its full stop.
inline constexpr std::u16string_view kTemporaryFileLabel = u"一時ファイル: ";
inline constexpr std::u16string_view kReadOnlyFileLabel = u"読み取り専用のファイル: ";
inline constexpr std::u16string_view kValueLabel = u"値: ";
inline constexpr std::u16string_view kSectionLabel = u"セクション: ";

// What became of the file, the cause's last sentence.
inline constexpr std::u16string_view kFileUnchanged = u"設定ファイルは変更していません。";
inline constexpr std::u16string_view kNothingChanged = u"何も変更していません。";
inline constexpr std::u16string_view kFileMayBeDamaged =
    u"設定ファイルが壊れているおそれがあります。";

// A platform call that failed and left its code at 0: the system's text for 0 says success.
inline constexpr std::u16string_view kNoCauseGiven = u"理由はわかりませんでした。";

// The causes of the tool's own failures. A cause that "下の" names a file or a value has it on the
// line under it. "できません" is a state that stays until the user acts; "できませんでした", what
// happened during this run.
inline constexpr std::u16string_view kFileUnreadable = u"設定ファイルを読み込めませんでした。";
inline constexpr std::u16string_view kNotRegularFile =
    u"Tavimo.ini がファイルではありません（フォルダーなど）。";
inline constexpr std::u16string_view kPathTooLong =
    u"設定ファイルのパスが長すぎます（260 文字以上）。";
inline constexpr std::u16string_view kTemporaryPathTooLong =
    u"Windows の一時フォルダーのパスが長すぎて、下の一時ファイルを作れません（260 文字以上）。";
inline constexpr std::u16string_view kCodePageNotJapanese =
    u"Windows のシステム ロケールが日本語ではありません。";
inline constexpr std::u16string_view kCodePageUtf8 =
    u"Windows の「ベータ: ワールドワイド言語サポートで Unicode UTF-8 を使用」がオンになって"
    u"います。";
inline constexpr std::u16string_view kUtf8ByteOrderMark =
    u"設定ファイルが UTF-8（BOM 付き）で保存されています。";
inline constexpr std::u16string_view kUtf16BeByteOrderMark =
    u"設定ファイルが UTF-16 BE で保存されています。";
inline constexpr std::u16string_view kLeftoverWithoutFile =
    u"設定ファイルがなく、前回の実行で残った下の一時ファイルだけがあります。";
inline constexpr std::u16string_view kValueTooLong =
    u"下の値が長すぎて読み込めません（65,534 文字以上）。";
inline constexpr std::u16string_view kValueNotStorable =
    u"下の値を設定ファイルの文字コードで保存できません。";
inline constexpr std::u16string_view kAfterHalfUnit =
    u"設定ファイル（UTF-16）が文字の途中で終わっているため、下の値を書き足せません。";
inline constexpr std::u16string_view kSectionTooLarge =
    u"下のセクションが大きすぎて読み込めません（4 GiB 以上）。";
inline constexpr std::u16string_view kFileKeptChanging =
    u"実行中に、ほかのプログラムが設定ファイルを何度も書き換えました。";
inline constexpr std::u16string_view kReadOnlyFile =
    u"設定ファイルに読み取り専用属性が付いています。";
inline constexpr std::u16string_view kReadOnlyOtherFile =
    u"下のファイルに読み取り専用属性が付いています。";
inline constexpr std::u16string_view kWriteForbidden =
    u"設定ファイルのアクセス許可で、書き込みが禁止されています。";
inline constexpr std::u16string_view kHeldByAnotherProgram =
    u"ほかのプログラムが設定ファイルを使用中で、待っても読み書きできませんでした。";
inline constexpr std::u16string_view kTemporaryFileChanged =
    u"作業用の一時ファイル（Tavimo.ini.TavimoMigration.tmp か .new）を、ほかのプログラムが"
    u"変更または削除しました。";
inline constexpr std::u16string_view kBrokenLink =
    u"Tavimo.ini はシンボリック リンクですが、リンク先のファイルがありません。";
// The path in the box's last part is that copy, in VirtualStore (DisplayedPath): the file the
// utility, run normally, reads.
inline constexpr std::u16string_view kElevatedOverVirtualStore =
    u"管理者の権限で動いているため、Tavimo が使う下の設定ファイル（Windows が作ったコピー）に"
    u"書き込めません。";
// The path in the box's last part is the file itself: the copy, if there is one, is in the
// VirtualStore of the user who runs the utility.
inline constexpr std::u16string_view kElevatedCopyUnknown =
    u"管理者の権限では、Tavimo が使うのが下のファイルか VirtualStore のコピーか確かめられません。";
inline constexpr std::u16string_view kUtilityElevated =
    u"Tavimo は管理者として実行する設定で下のファイルを使いますが、このツールは VirtualStore の"
    u"コピーに書き込みます。";
inline constexpr std::u16string_view kLinkInOpenFolder =
    u"Tavimo.ini はシンボリック リンクで、そのフォルダーは管理者以外も変更できるため、管理者の"
    u"権限では使いません。";
inline constexpr std::u16string_view kLeftoverNotRemovable =
    u"前回の実行で残った下の一時ファイルを削除できません。";
inline constexpr std::u16string_view kEncryptionNotKept =
    u"設定ファイルは暗号化されていますが、下の一時ファイルを暗号化して作れませんでした。";
// Always with the file that may be damaged (the flag): the run before this one stopped midway.
inline constexpr std::u16string_view kInterruptedSave =
    u"前回の実行が、設定ファイルの書き換えの途中で止まりました。書き換え後の設定は、"
    u"下の一時ファイルに残っています。";
inline constexpr std::u16string_view kTurnHeld =
    u"別に実行中のこのツールか、ほかのプログラムが設定ファイルを使用中で、待っても"
    u"使えませんでした。";
