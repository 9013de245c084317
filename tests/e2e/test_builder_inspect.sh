# kelvor-sfx inspect: the stub's own data (message pool, header strings) is
# checked whatever StubCrc says; the first message the user would see comes
# from running the image through the stub's own code; --test unzips every
# entry with the stub's decoder and CRC test. Each damage below was missed
# or misnamed before.
source "$(dirname "$0")/builder_common.sh"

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
for k in sys.argv[1].split("."): v = v[k]
print(v)' "$field")
    [[ "$value" == "$want"* ]] || bad="$bad; $field is '$value', expected '$want...'"
  done
  [ -z "$bad" ] && pass "$image $options" || fail "$image $options:$bad"
done <<'TABLE'
good.exe||0|checks.messagePool=pass_(53_entries firstMessage=(none:_the_main_dialog)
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
descriptor12.exe|--test|0|checks.walk=pass checks.test=pass_(2_files
descriptor16.exe|--test|0|checks.walk=pass checks.test=pass_(2_files
offset0.exe||2|checks.checksum=FAIL:_ArchiveOffset_0_is_too_small firstMessage=$CORRUPT
offset5.exe||2|checks.checksum=FAIL:_ArchiveOffset_5_is_too_small firstMessage=$CORRUPT
offset11.exe||2|checks.checksum=FAIL:_ArchiveOffset_11_is_too_small firstMessage=$CORRUPT
offset12.exe||2|checks.checksum=FAIL:_no_header_in_front firstMessage=$CORRUPT
offset-past.exe||2|checks.checksum=FAIL:_ArchiveOffset_$((SIZE+1))_lies_past_the_end firstMessage=$CORRUPT
TABLE

# The text report names the first message too.
report=$("$KSFX" inspect message.exe)
grep -q '^first message    Read me first$' <<<"$report" && pass "text report: first message" || fail "text report"

finish
