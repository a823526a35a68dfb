#!/usr/bin/env bash
# Builds the Windows executable as shipped and packs what users download:
# dist/TavimoMigration-<version>-win32.zip (TavimoMigration.exe, the Japanese readme.txt, the
# project's LICENSE.txt and THIRD-PARTY-NOTICES.txt, the notices of what the executable links in)
# and dist/SHA256SUMS with the checksums of the zip and of each file in it. The same sources give
# the same bytes in any folder: the zip's times are the last commit's (SOURCE_DATE_EPOCH, when
# set, takes its place, as where the sources are not a git checkout).
#
# Given any SIGNING_… variable, the executable in the zip is signed (scripts/sign.sh says which
# ones: a PKCS#12 file or a key on a PKCS#11 token, and a time stamp): a signed copy is made, the
# file as built stays untouched. A signature holds the time of signing, so a signed release is not
# reproducible; the unsigned one is.
set -euo pipefail
signing_variables=(SIGNING_PFX SIGNING_PASSWORD_FILE SIGNING_PKCS11_MODULE SIGNING_PKCS11_KEY
  SIGNING_CERTS SIGNING_PIN_FILE SIGNING_TIMESTAMP_URL SIGNING_NO_TIMESTAMP)
sign=false
for variable in "${signing_variables[@]}"; do
  if [[ -n "${!variable:-}" ]]; then sign=true; fi
done
# The signing files may be named relative to the caller's folder (a module may also be a bare
# name, for the system's library search).
for variable in SIGNING_PFX SIGNING_PASSWORD_FILE SIGNING_PKCS11_MODULE SIGNING_CERTS \
  SIGNING_PIN_FILE; do
  if [[ -e "${!variable:-}" ]]; then export "$variable=$(realpath "${!variable}")"; fi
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
if "$sign"; then
  # Any one of them is a wish to sign: sign.sh stops at a half-given one rather than make an
  # unsigned or unstamped release.
  signed=build/windows/signed/TavimoMigration.exe
  mkdir -p "$(dirname "$signed")"
  bash scripts/sign.sh "$exe" "$signed"
  exe="$signed"
fi

# The zip's files under their names in it, in its order.
files=build/windows/release
rm -rf "$files"
mkdir -p "$files"
cp "$exe" "$files/TavimoMigration.exe"
cp release/readme.txt "$files/readme.txt"
sed 's/$/\r/' LICENSE >"$files/LICENSE.txt"
python3 scripts/third_party_notices.py "$files/THIRD-PARTY-NOTICES.txt"
members=(TavimoMigration.exe readme.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)

rm -rf dist
mkdir dist
zip_members=()
for member in "${members[@]}"; do zip_members+=("$files/$member=$member"); done
python3 scripts/reproducible_zip.py "dist/$zip_name" "$epoch" "${zip_members[@]}"
(cd dist && sha256sum "$zip_name") >dist/SHA256SUMS
(cd "$files" && sha256sum "${members[@]}") >>dist/SHA256SUMS
echo "dist/$zip_name ($(stat -c %s "dist/$zip_name") bytes), dist/SHA256SUMS:"
cat dist/SHA256SUMS
