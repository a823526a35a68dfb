#pragma once

#include <string>
#include <string_view>

#include "messages/SystemErrorText.h"
#include "settings/SettingsFailure.h"

// The message shown when an operation failed, in four lines: which operation failed (given), the
// cause ending with what became of the file, what to do, and the settings file's path. The
// platform's codes are put in words by describe; the tool's own failures are worded here, and the
// advice is chosen here from the kind of failure and the class of its code.
std::u16string FailureMessage(std::u16string_view operationFailed, const SettingsFailure& failure,
                              std::u16string_view path, SystemErrorDescriber describe);
