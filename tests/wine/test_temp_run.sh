#!/bin/bash
# Temporary-folder mode under Wine: the image unzips into a new folder under
# the user's temporary folder, runs its setup there, waits for it and ends
# with its exit code, and the folder is gone afterwards; a setup that cannot
# start ends with 4 after its message, and its folder is gone too.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"
require_win64 fake-setup.exe

# The setup writes its working folder into a marker outside the temporary
# folder and ends with 37.
MARKER="$WORK/marker.txt"
cp "$SFX_WIN64/fake-setup.exe" "$SRC/setup.exe"
image temp --run-after setup.exe --run-after-args "$(winpath "$MARKER") 37" --temp
echo data >"$SRC/readme.zzz"
image nostart --run-after readme.zzz --temp

# host_path WINDOWS-PATH: the host path of a folder of the Wine prefix.
host_path() {
  local path=${1//\\//}
  case ${path,,} in
    z:*) printf '%s\n' "${path:2}" ;;
    c:*) printf '%s/drive_c%s\n' "${WINEPREFIX:-$HOME/.wine}" "${path:2}" ;;
    *) printf '%s\n' "$path" ;;
  esac
}

# core: the setup's exit code is the program's, the folder is gone.
status=0
"$SFX_WINE" "$WORK/temp.exe" </dev/null >"$WORK/wine.log" 2>&1 || status=$?
folder=$(cat "$MARKER" 2>/dev/null || true)
TEMP_PARENT=
if [[ $status -ne 37 || -z $folder ]]; then
  fail "temp: exit $status, marker: ${folder:-none}"
elif [[ ! ${folder##*\\} =~ ^ksx[0-9a-f]{8}$ ]]; then
  fail "temp: the setup ran in $folder, not a new temporary folder"
else
  host=$(host_path "$folder")
  TEMP_PARENT=$(dirname "$host")
  if [[ -d $TEMP_PARENT && ! -e $host ]]; then
    echo "ok: temp: exit 37, the setup ran in $folder, which is gone"
  else
    fail "temp: $host is still there (or $TEMP_PARENT is not the temporary folder)"
  fi
fi

# core: a setup that cannot start: the message, exit 4, no folder left.
# ksx_count: the run folders in the temporary folder.
ksx_count() { find "$TEMP_PARENT" -maxdepth 1 -name 'ksx*' | wc -l; }
before=0
[[ -n $TEMP_PARENT ]] && before=$(ksx_count)
mapfile -t steps < <(echo "run $(winpath "$WORK/nostart.exe")"; echo "wait-window $BOX"
  echo "expect-text Cannot use command file readme.zzz\\nWindows does not have a program associated to run with it."
  echo "click OK"; echo "wait-gone"
  echo "expect-exit 4")
check "temp: a setup that cannot start ends with 4" "${steps[@]}"
if [[ -n $TEMP_PARENT ]]; then
  after=$(ksx_count)
  [[ $after -le $before ]] && echo "ok: temp: no folder left after a failed start" ||
    fail "temp: a folder was left after a failed start: $(find "$TEMP_PARENT" -maxdepth 1 -name 'ksx*')"
fi

finish
