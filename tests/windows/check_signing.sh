#!/usr/bin/env bash
# A signed release, made with a throwaway self-signed certificate: scripts/release.sh run with
# SIGNING_PFX and SIGNING_PASSWORD_FILE must put a signed executable in the zip that verifies
# against that certificate and matches SHA256SUMS, leave the file as built untouched, never show
# the password, and leave the unsigned release as reproducible as before. The signed executable
# then runs once under Wine.
#
#   bash tests/windows/check_signing.sh
#
# The caller has set up tests/windows/wine-prefix.sh, where `wine` runs 32-bit programs
# (scripts/wine32.sh). Prints one "ok - …" / "not ok - …" line per check;
# exits non-zero when one failed.
set -euo pipefail
# Hermetic: a publisher's shell exports these after a release; each case here gives its own.
unset RELEASE_PUBLISHER RELEASE_PAGE ${!SIGNING_@}
source "$(dirname "$0")/box-script.sh" signing '' "$@"

cd "$(dirname "$0")/../.."
bash scripts/install-packages.sh openssl osslsigncode

readonly BUILT=build/windows/bin/TavimoMigration.exe

# The certificate: self-signed, for code signing, its key in a PKCS#12 file under a random password.
keys="$WORK/keys"
mkdir -m 700 "$keys"
openssl rand -hex 16 >"$keys/password"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" -out "$keys/certificate.pem" \
  -subj "/CN=TavimoMigration test publisher" -days 2 -addext extendedKeyUsage=codeSigning \
  2>/dev/null
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/certificate.pem" \
  -out "$keys/signing.pfx" -passout "file:$keys/password"
password="$(cat "$keys/password")"

SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
export SOURCE_DATE_EPOCH
bash scripts/release.sh >/dev/null
cp -r dist "$WORK/unsigned"
built_sum="$(sha256sum <"$BUILT")"

# release LOG [VARIABLE=VALUE...]: scripts/release.sh with the signing variables given, its output
# in LOG; fails as the release does.
release() {
  local log="$1"
  shift
  env "$@" bash scripts/release.sh >"$log" 2>&1
}

# Without a time stamp (tests/windows/check_token_signing.sh has one made), which the release
# must be told explicitly, and then warns of.
publisher="TavimoMigration test publisher"
page=https://example.org/tavimo/downloads
named=(RELEASE_PUBLISHER="$publisher" RELEASE_PAGE="$page")
signing=(SIGNING_PFX="$keys/signing.pfx" SIGNING_PASSWORD_FILE="$keys/password" "${named[@]}")
if release "$WORK/signed.log" "${signing[@]}" SIGNING_NO_TIMESTAMP=1; then
  ok "signed release made"
else
  not_ok "signed release made"
  sed 's/^/# /' "$WORK/signed.log"
fi
check_fails "the password is not in the release's output" grep -qF -- "$password" "$WORK/signed.log"
check "the release warns that the signature without a time stamp will stop verifying" \
  grep -qF "will stop verifying when the certificate expires" "$WORK/signed.log"
check_fails "the signed release does not say it is unsigned" \
  grep -qF "NOT SIGNED" "$WORK/signed.log"
check "the executable as built is untouched" test "$(sha256sum <"$BUILT")" = "$built_sum"

unpacked="$WORK/unpacked"
mkdir "$unpacked"
python3 -m zipfile -e dist/TavimoMigration-*-win32.zip "$unpacked"
signed="$unpacked/TavimoMigration.exe"
check_fails "the zip's executable is not the unsigned one" cmp -s "$signed" "$BUILT"
osslsigncode verify -in "$signed" -CAfile "$keys/certificate.pem" >"$WORK/verify.log" 2>&1 || true
check "the signature verifies against the test certificate" \
  grep -qx 'Signature verification: ok' "$WORK/verify.log"
check "the signer is the test certificate" \
  grep -q 'Subject: /CN=TavimoMigration test publisher' "$WORK/verify.log"
# Without the test certificate among the trusted ones, the same file must not verify: the check
# above looks at the chain, not only at the signature's presence.
verifies_by_system_certificates() { osslsigncode verify -in "$1" >/dev/null 2>&1; }
check_fails "the signature does not verify against the system's certificates alone" \
  verifies_by_system_certificates "$signed"
cp dist/SHA256SUMS dist/TavimoMigration-*-win32.zip "$unpacked/"
checksums_match() { (cd "$1" && sha256sum --quiet -c SHA256SUMS); }
check "SHA256SUMS matches the zip and the signed executable" checksums_match "$unpacked"
check "the readme names the publisher RELEASE_PUBLISHER gave" \
  grep -qF "作者: $publisher"$'\r' "$unpacked/readme.txt"
check "the readme names the page RELEASE_PAGE gave" \
  grep -qF "配布ページ: $page"$'\r' "$unpacked/readme.txt"

# Mistakes stop the release instead of making an unsigned or unstamped one, say what is wrong, and
# leave no zip in dist/, where the good release made above is put back before each. One row per
# mistake:
#   what | what the release says | the variables, each VARIABLE=VALUE (no spaces)
pfx="SIGNING_PFX=$keys/signing.pfx"
password_file="SIGNING_PASSWORD_FILE=$keys/password"
named_row="RELEASE_PUBLISHER=publisher RELEASE_PAGE=$page"
refusals="\
SIGNING_PFX without SIGNING_PASSWORD_FILE|SIGNING_PASSWORD_FILE|$pfx $named_row SIGNING_NO_TIMESTAMP=1
a signature with neither a time stamp nor SIGNING_NO_TIMESTAMP=1|SIGNING_NO_TIMESTAMP=1|$pfx $password_file $named_row
SIGNING_TIMESTAMP_URL with SIGNING_NO_TIMESTAMP|contradict|$pfx $password_file $named_row SIGNING_NO_TIMESTAMP=1 SIGNING_TIMESTAMP_URL=http://127.0.0.1:9/
an unreachable time-stamp server|127.0.0.1:9|$pfx $password_file $named_row SIGNING_TIMESTAMP_URL=http://127.0.0.1:9/
a signed release without RELEASE_PUBLISHER|RELEASE_PUBLISHER|$pfx $password_file RELEASE_PAGE=$page SIGNING_NO_TIMESTAMP=1
a signed release without RELEASE_PAGE|RELEASE_PAGE|$pfx $password_file RELEASE_PUBLISHER=publisher SIGNING_NO_TIMESTAMP=1
"
cp -r dist "$WORK/good-dist"
while IFS='|' read -r description saying assignments; do
  read -ra variables <<<"$assignments"
  rm -rf dist
  cp -r "$WORK/good-dist" dist
  if release "$WORK/refused.log" "${variables[@]}"; then
    not_ok "$description fails the release"
    continue
  fi
  check "$description fails the release, saying $saying" grep -qF -- "$saying" "$WORK/refused.log"
  check "$description: no zip and no SHA256SUMS left in dist/" test -z "$(ls -A dist 2>/dev/null)"
done <<<"${refusals%$'\n'}"

# Unsigned again: the same bytes as before the signed one.
bash scripts/release.sh >"$WORK/unsigned.log"
check "the unsigned release says so in its last line" \
  grep -qF "NOT SIGNED" <(tail -n 1 "$WORK/unsigned.log")
for file in "$WORK"/unsigned/*; do
  check "unsigned $(basename "$file"): same bytes as before signing" \
    cmp -s "$file" "dist/$(basename "$file")"
done

# The signed executable from the zip runs: both boxes answered Yes, its work done, exit code 0.
run="$WORK/run"
lay_out_run "$run" "$signed" windows/one-entry.ini
start_program "$run/wine.log" "$run/TavimoMigration.exe"
answer_every_box y
check "signed executable under Wine: two boxes answered ($BOXES)" test "$BOXES" = 2
check "signed executable under Wine: exit code 0 (was $EXIT_STATUS)" test "$EXIT_STATUS" = 0
check "signed executable under Wine: migration written" \
  grep -qF 'Entry00=1\n101\n786186481\n0\n0\n0\n0\n0\nNHK BS1' "$run/Tavimo.ini"
finish_checks
