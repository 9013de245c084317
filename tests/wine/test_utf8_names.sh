#!/bin/bash
# Names beyond code page 1252 under Wine: Japanese, Greek, emoji and
# accented Latin names, stored in UTF-8 by the builder, are unzipped through
# the wide calls, the same under the ANSI code page 1252 and under 932
# (Wine takes it from the locale), where a double-byte lead byte must not
# swallow a separator.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/images_lib.sh"

TREE="$WORK/tree"
mkdir -p "$TREE/日本語/Ελληνικά" "$TREE/Ünïcödé" "$TREE/empty ∅"
echo one >"$TREE/日本語/ファイル.txt"
echo two >"$TREE/日本語/Ελληνικά/αβγ.txt"
echo three >"$TREE/😀 emoji.txt"
echo four >"$TREE/Ünïcödé/€uro.txt"
echo five >"$TREE/café.txt"
"$KSFX" build -o "$WORK/names.exe" --stub "$STUB" "$TREE" >/dev/null

# Wine takes the ANSI code page, and the host's encoding of file names,
# from LC_ALL; a locale the host lacks gives it ASCII names, so 932 needs
# the Japanese locale installed (Debian's locales-all).
langs=(C.UTF-8)
locales=$(locale -a 2>/dev/null)
if grep -qix 'ja_JP.utf8' <<<"$locales"; then
  langs+=(ja_JP.UTF-8)
else
  echo "missing the ja_JP.UTF-8 locale: code page 932 not tried" >&2
  [[ ${SFX_WINE_REQUIRED:-0} == 1 ]] && fail "the ja_JP.UTF-8 locale is not installed"
fi
for lang in "${langs[@]}"; do
  out="$WORK/out-$lang"
  status=0
  # A message box would wait for ever: the time limit ends such a run.
  LC_ALL=$lang timeout 120 "$SFX_WINE" "$WORK/names.exe" /AUTO "$(winpath "$out")" </dev/null >"$WORK/wine.log" 2>&1 ||
    status=$?
  if [[ $status -eq 0 ]] && same_tree "$TREE" "$out"; then
    echo "ok: $lang: the tree unzipped with its names"
  else
    fail "$lang: exit $status; $(diff -r "$TREE" "$out" 2>&1 | sed -n 1,5p)"
  fi
done

finish
