#pragma once

#include <string_view>

// What to do: one step the user can take, for a class of the platform's codes (the table in
// SystemErrorText.cpp) or a failure of the tool's own (kWords, FailureMessage.cpp). None asks to
// run as another user (elevated, the tool would write another file than the utility reads) but
// where the utility itself runs as administrator, nor to stop a program that guards the computer.

// The classes' steps.
inline constexpr std::u16string_view kAccessDeniedAdvice =
    u"設定ファイルを右クリックして「プロパティ」を開き、「読み取り専用」のチェックと"
    u"「セキュリティ」タブの書き込み許可を確かめてから、もう一度実行してください。";
inline constexpr std::u16string_view kReadRefusedAdvice =
    u"設定ファイルを右クリックして「プロパティ」を開き、「セキュリティ」タブで読み取りが"
    u"許可されているか確かめてから、もう一度実行してください。";
inline constexpr std::u16string_view kCloseOtherProgramsAdvice =
    u"Tavimo を終了し、OneDrive などの同期ソフトを一時停止してから、もう一度実行してください。";
inline constexpr std::u16string_view kDiskFullAdvice =
    u"不要なファイルを削除してディスクの空き領域を増やしてから、もう一度実行してください。";
inline constexpr std::u16string_view kWriteProtectedAdvice =
    u"ドライブの書き込み禁止を解除してから、もう一度実行してください。";
inline constexpr std::u16string_view kNotFoundAdvice =
    u"設定ファイルのフォルダーが移動や削除されていないか確かめてから、もう一度実行してください。";
inline constexpr std::u16string_view kDeviceAdvice =
    u"設定ファイルのあるドライブ（USB メモリなど）がつながっているか確かめてから、"
    u"もう一度実行してください。";
inline constexpr std::u16string_view kNetworkAdvice =
    u"エクスプローラーで設定ファイルのあるネットワーク上のフォルダーを開けるか確かめてから、"
    u"もう一度実行してください。";
inline constexpr std::u16string_view kOutOfMemoryAdvice =
    u"ほかのプログラムを終了してから、もう一度実行してください。";
inline constexpr std::u16string_view kNotRegularFileAdvice =
    u"Tavimo.ini という名前のフォルダーなどの名前を変えてから、もう一度実行してください。";
inline constexpr std::u16string_view kLinkAdvice =
    u"Tavimo.ini のリンク先を確かめてから、もう一度実行してください。";
inline constexpr std::u16string_view kLinkRefusedAdvice =
    u"リンクをやめて、リンク先のファイルを Tavimo のフォルダーに置いてから、"
    u"もう一度実行してください。";
inline constexpr std::u16string_view kPathTooLongAdvice =
    u"Tavimo のフォルダーをパスの短い場所に移してから、もう一度実行してください。";
// Where no step is known: the run may well succeed, and a failure that stays is one to report,
// with the box's text, where the tool came from (a build without a publisher has no other place).
inline constexpr std::u16string_view kGeneralAdvice =
    u"もう一度実行してください。続くときは、この画面で Ctrl+C を押して内容をコピーし、"
    u"このツールを入手したページで作者にお知らせください。";

// The steps for the tool's own failures.
inline constexpr std::u16string_view kRestoreBackupAdvice =
    u"バックアップがあれば、それで設定ファイルを元に戻してください。";
inline constexpr std::u16string_view kTemporaryPathTooLongAdvice =
    u"Windows の一時フォルダー（環境変数 TEMP）をパスの短いフォルダーに変えてから、"
    u"もう一度実行してください。";
inline constexpr std::u16string_view kCodePageNotJapaneseAdvice =
    u"コントロール パネルの「地域」の「管理」タブで「システム ロケールの変更」を押し、"
    u"「日本語 (日本)」を選んで再起動してから、もう一度実行してください。";
inline constexpr std::u16string_view kCodePageUtf8Advice =
    u"コントロール パネルの「地域」の「管理」タブで「システム ロケールの変更」を押し、"
    u"このチェックを外して再起動してから、もう一度実行してください。";
inline constexpr std::u16string_view kByteOrderMarkAdvice =
    u"設定ファイルをメモ帳で開き、「名前を付けて保存」で文字コードを「ANSI」にして保存してから、"
    u"もう一度実行してください。";
inline constexpr std::u16string_view kLeftoverWithoutFileAdvice =
    u"一時ファイルをメモ帳で開き、チャンネルの設定が入っていれば名前を Tavimo.ini に変え、"
    u"なければ削除してから、もう一度実行してください。";
inline constexpr std::u16string_view kValueTooLongAdvice =
    u"設定ファイルをメモ帳で開き、この値を短くしてから、もう一度実行してください。";
inline constexpr std::u16string_view kValueNotStorableAdvice =
    u"設定ファイルをメモ帳で開き、文字コードを「UTF-16 LE」（古いメモ帳では「Unicode」）にして"
    u"保存してから、もう一度実行してください。";
inline constexpr std::u16string_view kAfterHalfUnitAdvice =
    u"設定ファイルをメモ帳で開いて保存し直してから、もう一度実行してください。";
inline constexpr std::u16string_view kSectionTooLargeAdvice =
    u"設定ファイルのこのセクションを小さくしてから、もう一度実行してください。";
inline constexpr std::u16string_view kReadOnlyFileAdvice =
    u"設定ファイルを右クリックして「プロパティ」を開き、「読み取り専用」のチェックを外してから、"
    u"もう一度実行してください。";
inline constexpr std::u16string_view kReadOnlyOtherFileAdvice =
    u"エクスプローラーでこのファイルを右クリックして「プロパティ」を開き、「読み取り専用」の"
    u"チェックを外してから、もう一度実行してください。";
inline constexpr std::u16string_view kWriteForbiddenAdvice =
    u"設定ファイルを右クリックして「プロパティ」を開き、「セキュリティ」タブで書き込みを"
    u"許可してから、もう一度実行してください。";
inline constexpr std::u16string_view kHeldByAnotherProgramAdvice =
    u"Tavimo を終了し、OneDrive などの同期ソフトを一時停止して、少し待ってから、"
    u"もう一度実行してください。";
inline constexpr std::u16string_view kTemporaryFileChangedAdvice =
    u"OneDrive などの同期ソフトを一時停止してから、もう一度実行してください。";
inline constexpr std::u16string_view kBrokenLinkAdvice =
    u"リンク先のファイルを元の場所に戻すか、リンクを作り直してから、もう一度実行してください。";
inline constexpr std::u16string_view kElevatedOverVirtualStoreAdvice =
    u"「管理者として実行」を使わずに、TavimoMigration.exe をダブルクリックして、"
    u"もう一度実行してください。";
inline constexpr std::u16string_view kUtilityElevatedAdvice =
    u"TavimoMigration.exe を右クリックして「管理者として実行」を選び、もう一度実行してください。";
inline constexpr std::u16string_view kLeftoverNotRemovableAdvice =
    u"Tavimo "
    u"を終了し、エクスプローラーでこの一時ファイルを削除してから、もう一度実行してください。";
inline constexpr std::u16string_view kEncryptionNotKeptAdvice =
    u"設定ファイルの「プロパティ」の「詳細設定」で「内容を暗号化してデータをセキュリティで保護する"
    u"」"
    u"のチェックを外してから、もう一度実行してください。";
// After the step to restore the backup: the kept version is the other way back, and the next run
// goes on only once it is gone.
inline constexpr std::u16string_view kInterruptedSaveAdvice =
    u"バックアップがなければ、この一時ファイルで Tavimo.ini を置き換えてください。"
    u"どちらの場合も、この一時ファイルを削除してから、もう一度実行してください。";
inline constexpr std::u16string_view kTurnHeldAdvice =
    u"このツールがほかで動いていれば終わるのを待ち、OneDrive などの同期ソフトを一時停止してから、"
    u"もう一度実行してください。";
