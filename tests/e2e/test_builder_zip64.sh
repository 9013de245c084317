# ZIP64 records where they are needed: a tree of 70,000 tiny files takes a
# ZIP64 end record (the end record's 16-bit count says 0xFFFF), and the image
# still passes inspect --test and unpacks byte for byte. An entry of 5 GiB
# copied from an archive (encrypted, so its data is copied unchecked: a few
# bytes stand in for it) gets a local ZIP64 field with both sizes and a
# central one with the uncompressed size alone, which other readers list.
# An image of 4 GiB or more is made with a warning: Windows does not start a
# program file that large (the one such image here is a 4 GiB stored entry
# of zeros carried as it is; the others are in bench/zip64-images.sh).
source "$(dirname "$0")/builder_common.sh"
require_tools "$SFXRUN"
cd "$WORK"

"$PY" - <<'PYEOF'
import os
for i in range(70000):
    folder = "tree/d%03d" % (i % 100)
    if i < 100:
        os.makedirs(folder)
    with open("%s/f%05d.txt" % (folder, i), "w") as f:
        f.write("%d\n" % i)
PYEOF
report=$("$KSFX" build -o many.exe --stub "$STUB32" --level 1 tree)
[ "$report" = "many.exe: $(stat -c %s many.exe) bytes, 70100 entries" ] \
  && pass "70,000 files and 100 folders built" || fail "build: $report"
"$PY" - <<'PYEOF' && pass "ZIP64 end record, locator and saturated count" || fail "end records"
import struct, sys
data = open("many.exe", "rb").read()
end = data.rindex(b"PK\x05\x06")
count = struct.unpack_from("<H", data, end + 10)[0]
z64 = end - 20 - 56
ok = (data[end - 20:end - 16] == b"PK\x06\x07" and data[z64:z64 + 4] == b"PK\x06\x06"
      and count == 0xFFFF and struct.unpack_from("<Q", data, z64 + 32)[0] == 70100)
sys.exit(0 if ok else 1)
PYEOF
"$KSFX" inspect --test many.exe > inspect.txt && pass "inspect --test passes" || fail "inspect --test: $(tail -3 inspect.txt)"
transcript=$("$SFXRUN" many.exe --extract-to "$WORK/out")
[ "$transcript" = "extract answer=0 files=70000" ] && pass "sfxrun extracts 70,000 files" \
  || fail "sfxrun: $transcript"
diff -r tree out > /dev/null && pass "extracted tree byte-exact" || fail "extracted tree differs"

"$PY" - <<'PYEOF'
from zipcraft import Entry
from hostile_zip import zip64_entry
entry = Entry("big.bin", data=b"s" * 20, flags=1, method=8, crc=0x12345678)
open("five.zip", "wb").write(zip64_entry(entry, 5 << 30))
PYEOF
"$KSFX" build -o five.exe --stub "$STUB32" --from-zip five.zip > /dev/null && pass "5 GiB entry copied" \
  || fail "5 GiB entry refused"
"$PY" - <<'PYEOF' && pass "local ZIP64 field with both sizes, central with the saturated one" \
  || fail "ZIP64 fields of the 5 GiB entry"
import struct, sys, zipfile
data = open("five.exe", "rb").read()
local = data.index(b"PK\x03\x04")
version, csize, usize, nlen, xlen = struct.unpack_from("<H12xII2H", data, local + 4)
extra = data[local + 30 + nlen:local + 30 + nlen + xlen]
central = data.index(b"PK\x01\x02")
cneed, ccsize, cusize, cnlen, cxlen, coffset = struct.unpack_from("<2xH12xII2H10xI", data, central + 4)
cextra = data[central + 46 + cnlen:central + 46 + cnlen + cxlen]
info = zipfile.ZipFile("five.exe").infolist()[0]
ok = (version == 45 and csize == usize == 0xFFFFFFFF
      and extra[:20] == struct.pack("<HHQQ", 1, 16, 5 << 30, 20)
      and cneed == 45 and ccsize == 20 and cusize == 0xFFFFFFFF and coffset < 0xFFFFFFFF
      and cextra[:12] == struct.pack("<HHQ", 1, 8, 5 << 30)
      and (info.file_size, info.compress_size) == (5 << 30, 20))
sys.exit(0 if ok else 1)
PYEOF
if command -v 7z > /dev/null && command -v bsdtar > /dev/null; then
  [[ "$(7z l -tzip five.exe)" == *" 5368709120 "*" big.bin"* ]] && pass "7z lists the 5 GiB entry" \
    || fail "7z l: $(7z l -tzip five.exe | tail -5)"
  [[ "$(bsdtar -tvf five.exe)" == *" 5368709120 "*" big.bin" ]] && pass "bsdtar lists the 5 GiB entry" \
    || fail "bsdtar -t: $(bsdtar -tvf five.exe 2>&1)"
fi

# A hole of 4 GiB of zeros in a stored entry: the archive takes no disk, the
# image written from it 4 GiB (removed at once).
"$PY" - <<'PYEOF'
import struct, zlib
size, crc, zeros, name = 4 << 30, 0, bytes(1 << 20), b"four.bin"
for _ in range(size >> 20):
    crc = zlib.crc32(zeros, crc)
extra = struct.pack("<HHQQ", 1, 16, size, size)
local = b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 45, 0, 0, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                                     len(name), len(extra)) + name + extra
central = b"PK\x01\x02" + struct.pack("<HHHHHHIIIHHHHHII", 45, 45, 0, 0, 0, 0x21, crc, 0xFFFFFFFF,
                                       0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0,
                                       0) + name + extra
at = len(local) + size
end64 = b"PK\x06\x06" + struct.pack("<QHHIIQQQQ", 44, 45, 45, 0, 0, 1, 1, len(central), at)
locator = b"PK\x06\x07" + struct.pack("<IQI", 0, at + len(central), 1)
end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central), 0xFFFFFFFF, 0)
with open("four.zip", "wb") as f:
    f.write(local)
    f.seek(size, 1)
    f.write(central + end64 + locator + end)
PYEOF
"$KSFX" build -o four.exe --stub "$STUB32" --zip-as-is four.zip > /dev/null 2> four.err \
  && grep -q "four.exe is 4 GiB or larger: Windows does not start a program file of that size" \
    four.err && pass "an image of 4 GiB or more is made with a warning" \
  || fail "4 GiB image: $(cat four.err)"
rm -f four.exe four.zip
"$KSFX" build -o small.exe --stub "$STUB32" tree/d000 > /dev/null 2> small.err \
  && ! grep -q "4 GiB" small.err && pass "no warning for a small image" || fail "small image warned"
finish
