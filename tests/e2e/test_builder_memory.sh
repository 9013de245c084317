# The builder reads its input and writes its output in pieces in every mode
# that takes an archive or makes a spanned set: a 320 MB archive of zeros
# (sparse: made at once, takes no disk) through --from-zip and --zip-as-is,
# and a 320 MB file through --span, each with its peak memory measured
# against the same mode's peak for a small input (so that what a sanitizer
# build reserves for itself does not count). Each result is also read back:
# inspect finds the image whole, the spanned set holds the whole file.
# Terminated while it copies, the builder leaves no .part behind.
source "$(dirname "$0")/builder_common.sh"
[ -x /usr/bin/time ] || skip_or_fail "/usr/bin/time is missing (scripts/bootstrap installs it)"

cd "$WORK"
SIZE=$((320 << 20))
mkdir -p small big
echo "a small file" > small/a.txt
truncate -s $SIZE big/zeros.bin
# The archives: one stored entry, local header, a hole of zeros, directory.
"$PY" - $SIZE <<'PYEOF'
import sys, zlib
from zipcraft import Entry, end_record
def write(path, size):
    crc, zeros = 0, bytes(1 << 20)
    for _ in range(size >> 20):
        crc = zlib.crc32(zeros, crc)
    crc = zlib.crc32(bytes(size & 0xFFFFF), crc)
    entry = Entry("zeros.bin", crc=crc, csize=size, usize=size)
    local, central = entry.local(), entry.central(0)
    with open(path, "wb") as f:
        f.write(local)
        f.seek(size, 1)
        f.write(central + end_record(1, len(central), len(local) + size))
write("small.zip", 1000)
write("big.zip", int(sys.argv[1]))
write("slow.zip", 1 << 30)
PYEOF

# peak_of NAME OPTIONS...: builds with the options; the peak (KiB) in NAME.peak.
peak_of() {
  local name=$1
  shift
  rm -rf "$name" && mkdir "$name"
  /usr/bin/time -f %M -o "$name.peak" "$KSFX" build -o "$name/out.exe" --stub "$STUB32" "$@" > /dev/null
}
LIMIT=$((32 << 10))   # KiB above a small input's peak: well under 64 MB in all
for mode in from-zip zip-as-is span; do
  case $mode in
    from-zip) small=(--from-zip small.zip) big=(--from-zip big.zip) ;;
    zip-as-is) small=(--zip-as-is small.zip) big=(--zip-as-is big.zip) ;;
    span) small=(--level 0 --span 100M small) big=(--level 0 --span 100M big) ;;
  esac
  if peak_of "small-$mode" "${small[@]}" && peak_of "big-$mode" "${big[@]}"; then
    base=$(cat "small-$mode.peak") peak=$(cat "big-$mode.peak")
    [ $((peak - base)) -lt $LIMIT ] && pass "--$mode of 320 MB in $peak KiB (a small input: $base KiB)" ||
      fail "--$mode of 320 MB: peak $peak KiB, a small input's $base KiB"
  else
    fail "--$mode: the build failed"
  fi
  case $mode in
    span)
      got=0
      for part in big-span/disk*/out.ZIP; do got=$((got + $(stat -c %s "$part"))); done
      [ -f big-span/disk4/out.ZIP ] && [ "$got" -gt $SIZE ] && pass "--span: four disks, $got bytes" ||
        fail "--span: $(ls big-span) $got bytes" ;;
    *)
      [ "$(inspect_field "big-$mode/out.exe" ok)" = True ] &&
        [ "$(inspect_field "big-$mode/out.exe" entries.0.uncompressedSize)" = $SIZE ] &&
        pass "--$mode: inspect finds the image whole" || fail "--$mode: inspect: $(inspect_field "big-$mode/out.exe" checks)" ;;
  esac
  rm -rf "big-$mode"
done

# Terminated while it copies an archive of 1 GiB, the builder ends by the
# signal and leaves no .part behind.
rm -f slow.exe slow.exe.part
"$KSFX" build -o slow.exe --stub "$STUB32" --from-zip slow.zip > /dev/null 2>&1 &
pid=$!
for _ in $(seq 600); do [ -e slow.exe.part ] && break; sleep 0.1; done
kill -TERM "$pid"
status=0; wait "$pid" || status=$?
[ $status -eq $((128 + $(kill -l TERM))) ] && [ ! -e slow.exe.part ] && [ ! -e slow.exe ] &&
  pass "--from-zip: SIGTERM ends it, nothing left" || fail "--from-zip: SIGTERM: status $status, left: $(ls slow.exe* 2>/dev/null | tr '\n' ' ')"
finish
