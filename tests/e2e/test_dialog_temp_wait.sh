#!/bin/bash
# Waiting for the after-unzip command and the temporary-folder mode, whole
# program through sfxrun: a waiting image ends with the command's exit code
# (scripted with --exit-code); a --temp image unzips into a new folder under
# the user's temporary folder (--temp-path), runs the command there and
# leaves nothing behind, whichever way the run ends, and never reaches
# through a link that the command left in it. Also the builder's refusals
# and inspect's names of the two flags.
source "$(dirname "$0")/dialog_common.sh"

echo program >"$SRC/setup.exe"
image wait --run-after setup.exe --run-after-wait
image temp --run-after setup.exe --temp
OUTDIR=$(win "$WORK/out")
TMPHOST="$WORK/tmp"
mkdir -p "$TMPHOST"
# The one line a waited start leaves: its exit code and working folder.
WAIT_LINE='^wait exit='

# tmp_empty: nothing is left in the temporary folder.
tmp_empty() { [ -z "$(ls -A "$TMPHOST")" ]; }
# waited_in: the working folder of the waited program, in host form.
waited_in() { sed -n 's/^wait exit=[0-9]* cwd="Z:\(.*\)"$/\1/p' <<<"$OUT" | tr '\\' /; }

# --- Waiting, into a folder of the user's choice -------------------------------
# label | image | sfxrun options | program arguments | exit code | wait line (yes/no)
while IFS='|' read -r label img options args code waited; do
  rm -rf "$WORK/out"
  # shellcheck disable=SC2086
  run "$WORK/$img.exe" $options -- $args
  problem=
  [ "$STATUS" -eq "$code" ] || problem="exit $STATUS"
  if [ "$waited" = yes ]; then
    [ "$(waited_in)" = "$WORK/out" ] || problem="$problem; not waited in the destination"
  else
    lacks "$WAIT_LINE" || problem="$problem; waited"
  fi
  [ -z "$problem" ] && pass "$label" || fail "$label: $problem: $OUT"
done <<EOF
the command's exit code becomes the program's|wait|--find-executable 42 --exit-code 37|/AUTO $OUTDIR|37|yes
a command that ends with 0|wait|--find-executable 42|/AUTO $OUTDIR|0|yes
a command that cannot start: 4, nothing waited for|wait||/AUTO $OUTDIR|4|no
a refused start (ShellExecute 2): 4|wait|--find-executable 42 --shell-execute 2|/AUTO $OUTDIR|4|no
EOF

# Unticked: nothing opened, nothing waited for, exit code 0.
rm -rf "$WORK/out"
run "$WORK/wait.exe" --find-executable 42 --exit-code 37 --do uncheck:runafter --do "set:folder=$OUTDIR" \
  --do press:unzip --do press:close
if [ "$STATUS" -eq 0 ] && lacks '^(shell|wait) ' && [ -f "$WORK/out/setup.exe" ]; then
  pass "unticked: no wait, exit 0"
else
  fail "unticked: exit $STATUS: $OUT"
fi

# --- Temporary-folder mode ------------------------------------------------------
# A file large enough for a click during its run, and a tree outside the
# temporary folder that links may point at.
"$PY" -c 'import random, sys; random.seed(5); sys.stdout.buffer.write(random.randbytes(300000))' >"$SRC/big.bin"
image tempbig --run-after setup.exe --temp
mkdir -p "$WORK/outside/deep"
echo keep >"$WORK/outside/keep.txt"
echo keep >"$WORK/outside/deep/keep.txt"
ABORTED='item id=109 text="Unzip Aborted"'

# label | image | sfxrun options | program arguments | exit code | wait line (yes/no)
while IFS='|' read -r label img options args code waited; do
  rm -rf "$WORK/out"
  # shellcheck disable=SC2086
  run "$WORK/$img.exe" --temp-path "$TMPHOST" $options -- $args
  problem=
  [ "$STATUS" -eq "$code" ] || problem="exit $STATUS"
  tmp_empty || problem="$problem; left: $(ls -A "$TMPHOST")"
  if [ "$waited" = yes ]; then
    [[ "$(waited_in)" == "$TMPHOST"/ksx* ]] || problem="$problem; not waited in a new temporary folder"
  else
    lacks "$WAIT_LINE" || problem="$problem; waited"
  fi
  lacks '^box ' || problem="$problem; a message box"
  lacks "^sfxrun: " || problem="$problem; sfxrun complained"
  [ -e "$WORK/out" ] && problem="$problem; the /AUTO folder was used"
  [ -z "$problem" ] && pass "temp: $label" || fail "temp: $label: $problem: $OUT"
done <<EOF
exit code passed on, folder gone, no question asked|temp|--find-executable 42 --exit-code 37||37|yes
the command line's /AUTO folder and /NOAUTO change nothing|temp|--find-executable 42 --exit-code 5|/AUTO $OUTDIR|5|yes
/NOAUTO: still unattended|temp|--find-executable 42 --exit-code 6|/NOAUTO|6|yes
links the command left are removed, never followed|temp|--find-executable 42 --program-link dir=$WORK/outside --program-link file=$WORK/outside/keep.txt --program-link gone=$WORK/nothing||0|yes
EOF
[ -f "$WORK/outside/keep.txt" ] && [ -f "$WORK/outside/deep/keep.txt" ] &&
  pass "temp: what the links point at is untouched" || fail "temp: the tree behind a link was touched"

# Runs that end early clean up too: the start failing (4), the user's abort
# (1), a write error (3).
while IFS='|' read -r label img options code line; do
  # shellcheck disable=SC2086
  run "$WORK/$img.exe" --temp-path "$TMPHOST" $options
  problem=
  [ "$STATUS" -eq "$code" ] || problem="exit $STATUS"
  tmp_empty || problem="$problem; left: $(ls -A "$TMPHOST")"
  has "$line" || problem="$problem; no line $line"
  lacks "$WAIT_LINE" || problem="$problem; waited"
  [ -z "$problem" ] && pass "temp: $label" || fail "temp: $label: $problem: $OUT"
done <<EOF
the command cannot start: 4|temp||4|^box .*text="Cannot use command file setup\.exe
the user aborts: 1|tempbig|--find-executable 42 --do click:dialog@100000 --answer Yes|1|$ABORTED
the disk fills up: 3|tempbig|--find-executable 42 --disk-space 50000|3|^box .*text="Error writing to
EOF

# Temporary-folder mode and silent mode together: no window at all, the
# command's code, or 4 when it cannot start; the folder goes either way.
image tempsilent --run-after setup.exe --temp --silent
while IFS='|' read -r label options code; do
  # shellcheck disable=SC2086
  run "$WORK/tempsilent.exe" --temp-path "$TMPHOST" $options
  problem=
  [ "$STATUS" -eq "$code" ] || problem="exit $STATUS"
  tmp_empty || problem="$problem; left: $(ls -A "$TMPHOST")"
  lacks '^(dialog|box) ' || problem="$problem; a window"
  [ -z "$problem" ] && pass "temp, silent: $label" || fail "temp, silent: $label: $problem: $OUT"
done <<EOF
the command's exit code|--find-executable 42 --exit-code 37|37
the command cannot start: 4|--find-executable 31|4
EOF

# A temporary folder that cannot be made: the folder message, exit 3.
run "$WORK/temp.exe" --temp-path "$WORK/no/such" --find-executable 42
if [ "$STATUS" -eq 3 ] && has '^box .*text="Could not create \\"Z:.*.no.such.ksx[0-9a-f]{8}\\" - unzip operation cancelled\.'; then
  pass "temp: no temporary folder: 3 and the message"
else
  fail "temp: no temporary folder: exit $STATUS: $OUT"
fi

# --- The builder -------------------------------------------------------------
while IFS='|' read -r expected args; do
  set +e
  # shellcheck disable=SC2086
  message=$("$KSFX" build -o "$WORK/refused.exe" --stub "$STUB32" $args "$SRC" 2>&1)
  status=$?
  set -e
  if [ $status -ne 0 ] && [[ "$message" == *"$expected"* ]] && [ ! -e "$WORK/refused.exe" ]; then
    pass "refused: $args"
  else
    fail "$args: status $status: $message"
  fi
done <<'EOF'
--temp needs --run-after|--temp
--temp unzips into a new temporary folder; it cannot be combined with --default-folder|--temp --run-after setup.exe --default-folder C:\x
--run-after-wait needs a command|--run-after-wait
EOF

text=$("$KSFX" inspect "$WORK/temp.exe")
json=$("$KSFX" inspect --json "$WORK/wait.exe")
if grep -q 'SFX_TEMP' <<<"$text" && grep -q '"flagNames": *"[^"]*SFX_RUN_WAIT' <<<"$json"; then
  pass "inspect names SFX_TEMP and SFX_RUN_WAIT"
else
  fail "inspect: $text $json"
fi

finish
