# The main dialog as its user meets it, whole program through sfxrun: the
# interactive run, runs that end early, clicks during a run, the meter of a
# large archive and the password dialog.
source "$(dirname "$0")/dialog_common.sh"

COUNT='text="[0-9]+ file\(s\) unzipped successfully" buttons=OK icon=none owner=dialog'
ABORTED='item id=109 text="Unzip Aborted"'

# --- The interactive path ---------------------------------------------------
# Type a folder, unzip (count box and status line), tick overwrite and unzip
# again over the same files (no question), then Enter, which now means Close.
image plain --default-folder "$(win "$WORK/dflt")"
run "$WORK/plain.exe" --do "set:folder=$(win "$WORK/typed")" --do press:unzip --do show:status \
  --do check:overwrite --do press:unzip --do enter
if [ "$STATUS" -eq 0 ] && [ "$(grep -cE "^box .*$COUNT" <<<"$OUT")" -eq 2 ] &&
  has '^item id=109 text="2 file\(s\) unzipped successfully" visible=1' && lacks 'already exists' &&
  has '^do enter$' && lacks '^do .*unscripted' && [ ! -e "$WORK/dflt" ] && same_tree "$SRC" "$WORK/typed" >/dev/null; then
  pass "typed folder, unzip, overwrite ticked, Enter closes"
else
  fail "interactive path: $OUT"
fi

# --- Runs that end early, and clicks that do not ------------------------------
# A file large enough for many polls during its run.
"$PY" -c 'import random, sys; random.seed(3); sys.stdout.buffer.write(random.randbytes(300000))' >"$SRC/big.bin"
image big --default-folder "$(win "$WORK/big")"
QUESTION='^box caption="Kelvor Self-Extractor" text="Abort unzip operation\?" buttons=Yes,No icon=question owner=dialog'
# label | sfxrun options | pre-filled folder | expect: aborted or finished | question asked
while IFS='|' read -r label options prefill outcome asked; do
  rm -rf "$WORK/big"
  [ "$prefill" = yes ] && cp -r "$SRC" "$WORK/big"
  # shellcheck disable=SC2086
  run "$WORK/big.exe" --do press:unzip $options
  ok=1
  # The user's stop ends the program with exit code 1.
  wanted=0; [ "$outcome" = aborted ] && wanted=1
  [ "$STATUS" -eq "$wanted" ] || ok=0
  if [ "$outcome" = aborted ]; then
    has "$ABORTED" && lacks '^do .*unscripted' || ok=0   # the dialog closed by itself
  else
    has "^box .*$COUNT" && same_tree "$SRC" "$WORK/big" >/dev/null || ok=0
  fi
  if [ "$asked" = yes ]; then has "$QUESTION" || ok=0; else lacks "$QUESTION" || ok=0; fi
  [ "$ok" -eq 1 ] && pass "$label" || fail "$label: $OUT"
done <<'EOF'
Cancel at the overwrite question|--answer Cancel|yes|aborted|no
Yes to the abort question after a click|--do click:dialog@100000 --answer Yes|no|aborted|yes
a key press asks too|--do key:folder@100000 --answer Yes|no|aborted|yes
No to the abort question lets the run finish|--do click:caption@100000 --answer No --do enter|no|finished|yes
a right click asks nothing|--do rclick:folder@100000 --do rclick:dialog@200000 --do enter|no|finished|no
EOF
# The abort is taken at the first poll after the count passes 100000 bytes,
# that is after 49 blocks of 2048 bytes: the file holds exactly those.
rm -rf "$WORK/big"
run "$WORK/big.exe" --do press:unzip --do click:dialog@100000 --answer Yes
if has "$ABORTED" && [ "$(stat -c %s "$WORK/big/big.bin")" = 100352 ] &&
  cmp -s -n 100352 "$WORK/big/big.bin" "$SRC/big.bin"; then
  pass "an abort leaves every block that arrived before it"
else
  fail "blocks kept at an abort: $(ls -l "$WORK/big") $OUT"
fi
# An abort confirmed while a file is being replaced leaves the old file's
# bytes and time, and no temporary file.
rm -rf "$WORK/big"
cp -r "$SRC" "$WORK/big"
printf old >"$WORK/big/big.bin"
touch -d @1000000000 "$WORK/big/big.bin"
run "$WORK/big.exe" --do check:overwrite --do press:unzip --do click:dialog@100000 --answer Yes
if has "$QUESTION" && has "$ABORTED" && [ "$(cat "$WORK/big/big.bin")" = old ] &&
  [ "$(stat -c %Y "$WORK/big/big.bin")" = 1000000000 ] &&
  [ -z "$(find "$WORK/big" -name '~ksx*')" ]; then
  pass "an abort while replacing a file keeps the old file"
else
  fail "abort while replacing: $(ls -l "$WORK/big") $OUT"
fi
# The overwrite question itself, as the first row met it.
run "$WORK/big.exe" --do press:unzip --answer Cancel
has "^box .*text=\"File $(re "$(win "$WORK/big")")\\\\a\.txt already exists\.  Overwrite file\?\" buttons=Yes,No,Cancel" &&
  pass "overwrite question" || fail "overwrite question: $OUT"

# --- The meter ----------------------------------------------------------------
# End record at 0x80000 or later: the meter replaces the status line from the
# first byte; below that, only the 500 ms timer could show it (the virtual
# clock stands still here, so it never does).
"$PY" -c 'import random, sys; random.seed(4); sys.stdout.buffer.write(random.randbytes(600000))' >"$WORK/large.bin"
"$KSFX" build -o "$WORK/large.exe" --stub "$STUB32" --level 0 --default-folder "$(win "$WORK/lo")" \
  "$WORK/large.bin" >/dev/null
"$KSFX" build -o "$WORK/small.exe" --stub "$STUB32" --level 0 --default-folder "$(win "$WORK/so")" \
  "$SRC/big.bin" >/dev/null
for size in large small; do
  run "$WORK/$size.exe" --do press:unzip --do show:meter@1 --do show:status@1 --do enter
  meter=$(sed -n 's/^item id=201 .*visible=\([01]\).*/\1/p' <<<"$OUT")
  status=$(sed -n 's/^item id=109 .*visible=\([01]\).*/\1/p' <<<"$OUT")
  want=1; [ $size = small ] && want=0
  if [ "$meter" = "$want" ] && [ "$status" = $((1 - want)) ] && has "^box .*unzipped successfully"; then
    pass "meter of a $size archive shown at once: $want"
  else
    fail "meter of a $size archive: $OUT"
  fi
done

# --- The password ---------------------------------------------------------------
rm -f "$SRC/big.bin"
echo secret >"$WORK/password"
image locked --default-folder "$(win "$WORK/lk")" --password-file "$WORK/password"
DIALOG='^dialog open title="Kelvor Self-Extractor - Password"'

# Asked before the first run; Cancel returns to idle with nothing unzipped;
# a wrong password stops the run; no typed text reaches the transcript.
# (A wrong password passes the check byte once in 256 salts: take one that fails.)
WRONG=$("$PY" "$HERE/refused_password.py" "$WORK/locked.exe")
run "$WORK/locked.exe" --do press:unzip --do press:cancel --do show:status --do press:unzip \
  --do set:password="$WRONG" --do press:ok
if [ "$(grep -cE "$DIALOG" <<<"$OUT")" -eq 2 ] && has '^item id=109 text="" visible=1' &&
  has '^box .*text="Incorrect password specified" buttons=OK icon=error' && has "$ABORTED" &&
  lacks "$WRONG" && [ ! -e "$WORK/lk/a.txt" ] && [ "$STATUS" -eq 2 ]; then
  pass "password: Cancel returns to idle, a wrong one stops the run"
else
  fail "password cancel and wrong: $OUT"
fi
run "$WORK/locked.exe" --do press:unzip --do set:password=secret --do press:ok --do enter
after=$(sed -n '/Password" result=1/,$p' <<<"$OUT")
grep -qE "$DIALOG" <<<"$OUT" && grep -qE "^box .*$COUNT" <<<"$after" &&
  lacks secret && same_tree "$SRC" "$WORK/lk" >/dev/null && pass "password: the right one unzips" ||
  fail "right password: $OUT"

# Encrypted entries without the password mark: no dialog before the run, the
# first encrypted entry stops it.
(cd "$SRC" && zip -q -P secret "$WORK/enc.zip" a.txt sub/b.txt)
"$KSFX" build -o "$WORK/unmarked.exe" --stub "$STUB32" --zip-as-is "$WORK/enc.zip" \
  --default-folder "$(win "$WORK/um")" >/dev/null
run "$WORK/unmarked.exe" --do press:unzip
lacks "$DIALOG" && has '^box .*text="No password specified" buttons=OK icon=error' && has "$ABORTED" &&
  pass "encrypted entries without the mark: No password specified" || fail "unmarked: $OUT"

# A second Unzip asks again only when the last entry of the first run was
# encrypted (Esc then cancels that dialog; a second Esc closes the main one).
(cd "$SRC" && zip -q -P secret "$WORK/last-enc.zip" a.txt sub/b.txt &&
  zip -q -P secret "$WORK/last-plain.zip" a.txt && zip -q "$WORK/last-plain.zip" sub/b.txt)
for last in enc plain; do
  "$KSFX" build -o "$WORK/last-$last.exe" --stub "$STUB32" --password-prompt \
    --zip-as-is "$WORK/last-$last.zip" --default-folder "$(win "$WORK/l$last")" >/dev/null
  run "$WORK/last-$last.exe" --do press:unzip --do set:password=secret --do press:ok \
    --do check:overwrite --do press:unzip --do esc --do esc
  asked=$(grep -cE "$DIALOG" <<<"$OUT")
  want=2; [ $last = plain ] && want=1
  [ "$asked" -eq "$want" ] && [ "$(grep -cE "^box .*$COUNT" <<<"$OUT")" -eq $((3 - want)) ] &&
    pass "second Unzip after a last entry $last: asked $want time(s)" || fail "last entry $last: $OUT"
done

finish
