# Shared part of the Wine tests of whole self-extractors (sourced after
# lib.sh): images built by the native builder around the stub under test, cases
# that go on after a failure, and the steps that recur.
# Provides: KSFX, WORK (removed at exit; add more with at_exit), need TOOL...,
# image NAME [builder options] (builds $WORK/NAME.exe from $SRC),
# check NAME STEP... (one driver run; counts a failure), same_tree A B,
# dialog_title NAME, finish.
require_win64 stub

KSFX=${SFX_BUILD:-$SFX_SOURCE/build/native}/kelvor-sfx
BOX='Kelvor Self-Extractor'
CORRUPT='Kelvor Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error'
DAMAGED='Zip file is damaged, truncated, or has been changed since it was created.   If you downloaded this file, try downloading again.'

# need TOOL...: host programs this test runs; a missing one skips the test
# (code 77), or fails it under SFX_WINE_REQUIRED=1.
need() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "missing $tool" >&2
      [[ ${SFX_WINE_REQUIRED:-0} == 1 ]] && exit 1
      exit 77
    fi
  done
}
need "$KSFX"

WORK=$(mktemp -d)
AT_EXIT=()
at_exit() { AT_EXIT+=("$1"); }
run_at_exit() {
  local command
  for command in "${AT_EXIT[@]}"; do eval "$command" || true; done
  rm -rf "$WORK"
}
trap run_at_exit EXIT

# The source tree of the small images: two files, one in a subfolder, and
# an empty folder. (No name begins with n or a quote: the driver reads \n
# and \" in its texts as escapes.)
SRC="$WORK/src"
mkdir -p "$SRC/sub" "$SRC/empty"
echo one >"$SRC/a.txt"
seq 1 3000 >"$SRC/sub/lines.txt"

image() {
  local name=$1
  shift
  "$KSFX" build -o "$WORK/$name.exe" --stub "$STUB" "$@" "$SRC" >/dev/null
}

dialog_title() { printf '%s - %s.exe' "$BOX" "$1"; }

FAILS=0
check() {
  local name=$1 log="$WORK/driver.log" start=$SECONDS
  shift
  if drive "$@" >"$log" 2>&1; then
    echo "ok: $name ($((SECONDS - start)) s)"
  else
    echo "FAIL: $name ($((SECONDS - start)) s)"
    sed 's/^/    /' "$log"
    FAILS=$((FAILS + 1))
  fi
}
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

# same_tree A B: the two trees hold the same folders and files.
same_tree() { diff -r "$1" "$2" >/dev/null; }

finish() {
  [[ $FAILS -eq 0 ]] || { echo "$FAILS failure(s)"; exit 1; }
  echo "all passed"
}
