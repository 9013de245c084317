# kelvor-sfx build --zip-as-is: the finished image is unzipped once by the
# stub's own code (on the headless platform, into a scratch folder), and an
# archive that the stub would refuse is refused by the builder, naming the
# entry and what the user would see, and saying when --from-zip converts it.
source "$(dirname "$0")/builder_common.sh"

cd "$WORK"
mkdir -p src/sub
seq 1 3000 > src/numbers.txt
printf 'hello\n' > src/sub/hello.txt
head -c 70000 /dev/urandom > src/random.bin
(cd src && zip -qr -X "$WORK/plain.zip" .)
(cd src && zip -q -X -fd "$WORK/streamed.zip" numbers.txt sub/hello.txt)
(cd src && zip -qr -X -s 1m "$WORK/onepart.zip" .)
(cd src && zip -qr -X -P secret "$WORK/encrypted.zip" .)
{ head -c 1024 /dev/zero; cat plain.zip; } > prefixed.zip
printf 'piped\n' | zip -q - - > piped.zip
"$KSFX" build -o older.exe --stub "$STUB32" src > /dev/null
cp older.exe older-sfx.zip
head -c 100 /dev/urandom > junk.zip
# One byte of a stored entry's data changed: its CRC no longer matches.
(cd src && zip -q -0 -X "$WORK/badcrc.zip" numbers.txt)
printf 'X' | dd of=badcrc.zip bs=1 seek=100 conv=notrunc status=none

# Accepted: the report counts the archive's entries; the image unzips.
for source in plain.zip encrypted.zip; do
  if report=$("$KSFX" build -o ok.exe --stub "$STUB32" --zip-as-is "$source" 2> note.txt); then
    [ "$report" = "ok.exe: $(stat -c %s ok.exe) bytes, 4 entries" ] && pass "$source taken: $report" || fail "$source report: $report"
  else
    fail "$source refused: $(cat note.txt)"
  fi
done
# Streamed entries (no sizes in their local headers) take them from the
# central directory.
if report=$("$KSFX" build -o ok.exe --stub "$STUB32" --zip-as-is streamed.zip 2> streamed-note.txt); then
  [ "$report" = "ok.exe: $(stat -c %s ok.exe) bytes, 2 entries" ] && pass "streamed.zip taken: $report" || fail "streamed.zip report: $report"
else
  fail "streamed.zip refused: $(cat streamed-note.txt)"
fi
grep -q 'entry ".*" is encrypted; it and the entries behind it were not test-unzipped' note.txt \
  && pass "encrypted entries are noted as untested" || fail "note: $(cat note.txt)"

# Refused: ENTRY names where the stub stops ("^" for before the first
# entry), TEXT what it would show, HINT what the builder adds.
while IFS='|' read -r source entry text hint; do
  [ -n "$source" ] || continue
  set +e
  message=$("$KSFX" build -o bad.exe --stub "$STUB32" --zip-as-is "$source" 2>&1)
  status=$?
  set -e
  where="at entry \"$entry\""
  [ "$entry" = ^ ] && where="before its first entry"
  if [ $status = 1 ] && [[ "$message" == *"$source cannot be unzipped by the self-extractor as it is: $where"* ]] \
     && [[ "$message" == *"$text"* ]] && [[ "$message" == *"$hint"* ]] && [ ! -e bad.exe ] && [ ! -e bad.exe.part ]; then
    pass "refused $source: $where"
  else
    fail "$source: status $status: $message"
  fi
done <<'TABLE'
onepart.zip|^|Invalid ZIP header|it is a split archive (it begins with the split marker): --from-zip converts it
prefixed.zip|^|Invalid ZIP header|1024 bytes lie in front of its first entry: --from-zip converts it
older-sfx.zip|^|Invalid ZIP header|bytes lie in front of its first entry: --from-zip converts it
piped.zip|-||entry "-": its local header gives its sizes only in a ZIP64 field: --from-zip converts it
junk.zip|^|Zip file is damaged|
badcrc.zip|numbers.txt|Bad CRC|
TABLE

finish
