# LZMA entries (method 14) end to end: the builder's --method lzma and auto
# images unpacked by the stub (sfxrun), 7-Zip and libarchive; 7-Zip's own
# LZMA archives wrapped as they are; damaged LZMA data ending the run as
# damaged Deflate data does (lzma_failures.py).
source "$(dirname "$0")/extract_common.sh"
command -v 7z >/dev/null && command -v bsdtar >/dev/null || skip_or_fail "7z and bsdtar are needed"

# field JSON PATH: one value of inspect's report.
field() {
  "$PY" -c '
import json, sys
value = json.loads(sys.argv[1])
for key in sys.argv[2].split("."):
    value = value[int(key)] if isinstance(value, list) else value[key]
print(value)' "$1" "$2"
}
# method_of IMAGE NAME: the method name inspect gives the entry NAME.
method_of() {
  "$KSFX" inspect --json "$1" | "$PY" -c '
import json, sys
print([e["methodName"] for e in json.load(sys.stdin)["entries"] if e["name"] == sys.argv[1]][0])' "$2"
}

SRC="$WORK/src"
mkdir -p "$SRC/sub/empty"
: >"$SRC/zero.bin"
echo "short" >"$SRC/a.txt"
seq 1 200000 >"$SRC/sub/numbers.txt"                 # whole-file path
seq 1 240000 | sed 's/$/ lorem ipsum/' >"$SRC/big.txt"  # > 4 MiB: packed as a stream
"$PY" -c 'import random, sys; random.seed(5); sys.stdout.buffer.write(random.randbytes(70000))' >"$SRC/random.bin"

"$KSFX" build -o "$WORK/lzma.exe" --stub "$STUB32" --method lzma "$SRC" >/dev/null
"$KSFX" build -o "$WORK/auto.exe" --stub "$STUB32" --method auto "$SRC" >/dev/null
for image in lzma auto; do
  rm -rf "$WORK/out"
  extract "$WORK/$image.exe" "$WORK/out" >"$WORK/log"
  if grep -q "extract answer=0 files=5" "$WORK/log" &&
    same_tree "$SRC" "$WORK/out" >/dev/null; then
    pass "--method $image: sfxrun unpacks the tree byte for byte"
  else
    fail "--method $image: sfxrun"
  fi
  for reader in 7z bsdtar; do
    rm -rf "$WORK/r" && mkdir "$WORK/r"
    if [ $reader = 7z ]; then
      (cd "$WORK/r" && 7z x -tzip "$WORK/$image.exe" >/dev/null 2>&1)
    else
      (cd "$WORK/r" && bsdtar -xf "$WORK/$image.exe" 2>/dev/null)
    fi
    same_tree "$SRC" "$WORK/r" any >/dev/null && pass "--method $image: $reader reads it" ||
      fail "--method $image: $reader"
  done
  report=$("$KSFX" inspect --test --json "$WORK/$image.exe" || true)
  [ "$(field "$report" ok)" = True ] && pass "--method $image: inspect --test" ||
    fail "--method $image: inspect --test: $report"
done
[ "$(method_of "$WORK/lzma.exe" big.txt)" = lzma ] && [ "$(method_of "$WORK/lzma.exe" sub/numbers.txt)" = lzma ] &&
  [ "$(method_of "$WORK/lzma.exe" random.bin)" = stored ] && pass "lzma packs, random data stays stored" ||
  fail "lzma methods: $("$KSFX" inspect "$WORK/lzma.exe")"
[ "$(method_of "$WORK/auto.exe" random.bin)" = stored ] && [ "$(method_of "$WORK/auto.exe" big.txt)" = lzma ] &&
  pass "auto stores random data and packs text with LZMA" || fail "auto methods: $("$KSFX" inspect "$WORK/auto.exe")"
grep -qE '^ +[0-9]+ file +lzma .* big\.txt$' <<<"$("$KSFX" inspect "$WORK/lzma.exe")" && pass "inspect's text names the method" ||
  fail "inspect text: $("$KSFX" inspect "$WORK/lzma.exe")"

# The dictionary: no larger than the entry, at most --lzma-dict.
dict_of() {   # IMAGE NAME: the dictionary size in the entry's LZMA header
  "$PY" - "$1" "$2" <<'PYEOF'
import struct, sys, zipfile
data = open(sys.argv[1], "rb").read()
info = zipfile.ZipFile(sys.argv[1]).getinfo(sys.argv[2])
n, e = struct.unpack_from("<HH", data, info.header_offset + 26)
at = info.header_offset + 30 + n + e
print(struct.unpack_from("<I", data, at + 5)[0], struct.unpack_from("<H", data, at + 2)[0])
PYEOF
}
mkdir -p "$WORK/dict"
cp "$SRC/sub/numbers.txt" "$WORK/dict/"
printf 'abc%.0s' $(seq 300) >"$WORK/dict/small.txt"
"$KSFX" build -o "$WORK/d.exe" --stub "$STUB32" --method lzma --lzma-dict 256K "$WORK/dict" >/dev/null
size_numbers=$(stat -c %s "$SRC/sub/numbers.txt")
[ "$(dict_of "$WORK/lzma.exe" sub/numbers.txt)" = "$size_numbers 5" ] && [ "$(dict_of "$WORK/d.exe" numbers.txt)" = "262144 5" ] &&
  [ "$(dict_of "$WORK/d.exe" small.txt)" = "4096 5" ] && pass "dictionary: the entry's size, --lzma-dict, at least 4 KiB" ||
  fail "dictionary sizes: $(dict_of "$WORK/lzma.exe" sub/numbers.txt) / $(dict_of "$WORK/d.exe" numbers.txt) / $(dict_of "$WORK/d.exe" small.txt)"
rm -rf "$WORK/out"
extract "$WORK/d.exe" "$WORK/out" >"$WORK/log"
grep -q "extract answer=0 files=2" "$WORK/log" && same_tree "$WORK/dict" "$WORK/out" >/dev/null &&
  pass "a dictionary smaller than the entry" || fail "--lzma-dict 256K: $(cat "$WORK/log")"
for bad in 1K 65M x; do
  "$KSFX" build -o "$WORK/x.exe" --stub "$STUB32" --method lzma --lzma-dict $bad "$SRC" >/dev/null 2>&1 &&
    fail "--lzma-dict $bad accepted" || pass "--lzma-dict $bad refused"
done

# Encrypted LZMA entries, whole and streamed, and the spanned layout.
printf 'secret\n' >"$WORK/password"
"$KSFX" build -o "$WORK/enc.exe" --stub "$STUB32" --method lzma --password-file "$WORK/password" "$SRC" >/dev/null
rm -rf "$WORK/out"
extract "$WORK/enc.exe" "$WORK/out" --password-file "$WORK/password" >"$WORK/log"
grep -q "extract answer=0 files=5" "$WORK/log" && same_tree "$SRC" "$WORK/out" >/dev/null && pass "encrypted LZMA entries" || fail "encrypted LZMA entries"

# 7-Zip's LZMA in ZIP, with and without the end marker, wrapped as it is
# (a smaller tree: 7-Zip's strongest level is slow).
SEVEN="$WORK/seven"
mkdir -p "$SEVEN/sub/empty"
cp "$SRC/a.txt" "$SRC/zero.bin" "$SRC/random.bin" "$SEVEN/"
cp "$SRC/sub/numbers.txt" "$SEVEN/sub/"
for variant in LZMA LZMA:eos; do
  rm -f "$WORK/7.zip"
  if ! (cd "$SEVEN" && 7z a -tzip -m0=$variant -mx=9 "$WORK/7.zip" . >/dev/null 2>&1); then
    echo "note: 7z cannot write -m0=$variant"
    continue
  fi
  "$KSFX" build -o "$WORK/7.exe" --stub "$STUB32" --zip-as-is "$WORK/7.zip" >/dev/null &&
    "$KSFX" build -o "$WORK/7f.exe" --stub "$STUB32" --from-zip "$WORK/7.zip" >/dev/null || {
    fail "7z -m0=$variant: the builder refuses it"
    continue
  }
  for image in 7 7f; do
    rm -rf "$WORK/out"
    extract "$WORK/$image.exe" "$WORK/out" >"$WORK/log"
    # (7z takes the DOS time from its own idea of local time: contents only.)
    grep -q "extract answer=0 files=4" "$WORK/log" && diff -r "$SEVEN" "$WORK/out" >/dev/null &&
      pass "7z -m0=$variant ($image): unpacked" || fail "7z -m0=$variant ($image): $(cat "$WORK/log")"
  done
done

# An abort during an LZMA entry keeps the blocks that arrived before it.
mkdir -p "$WORK/one"
cp "$SRC/sub/numbers.txt" "$WORK/one/"
"$KSFX" build -o "$WORK/one.exe" --stub "$STUB32" --method lzma --default-folder "$(printf 'Z:%s' "${WORK//\//\\}")\\abort" "$WORK/one" >/dev/null
OUT=$(cd "$WORK" && timeout 60 "$SFXRUN" "$WORK/one.exe" --do press:unzip --do click:dialog@100000 --answer Yes 2>&1) || true
if grep -q 'text="Unzip Aborted"' <<<"$OUT" && [ "$(stat -c %s "$WORK/abort/numbers.txt")" = 100352 ] &&
  cmp -s -n 100352 "$WORK/abort/numbers.txt" "$SRC/sub/numbers.txt"; then
  pass "an abort in an LZMA entry keeps every block that arrived"
else
  fail "abort in an LZMA entry: $OUT"
fi

"$PY" "$HERE/lzma_failures.py" "$KSFX" "$SFXRUN" "$STUB32" "$WORK" || FAILS=$((FAILS + 1))
finish
