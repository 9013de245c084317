#!/bin/bash
# The program's exit code under Wine for unattended runs (/AUTO): 0 after a
# run that unzipped everything, read straight from Wine's own exit status;
# 1 after Cancel at the overwrite question and 2 after a bad CRC, where the
# driver answers the box and reads the code. (No at the start-up question,
# Yes at the abort question, a wrong password and the start-up refusals are
# checked with their own tests.)
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"
need python3

image plain
# A stored file whose bytes are changed after the build: the CRC differs.
printf 'the quick brown fox jumps over the lazy dog\n' >"$SRC/fox.txt"
image crc --level 0
python3 - "$WORK/crc.exe" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data.count(b"lazy dog") == 1
open(sys.argv[1], "wb").write(data.replace(b"lazy dog", b"lazy cat"))
PY

# Unattended and unzipped: no window at all, the exit status is Wine's.
status=0
"$SFX_WINE" "$WORK/plain.exe" /AUTO "$(winpath "$WORK/out")" </dev/null >"$WORK/wine.log" 2>&1 || status=$?
if [[ $status -eq 0 ]] && [[ -f $WORK/out/sub/lines.txt ]]; then
  echo "ok: unzipped unattended: \$? is 0"
else
  fail "unzipped unattended: \$? is $status: $(cat "$WORK/wine.log")"
fi

# The overwrite question answered Cancel: 1.
mapfile -t steps < <(echo "run $(winpath "$WORK/plain.exe") /AUTO $(winpath "$WORK/out")"
  echo "wait-window $BOX"; echo "expect-text File $(winpath "$WORK/out/a.txt") already exists.  Overwrite file?"
  echo "click Cancel"; echo "timeout 60"; echo "expect-exit 1")
check "Cancel at the overwrite question: 1" "${steps[@]}"

# A bad CRC: the error box, then 2.
mapfile -t steps < <(echo "run $(winpath "$WORK/crc.exe") /AUTO $(winpath "$WORK/crc-out")"
  echo "wait-window $BOX"; echo "expect-icon error"; echo "click OK"; echo "timeout 60"; echo "expect-exit 2")
check "bad CRC: 2" "${steps[@]}"
finish
