# kelvor-sfx build on real trees: links, FIFOs and exclusions; files larger
# than what is compressed in one piece; the progress line; reproducible
# images under SOURCE_DATE_EPOCH; the image written executable.
source "$(dirname "$0")/builder_common.sh"
cd "$WORK"

# entries IMAGE: the image's entry names, one a line, as Python's zipfile reads them.
entries() { "$PY" -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$1"; }

# --- What the walk takes, skips and refuses --------------------------------
mkdir -p tree/real/sub tree/.git tree/doc
echo a > tree/real/a.txt; echo b > tree/real/sub/b.tmp; echo c > tree/doc/c.tmp; echo g > tree/.git/HEAD
ln -s real tree/linked                 # a link to a folder
ln -s real/a.txt tree/a-link.txt       # a link to a file
ln -s nowhere tree/broken              # a broken link
ln -s .. tree/real/up                  # a link back to a folder that holds it
mkfifo tree/fifo

# expected entries (space separated, sorted) | warnings that must show | options
while IFS='|' read -r want warned options; do
  [ -n "$want" ] || continue
  set +e
  message=$(eval "\"$KSFX\" build -o walk.exe --stub \"$STUB32\" $options tree" 2>&1 >/dev/null); status=$?
  set -e
  got=$(entries walk.exe 2>/dev/null | sort | tr '\n' ' ' | sed 's/ $//')
  missing=
  for w in $warned; do [[ "$message" == *"$w"* ]] || missing="$missing $w"; done
  if [ $status -eq 0 ] && [ "$got" = "$want" ] && [ -z "$missing" ]; then pass "walk: ${options:-defaults}"
  else fail "walk: ${options:-defaults}: status $status, entries [$got], lacking warnings [$missing]: $message"; fi
done <<'TABLE'
.git/ .git/HEAD a-link.txt doc/ doc/c.tmp linked/ linked/a.txt linked/sub/ linked/sub/b.tmp real/ real/a.txt real/sub/ real/sub/b.tmp|tree/broken tree/fifo tree/real/up tree/linked/up|
.git/ .git/HEAD doc/ doc/c.tmp real/ real/a.txt real/sub/ real/sub/b.tmp|tree/a-link.txt tree/linked tree/broken tree/real/up|--no-follow-symlinks
a-link.txt doc/ linked/ linked/a.txt linked/sub/ real/ real/a.txt real/sub/|tree/broken|--exclude .git --exclude '*.tmp'
.git/ .git/HEAD a-link.txt doc/ linked/ linked/a.txt linked/sub/ linked/sub/b.tmp real/ real/a.txt real/sub/ real/sub/b.tmp|tree/fifo|--exclude 'doc/*.tmp' --exclude=broken
TABLE

# Names that Windows takes for one are refused, naming both: case alone,
# and the dots and blanks that Windows drops at the end of a file's or a
# folder's name. Files (';'-separated) | the two paths the message names
while IFS='|' read -r files named; do
  rm -rf clash clash.exe
  IFS=';' read -ra list <<<"$files"
  for f in "${list[@]}"; do mkdir -p "clash/$(dirname "$f")"; echo "$f" > "clash/$f"; done
  set +e; message=$("$KSFX" build -o clash.exe --stub "$STUB32" clash 2>&1); status=$?; set -e
  IFS=';' read -ra both <<<"$named"
  if [ $status -ne 0 ] && [[ "$message" == *"clash/${both[0]} "* && "$message" == *"clash/${both[1]} "* ]] &&
     [[ "$message" == *"would have the same name"* ]] && [ ! -e clash.exe ]; then
    pass "clash refused: $files"
  else
    fail "clash $files: status $status: $message"
  fi
done <<'TABLE'
Sub/Read.me;Sub/READ.ME|Sub/READ.ME;Sub/Read.me
readme;readme.;readme |readme ;readme
notes.txt;notes.txt. . |notes.txt;notes.txt. .
docs/a.txt;docs./b.txt|docs;docs.
Docs/a.txt;DOCS /b.txt|DOCS ;Docs
TABLE

# Built into the folder that it packs, the builder leaves its output (and a
# .part that an interrupted build left) out of the archive.
mkdir -p self; echo a > self/a.txt
"$KSFX" build -o self/out.exe --stub "$STUB32" self > /dev/null
: > self/out.exe.part
report=$("$KSFX" build -o "$WORK/self/out.exe" --stub "$STUB32" self)
[ "$(entries self/out.exe)" = a.txt ] && [[ "$report" == *", 1 entries" ]] && [ ! -e self/out.exe.part ] &&
  pass "the output is not packed into itself" || fail "built into its input: $report: $(entries self/out.exe | tr '\n' ' ')"

# --- Files beyond one piece: compressed as a stream, stored when that is smaller ---
mkdir -p big/folder
"$PY" -c 'import sys; sys.stdout.write("".join("line %d of a long text\n" % (i % 5000) for i in range(400000)))' > big/text.txt
head -c 5000000 /dev/urandom > big/folder/random.bin
echo small > big/folder/small.txt
touch -d '2011-06-07 08:09:10' big/text.txt
printf 'secret\n' > password
while IFS='|' read -r label options; do
  [ -n "$label" ] || continue
  eval "\"$KSFX\" build -o big.exe --stub \"$STUB32\" $options big" > /dev/null
  extra=; [[ "$options" == *password* ]] && extra="-P secret"
  rm -rf out; mkdir out
  if unzip -tq $extra big.exe > unzip.log 2>&1 && (cd out && unzip -q $extra ../big.exe) && same_tree big out 1252 down &&
     "$KSFX" inspect --test ${extra:+--password-file password} big.exe > /dev/null; then pass "large files: $label"
  else fail "large files: $label: $(cat unzip.log)"; fi
done <<'TABLE'
deflated|
stored|--level 0
descriptors|--descriptors
encrypted|--password-file password --encryption zipcrypto
encrypted with descriptors|--password-file password --encryption zipcrypto --descriptors
TABLE
"$KSFX" build -o big.exe --stub "$STUB32" big > /dev/null
"$PY" - big.exe <<'PYEOF' && pass "the random file is stored, the text deflated" || fail "methods of the large files"
import sys, zipfile
info = {i.filename: i for i in zipfile.ZipFile(sys.argv[1]).infolist()}
assert info["folder/random.bin"].compress_type == zipfile.ZIP_STORED, info["folder/random.bin"]
assert info["text.txt"].compress_type == zipfile.ZIP_DEFLATED and info["text.txt"].compress_size < 1000000
PYEOF

# --- The image is executable; the progress line only on a terminal ---------
(umask 022; "$KSFX" build -o mode.exe --stub "$STUB32" big > /dev/null)
[ "$(stat -c %a mode.exe)" = 755 ] && pass "image written with mode 755" || fail "mode $(stat -c %a mode.exe)"
"$KSFX" build -o quiet.exe --stub "$STUB32" big 2> stderr.log > /dev/null
[ ! -s stderr.log ] && pass "no progress line when not on a terminal" || fail "progress off a terminal: $(cat stderr.log)"
script -qec "\"$KSFX\" build -o tty.exe --stub \"$STUB32\" big" /dev/null > tty.log
grep -q '3/3 files, .* of .*/s' tty.log && pass "progress line on a terminal" || fail "progress on a terminal: $(cat -v tty.log)"
script -qec "\"$KSFX\" build -o tty.exe --stub \"$STUB32\" --quiet big" /dev/null > tty.log
! grep -q 'files, ' tty.log && pass "--quiet shows no progress line" || fail "--quiet: $(cat -v tty.log)"

# --- Reproducible images ----------------------------------------------------
# Two copies of one tree with different times (both after the epoch) give
# the same bytes under SOURCE_DATE_EPOCH, whatever the builder's time zone.
mkdir -p one/sub; echo one > one/sub/file.txt; seq 1 3000 > one/numbers.txt
cp -r one two
find one -exec touch -d '2024-03-04 05:06:07' {} +
find two -exec touch -d '2025-08-09 10:11:12' {} +
TZ=XST-3 SOURCE_DATE_EPOCH=1700000000 "$KSFX" build -o one.exe --stub "$STUB32" one > /dev/null
TZ=Asia/Tokyo SOURCE_DATE_EPOCH=1700000000 "$KSFX" build -o two.exe --stub "$STUB32" two > /dev/null
cmp -s one.exe two.exe && pass "two copies give the same image under SOURCE_DATE_EPOCH" || fail "SOURCE_DATE_EPOCH images differ"
"$KSFX" build -o one.exe --stub "$STUB32" one > /dev/null
"$KSFX" build -o two.exe --stub "$STUB32" two > /dev/null
cmp -s one.exe two.exe && fail "images of different times agree without SOURCE_DATE_EPOCH" || pass "without it, the times show"

# The clamped time (2023-11-14 22:13:20 UTC) in UTC by default, in the zone of --timezone.
while IFS='|' read -r zone want; do
  [ -n "$want" ] || continue
  SOURCE_DATE_EPOCH=1700000000 "$KSFX" build -o zone.exe --stub "$STUB32" $zone one > /dev/null
  got=$("$PY" -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).getinfo("numbers.txt").date_time)' zone.exe)
  [ "$got" = "$want" ] && pass "DOS time ${zone:-in UTC}" || fail "DOS time ${zone:-default}: $got"
done <<'TABLE'
|(2023, 11, 14, 22, 13, 20)
--timezone XST-3|(2023, 11, 15, 1, 13, 20)
--timezone Asia/Tokyo|(2023, 11, 15, 7, 13, 20)
TABLE
set +e; message=$("$KSFX" build -o bad.exe --stub "$STUB32" --timezone Europe/Berln one 2>&1); status=$?; set -e
[ $status -ne 0 ] && [[ "$message" == *"no such time zone"* ]] && pass "a misspelt --timezone is refused" || fail "--timezone Europe/Berln: $message"
set +e; message=$(SOURCE_DATE_EPOCH=soon "$KSFX" build -o bad.exe --stub "$STUB32" one 2>&1); status=$?; set -e
[ $status -ne 0 ] && [[ "$message" == *SOURCE_DATE_EPOCH* ]] && pass "a malformed SOURCE_DATE_EPOCH is refused" || fail "SOURCE_DATE_EPOCH=soon: $message"

finish
