# The command after unzipping, whole program through sfxrun: the builder's
# --run-after fills the check box (ticked), a successful run changes to the
# destination folder and opens the command there (with the "Install" verb on
# request) and ends the dialog; unticked, nothing is opened. Programs are
# never started: sfxrun records each lookup and start.
source "$(dirname "$0")/dialog_common.sh"

# The commands are files of the archive, as --run-after requires.
echo program >"$SRC/setup.exe"
mkdir -p "$SRC/tools"
echo script >"$SRC/tools/install.cmd"
image short --run-after setup.exe --run-after-args '/quiet /log "x y.txt"'
image long --run-after 'tools\install.cmd' --install-verb
image none
OUTDIR=$(win "$WORK/out")
LABEL='When &done unzipping open: '

# label | image | sfxrun options | steps | exit code | expected lines (grep -E, ';'-separated) | a line
# that must not show
while IFS='|' read -r label img options steps code want unwanted; do
  rm -rf "$WORK/out"
  # shellcheck disable=SC2086
  run "$WORK/$img.exe" $options $steps -- /AUTO "$OUTDIR"
  problem=
  [ "$STATUS" -eq "$code" ] || problem="exit $STATUS"
  same_tree "$SRC" "$WORK/out" >/dev/null || problem="$problem; not unzipped"
  IFS=';' read -ra lines <<<"$want"
  for line in "${lines[@]}"; do has "$line" || problem="$problem; no line $line"; done
  if [ -n "$unwanted" ] && has "$unwanted"; then problem="$problem; a line $unwanted"; fi
  [ -z "$problem" ] && pass "$label" || fail "$label: $problem: $OUT"
done <<EOF
short command inline in the label, ticked, opened with its parameters|short|--find-executable 42||0|item id=111 text="$(re "$LABEL")setup\.exe" visible=1;^find file="setup\.exe" dir="";^shell verb=none file="setup\.exe" params="/quiet /log \\\\"x y\.txt\\\\"" dir="" show=1 answer=42|
long command in the text beside the box, the Install verb, the folder part looked up|long|--find-executable 42||0|item id=111 text="$(re "$LABEL")" visible=1;text="tools\\\\install\.cmd";^find file="install\.cmd" dir="tools";^shell verb="Install" file="tools\\\\install\.cmd" params="" |
no association: the notice, every file unzipped|short|||4|^box caption="Kelvor Self-Extractor" text="Cannot use command file setup\.exe\\\\nWindows does not have a program associated to run with it\." buttons=OK icon=error|^shell 
without --run-after: the box hidden, nothing opened|none|--find-executable 42||0|unzipped successfully|^(find|shell|  item id=111) 
EOF

# Unticked before the run: the run ends as any run does, nothing is opened
# and the dialog stays until it is closed.
run "$WORK/short.exe" --find-executable 42 --do uncheck:runafter --do "set:folder=$OUTDIR" --do press:unzip \
  --do press:close
if [ "$STATUS" -eq 0 ] && has 'item id=111 .* checked=0' && has '^do press:close' && lacks '^(find|shell) ' &&
  same_tree "$SRC" "$WORK/out" >/dev/null; then
  pass "unticked: nothing opened, the dialog stays"
else
  fail "unticked: exit $STATUS: $OUT"
fi

finish
