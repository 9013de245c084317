#!/bin/bash
# The release stub's codec on its own processor kind: the inflate decoder,
# the LZMA decoder and CRC-32 built for i686 with the stub's code generation
# flags, beside zlib built for i686 (Debian's lib32z1), both run on the same
# inputs under qemu's i386 user-mode emulator; and once more built for
# x86-64, under qemu's x86-64 emulator and natively, as the yardstick.
#
# Prints, for each case: MB/s of output (CPU-time median of ROUNDS
# interleaved rounds), the ratio to zlib on the same input, and, where the
# emulator loads plugins, guest instructions per output byte (counted by
# bench/qemu_insn_count.c: the difference between one run of the case and
# two, so start-up and input loading drop out).
#
# Caveats:
# - This host runs no 32-bit code, so every i686 timing is emulated. An
#   emulator's timing weighs the instructions and how well it translates
#   them, not a real processor's pipeline: no out-of-order overlap, no branch
#   prediction or cache cost as hardware has them, and memory operations
#   that cost several host instructions each. Compare ratios between codecs
#   under the same emulator, not the MB/s with native figures. The instruction
#   counts are exact for the guest code, but one instruction is not one
#   cycle (a load from a table costs more than a shift on hardware, the same
#   in the count).
# - The codec is built by the host's 32-bit compiler (g++ -m32, the same GCC
#   version as the stub's cross compiler) with the stub's flags (-Os, a
#   4-byte stack alignment, pentiumpro, no position-independent code, so
#   every register is free as in the stub) but without the stub's link-time
#   optimisation, which changes the hot loops little: they sit in one file.
# - zlib is Debian's i386 build of the library (C, -O2); the stub's decoder
#   answers to that, as the 64-bit benchmark (sfx_bench) does to libdeflate.
# - File mode's sink here only copies the output; the stub's also updates
#   the CRC, the meter and writes the file.
# - CRC-32 runs the table path: the folding kernel needs carry-less
#   multiplication, which the emulated processor model lacks.
#
# usage: bench/i686-codec.sh [WORK-FOLDER]   (default build/i686-codec)
#   env: ROUNDS (default 5), TEXT_MB (8), BINARY_MB (8), SMALL_MB (4),
#   COUNT (1: count instructions where the emulator can; 0: timings only)
# Needs g++-multilib, lib32z1-dev and qemu-user (scripts/bootstrap installs
# them). The load averages go to standard error: timings taken on a busy
# machine say little.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=${1:-$ROOT/build/i686-codec}
ROUNDS=${ROUNDS:-5}
TEXT_MB=${TEXT_MB:-8}
BINARY_MB=${BINARY_MB:-8}
SMALL_MB=${SMALL_MB:-4}
COUNT=${COUNT:-1}
mkdir -p "$WORK/input"
WORK=$(cd "$WORK" && pwd)

for tool in qemu-i386 qemu-x86_64 g++ gcc python3; do
  command -v $tool > /dev/null || { echo "missing: $tool (scripts/bootstrap)" >&2; exit 1; }
done

# ---- build ----
STUB_FLAGS=(-Os -fno-exceptions -fno-rtti -fno-threadsafe-statics -ffunction-sections
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fomit-frame-pointer)
CODEC=(src/codec/inflate.cpp src/codec/huffman.cpp src/codec/lzma.cpp src/codec/crc32.cpp)
build() {  # build ARCH-NAME FLAGS...
  local name=$1
  shift
  local objects=()
  mkdir -p "$WORK/$name"
  for source in "${CODEC[@]}"; do
    local object=$WORK/$name/$(basename "$source" .cpp).o
    g++ -std=c++17 "$@" "${STUB_FLAGS[@]}" -I"$ROOT/src" -c "$ROOT/$source" -o "$object"
    objects+=("$object")
  done
  g++ -std=c++17 "$@" -O2 -I"$ROOT/src" "$ROOT/bench/i686_codec.cpp" "${objects[@]}" -lz \
    -o "$WORK/i686_codec-$name"
}
(cd "$ROOT" && build i686 -m32 -march=pentiumpro -mtune=generic -fno-pie -no-pie \
  -mpreferred-stack-boundary=2) || {
  echo "i686 build failed: needs g++-multilib and lib32z1-dev" >&2
  exit 1
}
(cd "$ROOT" && build x86-64 -fno-pie -no-pie)
# The instruction counter, where the emulator loads plugins: a run of the
# driver that only prints its usage must leave a count.
PLUGIN=
if ((COUNT)) && gcc -shared -fPIC -O2 -o "$WORK/qemu_insn_count.so" "$ROOT/bench/qemu_insn_count.c"; then
  rm -f "$WORK/probe.count"
  qemu-i386 -plugin "$WORK/qemu_insn_count.so,out=$WORK/probe.count" "$WORK/i686_codec-i686" \
    2> /dev/null || true
  [ -s "$WORK/probe.count" ] && PLUGIN=$WORK/qemu_insn_count.so
fi

# ---- inputs ----
# text: manual pages and licence texts; binary: ELF programs; small: pieces
# of both of 200 bytes to 32 KiB, each its own stream (as sfx_bench makes
# them). Deflate at level 9 (small: 6) by the host's zlib; LZMA by liblzma
# (preset 6: lc 3, lp 0, pb 2, 8 MiB dictionary, end marker).
python3 - "$WORK/input" "$TEXT_MB" "$BINARY_MB" "$SMALL_MB" << 'EOF'
import gzip, lzma, os, struct, sys, zlib
out, text_mb, binary_mb, small_mb = sys.argv[1], *map(int, sys.argv[2:])

def files(*folders):
    for folder in folders:
        for base, dirs, names in os.walk(folder):
            dirs.sort()
            for name in sorted(names):
                path = os.path.join(base, name)
                if not name.startswith(".") and os.path.isfile(path) and not os.path.islink(path):
                    yield path

def gather(limit, folders, take):
    data = bytearray()
    for path in files(*folders):
        try:
            b = open(path, "rb").read()
        except OSError:
            continue
        b = take(path, b)
        if b:
            data += b
        if len(data) >= limit:
            break
    return bytes(data[:limit])

def text_file(path, b):
    return gzip.decompress(b) if path.endswith(".gz") else b

text = gather(text_mb << 20, ["/usr/share/man/man1", "/usr/share/man/man8",
                              "/usr/share/common-licenses"], text_file)
binary = gather(binary_mb << 20, ["/usr/bin"], lambda p, b: b if b[:4] == b"\x7fELF" else None)

def deflate(data, level):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9)
    return c.compress(data) + c.flush()

def lzma_entry(data):
    lc, lp, pb, dictionary = 3, 0, 2, 8 << 20
    filters = [{"id": lzma.FILTER_LZMA1, "preset": 6, "dict_size": dictionary,
                "lc": lc, "lp": lp, "pb": pb}]
    props = struct.pack("<BI", (pb * 5 + lp) * 9 + lc, dictionary)
    return bytes([16, 2, 5, 0]) + props + lzma.compress(data, lzma.FORMAT_RAW, filters=filters)

def write(name, suffix, data):
    with open(os.path.join(out, name + suffix), "wb") as f:
        f.write(data)

for name, data in (("text", text), ("binary", binary)):
    write(name, ".raw", data)
    write(name, ".deflate", deflate(data, 9))
    write(name, ".lzma", lzma_entry(data))

plain, streams, pieces = bytearray(), bytearray(), []
seed, at = 12345, [0, 0]
while len(plain) < small_mb << 20:
    seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
    shift = 8 + (seed >> 16) % 8
    seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
    size = max(200, (1 << shift) - (seed >> 16) % (1 << (shift - 1)))
    which = len(pieces) & 1
    source = binary if which else text
    if at[which] + size > len(source):
        at[which] = 0
    piece = source[at[which]:at[which] + size]
    at[which] += size
    plain += piece
    streams += deflate(piece, 6)
    pieces.append((len(streams), len(plain)))
write("small", ".raw", bytes(plain))
write("small", ".deflate", bytes(streams))
write("small", ".pieces", "".join("%d %d\n" % p for p in pieces).encode())
EOF
for f in text binary small; do
  printf '%-7s %10d bytes -> deflate %9d' $f $(stat -c %s "$WORK/input/$f.raw") \
    $(stat -c %s "$WORK/input/$f.deflate") >&2
  [ -e "$WORK/input/$f.lzma" ] && printf ', lzma %9d' $(stat -c %s "$WORK/input/$f.lzma") >&2
  echo >&2
done

# ---- runs ----
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
qemu-i386 "$WORK/i686_codec-i686" "$WORK/input" time "$ROUNDS" > "$WORK/i686.time"
qemu-x86_64 "$WORK/i686_codec-x86-64" "$WORK/input" time "$ROUNDS" > "$WORK/x86-64-emulated.time"
"$WORK/i686_codec-x86-64" "$WORK/input" time "$ROUNDS" > "$WORK/x86-64-native.time"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

count() {  # count EMULATOR NAME CASE -> instructions of one run of CASE
  local runs=()
  for n in 1 2; do
    "$1" -plugin "$PLUGIN,out=$WORK/$2.insns" "$WORK/i686_codec-$2" "$WORK/input" run "$3" $n
    runs+=($(cat "$WORK/$2.insns"))
  done
  echo $((runs[1] - runs[0]))
}
: > "$WORK/i686.count"
: > "$WORK/x86-64.count"
if [ -n "$PLUGIN" ]; then
  for c in $("$WORK/i686_codec-x86-64" "$WORK/input" cases); do
    echo "$c $(count qemu-i386 i686 "$c")" >> "$WORK/i686.count"
    echo "$c $(count qemu-x86_64 x86-64 "$c")" >> "$WORK/x86-64.count"
  done
else
  echo "no instruction counts: the emulator loads no plugin here" >&2
fi

# ---- table ----
python3 - "$WORK" << 'EOF'
import sys
work = sys.argv[1]

def read_time(name):
    rates, sizes = {}, {}
    for line in open(f"{work}/{name}.time"):
        f = line.split()
        if len(f) == 5 and f[2] == "bytes":
            rates[f[0]], sizes[f[0]] = float(f[3]), int(f[1])
    return rates, sizes

def read_count(name):
    counts = {}
    for line in open(f"{work}/{name}.count"):
        f = line.split()
        counts[f[0]] = int(f[1])
    return counts

i686, sizes = read_time("i686")
emu64, _ = read_time("x86-64-emulated")
nat64, _ = read_time("x86-64-native")
c32, c64 = read_count("i686"), read_count("x86-64")

def peer(case):
    kind, codec, corpus = case.split("/")
    if kind == "inflate": return f"inflate/zlib/{corpus}"
    if kind == "crc32": return f"crc32/zlib/{corpus}"
    return None

def cells(rates, counts, case):
    rate = rates.get(case, 0)
    p = peer(case)
    ratio = f"{rate / rates[p]:.2f}" if p and p != case and rates.get(p) else ""
    per = f"{counts[case] / sizes[case]:.2f}" if case in counts else ""
    return f"{rate:9.1f} {ratio:>6} {per:>8}"

print(f"{'':26} {'--- i686, emulated ---':>25} {'--- x86-64, emulated ---':>25} "
      f"{'- x86-64, native -':>17}")
print(f"{'case':26} {'MB/s':>9} {'/zlib':>6} {'insn/B':>8} {'MB/s':>9} {'/zlib':>6} "
      f"{'insn/B':>8} {'MB/s':>9} {'/zlib':>6}")
for case in i686:
    native = nat64.get(case, 0)
    p = peer(case)
    ratio = f"{native / nat64[p]:.2f}" if p and p != case and nat64.get(p) else ""
    print(f"{case:26} {cells(i686, c32, case)} {cells(emu64, c64, case)} "
          f"{native:9.1f} {ratio:>6}")
EOF
