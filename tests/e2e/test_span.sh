# Spanned sets unpacked by the stub's own code on the headless platform,
# disk by disk: drive A: holds one disk folder at a time, and the scripted
# user changes disks (sfxrun --swap) when a box asks for one. Sets built
# with --span at a few sizes, with ".ZIP" and ".EXE" parts; then the disk
# prompts and what each answer does.
source "$(dirname "$0")/extract_common.sh"

SRC="$WORK/src"
mkdir -p "$SRC/folder/empty" "$SRC/Ünï"
"$PY" -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(random.randbytes(400000))' > "$SRC/random.bin"
seq 1 30000 > "$SRC/folder/numbers.txt"
: > "$SRC/empty.txt"
echo "é" > "$SRC/Ünï/naïve.txt"
echo secret > "$WORK/password"
STUB_SIZE=$(stat -c %s "$STUB32")
cd "$WORK"

# disks SET: the number of disk folders of a built set.
disks() { ls -d "$1"/disk* | wc -l; }
# swaps SET FIRST LAST: --swap options that insert disks FIRST..LAST in order.
swaps() { local i; for i in $(seq "$2" "$3"); do printf -- '--swap\nA=%s/disk%d\n' "$1" "$i"; done; }
# run_set SET OUT [sfxrun options]: the program started from A:\setup.EXE with disk 1 in A:.
run_set() {
  local set=$1 out=$2; shift 2
  rm -rf "$out"; mkdir -p "$out"
  timeout 60 "$SFXRUN" --drive "A=$set/disk1" "$set/disk1/setup.EXE" --extract-to "$out" "$@"
}
# prompts TRANSCRIPT: the disk numbers asked for by text 1, in order.
prompts() { sed -n 's/.*text="Please insert disk \([0-9]*\) in drive A:\.".*/\1/p' <<<"$1" | tr '\n' ' '; }

# --- Round trips --------------------------------------------------------------
# Disk sizes just above the program's, so most disks hold a part of an entry
# and the smallest make sets of ten disks and more (two-digit labels); with a
# password and with data descriptors; and a set that fits on one disk.
while read -r room options; do
  if [ "$room" = 1M ]; then size=1M; else size=$((STUB_SIZE + room)); fi
  for ext in .ZIP .EXE; do
    set="$WORK/set-$size$ext"
    extra=; [ $ext = .EXE ] && extra=--volume-exe
    label="span $size $extra $options"
    "$KSFX" build -o "$set/setup.exe" --stub "$STUB32" --span "$size" $extra $options "$SRC" > /dev/null \
      || { fail "$label: build"; continue; }
    n=$(disks "$set")
    runner=(); [[ "$options" == *password* ]] && runner=(--password-file "$WORK/password")
    mapfile -t more < <(swaps "$set" 2 "$n")
    transcript=$(run_set "$set" "$WORK/out" "${runner[@]}" "${more[@]}" 2>&1) || true
    want_prompts=$(for i in $(seq 2 "$n"); do printf '%d ' "$i"; done)
    if ! grep -q '^extract answer=0 files=4$' <<<"$transcript"; then
      fail "$label: $transcript"
    elif [ "$(prompts "$transcript")" != "$want_prompts" ]; then
      fail "$label: prompts $(prompts "$transcript"), wanted $want_prompts"
    elif ! same_tree "$SRC" "$WORK/out"; then
      fail "$label: extracted tree differs"
    else
      pass "$label: $n disks, one prompt per disk change, tree equal to the source"
    fi
  done
done <<'TABLE'
3000
20000
40000 --password-file password
17000 --descriptors
1M
TABLE

# A program whose name has no extension finds its parts with the extension
# appended: A:\setup runs with A:\setup.EXE (the header strings) and
# A:\setup.ZIP on each disk.
SET="$WORK/set-$((STUB_SIZE + 20000)).ZIP"
n=$(disks "$SET")
cp "$SET/disk1/setup.EXE" "$SET/disk1/setup"
mapfile -t more < <(swaps "$SET" 2 "$n")
rm -rf "$WORK/out"; mkdir -p "$WORK/out"
transcript=$(timeout 60 "$SFXRUN" --drive "A=$SET/disk1" "$SET/disk1/setup" --extract-to "$WORK/out" "${more[@]}" 2>&1) || true
grep -q '^extract answer=0 files=4$' <<<"$transcript" && same_tree "$SRC" "$WORK/out" \
  && pass "a program name without an extension gets the part's extension appended" \
  || fail "program without an extension: $transcript"
rm "$SET/disk1/setup"

# --- Disk prompts -------------------------------------------------------------
# A set of .ZIP parts on four disks or more; extra folders stand in for
# other disks: one without a label holding the right part, and one with a
# label of another kind.
SET="$WORK/set-prompts"
"$KSFX" build -o "$SET/setup.exe" --stub "$STUB32" --span $((STUB_SIZE + 20000)) "$SRC" > /dev/null
[ "$(disks "$SET")" -ge 4 ] || fail "the prompt set needs four disks, has $(disks "$SET")"
mkdir -p "$WORK/unlabelled2" "$WORK/other"
cp "$SET/disk2/setup.ZIP" "$WORK/unlabelled2/"
echo "BACKUP 002" > "$WORK/other/.windows-label"
cp "$SET/disk2/setup.ZIP" "$WORK/other/"
D="$SET/disk"
mapfile -t REST < <(swaps "$SET" 3 "$(disks "$SET")")

T1='text="Please insert disk %s in drive A:." buttons=OK,Cancel icon=none owner=none'
T4='text="The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number %s." buttons=Abort,Retry,Ignore icon=question owner=none'
# box TEMPLATE DISK ANSWER: the transcript line of a box (whether its answer
# was scripted or the default is not compared).
box() { printf 'box caption="Kelvor Self-Extractor" %s answer=%s' "${1//%s/$2}" "$3"; }
# boxes TRANSCRIPT: its box lines without the "unscripted" mark.
boxes() { grep -a '^box ' <<<"$1" | sed 's/ unscripted$//'; }

# Each case: the swaps and answers of the first disk change (the rest of the
# set follows with the remaining swaps when the run goes on), the boxes the
# user must see in order, and the run's end: answer, and whether the tree
# must equal the source.
prompt_case() {
  local name=$1 end=$2; shift 2
  local -a options=() expected=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  expected=("$@")
  local transcript boxes
  transcript=$(run_set "$SET" "$WORK/out" "${options[@]}" 2>&1) || true
  boxes=$(boxes "$transcript" | sed -n "1,${#expected[@]}p")
  local want; want=$(printf '%s\n' "${expected[@]}")
  if [ "$boxes" != "$want" ]; then
    fail "$name: boxes"$'\n'"$boxes"$'\n'"wanted"$'\n'"$want"; return
  fi
  case $end in
    whole) grep -q '^extract answer=0 files=4$' <<<"$transcript" && same_tree "$SRC" "$WORK/out" \
             || { fail "$name: not unpacked whole: $(tail -1 <<<"$transcript")"; return; } ;;
    *) [ "$(grep '^extract ' <<<"$transcript")" = "extract answer=$end files=1" ] \
         && [ "$(grep -ac '^box ' <<<"$transcript")" -eq ${#expected[@]} ] \
         || { fail "$name: end: $(grep -v '^swap' <<<"$transcript" | tail -2)"; return; } ;;
  esac
  pass "$name"
}

# The single answers to each prompt are tried on a two-disk set in
# extract_span.py; here, on a set of many disks, what they do to the disks
# that follow. Ignore takes the unlabelled disk as disk 2, so the next change
# asks for disk 3, with text 4 again as the drive still holds no label;
# Retry with still no label asks again; OK with another disk of the set in
# the drive asks again for the same disk.
prompt_case "no label: Ignore counts the disk as the one asked for" whole \
  --swap "A=$WORK/unlabelled2" --swap "A=$WORK/unlabelled2" "${REST[@]}" --answer OK --answer Ignore --answer Retry -- \
  "$(box "$T1" 2 OK)" "$(box "$T4" 2 Ignore)" "$(box "$T4" 3 Retry)" "$(box "$T1" 4 OK)"
prompt_case "no label: Retry with still no label asks again" 1 \
  --swap "A=$WORK/unlabelled2" --swap "A=$WORK/other" --answer OK --answer Retry --answer Abort -- \
  "$(box "$T1" 2 OK)" "$(box "$T4" 2 Retry)" "$(box "$T4" 2 Abort)"
prompt_case "wrong disk of the set: OK asks again until the right one is in" whole \
  --swap "A=${D}3" --swap "A=${D}2" "${REST[@]}" -- \
  "$(box "$T1" 2 OK)" "$(box "$T1" 2 OK)" "$(box "$T1" 3 OK)"

# --- At start-up ----------------------------------------------------------------
# The program on a drive without a labelled disk: Abort ends the program
# before its dialog (exit code 1, the user's decision); Ignore takes the disk, and the header strings and the
# run each ask again for disk 1.
mkdir -p "$WORK/start"; cp "$D"1/setup.* "$WORK/start/"
status=0
transcript=$(timeout 60 "$SFXRUN" --drive "A=$WORK/start" "$WORK/start/setup.EXE" --extract-to "$WORK/out" --answer Abort 2>&1) || status=$?
[ "$(boxes "$transcript")" = "$(box "$T4" 1 Abort)" ] && ! grep -q '^extract' <<<"$transcript" && [ "$status" -eq 1 ] && pass "start-up without a labelled disk: Abort ends the program" \
  || fail "start-up Abort: $transcript"
rm -rf "$WORK/out"; mkdir -p "$WORK/out"
transcript=$(timeout 60 "$SFXRUN" --drive "A=$WORK/start" "$WORK/start/setup.EXE" --extract-to "$WORK/out" \
  --answer Ignore --answer Ignore --answer Ignore --answer Abort 2>&1) || true
want=$(printf '%s\n' "$(box "$T4" 1 Ignore)" "$(box "$T4" 1 Ignore)" "$(box "$T4" 1 Ignore)" "$(box "$T4" 2 Abort)")
[ "$(boxes "$transcript")" = "$want" ] && grep -q '^extract answer=1 files=1$' <<<"$transcript" && pass "start-up without a labelled disk: Ignore, and each request asks again" \
  || fail "start-up Ignore: $transcript"

# --- A second run in the dialog asks for disk 1 again -------------------------
# With ".EXE" parts, so that the second run must also find the archive behind
# the program again. Every box takes its default: OK, and Yes to overwrite.
SET="$WORK/set-$((STUB_SIZE + 20000)).EXE"
D="$SET/disk"
n=$(disks "$SET")
mapfile -t all < <(swaps "$SET" 2 "$n"; swaps "$SET" 1 "$n")
rm -rf "$WORK/out"; mkdir -p "$WORK/out"
transcript=$(timeout 60 "$SFXRUN" --drive "A=${D}1" "${D}1/setup.EXE" "${all[@]}" \
  --do "set:folder=$(printf 'Z:%s' "$WORK/out" | tr / '\\')" --do press:unzip --do press:unzip \
  --do press:close 2>&1) || true
asked=$(prompts "$transcript")
want_prompts="$(for i in $(seq 2 "$n"); do printf '%d ' "$i"; done)1 $(for i in $(seq 2 "$n"); do printf '%d ' "$i"; done)"
if [ "$asked" = "$want_prompts" ] && [ "$(grep -ac '^box .*text="4 file(s) unzipped successfully"' <<<"$transcript")" -eq 2 ] &&
   same_tree "$SRC" "$WORK/out"; then
  pass "a second Unzip asks for disk 1 again and unpacks the set again"
else
  fail "second run: prompts $asked, wanted $want_prompts: $transcript"
fi

finish
