# kelvor-sfx: the image around the stub, checked by an independent PE reader
# (pefile) and an independent reading of the header; inspect's verdicts on
# good, damaged and signed images.
source "$(dirname "$0")/builder_common.sh"

mkdir -p "$WORK/src/folder"
echo "content" > "$WORK/src/folder/file.txt"
seq 1 5000 > "$WORK/src/numbers.txt"
head -c 300000 /dev/urandom > "$WORK/src/random.bin"     # a payload of many pages

# check_image STUB IMAGE: PE layout and header, independently of the builder.
check_image() {
  "$PY" - "$1" "$2" <<'PYEOF'
import struct, sys, zlib, pefile
from zipcraft import find_header
stub_path, image_path = sys.argv[1:3]
stub, image = pefile.PE(stub_path), pefile.PE(image_path)
data = open(image_path, "rb").read()
oh, s_oh = image.OPTIONAL_HEADER, stub.OPTIONAL_HEADER
last = image.sections[-1]
assert image.FILE_HEADER.NumberOfSections == stub.FILE_HEADER.NumberOfSections + 1
assert [s.Name for s in image.sections[:-1]] == [s.Name for s in stub.sections]
assert last.Name == b"_kelvor_", last.Name
assert last.Characteristics == 0x40000040, hex(last.Characteristics)
fa, sa = oh.FileAlignment, oh.SectionAlignment
assert last.PointerToRawData % fa == 0 and last.SizeOfRawData % fa == 0
assert last.VirtualAddress % sa == 0
prev = image.sections[-2]
assert last.VirtualAddress >= prev.VirtualAddress + max(prev.Misc_VirtualSize, prev.SizeOfRawData)
assert last.PointerToRawData >= len(open(stub_path, "rb").read())
assert oh.SizeOfImage == (last.VirtualAddress + last.Misc_VirtualSize + sa - 1) // sa * sa
# Only the header strings are mapped; the archive stays in the file, so the
# loaded image is hardly larger than the bare stub, whatever the payload.
assert last.SizeOfRawData >= 300000
assert oh.SizeOfImage <= s_oh.SizeOfImage + 2 * sa, (hex(oh.SizeOfImage), hex(s_oh.SizeOfImage))
assert oh.SizeOfInitializedData == s_oh.SizeOfInitializedData + last.SizeOfRawData
assert oh.AddressOfEntryPoint == s_oh.AddressOfEntryPoint
assert len(data) == last.PointerToRawData + last.SizeOfRawData
assert image.NT_HEADERS.Signature == 0x4550 and not image.get_warnings(), image.get_warnings()

at = find_header(data)
crc, archive, strings, end, total, flags = struct.unpack_from("<IIIIII", data, at + 8)
complete, = struct.unpack_from("<H", data, at + 42)
entry, = struct.unpack_from("<I", data, at + 54)
assert complete == 1 and entry == oh.AddressOfEntryPoint
assert strings == last.PointerToRawData
block = data[strings:archive]
assert block.count(b"\0") == 5 and block.endswith(b"\0") and len(block) <= 1256
assert last.Misc_VirtualSize == (len(block) + sa - 1) // sa * sa, hex(last.Misc_VirtualSize)
assert data[archive:archive + 4] == b"PK\x03\x04"
assert data[end:end + 4] == b"PK\x05\x06"
comment, = struct.unpack_from("<H", data, end + 20)
assert data[end + 22 + comment:] == bytes(len(data) - end - 22 - comment)   # zero padding only
start = struct.unpack_from("<I", data, 60)[0] + 248 if flags & 0x800 else 0
region = bytearray(data[start:archive])
region[at + 8 - start:at + 12 - start] = bytes(4)
assert crc == zlib.crc32(region), "StubCrc"
print("total", total)
PYEOF
}

for stub in "$STUB32" "$STUB64"; do
  [ -f "$stub" ] || { echo "note: $stub is not built; its images are not checked"; continue; }
  name=$(basename "$stub" .exe)
  "$KSFX" build -o "$WORK/$name.exe" --stub "$stub" --message "Hello" --info "Info" "$WORK/src" > /dev/null
  if out=$(check_image "$stub" "$WORK/$name.exe" 2>&1); then pass "$name: PE layout and header"; else fail "$name: $out"; fi
  [ "$out" = "total $((8 + $(stat -c %s "$WORK/src/numbers.txt") + 300000))" ] && pass "$name: TotalSize" || fail "$name: $out"
  [ "$(inspect_field "$WORK/$name.exe" ok)" = True ] && pass "$name: inspect passes" || fail "$name: inspect"
  # Signing changes the PE headers and appends a certificate table: the
  # default region does not see that, the whole-file region does.
  if [ ! -f "$WORK/cert.pem" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" \
      -days 2 -subj "/CN=Kelvor test signer" 2> /dev/null
  fi
  for region in sections whole; do
    "$KSFX" build -o "$WORK/u.exe" --stub "$stub" --checksum-region $region "$WORK/src" > /dev/null
    rm -f "$WORK/signed-$region.exe"
    osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -in "$WORK/u.exe" -out "$WORK/signed-$region.exe" > /dev/null
    verdict=$(inspect_field "$WORK/signed-$region.exe" checks.checksum)
    case $region:$verdict in
      sections:pass*|whole:FAIL*) pass "$name: signed, $region region: $verdict" ;;
      *) fail "$name: signed, $region region: $verdict" ;;
    esac
  done
  [ "$(inspect_field "$WORK/signed-sections.exe" pe.signed)" = True ] && unzip -tq "$WORK/signed-sections.exe" > /dev/null \
    && pass "$name: signed image still a whole archive" || fail "$name: signed image"
done

# Flags and strings: each option sets its bit, the strings land in order.
flag_of() { "$KSFX" build -o "$WORK/f.exe" --stub "$STUB32" "$@" "$WORK/src" > /dev/null && inspect_field "$WORK/f.exe" header.flags; }
while read -r expected options; do
  got=$(flag_of $options)
  [ "$got" = "$expected" ] && pass "flags of '$options'" || fail "flags of '$options': $got, expected $expected"
done <<'TABLE'
0x00000800
0x00000000 --no-checksum
0x00000000 --checksum-region whole
0x00000802 --overwrite
0x00000810 --title T
0x00000900 --password-prompt
0x00000A00 --auto
0x00020800 --install-verb
0x00040800 --setup-title
0x00000800 --message M --message-buttons ok
0x00080800 --message M --message-buttons yesno
0x00180800 --message M --message-buttons okcancel
TABLE
"$KSFX" build -o "$WORK/s.exe" --stub "$STUB32" --default-folder 'C:\Prögram' --message 'Line 1
Line 2' --title Title --info 'Infö' "$WORK/src" > /dev/null
at=$(inspect_field "$WORK/s.exe" header.stringsOffset)
end=$(inspect_field "$WORK/s.exe" header.archiveOffset)
[ "$(od -An -c -j "$at" -N $((end - at)) "$WORK/s.exe" | tr -s ' \n' ' ')" = \
  " C : \\ P r 366 g r a m \\0 \\0 L i n e 1 \\n L i n e 2 \\0 T i t l e \\0 I n f 366 \\0 " ] \
  && pass "header strings in code page 1252, in order" || fail "header strings block"

# Damaged images: each change is caught by the check that guards it, and
# only by that one.
"$KSFX" build -o "$WORK/good.exe" --stub "$STUB32" --message "Hello" "$WORK/src" > /dev/null
"$KSFX" build -o "$WORK/whole.exe" --stub "$STUB32" --checksum-region whole "$WORK/src" > /dev/null
"$KSFX" build -o "$WORK/nocrc.exe" --stub "$STUB32" "$WORK/src" --no-checksum > /dev/null
header=$(inspect_field "$WORK/good.exe" header.offset)
strings=$(inspect_field "$WORK/good.exe" header.stringsOffset)
archive=$(inspect_field "$WORK/good.exe" header.archiveOffset)
endrec=$(inspect_field "$WORK/good.exe" header.endRecordOffset)
lfanew=$(od -An -tu4 -j60 -N4 "$WORK/good.exe" | tr -d ' ')
code=$("$PY" -c "import pefile; p = pefile.PE('$WORK/good.exe'); print(p.sections[0].PointerToRawData + 16)")
poke() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }   # IMAGE OFFSET BYTES
poke32() { poke "$1" "$2" "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 & 255)) $(($3 >> 8 & 255)) $(($3 >> 16 & 255)) $(($3 >> 24)))"; }
damage() {   # NAME SOURCE CHECK EXPECTED-PREFIX ACTION...
  local name=$1 source=$2 check=$3 expected=$4; shift 4
  cp "$WORK/$source.exe" "$WORK/dmg.exe"
  "$@"
  local got; got=$(inspect_field "$WORK/dmg.exe" "checks.$check")
  [[ "$got" == "$expected"* ]] && pass "damage: $name -> $check $expected" || fail "damage: $name: $check is '$got'"
  [[ "$expected" != FAIL* ]] || { [ "$(inspect_field "$WORK/dmg.exe" ok)" = False ] || fail "damage: $name: overall verdict ok"; }
}
damage "byte in the stub's code"      good   checksum  FAIL  poke "$WORK/dmg.exe" "$code" '\x5a'
damage "byte in the header strings"   good   checksum  FAIL  poke "$WORK/dmg.exe" "$((strings + 2))" 'X'
damage "byte in the DOS stub"         good   checksum  pass  poke "$WORK/dmg.exe" 80 'X'
damage "byte in the DOS stub, whole"  whole  checksum  FAIL  poke "$WORK/dmg.exe" 80 'X'
damage "byte in the stub, no CRC"     nocrc  checksum  skipped  poke "$WORK/dmg.exe" "$code" '\x5a'
damage "entry point moved"            good   entryPoint FAIL poke "$WORK/dmg.exe" "$((lfanew + 40))" '\x01'
damage "entry point moved (crc ok)"   good   checksum  pass  poke "$WORK/dmg.exe" "$((lfanew + 40))" '\x01'
damage "CompleteMark 0"               nocrc  complete  FAIL  poke "$WORK/dmg.exe" "$((header + 42))" '\x00\x00'
damage "truncated in the end record"  good   endRecord FAIL  truncate -s "$((endrec + 2))" "$WORK/dmg.exe"
# The walk's verdicts are the stub's own messages.
damage "truncated: walk"              good   walk "FAIL: the stub ends before its walk: Zip file is damaged"  truncate -s "$((endrec - 20))" "$WORK/dmg.exe"
damage "stray signature"              good   walk "FAIL: Invalid ZIP header.  Possible cause" poke "$WORK/dmg.exe" "$((archive + 2))" '\x09'
damage "split marker, not spanned"    good   walk "FAIL: Invalid ZIP header.  Possible cause" poke "$WORK/dmg.exe" "$((archive + 2))" '\x07\x08'
# The marker is stepped over: the walk stumbles on the 4 bytes behind it.
damage "temporary spanning marker"    good   walk "FAIL: Invalid ZIP header.  Possible cause: file transfer error. (read up to offset $((archive + 8)))" poke "$WORK/dmg.exe" "$((archive + 2))" '\x30\x30'
damage "strings block too long"       nocrc  headerStrings FAIL poke32 "$WORK/dmg.exe" "$((header + 16))" "$((archive - 1300))"
"$KSFX" inspect "$WORK/good.exe" > /dev/null && pass "inspect exits 0 on a good image" || fail "inspect status on a good image"
set +e; "$KSFX" inspect "$WORK/dmg.exe" > /dev/null; status=$?; set -e
[ $status = 2 ] && pass "inspect exits 2 on a damaged image" || fail "inspect status $status on a damaged image"

finish
