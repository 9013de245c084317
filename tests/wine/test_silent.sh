#!/bin/bash
# Silent mode under Wine: /SILENT FOLDER unzips with no window at all (the
# driver looks at the program's windows all through the run), errors end
# with their exit code and a line in the /LOG= file, existing files are kept
# unless /OVERWRITE=YES says otherwise, and /PASSWORDFILE= unlocks an
# encrypted image.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"

image plain
echo 'open sesame' >"$WORK/password"
image locked --password-file "$WORK/password"
printf 'the quick brown fox jumps over the lazy dog\n' >"$WORK/fox.txt"
"$KSFX" build -o "$WORK/crc.exe" --stub "$STUB" --level 0 "$WORK/fox.txt" >/dev/null
python3 - "$WORK/crc.exe" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(data.replace(b"lazy dog", b"lazy cat"))
PY
LOG="$WORK/run.log"

# silent NAME CODE IMAGE ARGUMENT...: one run that must end with CODE and
# show no window on the way.
silent() {
  local name=$1 code=$2 image=$3
  shift 3
  check "$name" "run $(winpath "$WORK/$image.exe") $*" "timeout 120" "expect-exit-unseen $code"
}
# logged PATTERN: a line of the log, behind its time, matches (grep -E).
logged() {
  grep -qE -- "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} $1" "$LOG" ||
    fail "no log line '$1' in: $(cat "$LOG" 2>/dev/null)"
}

# --- Core cases -------------------------------------------------------------
OUT="$WORK/tree"
silent "a tree, no window" 0 plain /SILENT "$(winpath "$OUT")" /LOG="$(winpath "$LOG")"
same_tree "$SRC" "$OUT" || fail "the silent run's tree differs from the source"
logged "written .*lines\.txt"
logged "2 file\(s\) unzipped successfully"

rm -f "$LOG"
silent "a bad CRC: exit 2, no box" 2 crc /SILENT "$(winpath "$WORK/crc")" /LOG="$(winpath "$LOG")"
logged "ZIP damaged: file .*fox\.txt: Bad CRC"

echo old >"$OUT/a.txt"
rm -f "$LOG"
silent "over existing files: kept" 0 plain /SILENT "$(winpath "$OUT")" /LOG="$(winpath "$LOG")"
[[ $(cat "$OUT/a.txt") == old ]] || fail "the existing file was replaced"
logged "kept .*a\.txt"
silent "over existing files with /OVERWRITE=YES: replaced" 0 plain /SILENT /OVERWRITE=YES \
  "$(winpath "$OUT")"
[[ $(cat "$OUT/a.txt") == one ]] || fail "/OVERWRITE=YES did not replace the file"

silent "an encrypted image with /PASSWORDFILE" 0 locked /SILENT "$(winpath "$WORK/unlocked")" \
  /PASSWORDFILE="$(winpath "$WORK/password")"
same_tree "$SRC" "$WORK/unlocked" || fail "the unlocked tree differs from the source"

# The cases below are left out of the core set.
if ! all_cases; then finish; exit 0; fi

rm -f "$LOG"
silent "an encrypted image without a password: exit 1" 1 locked /SILENT "$(winpath "$WORK/none")" \
  /LOG="$(winpath "$LOG")"
logged "No password specified"
[[ ! -e $WORK/none ]] || fail "unzipped without a password"

image built --silent --default-folder "$(winpath "$WORK/built")"
silent "built with --silent, no switch" 0 built
same_tree "$SRC" "$WORK/built" || fail "the --silent image's tree differs from the source"
check "/NOAUTO against --silent: the dialog" "run $(winpath "$WORK/built.exe") /NOAUTO" \
  "wait-window $(dialog_title built)" "click &Close" "wait-gone" "expect-exit 0"

finish
