#!/bin/bash
# The command after unzipping under Wine: a small program of the archive,
# named by --run-after, is started when the run has unzipped everything, in
# the destination folder, with its parameters; unticked, nothing starts.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"
require_win64 fake-archiver.exe

# The program writes its command line and working folder into setup.txt
# beside itself.
cp "$SFX_WIN64/fake-archiver.exe" "$SRC/setup.exe"
image after --run-after setup.exe --run-after-args '/quiet "two words"'

# started FOLDER [SECONDS]: waits up to SECONDS (default 60: a loaded machine
# may take that long to start a program) for setup.txt in FOLDER; true when
# it is there.
started() {
  local _
  for _ in $(seq $((${2:-60} * 10))); do [[ -s $1/setup.txt ]] && return 0; sleep 0.1; done
  return 1
}

# Unattended (the box starts ticked): unzipped, then started in the folder.
OUT="$WORK/auto"
status=0
"$SFX_WINE" "$WORK/after.exe" /AUTO "$(winpath "$OUT")" </dev/null >"$WORK/wine.log" 2>&1 || status=$?
if [[ $status -ne 0 ]] || ! started "$OUT"; then
  fail "/AUTO: exit $status, setup.txt: $(cat "$OUT/setup.txt" 2>/dev/null || echo none)"
else
  line=$(head -n 1 "$OUT/setup.txt")
  folder=$(sed -n 2p "$OUT/setup.txt")
  # The program is the unzipped copy; the parameters follow as given.
  [[ ${line,,} == *setup.exe*' /quiet "two words"' ]] && echo "ok: started with: $line" ||
    fail "the command line: $line"
  [[ ${folder,,} == "$(winpath "$OUT" | tr '[:upper:]' '[:lower:]')" ]] && echo "ok: in the folder $folder" ||
    fail "the working folder: $folder, not $(winpath "$OUT")"
fi

# Through the dialog: the box shows the command, ticked; unticked, the run
# ends as usual and nothing is started.
OUT="$WORK/user"
mapfile -t steps < <(echo "run $(winpath "$WORK/after.exe")"; echo "wait-window $(dialog_title after)"
  echo "expect-text When &done unzipping open: setup.exe"; echo "expect-state #111 checked"
  echo "uncheck #111"; echo "set-text #106 $(winpath "$OUT")"; echo "click &Unzip"
  echo "wait-window $BOX"; echo "expect-text 3 file(s) unzipped successfully"; echo "click OK"
  echo "wait-window $(dialog_title after)"; echo "click &Close"; echo "wait-gone"; echo "expect-exit 0")
check "unticked: unzipped, nothing started" "${steps[@]}"
[[ -f $OUT/setup.exe ]] || fail "unticked: not unzipped"
! started "$OUT" 5 || fail "unticked: the program was started"

# Ticked in the dialog: the dialog ends and the program starts.
OUT="$WORK/ticked"
mapfile -t steps < <(echo "run $(winpath "$WORK/after.exe")"; echo "wait-window $(dialog_title after)"
  echo "set-text #106 $(winpath "$OUT")"; echo "click &Unzip"
  echo "wait-window $BOX"; echo "click OK"; echo "wait-gone"; echo "expect-exit 0")
check "ticked: unzipped, the dialog ends" "${steps[@]}"
started "$OUT" && echo "ok: ticked: started" || fail "ticked: not started"

finish
