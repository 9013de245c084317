#!/bin/bash
# Replacing existing files under Wine: an entry that fails on its way (a CRC
# error, a full disk) leaves the old file as it was, bytes and time, and no
# temporary file behind; an entry that succeeds replaces it. Unattended runs
# with overwriting on, so no question is asked; each failure is one error box.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"
need python3

OLD_TIME=200102030405.06
DEST="$WORK/dest"

# crafted NAME ARGUMENTS: an unattended, overwriting image whose archive is
# one stored entry a.txt, zipcraft's Entry("a.txt", ARGUMENTS) (its content,
# then fields that may damage it).
crafted() {
  image "base-$1" --auto --overwrite --default-folder "$(winpath "$DEST")"
  python3 - "$SFX_SOURCE/tests/e2e" "$WORK/base-$1.exe" "$WORK/$1.exe" "$2" <<'EOF'
import struct, sys
sys.path.insert(0, sys.argv[1])
from zipcraft import Entry, archive, wrap
base, out, arguments = sys.argv[2:5]
image = open(base, "rb").read()
zip_bytes = archive([eval("Entry('a.txt', %s)" % arguments)])
# The loader wants the whole payload section in the file: a shorter archive
# is made up to the old length with an archive comment.
short = len(image) - len(wrap(image, b"")) - len(zip_bytes)
if short > 0:
    zip_bytes = zip_bytes[:-2] + struct.pack("<H", short) + b" " * short
open(out, "wb").write(wrap(image, zip_bytes))
EOF
}

# fresh: the destination holds only the old a.txt, with its old time.
fresh() {
  rm -rf "$DEST"
  mkdir -p "$DEST"
  printf 'old' >"$DEST/a.txt"
  touch -t "$OLD_TIME" "$DEST/a.txt"
}

# kept NAME: a.txt is still the old file and nothing else is there.
kept() {
  [[ $(cat "$DEST/a.txt") == old ]] || fail "$1: a.txt holds $(head -c 40 "$DEST/a.txt")"
  [[ $(stat -c %Y "$DEST/a.txt") == $(date -d '2001-02-03 04:05:06' +%s) ]] ||
    fail "$1: a.txt has a new time"
  [[ $(ls -A "$DEST") == a.txt ]] || fail "$1: the folder holds $(ls -A "$DEST" | tr '\n' ' ')"
}

# failed NAME IMAGE CODE TEXT: an unattended run that ends with one error
# box, and so with exit code CODE (2 a damaged archive, 3 a write failure).
failed() {
  check "$1" "run $(winpath "$WORK/$2.exe")" "wait-window $BOX" "expect-text $4" \
    "expect-icon error" "click OK" "timeout 60" "expect-exit $3"
}

crafted bad-crc "b'new data', crc=0x12345678"
fresh
failed "a CRC error keeps the old file" bad-crc 2 \
  "ZIP damaged: file $(winpath "$DEST/a.txt"): Bad CRC 229c30a0 (should be 12345678).  Possible cause: file transfer error."
kept "CRC error"

# A full disk: a file size limit on the program lets the new data reach no
# further than 64 KiB; writes past it fail, as on a full disk.
crafted big "b'b' * 300000"
fresh
printf '#!/bin/bash\nulimit -f 64\ntrap "" XFSZ\nexec "%s" "$@"\n' "$SFX_WINE" >"$WORK/limited-wine"
chmod +x "$WORK/limited-wine"
SFX_WINE=$WORK/limited-wine failed "a full disk keeps the old file" big 3 \
  "Error writing to $(winpath "$DEST/a.txt").  Possible cause: disk full."
kept "full disk"

crafted good "b'new data'"
fresh
check "a good entry replaces the old file" "run $(winpath "$WORK/good.exe")" "timeout 60" "expect-exit 0"
[[ $(cat "$DEST/a.txt") == "new data" && $(ls -A "$DEST") == a.txt ]] ||
  fail "good entry: $(ls -A "$DEST" | tr '\n' ' '): $(head -c 40 "$DEST/a.txt")"
finish
