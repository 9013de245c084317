# Set-up shared by the end-to-end tests (sourced, not run alone): the tools
# of the build folder, the stubs, a work folder, and the verdict helpers.
set -euo pipefail

: "${SFX_BUILD:?SFX_BUILD must name the build folder}"
: "${SFX_SOURCE:?SFX_SOURCE must name the source folder}"
KSFX="$SFX_BUILD/kelvor-sfx"
SFXRUN="$SFX_BUILD/sfxrun"
STUB32="${SFX_STUB32:-$SFX_SOURCE/build/win32/sfxstub32.exe}"
STUB64="${SFX_STUB64:-$SFX_SOURCE/build/win64/sfxstub64.exe}"
PY=/usr/bin/python3            # Debian's python, which has pefile
HERE="$SFX_SOURCE/tests/e2e"
# Python run by the tests finds the shared helpers (zipcraft) of this folder.
export PYTHONPATH="$HERE${PYTHONPATH:+:$PYTHONPATH}"
export TZ=XST-3                # DOS dates are local time: not UTC on purpose
export LC_ALL=C.UTF-8

# require_tools TOOL...: the build must hold them.
require_tools() {
  local tool
  for tool in "$@"; do
    [ -x "$tool" ] || { echo "FAIL: $tool is not built"; exit 1; }
  done
}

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

# same_tree SOURCE EXTRACTED [1252] [any]: see same_tree.py.
same_tree() { "$PY" "$HERE/same_tree.py" "$@"; }
