#!/bin/bash
# A branded self-extractor under Wine: with its own icon (a 256-pixel PNG
# image among bitmaps) and version resource the loader takes the image, its
# dialog opens and an unattended run unzips the tree; signed, the same; and
# one whose manifest requires an administrator (Wine runs everything as one).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"
need python3 openssl osslsigncode

python3 "$SFX_SOURCE/tests/e2e/iconcraft.py" "$WORK/brand.ico"
image branded --icon "$WORK/brand.ico" --file-version 3.0.1.2 --product-name 'Acme Tools' \
  --company 'Acme GmbH' --description 'Acme Tools setup' --copyright '© 2026 Acme GmbH'
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" \
  -days 2 -subj "/CN=Kelvor test signer" 2>/dev/null
osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -in "$WORK/branded.exe" \
  -out "$WORK/signed.exe" >/dev/null
image admin --execution-level requireAdministrator

check "branded: the dialog opens" "run $(winpath "$WORK/branded.exe")" \
  "wait-window $(dialog_title branded)" "click &Close" "wait-gone" "expect-exit 0"
for name in branded signed admin; do
  check "$name: /AUTO unzips" "run $(winpath "$WORK/$name.exe") /AUTO $(winpath "$WORK/out-$name")" \
    "timeout 60" "expect-exit 0"
  same_tree "$SRC" "$WORK/out-$name" || fail "$name: the unzipped tree differs"
done
finish
