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
# reproducible; the unsigned one is, and says in its last lines that it is not signed.
#
# The readme names who publishes the tool and where it is downloaded: RELEASE_PUBLISHER and
# RELEASE_PAGE (the download page's address), which a signed release needs; an unsigned one
# without them says that it names neither.
#
# dist/ is emptied first and gets the zip and SHA256SUMS only once every step has succeeded: a
# release that fails leaves nothing there to be uploaded by mistake, from this run or an earlier
# one.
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
rm -rf dist
if "$sign" && [[ -z "${RELEASE_PUBLISHER:-}" || -z "${RELEASE_PAGE:-}" ]]; then
  echo "$0: a signed release names its publisher and download page in the readme: give" \
    "RELEASE_PUBLISHER and RELEASE_PAGE" >&2
  exit 2
fi

# googletest: the preset configures the tests too, although only the executable is built here.
bash scripts/install-packages.sh cmake make g++-mingw-w64-i686 googletest python3 git coreutils
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target TavimoMigration

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)"
epoch="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
zip_name="TavimoMigration-$version-win32.zip"
exe=build/windows/bin/TavimoMigration.exe
# Everything is made here, and moved to dist/ at the very end.
scratch="$(mktemp -d build/release.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
if "$sign"; then
  # Any one of them is a wish to sign: sign.sh stops at a half-given one rather than make an
  # unsigned or unstamped release.
  signed="$scratch/signed/TavimoMigration.exe"
  mkdir "$(dirname "$signed")"
  bash scripts/sign.sh "$exe" "$signed"
  exe="$signed"
fi

# The zip's files under their names in it, in its order.
files="$scratch/files"
mkdir "$files"
cp "$exe" "$files/TavimoMigration.exe"
python3 scripts/release_readme.py release/readme.txt "$files/readme.txt" \
  "${RELEASE_PUBLISHER:-}" "${RELEASE_PAGE:-}"
sed 's/$/\r/' LICENSE >"$files/LICENSE.txt"
python3 scripts/third_party_notices.py "$files/THIRD-PARTY-NOTICES.txt"
members=(TavimoMigration.exe readme.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)

output="$scratch/dist"
mkdir "$output"
zip_members=()
for member in "${members[@]}"; do zip_members+=("$files/$member=$member"); done
python3 scripts/reproducible_zip.py "$output/$zip_name" "$epoch" "${zip_members[@]}"
(cd "$output" && sha256sum "$zip_name") >"$output/SHA256SUMS"
(cd "$files" && sha256sum "${members[@]}") >>"$output/SHA256SUMS"
mv "$output" dist
echo "dist/$zip_name ($(stat -c %s "dist/$zip_name") bytes), dist/SHA256SUMS:"
cat dist/SHA256SUMS
if ! "$sign"; then
  echo "NOT SIGNED: no SIGNING_… variable was given, so TavimoMigration.exe in the zip carries no" \
    "signature (scripts/sign.sh says how to sign)"
fi
