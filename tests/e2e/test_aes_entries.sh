# AES entries (method 99, extra field 0x9901): archives that 7z encrypts
# with AES-128 and AES-256, stored and deflated, wrapped unchanged and
# unpacked by sfxrun with the right password; the builder's AES images read
# back by 7z (and bsdtar where it reads them); a wrong password refused and
# asked for again; one changed byte of an entry's data failing its
# authentication code with nothing of the entry kept; inspect naming each
# entry's cipher.
source "$(dirname "$0")/dialog_common.sh"

SEVEN=$(command -v 7z || true)
[ -n "$SEVEN" ] || skip_or_fail "7z (p7zip-full) is not installed"

# A tree with an empty file, a text that deflates, random bytes that do not,
# a file of several 64 KiB read pieces with a partial last one, and one that
# the builder compresses as a stream.
"$PY" - "$SRC" <<'PYEOF'
import os, random, sys
root = sys.argv[1]
random.seed(21)
os.makedirs(os.path.join(root, "deep/er"), exist_ok=True)
open(os.path.join(root, "empty.txt"), "wb").close()
open(os.path.join(root, "deep/text.txt"), "w").write("a line of text to deflate\n" * 4000)
open(os.path.join(root, "deep/er/random.bin"), "wb").write(random.randbytes(200003))
open(os.path.join(root, "tiny"), "wb").write(b"x")
# Beyond the builder's whole-file limit (4 MiB): written as a stream.
open(os.path.join(root, "deep/long.txt"), "w").write("".join("line %d\n" % i for i in range(700000)))
PYEOF
# Even seconds: DOS times keep them exactly, whichever way a writer rounds.
find "$SRC" -exec touch -d @1700000000 {} +
echo 'pass word' >"$WORK/password"
PASS='pass word'
OUT_DIR="$WORK/out"

# --- Archives of 7z, wrapped as they are ------------------------------------
# label | 7z options
while IFS='|' read -r label options; do
  rm -f "$WORK/7z.zip"
  (cd "$SRC" && "$SEVEN" a -tzip $options "-p$PASS" "$WORK/7z.zip" . >/dev/null)
  for mode in --zip-as-is --from-zip; do
    rm -rf "$OUT_DIR"
    "$KSFX" build -o "$WORK/7z.exe" --stub "$STUB32" "$mode" "$WORK/7z.zip" >/dev/null 2>"$WORK/err" ||
      { fail "7z $label $mode: builder refused: $(cat "$WORK/err")"; continue; }
    transcript=$(extract "$WORK/7z.exe" "$OUT_DIR" --password-file "$WORK/password" 2>&1) || true
    files=$(find "$SRC" -type f | wc -l)
    if [ "$transcript" = "extract answer=0 files=$files" ] && same_tree "$SRC" "$OUT_DIR" any >"$WORK/diff"; then
      pass "7z $label, $mode: unpacked with the password"
    else
      fail "7z $label, $mode: $transcript $(head -3 "$WORK/diff")"
    fi
  done
done <<'EOF'
AES-128 stored|-mem=AES128 -mx=0
AES-128 deflated|-mem=AES128 -mx=5
AES-256 stored|-mem=AES256 -mx=0
AES-256 deflated|-mem=AES256 -mx=9
EOF

# --- The builder's AES images, read back ------------------------------------
# label | builder options | cipher inspect names
while IFS='|' read -r label options cipher; do
  rm -rf "$OUT_DIR" "$WORK/7x" "$WORK/bx"
  "$KSFX" build -o "$WORK/b.exe" --stub "$STUB32" --password-file "$WORK/password" $options "$SRC" >/dev/null
  transcript=$(extract "$WORK/b.exe" "$OUT_DIR" --password-file "$WORK/password" 2>&1) || true
  files=$(find "$SRC" -type f | wc -l)
  [ "$transcript" = "extract answer=0 files=$files" ] && same_tree "$SRC" "$OUT_DIR" >/dev/null &&
    pass "builder $label: sfxrun unpacks it" || fail "builder $label: sfxrun: $transcript"
  # 7z reads the archive behind the stub (-tzip: not the program's sections).
  if "$SEVEN" x -tzip -y "-p$PASS" "-o$WORK/7x" "$WORK/b.exe" >"$WORK/7log" 2>&1 && same_tree "$SRC" "$WORK/7x" any >/dev/null; then
    pass "builder $label: 7z x unpacks it"
  else
    fail "builder $label: 7z x: $(tail -5 "$WORK/7log")"
  fi
  methods=$("$KSFX" inspect --json "$WORK/b.exe" | "$PY" -c 'import json, sys
print(" ".join(sorted({e["encryption"] for e in json.load(sys.stdin)["entries"] if e["type"] == "file"})))')
  [ "$methods" = "$cipher" ] && pass "builder $label: inspect shows $cipher" || fail "builder $label: inspect shows $methods"
  "$KSFX" inspect --test --password-file "$WORK/password" "$WORK/b.exe" >/dev/null &&
    pass "builder $label: inspect --test passes" || fail "builder $label: inspect --test"
done <<'EOF'
default (AES-256), deflated||aes256
AES-128 stored|--encryption aes128 --level 0|aes128
AES-256 with descriptors|--encryption aes256 --descriptors|aes256
zipcrypto|--encryption zipcrypto|zipcrypto
EOF

# From an archive: its entries encrypted on the way, 7z reads them.
(cd "$SRC" && zip -qr -X "$WORK/plain.zip" .)
rm -rf "$WORK/7x"
"$KSFX" build -o "$WORK/fz.exe" --stub "$STUB32" --password-file "$WORK/password" --from-zip "$WORK/plain.zip" >/dev/null
rm -rf "$OUT_DIR"
transcript=$(extract "$WORK/fz.exe" "$OUT_DIR" --password-file "$WORK/password" 2>&1) || true
"$SEVEN" x -tzip -y "-p$PASS" "-o$WORK/7x" "$WORK/fz.exe" >/dev/null 2>&1 && same_tree "$SRC" "$WORK/7x" any >/dev/null &&
  same_tree "$SRC" "$OUT_DIR" any >/dev/null && pass "--from-zip with a password: AES, read by sfxrun and 7z" ||
  fail "--from-zip with a password: $transcript"

# bsdtar: libarchive reads AES entries when it was built with a crypto
# library; report which it is here rather than fail for it.
if command -v bsdtar >/dev/null; then
  rm -rf "$WORK/bx"; mkdir -p "$WORK/bx"
  if bsdtar -x -C "$WORK/bx" --passphrase "$PASS" -f "$WORK/fz.exe" 2>"$WORK/blog" && same_tree "$SRC" "$WORK/bx" any >/dev/null; then
    pass "bsdtar unpacks the builder's AES image"
  else
    echo "note: bsdtar does not unpack the AES image here: $(head -2 "$WORK/blog")"
  fi
fi

# --- A wrong password: refused as with the traditional cipher ----------------
# The password dialog, a wrong password typed, "Incorrect password specified"
# and nothing unzipped; then the right one unzips everything.
DIALOG='^dialog open title="Kelvor Self-Extractor - Password"'
for cipher in aes256 aes128 zipcrypto; do
  image locked --default-folder "$(win "$WORK/lk")" --password-file "$WORK/password" --encryption "$cipher"
  WRONG=$("$PY" "$HERE/refused_password.py" "$WORK/locked.exe")
  rm -rf "$WORK/lk"
  run "$WORK/locked.exe" --do press:unzip --do set:password="$WRONG" --do press:ok
  if has "$DIALOG" && has '^box .*text="Incorrect password specified" buttons=OK icon=error' &&
    [ "$STATUS" -eq 2 ] && [ -z "$(find "$WORK/lk" -type f 2>/dev/null)" ]; then
    pass "$cipher: a wrong password is refused, nothing unzipped"
  else
    fail "$cipher: wrong password: $OUT"
  fi
  run "$WORK/locked.exe" --do press:unzip --do "set:password=$PASS" --do press:ok --do enter
  has '^box .*text="[0-9]+ file\(s\) unzipped successfully"' && same_tree "$SRC" "$WORK/lk" >/dev/null &&
    pass "$cipher: the right password typed unzips" || fail "$cipher: right password: $OUT"
done
rm -rf "$OUT_DIR"
status=0
transcript=$(extract "$WORK/locked.exe" "$OUT_DIR" 2>&1) || status=$?
[ "$status" -eq 2 ] && grep -q 'text="No password specified"' <<<"$transcript" &&
  pass "no password: No password specified, exit 2" || fail "no password: $status $transcript"

# --- One changed byte of an entry's data ------------------------------------
# flip IMAGE NAME OFFSET: changes the byte OFFSET bytes into the encrypted
# data (behind salt and verifier) of entry NAME.
flip() {
  "$PY" - "$@" <<'PYEOF'
import struct, sys
path, name, offset = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3])
data = bytearray(open(path, "rb").read())
at = data.find(b"PK\x03\x04")
while True:
    flags, method, _, _, _, size, _, n, e = struct.unpack_from("<HHHHIIIHH", data, at + 6)
    body = at + 30 + n + e
    if data[at + 30:at + 30 + n] == name:
        extra = data[at + 30 + n:body]
        strength = extra[extra.find(b"\x01\x99") + 8]
        data[body + 4 + 4 * strength + 2 + offset] ^= 0x20
        break
    at = body + size + (16 if flags & 8 else 0)
open(path, "wb").write(data)
PYEOF
}
DAMAGED='text="Zip file is damaged, truncated, or has been changed since it was created.'
# label | builder options | entry | offset | the file exists before (old content kept)
while IFS='|' read -r label options entry offset before; do
  "$KSFX" build -o "$WORK/f.exe" --stub "$STUB32" --password-file "$WORK/password" $options "$SRC" >/dev/null
  flip "$WORK/f.exe" "$entry" "$offset"
  rm -rf "$OUT_DIR"; mkdir -p "$OUT_DIR/deep/er"
  [ "$before" = old ] && echo "old content" >"$OUT_DIR/$entry"
  status=0
  transcript=$(extract "$WORK/f.exe" "$OUT_DIR" --password-file "$WORK/password" --answer Yes 2>&1) || status=$?
  if [ "$before" = old ]; then
    kept=$([ "$(cat "$OUT_DIR/$entry")" = "old content" ] && echo yes || echo no)
  else
    kept=$([ -e "$OUT_DIR/$entry" ] && echo no || echo yes)
  fi
  leftovers=$(find "$OUT_DIR" -name '~*' | wc -l)
  if [ "$status" -eq 2 ] && grep -q "$DAMAGED" <<<"$transcript" && [ "$kept" = yes ] && [ "$leftovers" -eq 0 ]; then
    pass "changed byte, $label: exit 2, nothing of the entry kept"
  else
    fail "changed byte, $label: status $status, kept=$kept, temp files $leftovers: $transcript"
  fi
done <<'EOF'
stored, a new file|--level 0|deep/er/random.bin|100000|new
stored, the last byte|--level 0|deep/er/random.bin|200002|new
deflated, a new file|--level 9|deep/text.txt|40|new
stored, replacing a file|--level 0|deep/er/random.bin|5|old
EOF
# A changed authentication code is as bad as changed data.
"$KSFX" build -o "$WORK/f.exe" --stub "$STUB32" --password-file "$WORK/password" --level 0 "$SRC" >/dev/null
flip "$WORK/f.exe" tiny 1   # the byte behind tiny's one data byte: its code
rm -rf "$OUT_DIR"
status=0
transcript=$(extract "$WORK/f.exe" "$OUT_DIR" --password-file "$WORK/password" 2>&1) || status=$?
[ "$status" -eq 2 ] && grep -q "$DAMAGED" <<<"$transcript" && [ ! -e "$OUT_DIR/tiny" ] &&
  pass "changed authentication code: exit 2, the file removed" || fail "changed code: $status $transcript"

finish
