#!/usr/bin/env python3
"""Writes the stub's own entry point into the EntryPointRva field of its
self-extractor header, right after linking.

The stub compares the entry point of its image with this field before it
looks at anything else of the header, so the bare stub, whose header the
builder has not completed, must already carry the right value to reach its
"incomplete self-extractor" message. Every other field stays as the linker
left it (CompleteMark 0).
"""
import struct
import sys

HEADER_MAGIC = bytes([0x4B, 0x56, 0x58, 0x01, 0x73, 0x66, 0x78, 0x02])
ENTRY_POINT_RVA = 54      # offset of the field inside the header
PE_ENTRY_POINT = 40       # AddressOfEntryPoint, behind the PE signature


def main():
    if len(sys.argv) != 2:
        print("usage: stamp_entry_point.py STUB.exe", file=sys.stderr)
        return 2
    path = sys.argv[1]
    with open(path, "rb") as f:
        image = bytearray(f.read())
    if image.count(HEADER_MAGIC) != 1:
        print(f"{path}: expected exactly one self-extractor header, found "
              f"{image.count(HEADER_MAGIC)}", file=sys.stderr)
        return 1
    header = image.find(HEADER_MAGIC)
    pe = struct.unpack_from("<I", image, 60)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        print(f"{path}: no PE signature", file=sys.stderr)
        return 1
    entry = struct.unpack_from("<I", image, pe + PE_ENTRY_POINT)[0]
    struct.pack_into("<I", image, header + ENTRY_POINT_RVA, entry)
    with open(path, "wb") as f:
        f.write(image)
    return 0


if __name__ == "__main__":
    sys.exit(main())
