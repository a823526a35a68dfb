#!/usr/bin/env bash
# Builds the Windows executable as shipped and packs what users download:
# dist/TavimoMigration-<version>-win32.zip (TavimoMigration.exe and the Japanese readme.txt) and
# dist/SHA256SUMS with the checksums of the zip and of the executable in it. The same sources give
# the same bytes in any folder: the zip's times are the last commit's (SOURCE_DATE_EPOCH, when
# set, takes its place, as where the sources are not a git checkout).
#
# Given SIGNING_PFX and SIGNING_PASSWORD_FILE (and SIGNING_TIMESTAMP_URL, optional), the executable
# in the zip is signed (scripts/sign.sh): a signed copy is made, the file as built stays untouched.
# A signature holds the time of signing, so a signed release is not reproducible; the unsigned one
# is.
set -euo pipefail
# The signing files may be named relative to the caller's folder.
for variable in SIGNING_PFX SIGNING_PASSWORD_FILE; do
  if [[ -n "${!variable:-}" ]]; then export "$variable=$(realpath "${!variable}")"; fi
done
cd "$(dirname "$0")/.."

# googletest: the preset configures the tests too, although only the executable is built here.
bash scripts/install-packages.sh cmake make g++-mingw-w64-i686 googletest python3 git coreutils
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target TavimoMigration

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)"
epoch="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
zip_name="TavimoMigration-$version-win32.zip"
exe=build/windows/bin/TavimoMigration.exe
if [[ -n "${SIGNING_PFX:-}${SIGNING_PASSWORD_FILE:-}" ]]; then
  # One of the two alone is a mistake, not a wish for an unsigned release: sign.sh stops.
  signed=build/windows/signed/TavimoMigration.exe
  mkdir -p "$(dirname "$signed")"
  bash scripts/sign.sh "$exe" "$signed"
  exe="$signed"
fi

rm -rf dist
mkdir dist
python3 scripts/reproducible_zip.py "dist/$zip_name" "$epoch" \
  "$exe=TavimoMigration.exe" release/readme.txt=readme.txt
(cd dist && sha256sum "$zip_name") >dist/SHA256SUMS
(cd "$(dirname "$exe")" && sha256sum TavimoMigration.exe) >>dist/SHA256SUMS
echo "dist/$zip_name ($(stat -c %s "dist/$zip_name") bytes), dist/SHA256SUMS:"
cat dist/SHA256SUMS
