# sfxrun's own duties: its options, reading the header out of the image,
# the program's command line and drive form, the scripted answers and the
# transcript on standard output.
. "$SFX_SOURCE/tests/e2e/e2e_common.sh"
RUN="$SFXRUN"
require_tools "$RUN" "$KSFX"

# expect_status WANTED COMMAND...: runs COMMAND, keeps its output in $OUT.
expect_status() {
  local wanted=$1 status=0
  shift
  OUT=$("$@" 2>&1) || status=$?
  [ "$status" -eq "$wanted" ] || { fail "$* exited $status, not $wanted: $OUT"; return 1; }
}

expect_status 0 "$RUN" --help &&
  { grep -q -- '--answer WORD' <<<"$OUT" && pass "--help" || fail "--help lacks --answer WORD"; }
expect_status 2 "$RUN" && pass "no image"
expect_status 2 "$RUN" "$WORK/absent.exe" && pass "missing image"
expect_status 2 "$RUN" --bogus x.exe && pass "unknown option"
expect_status 2 "$RUN" --answer Maybe x.exe && pass "unknown answer word"
expect_status 2 "$RUN" --drive 1=/tmp x.exe && pass "bad drive letter"
expect_status 2 "$RUN" --do press:nowhere x.exe && grep -q 'unknown dialog step' <<<"$OUT" && pass "unknown dialog step" || fail "unknown dialog step: $OUT"
expect_status 2 "$RUN" --winexec -1 x.exe && grep -q 'bad N' <<<"$OUT" && pass "bad launch answer" || fail "bad launch answer: $OUT"
head -c 5000 /dev/urandom | tr -d 'K' >"$WORK/plain.bin"
expect_status 2 "$RUN" "$WORK/plain.bin" &&
  { grep -q 'no self-extractor header' <<<"$OUT" && pass "image without a header" ||
    fail "image without a header: $OUT"; }

mkdir -p "$WORK/in" "$WORK/disk"
echo hello >"$WORK/in/a.txt"
"$KSFX" build -o "$WORK/disk/Setup.exe" --stub "$STUB32" --info $'Line one\nline "two"' \
  --message "Go on?" --message-buttons yesno "$WORK/in" >/dev/null

# The header is found (otherwise the checks fail first) and -info in the tail is seen.
expect_status 0 "$RUN" "$WORK/disk/Setup.exe" -- -info
want='box caption="Kelvor Self-Extractor" text="Line one\nline \"two\"" buttons=OK icon=none owner=none answer=OK unscripted'
[ "$OUT" = "$want" ] && pass "-info through the argument tail" || fail "-info transcript: $OUT"

# Scripted answer: No to the start-up message ends the program.
expect_status 0 "$RUN" --answer no "$WORK/disk/Setup.exe"
grep -q '^box caption="Kelvor Self-Extractor" text="Go on?" buttons=Yes,No .*answer=No$' <<<"$OUT" &&
  [ "$(wc -l <<<"$OUT")" -eq 1 ] && pass "scripted No" || fail "scripted No: $OUT"

# A header damaged in the file is what the program sees (the checksum fails).
cp "$WORK/disk/Setup.exe" "$WORK/bad.exe"
offset=$(grep -obUaP 'KVX\x01sfx\x02' "$WORK/bad.exe" | head -1 | cut -d: -f1)
printf '\x55' | dd of="$WORK/bad.exe" bs=1 seek=$((offset + 8)) conv=notrunc status=none
expect_status 0 "$RUN" "$WORK/bad.exe"
grep -q 'header corrupt' <<<"$OUT" && pass "damaged header in the file" || fail "damaged header: $OUT"

finish
