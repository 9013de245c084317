#!/bin/bash
# An unattended run (/AUTO FOLDER) of a self-extractor of a real tree: the
# project's own sources and documents, a large compressible file and a large
# random one, some 7 MB in over two hundred files. The folder it leaves must
# equal the tree byte for byte. With SFX_TREE_OUT the tree and what was
# extracted are copied there at the end (source/ and extracted/), for a
# comparison elsewhere: the VM suite compares them again on the host. The
# run itself writes to a local folder (in the VM, not to the host's share).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"
need python3

out=$WORK/tree
mkdir -p "$out/source"
tree="$out/source"
for folder in src tests docs cmake scripts; do cp -r "$SFX_SOURCE/$folder" "$tree/"; done
python3 - "$tree" <<'PY'
import random, sys
random.seed(11)
words = [bytes(random.choice(b"abcdefghij klmnop") for _ in range(8)) for _ in range(500)]
with open(sys.argv[1] + "/words.txt", "wb") as f:
    f.write(b" ".join(random.choice(words) for _ in range(400000)))
with open(sys.argv[1] + "/random.bin", "wb") as f:
    f.write(random.randbytes(2 << 20))
PY

"$KSFX" build -o "$WORK/tree.exe" --stub "$STUB" "$tree" >/dev/null
start=$SECONDS
if drive "run $(winpath "$WORK/tree.exe") /AUTO $(winpath "$out/extracted")" "timeout 300" \
  "expect-exit 0" >"$WORK/driver.log" 2>&1; then
  echo "ok: /AUTO ran to its end ($((SECONDS - start)) s, $(du -sh "$tree" | cut -f1))"
else
  fail "/AUTO of the tree"
  sed 's/^/    /' "$WORK/driver.log"
fi
diff -r "$tree" "$out/extracted" >/dev/null || fail "the extracted tree differs from the source"
if [[ -n ${SFX_TREE_OUT:-} ]]; then
  rm -rf "$SFX_TREE_OUT"
  mkdir -p "$SFX_TREE_OUT"
  cp -a "$out/source" "$out/extracted" "$SFX_TREE_OUT/"
fi
finish
