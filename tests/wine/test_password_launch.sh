#!/bin/bash
# The password dialog and "Run Kelvor" of a whole self-extractor under Wine:
# the password typed into the masked field unlocks the files, a wrong one is
# refused; without the archiver's registration the button shows its notice,
# with one it starts the registered program on the self-extractor's path.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"
require_win64 fake-archiver.exe

# --- The password ---------------------------------------------------------------
echo 'open sesame' >"$WORK/password"
image locked --password-file "$WORK/password" --default-folder "$(winpath "$WORK/unlocked")"
PROMPT='This self-extracting Zip file is password protected.\n\nPlease type the &password:'
# password TEXT: the steps up to the typed password confirmed.
password() {
  printf '%s\n' "run $(winpath "$WORK/locked.exe")" "wait-window $(dialog_title locked)" \
    "click &Unzip" "wait-window Kelvor Self-Extractor - Password" "expect-text $PROMPT" \
    "expect-state #402 masked" "type #402 $1" "click OK"
}
mapfile -t steps < <(password 'open sesame'
  echo "wait-window $BOX"; echo "expect-text 2 file(s) unzipped successfully"; echo "click OK"
  echo "wait-window $(dialog_title locked)"; echo "click &Close"; echo "wait-gone"; echo "expect-exit 0")
check "the right password typed: files unzipped" "${steps[@]}"
same_tree "$SRC" "$WORK/unlocked" || fail "the unlocked tree differs from the source"

rm -rf "$WORK/unlocked"
# A wrong password passes the check byte once in 256 salts: take one that fails.
wrong=$(python3 "$SFX_SOURCE/tests/e2e/refused_password.py" "$WORK/locked.exe" 'open says me' 'open sez me' 'close sesame')
mapfile -t steps < <(password "$wrong"
  echo "wait-window $BOX"; echo "expect-text Incorrect password specified"; echo "expect-icon error"
  echo "click OK"; echo "wait-gone"; echo "expect-exit 2")
check "a wrong password: refused, the run and the dialog end" "${steps[@]}"
[[ -z $(find "$WORK/unlocked" -type f 2>/dev/null) ]] || fail "a wrong password unlocked a file"

# The cases below are left out of the core set.
if ! all_cases; then finish; exit 0; fi

# --- Run Kelvor -------------------------------------------------------------------
REGKEY='HKCR\kelvor'
reg() { "$SFX_WINE" reg "$@" </dev/null >/dev/null 2>&1; }
# The prefix is shared: no registration before, none left after.
reg delete "$REGKEY" /f || true
at_exit 'reg delete "$REGKEY" /f'
NOTICE=$(sed -n 's/^27 [A-Z_0-9]* "\(.*\)"$/\1/p' "$SFX_SOURCE/src/startup/pool/texts.txt")
[[ $NOTICE == 'Kelvor not found on your system.\n\n'* ]] || fail "text 27 not found in the pool source"
image launch
mapfile -t steps < <(echo "run $(winpath "$WORK/launch.exe")"; echo "wait-window $(dialog_title launch)"
  echo "click Run &Kelvor"; echo "wait-window $BOX"; echo "expect-text $NOTICE"; echo "expect-icon none"
  echo "click OK"; echo "wait-window $(dialog_title launch)"; echo "click &Close"; echo "wait-gone"
  echo "expect-exit 0")
check "Run Kelvor without a registration: the notice, the dialog stays" "${steps[@]}"

# Registered: only the value's first word is kept, the quoted path follows.
ARCHIVER="$WORK/archiver.exe"
cp "$SFX_WIN64/fake-archiver.exe" "$ARCHIVER"
reg add 'HKCR\kelvor\shell\open\command' /ve /d "$(winpath "$ARCHIVER") /open \"%1\"" /f ||
  fail "cannot register the archiver"
mapfile -t steps < <(echo "run $(winpath "$WORK/launch.exe")"; echo "wait-window $(dialog_title launch)"
  echo "click Run &Kelvor"; echo "wait-gone"; echo "expect-exit 0")
check "Run Kelvor registered: the dialog ends" "${steps[@]}"
for _ in $(seq 600); do [[ -s $WORK/archiver.txt ]] && break; sleep 0.1; done  # up to 60 s
want="$(winpath "$ARCHIVER") \"$(winpath "$WORK/launch.exe")\""
got=$(head -n 1 "$WORK/archiver.txt" 2>/dev/null || echo "(not started)")
[[ $got == "$want" ]] && echo "ok: the archiver got: $got" || fail "the archiver got: $got; wanted: $want"

finish
