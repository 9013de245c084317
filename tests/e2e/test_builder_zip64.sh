# ZIP64 records where they are needed: a tree of 70,000 tiny files takes a
# ZIP64 end record (the end record's 16-bit count says 0xFFFF), and the image
# still passes inspect --test and unpacks byte for byte.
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
finish
