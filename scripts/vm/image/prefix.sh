#!/bin/bash
# The job of the VM's first boot, which writes to the image: creates the
# Wine prefix that every later run starts from (a copy-on-write snapshot of
# the image), with both the 64-bit and the 32-bit system, and no crash box
# (a crashing program ends; a test then fails instead of waiting on a box).
set -euo pipefail
export WINEPREFIX=/var/lib/kelvor/wineprefix WINEARCH=win64 WINEDEBUG=err+all,fixme-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$(dirname "$WINEPREFIX")"
Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=:7
# A slow machine can run out Wine's own waits (its desktop process): each
# step may be tried again, and doing it again does no harm.
again() {
  local try
  for try in 1 2 3; do
    "$@" && return 0
    echo "prefix: try $try of $* failed ($?)" >&2
    /usr/lib/wine/wineserver64 -w || true
  done
  return 1
}
wine=/usr/lib/wine/wine64
again "$wine" wineboot --init
again "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
/usr/lib/wine/wineserver64 -w
for dll in system32/kernel32.dll syswow64/kernel32.dll syswow64/user32.dll; do
  [[ -f $WINEPREFIX/drive_c/windows/$dll ]] || { echo "prefix: no $dll" >&2; exit 1; }
done
du -sh "$WINEPREFIX"
df -h /
