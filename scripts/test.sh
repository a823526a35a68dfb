#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite: once under AddressSanitizer
# and UndefinedBehaviorSanitizer, once on the release build; warnings are errors in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh cmake make g++ libgtest-dev libgmock-dev util-linux
for preset in sanitize release; do
  cmake --preset "$preset" -DTAVIMO_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset" -j "$(nproc)"
done
