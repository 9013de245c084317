# The program's exit code for every way a program ends, through sfxrun,
# which passes it on: 0 when the last run unzipped everything or the dialog
# was closed without a run, 1 when the user stopped (the password dialog
# included), 2 when the archive is damaged, unsupported or fails a check, 3
# when a file or folder could not be made or written, 4 when everything was
# unzipped but the after-unzip command could not be started.
source "$(dirname "$0")/dialog_common.sh"

image plain
image asking --message "Unpack now?" --message-buttons yesno
image locked --password-file <(echo secret)
image after --run-after-external setup.exe
"$PY" -c 'import random, sys; random.seed(5); sys.stdout.buffer.write(random.randbytes(300000))' >"$WORK/big.bin"
"$KSFX" build -o "$WORK/big.exe" --stub "$STUB32" --level 0 "$WORK/big.bin" >/dev/null
"$KSFX" build -o "$WORK/set/setup.exe" --stub "$STUB32" --span $(($(stat -c %s "$STUB32") + 200000)) \
  "$WORK/big.bin" >/dev/null
# A stored file whose bytes are changed after the build: the CRC differs.
printf 'the quick brown fox jumps over the lazy dog\n' >"$WORK/fox.txt"
"$KSFX" build -o "$WORK/crc.exe" --stub "$STUB32" --level 0 "$WORK/fox.txt" >/dev/null
"$PY" - "$WORK/crc.exe" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data.count(b"lazy dog") == 1
open(sys.argv[1], "wb").write(data.replace(b"lazy dog", b"lazy cat"))
PY
"$PY" "$HERE/patch_image.py" "$WORK/plain.exe" "$WORK/corrupt.exe" strings-byte
mkdir -p "$WORK/full" "$WORK/locked-folder"
cp "$SRC/a.txt" "$WORK/full/a.txt"
: >"$WORK/a-file"
# A file that cannot be replaced: read-only holds for root too.
cp "$SRC/a.txt" "$WORK/locked-folder/a.txt"
chmod 444 "$WORK/locked-folder/a.txt"
# A wrong password passes the check byte once in 256 salts: take one that fails.
WRONG=$("$PY" "$HERE/refused_password.py" "$WORK/locked.exe")
OUT_W=$(win "$WORK/out")
NOTHING='[ ! -e "$WORK/out" ] && lacks "^box "'

# label | code | sfxrun options, image and program arguments | a check after the run (shell)
while IFS='|' read -r label code options check; do
  rm -rf "$WORK/out"
  # shellcheck disable=SC2086  # the options are words
  eval "run $options"
  if [ "$STATUS" -ne "$code" ]; then
    fail "$label: exit $STATUS, not $code: $OUT"
  elif [ -n "$check" ] && ! eval "$check"; then
    fail "$label: exit $code, but not as expected: $OUT"
  else
    pass "$label: $code"
  fi
done <<EOF
unzipped unattended|0|"$WORK/plain.exe" -- /AUTO "$OUT_W"|same_tree "$SRC" "$WORK/out" >/dev/null
closed without a run|0|"$WORK/plain.exe" --do press:close|
a run that unzipped, then closed|0|"$WORK/plain.exe" --do "set:folder=$OUT_W" --do press:unzip --do enter|
after-unzip command started|0|--find-executable 42 "$WORK/after.exe" -- /AUTO "$OUT_W"|has '^shell .*file="setup\.exe"'
password typed, unattended|0|"$WORK/locked.exe" --do set:password=secret --do press:ok -- /AUTO "$OUT_W"|same_tree "$SRC" "$WORK/out" >/dev/null
Cancel at the password dialog, unattended: nothing unzipped, no box|1|"$WORK/locked.exe" --do press:cancel -- /AUTO "$OUT_W"|$NOTHING && has 'id=109 text="Unzip Aborted"'
Esc at the password dialog, unattended|1|"$WORK/locked.exe" --do esc -- /AUTO "$OUT_W"|$NOTHING
password dialog left to close, unattended|1|"$WORK/locked.exe" -- /AUTO "$OUT_W"|$NOTHING
password dialog cancelled, then the main dialog closed|1|"$WORK/locked.exe" --do "set:folder=$OUT_W" --do press:unzip --do press:cancel --do press:close|$NOTHING && has '^do press:close'
password cancelled, then a run that unzipped|0|"$WORK/locked.exe" --do "set:folder=$OUT_W" --do press:unzip --do press:cancel --do press:unzip --do set:password=secret --do press:ok --do enter|same_tree "$SRC" "$WORK/out" >/dev/null
Cancel at the overwrite question|1|"$WORK/plain.exe" --answer Cancel -- /AUTO "$(win "$WORK/full")"|
Yes at "Abort unzip operation?"|1|"$WORK/big.exe" --do "set:folder=$OUT_W" --do press:unzip --do click:dialog@100000 --answer Yes|
Cancel at a disk prompt|1|--drive "A=$WORK/set/disk1" "$WORK/set/disk1/setup.EXE" --answer Cancel -- /AUTO "$OUT_W"|
No at the start-up question|1|"$WORK/asking.exe" --answer No|
bad CRC|2|"$WORK/crc.exe" -- /AUTO "$OUT_W"|
wrong password|2|"$WORK/locked.exe" --do "set:password=$WRONG" --do press:ok -- /AUTO "$OUT_W"|
header corrupt|2|"$WORK/corrupt.exe"|
incomplete self-extractor|2|"$STUB32"|
folder that cannot be made|3|"$WORK/plain.exe" -- /AUTO "$(win "$WORK/a-file/sub")"|has 'text="Could not create'
disk full|3|--disk-space 2 "$WORK/plain.exe" -- /AUTO "$OUT_W"|has 'text="Error writing to'
file that cannot be replaced|3|--answer Yes "$WORK/plain.exe" -- /AUTO "$(win "$WORK/locked-folder")"|has 'text="Can.t create output file'
drive that does not exist|3|"$WORK/plain.exe" -- /AUTO 'Q:\\out'|has 'text="Drive Q is not a valid drive'
after-unzip command without a program for it|4|"$WORK/after.exe" -- /AUTO "$OUT_W"|same_tree "$SRC" "$WORK/out" >/dev/null && has 'text="Cannot use command file setup\.exe'
after-unzip command that fails to start|4|--find-executable 42 --shell-execute 2 "$WORK/after.exe" -- /AUTO "$OUT_W"|same_tree "$SRC" "$WORK/out" >/dev/null && has 'text="Error 2 running command setup\.exe'
EOF
finish
