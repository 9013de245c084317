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
# The marker of a set made for spanning that fitted on one disk, in front
# of streamed entries: no prefix.
{ printf 'PK00'; cat streamed.zip; } > marked-streamed.zip
# One byte of a stored entry's data changed: its CRC no longer matches; one
# byte of a deflated entry's data changed: its stream is broken.
(cd src && zip -q -0 -X "$WORK/badcrc.zip" numbers.txt)
printf 'X' | dd of=badcrc.zip bs=1 seek=100 conv=notrunc status=none
(cd src && zip -q -X "$WORK/baddeflate.zip" numbers.txt)
printf '\377' | dd of=baddeflate.zip bs=1 seek=60 conv=notrunc status=none
# Names that Windows takes for one, and entries the stub cannot unpack.
"$PY" - <<'PYEOF'
import zipfile
with zipfile.ZipFile("merged.zip", "w") as z:
    z.writestr("readme", b"one\n")
    z.writestr("README.", b"two\n")
with zipfile.ZipFile("bzip2.zip", "w", zipfile.ZIP_BZIP2) as z:
    z.writestr("packed.txt", b"bzip2 " * 100)
PYEOF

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
# A spanning marker in front of them is no prefix.
for source in streamed.zip marked-streamed.zip; do
  if report=$("$KSFX" build -o ok.exe --stub "$STUB32" --zip-as-is "$source" 2> streamed-note.txt); then
    [ "$report" = "ok.exe: $(stat -c %s ok.exe) bytes, 2 entries" ] && pass "$source taken: $report" || fail "$source report: $report"
  else
    fail "$source refused: $(cat streamed-note.txt)"
  fi
done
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
junk.zip|^|Zip file is damaged|
TABLE

# Refused before the stub runs, by the checks that --from-zip makes: what
# the stub cannot unpack, names Windows merges, and damaged data named for
# what it is (the stub would show the CRC-32 of what came out before the damage).
while IFS='|' read -r source expected; do
  set +e
  message=$("$KSFX" build -o bad.exe --stub "$STUB32" --zip-as-is "$source" 2>&1)
  status=$?
  set -e
  if [ $status = 1 ] && [[ "$message" == "kelvor-sfx: "*"$expected"* ]] && [ ! -e bad.exe ] && [ ! -e bad.exe.part ]; then
    pass "refused $source: $expected"
  else
    fail "$source: status $status: $message"
  fi
done <<'TABLE'
badcrc.zip|entry "numbers.txt" of badcrc.zip is damaged: its data gives CRC-32 780b1478, the archive says 2d054fe3
baddeflate.zip|entry "numbers.txt" of baddeflate.zip is damaged: its Deflate data is invalid at byte
merged.zip|entries "readme" and "README." of merged.zip would have the same name
bzip2.zip|entry "packed.txt" of bzip2.zip uses compression method 12
TABLE

# What zip writes into a pipe (a ZIP64 field and 8-byte sizes behind the
# data) goes in as it is.
"$KSFX" build -o piped.exe --stub "$STUB32" --zip-as-is piped.zip > /dev/null
rm -rf piped-out
"$SFXRUN" piped.exe --extract-to piped-out > /dev/null
[ "$(cat piped-out/-)" = piped ] && pass "piped.zip (ZIP64 field) taken as it is" || fail "piped.zip"

# Beyond 65535 entries the count comes from the ZIP64 end record.
"$PY" - <<'PYEOF'
import zipfile
with zipfile.ZipFile("many.zip", "w") as z:
    for i in range(65540):
        z.writestr("d%02d/f%d" % (i % 64, i), b"")
PYEOF
report=$("$KSFX" build -o many.exe --stub "$STUB32" --zip-as-is many.zip)
[ "$report" = "many.exe: $(stat -c %s many.exe) bytes, 65540 entries" ] && pass "65540 entries counted" || fail "many.zip: $report"

finish
