#!/usr/bin/env bash
# Signs a Windows executable with Authenticode (SHA-256), for scripts/release.sh, with the key in
# one of two places:
#
#   a PKCS#12 file:  SIGNING_PFX=<file> SIGNING_PASSWORD_FILE=<file holding its password>
#   a PKCS#11 token: SIGNING_PKCS11_MODULE=<the token's PKCS#11 module (.so)>
#                    SIGNING_PKCS11_KEY=<the key's PKCS#11 URI, pkcs11:token=…;object=…>
#                    SIGNING_CERTS=<PEM file: the signing certificate and its chain>
#                    SIGNING_PIN_FILE=<file holding the token's PIN>
#
# and a time stamp from SIGNING_TIMESTAMP_URL (an RFC 3161 server), or SIGNING_NO_TIMESTAMP=1 to
# sign without one:
#
#   … SIGNING_TIMESTAMP_URL=<url> bash scripts/sign.sh <in.exe> <out.exe>
#
# The password or PIN is read from its file by osslsigncode itself, so that it never appears on a
# command line (which every user of the machine can read) nor in the output. Without a time stamp
# the signature stops verifying when the certificate expires.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 <in.exe> <out.exe>" >&2
  exit 2
fi
fail() {
  echo "$0: $*" >&2
  exit 2
}
# given VARIABLE...: how many of the variables are set and not empty.
given() {
  local variable count=0
  for variable in "$@"; do
    if [[ -n "${!variable:-}" ]]; then count=$((count + 1)); fi
  done
  echo "$count"
}
pkcs12=(SIGNING_PFX SIGNING_PASSWORD_FILE)
pkcs11=(SIGNING_PKCS11_MODULE SIGNING_PKCS11_KEY SIGNING_CERTS SIGNING_PIN_FILE)
pkcs12_given="$(given "${pkcs12[@]}")"
pkcs11_given="$(given "${pkcs11[@]}")"
if ((pkcs12_given > 0 && pkcs11_given > 0)); then
  fail "the key is either in a PKCS#12 file (${pkcs12[*]}) or on a PKCS#11 token" \
    "(${pkcs11[*]}), not both"
elif ((pkcs12_given > 0 && pkcs12_given < ${#pkcs12[@]})); then
  fail "signing with a PKCS#12 file needs all of ${pkcs12[*]}"
elif ((pkcs11_given > 0 && pkcs11_given < ${#pkcs11[@]})); then
  fail "signing with a key on a PKCS#11 token needs all of ${pkcs11[*]}"
elif ((pkcs12_given + pkcs11_given == 0)); then
  fail "no key: give ${pkcs12[*]} (a PKCS#12 file) or ${pkcs11[*]} (a PKCS#11 token)"
fi

# The URI goes on osslsigncode's command line: a PIN in it (pin-value, or pin-source naming a
# program or anything else than a file) would be there for every user of the machine to read.
if ((pkcs11_given > 0)); then
  IFS=';?&' read -ra attributes <<<"${SIGNING_PKCS11_KEY#pkcs11:}"
  for attribute in "${attributes[@]}"; do
    case "${attribute,,}" in
    pin-value=*)
      fail "SIGNING_PKCS11_KEY carries the PIN (pin-value), which would be on a command line:" \
        "take it out of the URI and put the PIN in the file SIGNING_PIN_FILE names"
      ;;
    pin-source=file:*) ;;
    pin-source=*)
      fail "SIGNING_PKCS11_KEY takes the PIN from something else than a file (pin-source):" \
        "take pin-source out of the URI and put the PIN in the file SIGNING_PIN_FILE names"
      ;;
    esac
  done
fi

if [[ -n "${SIGNING_TIMESTAMP_URL:-}" && -n "${SIGNING_NO_TIMESTAMP:-}" ]]; then
  fail "SIGNING_TIMESTAMP_URL and SIGNING_NO_TIMESTAMP contradict each other: give one"
elif [[ -n "${SIGNING_TIMESTAMP_URL:-}" ]]; then
  timestamp=(-ts "$SIGNING_TIMESTAMP_URL")
elif [[ "${SIGNING_NO_TIMESTAMP:-}" == 1 ]]; then
  timestamp=()
  echo "warning: not time-stamped (SIGNING_NO_TIMESTAMP=1): the signature will stop verifying" \
    "when the certificate expires" >&2
else
  fail "a signature needs a time stamp: give SIGNING_TIMESTAMP_URL (an RFC 3161 server), or" \
    "SIGNING_NO_TIMESTAMP=1 to sign without one"
fi

packages=(osslsigncode)
if ((pkcs11_given > 0)); then packages+=(libengine-pkcs11-openssl); fi
bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"

if ((pkcs12_given > 0)); then
  key=(-pkcs12 "$SIGNING_PFX" -readpass "$SIGNING_PASSWORD_FILE")
else
  key=(-pkcs11module "$SIGNING_PKCS11_MODULE" -certs "$SIGNING_CERTS" -key "$SIGNING_PKCS11_KEY"
    -readpass "$SIGNING_PIN_FILE")
fi
rm -f "$2"
osslsigncode sign "${key[@]}" -h sha256 -n TavimoMigration "${timestamp[@]}" -in "$1" -out "$2"
