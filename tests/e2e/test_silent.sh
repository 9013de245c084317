# Silent mode and the deployment switches, whole program through sfxrun:
# /SILENT (or an image built with --silent) unzips with no dialog and no
# message box at all, takes the fixed answers and ends with the program's
# exit code; /OVERWRITE=, /PASSWORDFILE= and /LOG= work in every mode and may
# stand anywhere on the line.
source "$(dirname "$0")/dialog_common.sh"

DEFAULT=$(win "$WORK/dflt")
image plain --default-folder "$DEFAULT"
image silent --default-folder "$DEFAULT" --silent
image preset --overwrite
image asking --message "Unpack now?" --message-buttons yesno
image locked --password-file <(echo secret)
printf 'the quick brown fox jumps over the lazy dog\n' >"$WORK/fox.txt"
"$KSFX" build -o "$WORK/crc.exe" --stub "$STUB32" --level 0 "$WORK/fox.txt" >/dev/null
"$PY" - "$WORK/crc.exe" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(data.replace(b"lazy dog", b"lazy cat"))
PY
"$PY" "$HERE/patch_image.py" "$WORK/plain.exe" "$WORK/corrupt.exe" strings-byte
"$PY" -c 'import random, sys; random.seed(5); sys.stdout.buffer.write(random.randbytes(300000))' >"$WORK/big.bin"
"$KSFX" build -o "$WORK/set/setup.exe" --stub "$STUB32" --span $(($(stat -c %s "$STUB32") + 200000)) \
  "$WORK/big.bin" >/dev/null
mkdir -p "$WORK/names"
echo three >"$WORK/names/naïve.txt"
"$KSFX" build -o "$WORK/names.exe" --stub "$STUB32" "$WORK/names" >/dev/null
WRONG=$("$PY" "$HERE/refused_password.py" "$WORK/locked.exe")
printf 'secret\r\nsecond line\r\n' >"$WORK/good.pw"
printf '%s\n' "$WRONG" >"$WORK/wrong.pw"
: >"$WORK/a-file"

OUT_W=$(win "$WORK/out")
LOG="$WORK/run.log"
LOG_W=$(win "$LOG")
QUIET='lacks "^(box|dialog) "'
# logged PATTERN: a line of the log is the time and then the pattern.
logged() { grep -qE -- "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} $1" "$LOG"; }
unchanged() { [ "$(cat "$WORK/out/a.txt")" = old ]; }
replaced() { [ "$(cat "$WORK/out/a.txt")" = one ]; }
UNZIPPED='logged "2 file\(s\) unzipped successfully"'

# label | exit code | before the run (shell) | sfxrun options, image and
# program arguments | a check after the run (shell)
while IFS='|' read -r label code before options check; do
  rm -rf "$WORK/out" "$WORK/dflt" "$LOG"
  eval "$before"
  # shellcheck disable=SC2086  # the options are words
  eval "run $options"
  if [ "$STATUS" -ne "$code" ]; then
    fail "$label: exit $STATUS, not $code: $OUT"
  elif [ -n "$check" ] && ! eval "$check"; then
    fail "$label: exit $code, but not as expected: $OUT $(cat "$LOG" 2>/dev/null)"
  else
    pass "$label: $code"
  fi
done <<EOF
/SILENT with a folder|0||"$WORK/plain.exe" -- /SILENT "$OUT_W" /LOG="$LOG_W"|$QUIET && same_tree "$SRC" "$WORK/out" >/dev/null && $UNZIPPED && logged "written Z:.*.out.a\.txt"
-silent in lower case, log in front|0||"$WORK/plain.exe" -- /log="$LOG_W" -silent "$OUT_W"|$QUIET && same_tree "$SRC" "$WORK/out" >/dev/null && $UNZIPPED
built with --silent, no switch: the default folder|0||"$WORK/silent.exe" -- /LOG="$LOG_W"|$QUIET && same_tree "$SRC" "$WORK/dflt" >/dev/null
/NOAUTO turns the built-in silent mode off|0||"$WORK/silent.exe" -- /NOAUTO|has "^dialog open" && has '^do close unscripted'
/AUTO keeps the built-in silent mode|0||"$WORK/silent.exe" -- /AUTO "$OUT_W"|$QUIET && same_tree "$SRC" "$WORK/out" >/dev/null
quoted folder with a blank, switches before and after|0||"$WORK/plain.exe" -- /LOG="\"$LOG_W\"" /SILENT "\"$(win "$WORK/out/My Tools")\"" /OVERWRITE=YES|$QUIET && same_tree "$SRC" "$WORK/out/My Tools" >/dev/null && $UNZIPPED
switches between /SILENT and an unquoted folder|0||"$WORK/plain.exe" -- /SILENT /OVERWRITE=YES /LOG="$LOG_W" "$OUT_W"|$QUIET && same_tree "$SRC" "$WORK/out" >/dev/null
an unknown /KEY= word falls to the old rules|0||"$WORK/plain.exe" -- /FOO=bar /SILENT "$OUT_W"|has '^do close unscripted' && [ ! -e "$WORK/out" ]
silent over an existing file: kept|0|mkdir -p "$WORK/out"; echo old >"$WORK/out/a.txt"|"$WORK/plain.exe" -- /SILENT "$OUT_W" /LOG="$LOG_W"|$QUIET && unchanged && logged "File .*a\.txt already exists\.  Overwrite file\?" && logged "kept .*a\.txt" && logged "written .*b\.txt"
silent with /OVERWRITE=YES: replaced|0|mkdir -p "$WORK/out"; echo old >"$WORK/out/a.txt"|"$WORK/plain.exe" -- /SILENT /OVERWRITE=yes "$OUT_W" /LOG="$LOG_W"|$QUIET && replaced && logged "written .*a\.txt" && ! grep -q Overwrite "$LOG"
silent, the image presets overwriting: replaced|0|mkdir -p "$WORK/out"; echo old >"$WORK/out/a.txt"|"$WORK/preset.exe" -- /SILENT "$OUT_W"|$QUIET && replaced
silent, the image presets overwriting, /OVERWRITE=NO: kept|0|mkdir -p "$WORK/out"; echo old >"$WORK/out/a.txt"|"$WORK/preset.exe" -- /SILENT "$OUT_W" /OVERWRITE=NO|$QUIET && unchanged
/OVERWRITE=NO unattended: kept without a question|0|mkdir -p "$WORK/out"; echo old >"$WORK/out/a.txt"|"$WORK/plain.exe" -- /OVERWRITE=NO /AUTO "$OUT_W"|lacks "^box " && unchanged
/OVERWRITE=YES unattended: replaced without a question|0|mkdir -p "$WORK/out"; echo old >"$WORK/out/a.txt"|"$WORK/plain.exe" -- /OVERWRITE=YES /AUTO "$OUT_W" /LOG="$LOG_W"|lacks "^box " && replaced && $UNZIPPED
the start-up question is accepted|0||"$WORK/asking.exe" -- /SILENT "$OUT_W" /LOG="$LOG_W"|$QUIET && logged "Unpack now\?" && same_tree "$SRC" "$WORK/out" >/dev/null
a box shown is logged too|0||"$WORK/plain.exe" --do "set:folder=$OUT_W" --do press:unzip --do enter -- /LOG="$LOG_W"|has '^box ' && $UNZIPPED
bad CRC: exit 2, no box, a log line|2||"$WORK/crc.exe" -- /SILENT "$OUT_W" /LOG="$LOG_W"|$QUIET && logged "ZIP damaged: file .*fox\.txt: Bad CRC" && logged "Unzip Aborted"
a folder that cannot be made: exit 3|3||"$WORK/plain.exe" -- /SILENT "$(win "$WORK/a-file/sub")" /LOG="$LOG_W"|$QUIET && logged "Could not create"
header corrupt at start-up: exit 2, no box|2||"$WORK/corrupt.exe" -- /SILENT /LOG="$LOG_W"|$QUIET && logged "Kelvor Self-Extractor header corrupt"
a missing disk of a spanned set ends the run|1||--drive "A=$WORK/set/disk1" "$WORK/set/disk1/setup.EXE" -- /SILENT "$OUT_W"|$QUIET
password file: unzipped|0||"$WORK/locked.exe" -- /SILENT "$OUT_W" /PASSWORDFILE="$(win "$WORK/good.pw")" /LOG="$LOG_W"|$QUIET && same_tree "$SRC" "$WORK/out" >/dev/null && ! grep -q secret "$LOG"
password file, unattended with the dialog: no password dialog|0||"$WORK/locked.exe" -- /PASSWORDFILE="$(win "$WORK/good.pw")" /AUTO "$OUT_W"|lacks "^box " && lacks 'title="Password' && same_tree "$SRC" "$WORK/out" >/dev/null
no password file: exit 1 and a log line|1||"$WORK/locked.exe" -- /SILENT "$OUT_W" /LOG="$LOG_W"|$QUIET && logged "No password specified" && [ ! -e "$WORK/out" ]
a password file that is not there: exit 1|1||"$WORK/locked.exe" -- /SILENT "$OUT_W" /PASSWORDFILE="$(win "$WORK/none.pw")" /LOG="$LOG_W"|$QUIET && logged "No password specified"
a wrong password in the file: exit 2|2||"$WORK/locked.exe" -- /SILENT "$OUT_W" /PASSWORDFILE="$(win "$WORK/wrong.pw")" /LOG="$LOG_W"|$QUIET && logged "Incorrect password specified" && ! grep -qF -- "$WRONG" "$LOG"
a name outside ASCII is UTF-8 in the log|0||"$WORK/names.exe" -- /SILENT "$OUT_W" /LOG="$LOG_W"|$QUIET && logged "written .*naïve\.txt"
EOF

# inspect names the flag, in text and JSON, and still walks a silent image.
report=$("$KSFX" inspect "$WORK/silent.exe")
json=$("$KSFX" inspect --json "$WORK/silent.exe")
if grep -q 'flagNames .*SFX_SILENT' <<<"$report" && grep -q 'verdict  *ok' <<<"$report" &&
  "$PY" -c 'import json, sys; r = json.load(sys.stdin); assert "SFX_SILENT" in r["header"]["flagNames"].split(); assert r["ok"]' <<<"$json"
then pass "inspect shows SFX_SILENT"; else fail "inspect of a silent image: $report"; fi

# The log is appended to, never replaced: two runs, two count lines; each
# line ends in CR LF.
rm -rf "$WORK/out" "$LOG"
run "$WORK/plain.exe" -- /SILENT "$OUT_W" /LOG="$LOG_W"
run "$WORK/plain.exe" -- /SILENT /OVERWRITE=YES "$OUT_W" /LOG="$LOG_W"
if [ "$(grep -c 'unzipped successfully' "$LOG")" = 2 ] && ! grep -qv $'\r$' "$LOG"; then pass "the log is appended to"
else fail "the log after two runs: $(cat "$LOG")"; fi

finish
