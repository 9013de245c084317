#!/bin/bash
# sfx-inflate: decodes raw Deflate from standard input to standard output and
# exits with the decoder's result.
set -euo pipefail
tool="$SFX_BUILD/sfx-inflate"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os, random, sys, zlib
work = sys.argv[1]
random.seed(7)
words = [b"archive ", b"window ", b"stub ", b"entry ", b"\n", b"folder "]
text = b"".join(random.choice(words) for _ in range(60000))
binary = bytes(random.getrandbits(8) for _ in range(70000))
for name, data in (("text", text), ("binary", binary), ("empty", b"")):
    open(os.path.join(work, name), "wb").write(data)
    for level in (0, 1, 9):
        c = zlib.compressobj(level, zlib.DEFLATED, -15)
        open(os.path.join(work, "%s.%d" % (name, level)), "wb").write(c.compress(data) + c.flush())
PY

for name in text binary empty; do
  for level in 0 1 9; do
    "$tool" < "$work/$name.$level" > "$work/out"
    cmp "$work/$name" "$work/out"
  done
done

# Bad data: a stream cut short answers 1; a block of type 3 answers 2.
head -c 100 "$work/text.9" > "$work/cut"
status=0; "$tool" < "$work/cut" > /dev/null || status=$?
[ "$status" -eq 1 ]
status=0; printf '\007' | "$tool" > /dev/null || status=$?
[ "$status" -eq 2 ]
# A distance that reaches before the stream's first byte is bad data, not a
# copy of what the window held (zlib: "invalid distance too far back").
status=0; printf '\x8b\x18\x0d\x2b\x00' | "$tool" > "$work/out" || status=$?
[ "$status" -eq 1 ]
[ ! -s "$work/out" ]
# --help goes to standard output and exits 0; an unknown argument is a usage error.
usage=$("$tool" --help 2>/dev/null)
grep -q '^usage: sfx-inflate' <<<"$usage"
status=0; "$tool" --bogus > /dev/null 2>&1 || status=$?
[ "$status" -eq 4 ]
echo "sfx-inflate: ok"
