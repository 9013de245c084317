# Shared set-up of the dialog end-to-end tests (sourced, not run alone):
# images built around the 32-bit stub and run whole through sfxrun, whose
# transcript shows every dialog event and message box.
source "$(dirname "${BASH_SOURCE[0]}")/extract_common.sh"

SRC="$WORK/src"
mkdir -p "$SRC/sub"
echo one >"$SRC/a.txt"
echo two >"$SRC/sub/b.txt"
cd "$WORK"

# win PATH: the drive form of a host path (Z: is the host's root).
win() { printf 'Z:%s' "${1//\//\\}"; }

# image NAME [builder options]: builds $WORK/NAME.exe from $SRC.
image() {
  local name=$1
  shift
  "$KSFX" build -o "$WORK/$name.exe" --stub "$STUB32" "$@" "$SRC" >/dev/null
}

# run [sfxrun options and image] : the transcript in $OUT, the exit status
# in $STATUS; runs in $WORK, so relative folders land there.
run() {
  STATUS=0
  OUT=$(cd "$WORK" && timeout 60 "$SFXRUN" "$@" 2>&1) || STATUS=$?
}

# has PATTERN / lacks PATTERN: a line of the transcript matches (grep -E).
has() { grep -qE -- "$1" <<<"$OUT"; }
lacks() { ! grep -qE -- "$1" <<<"$OUT"; }

# folder_field: the folder field (item 106) as the dialog ended.
folder_field() { sed -n 's/^  item id=106 text="\(.*\)" visible=.*/\1/p' <<<"$OUT"; }

# Regular expression of a literal text.
re() { sed 's/[][\.*^$(){}+?|/]/\\&/g' <<<"$1"; }
