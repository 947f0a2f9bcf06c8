#!/bin/sh
# Verifies the signatures of the signed copy (signed-build.sh) with osslsigncode against the
# throwaway certificate alone, and checks what they say: SHA-256, the program's name and the
# download site's page, the test signer, and no time stamp.
#
#   verify.sh <key folder> <copy folder> <description> <URL>
set -eu
keys=$1 copy=$2 description=$3 url=$4
failed=0
for width in x86 x64; do
  file="$copy/windows-$width/lexorin-setup.exe"
  # -CAfile: only the test certificate is trusted, not the machine's store.
  if ! report=$(osslsigncode verify -CAfile "$keys/certificate.pem" -in "$file" 2>&1); then
    echo "$report"
    echo "FAILED: $file does not verify" >&2
    failed=1
    continue
  fi
  for line in "Signature verification: ok" "Number of verified signatures: 1" "Message digest algorithm  : SHA256" \
    "Text description: $description" "URL description: $url" "Subject: /CN=Lexorin test signer" \
    "Timestamp is not available"; do
    if ! printf '%s\n' "$report" | grep -qF -- "$line"; then
      echo "$report"
      echo "FAILED: the verification of $file does not say \"$line\"" >&2
      failed=1
    fi
  done
  echo "$file: verified"
done

# A file changed after signing must fail: the check above would otherwise pass on anything.
damaged="$copy/damaged.exe"
cp "$copy/windows-x86/lexorin-setup.exe" "$damaged"
printf 'X' | dd of="$damaged" bs=1 seek=1024 conv=notrunc status=none
if osslsigncode verify -CAfile "$keys/certificate.pem" -in "$damaged" >/dev/null 2>&1; then
  echo "FAILED: a file changed after signing still verifies" >&2
  failed=1
fi
rm -f "$damaged"
exit $failed
