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
#   tree-lzma, text-lzma
#                   the tree and the text file packed by the builder itself
#                   from the folder with --method lzma; the peers read the
#                   self-extractor's image (7z always; unzip and bsdtar only
#                   where a trial extraction shows they take LZMA entries)
#
# The stored workloads also time a copy floor: cp of the same bytes (the
# text file, the tree's folder) from the page cache into a fresh folder.
#
# Each run extracts into a fresh folder. The tools take turns (one round runs
# each tool once, in an order that rotates from round to round), RUNS rounds;
# the tables give the median wall time and the median CPU time (user plus
# system, of the process and its children), the ratio of sfxrun to the
# fastest peer on each workload and, for the stored ones, to cp.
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
WORKLOADS=${WORKLOADS:-tree-deflated tree-stored tree-encrypted text-deflated text-stored binary-deflated tree-lzma text-lzma}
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
    tree-lzma | text-lzma)
      # The builder packs the folder; the peers read its image, which holds
      # the ZIP behind the stub.
      "$BUILD/kelvor-sfx" build -o "$WORK/$name.exe" --stub "$STUB" --overwrite \
        --method lzma "$WORK/${name%-lzma}" > /dev/null
      ln "$WORK/$name.exe" "$WORK/$name.zip"
      echo "$name: image $(stat -c %s "$WORK/$name.exe") bytes" >&2 ;;
    *) echo "unknown workload: $name" >&2; exit 1 ;;
  esac
done

python3 - "$WORK" "$BUILD/sfxrun" $WORKLOADS <<'PYEOF'
import os, shutil, statistics, subprocess, sys, time
work, sfxrun, workloads = sys.argv[1], sys.argv[2], sys.argv[3:]
runs = int(os.environ["RUNS"])
tools = ["sfxrun", "unzip", "7z", "bsdtar", "cp"]
peers = ["unzip", "7z", "bsdtar"]
out = os.path.join(work, "x")

def source(name):   # the folder a workload was made from
    return os.path.join(work, name.split("-")[0])

def command(tool, name):
    z, secret = os.path.join(work, name + ".zip"), name.endswith("encrypted")
    if tool == "sfxrun":
        return [sfxrun, os.path.join(work, name + ".exe"), "--extract-to", out] + \
               (["--password-file", os.path.join(work, "password")] if secret else [])
    if tool == "unzip":
        return ["unzip", "-o", "-q"] + (["-P", "bench-secret"] if secret else []) + [z]
    if tool == "7z":
        # -tzip: the image of an LZMA workload opens as a program otherwise
        return ["7z", "x", "-y", "-tzip"] + (["-pbench-secret"] if secret else []) + [z]
    if tool == "cp":   # the same bytes, copied into the fresh folder
        return ["cp", "-r", source(name) + "/.", out] if name.startswith("tree") else \
               ["cp", os.path.join(source(name), "text.dat"), out]
    return ["bsdtar", "-xf", z] + (["--passphrase", "bench-secret"] if secret else [])

def run(argv, cwd):
    """Wall and CPU seconds (user + system, children included) and the status."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime, status

def timed(tool, name):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    argv = command(tool, name)
    wall, cpu, status = run(argv, out)
    if status != 0:
        sys.exit("failed (%d): %s" % (status, " ".join(argv)))
    return wall, cpu

def extracts_all(tool, name):
    """Whether a trial run of the peer extracts every byte of the workload."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    run(command(tool, name), out)
    def total(folder):
        return sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(folder) for f in fs)
    return total(out) == total(source(name))

def tools_of(name):
    if name.endswith("lzma"):   # peers that cannot read LZMA entries sit out
        usable = []
        for tool in peers:
            if extracts_all(tool, name):
                usable.append(tool)
            else:
                print("%s: %s does not extract the LZMA entries, left out" % (name, tool),
                      file=sys.stderr)
        return ["sfxrun"] + usable
    return ["sfxrun"] + peers + (["cp"] if name.endswith("stored") else [])

results = {}   # (workload, tool) -> ([wall], [cpu])
for name in workloads:
    these = tools_of(name)
    for round in range(runs):
        order = these[round % len(these):] + these[:round % len(these)]
        for tool in order:
            wall, cpu = timed(tool, name)
            walls, cpus = results.setdefault((name, tool), ([], []))
            walls.append(wall)
            cpus.append(cpu)
shutil.rmtree(out, ignore_errors=True)

for title, index in (("wall time", 0), ("CPU time (user + system)", 1)):
    print("\n%s, seconds, median of %d interleaved runs" % (title, runs))
    print("%-16s %8s %8s %8s %8s %8s  %-8s %14s %9s" % (
        "workload", *tools, "fastest", "sfxrun/fastest", "sfxrun/cp"))
    for name in workloads:
        medians = {tool: statistics.median(results[(name, tool)][index])
                   for tool in tools if (name, tool) in results}
        cells = ["%8.3f" % medians[tool] if tool in medians else "%8s" % "-" for tool in tools]
        ran = [tool for tool in peers if tool in medians]
        fastest = min(ran, key=lambda tool: medians[tool]) if ran else None
        ratio = "%.2f" % (medians["sfxrun"] / medians[fastest]) \
            if fastest and medians[fastest] else "-"
        floor = "%.2f" % (medians["sfxrun"] / medians["cp"]) \
            if medians.get("cp") else "-"
        print("%-16s %s  %-8s %14s %9s" % (name, " ".join(cells), fastest or "-", ratio, floor))
PYEOF
echo "load after: $(load)" >&2
