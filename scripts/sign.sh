#!/usr/bin/env bash
# Signs a Windows executable with Authenticode (SHA-256), for scripts/release.sh:
#
#   SIGNING_PFX=<PKCS#12 file> SIGNING_PASSWORD_FILE=<file holding its password> \
#     [SIGNING_TIMESTAMP_URL=<RFC 3161 time-stamp server>] bash scripts/sign.sh <in.exe> <out.exe>
#
# The password is read from its file by osslsigncode itself, so that it never appears on a command
# line (which every user of the machine can read) nor in the output. A time stamp keeps the
# signature valid after the certificate expires.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 <in.exe> <out.exe>" >&2
  exit 2
fi
: "${SIGNING_PFX:?the PKCS#12 file with the certificate and its key}"
: "${SIGNING_PASSWORD_FILE:?the file that holds the password of the PKCS#12 file}"
bash "$(dirname "$0")/install-packages.sh" osslsigncode

timestamp=()
if [[ -n "${SIGNING_TIMESTAMP_URL:-}" ]]; then timestamp=(-ts "$SIGNING_TIMESTAMP_URL"); fi
rm -f "$2"
osslsigncode sign -pkcs12 "$SIGNING_PFX" -readpass "$SIGNING_PASSWORD_FILE" -h sha256 \
  -n TavimoMigration "${timestamp[@]}" -in "$1" -out "$2"
