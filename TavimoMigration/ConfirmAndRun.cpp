#include "ConfirmAndRun.h"

#include <string>

#include "channels/ChannelOperations.h"

namespace {

constexpr std::u16string_view kCaption = u"Tavimo チャンネル情報移行ツール";
constexpr std::u16string_view kMigrationQuestion =
    u"Tavimo v1.16 "
    u"Rev.1を含むそれ以前のバージョンのチャンネルデータを新バージョン形式に移行しますか？\n"
    u"※新バージョン形式のチャンネル情報は上書きされます。";
constexpr std::u16string_view kBsPresetsQuestion = u"BSチャンネル情報を書き込みますか？";
constexpr std::u16string_view kMigrationFailed = u"チャンネルデータを移行できませんでした。";
constexpr std::u16string_view kBsPresetsFailed = u"BSチャンネル情報を書き込めませんでした。";
constexpr std::u16string_view kSettingsFileLabel = u"設定ファイル: ";

// Opens the settings file for one operation and runs it; tells the user when it did not complete.
bool RunOnSettingsFile(UserPrompt& prompt, const SettingsFileOpener& openSettingsFile,
                       bool (*operation)(SettingsFile&), std::u16string_view failureText) {
  OpenedSettingsFile settings = openSettingsFile();
  if (settings.file && operation(*settings.file)) {
    return true;
  }
  std::u16string message(failureText);
  message += u'\n';
  message += kSettingsFileLabel;
  message += settings.path;
  prompt.ShowError(message, kCaption);
  return false;
}

}  // namespace

int ConfirmAndRun(UserPrompt& prompt, const SettingsFileOpener& openSettingsFile) {
  bool allSucceeded = true;
  if (prompt.AskYesNo(kMigrationQuestion, kCaption)) {
    allSucceeded &=
        RunOnSettingsFile(prompt, openSettingsFile, MigrateChannelList, kMigrationFailed);
  }
  // Asked whatever became of the migration: the presets do not depend on it.
  if (prompt.AskYesNo(kBsPresetsQuestion, kCaption)) {
    allSucceeded &=
        RunOnSettingsFile(prompt, openSettingsFile, WriteBsChannelPresets, kBsPresetsFailed);
  }
  return allSucceeded ? 0 : 1;
}
