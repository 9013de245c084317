#!/bin/bash
# Start-up of whole self-extractors under Wine: an image made by the builder
# passes every check and opens its dialog, "-info" shows its text, and the
# main refusals show their message, each ending with exit code 2 (No to the
# start-up message with 1, -info and a closed dialog with 0). A signed
# image passes with the default checksum region, which leaves out the PE
# headers that signing changes, and is refused with the whole-file region.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"
need python3 openssl osslsigncode
PATCH="$SFX_SOURCE/tests/e2e/patch_image.py"

# Steps: the dialog opens (named after the image) and Close ends the program;
# a box shows TEXT with ICON and OK ends the program, with exit code 2 after
# an error box and 0 otherwise.
opens_dialog() {
  printf '%s\n' "wait-window $(dialog_title "$1")" "click &Close" "wait-gone" "expect-exit 0"
}
box_ends() {
  local code=0
  [[ $2 == error ]] && code=2
  printf '%s\n' "wait-window $BOX" "expect-text $1" "expect-icon $2" "click OK" "wait-gone" \
    "timeout 60" "expect-exit $code"
}
# start NAME [ARGUMENTS]: the run step of image NAME.
start() { echo "run $(winpath "$WORK/$1.exe")${2:+ $2}"; }

image good --default-folder 'C:\unpacked' --info $'Made for the tests.\nSecond line.'
info='Made for the tests.\nSecond line.'  # the driver's form of the line feed
mapfile -t steps < <(start good; echo "wait-window $(dialog_title good)"
  echo "expect-text To unzip all files in good.exe to the specified folder press the Unzip button."
  echo "expect-text C:\\unpacked"; echo "expect-state #1 enabled"
  echo "click &Close"; echo "wait-gone"; echo "expect-exit 0")
check "a whole image opens its dialog" "${steps[@]}"
mapfile -t steps < <(start good -info; box_ends "$info" none)
check "-info shows the information text" "${steps[@]}"

# The refusals: one kind of damage each, made by patch_image.py.
# The message pool is the image's own: a damaged stream is "header corrupt",
# a changed offsets table shows the text it names (text 31 for text 39).
INVALID='Invalid ZIP header.  Possible cause: file transfer error.'
for damage in strings-byte entry-point end-record pool-stream pool-offset archive-offset; do
  python3 "$PATCH" "$WORK/good.exe" "$WORK/$damage.exe" "$damage"
done
while IFS='|' read -r name image text; do
  mapfile -t steps < <(start "$image"; box_ends "$text" error)
  check "$name" "${steps[@]}"
done <<TABLE
a changed byte in the header strings: header corrupt|strings-byte|$CORRUPT
the entry point differs from the header's|entry-point|$DAMAGED
the end record is not where the header says|end-record|$DAMAGED
the message pool's stream is damaged: header corrupt|pool-stream|$CORRUPT
the pool's offsets name another text: that text|pool-offset|$INVALID
an archive offset far past the end of the file: header corrupt at once|archive-offset|$CORRUPT
TABLE

# The start-up message with Yes and No, under the custom title: No ends the
# program before the dialog, Yes goes on to it.
image asking --message 'Unpack the test files now?' --message-buttons yesno --title 'Test Files'
for answer in No Yes; do
  mapfile -t steps < <(start asking
    echo "wait-window Test Files"; echo "expect-text Unpack the test files now?"
    echo "click $answer"
    if [[ $answer == Yes ]]; then opens_dialog asking; else echo "timeout 60"; echo "expect-exit 1"; fi)
  check "start-up message answered $answer" "${steps[@]}"
done

# Signed with a throwaway certificate.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" \
  -days 2 -subj /CN=throwaway >/dev/null 2>&1
for region in sections whole; do
  image "unsigned-$region" --checksum-region "$region"
  osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" \
    -in "$WORK/unsigned-$region.exe" -out "$WORK/signed-$region.exe" >/dev/null
done
mapfile -t steps < <(start signed-sections; opens_dialog signed-sections)
check "a signed image passes with the default checksum region" "${steps[@]}"
mapfile -t steps < <(start signed-whole; box_ends "$CORRUPT" error)
check "a signed image checked whole: header corrupt" "${steps[@]}"

finish
