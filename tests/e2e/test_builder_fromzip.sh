# kelvor-sfx build --from-zip on archives made by other tools and on hostile
# ones: streamed entries, a prefix in front of the archive and a split set
# that fitted on one disk are converted; archives whose offsets or sizes
# would wrap a reader's sums are refused with a message (the AddressSanitizer
# build of this test shows any read out of bounds).
source "$(dirname "$0")/builder_common.sh"

cd "$WORK"
mkdir -p src/sub
seq 1 3000 > src/numbers.txt
printf 'hello\n' > src/sub/hello.txt
head -c 150000 /dev/urandom > src/random.bin

# Archives the reader must take: the tree comes out unchanged and the
# builder reports the number of entries it copied.
(cd src && zip -qr -X "$WORK/plain.zip" .)
(cd src && zip -qr -X -fd "$WORK/streamed.zip" .)                 # bit 3, zero sizes in the local headers
(cd src && zip -qr -X -s 1m "$WORK/onepart.zip" .)                # split marker in front
{ head -c 1024 /dev/urandom; cat plain.zip; } > prefixed.zip      # 1 KB prefix, offsets not adjusted
cp prefixed.zip adjusted.zip; zip -qA adjusted.zip                # prefix, offsets adjusted
printf 'piped\n' | zip -q - - > piped.zip                          # ZIP64 records, end record not saturated
"$KSFX" build -o older.exe --stub "$STUB32" src > /dev/null       # an older self-extractor
cp older.exe older-sfx.zip
"$PY" - streamed-py.zip <<'PYEOF'
import os, sys, time, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name in ("numbers.txt", "sub/hello.txt", "random.bin"):
        info = zipfile.ZipInfo(name, time.localtime(os.path.getmtime("src/" + name))[:6])
        info.compress_type = zipfile.ZIP_DEFLATED
        with open("src/" + name, "rb") as f, z.open(info, "w") as out:   # written streamed
            out.write(f.read())
PYEOF
entries=$(unzip -Z1 plain.zip | wc -l)
while read -r source count; do
  [ -n "$source" ] || continue
  rm -rf out; mkdir out
  if ! report=$("$KSFX" build -o fz.exe --stub "$STUB32" --from-zip "$source" 2>&1); then
    fail "$source: $report"; continue
  fi
  [[ "$report" == *", $count entries" ]] || fail "$source: report '$report', expected $count entries"
  (cd out && unzip -q ../fz.exe) && same_tree src out any && [ "$(inspect_field fz.exe ok)" = True ] \
    && pass "from-zip takes $source ($count entries)" || fail "$source: extracted tree or inspect"
done <<TABLE
plain.zip $entries
streamed.zip $entries
onepart.zip $entries
prefixed.zip $entries
adjusted.zip $entries
older-sfx.zip $entries
streamed-py.zip 3
TABLE
rm -rf out; mkdir out
"$KSFX" build -o fz.exe --stub "$STUB32" --from-zip piped.zip > /dev/null && (cd out && unzip -q ../fz.exe) &&
  [ "$(cat out/-)" = piped ] && pass "from-zip takes piped.zip (ZIP64 records)" || fail "piped.zip"

# Refused, with the reason; never a crash or a read out of bounds.
"$PY" "$HERE/hostile_zip.py" "$WORK" > /dev/null
(cd src && zip -qr -X -s 64k "$WORK/split.zip" .)
(cd src && zip -q -X "$WORK/baddeflate.zip" numbers.txt)
printf '\377' | dd of=baddeflate.zip bs=1 seek=60 conv=notrunc status=none
while IFS='|' read -r source expected; do
  [ -n "$source" ] || continue
  set +e
  message=$("$KSFX" build -o bad.exe --stub "$STUB32" --from-zip "$source" 2>&1)
  status=$?
  set -e
  if [ $status = 1 ] && [[ "$message" == "kelvor-sfx: "*"$expected"* ]] && [ ! -e bad.exe ]; then
    pass "refused $source: $expected"
  else
    fail "$source: status $status: $message"
  fi
done <<'TABLE'
zip64-locator-near-2^64.zip|damaged
zip64-locator-near-2^64-after-entry.zip|damaged
zip64-local-offset-near-2^64.zip|its local header is missing
zip64-local-offset-minus-30.zip|its local header is missing
zip64-directory-wraps.zip|the central directory lies outside the file
zip64-count-huge.zip|damaged central directory
directory-offset-2^32-1.zip|the central directory lies outside the file
local-name-past-end.zip|its local header is cut short
data-size-near-2^32.zip|its data runs past the end of the file
split.zip|split archive; join its parts
zip64-entry-5GiB.zip|entry "big.bin" of zip64-entry-5GiB.zip is damaged: it unpacks to 8 bytes, the archive says 5368709120
zip64-entry-4GiB-1.zip|entry "big.bin" of zip64-entry-4GiB-1.zip is damaged: it unpacks to 8 bytes, the archive says 4294967295
dotdot.zip|entry "../evil.txt" of dotdot.zip names a device
baddeflate.zip|entry "numbers.txt" of baddeflate.zip is damaged: its Deflate data is invalid at byte
TABLE

finish
