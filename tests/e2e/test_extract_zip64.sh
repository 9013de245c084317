# ZIP64 archives: what zipfile writes, crafted ZIP64 fields, and a table of
# missing, short and disagreeing ZIP64 fields, each a damaged archive.
source "$(dirname "$0")/extract_common.sh"
"$PY" "$HERE/extract_zip64.py" "$KSFX" "$SFXRUN" "$STUB32" "$WORK"
