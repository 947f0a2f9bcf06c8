#!/bin/sh
# Signs the same file twice with the same key through the build's own signing script, a little
# more than a second apart, and reports how the two results differ. They must differ by the signing
# time that the signature records; with SOURCE_DATE_EPOCH fixed they must be the same bytes.
#
#   sign-twice.sh <sign.sh> <key folder> <unsigned.exe> <work folder>
set -eu
sign=$1 keys=$2 unsigned=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
LEXORIN_SIGNING_PASSWORD=$(cat "$keys/password")
export LEXORIN_SIGNING_PASSWORD
osslsigncode=$(command -v osslsigncode)

sign_twice() {
  for run in 1 2; do
    "$sign" "$osslsigncode" "$keys/signer.p12" "Lexorin Installation" "https://signing.test/" "$unsigned" \
      "$work/$1-$run.exe"
    [ "$run" = 2 ] || sleep 1.1
  done
}

unset SOURCE_DATE_EPOCH
sign_twice clock
# The two signing times lie a second apart, so the signatures must differ: were they the same,
# the comparison below would prove nothing.
if cmp -s "$work/clock-1.exe" "$work/clock-2.exe"; then
  echo "FAILED: signing twice a second apart gives the same bytes: the signing time is not recorded" >&2
  exit 1
fi
echo "signing twice with the clock's time: $(cmp -l "$work/clock-1.exe" "$work/clock-2.exe" | wc -l) bytes differ"

SOURCE_DATE_EPOCH=$(date +%s)
export SOURCE_DATE_EPOCH
sign_twice fixed
if ! cmp "$work/fixed-1.exe" "$work/fixed-2.exe"; then
  echo "FAILED: signing twice with SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH gives different bytes" >&2
  exit 1
fi
echo "signing twice with SOURCE_DATE_EPOCH: identical"
rm -rf "$work"
