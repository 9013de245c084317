# Spanned sets: reading goes on at the start of the next disk's part, and
# the disk prompts (wrong disk, unlabelled disk, missing part) act as the
# user answers them.
source "$(dirname "$0")/extract_common.sh"
mkdir "$WORK/seed" && echo x > "$WORK/seed/x.txt"
"$KSFX" build -o "$WORK/base.exe" --stub "$STUB32" "$WORK/seed" > /dev/null
"$PY" "$HERE/extract_span.py" "$SFXRUN" "$WORK/base.exe" "$WORK"
