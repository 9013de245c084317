#!/bin/bash
# The Wine tests of the 32-bit stub, run inside the test VM (scripts/vm-suite
# starts it there): sfxstub32.exe under the 32-bit loader, driven by the
# win64 driver, in the prefix made when the image was built. Each test runs
# as it does on the host, with the stub and the loader chosen here and only
# its core cases (every Wine process starts slowly in the emulated machine).
#
#   vm_suite.sh BUILD_ROOT RESULTS
# Prints each case and its time, leaves the extracted tree of the unattended
# run in RESULTS for the host's own comparison, and ends with the counts.
set -uo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_root=$1 results=$2

export SFX_SOURCE=$source_dir
export SFX_BUILD=$build_root/native SFX_WIN64=$build_root/win64
export SFX_STUB=$build_root/win32/sfxstub32.exe
export SFX_WINE=/usr/lib/wine/wine
export SFX_WINEPREFIX=/var/lib/kelvor/wineprefix
export SFX_WINE_REQUIRED=1 SFX_DRIVER_PATIENCE=3 SFX_WINE_CASES=core
export SFX_TREE_OUT=$results/tree

tests=(test_incomplete_stub test_startup_images test_dialog test_password_launch
  test_span test_auto_tree test_branding test_silent test_temp_run test_vendor test_aes
  test_lzma)
# By hand, other tests (the opt-in large ones) and a longer limit per test:
# SFX_VM_TESTS="test_many_entries" SFX_LARGE_TESTS=1 SFX_VM_TEST_LIMIT=7200
if [[ -n ${SFX_VM_TESTS:-} ]]; then read -ra tests <<<"$SFX_VM_TESTS"; fi

# Outside a harness session: open one (Xvfb, wineserver, wineboot, the
# desktop) and come back inside it.
if [[ -z ${SFX_WINE_SUITE:-} ]]; then
  echo "== in the VM: $(uname -r), $(wine --version 2>/dev/null), stub $(basename "$SFX_STUB")"
  export SFX_VM_SESSION_START=$(date +%s)
  exec "$source_dir/scripts/wine-suite" bash "$0" "$@"
fi
echo "== Wine session ready: $(($(date +%s) - SFX_VM_SESSION_START)) s"

# A test that fails runs once more: under a heavy load Wine sometimes cannot
# give a 32-bit process its graphics driver ("no driver could be loaded"),
# and that program then ends without a window. A broken stub fails twice.
passed=0 failed=0
for name in "${tests[@]}"; do
  for try in 1 2; do
    start=$SECONDS
    status=0
    timeout "${SFX_VM_TEST_LIMIT:-900}" bash "$source_dir/tests/wine/$name.sh" >"$results/$name.log" 2>&1 || status=$?
    sed 's/^/    /' "$results/$name.log"
    if ((status == 0)); then
      echo "== $name: passed ($((SECONDS - start)) s)"
      passed=$((passed + 1))
      break
    fi
    echo "== $name: FAILED with code $status ($((SECONDS - start)) s, try $try of 2)"
    ((try == 2)) && failed=$((failed + 1))
  done
done
echo "== the VM's Wine tests took $(($(date +%s) - SFX_VM_SESSION_START)) s"
echo "vm: $passed passed, $failed failed"
((failed == 0))
