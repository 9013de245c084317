#!/bin/bash
# The stub's start-up as sfxrun runs it: the bare stub reports itself as
# incomplete, "-info" comes before that check, and images made by the builder
# pass their checks or are refused with the right message when damaged.
set -euo pipefail
: "${SFX_BUILD:?SFX_BUILD must name the build folder}"
: "${SFX_SOURCE:?SFX_SOURCE must name the source folder}"
SFXRUN="$SFX_BUILD/sfxrun"
KSFX="$SFX_BUILD/kelvor-sfx"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

CORRUPT='text="Kelvor Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error"'
DAMAGED='text="Zip file is damaged, truncated, or has been changed since it was created.   If you downloaded this file, try downloading again."'
INCOMPLETE='box caption="Kelvor Self-Extractor" text="This is an incomplete self-extractor;\nplease re-create the file and try again." buttons=OK icon=error owner=none'

# expect NAME EXPECTED-PART IMAGE [ARGUMENTS...]: exactly one box, holding
# the part; exit code 2 after an error box, 0 otherwise.
expect() {
  local name=$1 part=$2 image=$3 out status=0 wanted=0
  shift 3
  out=$("$SFXRUN" "$image" -- "$@" 2>&1) || status=$?
  case "$out" in *icon=error*) wanted=2 ;; esac
  [ "$status" -eq "$wanted" ] || fail "$name: exit status $status, not $wanted"
  [ "$(printf '%s\n' "$out" | grep -c '^box ')" -eq 1 ] || fail "$name: not exactly one box: $out"
  case "$out" in *"$part"*) echo "ok: $name" ;; *) fail "$name: $out" ;; esac
}

stubs=0
for stub in "${SFX_STUB32:-$SFX_SOURCE/build/win32/sfxstub32.exe}" \
            "${SFX_STUB64:-$SFX_SOURCE/build/win64/sfxstub64.exe}"; do
  [ -f "$stub" ] || continue
  stubs=$((stubs + 1))
  name=$(basename "$stub")
  expect "$name bare" "$INCOMPLETE" "$stub"
  expect "$name bare -info" 'text="" buttons=OK icon=none' "$stub" -info
  copies=$(/usr/bin/python3 -c 'import sys; print(open(sys.argv[1], "rb").read().count(bytes([0x4B,0x56,0x58,1,0x73,0x66,0x78,2])))' "$stub")
  [ "$copies" -eq 1 ] && echo "ok: $name holds one header magic" || fail "$name: $copies copies of the header magic"

  mkdir -p "$WORK/in"
  echo hello > "$WORK/in/a.txt"
  for region in whole sections; do
    image="$WORK/$name-$region.exe"
    "$KSFX" build --stub "$stub" --checksum-region "$region" --info "About it" -o "$image" "$WORK/in" >/dev/null
    expect "$name $region -info" 'text="About it" buttons=OK icon=none' "$image" -info

    # A changed byte inside the stub's data region: the checksum catches it.
    damaged="$WORK/$name-$region-damaged.exe"
    /usr/bin/python3 - "$image" "$damaged" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
magic = bytes([0x4B, 0x56, 0x58, 1, 0x73, 0x66, 0x78, 2])
header = data.find(magic)
strings = struct.unpack_from("<I", data, header + 16)[0]
data[strings - 1] ^= 0x55      # the last byte in front of the header strings
open(sys.argv[2], "wb").write(data)
PY
    expect "$name $region changed stub byte" "$CORRUPT" "$damaged" -info

    # A cut-off archive: its end record is no longer where the header says.
    truncated="$WORK/$name-$region-truncated.exe"
    /usr/bin/python3 - "$image" "$truncated" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
header = data.find(bytes([0x4B, 0x56, 0x58, 1, 0x73, 0x66, 0x78, 2]))
end_record = struct.unpack_from("<I", data, header + 20)[0]
open(sys.argv[2], "wb").write(data[:end_record + 2])
PY
    expect "$name $region truncated" "$DAMAGED" "$truncated" -info
  done
done
if [ "$stubs" -eq 0 ]; then
  [ "${SFX_REQUIRE_STUBS:-0}" = 1 ] && { echo "FAIL: no stub is built"; exit 1; }
  echo "SKIP: no stub is built"; exit 77
fi

if [ "$FAILS" -ne 0 ]; then echo "$FAILS failure(s)"; exit 1; fi
echo "all passed"
