#!/usr/bin/env bash
# Builds the native tool and runs it beside a copy of the example settings file.
set -euo pipefail
cd "$(dirname "$0")/.."
# The build also configures the tests; libacl and libattr carry metadata over on saves.
bash scripts/install-packages.sh cmake make g++ libgtest-dev libgmock-dev libacl1-dev libattr1-dev
cmake --preset release >/dev/null
cmake --build --preset release --target TavimoMigration
settings=build/release/bin/Tavimo.ini
if [ ! -e "$settings" ]; then
  cp examples/Tavimo.ini "$settings"
  echo "Copied examples/Tavimo.ini to $settings"
fi
status=0
build/release/bin/TavimoMigration || status=$?
echo "Exit code $status; the settings file is $settings"
exit "$status"
