# Every way an extraction run ends, with its exact message, on archives
# made record by record: read errors, bad records, long and hostile names,
# methods, CRC, folders and files that cannot be made, existing files,
# folder entries and dates.
source "$(dirname "$0")/extract_common.sh"
"$PY" "$HERE/extract_failures.py" "$KSFX" "$SFXRUN" "$STUB32" "$WORK"
