# Shared set-up of the extraction end-to-end tests (sourced, not run alone):
# the builder, the headless runner and a stub whose header they fill in.
set -euo pipefail

: "${SFX_BUILD:?SFX_BUILD must name the build folder}"
: "${SFX_SOURCE:?SFX_SOURCE must name the source folder}"
KSFX="$SFX_BUILD/kelvor-sfx"
SFXRUN="$SFX_BUILD/sfxrun"
STUB32="${SFX_STUB32:-$SFX_SOURCE/build/win32/sfxstub32.exe}"
PY=/usr/bin/python3
HERE="$SFX_SOURCE/tests/e2e"
export TZ=XST-3                # DOS dates are local time: not UTC on purpose
export LC_ALL=C.UTF-8

for tool in "$KSFX" "$SFXRUN"; do
  [ -x "$tool" ] || { echo "FAIL: $tool is not built"; exit 1; }
done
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

# same_tree SOURCE EXTRACTED [NAMES]: the same names (extracted ones read in
# code page 1252 unless NAMES is "raw"), contents, empty folders, and file
# dates equal to the source's rounded down to even seconds.
same_tree() {
  "$PY" - "$1" "$2" "${3:-cp1252}" <<'PYEOF'
import os, sys
src, out = (os.fsencode(p) for p in sys.argv[1:3])
encoding = "utf-8" if sys.argv[3] == "raw" else sys.argv[3]
def listing(root, encoding):
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            full = os.path.join(folder, name)
            found[os.path.relpath(full, root).decode(encoding)] = full
    return found
a, b = listing(src, "utf-8"), listing(out, encoding)
problems = []
if set(a) != set(b):
    problems.append("names differ: only in source %r, only extracted %r"
                    % (sorted(set(a) - set(b))[:5], sorted(set(b) - set(a))[:5]))
for rel in sorted(set(a) & set(b)):
    pa, pb = a[rel], b[rel]
    if os.path.isdir(pa) != os.path.isdir(pb):
        problems.append("%s: kind differs" % rel)
    elif not os.path.isdir(pa):
        with open(pa, "rb") as fa, open(pb, "rb") as fb:
            if fa.read() != fb.read():
                problems.append("%s: content differs" % rel)
        ta, tb = int(os.stat(pa).st_mtime), int(os.stat(pb).st_mtime)
        if tb != ta - ta % 2:
            problems.append("%s: date %d, expected %d" % (rel, tb, ta - ta % 2))
for p in problems[:20]: print("  " + p)
sys.exit(1 if problems else 0)
PYEOF
}

# extract IMAGE FOLDER [sfxrun options]: one run into FOLDER; prints the transcript.
extract() {
  local image=$1 folder=$2; shift 2
  "$SFXRUN" "$image" --extract-to "$folder" "$@"
}
