#!/bin/bash
# The stubs' manifest and version resource, read with pefile, and the one
# version number: the version resource, the About text and every tool's
# --version say the same.
source "$(dirname "$0")/extract_common.sh"

version=$("$KSFX" --version | sed -n 's/^kelvor-sfx //p')
[[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] || { fail "kelvor-sfx --version: $version"; finish; }
about="${BASH_REMATCH[1]}.${BASH_REMATCH[2]} (Build ${BASH_REMATCH[3]})"
[ "$("$SFXRUN" --version)" = "sfxrun $version" ] && pass "sfxrun --version" || fail "sfxrun --version: $("$SFXRUN" --version)"
[ "$("$SFX_BUILD/sfx-inflate" --version)" = "sfx-inflate $version" ] && pass "sfx-inflate --version" ||
  fail "sfx-inflate --version"

stubs=("$STUB32")
[ -f "$STUB64" ] && stubs+=("$STUB64")
for stub in "${stubs[@]}"; do
  if HERE=$HERE "$PY" - "$stub" "$version" <<'PY'; then pass "$(basename "$stub"): manifest and version resource"; else fail "$(basename "$stub")"; fi
import json, os, subprocess, sys
import xml.etree.ElementTree as ET
stub, version = sys.argv[1], sys.argv[2]
report = json.loads(subprocess.check_output([sys.executable, os.environ["HERE"] + "/pe_resources.py", stub]))
problems = []
root = ET.fromstring(report["manifest"])
def find(tag):
    return [e for e in root.iter() if e.tag.endswith("}" + tag)]
levels = [e.get("level") for e in find("requestedExecutionLevel")]
if levels != ["asInvoker"]:
    problems.append(f"execution level {levels}")
# Windows Vista, 7, 8, 8.1 and 10/11.
wanted_os = {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}
if {e.get("Id") for e in find("supportedOS")} != wanted_os:
    problems.append("supportedOS ids")
if [e.text for e in find("dpiAware")] != ["true"]:
    problems.append("dpiAware")
controls = [e.attrib for e in find("assemblyIdentity") if e.get("name") == "Microsoft.Windows.Common-Controls"]
if not controls or controls[0].get("version") != "6.0.0.0" or controls[0].get("publicKeyToken") != "6595b64144ccf1df":
    problems.append(f"common controls {controls}")
v = report["version"]
if v["file"] != version + ".0" or v["product"] != version + ".0":
    problems.append(f"fixed versions {v['file']} {v['product']}")
s = v["strings"]
if s.get("FileVersion") != version or s.get("ProductVersion") != version or \
        s.get("ProductName") != "Kelvor Self-Extractor" or not s.get("FileDescription"):
    problems.append(f"version strings {s}")
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
PY
done

# An image keeps the stub's resources, and its About box names the version.
mkdir -p "$WORK/in"
echo data >"$WORK/in/a.txt"
"$KSFX" build -o "$WORK/a.exe" --stub "$STUB32" "$WORK/in" >/dev/null
grep -q 'asInvoker' <<<"$("$PY" "$HERE/pe_resources.py" "$WORK/a.exe")" && pass "image keeps the manifest" || fail "image manifest"
out=$("$SFXRUN" "$WORK/a.exe" --do press:about --do press:close 2>&1 || true)
grep -qF "Standard Edition $about\n" <<<"$out" && pass "About: $about" || fail "About text: $out"
finish
