#!/bin/bash
# Start-up checks of whole images under sfxrun, one table: each image is
# damaged in one way and must end at the first check that guards against it
# (or open the dialog when no check covers the change), with exit code 2
# after an error message and 0 otherwise.
# The program's texts come from the image's own message pool: a damaged
# pool is "header corrupt", a changed offsets table shows the text it names,
# and one that names a place outside the pool is "header corrupt" too.
set -euo pipefail
source "$(dirname "$0")/extract_common.sh"
PATCH="$SFX_SOURCE/tests/e2e/patch_image.py"

CORRUPT='text="Kelvor Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error" buttons=OK icon=error owner=none'
DAMAGED='text="Zip file is damaged, truncated, or has been changed since it was created.   If you downloaded this file, try downloading again." buttons=OK icon=error owner=none'
INVALID='text="Invalid ZIP header.  Possible cause: file transfer error." buttons=OK icon=error owner=none'
INCOMPLETE='text="This is an incomplete self-extractor;\nplease re-create the file and try again." buttons=OK icon=error owner=none'
INFO='text="About this archive" buttons=OK icon=none owner=none'
DIALOG='^dialog open title="Kelvor Self-Extractor - '

mkdir -p "$WORK/in"
echo hello >"$WORK/in/a.txt"
for region in whole sections; do
  "$KSFX" build --stub "$STUB32" --checksum-region "$region" --default-folder 'C:\Out' \
    --info "About this archive" -o "$WORK/$region.exe" "$WORK/in" >/dev/null
done

# expect NAME IMAGE PATTERN [ARGUMENTS...]: the transcript's first line
# matches PATTERN (grep -E), and the program ends with exit code 2 when that
# is an error box, else 0.
expect() {
  local name=$1 image=$2 pattern=$3 out status=0 wanted=0
  shift 3
  case $pattern in *icon=error*) wanted=2 ;; esac
  out=$(timeout 60 "$SFXRUN" "$image" ${@:+-- "$@"} 2>&1) || status=$?
  if [ "$status" -ne "$wanted" ]; then fail "$name: exit status $status, not $wanted"; return; fi
  grep -qE -- "$pattern" <<<"${out%%$'\n'*}" && pass "$name" || fail "$name: $out"
}
quote() { sed 's/[][\\.*^$()|+?{}]/\\&/g' <<<"$1"; }

# region damage arguments expected-first-line
while read -r region damage args expected; do
  image="$WORK/$region-$damage.exe"
  if [ "$damage" = none ]; then cp "$WORK/$region.exe" "$image"
  else python3 "$PATCH" "$WORK/$region.exe" "$image" "$damage"; fi
  case $expected in
    dialog) pattern=$DIALOG ;;
    corrupt) pattern="^box .*$(quote "$CORRUPT")" ;;
    damaged) pattern="^box .*$(quote "$DAMAGED")" ;;
    invalid) pattern="^box .*$(quote "$INVALID")" ;;
    incomplete) pattern="^box .*$(quote "$INCOMPLETE")" ;;
    info) pattern="^box .*$(quote "$INFO")" ;;
  esac
  [ "$args" = - ] && args=
  expect "$region: $damage ${args:+($args) }-> $expected" "$image" "$pattern" $args
done <<'TABLE'
sections none           -     dialog
whole    none           -     dialog
sections none           -info info
sections strings-byte   -     corrupt
whole    strings-byte   -     corrupt
sections strings-byte   -info corrupt
sections dos-stub-byte  -     dialog
whole    dos-stub-byte  -     corrupt
sections pe-header-byte -     dialog
whole    pe-header-byte -     corrupt
whole    zero-crc       -     dialog
sections entry-point    -     damaged
sections entry-point    -info damaged
sections end-record     -     damaged
sections strings-offset -     corrupt
sections archive-offset -     corrupt
sections incomplete     -     incomplete
sections incomplete     -info info
sections pool-stream    -     corrupt
whole    pool-stream    -     corrupt
sections pool-offset    -     invalid
sections pool-template-far -  corrupt
whole    pool-template-far -  corrupt
sections pool-text-far  -     corrupt
TABLE

# The start-up message: its buttons, its caption, and No or Cancel ending
# the program before the dialog.
while read -r buttons title answer expected_buttons caption goes_on; do
  caption=${caption//_/ }
  [ "$title" = - ] && title_args=() || title_args=(--title "$title")
  "$KSFX" build --stub "$STUB32" --message "Read me first" --message-buttons "$buttons" \
    "${title_args[@]}" -o "$WORK/msg.exe" "$WORK/in" >/dev/null
  status=0
  out=$(timeout 60 "$SFXRUN" "$WORK/msg.exe" --answer "$answer" 2>&1) || status=$?
  name="message $buttons, title $title, answer $answer"
  # Declining ends the program as the user's decision: exit code 1.
  wanted=0; [ "$goes_on" = no ] && wanted=1
  [ "$status" -eq "$wanted" ] || { fail "$name: exit status $status, not $wanted"; continue; }
  grep -qF "box caption=\"$caption\" text=\"Read me first\" buttons=$expected_buttons icon=none owner=none modal=task answer=$answer" <<<"$out" \
    || { fail "$name: $out"; continue; }
  if [ "$goes_on" = yes ]; then grep -qE "$DIALOG" <<<"$out" && pass "$name" || fail "$name: no dialog"
  else grep -qE "$DIALOG" <<<"$out" && fail "$name: the dialog opened" || pass "$name"; fi
done <<'TABLE'
ok       -      OK     OK         Kelvor_Self-Extractor yes
yesno    Greet  Yes    Yes,No     Greet                 yes
yesno    Greet  No     Yes,No     Greet                 no
okcancel -      OK     OK,Cancel  Kelvor_Self-Extractor yes
okcancel Greet  Cancel OK,Cancel  Greet                 no
TABLE

# A signed image: signing writes the certificate directory and the checksum
# into the PE headers, which "whole" checks and the default region leaves out.
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=test -days 2 \
  -keyout "$WORK/key.pem" -out "$WORK/cert.pem" >/dev/null 2>&1
for region in sections whole; do
  osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" \
    -in "$WORK/$region.exe" -out "$WORK/signed-$region.exe" >/dev/null
done
expect "signed, sections region" "$WORK/signed-sections.exe" "$DIALOG"
expect "signed, whole region" "$WORK/signed-whole.exe" "^box .*$(quote "$CORRUPT")"

finish
