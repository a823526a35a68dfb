#pragma once

#include <gtest/gtest.h>

#include "settings/SettingsFailure.h"

// What the action failed with; a failure of the test when it did not fail.
template <typename Action>
SettingsFailure FailureOf(Action action) {
  try {
    action();
  } catch (const SettingsFileError& error) {
    return error.failure;
  }
  ADD_FAILURE() << "no SettingsFileError";
  return {FailureKind::System, 0xFFFFFFFF};
}
