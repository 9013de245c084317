#!/bin/bash
# kelvor-sfx build --icon, the version options and --execution-level: what
# an independent PE reader (pefile) sees in the image, that the image keeps
# its layout and unzips, that bad icons, versions and levels are refused, and
# that a branded image signed with osslsigncode verifies and still unzips.
source "$(dirname "$0")/builder_common.sh"
require_tools "$SFXRUN"
extract() { "$SFXRUN" "$1" --extract-to "$2"; }

mkdir -p "$WORK/src/docs"
echo "read me" >"$WORK/src/docs/readme.txt"
seq 1 3000 >"$WORK/src/numbers.txt"
"$PY" "$HERE/iconcraft.py" "$WORK/brand.ico"

# A fully branded image of each stub: resources, layout, inspect, unzip.
for stub in "$STUB32" "$STUB64"; do
  [ -f "$stub" ] || { echo "note: $stub is not built; its images are not checked"; continue; }
  name=$(basename "$stub" .exe)
  "$KSFX" build -o "$WORK/$name.exe" --stub "$stub" --icon "$WORK/brand.ico" \
    --file-version 2.1.0.7 --product-version 2.1.0.0 --product-name "Acme Tööls" --company "Acme GmbH" \
    --description "Acme Tools setup" --copyright "© 2026 Acme GmbH" "$WORK/src" >/dev/null
  if out=$(HERE=$HERE "$PY" - "$stub" "$WORK/$name.exe" "$WORK/brand.ico" 2>&1 <<'PY'
import hashlib, json, os, subprocess, sys
import pefile
import iconcraft
stub_path, image_path, icon_path = sys.argv[1:4]
def report(path):
    return json.loads(subprocess.check_output([sys.executable, os.environ["HERE"] + "/pe_resources.py", path]))
stub, image = report(stub_path), report(image_path)
assert image["manifest"] == stub["manifest"], "the manifest changed"
v = image["version"]
assert (v["file"], v["product"]) == ("2.1.0.7", "2.1.0.0"), v
assert v["strings"] == {"CompanyName": "Acme GmbH", "FileDescription": "Acme Tools setup",
                        "FileVersion": "2.1.0.7", "ProductName": "Acme Tööls",
                        "ProductVersion": "2.1.0.0", "LegalCopyright": "© 2026 Acme GmbH"}, v["strings"]
wanted = [{"width": w, "height": h, "bits": b, "png": d.startswith(iconcraft.PNG_SIGNATURE),
           "sha256": hashlib.sha256(d).hexdigest()} for w, h, b, d in iconcraft.standard()]
assert image["icons"] == [{"id": 1, "images": wanted}], image["icons"]

# Layout: the resource section grew where it stood, the relocations moved
# behind it unchanged, the payload section is still last.
s, i = pefile.PE(stub_path), pefile.PE(image_path)
assert not i.get_warnings(), i.get_warnings()
assert [x.Name for x in i.sections] == [x.Name for x in s.sections] + [b"_kelvor_"]
sa, fa = i.OPTIONAL_HEADER.SectionAlignment, i.OPTIONAL_HEADER.FileAlignment
for before, after in zip(i.sections, i.sections[1:]):
    assert after.VirtualAddress >= before.VirtualAddress + before.Misc_VirtualSize
    assert after.VirtualAddress % sa == 0 and after.PointerToRawData % fa == 0
    assert not after.SizeOfRawData or after.PointerToRawData >= before.PointerToRawData + before.SizeOfRawData
last = i.sections[-1]
assert i.OPTIONAL_HEADER.SizeOfImage == (last.VirtualAddress + last.Misc_VirtualSize + sa - 1) // sa * sa
rsrc = i.OPTIONAL_HEADER.DATA_DIRECTORY[2]
assert rsrc.VirtualAddress == i.sections[-3].VirtualAddress and rsrc.Size == i.sections[-3].Misc_VirtualSize
for pe in (s, i):
    pe.parse_data_directories()
relocations = lambda pe: [(b.struct.VirtualAddress, [e.rva for e in b.entries]) for b in pe.DIRECTORY_ENTRY_BASERELOC]
assert relocations(i) == relocations(s), "the base relocations differ"
assert i.OPTIONAL_HEADER.AddressOfEntryPoint == s.OPTIONAL_HEADER.AddressOfEntryPoint
PY
  ); then pass "$name: icon, version resource and layout as pefile reads them"; else fail "$name: $out"; fi
  [ "$(inspect_field "$WORK/$name.exe" ok)" = True ] && pass "$name: inspect passes" || fail "$name: inspect"
  rm -rf "$WORK/out"
  extract "$WORK/$name.exe" "$WORK/out" >/dev/null && same_tree "$WORK/src" "$WORK/out" &&
    pass "$name: unzips headless" || fail "$name: unzip"
done

# inspect shows what Windows shows of a branded image, as pefile reads it:
# the manifest's execution level, the version strings, the icon sizes.
if out=$(HERE=$HERE "$PY" - "$KSFX" "$WORK/sfxstub32.exe" 2>&1 <<'PY'
import json, os, re, subprocess, sys
ksfx, image = sys.argv[1:3]
r = json.loads(subprocess.check_output([ksfx, "inspect", "--json", image]))["resources"]
p = json.loads(subprocess.check_output([sys.executable, os.environ["HERE"] + "/pe_resources.py", image]))
level = re.search(r'requestedExecutionLevel level="(\w+)"', p["manifest"]).group(1)
assert r["executionLevel"] == level == "asInvoker", r["executionLevel"]
assert (r["version"]["fileVersion"], r["version"]["productVersion"]) == ("2.1.0.7", "2.1.0.0"), r["version"]
assert r["version"]["strings"] == p["version"]["strings"], r["version"]["strings"]
wanted = [{"width": i["width"], "height": i["height"], "bits": i["bits"]} for i in p["icons"][0]["images"]]
assert r["icons"] == wanted == [{"width": w, "height": w, "bits": b} for w, b in ((256, 32), (48, 8), (32, 32), (16, 4))], r["icons"]
text = subprocess.check_output([ksfx, "inspect", image]).decode()
for line in ("  executionLevel   asInvoker", '  CompanyName      "Acme GmbH"', '  ProductName      "Acme Tööls"',
             "  icons            256x256 32-bit, 48x48 8-bit, 32x32 32-bit, 16x16 4-bit"):
    assert line in text.splitlines(), line
PY
); then pass "inspect: execution level, version strings and icon sizes"; else fail "inspect resources: $out"; fi
# --execution-level: each level in the manifest of each stub and of each kind
# of build (tree, --from-zip, --zip-as-is, --span); the manifest parses and
# keeps everything else it declares, the resource tree fits its section as
# pefile reads it, inspect reports the level and passes, the default (or
# asInvoker said aloud) leaves the image byte for byte; a bad level is a
# usage error naming the three.
if out=$(KSFX=$KSFX STUB32=$STUB32 STUB64=$STUB64 WORK=$WORK HERE=$HERE "$PY" - 2>&1 <<'PY'
import json, os, subprocess, sys, zipfile
import xml.etree.ElementTree as ET
import pefile
ksfx, stub32, stub64, work, here = (os.environ[k] for k in ("KSFX", "STUB32", "STUB64", "WORK", "HERE"))
src = work + "/src"
with zipfile.ZipFile(work + "/in.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.write(src + "/numbers.txt", "numbers.txt")
ASM = "{urn:schemas-microsoft-com:asm.v3}"
def manifest(path):
    r = json.loads(subprocess.check_output([sys.executable, here + "/pe_resources.py", path]))
    return ET.fromstring(r["manifest"])
def canonical(tree):
    return ET.tostring(tree, encoding="unicode")
def level_of(tree):
    (e,) = tree.iter(ASM + "requestedExecutionLevel")
    return e
def build(stub, out, options):
    return subprocess.run([ksfx, "build", "-o", out, "--stub", stub] + options,
                          capture_output=True, text=True)
def resources_fit(path):
    pe = pefile.PE(path)
    assert not pe.get_warnings(), pe.get_warnings()
    d = pe.OPTIONAL_HEADER.DATA_DIRECTORY[2]
    (section,) = [s for s in pe.sections if s.VirtualAddress == d.VirtualAddress]
    assert d.Size == section.Misc_VirtualSize <= section.SizeOfRawData, (d.Size, section.Misc_VirtualSize)
    def leaves(directory):
        for e in directory.entries:
            yield from leaves(e.directory) if hasattr(e, "directory") else [e.data.struct]
    for leaf in leaves(pe.DIRECTORY_ENTRY_RESOURCE):
        assert d.VirtualAddress <= leaf.OffsetToData and \
            leaf.OffsetToData + leaf.Size <= d.VirtualAddress + d.Size, "a resource lies outside its section"

KINDS = {"tree": [src], "from-zip": ["--from-zip", work + "/in.zip"],
         "zip-as-is": ["--zip-as-is", work + "/in.zip"], "span": ["--span", "100K", src]}
TABLE = [(stub32, kind, level) for kind in KINDS
         for level in ("asInvoker", "highestAvailable", "requireAdministrator")]
TABLE += [(stub64, kind, "requireAdministrator") for kind in ("tree", "zip-as-is")]
problems = []
for stub, kind, level in TABLE:
    if not os.path.exists(stub):
        continue
    name = f"{os.path.basename(stub)} {kind} {level}"
    folder = f"{work}/lv-{os.path.basename(stub)}-{kind}"
    os.makedirs(folder + "/plain", exist_ok=True)
    os.makedirs(folder + "/level", exist_ok=True)
    plain, image = folder + "/plain/setup.exe", folder + "/level/setup.exe"
    build(stub, plain, KINDS[kind]).check_returncode()
    build(stub, image, ["--execution-level", level] + KINDS[kind]).check_returncode()
    if kind == "span":
        plain, image = (os.path.dirname(p) + "/disk1/setup.EXE" for p in (plain, image))
    try:
        wanted = manifest(stub)
        level_of(wanted).attrib.update(level=level, uiAccess="false")
        if level == "asInvoker":
            assert open(image, "rb").read() == open(plain, "rb").read(), "asInvoker changed the image"
        else:
            got = manifest(image)
            assert canonical(got) == canonical(wanted), canonical(got)
            assert level_of(got).attrib == {"level": level, "uiAccess": "false"}
            resources_fit(image)
        r = json.loads(subprocess.run([ksfx, "inspect", "--json", image], capture_output=True).stdout)
        assert r["ok"] and r["resources"]["executionLevel"] == level, (r["ok"], r["resources"])
    except Exception as e:
        problems.append(f"{name}: {e!r}")

for bad in ("admin", "RequireAdministrator", ""):
    out = work + "/bad-level.exe"
    r = build(stub32, out, ["--execution-level", bad, src])
    if r.returncode != 2 or "{asInvoker,highestAvailable,requireAdministrator}" not in r.stderr \
            or os.path.exists(out):
        problems.append(f"--execution-level {bad!r}: status {r.returncode}, {r.stderr.strip()!r}")
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
); then pass "execution levels: manifest, resource layout and inspect for every kind of build"; else
  fail "execution levels: $out"; fi
"$KSFX" build -o "$WORK/admin.exe" --stub "$STUB32" --execution-level requireAdministrator \
  --icon "$WORK/brand.ico" --company "Acme GmbH" "$WORK/src" >/dev/null
rm -rf "$WORK/out"
[ "$(inspect_field "$WORK/admin.exe" resources.executionLevel)" = requireAdministrator ] &&
  extract "$WORK/admin.exe" "$WORK/out" >/dev/null && same_tree "$WORK/src" "$WORK/out" &&
  pass "requireAdministrator with icon and version: unzips headless" || fail "requireAdministrator with branding"

# Each option alone, and what pefile sees; what is not given keeps the stub's.
if out=$(KSFX=$KSFX STUB=$STUB32 WORK=$WORK HERE=$HERE "$PY" - 2>&1 <<'PY'
import json, os, subprocess, sys
ksfx, stub, work, here = (os.environ[k] for k in ("KSFX", "STUB", "WORK", "HERE"))
def report(path):
    return json.loads(subprocess.check_output([sys.executable, here + "/pe_resources.py", path]))
base = report(stub)
sv = base["version"]["file"]
ss = base["version"]["strings"]
TABLE = [
    (["--file-version", "1.2.3.4"], "1.2.3.4", "1.2.3.4", {"FileVersion": "1.2.3.4", "ProductVersion": "1.2.3.4"}),
    (["--product-version", "65535.0.0.1"], "65535.0.0.1", "65535.0.0.1",
     {"FileVersion": "65535.0.0.1", "ProductVersion": "65535.0.0.1"}),
    (["--file-version", "1.0.0.9", "--product-version", "5.0.0.0"], "1.0.0.9", "5.0.0.0",
     {"FileVersion": "1.0.0.9", "ProductVersion": "5.0.0.0"}),
    (["--product-name", "日本 Setup"], sv, sv, {"ProductName": "日本 Setup"}),
    (["--company", "Ünïcødé Ελλάς Ltd"], sv, sv, {"CompanyName": "Ünïcødé Ελλάς Ltd"}),
    (["--description", "x" * 256], sv, sv, {"FileDescription": "x" * 256}),
    (["--copyright", "© Acme"], sv, sv, {"LegalCopyright": "© Acme"}),
    (["--icon", work + "/brand.ico"], sv, sv, {}),
]
problems = []
for options, file_version, product_version, changed in TABLE:
    subprocess.run([ksfx, "build", "-o", work + "/t.exe", "--stub", stub] + options + [work + "/src"],
                   check=True, stdout=subprocess.DEVNULL)
    r = report(work + "/t.exe")
    got = (r["version"]["file"], r["version"]["product"], r["version"]["strings"])
    if got != (file_version, product_version, dict(ss, **changed)):
        problems.append(f"{options[:2]}: {got}")
    if (r["icons"] == base["icons"]) != (options[0] != "--icon") or r["manifest"] != base["manifest"]:
        problems.append(f"{options[:2]}: icons or manifest")
# Beyond the BMP (pefile reads each half of a surrogate pair apart).
subprocess.run([ksfx, "build", "-o", work + "/t.exe", "--stub", stub, "--company", "Fun 😀", work + "/src"],
               check=True, stdout=subprocess.DEVNULL)
if "CompanyName\0\0Fun 😀\0".encode("utf-16-le") not in open(work + "/t.exe", "rb").read():
    problems.append("the emoji is not one surrogate pair")
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
); then pass "each option lands in its field"; else fail "options table: $out"; fi

# Refused: bad icon files, versions and strings, each with its reason and
# without an output file.
if out=$(KSFX=$KSFX STUB=$STUB32 WORK=$WORK "$PY" - 2>&1 <<'PY'
import os, subprocess, sys
from iconcraft import dib, ico, png
ksfx, stub, work = (os.environ[k] for k in ("KSFX", "STUB", "WORK"))
good = (32, 32, 4, dib(32, 32, 4))
icons = {
    "text": (b"not an icon at all\n", "is not an icon file"),
    "cursor": (ico([good], kind=2), "is a cursor file"),
    "empty": (ico([]), "holds no images"),
    "short-directory": (ico([], count=3), "is cut short"),
    "outside": (ico([good], offsets=[10 ** 6]), "lies outside the file"),
    "png-512": (ico([(0, 0, 32, png(512, 512))]), "is 512x512 pixels; an icon image is at most 256 by 256"),
    "short-bitmap": (ico([(32, 32, 4, dib(32, 32, 4, cut=200))]), "lacks pixels"),
    "magic": (ico([(16, 16, 8, dib(16, 16, 8)[:-300] + b"KVX\x01sfx\x02" + bytes(292))]), "magic bytes"),
}
cases = []
for name, (data, reason) in icons.items():
    with open(f"{work}/{name}.ico", "wb") as f:
        f.write(data)
    cases.append((["--icon", f"{work}/{name}.ico"], reason))
cases += [
    (["--icon", work + "/missing.ico"], "cannot open"),
    (["--file-version", "1.2"], 'four numbers from 0 to 65535 joined by dots, such as 1.2.0.0; "1.2" is not one'),
    (["--file-version", "1.2.3.4.5"], "four numbers"),
    (["--product-version", "1.2.3.65536"], "--product-version takes four numbers"),
    (["--file-version", "v1.2.3.4"], "four numbers"),
    (["--file-version", "1..2.3"], "four numbers"),
    (["--company", "bad \udcff byte"], "--company holds"),
    (["--description", "x" * 257], "--description is 257 characters long; the version resource takes at most 256"),
]
problems = []
for options, reason in cases:
    out = work + "/refused.exe"
    r = subprocess.run([ksfx, "build", "-o", out, "--stub", stub] + options + [work + "/src"],
                       capture_output=True, text=True, errors="surrogateescape")
    if r.returncode != 1 or reason not in r.stderr or os.path.exists(out):
        problems.append(f"{options}: status {r.returncode}, {r.stderr.strip()!r}")
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
); then pass "bad icons, versions and strings are refused with their reason"; else fail "refusals: $out"; fi

# Signed: the signature verifies, the stub's own check passes, it unzips.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" \
  -days 2 -subj "/CN=Kelvor test signer" 2>/dev/null
osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -n "Acme Tools" \
  -in "$WORK/sfxstub32.exe" -out "$WORK/signed.exe" >/dev/null
osslsigncode verify -CAfile "$WORK/cert.pem" -in "$WORK/signed.exe" >"$WORK/verify.log" 2>&1 &&
  grep -q "Signature verification: ok" "$WORK/verify.log" && pass "signed branded image verifies" ||
  fail "osslsigncode verify: $(tail -3 "$WORK/verify.log")"
[ "$(inspect_field "$WORK/signed.exe" checks.checksum)" = "pass (sections region)" ] &&
  [ "$(inspect_field "$WORK/signed.exe" pe.signed)" = True ] && pass "signed: stub checksum passes" ||
  fail "signed: $(inspect_field "$WORK/signed.exe" checks.checksum)"
rm -rf "$WORK/out"
extract "$WORK/signed.exe" "$WORK/out" >/dev/null && same_tree "$WORK/src" "$WORK/out" &&
  pass "signed branded image unzips" || fail "signed branded image: unzip"
grep -qF '"ProductName": "Acme T\u00f6\u00f6ls"' <<<"$("$PY" "$HERE/pe_resources.py" "$WORK/signed.exe")" &&
  pass "signed: version strings intact" || fail "signed: version strings"
finish
