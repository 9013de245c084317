#!/usr/bin/env python3
"""Finishes the layout of the 32-bit stub after linking (see cmake/stub-i686.ld).

    seal-stub.py STUB.exe LINKER.map

The linker merged code, read-only data and the import tables into .text and
gave that section write access for the import address table's sake, and it
fills the import directory only for a section named .idata. This points the
import directory at the descriptors between __sfx_imports_start and
__sfx_imports_end (their addresses come from the linker map) and leaves .text
readable and executable only: the loader makes the import address table
writable while it fills it, as it does for any image that keeps the table
among read-only data.
"""
import re
import struct
import sys

IMAGE_SCN_CODE_EXECUTE_READ = 0x00000020 | 0x20000000 | 0x40000000
IMPORT_DIRECTORY = 1


def symbol(mapfile, name):
    pattern = re.compile(r"^\s+0x([0-9a-f]+)\s+" + re.escape(name) + r"\b")
    for line in mapfile:
        match = pattern.match(line)
        if match:
            return int(match.group(1), 16)
    sys.exit(f"seal-stub.py: {name} is not in the linker map")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[2], encoding="utf-8", errors="replace") as f:
        lines = f.readlines()
    start, end = symbol(lines, "__sfx_imports_start"), symbol(lines, "__sfx_imports_end")
    with open(sys.argv[1], "rb") as f:
        image = bytearray(f.read())
    pe = struct.unpack_from("<I", image, 60)[0]
    if image[pe:pe + 4] != b"PE\0\0" or struct.unpack_from("<H", image, pe + 24)[0] != 0x10B:
        sys.exit("seal-stub.py: not a 32-bit PE image")
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    image_base = struct.unpack_from("<I", image, pe + 24 + 28)[0]
    directories = pe + 24 + 96
    struct.pack_into("<II", image, directories + 8 * IMPORT_DIRECTORY,
                     start - image_base, end - start)
    table = pe + 24 + optional_size
    for i in range(sections):
        header = table + 40 * i
        if image[header:header + 8].rstrip(b"\0") == b".text":
            struct.pack_into("<I", image, header + 36, IMAGE_SCN_CODE_EXECUTE_READ)
    with open(sys.argv[1], "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main()
