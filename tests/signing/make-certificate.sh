#!/bin/sh
# Makes a throwaway code-signing key for the signing tests: a self-signed certificate valid for
# two days, and the key with it in a PKCS#12 file under a random password.
#
#   make-certificate.sh <folder>
#
# The folder then holds certificate.pem (what verification trusts), signer.p12 and password (the
# password alone, readable by its owner only). Nothing of it is worth keeping.
set -eu
folder=$1
rm -rf "$folder"
mkdir -p "$folder"
umask 077
openssl rand -hex 16 >"$folder/password"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Lexorin test signer" \
  -addext "basicConstraints=critical,CA:FALSE" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" \
  -keyout "$folder/key.pem" -out "$folder/certificate.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$folder/key.pem" -in "$folder/certificate.pem" -out "$folder/signer.p12" \
  -passout "file:$folder/password"
rm "$folder/key.pem"
openssl x509 -in "$folder/certificate.pem" -noout -subject -enddate
