# "Run Kelvor" in the whole program through sfxrun: the archiver's command
# line from its registration, the notice when it cannot be used, and whether
# the dialog ends. Programs are never started: sfxrun records each start.
source "$(dirname "$0")/dialog_common.sh"

image plain
"$KSFX" build -o "$WORK/zip-parts/setup.exe" --stub "$STUB32" --span 1M "$SRC" >/dev/null
"$KSFX" build -o "$WORK/exe-parts/setup.exe" --stub "$STUB32" --span 1M --volume-exe "$SRC" >/dev/null
SELF=$(win "$WORK/plain.exe")
NOTICE='^box caption="Kelvor Self-Extractor" text="Kelvor not found on your system\.\\n\\n.* buttons=OK icon=none owner=dialog'

# The image runs from A:\setup.EXE for the spanned sets (disk 1 in A:).
# label | image | sfxrun options | expected transcript line (grep -E) | dialog ends
while IFS='|' read -r label img options line ends; do
  case $img in
    plain) args=("$WORK/plain.exe") ;;
    *) args=(--drive "A=$WORK/$img/disk1" "$WORK/$img/disk1/setup.EXE") ;;
  esac
  # shellcheck disable=SC2086
  run "${args[@]}" $options --do press:archiver --do press:close
  if [ "$STATUS" -ne 0 ] || ! has "$line"; then
    fail "$label: $OUT"
  elif [ "$ends" = yes ] && has '^do press:close'; then
    fail "$label: the dialog stayed open: $OUT"
  elif [ "$ends" = no ] && ! has '^do press:close'; then
    fail "$label: the dialog ended: $OUT"
  else
    pass "$label"
  fi
done <<EOF
value without a blank taken whole, self path quoted|plain|--registry-value C:\\Progra~1\\kv.exe_"%1"|^run command="C:\\\\Progra~1\\\\kv\.exe_\\\\"%1\\\\" \\\\"$(re "$SELF")\\\\"" show=1 answer=33$|yes
spanned set on .ZIP parts opens the part|zip-parts|--registry-value kv.exe|^run command="kv\.exe \\\\"A:\\\\setup\.zip\\\\"" show=1|yes
spanned set on .EXE parts keeps the path|exe-parts|--registry-value kv.exe|^run command="kv\.exe \\\\"A:\\\\setup\.EXE\\\\"" show=1|yes
not registered|plain||$NOTICE|no
Shift held while registered|plain|--registry-value kv.exe --shift|$NOTICE|no
WinExec answering 0|plain|--registry-value kv.exe --winexec 0|^run command=.* answer=0$|no
WinExec failure code 2 counts as started|plain|--registry-value kv.exe --winexec 2|^run command=.* answer=2$|yes
EOF

# A value with blanks: only the program's first word is kept.
run "$WORK/plain.exe" --registry-value 'C:\Program Files\KV\kv.exe "%1"' --do press:archiver
has "^run command=\"C:\\\\Program \\\\\"$(re "$SELF")\\\\\"\" show=1" && lacks 'Files' &&
  pass "value with blanks cut at the first one" || fail "value with blanks: $OUT"

finish
