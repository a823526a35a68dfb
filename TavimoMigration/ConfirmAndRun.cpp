#include "ConfirmAndRun.h"

#include <new>
#include <stdexcept>
#include <string>

#include "channels/ChannelOperations.h"
#include "messages/FailureMessage.h"
#include "messages/PromptTexts.h"

namespace {

// How often an operation starts over on a file that another program keeps changing under it.
constexpr int kAttemptsOnChangingFile = 5;

// Opens the settings file for one operation and runs it; tells the user why when it did not
// complete. When another program changed the file under the operation, nothing was saved, and the
// operation starts over on the file as that program left it.
bool RunOnSettingsFile(UserPrompt& prompt, const SettingsFileOpener& settings,
                       void (*operation)(SettingsFile&), std::u16string_view failureText,
                       SystemErrorDescriber describe) {
  SettingsFailure failure{FailureKind::FileKeptChanging};
  for (int attempt = 1; attempt <= kAttemptsOnChangingFile; ++attempt) {
    try {
      operation(*settings.open());
      return true;
    } catch (const SettingsFileChanged&) {
      continue;
    } catch (const SettingsFileError& error) {
      failure = error.failure;
    } catch (const std::bad_alloc&) {
      failure = {FailureKind::OutOfMemory};
    } catch (const std::length_error&) {  // a text longer than memory could ever hold
      failure = {FailureKind::OutOfMemory};
    }
    break;
  }
  // The file is as it was, and the run goes on to the next question.
  prompt.ShowError(FailureMessage(failureText, failure, settings.path, describe), kCaption);
  return false;
}

}  // namespace

int ConfirmAndRun(UserPrompt& prompt, const SettingsFileOpener& settings,
                  SystemErrorDescriber describe) {
  bool allSucceeded = true;
  if (prompt.AskYesNo(kMigrationQuestion, kCaption)) {
    allSucceeded &=
        RunOnSettingsFile(prompt, settings, MigrateChannelList, kMigrationFailed, describe);
  }
  // Asked whatever became of the migration: the presets do not depend on it.
  if (prompt.AskYesNo(kBsPresetsQuestion, kCaption)) {
    allSucceeded &=
        RunOnSettingsFile(prompt, settings, WriteBsChannelPresets, kBsPresetsFailed, describe);
  }
  return allSucceeded ? 0 : 1;
}
