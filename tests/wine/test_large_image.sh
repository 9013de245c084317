#!/bin/bash
# A 3 GiB self-extractor under Wine (opt-in: SFX_LARGE_TESTS=1; it writes
# about 6 GiB and takes minutes): the loader maps only the stub and the
# header strings, the program starts, and an unattended run unzips the
# whole archive, whose records lie past 2 GiB.
source "$(dirname "$0")/lib.sh"
if [[ ${SFX_LARGE_TESTS:-0} != 1 ]]; then echo "SKIP: set SFX_LARGE_TESTS=1 to run the 3 GiB image"; exit 77; fi
source "$(dirname "$0")/images_lib.sh"

LARGE="$WORK/large-src"
mkdir -p "$LARGE"
truncate -s 3G "$LARGE/zeros.bin"
echo "behind the large file" >"$LARGE/z-last.txt"
"$KSFX" build -o "$WORK/large.exe" --stub "$STUB" --level 0 --auto \
  --default-folder "$(winpath "$WORK/large-out")" "$LARGE" >/dev/null || fail "build"
check "the 3 GiB image starts and unzips unattended" \
  "run $(winpath "$WORK/large.exe")" "timeout 1500" "expect-exit 0"
[[ $(stat -c %s "$WORK/large-out/zeros.bin" 2>/dev/null) == $((3 << 30)) ]] &&
  [[ $(cat "$WORK/large-out/z-last.txt" 2>/dev/null) == "behind the large file" ]] ||
  fail "the unzipped files differ"
finish
