#include "ConfirmAndRun.h"

#include <exception>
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

// How often an operation starts over on a file that another program keeps changing under it.
constexpr int kAttemptsOnChangingFile = 5;

// Opens the settings file for one operation and runs it; tells the user when it did not complete.
// When another program changed the file under the operation, nothing was saved, and the operation
// starts over on the file as that program left it.
bool RunOnSettingsFile(UserPrompt& prompt, const SettingsFileOpener& openSettingsFile,
                       bool (*operation)(SettingsFile&), std::u16string_view failureText) {
  std::u16string path;
  bool succeeded = false;
  for (int attempt = 1; attempt <= kAttemptsOnChangingFile; ++attempt) {
    try {
      OpenedSettingsFile settings = openSettingsFile();
      path = std::move(settings.path);
      succeeded = settings.file && operation(*settings.file);
      break;
    } catch (const SettingsFileChanged&) {
      continue;
    } catch (const std::exception&) {
      // Memory ran out, or the file could not be read: the operation failed, the file is as it
      // was, and the run goes on to the next question.
      break;
    }
  }
  if (succeeded) {
    return true;
  }
  std::u16string message(failureText);
  message += u'\n';
  message += kSettingsFileLabel;
  message += path;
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
