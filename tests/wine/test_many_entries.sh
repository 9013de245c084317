#!/bin/bash
# 70,000 entries under Wine (opt-in: SFX_LARGE_TESTS=1; in the test VM it
# takes many minutes): more entries than the end record's 16-bit count holds,
# so the stub finds the directory through the ZIP64 end record and its
# locator, and an unattended run unzips every file byte for byte.
source "$(dirname "$0")/lib.sh"
if [[ ${SFX_LARGE_TESTS:-0} != 1 ]]; then echo "SKIP: set SFX_LARGE_TESTS=1 to run 70,000 entries"; exit 77; fi
source "$(dirname "$0")/images_lib.sh"

MANY="$WORK/many-src"
python3 - "$MANY" <<'PYEOF'
import os, sys
root = sys.argv[1]
for i in range(70000):
    folder = "%s/d%03d" % (root, i % 100)
    if i < 100:
        os.makedirs(folder)
    with open("%s/f%05d.txt" % (folder, i), "w") as f:
        f.write("%d\n" % i)
PYEOF
"$KSFX" build -o "$WORK/many.exe" --stub "$STUB" --auto \
  --default-folder "$(winpath "$WORK/many-out")" "$MANY" >/dev/null || fail "build"
check "70,000 entries unzip unattended" \
  "run $(winpath "$WORK/many.exe")" "timeout 5400" "expect-exit 0"
same_tree "$MANY" "$WORK/many-out" || fail "the unzipped tree differs"
finish
