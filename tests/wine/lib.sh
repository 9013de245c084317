# Shared part of the Wine GUI tests, sourced by each tests/wine/test_*.sh.
# Outside a harness session the test re-runs itself inside one of its own.
# Provides: SFX_WIN64 (the win64 build folder, whose test helpers the tests
# run), STUB (the stub under test: $SFX_STUB, by default the win64 twin;
# the VM suite sets the 32-bit stub), winpath PATH (the Windows form of a
# host path) and drive STEP... (the test driver, see driver.c).
set -euo pipefail

SFX_SOURCE=${SFX_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
SFX_WIN64=${SFX_WIN64:-$SFX_SOURCE/build/win64}
STUB=${SFX_STUB:-$SFX_WIN64/sfxstub64.exe}

if [[ -z ${SFX_WINE_SUITE:-} ]]; then
  exec "$SFX_SOURCE/scripts/wine-suite" bash "$0" "$@"
fi

# all_cases: false when SFX_WINE_CASES=core asks only for the main cases of
# each test (the VM suite, where every Wine process starts slowly).
all_cases() { [[ ${SFX_WINE_CASES:-all} != core ]]; }
# slow_machine: the driver was asked to be patient (SFX_DRIVER_PATIENCE, the
# VM), where even a small run lasts long enough for timed behaviour to show.
slow_machine() { ((${SFX_DRIVER_PATIENCE:-1} > 1)); }

# Programs this test needs in the win64 build (and "stub": the stub under
# test); missing ones skip the test (code 77), unless SFX_WINE_REQUIRED=1
# asks for a failure instead.
require_win64() {
  local program path
  for program in sfxdriver.exe "$@"; do
    path=$SFX_WIN64/$program
    [[ $program == stub ]] && path=$STUB
    if [[ ! -f $path ]]; then
      echo "missing $path (build the win32 and win64 presets)" >&2
      [[ ${SFX_WINE_REQUIRED:-0} == 1 ]] && exit 1
      exit 77
    fi
  done
}

winpath() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s\n' "${path//\//\\}"
}

# The driver writes into a file, not into our output pipe: processes that Wine
# starts on the way (the desktop, services) outlive it and would keep the
# pipe open, and ctest waits for the pipe to close.
drive() {
  local log status=0
  log=$(mktemp)
  "$SFX_WINE" "$SFX_WIN64/sfxdriver.exe" "$@" </dev/null >"$log" 2>&1 || status=$?
  cat "$log"
  rm -f "$log"
  return "$status"
}
