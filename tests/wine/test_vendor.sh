#!/bin/bash
# Deploying images under Wine: a default folder of %LOCALAPPDATA% unzips
# unattended into the user's profile of the prefix, an /AUTO folder naming a
# variable that is not set ends with exit code 3 and makes nothing, and a
# --no-vendor image shows no button of the maker and its title as every
# caption. The core cases (SFX_WINE_CASES=core) are the first two and the
# dialog.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"

mark=kelvor-vendor-$$
image local --default-folder "%LOCALAPPDATA%\\$mark" --auto
image plain
image acme --no-vendor --title 'Acme Tools'
at_exit 'find "$WINEPREFIX/drive_c/users" -maxdepth 5 -name "$mark" -exec rm -rf {} +'

# core: %LOCALAPPDATA% default folder, unattended.
check "%LOCALAPPDATA% default folder unzips unattended" "run $(winpath "$WORK/local.exe")" \
  "timeout 60" "expect-exit 0"
found=$(find "$WINEPREFIX/drive_c/users" -maxdepth 5 -type d -name "$mark" -print -quit)
if [[ -z $found ]]; then fail "nothing unzipped under the profile's AppData\\Local"
elif [[ $found != */AppData/Local/$mark ]]; then fail "unzipped into $found"
elif ! same_tree "$SRC" "$found"; then fail "the unzipped tree differs ($found)"; fi

# core: a variable that is not set ends the program with 3 and makes nothing.
check "unset variable: the message, exit code 3" \
  "run $(winpath "$WORK/plain.exe") /AUTO $(winpath "$WORK")\\%KELVOR_UNSET_$$%" \
  "wait-window $BOX" "expect-text The folder $(winpath "$WORK")\\%KELVOR_UNSET_$$% names the environment variable KELVOR_UNSET_$$, which is not set." \
  "click OK" "expect-exit 3"
[[ -e "$WORK/%KELVOR_UNSET_$$%" ]] && fail "unset variable: a literal folder was made"

# core: the white-label dialog: no "Run Kelvor", no About; the title as the
# caption of the dialog and of its boxes.
log=$WORK/acme.log
if drive "run $(winpath "$WORK/acme.exe")" "wait-window Acme Tools - acme.exe" \
  "click &Help" "wait-window Acme Tools" "click OK" "wait-window Acme Tools - acme.exe" \
  "click &Close" "expect-exit 0" >"$log" 2>&1; then
  if grep -q 'Run &Kelvor\|"&About"' "$log"; then
    fail "--no-vendor: a button of the maker is there"; sed 's/^/    /' "$log"
  elif ! grep -q '"&Unzip"' "$log" || ! grep -q '"&Help"' "$log"; then
    fail "--no-vendor: the other buttons are missing"; sed 's/^/    /' "$log"
  else echo "ok: --no-vendor dialog and help box"; fi
else
  fail "--no-vendor dialog"; sed 's/^/    /' "$log"
fi

if all_cases; then
  check "--no-vendor -info box" "run $(winpath "$WORK/acme.exe") -info" "wait-window Acme Tools" \
    "click OK" "expect-exit 0"
  check "default image keeps the maker's buttons" "run $(winpath "$WORK/plain.exe")" \
    "wait-window $(dialog_title plain)" "expect-text Run &Kelvor" "expect-text &About" \
    "click &Close" "expect-exit 0"
fi
finish
