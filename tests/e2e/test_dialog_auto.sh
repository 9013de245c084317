# Unattended mode from the command line, whole program through sfxrun: an
# unattended run unzips without any box and closes by itself; otherwise the
# dialog waits for its user (who closes it here) with the folder it shows.
source "$(dirname "$0")/dialog_common.sh"

DEFAULT=$(win "$WORK/dflt")
image plain --default-folder "$DEFAULT"
image auto --default-folder "$DEFAULT" --auto
LONG=$(win "$WORK/$(printf 'x%.0s' $(seq 1 300))")

# mode: auto = unzipped unattended into FOLDER (a host path under $WORK,
# or the folder field's text when it is relative); user = the dialog
# waited with FOLDER in its field; broken = unattended, but the folder
# names no valid path and the run stops with a box.
# label | image | argument tail | mode | folder field
while IFS='|' read -r label img tail mode field; do
  rm -rf "$WORK/dflt"
  # shellcheck disable=SC2086  # the tail is the program's command line
  run "$WORK/$img.exe" -- $tail
  # A broken run ends as a folder that cannot be made: exit code 3; else 0.
  wanted=0; [ "$mode" = broken ] && wanted=3
  [ "$STATUS" -eq "$wanted" ] || { fail "$label: exit $STATUS, not $wanted"; continue; }
  shown=$(folder_field)
  [ "$shown" = "$field" ] || { fail "$label: folder field '$shown', not '$field'"; continue; }
  case $mode in
    auto)
      if [ "${field#Z:}" != "$field" ]; then host=${field#Z:}; host=${host//\\//}; else host=$WORK/$field; fi
      if has '^(box|do) '; then fail "$label: not unattended: $OUT"
      elif ! has 'item id=109 text="2 file\(s\) unzipped successfully"'; then fail "$label: no count: $OUT"
      elif ! same_tree "$SRC" "$host" >/dev/null; then fail "$label: not unzipped into $host"
      else pass "$label"; fi ;;
    user)
      if ! has '^do close unscripted'; then fail "$label: the dialog did not wait: $OUT"
      elif has 'unzipped successfully'; then fail "$label: unzipped: $OUT"
      else pass "$label"; fi ;;
    broken)
      if has '^do ' || ! has 'text="Could not create .*icon=error' || ! has 'id=109 text="Unzip Aborted"'
      then fail "$label: $OUT"; else pass "$label"; fi ;;
  esac
done <<EOF
/AUTO with a folder|plain|/AUTO $(win "$WORK/o1")|auto|$(win "$WORK/o1")
-auto in lower case|plain|-auto $(win "$WORK/o2")|auto|$(win "$WORK/o2")
/Auto without a folder keeps the default|plain|/Auto|auto|$DEFAULT
unquoted folder takes the rest of the line|plain|/AUTO $(win "$WORK/My Files")|auto|$(win "$WORK/My Files")
quoted folder drops the words after it|plain|/AUTO "$(win "$WORK/Quoted Dir")" -x more|auto|$(win "$WORK/Quoted Dir")
built unattended, no switch|auto||auto|$DEFAULT
/NOAUTO against the built-in setting|auto|/NOAUTO|user|$DEFAULT
/NOAUTOMATIC counts as NOAUTO|auto|/noautomatic|user|$DEFAULT
only the first introducer is examined|plain|x-y /AUTO $(win "$WORK/o3")|user|$DEFAULT
/AUTOMATIC makes MATIC the folder|plain|/AUTOMATIC|auto|MATIC
a glued folder is upper-cased|plain|/AUTOglued|auto|GLUED
a glued colon becomes a control byte|plain|/autoz:\\x|broken|Z\\x1A\\X
EOF

# A folder too long for the field: text 33 with the error icon before the
# dialog, no unattended mode, and the folder the dialog would have had.
run "$WORK/plain.exe" -- /AUTO "$LONG"
if has '^box .*text="Error in folder name specfied on the command line\." .*icon=error owner=none' &&
  has '^do close unscripted' && [ "$(folder_field)" = "$DEFAULT" ] && [ "$STATUS" -eq 0 ]; then
  pass "folder over 260 characters refused"
else
  fail "folder over 260 characters: $OUT"
fi

finish
