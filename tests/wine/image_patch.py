#!/usr/bin/env python3
"""Damages a self-extractor image in one precise way, for the start-up tests.

    image_patch.py IN OUT strings-byte   a byte of the header strings changed,
                                         the stored checksum kept (now wrong)
    image_patch.py IN OUT entry-point    the entry point that the header
                                         expects moved, checksum made right
    image_patch.py IN OUT end-record     the end record's offset moved by one,
                                         checksum made right

The header is found by its magic; the checksum is the CRC-32 of the bytes
from the region's start (0, or behind the PE headers when flag 0x800 is set)
up to the archive, with the checksum field counted as zeros.
"""
import struct
import sys
import zlib

MAGIC = bytes([0x4B, 0x56, 0x58, 1, 0x73, 0x66, 0x78, 2])
CRC_AFTER_HEADERS = 0x800


def restamp(data, header):
    archive, = struct.unpack_from("<I", data, header + 12)
    flags, = struct.unpack_from("<I", data, header + 28)
    start = struct.unpack_from("<I", data, 60)[0] + 248 if flags & CRC_AFTER_HEADERS else 0
    region = bytearray(data[start:archive])
    region[header + 8 - start:header + 12 - start] = bytes(4)
    struct.pack_into("<I", data, header + 8, zlib.crc32(region))


def main():
    source, target, what = sys.argv[1:4]
    data = bytearray(open(source, "rb").read())
    header = data.find(MAGIC)
    if header < 0 or data.find(MAGIC, header + 1) >= 0:
        sys.exit("image_patch: not exactly one header in " + source)
    strings, end_record = struct.unpack_from("<II", data, header + 16)
    if what == "strings-byte":
        data[strings] ^= 0x20
    elif what == "entry-point":
        rva, = struct.unpack_from("<I", data, header + 54)
        struct.pack_into("<I", data, header + 54, rva + 0x10)
        restamp(data, header)
    elif what == "end-record":
        struct.pack_into("<I", data, header + 20, end_record + 1)
        restamp(data, header)
    else:
        sys.exit("image_patch: unknown damage " + what)
    open(target, "wb").write(data)


if __name__ == "__main__":
    main()
