#!/bin/bash
# The program's exit code under Wine for unattended runs (/AUTO), one case
# per code: 0 after a run that unzipped everything, read straight from
# Wine's own exit status; 1 after Cancel at the overwrite question and at
# the password dialog, 2 after a bad CRC, 3 after a folder that cannot be
# made and 4 after an after-unzip command that cannot be started, where the
# driver answers the window and reads the code. (No at the start-up
# question, Yes at the abort question, a wrong password, a full disk and the
# start-up refusals are checked with their own tests.)
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"
need python3

image plain
echo secret >"$WORK/password"
image locked --password-file "$WORK/password"
# A command outside the archive that is not there and has no program for its type:
# Windows cannot start it, whichever error it names.
image after --run-after-external missing.kx9
# A stored file whose bytes are changed after the build: the CRC differs.
printf 'the quick brown fox jumps over the lazy dog\n' >"$SRC/fox.txt"
image crc --level 0
python3 - "$WORK/crc.exe" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data.count(b"lazy dog") == 1
open(sys.argv[1], "wb").write(data.replace(b"lazy dog", b"lazy cat"))
PY
: >"$WORK/a-file"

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

# The password dialog cancelled in an unattended run: nothing unzipped, no
# message, the program ends with 1 instead of waiting for a user.
mapfile -t steps < <(echo "run $(winpath "$WORK/locked.exe") /AUTO $(winpath "$WORK/locked-out")"
  echo "wait-window Kelvor Self-Extractor - Password"; echo "click Cancel"; echo "timeout 60"
  echo "expect-exit 1")
check "Cancel at the password dialog, unattended: 1" "${steps[@]}"
[[ ! -e $WORK/locked-out ]] || fail "a cancelled password unzipped: $(ls -A "$WORK/locked-out")"

# A bad CRC: the error box, then 2.
mapfile -t steps < <(echo "run $(winpath "$WORK/crc.exe") /AUTO $(winpath "$WORK/crc-out")"
  echo "wait-window $BOX"; echo "expect-icon error"; echo "click OK"; echo "timeout 60"; echo "expect-exit 2")
check "bad CRC: 2" "${steps[@]}"

# A folder that cannot be made (a file is in its way): the error box, then 3.
mapfile -t steps < <(echo "run $(winpath "$WORK/plain.exe") /AUTO $(winpath "$WORK/a-file/sub")"
  echo "wait-window $BOX"; echo "expect-text Could not create \"$(winpath "$WORK/a-file/sub")\" - unzip operation cancelled."
  echo "expect-icon error"; echo "click OK"; echo "timeout 60"; echo "expect-exit 3")
check "a folder that cannot be made: 3" "${steps[@]}"

# Everything unzipped, the after-unzip command not started: its box, then 4.
mapfile -t steps < <(echo "run $(winpath "$WORK/after.exe") /AUTO $(winpath "$WORK/after-out")"
  echo "wait-window $BOX"; echo "click OK"; echo "timeout 60"; echo "expect-exit 4")
check "an after-unzip command that cannot be started: 4" "${steps[@]}"
[[ -f $WORK/after-out/sub/lines.txt ]] || fail "the after-unzip case did not unzip everything"
finish
