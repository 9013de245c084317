# kelvor-sfx build: trees and ZIP archives go into the image and come out
# of it unchanged, as Info-ZIP unzip (an independent reader) extracts them.
source "$(dirname "$0")/builder_common.sh"

# A tree with the awkward cases: empty folders and files, spaces, letters
# beyond ASCII (stored in UTF-8), a name of exactly 200 bytes in the archive,
# odd-second dates, a compressible file.
SRC="$WORK/src"
mkdir -p "$SRC/empty folder" "$SRC/deep/er/still/empty" "$SRC/Ünïcödé €"
: > "$SRC/zero.bin"
echo "hello" > "$SRC/a b c.txt"
printf 'caf\xc3\xa9\n' > "$SRC/Ünïcödé €/naïve œuvre.txt"
head -c 300000 /usr/bin/ls > "$SRC/deep/er/binary"
seq 1 20000 > "$SRC/deep/numbers.txt"
LONG1=$(printf 'é%.0s' $(seq 50))         # 100 bytes in UTF-8
LONG2=$(printf 'x%.0s' $(seq 99))
mkdir -p "$SRC/$LONG1"
echo long > "$SRC/$LONG1/$LONG2"          # 100 + 1 + 99 = 200 bytes
touch -d '2001-02-03 04:05:07' "$SRC/a b c.txt"
touch -d '1999-12-31 23:59:59' "$SRC/zero.bin"

extract_and_compare() {   # IMAGE LABEL ROUNDING [unzip options]
  local image=$1 label=$2 rounding=$3; shift 3
  local out="$WORK/out-$label"
  rm -rf "$out"; mkdir -p "$out"
  if ! unzip -tq "$@" "$image" > "$WORK/unzip.log" 2>&1; then fail "$label: unzip -t"; cat "$WORK/unzip.log"; return; fi
  (cd "$out" && unzip -q "$@" "$image") || { fail "$label: unzip"; return; }
  if same_tree "$SRC" "$out" $rounding; then pass "$label"; else fail "$label: trees differ"; fi
}

for level in 0 6 12; do
  "$KSFX" build -o "$WORK/l$level.exe" --stub "$STUB32" --level $level "$SRC" > /dev/null
  extract_and_compare "$WORK/l$level.exe" "level $level" down
done
[ "$(inspect_field "$WORK/l0.exe" ok)" = True ] && pass "inspect accepts the built image" || fail "inspect refuses the built image"
report=$("$KSFX" inspect --json "$WORK/l0.exe")
grep -q '"method": 8' <<<"$report" && fail "level 0 deflated an entry" || pass "level 0 stores"

"$KSFX" build -o "$WORK/d.exe" --stub "$STUB32" --descriptors "$SRC" > /dev/null
extract_and_compare "$WORK/d.exe" descriptors down
# Every local header carries real sizes and CRC, descriptors or not.
"$PY" - "$WORK/d.exe" "$(inspect_field "$WORK/d.exe" header.archiveOffset)" <<'PYEOF' && pass "descriptor entries keep sizes in their local headers" || fail "descriptor layout"
import struct, sys, zipfile
data = open(sys.argv[1], "rb").read()
with zipfile.ZipFile(sys.argv[1]) as z:
    for info in z.infolist():
        at = info.header_offset
        sig, _, flags, _, _, _, crc, csize, usize = struct.unpack_from("<IHHHHHIII", data, at)
        assert sig == 0x04034B50 and flags & 8, info.filename
        assert (crc, csize, usize) == (info.CRC, info.compress_size, info.file_size), info.filename
        n, e = struct.unpack_from("<HH", data, at + 26)
        desc = struct.unpack_from("<IIII", data, at + 30 + n + e + csize)
        assert desc == (0x08074B50, crc, csize, usize), info.filename
PYEOF

printf 'pässwörd\nsecond line ignored\n' > "$WORK/password"
for variant in "" --descriptors; do
  "$KSFX" build -o "$WORK/p.exe" --stub "$STUB32" --password-file "$WORK/password" --encryption zipcrypto $variant "$SRC" > /dev/null
  # The password goes into the keys as code page 1252 bytes.
  extract_and_compare "$WORK/p.exe" "password $variant" down -P "$(printf 'p\xe4ssw\xf6rd')"
  if unzip -tq -P wrong "$WORK/p.exe" > /dev/null 2>&1; then fail "wrong password accepted $variant"; else pass "wrong password refused $variant"; fi
  flags=$(inspect_field "$WORK/p.exe" header.flagNames)
  [[ "$flags" == *SFX_PASSWORD* ]] && pass "password sets SFX_PASSWORD" || fail "flags $flags"
done

# Determinism: same inputs, same bytes (even when built from another folder).
"$KSFX" build -o "$WORK/again.exe" --stub "$STUB32" --level 6 "$SRC" > /dev/null
cmp -s "$WORK/l6.exe" "$WORK/again.exe" && pass "deterministic" || fail "two builds differ"

# Several inputs, in the order given: a folder gives its contents (sorted),
# a file its own name.
"$KSFX" build -o "$WORK/multi.exe" --stub "$STUB32" "$SRC/deep" "$SRC/a b c.txt" > /dev/null
names=$(unzip -Z1 "$WORK/multi.exe" | tr '\n' '|')
[ "$names" = "er/|er/binary|er/still/|er/still/empty/|numbers.txt|a b c.txt|" ] && pass "inputs merged" || fail "merged names: $names"

# --from-zip: Info-ZIP archives, recompressed by nobody.
(cd "$SRC" && zip -qr -X "$WORK/info.zip" .)
"$KSFX" build -o "$WORK/fz.exe" --stub "$STUB32" --from-zip "$WORK/info.zip" > /dev/null
# Info-ZIP rounds odd seconds up and keeps exact times in its own extra field.
extract_and_compare "$WORK/fz.exe" "from-zip" any
[ "$(inspect_field "$WORK/fz.exe" ok)" = True ] && pass "inspect walks the copied archive" || fail "inspect on from-zip"

# From a pipe: the source's local headers hold no sizes (bit 3, ZIP64
# placeholders); the copy's must hold the real ones for the stub's walk.
printf 'piped data\n' | zip -q - - | cat > "$WORK/pipe.zip"
"$KSFX" build -o "$WORK/pipe.exe" --stub "$STUB32" --from-zip "$WORK/pipe.zip" > /dev/null
[ "$(unzip -p "$WORK/pipe.exe" -)" = "piped data" ] && pass "from-zip of a piped archive" || fail "piped content"
[ "$(inspect_field "$WORK/pipe.exe" entries.0.uncompressedSize)" = 11 ] && [ "$(inspect_field "$WORK/pipe.exe" ok)" = True ] \
  && pass "piped entry's local header carries its size" || fail "piped local header"

# An encrypted source archive is copied as it is and keeps working.
(cd "$SRC" && zip -qr -P secret "$WORK/enc.zip" "a b c.txt" deep)
"$KSFX" build -o "$WORK/enc.exe" --stub "$STUB32" --from-zip "$WORK/enc.zip" > /dev/null
unzip -tq -P secret "$WORK/enc.exe" > /dev/null && pass "from-zip keeps encrypted entries" || fail "encrypted from-zip"

# --zip-as-is: the bytes behind ArchiveOffset are the archive, unchanged.
# (Names of 7-bit characters only: Info-ZIP stores the host's UTF-8 names,
# which the stub would take as code page 1252, as it is.)
(cd "$SRC" && zip -qr -X "$WORK/ascii.zip" deep "a b c.txt" zero.bin "empty folder")
"$KSFX" build -o "$WORK/asis.exe" --stub "$STUB32" --zip-as-is "$WORK/ascii.zip" > /dev/null
at=$(inspect_field "$WORK/asis.exe" header.archiveOffset)
size=$(stat -c %s "$WORK/ascii.zip")
cmp -s -n "$size" -i "$at:0" "$WORK/asis.exe" "$WORK/ascii.zip" && pass "zip-as-is appends the bytes" || fail "zip-as-is bytes"
end=$(inspect_field "$WORK/asis.exe" header.endRecordOffset)
[ "$end" = $((at + size - 22)) ] && pass "zip-as-is end record offset" || fail "zip-as-is end record at $end"
[ "$("$KSFX" build -o "$WORK/asis.exe" --stub "$STUB32" --zip-as-is "$WORK/ascii.zip")" = \
  "$WORK/asis.exe: $(stat -c %s "$WORK/asis.exe") bytes, $(unzip -Z1 "$WORK/ascii.zip" | wc -l) entries" ] \
  && pass "zip-as-is reports the archive's entries" || fail "zip-as-is report"

finish
