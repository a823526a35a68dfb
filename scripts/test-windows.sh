#!/usr/bin/env bash
# The Windows executable: cross-builds it (32-bit, as shipped) with mingw-w64 and tests it under
# Wine: the unit tests through CTest, our settings-file engine against the platform's profile
# routines, and the real executable with its message boxes under Xvfb. The release (zip, readme,
# checksums) is made here and from copies of the sources in two other folders: the same bytes from
# all three. On a machine that runs no 32-bit code, Wine runs the same sources built as a 64-bit
# program (tests/windows/wine-target.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake make g++ g++-mingw-w64-i686 googletest xvfb xdotool \
  x11-utils imagemagick fonts-noto-cjk locales python3 python3-pefile binutils tar libacl1-dev \
  libattr1-dev
source tests/windows/wine-target.sh

for preset in $(printf '%s\n' windows "$TAVIMO_WINDOWS_PRESET" | sort -u); do
  cmake --preset "$preset" -DTAVIMO_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
done
# The native probe for the differential test comes from the release build.
cmake --preset release -DTAVIMO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset release -j "$(nproc)" --target ProfileProbe

source tests/windows/wine-prefix.sh
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

bin="build/$TAVIMO_WINDOWS_PRESET/bin"
ctest --preset "$TAVIMO_WINDOWS_PRESET" --timeout 120
# 300 generated files with a fresh seed, printed (FILES=… SEED=… for a longer or repeated run).
python3 tests/windows/differential.py build/release/bin/ProfileProbe "$bin/ProfileProbe.exe"
bash tests/windows/check_executable.sh build/windows/bin/TavimoMigration.exe
bash tests/windows/check_release.sh
# A release signed with a throwaway certificate; its executable runs once under Wine.
bash tests/windows/check_signing.sh "$bin/TavimoMigration.exe"
bash tests/windows/end_to_end.sh "$bin/TavimoMigration.exe" "build/$TAVIMO_WINDOWS_PRESET/screenshots"
# Beside planted copies of the DLLs its boxes load by name, it must load none of them.
bash tests/windows/planted_dlls.sh "$bin/TavimoMigration.exe" "$bin/UnprotectedTavimoMigration.exe" \
  "$bin/PlantedDll.dll"
# Failures caused for real (the file held open, a long value, a long path): each box read whole.
bash tests/windows/failure_boxes.sh "$bin/TavimoMigration.exe" "$bin/HoldFile.exe" \
  "$bin/BoxText.exe" "build/$TAVIMO_WINDOWS_PRESET/screenshots"
