# White-label images (--no-vendor), whole program through sfxrun: the main
# dialog has neither "Run Kelvor" nor About, its other buttons stay, and the
# title of --title is the caption of the dialog, of every message box, of
# the -info box, of a start-up refusal and of the password dialog. Without a
# title the program's own name stays; an image without the flag keeps both
# buttons and every caption.
source "$(dirname "$0")/dialog_common.sh"

OUT_W=$(win "$WORK/out")
image acme --no-vendor --title 'Acme Tools' --password-prompt --info 'Acme info'
image untitled --no-vendor
image plain --title 'Acme Tools'
image broken --no-vendor --title 'Acme Tools' --default-folder '%KELVOR_UNSET_VARIABLE%'
unset KELVOR_UNSET_VARIABLE
INSPECT=$("$KSFX" inspect "$WORK/acme.exe" 2>&1)
grep -q 'flagNames .*SFX_NO_VENDOR' <<<"$INSPECT" && pass "inspect lists SFX_NO_VENDOR" ||
  fail "inspect: $INSPECT"

SHOW=(--do show:archiver --do show:about --do show:unzip --do show:close --do show:help)
# label | image | the maker's buttons there (1/0) | caption of the boxes
while IFS='|' read -r label img buttons caption; do
  run "$WORK/$img.exe" "${SHOW[@]}" --do press:help --do press:close
  maker=1
  has '^do show:archiver no-such-item' && has '^do show:about no-such-item' && maker=0
  if [ "$maker" != "$buttons" ]; then fail "$label: the maker's buttons: $OUT"
  elif ! has 'item id=1 text="&Unzip"' || ! has 'item id=2 text="&Close"' ||
    ! has 'item id=104 text="&Help"'; then fail "$label: the other buttons: $OUT"
  elif ! has "^dialog open title=\"$(re "$caption") - $img\\.exe\""; then fail "$label: dialog title: $OUT"
  elif ! has "^box caption=\"$(re "$caption")\" text=\"To unzip all files"; then fail "$label: help box: $OUT"
  elif [ "$buttons" = 0 ] && has '^box caption=.* text="To unzip all files.*Kelvor'; then
    fail "$label: the help names the maker: $OUT"
  else pass "$label"; fi
done <<EOF_CASES
white-label with a title|acme|0|Acme Tools
white-label without a title keeps the name|untitled|0|Kelvor Self-Extractor
title alone keeps the maker's buttons|plain|1|Kelvor Self-Extractor
EOF_CASES

# The other captions of a white-label image: the password dialog, the
# boxes of a run, -info and a refusal at start-up.
run "$WORK/acme.exe" --do "set:folder=$OUT_W" --do press:unzip --do set:password=x --do press:ok \
  --do press:close
if has '^dialog open title="Acme Tools"$' && has '^box caption="Acme Tools" text="1 file\(s\)|^box caption="Acme Tools" text="2 file\(s\)' &&
  lacks 'Kelvor Self-Extractor'; then pass "password dialog and run boxes"; else fail "password and run: $OUT"; fi
run "$WORK/acme.exe" -- -info
has '^box caption="Acme Tools" text="Acme info"' && pass "-info box" || fail "-info: $OUT"
run "$WORK/broken.exe"
[ "$STATUS" -eq 3 ] && has '^box caption="Acme Tools" text="The folder %KELVOR_UNSET_VARIABLE%' &&
  pass "start-up refusal" || fail "start-up refusal: $STATUS $OUT"

finish
