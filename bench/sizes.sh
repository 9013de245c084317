#!/bin/bash
# Image sizes: the builder at Deflate level 12, --method lzma and --method
# auto, against 7z's ZIP with LZMA entries at its strongest level (the same
# format) and its own solid format, on the benchmark inputs (the tree, the
# text file, the binary file, see bench_inputs.py) and /usr/share/locale.
# Sizes only; the run takes many minutes of CPU (LZMA at its strongest).
#
# usage: bench/sizes.sh [BUILD-FOLDER]   (default build/native)
#   env: CORPUS_MB (default 170), TEXT_MB (default 100), BINARY_MB (default
#   50), INPUTS (names to run, default: tree text binary locale),
#   SFX_STUB32 (the stub the builder wraps; default build/win32/sfxstub32.exe)
# The builder follows symbolic links, 7z stores them as links: the locale
# folder is copied first with links resolved, so every tool packs the same
# files.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/native}" && pwd)
INPUTS=${INPUTS:-tree text binary locale}
STUB=${SFX_STUB32:-$ROOT/build/win32/sfxstub32.exe}
command -v 7z >/dev/null || { echo "missing: 7z" >&2; exit 1; }
WORK=$(mktemp -d /tmp/sizes.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

python3 "$ROOT/bench/bench_inputs.py" "$WORK" "${CORPUS_MB:-170}" "${TEXT_MB:-100}" "${BINARY_MB:-50}"
cp -rL /usr/share/locale "$WORK/locale"

size() { stat -c %s "$1"; }
printf '%-8s %12s %12s %12s %12s %12s %12s %9s\n' input bytes deflate-12 lzma auto 7z-zip-lzma \
  7z-solid lzma/7z
for input in $INPUTS; do
  dir=$WORK/$input
  total=$(du -sb --apparent-size "$dir" | cut -f1)
  for method in deflate lzma auto; do
    "$BUILD/kelvor-sfx" build -o "$WORK/$method.exe" --stub "$STUB" --method "$method" \
      "$dir" >/dev/null
  done
  (cd "$dir" && 7z a -bd -bso0 -tzip -m0=LZMA -mx=9 "$WORK/z.zip" . && 7z a -bd -bso0 -t7z -mx=9 \
    "$WORK/s.7z" .)
  stub=$(size "$STUB")
  printf '%-8s %12d %12d %12d %12d %12d %12d %9.3f\n' "$input" "$total" "$(size "$WORK/deflate.exe")" \
    "$(size "$WORK/lzma.exe")" "$(size "$WORK/auto.exe")" "$(size "$WORK/z.zip")" "$(size "$WORK/s.7z")" \
    "$(echo "($(size "$WORK/lzma.exe") - $stub) / $(size "$WORK/z.zip")" | bc -l)"
  rm -f "$WORK"/*.exe "$WORK/z.zip" "$WORK/s.7z"
done
echo "(images include the ${stub}-byte stub; lzma/7z compares the ZIP part alone)"
