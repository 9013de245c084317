# Round trips: a tree of a few thousand files (text, binary, empty files and
# folders, a deep tree, names with blanks and letters beyond ASCII) is
# built into self-extractors in every form the builder writes, unpacked by
# sfxrun, and compared with the source byte for byte and date for date;
# Info-ZIP unzip, which nobody here wrote, unpacks each image to the same
# tree. Archives encrypted by Info-ZIP zip unpack with the right password
# only.
source "$(dirname "$0")/extract_common.sh"

SRC="$WORK/src"
"$PY" "$HERE/make_corpus.py" "$SRC"
FILES=$(find "$SRC" -type f | wc -l)
# The builder reads the password as UTF-8 text; the program takes the bytes
# the password dialog would give, in code page 1252.
printf 'pässwörd\nsecond line ignored\n' > "$WORK/password"
printf 'p\xe4ssw\xf6rd\n' > "$WORK/password.1252"

roundtrip() {   # LABEL [builder options]
  local label=$1; shift
  local image="$WORK/rt.exe" out="$WORK/out" ours=() theirs=()
  if [[ " $* " == *" --password-file "* ]]; then
    ours=(--password-file "$WORK/password.1252"); theirs=(-P "$(printf 'p\xe4ssw\xf6rd')")
  fi
  "$KSFX" build -o "$image" --stub "$STUB32" "$@" "$SRC" > /dev/null
  rm -rf "$out" "$WORK/unzip"
  local transcript
  transcript=$(extract "$image" "$out" "${ours[@]}")
  if [ "$transcript" != "extract answer=0 files=$FILES" ]; then
    fail "$label: transcript: $transcript"
  elif same_tree "$SRC" "$out"; then
    pass "$label: sfxrun"
  else
    fail "$label: sfxrun tree differs"
  fi
  mkdir "$WORK/unzip"
  if (cd "$WORK/unzip" && unzip -q "${theirs[@]}" "$image") && same_tree "$SRC" "$WORK/unzip"; then
    pass "$label: unzip"
  else
    fail "$label: unzip tree differs"
  fi
}

roundtrip "level 0" --level 0
roundtrip "level 6" --level 6
roundtrip "level 12" --level 12
roundtrip "descriptors" --level 6 --descriptors
roundtrip "password" --level 6 --encryption zipcrypto --password-file "$WORK/password"
roundtrip "password with descriptors" --level 0 --descriptors --encryption zipcrypto --password-file "$WORK/password"

# Archives encrypted by Info-ZIP zip, stored and deflated, carried as they are.
ZSRC="$WORK/zsrc"
mkdir -p "$ZSRC"
cp -a "$SRC/edges" "$SRC/bin" "$SRC/empty" "$ZSRC/"
echo secret > "$WORK/right"
for level in 0 6; do
  rm -f "$WORK/z.zip"
  (cd "$ZSRC" && zip -qr -X -$level -P secret "$WORK/z.zip" .)
  "$KSFX" build -o "$WORK/z.exe" --stub "$STUB32" --zip-as-is "$WORK/z.zip" > /dev/null
  # A wrong password passes the check byte once in 256 salts: take one that fails.
  "$PY" "$HERE/refused_password.py" "$WORK/z.zip" > "$WORK/wrong"
  rm -rf "$WORK/zout"
  transcript=$(extract "$WORK/z.exe" "$WORK/zout" --password-file "$WORK/right")
  zfiles=$(find "$ZSRC" -type f | wc -l)
  if [ "$transcript" = "extract answer=0 files=$zfiles" ] && same_tree "$ZSRC" "$WORK/zout"; then
    pass "zip -$level -P: right password"
  else
    fail "zip -$level -P: right password: $transcript"
  fi
  for case in "wrong:Incorrect password specified" "none:No password specified"; do
    key=${case%%:*} text=${case#*:}
    rm -rf "$WORK/zout"
    options=()
    [ "$key" = wrong ] && options=(--password-file "$WORK/wrong")
    status=0
    transcript=$(extract "$WORK/z.exe" "$WORK/zout" "${options[@]}") || status=$?
    [ "$status" -eq 2 ] || fail "zip -$level -P: $key password: exit status $status, not 2"
    want="box caption=\"Kelvor Self-Extractor\" text=\"$text\" buttons=OK icon=error owner=none answer=OK unscripted
extract answer=2 files=0"
    [ "$transcript" = "$want" ] && pass "zip -$level -P: $key password refused" || fail "zip -$level -P: $key: $transcript"
  done
done

finish
