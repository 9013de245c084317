#!/usr/bin/env bash
# Images past 4 GiB, by hand (each writes gigabytes, too slow for the test
# suite). Needs about 12 GB free in the work folder.
#   bench/zip64-images.sh [BUILD_DIR] [STUB]
# 1. A 5 GiB sparse file and a small one, stored: local ZIP64 field, central
#    ZIP64 fields with both sizes and with the second entry's local offset
#    past 4 GiB, ZIP64 end record and locator, header high halves. Build
#    time and peak memory, inspect --test, the three readers, sfxrun
#    extraction byte for byte.
# 2. A file of 4 GiB - 1 bytes of zeros, deflated, AES-256, with descriptors:
#    a local ZIP64 field whose compressed size is small, a central field with
#    the uncompressed size alone, a 24-byte descriptor.
# 3. Peak memory of the builder's other modes and of inspect on a 5 GiB
#    archive: --from-zip, --zip-as-is, inspect, inspect --test; and --span of
#    a 3 GiB file (a spanned set stays under 4 GiB: the stub reads no ZIP64
#    records there).
set -euo pipefail
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$SOURCE/build/native}
STUB=${2:-$SOURCE/build/win32/sfxstub32.exe}
KSFX=$BUILD/kelvor-sfx
SFXRUN=$BUILD/sfxrun
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zip64-images.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

timed() {  # timed LABEL COMMAND...: wall time and peak RSS of the command
  local label=$1
  shift
  /usr/bin/time -f "$label: %e s, peak %M KiB" "$@" > "$label.out" 2> "$label.time" || {
    cat "$label.out" "$label.time"
    return 1
  }
  tail -1 "$label.time"
}

readers() {  # readers IMAGE: Python's zipfile (headers), 7z t, bsdtar -t
  python3 - "$1" <<'PYEOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print("  zipfile: %s %d/%d at %d, needs %d" % (i.filename, i.compress_size, i.file_size,
                                                      i.header_offset, i.extract_version))
PYEOF
  local password=()
  [ -n "${2:-}" ] && password=(-p"$2")
  7z t -tzip "${password[@]}" "$1" | grep -E '^(Everything is Ok|ERROR|Files:|Size:)' | sed 's/^/  7z t: /'
  bsdtar -tvf "$1" | sed 's/^/  bsdtar: /'
}

echo "== 5 GiB stored"
mkdir big
truncate -s 5G big/huge.bin
echo hello > big/small.txt
timed build "$KSFX" build -o big.exe --stub "$STUB" --level 0 big
ls -ls big.exe
"$KSFX" inspect big.exe | grep -E 'endRecordOffset|totalSize|flagNames'
timed inspect-test "$KSFX" inspect --test big.exe
readers big.exe
timed sfxrun "$SFXRUN" big.exe --extract-to out
cmp out/huge.bin big/huge.bin && cmp out/small.txt big/small.txt && echo "  extraction byte-exact"
rm -rf out big.exe

echo "== 4 GiB - 1 of zeros, deflated, AES-256, descriptors"
mkdir mark
truncate -s 4294967295 mark/mark.bin
echo hi > mark/small.txt
echo secret > password
timed build-aes "$KSFX" build -o mark.exe --stub "$STUB" --level 1 --descriptors \
  --password-file password mark
ls -ls mark.exe
timed inspect-test-aes "$KSFX" inspect --test --password-file password mark.exe
readers mark.exe secret
timed sfxrun-aes "$SFXRUN" mark.exe --password-file password --extract-to out
cmp out/mark.bin mark/mark.bin && cmp out/small.txt mark/small.txt && echo "  extraction byte-exact"

rm -rf out mark.exe mark

echo "== peak memory on a 5 GiB archive"
mkdir five
truncate -s 5G five/huge.bin
(cd five && zip -q -0 ../five.zip huge.bin)
rm -rf five
ls -ls five.zip
timed from-zip "$KSFX" build -o from.exe --stub "$STUB" --from-zip five.zip
rm -f from.exe
timed zip-as-is "$KSFX" build -o asis.exe --stub "$STUB" --zip-as-is five.zip
rm -f five.zip
timed inspect "$KSFX" inspect asis.exe
timed inspect-test-asis "$KSFX" inspect --test asis.exe
rm -f asis.exe
mkdir three
truncate -s 3G three/big.bin
timed span "$KSFX" build -o span.exe --stub "$STUB" --level 0 --span 1000M three
ls disk*/ | head -20
