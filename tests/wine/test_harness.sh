#!/bin/bash
# The harness and the driver themselves, on a small program of known
# behaviour: reading a message box and its icon, pressing buttons, typing into
# an edit control, ticking a box, and the exit code that results.
source "$(dirname "$0")/lib.sh"
require_win64 wine-harness-check.exe
program=$(winpath "$SFX_WIN64/wine-harness-check.exe")

drive "run $program" \
  "wait-window Harness Check" \
  "expect-text Hello from the harness.\nSecond line." \
  "expect-icon warning" \
  "click OK" \
  "wait-window Harness Dialog" \
  "expect-state #101 unchecked" \
  "set-text #100 typed" \
  "check #101" \
  "expect-state #101 checked" \
  "click Done" \
  "expect-exit 13"

drive "run $program" \
  "wait-window Harness Check" \
  "click #2" \
  "wait-window Harness Check" \
  "expect-text Cancelled." \
  "expect-icon none" \
  "click OK" \
  "expect-exit 3"

# A wrong expectation must fail the driver, or the other tests prove nothing.
if drive "run $program" "wait-window Harness Check" "expect-icon error" >/dev/null; then
  echo "the driver accepted a wrong icon" >&2
  exit 1
fi
