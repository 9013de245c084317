# kelvor-sfx build --span: spanned sets, read back the way the stub reads
# them (disk changes only on short reads of signatures, local headers and
# data) and joined by Info-ZIP zip as an independent reader.
source "$(dirname "$0")/builder_common.sh"

SRC="$WORK/src"
mkdir -p "$SRC/folder/empty" "$SRC/Ünï"
head -c 150000 /dev/urandom > "$SRC/random.bin"       # does not compress: spans disks
seq 1 30000 > "$SRC/folder/numbers.txt"
: > "$SRC/empty.txt"
echo "é" > "$SRC/Ünï/naïve.txt"
echo secret > "$WORK/password"

# read_like_stub DISKS-FOLDER STEM EXT [PASSWORD]: walks the parts as the
# stub does and compares every file entry with the source tree.
read_like_stub() {
  "$PY" - "$@" "$SRC" <<'PYEOF'
import os, struct, sys, zlib
from zipcraft import find_header
folder, stem, ext, password, src = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].encode("cp1252"), sys.argv[5]
disks = sorted((d for d in os.listdir(folder) if d.startswith("disk")), key=lambda d: int(d[4:]))
parts = [open(os.path.join(folder, d, stem + ext), "rb").read() for d in disks]
labels = [open(os.path.join(folder, d, ".windows-label")).read() for d in disks]
assert labels == ["PKBACK# %03d" % (i + 1) for i in range(len(disks))], labels
image = open(os.path.join(folder, "disk1", stem + ".EXE"), "rb").read()
at = find_header(image)
archive_offset, = struct.unpack_from("<I", image, at + 12)
disk, pos = 0, archive_offset if ext == ".EXE" else 0

def read(n, may_change):
    global disk, pos
    if pos + n > len(parts[disk]):
        if not may_change: raise SystemExit("read of %d bytes crosses the end of disk %d" % (n, disk + 1))
        disk, pos = disk + 1, 0
        if n > len(parts[disk]): raise SystemExit("short again on disk %d" % (disk + 1))
    pos += n
    return parts[disk][pos - n:pos]

def skip(n):
    global pos
    pos += n
    if pos > len(parts[disk]): raise SystemExit("skip crosses the end of disk %d" % (disk + 1))

def stream(n):
    global disk, pos
    out = b""
    while n:
        if pos == len(parts[disk]): disk, pos = disk + 1, 0
        piece = min(n, len(parts[disk]) - pos)
        out += parts[disk][pos:pos + piece]; pos += piece; n -= piece
    return out

def crc_step(c, b): return zlib.crc32(bytes([b]), c ^ 0xFFFFFFFF) ^ 0xFFFFFFFF
def decrypt(data):
    k = [0x12345678, 0x23456789, 0x34567890]
    def update(b):
        k[0] = crc_step(k[0], b); k[1] = ((k[1] + (k[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k[2] = crc_step(k[2], k[1] >> 24)
    for b in password: update(b)
    out = bytearray()
    for c in data:
        t = (k[2] | 2) & 0xFFFF
        p = c ^ (((t * (t ^ 1)) >> 8) & 0xFF); out.append(p); update(p)
    return bytes(out)

found = {}
while True:
    sig = read(4, True)
    if sig == b"PK\x01\x02": break
    if sig != b"PK\x03\x04": continue          # split marker and stray groups are stepped over
    _, flags, method, time, date, crc, csize, usize, nlen, elen = struct.unpack("<HHHHHIIIHH", read(26, True))
    name = read(nlen, False).decode("utf-8" if flags & 0x800 else "cp1252"); skip(elen)
    if name.endswith("/"):
        if usize == 0 and csize > 0: skip(csize)
    else:
        data = stream(csize) if not flags & 1 else None
        if flags & 1:
            head = read(12, False)
            plain = decrypt(head + stream(csize - 12))
            assert plain[11] == ((time >> 8) if flags & 8 else (crc >> 24)), name + ": check byte"
            data = plain[12:]
        if method == 8: data = zlib.decompress(data, -15)
        assert zlib.crc32(data) == crc and len(data) == usize, name + ": CRC or size"
        found[name] = data
    if flags & 8: skip(16)
expected = {}
for root, dirs, files in os.walk(src):
    for f in files:
        full = os.path.join(root, f)
        expected[os.path.relpath(full, src)] = open(full, "rb").read()
assert found == expected, (sorted(found), sorted(expected))
print(len(parts))
PYEOF
}

# join_with_zip DISKS-FOLDER STEM EXT: Info-ZIP names the parts z01, z02, ...
join_with_zip() {
  local dir=$1 stem=$2 ext=$3 j="$WORK/join" i n
  rm -rf "$j"; mkdir -p "$j"
  n=$(ls -d "$dir"/disk* | wc -l)
  for i in $(seq 1 $((n - 1))); do cp "$dir/disk$i/$stem$ext" "$j/set.z$(printf %02d $i)"; done
  cp "$dir/disk$n/$stem$ext" "$j/set.zip"
  (cd "$j" && zip -q -s 0 set.zip --out whole.zip) || return 1
  # Info-ZIP zip's join writes the local name of an encrypted entry with a
  # UTF-8 name in its escaped form (#U00dc for Ü), while the central
  # header keeps it: unzip warns about that mismatch (status 1) and nothing
  # else may be wrong.
  local log status=0
  log=$(cd "$j" && unzip -t ${4:+-P "$4"} whole.zip 2>&1) || status=$?
  [ $status -eq 0 ] && return 0
  [ $status -eq 1 ] && ! grep -qvE '^ +testing: .* OK$|mismatching "local" filename|continuing with "central"|^Archive:|warning-error was detected' <<<"$log"
}

cd "$WORK"
# Disk sizes are the stub's size plus a little, so the parts are many;
# with a password and with data descriptors, whose 16 bytes must never be
# cut from their data.
STUB_SIZE=$(stat -c %s "$STUB32")
while read -r room options; do
  if [ "$room" = 1M ]; then size=1M; else size=$((STUB_SIZE + room)); fi
  for ext in .ZIP .EXE; do
    out="$WORK/set$size$ext"
    rm -rf "$out"; mkdir -p "$out"
    extra=; [ $ext = .EXE ] && extra=--volume-exe
    "$KSFX" build -o "$out/setup.exe" --stub "$STUB32" --span "$size" $extra $options "$SRC" > "$WORK/log" \
      || { fail "build --span $size $extra $options"; continue; }
    password=; [[ "$options" == *password* ]] && password=secret
    label="span $size $extra $options"
    if disks=$(read_like_stub "$out" setup "$ext" "$password" 2>&1); then pass "$label: read like the stub, $disks disks"; else fail "$label: $disks"; fi
    join_with_zip "$out" setup "$ext" "$password" && pass "$label: joined by Info-ZIP" || fail "$label: Info-ZIP join"
    # Every disk holds at most SIZE bytes, the program included.
    limit=$("$PY" -c "import sys; s = sys.argv[1]; print(int(s[:-1]) * {'K': 1024, 'M': 1048576}[s[-1]] if s[-1] in 'KM' else int(s))" "$size")
    for d in "$out"/disk*; do
      used=$(cat "$d"/setup.* | wc -c)
      [ "$used" -le "$limit" ] || fail "$label: $(basename "$d") holds $used bytes"
    done
    flags=$(inspect_field "$out/disk1/setup.EXE" header.flagNames)
    want=SFX_SPANNED; [ $ext = .EXE ] && want="SFX_SPANNED SFX_VOLUME_EXE"
    [[ "$flags" == *"$want"* ]] && pass "$label: flags" || fail "$label: flags $flags"
  done
done <<'TABLE'
20000
40000 --password-file password --encryption zipcrypto
17000 --descriptors
1M
TABLE

set +e
message=$("$KSFX" build -o "$WORK/x.exe" --stub "$STUB32" --span "$STUB_SIZE" "$SRC" 2>&1); status=$?
set -e
[ $status -ne 0 ] && [[ "$message" == *"too small"* ]] && pass "a disk too small for the program is refused" || fail "tiny span: $message"

# A set that needs more than 999 disks is refused once the parts written so
# far reach the limit: every folder and file it made is removed again, and
# a folder that was there before stays.
mkdir -p "$WORK/many/disk1" "$WORK/many-src"
truncate -s 64M "$WORK/many-src/zeros.bin"   # stored: 64 MB on disks of at most 57 KB
set +e
message=$("$KSFX" build -o "$WORK/many/x.exe" --stub "$STUB32" --level 0 --span "$((STUB_SIZE + 600))" \
  "$WORK/many-src" 2>&1); status=$?
set -e
left=$(find "$WORK/many" -mindepth 1 -printf '%P ')
[ $status -ne 0 ] && [[ "$message" == *"more than 999 disks"* ]] && [ "$left" = "disk1 " ] &&
  pass "a set of more than 999 disks is refused, nothing left" || fail "999 disks: $message; left: $left"

finish
