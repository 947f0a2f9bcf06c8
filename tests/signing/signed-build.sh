#!/bin/sh
# Builds a signed copy of both Windows builds of the product with the key that
# make-certificate.sh made, as a release build would, and checks that the password shows
# nowhere in what the build writes: its full log (every command line), its cache, its rules.
#
#   signed-build.sh <source folder> <key folder> <copy folder> <payload-pack> <download site>
#                   <build type> <generator>
#
# The copy folder gets windows-x86 and windows-x64, laid out as the main build's: each holds
# lexorin-setup.exe (signed), lexorin-setup-unsigned.exe and payloads/. The folders are kept
# between runs, so that a run rebuilds only what changed; the key is new in every run, so the
# files are signed anew.
set -eu
source=$1 keys=$2 copy=$3 pack=$4 site=$5 build_type=$6 generator=$7

LEXORIN_SIGNING_PASSWORD=$(cat "$keys/password")
export LEXORIN_SIGNING_PASSWORD
# A signing time from the environment would hide whether the build passes the clock's on.
unset SOURCE_DATE_EPOCH
mkdir -p "$copy"

for width in x86 x64; do
  folder="$copy/windows-$width"
  case $width in
    x86) toolchain=i686-w64-mingw32 ;;
    x64) toolchain=x86_64-w64-mingw32 ;;
  esac
  cmake -S "$source" -B "$folder" -G "$generator" \
    "-DCMAKE_TOOLCHAIN_FILE=$source/cmake/toolchain-$toolchain.cmake" \
    "-DCMAKE_BUILD_TYPE=$build_type" "-DLEXORIN_PAYLOAD_PACK=$pack" "-DLEXORIN_DOWNLOAD_SITE=$site" \
    "-DLEXORIN_SIGNING_PKCS12=$keys/signer.p12" >"$folder.configure.log" 2>&1 ||
    { cat "$folder.configure.log"; exit 1; }
  cmake --build "$folder" --target lexorin-setup --parallel 2 --verbose >"$folder.build.log" 2>&1 ||
    { cat "$folder.build.log"; exit 1; }
  for file in "$folder.configure.log" "$folder.build.log" "$folder/CMakeCache.txt" "$folder/build.ninja"; do
    if grep -qF -- "$LEXORIN_SIGNING_PASSWORD" "$file"; then
      echo "the signing password shows in $file" >&2
      exit 1
    fi
  done
  grep -F "sign.sh" "$folder.build.log" | head -n 1
  ls -l "$folder/lexorin-setup.exe" "$folder/lexorin-setup-unsigned.exe"
done
