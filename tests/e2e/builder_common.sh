# Shared set-up of the builder's end-to-end tests (sourced, not run alone).
set -euo pipefail

: "${SFX_BUILD:?SFX_BUILD must name the build folder}"
: "${SFX_SOURCE:?SFX_SOURCE must name the source folder}"
KSFX="$SFX_BUILD/kelvor-sfx"
STUB32="${SFX_STUB32:-$SFX_SOURCE/build/win32/sfxstub32.exe}"
STUB64="${SFX_STUB64:-$SFX_SOURCE/build/win64/sfxstub64.exe}"
PY=/usr/bin/python3            # Debian's python, which has pefile
export TZ=XST-3                # DOS dates are local time: not UTC on purpose

[ -x "$KSFX" ] || { echo "FAIL: $KSFX is not built"; exit 1; }
# A missing stub is a skip (exit 77) for a developer's partial build, and a
# failure when the whole suite runs (SFX_REQUIRE_STUBS=1, set by make test).
skip_or_fail() {
  if [ "${SFX_REQUIRE_STUBS:-0}" = 1 ]; then echo "FAIL: $1"; exit 1; fi
  echo "SKIP: $1"; exit 77
}
[ -f "$STUB32" ] || skip_or_fail "the 32-bit stub $STUB32 is not built"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILS=0

fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }
finish() {
  if [ "$FAILS" -ne 0 ]; then echo "$FAILS failure(s)"; exit 1; fi
  echo "all passed"
}

# inspect_field IMAGE PATH.TO.FIELD: one value of `inspect --json`, also
# for images that inspect finds damaged (exit status 2).
inspect_field() {
  { "$KSFX" inspect --json "$1" || true; } | "$PY" -c '
import json, sys
value = json.load(sys.stdin)
for key in sys.argv[1].split("."):
    value = value[int(key)] if isinstance(value, list) else value[key]
print(value)' "$2"
}

# same_tree SOURCE EXTRACTED: names (the extracted ones in code page 1252),
# contents and file dates equal: DOS dates are the source's rounded down to
# even seconds; with ROUNDING "any", odd seconds may be rounded either way.
same_tree() {
  "$PY" - "$1" "$2" "${3:-down}" <<'PYEOF'
import os, sys
src, out = (os.fsencode(p) for p in sys.argv[1:3])
any_rounding = sys.argv[3] == "any"
def listing(root, decode):
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            full = os.path.join(folder, name)
            rel = decode(os.path.relpath(full, root))
            found[rel] = full
    return found
a = listing(src, lambda b: b.decode("utf-8"))
b = listing(out, lambda b: b.decode("cp1252"))
problems = []
if set(a) != set(b):
    problems.append("names differ: only in source %r, only extracted %r"
                    % (sorted(set(a) - set(b)), sorted(set(b) - set(a))))
for rel in sorted(set(a) & set(b)):
    pa, pb = a[rel], b[rel]
    if os.path.isdir(pa) != os.path.isdir(pb):
        problems.append("%s: kind differs" % rel); continue
    if os.path.isdir(pa): continue
    if open(pa, "rb").read() != open(pb, "rb").read():
        problems.append("%s: content differs" % rel)
    ta, tb = int(os.stat(pa).st_mtime), int(os.stat(pb).st_mtime)
    if tb != ta - ta % 2 and not (any_rounding and abs(tb - ta) <= 1):
        problems.append("%s: date %d, expected %d" % (rel, tb, ta - ta % 2))
for p in problems: print(p)
sys.exit(1 if problems else 0)
PYEOF
}
