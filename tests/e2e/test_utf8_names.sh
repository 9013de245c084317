# Names beyond code page 1252: the builder stores plain ASCII names as they
# are and every other name in UTF-8 with flag bit 11; other ZIP readers show
# the same names; the stub unzips them with the wide calls on NT (under any
# ANSI code page), and on Windows 95/98 takes them into the ANSI code page or
# refuses a name that does not fit it.
source "$(dirname "$0")/extract_common.sh"

cd "$WORK"
mkdir -p "tree/日本語/Ελληνικά" "tree/Ünïcödé" tree/plain
echo one >"tree/日本語/ファイル.txt"
echo two >"tree/日本語/Ελληνικά/αβγ.txt"
echo three >"tree/😀 emoji.txt"
echo four >"tree/Ünïcödé/€uro.txt"
echo five >"tree/café.txt"
echo six >tree/plain/ascii.txt
"$KSFX" build -o names.exe --stub "$STUB32" tree >/dev/null
"$KSFX" build -o replace.exe --overwrite --stub "$STUB32" tree >/dev/null

# The names, and bit 11 on exactly the names that are not plain ASCII.
"$PY" - names.exe >expected.txt <<'PY'
import sys, zipfile
for info in zipfile.ZipFile(sys.argv[1]).infolist():
    utf8 = bool(info.flag_bits & 0x800)
    assert utf8 == (not info.filename.isascii()), (info.filename, hex(info.flag_bits))
    print(info.filename)
PY
find tree -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | sort >tree.txt
sort expected.txt | diff - tree.txt >/dev/null && pass "zipfile: the tree's names, bit 11 where not ASCII" ||
  fail "zipfile names: $(sort expected.txt | diff - tree.txt)"
unzip -Z1 names.exe 2>/dev/null | sort | diff - tree.txt >/dev/null && pass "unzip: the same names" ||
  fail "unzip names: $(unzip -Z1 names.exe 2>&1 | sort | diff - tree.txt)"
7z l -tzip -slt names.exe 2>/dev/null | sed -n 's/^Path = //p' | tail -n +2 | sort >7z.txt
sed 's|/$||' tree.txt | sort | diff - 7z.txt >/dev/null && pass "7z: the same names" ||
  fail "7z names: $(sed 's|/$||' tree.txt | sort | diff - 7z.txt)"

# NT: the wide calls, whatever the ANSI code page; the second run replaces
# every file through a temporary file.
for cp in 1252 932; do
  rm -rf "out$cp"
  if extract names.exe "out$cp" --code-page "$cp" >log 2>&1 && "$PY" "$HERE/same_tree.py" tree "out$cp" >/dev/null &&
    extract replace.exe "out$cp" --code-page "$cp" >>log 2>&1 && "$PY" "$HERE/same_tree.py" tree "out$cp" >/dev/null; then
    pass "NT, code page $cp: the tree unzipped and replaced whole"
  else
    fail "NT, code page $cp: $(cat log)"
  fi
done

# Windows 98: a name is taken into the ANSI code page, or the run stops at
# the first name that the code page cannot hold, with text 28.
mkdir -p latin/Ünïcödé japanese/日本語
echo a >latin/Ünïcödé/€uro.txt; echo b >latin/café.txt
echo c >japanese/日本語/ファイル.txt; echo d >japanese/ｶﾅ.txt
"$KSFX" build -o latin.exe --stub "$STUB32" latin >/dev/null
"$KSFX" build -o japanese.exe --stub "$STUB32" japanese >/dev/null
# label | image | code page | the source tree, or "refused" (at the first entry)
while IFS='|' read -r label img cp want; do
  rm -rf out98
  status=0
  OUT=$(extract "$img.exe" out98 --windows-version win98 --code-page "$cp" 2>&1) || status=$?
  if [ "$want" = refused ]; then
    [ "$status" -ne 0 ] && grep -q "text=\"Can't create output file: .*icon=error" <<<"$OUT" &&
      [ -z "$(find out98 -type f 2>/dev/null)" ] && pass "$label" || fail "$label: $OUT"
  else
    "$PY" "$HERE/same_tree.py" "$want" out98 >/dev/null && pass "$label" || fail "$label: $OUT"
  fi
done <<'EOF'
98, code page 1252: accented Latin and the euro sign|latin|1252|latin
98, code page 932: Japanese names, half-width kana included|japanese|932|japanese
98, code page 1252: a Japanese name refused|japanese|1252|refused
98, code page 932: the euro sign refused|latin|932|refused
EOF

finish
