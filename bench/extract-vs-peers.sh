#!/bin/bash
# Whole-process extraction timings: sfxrun --extract-to (release build)
# against unzip, 7z and bsdtar on the same archives, ~100 MB of mixed files
# from this machine, deflated, stored and encrypted. Each tool extracts
# into a fresh folder; the table gives the median of RUNS runs and the
# ratio to the fastest peer.
#
# usage: bench/extract-vs-peers.sh [BUILD-FOLDER]   (default build/native)
#   env: RUNS (default 5), CORPUS_MB (default 100), SFX_STUB32 (the stub
#   whose header the builder fills; default build/win32/sfxstub32.exe)
# The load averages before and after go to standard error with the corpus
# size: timings taken on a busy machine say little.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/native}" && pwd)
RUNS=${RUNS:-5}
CORPUS_MB=${CORPUS_MB:-100}
STUB=${SFX_STUB32:-$ROOT/build/win32/sfxstub32.exe}
for tool in "$BUILD/sfxrun" "$BUILD/kelvor-sfx" "$STUB"; do
  [ -e "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
for peer in unzip 7z bsdtar zip; do
  command -v $peer > /dev/null || { echo "missing: $peer" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/extract-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export TZ=UTC

# Mixed files of this machine: documentation (mostly compressed already),
# manual pages, translations, shared libraries and programs; regular files
# with plain ASCII names only, up to CORPUS_MB.
python3 - "$WORK/corpus" "$CORPUS_MB" <<'PYEOF'
import os, shutil, sys
dest, limit = sys.argv[1], int(sys.argv[2]) * 1000000
sources = ["/usr/share/doc", "/usr/share/man", "/usr/share/locale", "/usr/lib/x86_64-linux-gnu",
           "/usr/bin", "/usr/share/perl5", "/usr/lib/python3"]
per_source, total = limit // len(sources), 0
for src in sources:
    taken = 0
    for folder, dirs, files in sorted(os.walk(src)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if not name.isascii() or not os.path.isfile(path) or os.path.islink(path):
                continue
            size = os.path.getsize(path)
            if size > 8000000 or taken + size > per_source:
                continue
            target = os.path.join(dest, src.strip("/").replace("/", "_"), os.path.relpath(path, src))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(path, target)
            taken += size
    total += taken
print("corpus: %.1f MB" % (total / 1e6), file=sys.stderr)
PYEOF
FILES=$(find "$WORK/corpus" -type f | wc -l)
load() { cut -d' ' -f1-3 /proc/loadavg; }   # the machine may be shared
echo "files: $FILES, load before: $(load)" >&2

# The same ZIP for every tool: Info-ZIP zip makes it, the builder carries it
# unchanged into the self-extractor.
echo bench-secret > "$WORK/password"
make_archive() {   # NAME zip-options...
  local name=$1; shift
  (cd "$WORK/corpus" && zip -qr -X "$@" "$WORK/$name.zip" .)
  "$BUILD/kelvor-sfx" build -o "$WORK/$name.exe" --stub "$STUB" --overwrite \
    --zip-as-is "$WORK/$name.zip" > /dev/null
}
make_archive deflated -6
make_archive stored -0
make_archive encrypted -6 -P bench-secret

time_median() {   # prints the median wall time of RUNS runs of "$@" (fresh folder each)
  python3 - "$RUNS" "$WORK/x" "$@" <<'PYEOF'
import os, shutil, statistics, subprocess, sys, time
runs, out, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
times = []
for _ in range(runs):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    start = time.perf_counter()
    subprocess.run(command, cwd=out, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - start)
shutil.rmtree(out, ignore_errors=True)
print("%.3f" % statistics.median(times))
PYEOF
}

printf "%-10s %9s %9s %9s %9s %9s %s\n" workload sfxrun unzip 7z bsdtar fastest "sfxrun/fastest-peer"
for name in deflated stored encrypted; do
  zip=$WORK/$name.zip
  pass_unzip=() pass_7z=() pass_bsdtar=() pass_ours=()
  if [ $name = encrypted ]; then
    pass_unzip=(-P bench-secret) pass_7z=(-pbench-secret)
    pass_bsdtar=(--passphrase bench-secret) pass_ours=(--password-file "$WORK/password")
  fi
  ours=$(time_median "$BUILD/sfxrun" "$WORK/$name.exe" --extract-to "$WORK/x" "${pass_ours[@]}")
  unzip_t=$(time_median unzip -o -q "${pass_unzip[@]}" "$zip")
  sz_t=$(time_median 7z x -y "${pass_7z[@]}" "$zip")
  bsd_t=$(time_median bsdtar -xf "$zip" "${pass_bsdtar[@]}")
  python3 - "$name" "$ours" "$unzip_t" "$sz_t" "$bsd_t" <<'PYEOF'
import sys
name, ours, *peers = sys.argv[1], *map(float, sys.argv[2:])
fastest = min(peers)
label = ["unzip", "7z", "bsdtar"][peers.index(fastest)]
print("%-10s %9.3f %9.3f %9.3f %9.3f %9s %.2f" % (name, ours, *peers, label, ours / fastest))
PYEOF
done
echo "load after: $(load)" >&2
