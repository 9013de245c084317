#!/bin/bash
# Spanned sets under Wine, disk by disk: the program is started from drive
# A:, a removable drive of the Wine prefix whose folder is one disk of the
# set; when the program asks for a disk, the driver hands off, this script
# "inserts" the next disk (span_insert.c: the mount manager maps A: to the
# disk's folder and reads its label again), and the driver answers the box.
# The unattended run (/AUTO FOLDER) must leave the source tree in FOLDER.
source "$(dirname "$0")/lib.sh"
require_win64 stub span-insert.exe

KSFX=${SFX_BUILD:-$SFX_SOURCE/build/native}/kelvor-sfx
if [[ ! -x $KSFX ]]; then
  echo "missing $KSFX" >&2
  [[ ${SFX_WINE_REQUIRED:-0} == 1 ]] && exit 1
  exit 77
fi

WORK=$(mktemp -d)
INSERT="$SFX_WIN64/span-insert.exe"
# The drive must not outlive the test in the shared prefix.
cleanup() {
  "$SFX_WINE" "$INSERT" A >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT
insert() { "$SFX_WINE" "$INSERT" A "$1"; }

SRC="$WORK/src"
mkdir -p "$SRC/folder/empty"
python3 -c 'import random, sys; random.seed(3); sys.stdout.buffer.write(random.randbytes(120000))' > "$SRC/random.bin"
seq 1 20000 > "$SRC/folder/numbers.txt"
: > "$SRC/empty.txt"
ROOM=$(( $(stat -c %s "$STUB") + 30000 ))
FAILS=0

# run_set NAME SET STEPS... -- FOLDERS...: starts A:\setup.EXE /AUTO with
# disk 1 in A:, follows the driver steps, inserts the next of FOLDERS at each
# handoff, and compares the extracted tree with the source.
run_set() {
  local name=$1 set=$2 handoff="$WORK/handoff" status=0 next=0 start=$SECONDS
  shift 2
  local -a steps=() folders=()
  while [[ $1 != -- ]]; do steps+=("$1"); shift; done
  shift
  folders=("$@")
  rm -rf "$WORK/out" "$handoff"
  mkdir -p "$WORK/out"
  insert "$set/disk1"
  drive "run A:\\setup.EXE /AUTO $(winpath "$WORK/out")" "${steps[@]}" "expect-exit 0" > "$WORK/log" 2>&1 &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    if [[ -e $handoff ]]; then
      insert "${folders[next]}"
      next=$((next + 1))
      rm -f "$handoff"
    fi
    sleep 0.1
  done
  wait "$pid" || status=$?
  if [[ $status -ne 0 ]]; then
    echo "FAIL: $name: driver"; cat "$WORK/log"; FAILS=$((FAILS + 1))
  elif ! diff -r "$SRC" "$WORK/out"; then
    echo "FAIL: $name: the extracted tree differs"; FAILS=$((FAILS + 1))
  else
    echo "ok: $name ($((SECONDS - start)) s)"
  fi
}
# prompt TEXT DISK ICON BUTTON [change]: the driver steps of a disk prompt
# for DISK (ICON - is not checked: the driver tells only the system icons
# apart, not their absence); with "change" the next disk is inserted before
# the answer.
prompt() {
  printf '%s\n' "wait-window Kelvor Self-Extractor" "expect-text ${1//%d/$2}"
  if [[ $3 != - ]]; then printf '%s\n' "expect-icon $3"; fi
  if [[ ${5:-} == change ]]; then printf '%s\n' "handoff $(winpath "$WORK/handoff")"; fi
  printf '%s\n' "click $4"
}
INSERT_TEXT='Please insert disk %d in drive A:.'
NO_LABEL_TEXT='The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number %d.'

extensions=(.ZIP .EXE)
all_cases || extensions=(.ZIP)
for ext in "${extensions[@]}"; do
  set="$WORK/set$ext"
  extra=(); [[ $ext == .EXE ]] && extra=(--volume-exe)
  "$KSFX" build -o "$set/setup.exe" --stub "$STUB" --span "$ROOM" "${extra[@]}" "$SRC" >/dev/null
  n=$(ls -d "$set"/disk* | wc -l)
  mapfile -t steps < <(for k in $(seq 2 "$n"); do prompt "$INSERT_TEXT" "$k" - OK change; done)
  run_set "$n disks of $ext parts, one prompt per disk" "$set" "${steps[@]}" -- \
    $(for k in $(seq 2 "$n"); do echo "$set/disk$k"; done)
done

# The core set ends here.
if ! all_cases; then
  [[ $FAILS -eq 0 ]] || { echo "$FAILS failure(s)"; exit 1; }
  echo "all passed"
  exit 0
fi

# The prompt for a disk without a label: Ignore takes the unlabelled disk
# (which holds the right part) as disk 2; the next change then finds no
# label either and asks with the same prompt for disk 3, where Retry reads
# the label of the disk inserted meanwhile.
set="$WORK/set.ZIP"
n=$(ls -d "$set"/disk* | wc -l)
mkdir -p "$WORK/unlabelled"
cp "$set/disk2/setup.ZIP" "$WORK/unlabelled/"
mapfile -t steps < <(
  prompt "$INSERT_TEXT" 2 - OK change
  prompt "$NO_LABEL_TEXT" 2 question Ignore
  prompt "$NO_LABEL_TEXT" 3 question Retry change
  for k in $(seq 4 "$n"); do prompt "$INSERT_TEXT" "$k" - OK change; done)
run_set "an unlabelled disk: Ignore, then Retry" "$set" "${steps[@]}" -- \
  "$WORK/unlabelled" $(for k in $(seq 3 "$n"); do echo "$set/disk$k"; done)

[[ $FAILS -eq 0 ]] || { echo "$FAILS failure(s)"; exit 1; }
echo "all passed"
