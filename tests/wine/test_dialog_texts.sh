#!/bin/bash
# What the main dialog shows before a run, under Wine: the prompt with the
# base name (24 characters) or "this self-extractor file" (25), the title
# rules (the base name, a custom title with the setup flag, "Setup"), the
# folder "." becoming the program's own folder, and an empty folder refused
# with "No folder specified." while the dialog stays, Enter then closing it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"

PROMPT='To unzip all files in %s to the specified folder press the Unzip button.'
# shows NAME TITLE PROMPT-NAME FOLDER: the dialog of $WORK/NAME.exe at rest.
shows() {
  local prompt
  # shellcheck disable=SC2059
  prompt=$(printf "$PROMPT" "$3")
  mapfile -t steps < <(printf '%s\n' "run $(winpath "$WORK/$1.exe")" "wait-window $2" \
    "expect-text $prompt" "expect-text $4" "click &Close" "wait-gone" "expect-exit 0")
  check "$1: title \"$2\", prompt names \"$3\", folder $4" "${steps[@]}"
}

folder=$(winpath "$WORK/out")
image abcdefghijklmnopqrst --default-folder "$folder"
shows abcdefghijklmnopqrst "$BOX - abcdefghijklmnopqrst.exe" abcdefghijklmnopqrst.exe "$folder"
image abcdefghijklmnopqrstu --default-folder "$folder"
shows abcdefghijklmnopqrstu "$BOX - abcdefghijklmnopqrstu.exe" "this self-extractor file" "$folder"
image custom --title "Kelvor Tools" --setup-title --default-folder "$folder"
shows custom "Kelvor Tools" custom.exe "$folder"
image setup --setup-title --default-folder "$folder"
shows setup Setup setup.exe "$folder"
image dot --default-folder .
shows dot "$(dialog_title dot)" dot.exe "$(winpath "$WORK")"

mapfile -t steps < <(printf '%s\n' "run $(winpath "$WORK/dot.exe")" "wait-window $(dialog_title dot)" \
  "set-text #106" "click &Unzip" "wait-window $BOX" "expect-text No folder specified." \
  "expect-icon error" "click OK" "wait-window $(dialog_title dot)" "expect-state #1 enabled" \
  "key return" "wait-gone" "expect-exit 0")
check "an empty folder: refused, the dialog stays, Enter then closes it" "${steps[@]}"
[[ -z $(find "$WORK" -name a.txt -not -path "$SRC/*") ]] || fail "something was extracted"

finish
