#!/usr/bin/env bash
# A release signed as publishers sign today: the key on a PKCS#11 token (a SoftHSM2 token made here,
# with its own configuration and token folder), the signature time-stamped by an RFC 3161 server
# started here on 127.0.0.1. scripts/release.sh must put in the zip an executable whose signature
# and time stamp verify against the test's certificates and that SHA256SUMS names; the PIN must be
# in no output and on no command line; a wrong PIN or a mistaken set of variables fails the release.
#
#   bash tests/windows/check_token_signing.sh
#
# Needs no Wine (tests/windows/check_signing.sh runs a signed executable). Prints one "ok - …" /
# "not ok - …" line per check; exits non-zero when one failed. The server is stopped on exit.
set -euo pipefail
# Hermetic: a publisher's shell exports these after a release; each case here gives its own.
unset RELEASE_PUBLISHER RELEASE_PAGE ${!SIGNING_@}
cd "$(dirname "$0")/../.."
source tests/windows/checks.sh
bash scripts/install-packages.sh openssl osslsigncode softhsm2 gnutls-bin libengine-pkcs11-openssl \
  python3

WORK="$(mktemp -d /tmp/tavimo-token.XXXXXX)"
SERVER_PID=""
finish() {
  set +e
  if [[ -n "$SERVER_PID" ]]; then
    kill "$SERVER_PID"
    wait "$SERVER_PID"
  fi
  rm -rf "$WORK"
}
trap finish EXIT
# absent TEXT FILE...: none of the files holds TEXT.
absent() { ! grep -qF -- "$@"; }
# fail_setup WHAT LOG: the set-up cannot go on; shows what its tool printed.
fail_setup() {
  echo "$1 failed:" >&2
  cat "$2" >&2
  exit 1
}

keys="$WORK/keys"
mkdir -m 700 "$keys"
openssl rand -hex 16 >"$keys/pin"
openssl rand -hex 16 >"$keys/so-pin"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" -out "$keys/certificate.pem" \
  -subj "/CN=TavimoMigration token test publisher" -days 2 -addext extendedKeyUsage=codeSigning \
  2>/dev/null
pin="$(cat "$keys/pin")"

# The token: SoftHSM2 keeps its tokens where its configuration says, here under WORK. The PINs go
# to p11tool through its environment, never on its command line.
export SOFTHSM2_CONF="$WORK/softhsm2.conf"
mkdir "$WORK/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' \
  "$WORK/tokens" >"$SOFTHSM2_CONF"
module="$(dpkg -L libsofthsm2 | grep -m1 '/libsofthsm2\.so$')"
p11tool_with_pins() {
  GNUTLS_SO_PIN="$(cat "$keys/so-pin")" GNUTLS_PIN="$(cat "$keys/pin")" \
    p11tool --provider "$module" "$@" </dev/null >>"$WORK/token.log" 2>&1
}
token_label=tavimo-test
if ! {
  p11tool_with_pins --initialize --label "$token_label" "pkcs11:manufacturer=SoftHSM%20project" &&
    p11tool_with_pins --initialize-pin "pkcs11:token=$token_label" &&
    p11tool_with_pins --login --write --load-privkey "$keys/key.pem" --label publisher-key \
      --mark-private "pkcs11:token=$token_label"
}; then
  fail_setup "the SoftHSM2 token's set-up" "$WORK/token.log"
fi
# The key is on the token now: the copy on disk goes, so that only the token can sign.
rm "$keys/key.pem"

# The time-stamp server: its own self-signed certificate, for time stamping only (the extended key
# usage is critical, as RFC 3161 wants it).
tsa="$WORK/tsa"
mkdir "$tsa"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tsa/key.pem" -out "$tsa/certificate.pem" \
  -subj "/CN=TavimoMigration test time-stamp server" -days 2 \
  -addext "extendedKeyUsage=critical,timeStamping" 2>/dev/null
echo 01 >"$tsa/serial"
cat >"$tsa/openssl.cnf" <<EOF
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $tsa/serial
signer_cert = $tsa/certificate.pem
signer_key = $tsa/key.pem
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha256, sha384, sha512
ess_cert_id_alg = sha256
accuracy = secs:1
EOF
python3 tests/windows/timestamp_server.py "$tsa/openssl.cnf" "$tsa/port" 2>"$tsa/server.log" &
SERVER_PID=$!
deadline=$((SECONDS + 30))
until [[ -f "$tsa/port" ]]; do
  if ((SECONDS >= deadline)) || ! kill -0 "$SERVER_PID" 2>/dev/null; then
    fail_setup "the time-stamp server's start" "$tsa/server.log"
  fi
  sleep 0.1
done
timestamp_url="http://127.0.0.1:$(cat "$tsa/port")/"

# osslsigncode, the one program that is given the PIN's file, notes its arguments on its way.
mkdir "$WORK/bin"
cat >"$WORK/bin/osslsigncode" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >>"$WORK/osslsigncode-arguments"
exec "$(command -v osslsigncode)" "\$@"
EOF
chmod +x "$WORK/bin/osslsigncode"

# release LOG [VARIABLE=VALUE...]: scripts/release.sh with the variables given, its output in LOG;
# fails as the release does.
release() {
  local log="$1"
  shift
  env PATH="$WORK/bin:$PATH" "$@" bash scripts/release.sh >"$log" 2>&1
}
token=(SIGNING_PKCS11_MODULE="$module" SIGNING_CERTS="$keys/certificate.pem"
  RELEASE_PUBLISHER="TavimoMigration token test publisher" RELEASE_PAGE=https://example.org/tavimo)
key_uri="pkcs11:token=$token_label;object=publisher-key;type=private"

if release "$WORK/signed.log" "${token[@]}" SIGNING_PKCS11_KEY="$key_uri" \
  SIGNING_PIN_FILE="$keys/pin" SIGNING_TIMESTAMP_URL="$timestamp_url"; then
  ok "release signed with the token's key and time-stamped"
else
  not_ok "release signed with the token's key and time-stamped"
  sed 's/^/# /' "$WORK/signed.log" "$tsa/server.log"
fi
check "the PIN is not in the release's output" absent "$pin" "$WORK/signed.log"
check "the PIN is on no command line of osslsigncode" absent "$pin" "$WORK/osslsigncode-arguments"
check "osslsigncode was given the PIN's file" grep -qxF -- "$keys/pin" "$WORK/osslsigncode-arguments"

unpacked="$WORK/unpacked"
mkdir "$unpacked"
python3 -m zipfile -e dist/TavimoMigration-*-win32.zip "$unpacked"
# verify TSA-CERTIFICATE LOG: osslsigncode's verification of the zip's executable, trusting the
# test certificate for the signature and TSA-CERTIFICATE for the time stamp.
verify() {
  osslsigncode verify -in "$unpacked/TavimoMigration.exe" -CAfile "$keys/certificate.pem" \
    -TSA-CAfile "$1" >"$2" 2>&1 || true
}
verify "$tsa/certificate.pem" "$WORK/verify.log"
check "the signature verifies against the test certificate" \
  grep -qx 'Signature verification: ok' "$WORK/verify.log"
check "the signer is the token's certificate" \
  grep -q 'Subject: /CN=TavimoMigration token test publisher' "$WORK/verify.log"
check "the time stamp verifies against the test time-stamp server's certificate" \
  grep -qx 'Timestamp Server Signature verification: ok' "$WORK/verify.log"
# osslsigncode 2.5 names the time stamp's certificate by its issuer and serial number only
# ("Issuer : /CN=…"), 2.9 by "Issuer: /CN=…" too: the server's certificate is self-signed, so
# those two are its own.
tsa_serial="$(openssl x509 -in "$tsa/certificate.pem" -noout -serial)"
stamped_by_test_server() {
  grep -qE '^\s*Issuer ?: /CN=TavimoMigration test time-stamp server$' "$WORK/verify.log" &&
    grep -qE "^\s*Serial ?: ${tsa_serial#serial=}\$" "$WORK/verify.log"
}
check "the time stamp is the test server's (its issuer and serial number)" stamped_by_test_server
verify "$keys/certificate.pem" "$WORK/verify-other-tsa.log"
check_fails "the time stamp does not verify against another certificate" \
  grep -qx 'Timestamp Server Signature verification: ok' "$WORK/verify-other-tsa.log"
check "SHA256SUMS names the executable" grep -q '  TavimoMigration\.exe$' dist/SHA256SUMS
cp dist/SHA256SUMS dist/TavimoMigration-*-win32.zip "$unpacked/"
checksums_match() { (cd "$1" && sha256sum --quiet -c SHA256SUMS); }
check "SHA256SUMS matches the zip and the signed files in it" checksums_match "$unpacked"

# Mistakes stop the release instead of making an unsigned one, say what is wrong, show no PIN,
# and leave no zip in dist/, where the good release made above is put back before each. One row
# per mistake:
#   what | what the release says | the variables, each VARIABLE=VALUE (no spaces)
# A wrong PIN must be refused by the token itself ("PIN incorrect", its CKR_PIN_INCORRECT as OpenSSL
# prints it): osslsigncode's "Failed" alone is printed for any key it cannot load.
openssl rand -hex 16 >"$keys/wrong-pin"
wrong_pin="$(cat "$keys/wrong-pin")"
# no_pin_in FILE: FILE holds neither the PIN nor the wrong one.
no_pin_in() { absent "$pin" "$1" && absent "$wrong_pin" "$1"; }
refusals="\
a wrong PIN|PIN incorrect|SIGNING_PKCS11_KEY=$key_uri SIGNING_PIN_FILE=$keys/wrong-pin
a token without its PIN's file|needs all of|SIGNING_PKCS11_KEY=$key_uri
a token and a PKCS#12 file together|not both|SIGNING_PKCS11_KEY=$key_uri SIGNING_PIN_FILE=$keys/pin SIGNING_PFX=$keys/certificate.pem SIGNING_PASSWORD_FILE=$keys/pin
the PIN in the key's URI (pin-value)|SIGNING_PIN_FILE|SIGNING_PKCS11_KEY=$key_uri?pin-value=$pin SIGNING_PIN_FILE=$keys/pin
the PIN in the key's URI, among other attributes|SIGNING_PIN_FILE|SIGNING_PKCS11_KEY=$key_uri?module-name=softhsm2&PIN-VALUE=$pin SIGNING_PIN_FILE=$keys/pin
the PIN from a program (pin-source)|SIGNING_PIN_FILE|SIGNING_PKCS11_KEY=$key_uri?pin-source=%7C/bin/cat%20$keys/pin SIGNING_PIN_FILE=$keys/pin
"
cp -r dist "$WORK/good-dist"
while IFS='|' read -r description saying assignments; do
  read -ra variables <<<"$assignments"
  rm -rf dist
  cp -r "$WORK/good-dist" dist
  log="$WORK/refused.log"
  : >"$WORK/osslsigncode-arguments"
  if release "$log" "${token[@]}" SIGNING_TIMESTAMP_URL="$timestamp_url" "${variables[@]}"; then
    not_ok "$description fails the release"
    continue
  fi
  check "$description fails the release, saying $saying" grep -qF -- "$saying" "$log"
  check "$description: no PIN in the output" no_pin_in "$log"
  check "$description: no PIN on osslsigncode's command line" \
    no_pin_in "$WORK/osslsigncode-arguments"
  check "$description: no zip and no SHA256SUMS left in dist/" \
    test -z "$(ls -A dist 2>/dev/null)"
done <<<"${refusals%$'\n'}"
finish_checks
