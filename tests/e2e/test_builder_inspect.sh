# kelvor-sfx inspect: the stub's own data (message pool, header strings) is
# checked whatever StubCrc says; the first message the user would see comes
# from running the image through the stub's own code, and so does the list
# of entries (the stub's walk and directory check with an entry visitor);
# --test unzips every entry with the stub's decoder and CRC test. Each
# damage below was missed or misnamed before.
source "$(dirname "$0")/builder_common.sh"
require_tools "$SFXRUN"

cd "$WORK"
mkdir -p src
seq 1 4000 > src/numbers.txt
printf 'hello\n' > src/hello.txt
"$KSFX" build -o good.exe --stub "$STUB32" --level 0 src > /dev/null
"$KSFX" build -o nocrc.exe --stub "$STUB32" --level 0 --no-checksum src > /dev/null
"$KSFX" build -o message.exe --stub "$STUB32" --message "Read me first" src > /dev/null
"$KSFX" build -o deflated.exe --stub "$STUB32" src > /dev/null
cp "$STUB32" bare.exe
printf 'pässwörd\n' > password
"$KSFX" build -o secret.exe --stub "$STUB32" --password-file password src > /dev/null

header=$(inspect_field good.exe header.offset)
archive=$(inspect_field good.exe header.archiveOffset)
pool=$(inspect_field good.exe checks.messagePool | sed -n 's/.* at offset \([0-9]*\))$/\1/p')
data=$("$PY" -c 'import sys; print(open(sys.argv[1], "rb").read().find(b"1\n2\n3\n"))' good.exe)   # numbers.txt's stored data
poke() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
poke32() { poke "$1" "$2" "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 & 255)) $(($3 >> 8 & 255)) $(($3 >> 16 & 255)) $(($3 >> 24)))"; }
[ -n "$pool" ] && [ -n "$data" ] || fail "set-up: pool at '$pool', data at '$data'"
cp nocrc.exe pool-nocrc.exe; poke pool-nocrc.exe $((pool + 200)) '\xff\xff\xff\xff'
cp good.exe pool-crc.exe; poke pool-crc.exe $((pool + 200)) '\xff\xff\xff\xff'
cp good.exe databyte.exe; poke databyte.exe "$data" '7'
cp nocrc.exe databyte-nocrc.exe; poke databyte-nocrc.exe "$data" '7'
for offset in 0 5 11 12; do cp good.exe "offset$offset.exe"; poke32 "offset$offset.exe" $((header + 12)) $offset; done
SIZE=$(stat -c %s good.exe)
# Data descriptors of 12 bytes (no signature) and of 16, each followed by
# another entry: the walk goes on where the next record is.
"$PY" - good.exe <<'PYEOF'
import sys
from zipcraft import Entry, archive, wrap
base = open(sys.argv[1], "rb").read()
for name, signed in (("descriptor12.exe", False), ("descriptor16.exe", True)):
    entries = [Entry("first.txt", b"one\n", flags=8, descriptor_signature=signed), Entry("second.txt", b"two\n")]
    open(name, "wb").write(wrap(base, archive(entries)))
PYEOF
cp good.exe offset-past.exe; poke32 offset-past.exe $((header + 12)) $((SIZE + 1))
# A local header that disagrees with the directory (its time): the stub
# refuses the archive before it writes anything.
cp good.exe mismatch.exe; poke mismatch.exe $((archive + 10)) '\x01'
# Archives the stub takes and a copy of its walk did not: one that ends with
# a ZIP64 end record (Python's zipfile writes one past 65,535 entries; the
# limit is lowered to get one for three), and a folder entry carrying data.
"$PY" - good.exe <<'PYEOF'
import io, sys, zipfile
from zipcraft import Entry, archive, wrap
base = open(sys.argv[1], "rb").read()
zipfile.ZIP_FILECOUNT_LIMIT = 2
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as z:
    for name in ("a.txt", "b/", "b/c.txt"):
        z.writestr(name, "" if name.endswith("/") else name * 3)
assert b"PK\x06\x06" in buffer.getvalue() and b"PK\x06\x07" in buffer.getvalue()
open("zip64end.exe", "wb").write(wrap(base, buffer.getvalue()))
entries = [Entry("folder/", b"data of a folder"), Entry("folder/file.txt", b"file\n")]
open("folderdata.exe", "wb").write(wrap(base, archive(entries)))
PYEOF

CORRUPT="Kelvor Self-Extractor header corrupt."
# IMAGE | OPTIONS | STATUS | FIELD=EXPECTED-PREFIX ...
while IFS='|' read -r image options status expectations; do
  [ -n "$image" ] || continue
  set +e
  "$KSFX" inspect --json $options "$image" > report.json 2> err.txt
  got=$?
  set -e
  bad=
  [ "$got" = "$status" ] || bad="status $got (stderr: $(cat err.txt))"
  for expectation in $expectations; do
    field=${expectation%%=*}
    want=$(eval "printf '%s' \"${expectation#*=}\"" | tr '_' ' ')
    value=$("$PY" -c 'import json, sys
v = json.load(open("report.json"))
try:
    for k in sys.argv[1].split("."): v = v[int(k)] if isinstance(v, list) else v[k]
except (KeyError, IndexError):
    v = "(missing)"
print(v)' "$field")
    [[ "$value" == "$want"* ]] || bad="$bad; $field is '$value', expected '$want...'"
  done
  [ -z "$bad" ] && pass "$image $options" || fail "$image $options:$bad"
done <<'TABLE'
good.exe||0|checks.messagePool=pass_(54_entries firstMessage=(none:_the_main_dialog)
good.exe|--test|0|checks.test=pass_(2_files_decoded firstMessage=(none:_the_main_dialog)
deflated.exe|--test|0|checks.test=pass_(2_files
message.exe||0|firstMessage=Read_me_first
bare.exe||2|checks.complete=FAIL firstMessage=This_is_an_incomplete_self-extractor;
pool-nocrc.exe||2|checks.checksum=skipped checks.messagePool=FAIL firstMessage=$CORRUPT
pool-crc.exe||2|checks.checksum=FAIL checks.messagePool=FAIL firstMessage=$CORRUPT
databyte-nocrc.exe||0|checks.walk=pass
databyte-nocrc.exe|--test|2|checks.test=FAIL:_ZIP_damaged:_file_numbers.txt:_Bad_CRC_af864070_(should_be_35a7b81d).__Possible_cause:_file_transfer_error._(entry_
databyte.exe|--test|2|checks.checksum=pass checks.test=FAIL:_ZIP_damaged
secret.exe|--test|2|checks.test=FAIL:_No_password_specified
secret.exe|--test --password-file password|0|checks.test=pass_(2_files
descriptor12.exe|--test|0|checks.walk=pass checks.test=pass_(2_files entries.0.descriptorSize=12 entries.1.descriptor=False
descriptor16.exe|--test|0|checks.walk=pass checks.test=pass_(2_files entries.0.descriptorSize=16
mismatch.exe||2|checks.walk=FAIL:_Zip_file_is_damaged,_truncated,_or_has_been_changed_since_it_was_created. ok=False
zip64end.exe|--test|0|checks.walk=pass_(3_entries) entries.1.type=folder entries.2.name=b/c.txt checks.test=pass_(2_files
folderdata.exe|--test|0|checks.walk=pass_(2_entries) entries.0.type=folder entries.0.compressedSize=16 checks.test=pass_(1_files
offset0.exe||2|checks.checksum=FAIL:_ArchiveOffset_0_is_too_small firstMessage=$CORRUPT
offset5.exe||2|checks.checksum=FAIL:_ArchiveOffset_5_is_too_small firstMessage=$CORRUPT
offset11.exe||2|checks.checksum=FAIL:_ArchiveOffset_11_is_too_small firstMessage=$CORRUPT
offset12.exe||2|checks.checksum=FAIL:_no_header_in_front firstMessage=$CORRUPT
offset-past.exe||2|checks.checksum=FAIL:_ArchiveOffset_$((SIZE+1))_lies_past_the_end firstMessage=$CORRUPT
TABLE

# The stub itself takes the two archives that inspect now lists.
for image in zip64end folderdata; do
  rm -rf out; mkdir out
  [[ "$("$SFXRUN" $image.exe --extract-to out)" == *"extract answer=0"* ]] && pass "$image: the stub unzips it" ||
    fail "$image: the stub refuses it"
done

# A 200 MB image (a stored entry of zeros, sparse) is inspected in pieces:
# the peak memory stays far below the image's size.
"$PY" - good.exe big.exe <<'PYEOF'
import struct, sys, zlib
from zipcraft import Entry, end_record, find_header, SFXH_ARCHIVE_OFFSET, SFXH_END_RECORD_OFFSET, SFXH_STUB_CRC
SIZE = 200 << 20
image = bytearray(open(sys.argv[1], "rb").read())
header = find_header(image)
start = struct.unpack_from("<I", image, header + SFXH_ARCHIVE_OFFSET)[0]
crc, zeros = 0, bytes(1 << 20)
for _ in range(SIZE >> 20):
    crc = zlib.crc32(zeros, crc)
entry = Entry("zeros.bin", crc=crc, csize=SIZE, usize=SIZE)
local = entry.local()                         # header and name: no data given
central = entry.central(0)
end_at = len(local) + SIZE + len(central)
struct.pack_into("<I", image, header + SFXH_STUB_CRC, 0)
struct.pack_into("<I", image, header + SFXH_END_RECORD_OFFSET, start + end_at)
with open(sys.argv[2], "wb") as f:
    f.write(image[:start] + local)
    f.seek(SIZE, 1)                           # the data: a hole of zeros
    f.write(central + end_record(1, len(central), len(local) + SIZE))
PYEOF
# Measured against a small image's peak, so that what a sanitizer build
# reserves for itself does not count.
/usr/bin/time -f %M -o base.txt "$KSFX" inspect --json good.exe > /dev/null
/usr/bin/time -f %M -o peak.txt "$KSFX" inspect --json big.exe > big.json
base=$(cat base.txt) peak=$(cat peak.txt)
"$PY" -c 'import json, sys
r = json.load(open("big.json"))
assert r["ok"] and r["size"] > 200 << 20, r["checks"]
assert [e["uncompressedSize"] for e in r["entries"]] == [200 << 20], r["entries"]' &&
  [ $((peak - base)) -lt 65536 ] && pass "200 MB image inspected in $peak KiB (a small one: $base KiB)" ||
  fail "200 MB image: peak $peak KiB, a small one's $base KiB"

# The text report names the first message too.
report=$("$KSFX" inspect message.exe)
grep -q '^first message    Read me first$' <<<"$report" && pass "text report: first message" || fail "text report"

finish
