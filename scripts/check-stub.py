#!/usr/bin/env python3
"""Checks a freshly linked stub and reports its size.

    check-stub.py STUB.exe [LINKER.map] [--imports]

Fails when the image is not a GUI program, imports from anything but the
system DLLs, carries a TLS directory, holds resources other than its icon
(one group with a 32x32 and a 16x16 image of 16 colours), its manifest
(asking for the caller's rights) and its version resource, or (with the
linker map) when an object contributes global constructors, which nothing in
the stub would run.
With --imports it lists every imported routine.
"""
import os
import re
import struct
import sys

import pefile

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll",
               "shell32.dll"}


RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resource_data(pe, type_entry):
    """The bytes of the first language of the first name of a type."""
    data = type_entry.directory.entries[0].directory.entries[0].data.struct
    return pe.get_data(data.OffsetToData, data.Size)


def check_resources(pe):
    """The resources must be exactly the icon (RT_GROUP_ICON 1 naming two
    RT_ICON images, 32x32 and 16x16, of 16 colours), manifest 1 asking for
    the caller's rights, and version resource 1."""
    types = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries \
            if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
        types[entry.id] = entry
    wanted = {RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST}
    if set(types) != wanted:
        return [f"resource types {sorted(types)}, not {sorted(wanted)}"]
    for kind in (RT_VERSION, RT_MANIFEST):
        names = [e.id for e in types[kind].directory.entries]
        if names != [1]:
            return [f"resource type {kind} holds {names}, not just 1"]
    if b'level="asInvoker"' not in resource_data(pe, types[RT_MANIFEST]):
        return ["the manifest does not ask for asInvoker"]
    groups = types[RT_GROUP_ICON].directory.entries
    if len(groups) != 1 or groups[0].id != 1:
        return ["the icon group is not the only group, id 1"]
    data = groups[0].directory.entries[0].data.struct
    group = pe.get_data(data.OffsetToData, data.Size)
    count = struct.unpack_from("<H", group, 4)[0]
    images = sorted((group[6 + 14 * i], struct.unpack_from("<H", group, 6 + 14 * i + 6)[0])
                    for i in range(count))
    if images != [(16, 4), (32, 4)]:
        return [f"icon images (size, bits) {images}, not 32x32 and 16x16 of 16 colours"]
    return []


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if not args:
        sys.exit(__doc__)
    path = args[0]
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_TLS"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    name = os.path.basename(path)
    problems = []

    if pe.OPTIONAL_HEADER.Subsystem != 2:
        problems.append(f"subsystem {pe.OPTIONAL_HEADER.Subsystem}, not GUI")
    if hasattr(pe, "DIRECTORY_ENTRY_TLS"):
        problems.append("has a TLS directory")

    imports = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode()
        imports[dll] = [i.name.decode() if i.name else f"#{i.ordinal}"
                        for i in entry.imports]
        if dll.lower() not in SYSTEM_DLLS:
            problems.append(f"imports from {dll}: {', '.join(imports[dll])}")

    problems += check_resources(pe)

    if len(args) > 1:
        # Input sections of constructors in the map: ".ctors" or
        # ".init_array" followed by an address, a non-zero size and an object.
        pattern = re.compile(
            r"^\s*\.(ctors|init_array)(\.\d+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)")
        with open(args[1], encoding="utf-8", errors="replace") as mapfile:
            for line in mapfile:
                match = pattern.match(line)
                if match and int(match.group(3), 16) and "libgcc" not in match.group(4):
                    problems.append(f"global constructor in {match.group(4)}")

    size = os.path.getsize(path)
    summary = ", ".join(f"{dll} ({len(names)})" for dll, names in imports.items())
    print(f"{name}: {size} bytes; imports {summary}")
    if "--imports" in sys.argv:
        for dll, names in imports.items():
            print(f"  {dll}: {' '.join(sorted(names))}")
    for problem in problems:
        print(f"{name}: error: {problem}", file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
