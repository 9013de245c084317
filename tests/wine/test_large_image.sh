#!/bin/bash
# A large self-extractor under Wine (opt-in: SFX_LARGE_TESTS=1; it writes
# twice the image's size and takes minutes): the loader maps only the stub
# and the header strings, the program starts, and an unattended run unzips
# the whole archive, whose records lie past 2 GiB. SFX_LARGE_GIB sets the
# large file's size (default 3); from 4 on the image needs ZIP64 records and
# the header's high halves.
source "$(dirname "$0")/lib.sh"
if [[ ${SFX_LARGE_TESTS:-0} != 1 ]]; then echo "SKIP: set SFX_LARGE_TESTS=1 to run the large image"; exit 77; fi
GIB=${SFX_LARGE_GIB:-3}
source "$(dirname "$0")/images_lib.sh"

LARGE="$WORK/large-src"
mkdir -p "$LARGE"
truncate -s "${GIB}G" "$LARGE/zeros.bin"
echo "behind the large file" >"$LARGE/z-last.txt"
"$KSFX" build -o "$WORK/large.exe" --stub "$STUB" --level 0 --auto \
  --default-folder "$(winpath "$WORK/large-out")" "$LARGE" >/dev/null || fail "build"
check "the $GIB GiB image starts and unzips unattended" \
  "run $(winpath "$WORK/large.exe")" "timeout $((GIB * 900))" "expect-exit 0"
[[ $(stat -c %s "$WORK/large-out/zeros.bin" 2>/dev/null) == $((GIB << 30)) ]] &&
  [[ $(cat "$WORK/large-out/z-last.txt" 2>/dev/null) == "behind the large file" ]] ||
  fail "the unzipped files differ"
finish
