#!/bin/bash
# Whole-process extraction timings: sfxrun --extract-to (release build)
# against unzip, 7z and bsdtar on the same ZIP bytes (the self-extractor
# carries the archive unchanged, built with --zip-as-is).
#
# Workloads, made from this machine's files:
#   tree-deflated, tree-stored, tree-encrypted
#                   several thousand mixed files (documentation, manual pages,
#                   translations, libraries, programs, scripts), CORPUS_MB
#   text-deflated, text-stored
#                   one text file (headers and scripts), TEXT_MB
#   binary-deflated one file of programs and libraries, BINARY_MB
#
# Each run extracts into a fresh folder. The tools take turns (one round runs
# each tool once, in an order that rotates from round to round), RUNS rounds;
# the tables give the median wall time and the median CPU time (user plus
# system, of the process and its children) and the ratio of sfxrun to the
# fastest peer on each workload.
#
# usage: bench/extract-vs-peers.sh [BUILD-FOLDER]   (default build/native)
#   env: RUNS (default 5), CORPUS_MB (default 170), TEXT_MB (default 100),
#   BINARY_MB (default 50), WORKLOADS (names to run, default all),
#   SFX_STUB32 (the stub the builder wraps; default build/win32/sfxstub32.exe)
# The load averages before and after go to standard error with the sizes:
# timings taken on a busy machine say little.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/native}" && pwd)
export RUNS=${RUNS:-5}
CORPUS_MB=${CORPUS_MB:-170}
TEXT_MB=${TEXT_MB:-100}
BINARY_MB=${BINARY_MB:-50}
WORKLOADS=${WORKLOADS:-tree-deflated tree-stored tree-encrypted text-deflated text-stored binary-deflated}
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
load() { cut -d' ' -f1-3 /proc/loadavg; }   # the machine may be shared
echo "load before: $(load)" >&2

# The inputs (see bench_inputs.py): the tree, the text file, the binary file.
python3 "$ROOT/bench/bench_inputs.py" "$WORK" "$CORPUS_MB" "$TEXT_MB" "$BINARY_MB"

# The same ZIP for every tool: Info-ZIP zip makes it, the builder carries it
# unchanged into the self-extractor.
echo bench-secret > "$WORK/password"
make_archive() {   # WORKLOAD INPUT zip-options...
  local name=$1 input=$2; shift 2
  (cd "$WORK/$input" && zip -qr -X "$@" "$WORK/$name.zip" .)
  "$BUILD/kelvor-sfx" build -o "$WORK/$name.exe" --stub "$STUB" --overwrite \
    --zip-as-is "$WORK/$name.zip" > /dev/null
}
for name in $WORKLOADS; do
  case $name in
    tree-deflated) make_archive $name tree -6 ;;
    tree-stored) make_archive $name tree -0 ;;
    tree-encrypted) make_archive $name tree -6 -P bench-secret ;;
    text-deflated) make_archive $name text -6 ;;
    text-stored) make_archive $name text -0 ;;
    binary-deflated) make_archive $name binary -6 ;;
    *) echo "unknown workload: $name" >&2; exit 1 ;;
  esac
done

python3 - "$WORK" "$BUILD/sfxrun" $WORKLOADS <<'PYEOF'
import os, shutil, statistics, subprocess, sys, time
work, sfxrun, workloads = sys.argv[1], sys.argv[2], sys.argv[3:]
runs = int(os.environ["RUNS"])
tools = ["sfxrun", "unzip", "7z", "bsdtar"]
out = os.path.join(work, "x")

def command(tool, name):
    z, secret = os.path.join(work, name + ".zip"), name.endswith("encrypted")
    if tool == "sfxrun":
        return [sfxrun, os.path.join(work, name + ".exe"), "--extract-to", out] + \
               (["--password-file", os.path.join(work, "password")] if secret else [])
    if tool == "unzip":
        return ["unzip", "-o", "-q"] + (["-P", "bench-secret"] if secret else []) + [z]
    if tool == "7z":
        return ["7z", "x", "-y"] + (["-pbench-secret"] if secret else []) + [z]
    return ["bsdtar", "-xf", z] + (["--passphrase", "bench-secret"] if secret else [])

def timed(argv):
    """Wall and CPU seconds (user + system, children included) of one run."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=out, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("failed (%d): %s" % (status, " ".join(argv)))
    return wall, usage.ru_utime + usage.ru_stime

results = {}   # (workload, tool) -> ([wall], [cpu])
for name in workloads:
    for round in range(runs):
        order = tools[round % len(tools):] + tools[:round % len(tools)]
        for tool in order:
            wall, cpu = timed(command(tool, name))
            walls, cpus = results.setdefault((name, tool), ([], []))
            walls.append(wall)
            cpus.append(cpu)
shutil.rmtree(out, ignore_errors=True)

for title, index in (("wall time", 0), ("CPU time (user + system)", 1)):
    print("\n%s, seconds, median of %d interleaved runs" % (title, runs))
    print("%-16s %8s %8s %8s %8s  %-8s %s" % ("workload", *tools, "fastest", "sfxrun/fastest"))
    for name in workloads:
        medians = [statistics.median(results[(name, tool)][index]) for tool in tools]
        peers = medians[1:]
        fastest = min(peers)
        print("%-16s %8.3f %8.3f %8.3f %8.3f  %-8s %.2f" % (
            name, *medians, tools[1 + peers.index(fastest)], medians[0] / fastest if fastest else 0))
PYEOF
echo "load after: $(load)" >&2
