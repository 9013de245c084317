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
  archive-offset     ArchiveOffset 0xFFFFFFF0, far past the end of the file
  incomplete         CompleteMark 0 (checksum made right)
  pool-stream        the message pool's stream begins a block of the reserved
                     type, which cannot be decoded (checksum made right)
  pool-offset        the pool's offset of text 39 names text 31 instead, and
                     EntryPointRva + 1, which shows text 39 (checksum made right)
  pool-template-far  the high byte of the main dialog template's offset grows
                     by 0x18, far outside the pool (checksum made right)
  pool-text-far      text 39's offset likewise, and EntryPointRva + 1, which
                     shows text 39 (checksum made right)

The header is found by its magic bytes; "checksum made right" recomputes
StubCrc over the region the stub checks, so that only the named fault shows.
The pool is found in the image as the stub keeps it: the offsets table by
its shape (55 values from 0, rising, the last 0), the stream as the raw
Deflate stream that decodes to the texts.
"""
import struct
import sys
import zlib

from zipcraft import find_header

POOL_ENTRIES = 54
POOL_ROOM = 5617
TEXT_DAMAGED, TEXT_INVALID_HEADER = 39, 31
POOL_TEMPLATE = 53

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


def pool_offsets(data):
    """File position of the message pool's offsets table."""
    count = POOL_ENTRIES + 1
    for at in range(0, len(data) - 4 * count, 4):
        values = struct.unpack_from("<%dI" % count, data, at)
        if values[0] == 0 and values[-1] == 0 and values[POOL_ENTRIES - 1] < POOL_ROOM and all(
                values[i] < values[i + 1] for i in range(POOL_ENTRIES - 1)):
            return at
    sys.exit("no message pool offsets table in the image")


def pool_stream(data):
    """File position of the message pool's compressed stream."""
    wanted = b"This is an incomplete"  # text 0 comes first
    for at in range(len(data)):
        if (data[at] >> 1) & 3 not in (1, 2):  # neither fixed nor dynamic codes
            continue
        try:
            if zlib.decompressobj(-15).decompress(bytes(data[at:at + 512]), len(wanted)) == wanted:
                return at
        except zlib.error:
            pass
    sys.exit("no message pool stream in the image")


def main():
    source, target, how = sys.argv[1:4]
    data = bytearray(open(source, "rb").read())
    header = find_header(data)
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
    elif how == "archive-offset":
        struct.pack_into("<I", data, header + ARCHIVE_OFFSET, 0xFFFFFFF0)
    elif how == "incomplete":
        struct.pack_into("<H", data, header + COMPLETE_MARK, 0)
        restamp(data, header)
    elif how == "pool-stream":
        data[pool_stream(data)] |= 0x06  # BTYPE 3
        restamp(data, header)
    elif how == "pool-offset":
        table = pool_offsets(data)
        wrong = struct.unpack_from("<I", data, table + 4 * TEXT_INVALID_HEADER)[0]
        struct.pack_into("<I", data, table + 4 * TEXT_DAMAGED, wrong)
        rva = field(data, header, ENTRY_POINT_RVA)
        struct.pack_into("<I", data, header + ENTRY_POINT_RVA, rva + 1)
        restamp(data, header)
    elif how in ("pool-template-far", "pool-text-far"):
        entry = POOL_TEMPLATE if how == "pool-template-far" else TEXT_DAMAGED
        data[pool_offsets(data) + 4 * entry + 3] += 0x18
        if how == "pool-text-far":
            rva = field(data, header, ENTRY_POINT_RVA)
            struct.pack_into("<I", data, header + ENTRY_POINT_RVA, rva + 1)
        restamp(data, header)
    else:
        sys.exit(f"unknown damage: {how}")
    open(target, "wb").write(data)


if __name__ == "__main__":
    main()
