#!/usr/bin/env bash
# The Windows executable: cross-builds it (32-bit, as shipped) with mingw-w64 and tests it under
# Wine: the unit tests through CTest, our settings-file engine against the platform's profile
# routines, and the real executable with its message boxes under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

# 32-bit Windows programs need Wine's 32-bit half, from Debian's i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" dpkg --add-architecture i386
fi
bash scripts/install-packages.sh cmake make g++ g++-mingw-w64-i686 googletest wine wine32:i386 \
  xvfb xdotool x11-utils imagemagick fonts-noto-cjk locales python3

cmake --preset windows -DTAVIMO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset windows -j "$(nproc)"
# The native probe for the differential test comes from the release build.
cmake --preset release -DTAVIMO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset release -j "$(nproc)" --target ProfileProbe

source tests/windows/wine-prefix.sh
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

ctest --preset windows --timeout 120
python3 tests/windows/differential.py build/release/bin/ProfileProbe build/windows/bin/ProfileProbe.exe
bash tests/windows/check_executable.sh build/windows/bin/TavimoMigration.exe
bash tests/windows/end_to_end.sh build/windows/bin/TavimoMigration.exe build/windows/screenshots
