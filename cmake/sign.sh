#!/bin/sh
# Signs a Windows executable with an Authenticode signature (SHA-256), for the build.
#
#   sign.sh <osslsigncode> <PKCS#12 file> <description> <URL> <unsigned.exe> <signed.exe>
#
# The password of the PKCS#12 file comes from the environment variable LEXORIN_SIGNING_PASSWORD
# (set but empty: a file without a password). It reaches osslsigncode through a pipe, written by
# the shell's own printf, so it is never part of any command line that a build log or the process
# list shows.
#
# No time-stamp server is asked: the signature is valid as long as the certificate is. For a
# release, add "-ts <URL of an RFC 3161 time-stamp server>" to the osslsigncode command below,
# so that the signature stays valid after the certificate expires.
#
# When SOURCE_DATE_EPOCH is set, the signature records that time as its signing time instead of
# the clock's: signing the same file twice with the same key then gives the same bytes.
set -eu
[ $# -eq 6 ] || { echo "usage: sign.sh <osslsigncode> <pkcs12> <description> <url> <in> <out>" >&2; exit 2; }
osslsigncode=$1 pkcs12=$2 description=$3 url=$4 in=$5 out=$6

if [ "${LEXORIN_SIGNING_PASSWORD+set}" != set ]; then
  echo "sign.sh: LEXORIN_SIGNING_PASSWORD is not set; it must hold the password of $pkcs12" >&2
  exit 1
fi
set -- -pkcs12 "$pkcs12" -h sha256 -n "$description" -i "$url"
# osslsigncode cannot read an empty password from a file; a file without one needs no option.
[ -z "$LEXORIN_SIGNING_PASSWORD" ] || set -- "$@" -readpass /dev/stdin
[ -z "${SOURCE_DATE_EPOCH:-}" ] || set -- "$@" -time "$SOURCE_DATE_EPOCH"

rm -f "$out" "$out.partial"
if ! printf '%s' "$LEXORIN_SIGNING_PASSWORD" | "$osslsigncode" sign "$@" -in "$in" -out "$out.partial" >"$out.log" 2>&1; then
  cat "$out.log" >&2
  rm -f "$out.partial"
  exit 1
fi
rm -f "$out.log"
chmod --reference="$in" "$out.partial"
mv "$out.partial" "$out"
