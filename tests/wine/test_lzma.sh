#!/bin/bash
# LZMA entries under Wine: an unattended run of an image made with
# --method lzma (whole files, a file packed as a stream, random data stored,
# an encrypted variant) leaves the tree byte for byte; an LZMA entry that
# runs past its declared size ends the run with the damaged-archive box and
# exit code 2.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"
need python3

python3 - "$SRC" <<'PY'
import random, sys
random.seed(14)
words = [bytes(random.choice(b"abcdefghij klmop") for _ in range(7)) for _ in range(300)]
with open(sys.argv[1] + "/sub/words.txt", "wb") as f:
    f.write(b" ".join(random.choice(words) for _ in range(540000)))  # > 4 MiB: a stream
with open(sys.argv[1] + "/random.bin", "wb") as f:
    f.write(random.randbytes(100000))
PY

DEST="$WORK/dest"
image lzma --method lzma --auto --default-folder "$(winpath "$DEST")"
check "an LZMA image unpacks unattended" "timeout 120" "run $(winpath "$WORK/lzma.exe")" "expect-exit 0"
same_tree "$SRC" "$DEST" || fail "the tree unpacked from LZMA entries differs"

if all_cases; then
  printf 'secret\n' >"$WORK/password"
  rm -rf "$DEST"
  image enc --method auto --password-file "$WORK/password" --default-folder "$(winpath "$DEST")"
  check "encrypted LZMA entries: the password typed, the files unzipped" \
    "timeout 120" "run $(winpath "$WORK/enc.exe")" "wait-window $(dialog_title enc)" "click &Unzip" \
    "wait-window Kelvor Self-Extractor - Password" "type #402 secret" "click OK" \
    "wait-window $BOX" "expect-text 4 file(s) unzipped successfully" "click OK" \
    "wait-window $(dialog_title enc)" "click &Close" "wait-gone" "expect-exit 0"
  same_tree "$SRC" "$DEST" || fail "the tree unpacked from encrypted LZMA entries differs"

  # One LZMA entry whose declared size is 1000 bytes short of its stream.
  mkdir -p "$WORK/tiny"
  echo tiny >"$WORK/tiny/t.txt"
  "$KSFX" build -o "$WORK/base.exe" --stub "$STUB" --auto --default-folder "$(winpath "$WORK/short")" \
    "$WORK/tiny" >/dev/null
  python3 - "$SFX_SOURCE/tests/e2e" "$WORK/base.exe" "$WORK/short.exe" <<'PY'
import lzma, struct, sys
sys.path.insert(0, sys.argv[1])
from zipcraft import Entry, archive, wrap
text = b"".join(b"line %d\n" % i for i in range(20000))
raw = lzma.compress(text, format=lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}])
data = bytes([9, 20, 5, 0, 0x5D]) + struct.pack("<I", 1 << 16) + raw
image = open(sys.argv[2], "rb").read()
zip_bytes = archive([Entry("a.txt", text, method=14, flags=2, data=data, usize=len(text) - 1000)])
short = len(image) - len(wrap(image, b"")) - len(zip_bytes)
if short > 0:
    zip_bytes = zip_bytes[:-2] + struct.pack("<H", short) + b" " * short
open(sys.argv[3], "wb").write(wrap(image, zip_bytes))
PY
  check "an LZMA stream longer than its declared size: damaged" "run $(winpath "$WORK/short.exe")" \
    "wait-window $BOX" "expect-text $DAMAGED" "expect-icon error" "click OK" "timeout 60" \
    "expect-exit 2"
fi
finish
