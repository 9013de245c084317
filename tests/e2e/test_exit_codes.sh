# The program's exit code for every way a program ends, through sfxrun,
# which passes it on: 0 when the last run unzipped everything or the dialog
# was closed without a run, 1 when the user stopped, 2 after an error
# message that ended a run or the program.
source "$(dirname "$0")/dialog_common.sh"

image plain
image asking --message "Unpack now?" --message-buttons yesno
image locked --password-file <(echo secret)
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
mkdir -p "$WORK/full"
cp "$SRC/a.txt" "$WORK/full/a.txt"
: >"$WORK/a-file"
# A wrong password passes the check byte once in 256 salts: take one that fails.
WRONG=$("$PY" "$HERE/refused_password.py" "$WORK/locked.exe")

# label | code | image | sfxrun options and program arguments
while IFS='|' read -r label code img options; do
  rm -rf "$WORK/out"
  # shellcheck disable=SC2086  # the options are words
  eval "run $options"
  [ "$STATUS" -eq "$code" ] && pass "$label: $code" || fail "$label: exit $STATUS, not $code: $OUT"
done <<EOF
unzipped unattended|0|plain|"$WORK/plain.exe" -- /AUTO "$(win "$WORK/out")"
closed without a run|0|plain|"$WORK/plain.exe" --do press:close
a run that unzipped, then closed|0|plain|"$WORK/plain.exe" --do "set:folder=$(win "$WORK/out")" --do press:unzip --do enter
password dialog cancelled, then closed|0|locked|"$WORK/locked.exe" --do press:unzip --do press:cancel --do press:close
Cancel at the overwrite question|1|plain|"$WORK/plain.exe" --answer Cancel -- /AUTO "$(win "$WORK/full")"
Yes at "Abort unzip operation?"|1|big|"$WORK/big.exe" --do "set:folder=$(win "$WORK/out")" --do press:unzip --do click:dialog@100000 --answer Yes
Cancel at a disk prompt|1|set|--drive "A=$WORK/set/disk1" "$WORK/set/disk1/setup.EXE" --answer Cancel -- /AUTO "$(win "$WORK/out")"
No at the start-up question|1|asking|"$WORK/asking.exe" --answer No
bad CRC|2|crc|"$WORK/crc.exe" -- /AUTO "$(win "$WORK/out")"
wrong password|2|locked|"$WORK/locked.exe" --do press:unzip --do "set:password=$WRONG" --do press:ok -- /AUTO "$(win "$WORK/out")"
header corrupt|2|corrupt|"$WORK/corrupt.exe"
incomplete self-extractor|2|stub|"$STUB32"
folder that cannot be made|2|plain|"$WORK/plain.exe" -- /AUTO "$(win "$WORK/a-file/sub")"
EOF
finish
