#!/bin/bash
# The headless platform against Windows as Wine runs it. The platform probe
# (tests/probe) takes the same steps natively on the headless platform and
# as a Win64 program under Wine; the two outputs, and the trees the steps
# leave on the host, must agree. The groups are where the headless platform
# once went its own way: file times at the current offset from UTC, the
# MAX_PATH limit, DOS device names, names in code page 1252 kept in UTF-8 on
# the host, and read-only files, which Windows refuses to write even to its
# administrator. Wine lets the host's root write them, so that group runs
# Wine as an unprivileged user (nobody, in a prefix of its own kept under
# /var/tmp) when the test runs as root; the headless side runs as whoever
# runs the test.
source "$(dirname "$0")/lib.sh"
require_win64 platform-probe.exe sfxstub64.exe
BUILD=${SFX_BUILD:-$SFX_SOURCE/build/native}
for tool in "$BUILD/platform-probe" "$BUILD/sfxrun" "$BUILD/kelvor-sfx"; do
  if [[ ! -x $tool ]]; then
    echo "missing $tool (build the native preset)" >&2
    [[ ${SFX_WINE_REQUIRED:-0} == 1 ]] && exit 1
    exit 77
  fi
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
chmod 755 "$WORK"
# Everything the unprivileged user runs is copied here, readable by anyone
# wherever the build lives.
mkdir "$WORK/bin"
cp "$SFX_WIN64/platform-probe.exe" "$SFX_WIN64/sfxdriver.exe" "$SFX_SOURCE/scripts/wine-suite" "$WORK/bin/"
FAILS=0

# as_unprivileged COMMAND...: runs COMMAND in a Wine session of a user who
# may not write read-only files: this one when it is not root, else nobody.
UNPRIVILEGED=$(id -un)
if [[ $(id -u) == 0 ]]; then
  UNPRIVILEGED=nobody
  getent passwd nobody >/dev/null || useradd --system --no-create-home nobody
  UNPRIVILEGED_HOME=/var/tmp/kelvor-sfx-wine-nobody
  mkdir -p "$UNPRIVILEGED_HOME"
  chown nobody: "$UNPRIVILEGED_HOME"
  chmod 700 "$UNPRIVILEGED_HOME"
fi
as_unprivileged() {
  if [[ $UNPRIVILEGED != nobody ]]; then
    "$@"
    return
  fi
  local settings=(PATH=/usr/bin:/bin HOME="$UNPRIVILEGED_HOME" SFX_WINEPREFIX="$UNPRIVILEGED_HOME/prefix")
  [[ -n ${TZ+set} ]] && settings+=(TZ="$TZ")
  setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
    env -i "${settings[@]}" "$WORK/bin/wine-suite" "$@"
}

# The probe's steps name each side's folder as @; both sides' folders have
# names of the same length, so that long paths fill alike.
SEED="$WORK/seed"
mkdir "$SEED"
# run_side SIDE RUNNER STEP...: a fresh copy of the seed as $WORK/SIDE, the
# steps run there by RUNNER (headless, wine or unprivileged); the output with
# the folder written back as @ goes to $WORK/SIDE.out, the tree to SIDE.tree.
run_side() {
  local side=$1 runner=$2 folder step
  shift 2
  rm -rf "${WORK:?}/$side"
  cp -a "$SEED" "$WORK/$side"
  [[ $runner == unprivileged && $UNPRIVILEGED == nobody ]] && chown -R nobody: "$WORK/$side"
  folder=$(winpath "$WORK/$side")
  local steps=()
  for step in "$@"; do steps+=("${step//@/"$folder"}"); done
  case $runner in
    headless) "$BUILD/platform-probe" "${steps[@]}" >"$WORK/raw" 2>&1 || true ;;
    wine) "$SFX_WINE" "$WORK/bin/platform-probe.exe" "${steps[@]}" </dev/null >"$WORK/raw" 2>/dev/null || true ;;
    unprivileged)
      as_unprivileged /usr/lib/wine/wine64 "$WORK/bin/platform-probe.exe" "${steps[@]}" </dev/null \
        >"$WORK/raw" 2>/dev/null || true ;;
  esac
  local out
  out=$(tr -d '\r' <"$WORK/raw")
  printf '%s\n' "${out//"$folder"/@}" >"$WORK/$side.out"
  (cd "$WORK/$side" && find . -mindepth 1 -printf '%y %m %s %P\n' | LC_ALL=C sort) >"$WORK/$side.tree"
}

# both NAME WINE-RUNNER STEP...: the steps headless and under Wine; the
# outputs and the trees must be equal. The agreed output is shown.
both() {
  local name=$1 runner=$2
  shift 2
  run_side h headless "$@"
  run_side w "$runner" "$@"
  if ! cmp -s "$WORK/h.out" "$WORK/w.out"; then
    echo "FAIL: $name: the outputs differ (< headless, > Wine)"
    diff "$WORK/h.out" "$WORK/w.out" | sed 's/^/    /'
    FAILS=$((FAILS + 1))
  elif ! cmp -s "$WORK/h.tree" "$WORK/w.tree"; then
    echo "FAIL: $name: the trees differ (< headless, > Wine)"
    diff "$WORK/h.tree" "$WORK/w.tree" | sed 's/^/    /'
    FAILS=$((FAILS + 1))
  else
    echo "ok: $name"
    sed 's/^/    /' "$WORK/h.out"
  fi
}

# --- File times: the offset from UTC of now, for every date ------------------
for zone in Europe/Berlin America/New_York Australia/Sydney; do
  TZ=$zone both "times in $zone" wine \
    "local-to-utc 20250715120000" "local-to-utc 20251215120000" \
    "utc-to-local 20250715120000" "utc-to-local 20251215120000" \
    "dos-to-utc 20250715120000" "dos-to-utc 20251215120000"
done

# --- MAX_PATH: 259 characters pass, 261 do not --------------------------------
# (At exactly 260 Wine 8 takes a path that Windows documents as too long, and
# Wine takes relative paths whose full form is too long; the unit tests hold
# the headless answers to those.)
# Files are made in @\d…\e…, folders in …\m; the current directory is
# set to a folder made here and to one made on the host, 261 characters long.
d100=$(printf 'd%.0s' {1..100})
e100=$(printf 'e%.0s' {1..100})
deep="@\\$d100\\$e100"
mkdir -p "$SEED/$d100/$e100/m" "$SEED/$d100/$e100/c"
fill=$((261 - ${#deep} + 1 - $(winpath "$WORK/h" | wc -c) + 1 - 3))
mkdir "$SEED/$d100/$e100/c/$(printf 'a%.0s' $(seq "$fill"))"
steps=()
for length in 259 261; do
  steps+=("create long:$length:$deep" "find long:$length:$deep" "read long:$length:$deep"
          "mkdir long:$length:$deep\\m")
done
steps+=("mkdir long:258:$deep\\c" "chdir long:258:$deep\\c" "chdir long:261:$deep\\c")
both "MAX_PATH" wine "${steps[@]}"

# --- DOS device names ----------------------------------------------------------
# The serial ports are left out here: Wine opens the host's /dev/ttyS0 for
# COM1 and AUX when its user may, so they run in the unprivileged group.
mkdir "$SEED/sub"
steps=()
for name in NUL sub\\nul.txt Nul.tar.gz 'nul .txt' 'NUL:' CON con.txt PRN LPT1 lpt9.x \
  missing\\nul NULL COM0 ' nul' CONSOLE.txt; do
  steps+=("create @\\$name" "read @\\$name" "find @\\$name" "mkdir @\\$name")
done
both "DOS device names" wine "${steps[@]}" "chdir @\\sub" "find nul" "find ..\\CON.txt" "find nul*"

# --- Names: code page 1252 inside, UTF-8 on the host ---------------------------
mkdir "$SEED/japanese" "$SEED/bytes"
touch "$SEED/japanese/$(printf '\u65e5\u672c').txt" "$SEED/bytes/$(printf '\xe9').bin"
both "names in code page 1252" wine \
  "create @\\caf\\xE9 cr\\xE8me.txt" "find @\\CAF\\xC9 CR\\xC8ME.TXT" \
  "create @\\\\x80\\x81\\x8D\\x8F\\x90\\x9D.txt" "find @\\\\x80\\x81\\x8D\\x8F\\x90\\x9D.txt" \
  "create @\\\\x9C\\x9A\\x9E\\xFF.txt" "find @\\\\x8C\\x8A\\x8E\\x9F.txt" \
  "mkdir @\\\\xC0 la carte" "chdir @\\\\xE0 LA CARTE" "create \\xE9t\\xE9" "find @\\\\xC0 la carte\\\\xC9T\\xC9" \
  "mkdir @\\\\xDF" "find @\\SS" "find @\\japanese\\*.txt" "find @\\bytes\\*.bin"

# --- Read-only files, Wine as a user who may not write them --------------------
echo "(read-only group: Wine runs as $UNPRIVILEGED; the headless side as $(id -un))"
both "read-only files" unprivileged \
  "create-readonly @\\ro.txt" "find @\\ro.txt" "write @\\ro.txt" "create @\\RO.TXT" "read @\\ro.txt" \
  "create-readonly @\\ro.txt" "create @\\other.txt" "write @\\other.txt" "read @\\other.txt" \
  "create @\\COM1" "read @\\aux" "create @\\com9.txt" "find @\\COM1"

# The stub over a read-only file, headless: unattended and overwriting, it
# cannot put its output in the file's place and says so (text 28); the file
# is kept. (Not compared under Wine: the stub replaces a file through a
# temporary file and MoveFileExA, and Wine 8 lets the file's owner rename
# over a read-only file, which Windows refuses.)
mkdir -p "$WORK/src" "$WORK/h"
echo fresh >"$WORK/src/a.txt"
echo kept >"$WORK/h/a.txt"
chmod 444 "$WORK/h/a.txt"
"$BUILD/kelvor-sfx" build -o "$WORK/h.exe" --stub "$SFX_WIN64/sfxstub64.exe" --auto --overwrite \
  --default-folder "$(winpath "$WORK/h")" "$WORK/src" >/dev/null
headless=$("$BUILD/sfxrun" "$WORK/h.exe" | grep '^box ' || true)
text=$(sed -n 's/^box caption="Kelvor Self-Extractor" text="\(.*\)" buttons=OK icon=error .*/\1/p' <<<"$headless")
if [[ $text != "Can't create output file: $(winpath "$WORK/h")\\a.txt" || $(cat "$WORK/h/a.txt") != kept ]]; then
  echo "FAIL: the stub headless over a read-only file: $headless"
  FAILS=$((FAILS + 1))
else
  echo "ok: the stub headless over a read-only file: ${text//"$(winpath "$WORK/h")"/@}"
fi

[[ $FAILS -eq 0 ]] || { echo "$FAILS failure(s)"; exit 1; }
echo "all passed"
