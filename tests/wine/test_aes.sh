#!/bin/bash
# An archive of AES entries made by 7z (AES-256, one entry holding stored
# data, one deflated), wrapped unchanged: under Wine the password typed into
# the password dialog unlocks both, and a wrong one is refused.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"

FIXTURE=$SFX_SOURCE/tests/fixtures/aes/7z-aes256.zip
"$KSFX" build -o "$WORK/aes.exe" --stub "$STUB" --zip-as-is "$FIXTURE" --password-prompt \
  --default-folder "$(winpath "$WORK/unlocked")" >/dev/null
# password TEXT: the steps up to the typed password confirmed.
password() {
  printf '%s\n' "run $(winpath "$WORK/aes.exe")" "wait-window $(dialog_title aes)" \
    "click &Unzip" "wait-window Kelvor Self-Extractor - Password" "type #402 $1" "click OK"
}
mapfile -t steps < <(password 'open sesame'
  echo "wait-window $BOX"; echo "expect-text 2 file(s) unzipped successfully"; echo "click OK"
  echo "wait-window $(dialog_title aes)"; echo "click &Close"; echo "wait-gone"; echo "expect-exit 0")
check "7z AES-256 archive: the typed password unzips it" "${steps[@]}"
same_tree "$SRC" "$WORK/unlocked" || fail "the unlocked tree differs from the source"

# The cases below are left out of the core set.
if ! all_cases; then finish; exit 0; fi

rm -rf "$WORK/unlocked"
# A wrong password passes the 2-byte verifier once in 65536 salts.
wrong=$(python3 "$SFX_SOURCE/tests/e2e/refused_password.py" "$FIXTURE" 'open says me' 'close sesame')
mapfile -t steps < <(password "$wrong"
  echo "wait-window $BOX"; echo "expect-text Incorrect password specified"; echo "expect-icon error"
  echo "click OK"; echo "wait-gone"; echo "expect-exit 2")
check "7z AES-256 archive: a wrong password is refused" "${steps[@]}"
[[ -z $(find "$WORK/unlocked" -type f 2>/dev/null) ]] || fail "a wrong password unlocked a file"

finish
