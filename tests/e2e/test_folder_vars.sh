# Environment variables in the destination folder, whole program through
# sfxrun: %NAME% in the header's default folder and in the /AUTO folder is
# expanded once at start-up (the folder field shows the result), %% is one
# percent sign, and a variable that is not set or a result too long for the
# field ends the program with exit code 3 and never makes a literal folder.
# The builder refuses a default folder whose variables are not well formed.
source "$(dirname "$0")/dialog_common.sh"

# The headless platform keeps a Windows profile on drive C:, mapped here.
CDRIVE="$WORK/c"
LOCAL="$CDRIVE/Users/user/AppData/Local"
mkdir -p "$CDRIVE"
unset KELVOR_UNSET_VARIABLE
export KELVOR_TEST_DIR KELVOR_TEST_NAME=viaenv
KELVOR_TEST_DIR=$(win "$WORK/viaenv")
KELVOR_TEST_LONG=$(win "$WORK/$(printf 'y%.0s' $(seq 1 250))")
export KELVOR_TEST_LONG

image local --default-folder '%LOCALAPPDATA%\Acme' --auto
image plain --default-folder "$(win "$WORK/dflt")"
image percent --default-folder "$(win "$WORK/100%%")\\%KELVOR_TEST_NAME%"
image unset --default-folder '%KELVOR_UNSET_VARIABLE%\Acme'

# label | image | argument tail | exit | folder field | unzipped into (host) or an error line
while IFS='|' read -r label img tail code field where; do
  # shellcheck disable=SC2086  # the tail is the program's command line
  run --drive "C=$CDRIVE" "$WORK/$img.exe" -- $tail
  [ "$STATUS" -eq "$code" ] || { fail "$label: exit $STATUS, not $code: $OUT"; continue; }
  if [ "$code" -ne 0 ]; then
    if ! has "$where"; then fail "$label: no message: $OUT"
    elif has '^dialog open' || has 'item id=106'; then fail "$label: the dialog opened: $OUT"
    elif [ -e "$WORK/%KELVOR_UNSET_VARIABLE%" ] || [ -e "$WORK/KELVOR_UNSET_VARIABLE" ]; then
      fail "$label: a literal folder was made"
    else pass "$label"; fi
    continue
  fi
  shown=$(folder_field)
  if [ "$shown" != "$field" ]; then fail "$label: folder field '$shown', not '$field'"
  elif ! same_tree "$SRC" "$where" >/dev/null; then fail "$label: not unzipped into $where: $OUT"
  else pass "$label"; fi
done <<EOF_CASES
header %LOCALAPPDATA% under the mapped profile|local||0|C:\\Users\\user\\AppData\\Local\\Acme|$LOCAL/Acme
/AUTO folder with a variable of the host|plain|/AUTO %KELVOR_TEST_DIR%\\sub|0|$KELVOR_TEST_DIR\\sub|$WORK/viaenv/sub
%% is one percent sign, beside a variable|percent|/AUTO|0|$(win "$WORK/100%")\\viaenv|$WORK/100%/viaenv
a lone percent sign stays as it is|plain|/AUTO $(win "$WORK/50%off")|0|$(win "$WORK/50%off")|$WORK/50%off
header variable not set|unset|/AUTO|3|-|^box caption="Kelvor Self-Extractor" text="The folder %KELVOR_UNSET_VARIABLE%.{1,2}Acme names the environment variable KELVOR_UNSET_VARIABLE, which is not set\." buttons=OK icon=error owner=none
header variable not set, dialog mode|unset||3|-|text="The folder %KELVOR_UNSET_VARIABLE%.* which is not set\."
/AUTO variable not set|plain|/AUTO C:\\%KELVOR_UNSET_VARIABLE%|3|-|text="The folder C:.{1,2}%KELVOR_UNSET_VARIABLE% names the environment variable KELVOR_UNSET_VARIABLE, which is not set\."
expanded folder too long for the field|plain|/AUTO %KELVOR_TEST_LONG%\\abcdefghij|3|-|^box caption="Kelvor Self-Extractor" text="Could not create .{1,2}%KELVOR_TEST_LONG%.* - unzip operation cancelled\." buttons=OK icon=error owner=none
EOF_CASES

# Builder refusals of the default folder's variables; well-formed ones pass
# and inspect shows the folder as stored.
while IFS='|' read -r label folder message; do
  if ERR=$("$KSFX" build -o "$WORK/refused.exe" --stub "$STUB32" --default-folder "$folder" "$SRC" 2>&1); then
    fail "builder: $label: accepted"
  elif ! grep -qF -- "$message" <<<"$ERR" || [ -e "$WORK/refused.exe" ]; then
    fail "builder: $label: $ERR"
  else pass "builder: $label"; fi
done <<'EOF_CASES'
unbalanced percent sign|C:\Tools\%LOCALAPPDATA|has a '%' without its partner
lone percent sign at the end|C:\50%|has a '%' without its partner
blank in the name|%LOCAL APPDATA%\Acme|names the variable %LOCAL APPDATA%, which is not a variable name
separator in the name|%A\B%|names the variable %A\B%, which is not a variable name
EOF_CASES
stored='%ProgramFiles(x86)%\Acme %%1'
"$KSFX" build -o "$WORK/stored.exe" --stub "$STUB32" --default-folder "$stored" "$SRC" >/dev/null
INSPECT=$("$KSFX" inspect "$WORK/stored.exe" 2>&1) || true
grep -qF -- "$stored" <<<"$INSPECT" && pass "builder: well-formed variables are stored as written" ||
  fail "builder: well-formed variables: $INSPECT"

finish
