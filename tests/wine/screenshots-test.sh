#!/bin/sh
# Checks that scripts/screenshots.sh still makes every picture that README.md shows: it runs the
# script into a folder of its own and compares the names of what it made with the pictures in
# docs/pictures (not their pixels, which depend on Wine's drawing), and checks that each picture
# is a PNG file of a plausible size and that README.md shows each one, and that the script's X
# server ends with it.
#
#   screenshots-test.sh <source folder> <build folder> <output folder>
set -eu
repo=$1 build=$2 out=$3
rm -rf "$out"
output=$("$repo/scripts/screenshots.sh" "$build" "$out")
printf '%s\n' "$output"

# The script's X server must have ended with it.
server=$(printf '%s\n' "$output" | sed -n 's/^X server \([0-9][0-9]*\) on display .*/\1/p')
if [ -z "$server" ]; then
  echo "screenshots.sh did not name its X server" >&2
  exit 1
fi
if "$repo/tests/wine/xvfb.sh" running "$server"; then
  kill "$server"
  echo "the X server of screenshots.sh (pid $server) outlived it; it was ended" >&2
  exit 1
fi

expected=$(cd "$repo/docs/pictures" && ls -- *.png)
made=$(cd "$out" && ls -- *.png)
if [ "$expected" != "$made" ]; then
  printf 'the script made:\n%s\ndocs/pictures holds:\n%s\n' "$made" "$expected" >&2
  exit 1
fi
failed=0
for name in $made; do
  # The signature, then the IHDR chunk: width and height, 4 bytes each, big-endian.
  signature=$(od -An -tx1 -N8 "$out/$name" | tr -d ' \n')
  width=$(od -An -tu1 -j16 -N4 "$out/$name" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
  height=$(od -An -tu1 -j20 -N4 "$out/$name" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
  if [ "$signature" != 89504e470d0a1a0a ] || [ "$width" -lt 100 ] || [ "$height" -lt 50 ]; then
    echo "$name: not a PNG picture of a box (signature $signature, $width x $height)" >&2
    failed=1
  fi
  if ! grep -qF "(docs/pictures/$name)" "$repo/README.md"; then
    echo "$name: README.md does not show it" >&2
    failed=1
  fi
done
rm -rf "$out"
exit $failed
