// A test that cannot run where it is run (no root, no mount namespace, a file system without access
// control lists) says why and is counted as skipped, never as passed. Where every test must run
// (CI, which runs as root on a file system that has them all, sets TAVIMO_REQUIRE_ALL_TESTS=1), the
// same test fails instead: a test that stopped running would otherwise go unseen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace skip_or_fail {

// Set to anything but 0: every test must run. A mistyped value asks for more, not less.
inline bool AllTestsRequired() {
  const char* const value = std::getenv("TAVIMO_REQUIRE_ALL_TESTS");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace skip_or_fail

// Ends the test as skipped for reason, or as failed where every test must run. A macro: only a
// return from the test's own body ends it.
#define TAVIMO_SKIP(reason)                                                   \
  do {                                                                        \
    if (::skip_or_fail::AllTestsRequired()) {                                 \
      FAIL() << "not run, and TAVIMO_REQUIRE_ALL_TESTS is set: " << (reason); \
    }                                                                         \
    GTEST_SKIP() << (reason);                                                 \
  } while (false)
