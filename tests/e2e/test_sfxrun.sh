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

# --help names every option with its value.
expect_status 0 "$RUN" --help && {
  missing=
  for option in "--answer WORD" "--drive LETTER=FOLDER" "--swap LETTER=FOLDER" "--do STEP" \
    "--extract-to FOLDER" "--password-file FILE" "--disk-space N" "--registry-value TEXT" \
    "--find-executable N" "--winexec N" "--shell-execute N" "--windows-version VERSION" \
    "--code-page N" "--shift" "--help" "--version" "IMAGE"; do
    grep -q -- "$option" <<<"$OUT" || missing="$missing $option"
  done
  [ -z "$missing" ] && pass "--help" || fail "--help lacks:$missing"; }
expect_status 0 "$RUN" --version && grep -q '^sfxrun [0-9]' <<<"$OUT" && pass "--version" || fail "--version: $OUT"
expect_status 125 "$RUN" && pass "no image"
expect_status 125 "$RUN" "$WORK/absent.exe" && pass "missing image"
expect_status 125 "$RUN" --bogus x.exe && pass "unknown option"
expect_status 125 "$RUN" --answer Maybe x.exe && pass "unknown answer word"
expect_status 125 "$RUN" --drive 1=/tmp x.exe && pass "bad drive letter"
expect_status 125 "$RUN" --do press:nowhere x.exe && grep -q 'unknown dialog step' <<<"$OUT" && pass "unknown dialog step" || fail "unknown dialog step: $OUT"
expect_status 125 "$RUN" --winexec -1 x.exe && grep -q 'bad N' <<<"$OUT" && pass "bad launch answer" || fail "bad launch answer: $OUT"
expect_status 125 "$RUN" --windows-version win99 x.exe && grep -q 'bad VERSION' <<<"$OUT" && pass "unknown Windows version" || fail "unknown Windows version: $OUT"
expect_status 125 "$RUN" --code-page 0 x.exe && grep -q 'bad N' <<<"$OUT" && pass "bad code page" || fail "bad code page: $OUT"
head -c 5000 /dev/urandom | tr -d 'K' >"$WORK/plain.bin"
expect_status 125 "$RUN" "$WORK/plain.bin" &&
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
expect_status 1 "$RUN" --answer no "$WORK/disk/Setup.exe"
grep -q '^box caption="Kelvor Self-Extractor" text="Go on?" buttons=Yes,No .*answer=No$' <<<"$OUT" &&
  [ "$(wc -l <<<"$OUT")" -eq 1 ] && pass "scripted No" || fail "scripted No: $OUT"

# A header damaged in the file is what the program sees (the checksum fails).
cp "$WORK/disk/Setup.exe" "$WORK/bad.exe"
offset=$("$PY" -c 'import sys, zipcraft; print(zipcraft.find_header(open(sys.argv[1], "rb").read()))' "$WORK/bad.exe")
printf '\x55' | dd of="$WORK/bad.exe" bs=1 seek=$((offset + 8)) conv=notrunc status=none
expect_status 2 "$RUN" "$WORK/bad.exe"
grep -q 'header corrupt' <<<"$OUT" && pass "damaged header in the file" || fail "damaged header: $OUT"

# The Windows version: Win32s on Windows 3.1 (platform bit set, major
# version 3) is refused with the notice; 95 and NT 3.51 go on to the dialog.
NEEDS95='text="This 32-bit self-extracting Zip file requires Windows 95, 98 or NT" buttons=OK icon=none'
while IFS='|' read -r version refused; do
  # The refusal ends the program with 2.
  wanted=0; [ "$refused" = yes ] && wanted=2
  expect_status "$wanted" "$RUN" --windows-version "$version" --answer yes "$WORK/disk/Setup.exe" --do press:close || continue
  if [ "$refused" = yes ]; then
    grep -qF "$NEEDS95" <<<"$OUT" && [ "$(wc -l <<<"$OUT")" -eq 1 ] && pass "Windows version $version refused" ||
      fail "Windows version $version: $OUT"
  else
    ! grep -qF "$NEEDS95" <<<"$OUT" && grep -q '^dialog open' <<<"$OUT" && pass "Windows version $version runs" ||
      fail "Windows version $version: $OUT"
  fi
done <<TABLE
win31|yes
0x80000A03|yes
win95|no
nt351|no
win10|no
TABLE

# The ANSI code page: under a double-byte one, a folder whose character
# hides a backslash as its trail byte is neither proposed nor taken, and
# names reach the host in UTF-8. U+30BD is 0x83 0x5C in code page 932,
# U+4E57 0x81 0x5C in 936; 0x83 0x41 is U+30A2 in 932.
mkdir -p "$WORK/temp"
BAD='text="The selected folder contains unsupported\ncharacters, please choose a different folder."'
while read -r cp hidden; do
  hidden=$(printf "\\u$hidden")
  mkdir -p "$WORK/tmp-$hidden"
  expect_status 0 env TMP="$WORK/tmp-$hidden" TEMP="$WORK/temp" \
    "$RUN" --code-page "$cp" --answer yes "$WORK/disk/Setup.exe" --do show:folder --do press:close || continue
  grep -qF "item id=106 text=\"$WORK/temp\"" <<<"$OUT" && pass "$cp: TMP with a hidden backslash passed over" ||
    fail "$cp: proposed folder: $OUT"
done <<TABLE
932 30bd
936 4e57
TABLE
expect_status 0 env TMP="$WORK/tmp-$(printf '\u30bd')" TEMP="$WORK/temp" \
  "$RUN" --answer yes "$WORK/disk/Setup.exe" --do show:folder --do press:close
grep -qF "item id=106 text=\"$WORK/tmp-?\"" <<<"$OUT" && pass "1252: the same TMP taken (U+30BD shows as ?)" ||
  fail "1252: proposed folder: $OUT"
folder="Z:${WORK//\//\\}"
expect_status 0 "$RUN" --code-page 932 --answer yes "$WORK/disk/Setup.exe" \
  --do "set:folder=$folder\\$(printf '\x83\x5c')" --do press:unzip \
  --do "set:folder=$folder\\$(printf '\x83\x41')" --do press:unzip --do press:close
grep -aqF "$BAD" <<<"$OUT" && [ -f "$WORK/$(printf '\u30a2')/a.txt" ] && [ ! -e "$WORK/$(printf '\u30bd')" ] &&
  pass "932: typed folders, refused and taken" || fail "932: typed folders: $OUT"

# The program's arguments are UTF-8 on the host and ANSI for the program:
# each is taken into its code page, and one that has no place there (or is
# no UTF-8 at all) is refused before the program starts.
# label | code page | folder under $WORK | exit status | what the folder holds, or the refusal
while IFS='|' read -r label cp name code want; do
  rm -rf "$WORK/$name"
  expect_status "$code" "$RUN" --code-page "$cp" --answer yes "$WORK/disk/Setup.exe" -- /AUTO "$folder\\$name" || continue
  if [ "$code" -eq 0 ]; then
    [ -f "$WORK/$name/$want" ] && pass "$label" || fail "$label: $(ls "$WORK"): $OUT"
  else
    grep -qF -- "$want" <<<"$OUT" && [ ! -e "$WORK/$name" ] && ! grep -q '^box' <<<"$OUT" && pass "$label" ||
      fail "$label: $OUT"
  fi
done <<TABLE
1252: an accented folder|1252|dé|0|a.txt
1252: a folder in Greek refused|1252|Ωμέγα|125|sfxrun: argument "Z:
932: a folder in Japanese|932|日本|0|a.txt
932: a folder in Greek refused|932|Ωμέγα|125|has a character that the code page 932 lacks
not UTF-8 refused|1252|$(printf 'd\xe9')|125|is not UTF-8
TABLE

# --password-file with the dialog: the password dialog gets the file's
# password and OK, so an unattended run unzips (a wrong one fails the check).
"$KSFX" build -o "$WORK/locked.exe" --stub "$STUB32" --password-file <(echo secret) "$WORK/in" >/dev/null
echo wrong >"$WORK/wrong"
echo secret >"$WORK/right"
while IFS='|' read -r file length code tree; do
  rm -rf "$WORK/unlocked"
  expect_status "$code" "$RUN" "$WORK/locked.exe" --password-file "$WORK/$file" -- /AUTO "$folder\\unlocked" || continue
  unzipped=no; [ -f "$WORK/unlocked/a.txt" ] && unzipped=yes
  grep -q "^password-file set:password text=($length characters) press:ok\$" <<<"$OUT" && [ "$unzipped" = "$tree" ] &&
    pass "--password-file $file with the dialog: $code" || fail "--password-file $file with the dialog: $OUT"
done <<TABLE
right|6|0|yes
wrong|5|2|no
TABLE

finish
