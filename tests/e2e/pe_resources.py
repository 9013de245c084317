#!/usr/bin/env python3
"""Reads the resources of a Windows image with pefile, for the tests.

usage: pe_resources.py IMAGE

Prints one JSON object: "manifest" (the text of RT_MANIFEST 1, or null),
"version" (FileVersion and ProductVersion of the fixed part as dotted
numbers, and the strings of the first string table) and "icons" (per icon
group: its id and, per image, width, height, bit count, whether the image is
PNG-compressed, and the SHA-256 of its bytes).
"""
import hashlib
import json
import struct
import sys

import pefile

RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24


def dotted(ms, ls):
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def first_language(pe, name_entry):
    data = name_entry.directory.entries[0].data.struct
    return pe.get_data(data.OffsetToData, data.Size)


def resources(path):
    pe = pefile.PE(path)
    types = {}
    if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        types = {e.id: e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries}
    report = {"manifest": None, "version": None, "icons": []}
    if RT_MANIFEST in types:
        report["manifest"] = first_language(pe, types[RT_MANIFEST].directory.entries[0]).decode("utf-8")
    if hasattr(pe, "VS_FIXEDFILEINFO"):
        fixed = pe.VS_FIXEDFILEINFO[0]
        strings = {}
        for info in getattr(pe, "FileInfo", [[]])[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable[:1]:
                    strings = {k.decode(): v.decode() for k, v in table.entries.items()}
        report["version"] = {
            "file": dotted(fixed.FileVersionMS, fixed.FileVersionLS),
            "product": dotted(fixed.ProductVersionMS, fixed.ProductVersionLS),
            "strings": strings,
        }
    images = {}
    if RT_ICON in types:
        for entry in types[RT_ICON].directory.entries:
            images[entry.id] = first_language(pe, entry)
    if RT_GROUP_ICON in types:
        for entry in types[RT_GROUP_ICON].directory.entries:
            group = first_language(pe, entry)
            count = struct.unpack_from("<H", group, 4)[0]
            members = []
            for i in range(count):
                width, height, _, _, _, bits, _, image_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
                data = images.get(image_id, b"")
                members.append({
                    "width": width or 256, "height": height or 256, "bits": bits,
                    "png": data.startswith(b"\x89PNG"), "sha256": hashlib.sha256(data).hexdigest(),
                })
            report["icons"].append({"id": entry.id, "images": members})
    return report


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print(json.dumps(resources(sys.argv[1]), indent=1))
