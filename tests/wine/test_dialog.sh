#!/bin/bash
# The main dialog of a whole self-extractor under Wine, as its user meets it:
# a typed folder, the overwrite box, the count message and the status line,
# the overwrite question, Enter meaning Close after a run, unattended runs,
# and a click on Close during a long run, which asks before it aborts.
# A program whose last run unzipped everything, or that was closed without a
# run, ends with exit code 0, one that the user stopped with 1; what was
# extracted equals the source.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"
need python3

COUNT='2 file(s) unzipped successfully'
# asked FILE ANSWER: the overwrite question for FILE, answered.
asked() {
  printf '%s\n' "wait-window $BOX" "expect-text File $(winpath "$1") already exists.  Overwrite file?" \
    "click $2"
}
# counted NAME [status]: the count message, closed, and the dialog NAME
# back, idle; with "status", the count also in the status line (which a run
# that showed the meter leaves hidden: on a slow machine the meter's timer,
# half a second, may find even a small run young, so it is not checked there).
counted() {
  printf '%s\n' "wait-window $BOX" "expect-text $COUNT" "expect-icon none" "click OK" \
    "wait-window $(dialog_title "$1")" "expect-state #1 enabled"
  if [[ ${2:-} == status ]] && ! slow_machine; then printf '%s\n' "expect-text $COUNT"; fi
}

# --- The interactive path -----------------------------------------------------
# The folder typed replaces the proposed one, which stays untouched. The
# first run, with the overwrite box ticked, replaces a stale file without a
# question; the second, with the box cleared, asks for each file (Yes).
# After a run Enter means Close.
image plain --default-folder "$(winpath "$WORK/proposed")"
typed="$WORK/typed"
mkdir -p "$typed"
echo stale >"$typed/a.txt"
mapfile -t steps < <(
  echo "run $(winpath "$WORK/plain.exe")"
  echo "wait-window $(dialog_title plain)"
  echo "expect-text To unzip all files in plain.exe to the specified folder press the Unzip button."
  echo "expect-text $(winpath "$WORK/proposed")"
  echo "expect-state #102 unchecked"
  echo "set-text #106"; echo "type #106 $(winpath "$typed")"; echo "expect-text $(winpath "$typed")"
  echo "check #102"; echo "click &Unzip"; counted plain status
  echo "uncheck #102"; echo "click &Unzip"
  asked "$typed/a.txt" Yes; asked "$typed/sub/lines.txt" Yes; counted plain
  echo "key return"; echo "wait-gone"; echo "expect-exit 0")
check "typed folder, overwrite ticked, count and status, questions answered Yes, Enter closes" "${steps[@]}"
same_tree "$SRC" "$typed" || fail "the typed folder differs from the source"
[[ ! -e $WORK/proposed ]] || fail "the proposed folder was made"

# --- A click on Close during a long run -----------------------------------------
# Incompressible data, stored, large enough for the meter to be shown at
# once and for the run to last while the driver clicks.
BIG="$WORK/big"
mkdir -p "$BIG"
python3 -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(random.randbytes(16 << 20))' >"$BIG/random.bin"
"$KSFX" build -o "$WORK/large.exe" --stub "$STUB" --level 0 \
  --default-folder "$(winpath "$WORK/large-out")" "$BIG" >/dev/null
for answer in No Yes; do
  rm -rf "$WORK/large-out"
  mapfile -t steps < <(
    echo "run $(winpath "$WORK/large.exe")"; echo "wait-window $(dialog_title large)"
    echo "press &Unzip"; echo "wait-state #201 visible"; echo "press &Close"
    echo "wait-window $BOX"; echo "expect-text Abort unzip operation?"; echo "expect-icon question"
    echo "click $answer"
    if [[ $answer == No ]]; then
      echo "timeout 120"  # the whole 16 MB still to write
      echo "wait-window $BOX"; echo "expect-text 1 file(s) unzipped successfully"; echo "click OK"
      echo "wait-window $(dialog_title large)"; echo "expect-state #201 hidden"; echo "click &Close"
    fi
    echo "wait-gone"; [[ $answer == No ]] && echo "expect-exit 0" || echo "expect-exit 1")
  check "Close during a run, answered $answer" "${steps[@]}"
  if [[ $answer == No ]]; then
    same_tree "$BIG" "$WORK/large-out" || fail "the run that went on left a different tree"
  elif [[ ! -f $WORK/large-out/random.bin ]] ||
    (($(stat -c %s "$WORK/large-out/random.bin") >= $(stat -c %s "$BIG/random.bin"))); then
    fail "the aborted run did not stop inside the file"
  fi
done

# The cases below are left out of the core set.
if ! all_cases; then finish; exit 0; fi

# --- The overwrite question answered Cancel -------------------------------------
# Cancel at the question ends the run and the dialog: the file after the
# one asked about is not written.
image into-typed --default-folder "$(winpath "$typed")"
rm "$typed/sub/lines.txt"
mapfile -t steps < <(
  echo "run $(winpath "$WORK/into-typed.exe")"; echo "wait-window $(dialog_title into-typed)"
  echo "click &Unzip"; asked "$typed/a.txt" Cancel; echo "wait-gone"; echo "expect-exit 1")
check "Cancel at the overwrite question ends the run and the dialog" "${steps[@]}"
[[ ! -e $typed/sub/lines.txt ]] || fail "the run went on after Cancel"

# --- Unattended runs: no box, no click, the program ends by itself -------------
image auto --auto --default-folder "$(winpath "$WORK/auto-proposed")"
while IFS='|' read -r name program arguments folder; do
  rm -rf "$WORK/auto-proposed" ${folder:+"$folder"}
  mapfile -t steps < <(echo "run $(winpath "$WORK/$program.exe")${arguments:+ $arguments}"
    if [[ -z $folder ]]; then
      echo "wait-window $(dialog_title "$program")"; echo "click &Close"; echo "wait-gone"
    fi
    echo "timeout 60"; echo "expect-exit 0")
  check "$name" "${steps[@]}"
  if [[ -n $folder ]]; then
    same_tree "$SRC" "$folder" || fail "$name: the extracted tree differs"
  elif [[ -e $WORK/auto-proposed ]]; then
    fail "$name: something was extracted"
  fi
done <<TABLE
/AUTO with a quoted folder that holds a blank|plain|/AUTO "$(winpath "$WORK/with blank")"|$WORK/with blank
-auto into the proposed folder|plain|-auto|$WORK/proposed
an image made unattended|auto||$WORK/auto-proposed
/NOAUTO keeps an unattended image's dialog|auto|/NOAUTO|
TABLE

finish
