# kelvor-sfx build: everything the stub could not take is refused up front,
# with a message that says what is wrong, a non-zero status and no output.
source "$(dirname "$0")/builder_common.sh"

cd "$WORK"
mkdir -p ok long badutf8 badchar clash clash8
echo x > ok/file.txt
n() { printf "%${1}s" | tr ' ' "${2:-a}"; }
mkdir -p "long/$(n 100)"; echo x > "long/$(n 100)/$(n 100)"        # 201 bytes
echo x > "badutf8/$(printf 'bad\377.txt')"
echo x > "badchar/a:b.txt"
echo x > clash/Readme.txt; echo x > clash/README.TXT
echo x > clash8/Ärger.txt; echo x > clash8/äRGER.TXT
: > empty-password
printf 'Ωmega\n' > greek-password
n 255 > long-password
echo "not a zip" > notzip.zip
n 201 > "$(n 201)"; zip -q longname.zip "$(n 201)"; rm "$(n 201)"
printf 'a%.0s' $(seq 1000) > big.txt; zip -q -Z bzip2 bzip2.zip big.txt 2> /dev/null || true
echo "plain text" > notpe.exe
# Stubs that cannot be used: the header's magic missing or twice, and a
# finished self-extractor given as the stub.
cp "$STUB32" nomagic.exe; "$PY" - nomagic.exe <<'PYEOF'
import sys; p = sys.argv[1]; d = open(p, "rb").read(); open(p, "wb").write(d.replace(b"KVX\x01sfx\x02", b"KVX\x01sfx\x03"))
PYEOF
cp "$STUB32" twomagic.exe; printf 'KVX\001sfx\002' >> twomagic.exe
"$KSFX" build -o finished.exe --stub "$STUB32" ok > /dev/null
# A stub with 4 bytes of its code changed, and one whose build stamped no
# checksum of its own.
cp "$STUB32" damaged.exe; cp "$STUB32" unstamped.exe; "$PY" - damaged.exe unstamped.exe <<'PYEOF'
import struct, sys
import pefile
damaged, unstamped = sys.argv[1:3]
text = next(s for s in pefile.PE(damaged, fast_load=True).sections if s.Name.rstrip(b"\0") == b".text")
d = bytearray(open(damaged, "rb").read())
d[text.PointerToRawData + 256:text.PointerToRawData + 260] = bytes(x ^ 0xFF for x in d[text.PointerToRawData + 256:text.PointerToRawData + 260])
open(damaged, "wb").write(d)
u = bytearray(open(unstamped, "rb").read())
struct.pack_into("<I", u, u.find(b"KVX\x01sfx\x02") + 32, 0)
open(unstamped, "wb").write(u)
PYEOF
# What the stub would refuse, each in a folder of its own: a file of 4 GiB - 1
# bytes in a spanned set, which holds no ZIP64 records (sparse, never read), names that
# Windows takes for one (trailing dots and blanks are dropped), an archive
# AES entry holding a method the stub does not unpack (bzip2).
mkdir -p huge merge mergefolder/docs mergefolder/docs.
truncate -s 4294967295 huge/big.bin
echo 1 > merge/readme; echo 2 > merge/readme.; echo 3 > 'merge/readme '
echo 1 > mergefolder/docs/a.txt; echo 2 > mergefolder/docs./b.txt
seq 1 20000 > lines.txt   # bzip2 makes it smaller, so 7z keeps the method
7z a -tzip -mm=BZip2 -mem=AES256 -psecret aes.zip lines.txt > /dev/null
# LZMA entries the stub would refuse: lc + lp of 5, a stream cut short.
"$PY" - <<'PYEOF'
import lzma, struct
from zipcraft import Entry, archive
text = b"hello world " * 100
raw = lzma.compress(text, format=lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}])
good = bytes([9, 20, 5, 0, 0x5D]) + struct.pack("<I", 1 << 16) + raw
wide = bytearray(good)
wide[4] = (2 * 5 + 1) * 9 + 4
open("lclp5.zip", "wb").write(archive([Entry("g.txt", text, method=14, flags=2, data=bytes(wide))]))
open("lzmacut.zip", "wb").write(archive([Entry("g.txt", text, method=14, flags=2, data=good[:-3])]))
PYEOF

# Strings at exactly their limits (and the block at exactly 1256 bytes) pass.
"$KSFX" build -o limits.exe --stub "$STUB32" --default-folder "$(n 260)" --message "$(n 513)" \
  --title "$(n 64)" --info "$(n 414)" ok > /dev/null && pass "strings at their limits accepted" || fail "strings at their limits"
"$KSFX" build -o limits.exe --stub "$STUB32" --run-after-external "$(n 256)" --run-after-args "$(n 256)" ok > /dev/null &&
  pass "an after-unzip command and parameters of 256 characters accepted" || fail "after-unzip command at its limits"
# --run-after names a file of the archive, as Windows finds it there;
# --run-after-external a program outside it.
for args in "--run-after file.txt" "--run-after FILE.TXT" "--run-after ./file.txt" "--run-after-external notepad.exe"; do
  # shellcheck disable=SC2086
  "$KSFX" build -o runafter.exe --stub "$STUB32" $args ok > /dev/null && pass "accepted: $args" || fail "refused: $args"
done

while IFS='|' read -r expected args; do
  [ -n "$expected" ] || continue
  rm -f out.exe
  set +e
  stub='--stub "$STUB32"'
  [[ "$args" == *--stub* ]] && stub=
  message=$(eval "\"$KSFX\" build -o out.exe $stub $args" 2>&1 < /dev/null)
  status=$?
  set -e
  if [ $status -ne 0 ] && [[ "$message" == *"$expected"* ]] && [ ! -e out.exe ] && [ ! -e out.exe.part ]; then
    pass "refused: $args"
  else
    fail "$args: status $status, message: $message"
  fi
done <<'TABLE'
the default folder is 261 characters long|--default-folder "$(n 261)" ok
the start-up message is 514 characters long|--message "$(n 514)" ok
the title is 65 characters long|--title "$(n 65)" ok
the information text is 512 characters long|--info "$(n 512)" ok
the header strings take 1257 bytes|--default-folder "$(n 260)" --message "$(n 513)" --title "$(n 64)" --info "$(n 415)" ok
is 201 bytes long in the archive|long
holds a byte that is not UTF-8|badutf8
Windows file names cannot hold|badchar
would have the same name in the archive|clash
would have the same name in the archive|clash8
the message holds|--message "Ωmega" ok
exactly one of them|
exactly one of them|ok --from-zip notzip.zip
--message-buttons needs --message|--message-buttons yesno ok
--run-after-args needs --run-after|--run-after-args /quiet ok
cannot hold a tab|--run-after "$(printf 'setup.exe\t')" ok
at most 256 characters each|--run-after-external setup.exe --run-after-args "$(n 257)" ok
is no file of the archive|--run-after missing.exe ok
leads outside the destination folder|--run-after '..\evil.exe' ok
leads outside the destination folder|--run-after 'C:\Windows\x.exe' ok
leads outside the destination folder|--run-after '\\server\share\x.exe' ok
leads outside the destination folder|--run-after 'https://example.com/setup.exe' ok
leads outside the destination folder|--run-after-external '..\evil.exe' ok
leads outside the destination folder|--run-after-external 'C:\Windows\x.exe' ok
leads outside the destination folder|--run-after-external '\\server\share\x.exe' ok
leads outside the destination folder|--run-after-external 'https://example.com/setup.exe' ok
not both|--run-after file.txt --run-after-external notepad.exe ok
huge/big.bin is larger than 4 GiB - 2 bytes|--span 100M huge
would have the same name in the archive|merge
would have the same name in the archive|mergefolder
compression method 12;|--from-zip aes.zip
compression method 12;|--zip-as-is aes.zip
lc + lp = 5; the self-extractor takes at most 4|--from-zip lclp5.zip
its LZMA data is invalid|--zip-as-is lzmacut.zip
keep the archive's own packing|--method lzma --from-zip lclp5.zip
--lzma-dict needs --method lzma or --method auto|--lzma-dict 1M ok
is damaged: its checksum does not match|--stub damaged.exe ok
carries no checksum of its own|--stub unstamped.exe ok
cannot read missing|missing
the password is empty|--password-file empty-password ok
the password holds|--password-file greek-password ok
longer than 254 characters|--password-file long-password ok
cannot open no-such-file|--password-file no-such-file ok
cannot be combined|--zip-as-is notzip.zip --password-file greek-password
not a ZIP archive|--from-zip notzip.zip
201 bytes long in the archive; the self-extractor accepts at most 200|--from-zip longname.zip
compression method 12|--from-zip bzip2.zip
not a Windows program|--stub notpe.exe ok
holds no self-extractor header|--stub nomagic.exe ok
more than once|--stub twomagic.exe ok
already carries a payload section|--stub finished.exe ok
13|--level 13 ok
TABLE

# A DOS device name in any spelling (any case and extension, trailing blanks,
# the superscript digits that Windows takes as 1 to 3, a folder's name): the
# stub would refuse the entry, so the builder does, naming it; from a folder
# and from an archive alike.
i=0
while IFS= read -r name; do
  i=$((i + 1))
  mkdir -p "device$i/$(dirname "$name")"
  echo x > "device$i/$name"
  (cd "device$i" && zip -q -r "../device$i.zip" .)
  for source in "device$i" "--from-zip device$i.zip" "--zip-as-is device$i.zip"; do
    rm -f out.exe
    set +e
    # shellcheck disable=SC2086
    message=$("$KSFX" build -o out.exe --stub "$STUB32" $source 2>&1); status=$?
    set -e
    if [ $status -ne 0 ] && [[ "$message" == *"${name%%/*}"*"names a device"* ]] && [ ! -e out.exe ]; then
      pass "device name refused: $name ($source)"
    else
      fail "device name $name ($source): status $status: $message"
    fi
  done
done <<'NAMES'
aux.txt
CON
com1.log
CONIN$
conout$.txt
lpt9
nul.tar.gz
Prn .txt
COM¹
com².txt
LPT³
con/readme.txt
NAMES

# Interrupted or terminated while it writes (a 3 GiB sparse file keeps it
# busy), the builder ends by that signal and leaves no .part behind.
mkdir -p slow; truncate -s 3G slow/zeros.bin
for signal in TERM INT; do
  rm -f slow.exe slow.exe.part
  set -m    # a job of its own, whose SIGINT is not ignored
  "$KSFX" build -o slow.exe --stub "$STUB32" slow > /dev/null 2>&1 &
  pid=$!
  set +m
  for _ in $(seq 600); do [ -e slow.exe.part ] && break; sleep 0.1; done
  sleep 0.3
  kill -"$signal" "$pid"
  status=0; wait "$pid" || status=$?
  if [ $status -eq $((128 + $(kill -l "$signal"))) ] && [ ! -e slow.exe.part ] && [ ! -e slow.exe ]; then
    pass "SIG$signal: ended by it, nothing left"
  else
    fail "SIG$signal: status $status, left: $(ls slow.exe* 2>/dev/null | tr '\n' ' ')"
  fi
done

# The stub is looked up beside the builder when neither --stub nor the
# environment names one; a missing stub says where it looked.
set +e
message=$(KELVOR_SFX_STUB=/nonexistent/stub.exe "$KSFX" build -o out.exe ok 2>&1); status=$?
set -e
[ $status -ne 0 ] && [[ "$message" == *"/nonexistent/stub.exe"* ]] && pass "KELVOR_SFX_STUB is used" || fail "KELVOR_SFX_STUB: $message"
# (Read whole before grep: grep -q leaves at its match, and the rest of a long
# help would meet a closed pipe.)
grep -q build <<<"$("$KSFX" --help)" && grep -q KELVOR_SFX_STUB <<<"$("$KSFX" build --help)" &&
  grep -q '^kelvor-sfx ' <<<"$("$KSFX" --version)" \
  && pass "--help and --version" || fail "--help or --version"
# Usage errors, status 2 and the help on standard error: no arguments, a
# subcommand that does not exist (named), an unknown option.
while IFS='|' read -r expected args; do
  set +e
  # shellcheck disable=SC2086
  out=$("$KSFX" $args 2>err.txt); status=$?
  set -e
  message=$(cat err.txt)
  if [ $status -eq 2 ] && [ -z "$out" ] && [[ "$message" == *"$expected"* ]]; then pass "usage error: '$args'"
  else fail "usage error '$args': status $status, stdout '$out', stderr: $message"; fi
done <<'TABLE'
a subcommand is required (build or inspect)|
unknown subcommand "frobnicate" (build or inspect)|frobnicate
unknown subcommand "bulid" (build or inspect)|bulid -o out.exe ok
--no-such-option|build -o out.exe --no-such-option ok
TABLE
set +e; "$KSFX" > /dev/null 2> err.txt; set -e
grep -q 'Subcommands:' err.txt && pass "no arguments: the help on standard error" || fail "no help: $(cat err.txt)"
# The image is a program: executable, as the umask allows.
(umask 022; "$KSFX" build -o mode.exe --stub "$STUB32" ok >/dev/null)
[ "$(stat -c %a mode.exe)" = 755 ] && pass "the image is written rwxr-xr-x" || fail "image mode $(stat -c %a mode.exe)"

finish
