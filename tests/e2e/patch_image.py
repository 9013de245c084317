#!/usr/bin/env python3
"""Damages a self-extractor image in one named way, for the start-up tests.

usage: patch_image.py IN OUT HOW

HOW is one of:
  strings-byte       flip a byte inside the header strings block
  dos-stub-byte      flip a byte of the DOS stub program (behind the DOS header)
  pe-header-byte     flip the time stamp of the PE file header
  zero-crc           store StubCrc 0, then flip a byte of the DOS stub
  entry-point        EntryPointRva + 1 (checksum made right again)
  end-record         EndRecordOffset + 1 (checksum made right again)
  strings-offset     StringsOffset past the end of the file (checksum made right)
  incomplete         CompleteMark 0 (checksum made right)

The header is found by its magic bytes; "checksum made right" recomputes
StubCrc over the region the stub checks, so that only the named fault shows.
"""
import struct
import sys
import zlib

MAGIC = bytes([0x4B, 0x56, 0x58, 1, 0x73, 0x66, 0x78, 2])
STUB_CRC, ARCHIVE_OFFSET, STRINGS_OFFSET, END_RECORD_OFFSET, FLAGS = 8, 12, 16, 20, 28
COMPLETE_MARK, ENTRY_POINT_RVA = 42, 54
CRC_AFTER_HEADERS = 0x800


def field(data, header, offset):
    return struct.unpack_from("<I", data, header + offset)[0]


def restamp(data, header):
    """Recomputes StubCrc over the region the stub checks."""
    archive = field(data, header, ARCHIVE_OFFSET)
    start = 0
    if field(data, header, FLAGS) & CRC_AFTER_HEADERS:
        start = struct.unpack_from("<I", data, 60)[0] + 248
    struct.pack_into("<I", data, header + STUB_CRC, 0)
    crc = zlib.crc32(bytes(data[start:archive])) & 0xFFFFFFFF
    struct.pack_into("<I", data, header + STUB_CRC, crc)


def main():
    source, target, how = sys.argv[1:4]
    data = bytearray(open(source, "rb").read())
    header = data.find(MAGIC)
    if header < 0 or data.find(MAGIC, header + 1) >= 0:
        sys.exit("not exactly one header in " + source)
    strings = field(data, header, STRINGS_OFFSET)
    pe = struct.unpack_from("<I", data, 60)[0]
    if how == "strings-byte":
        data[strings] ^= 0x55
    elif how == "dos-stub-byte":
        data[0x4E] ^= 0x55
    elif how == "pe-header-byte":
        data[pe + 8] ^= 0x55
    elif how == "zero-crc":
        struct.pack_into("<I", data, header + STUB_CRC, 0)
        data[0x4E] ^= 0x55
    elif how == "entry-point":
        rva = field(data, header, ENTRY_POINT_RVA)
        struct.pack_into("<I", data, header + ENTRY_POINT_RVA, rva + 1)
        restamp(data, header)
    elif how == "end-record":
        end = field(data, header, END_RECORD_OFFSET)
        struct.pack_into("<I", data, header + END_RECORD_OFFSET, end + 1)
        restamp(data, header)
    elif how == "strings-offset":
        struct.pack_into("<I", data, header + STRINGS_OFFSET, len(data) + 4096)
        restamp(data, header)
    elif how == "incomplete":
        struct.pack_into("<H", data, header + COMPLETE_MARK, 0)
        restamp(data, header)
    else:
        sys.exit(f"unknown damage: {how}")
    open(target, "wb").write(data)


if __name__ == "__main__":
    main()
