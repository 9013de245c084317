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
if [ ! -f "$STUB32" ]; then
  echo "SKIP: the 32-bit stub $STUB32 is not built"
  exit 0
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILS=0

fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }
finish() {
  if [ "$FAILS" -ne 0 ]; then echo "$FAILS failure(s)"; exit 1; fi
  echo "all passed"
}
