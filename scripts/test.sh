#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite: once under AddressSanitizer
# and UndefinedBehaviorSanitizer, once on the release build; warnings are errors in both.
set -euo pipefail
cd "$(dirname "$0")/.."
# libbenchmark-dev: the build includes the engine benchmark (built here, never run: no timed tests).
# libacl1-dev, libattr1-dev: saves carry access control lists and extended attributes; acl, attr:
# the tests set and read them.
bash scripts/install-packages.sh cmake make g++ libgtest-dev libgmock-dev util-linux libbenchmark-dev \
  libacl1-dev libattr1-dev acl attr python3
for preset in sanitize release; do
  cmake --preset "$preset" -DTAVIMO_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset" -j "$(nproc)"
done
# The libFuzzer targets, about a minute each, under AddressSanitizer and UndefinedBehaviorSanitizer.
bash scripts/fuzz.sh
# The Windows executable, cross-built and tested under Wine and Xvfb.
bash scripts/test-windows.sh
