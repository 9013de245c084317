#!/bin/bash
# The stub as it leaves the linker: its header was never completed, so it
# says so in an error box and ends with exit code 0 once the user presses OK.
source "$(dirname "$0")/lib.sh"
require_win64 stub

drive "run $(winpath "$STUB")" \
  "wait-window Kelvor Self-Extractor" \
  "expect-text This is an incomplete self-extractor;\nplease re-create the file and try again." \
  "expect-icon error" \
  "click OK" \
  "wait-gone" \
  "expect-exit 2"
