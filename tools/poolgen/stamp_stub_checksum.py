#!/usr/bin/env python3
"""Writes the bare stub's own CRC-32 into the reserved SFXH_BARE_STUB_CRC
field of its self-extractor header, as the last step after linking.

The stub never reads the field. The builder computes the same CRC-32 over a
stub it is given and refuses the stub when the two differ, so that a stub
damaged on its way (a changed byte in its code, say) is never built on. The
region is the one the stub's own checksum covers with SFX_CRC_AFTER_HEADERS,
from e_lfanew + 248 on, here up to the end of the last section's data (a
signature appended to the file lies behind it), with the field itself
counted as four zero bytes. The ZIP CRC-32 is zlib's.
"""
import struct
import sys
import zlib

HEADER_MAGIC = bytes([0x4B, 0x56, 0x58, 0x01, 0x73, 0x66, 0x78, 0x02])
BARE_STUB_CRC = 32        # offset of the field inside the header
PE_HEADERS_SIZE = 248     # PE signature, file header, optional header (PE32)
SECTION_HEADER_SIZE = 40


def sections_end(image, pe):
    count = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    table = pe + 24 + optional_size
    end = 0
    for i in range(count):
        raw_size, raw_offset = struct.unpack_from("<II", image, table + i * SECTION_HEADER_SIZE + 16)
        end = max(end, raw_offset + raw_size)
    return end


def main():
    if len(sys.argv) != 2:
        print("usage: stamp_stub_checksum.py STUB.exe", file=sys.stderr)
        return 2
    path = sys.argv[1]
    with open(path, "rb") as f:
        image = bytearray(f.read())
    if image.count(HEADER_MAGIC) != 1:
        print(f"{path}: expected exactly one self-extractor header", file=sys.stderr)
        return 1
    field = image.find(HEADER_MAGIC) + BARE_STUB_CRC
    pe = struct.unpack_from("<I", image, 60)[0]
    start, end = pe + PE_HEADERS_SIZE, sections_end(image, pe)
    if not (start <= field and field + 4 <= end <= len(image)):
        print(f"{path}: the header does not lie inside the stub's sections", file=sys.stderr)
        return 1
    struct.pack_into("<I", image, field, 0)
    struct.pack_into("<I", image, field, zlib.crc32(bytes(image[start:end])))
    with open(path, "wb") as f:
        f.write(image)
    return 0


if __name__ == "__main__":
    sys.exit(main())
