#pragma once

#include <string>
#include <string_view>

#include "messages/SystemErrorText.h"
#include "settings/SettingsFailure.h"

// The message shown when an operation failed, in four parts set apart by a blank line, each after
// its mark (FailureWords.h): which operation failed (given); 「原因:」, the cause ending with what
// became of the file, and under it the file or value the cause names; 「対処:」, one step; and
// 「設定ファイル:」, the settings file's path. The platform's codes are put in words by describe;
// the tool's own failures are worded here, and the step is chosen from the kind of failure or,
// for a platform's code, its class.
std::u16string FailureMessage(std::u16string_view operationFailed, const SettingsFailure& failure,
                              std::u16string_view path, SystemErrorDescriber describe);
