# A 3 GiB self-extractor (opt-in: SFX_LARGE_TESTS=1; it writes about 6 GiB
# and takes minutes): the builder makes it in less than 64 MB of memory,
# its payload is not mapped
# (SizeOfImage stays within two pages of the bare stub's), inspect agrees
# with the stub, and sfxrun unzips it whole. Offsets past 2 GiB must work
# up to 4 GiB - 1.
source "$(dirname "$0")/builder_common.sh"
if [ "${SFX_LARGE_TESTS:-0}" != 1 ]; then echo "SKIP: set SFX_LARGE_TESTS=1 to run the 3 GiB image"; exit 77; fi
require_tools "$SFXRUN"

cd "$WORK"
mkdir -p src out
truncate -s 3G src/zeros.bin            # sparse: read quickly, takes no disk
echo "behind the large file" > src/z-last.txt
# Entries are streamed to the file: the builder's peak memory stays far
# below the payload's size, with the files stored and deflated.
for level in 0 12; do
  /usr/bin/time -f %M -o peak.txt "$KSFX" build -o large.exe --stub "$STUB32" --level $level src > /dev/null &&
    pass "3 GiB image built at level $level" || fail "build at level $level"
  [ "$(cat peak.txt)" -lt 65536 ] && pass "peak memory $(cat peak.txt) KiB at level $level" ||
    fail "peak memory $(cat peak.txt) KiB at level $level"
done
"$KSFX" build -o large.exe --stub "$STUB32" --level 0 src > /dev/null
"$PY" - "$STUB32" large.exe <<'PYEOF' && pass "SizeOfImage within two pages of the stub's" || fail "SizeOfImage"
import sys, pefile
stub, image = (pefile.PE(p, fast_load=True) for p in sys.argv[1:3])
sa = image.OPTIONAL_HEADER.SectionAlignment
last = image.sections[-1]
assert last.SizeOfRawData > 3 << 30 and last.Misc_VirtualSize <= sa
assert image.OPTIONAL_HEADER.SizeOfImage <= stub.OPTIONAL_HEADER.SizeOfImage + 2 * sa
PYEOF
[ "$(inspect_field large.exe ok)" = True ] && pass "inspect: ok" || fail "inspect: $(inspect_field large.exe checks)"
transcript=$("$SFXRUN" large.exe --extract-to "$WORK/out")
[[ "$transcript" == *"extract answer=0 files=2"* ]] && [ "$(stat -c %s out/zeros.bin)" = $((3 << 30)) ] \
  && [ "$(cat out/z-last.txt)" = "behind the large file" ] && pass "sfxrun unzips it whole" || fail "sfxrun: $transcript"

finish
