"""Archives that lie about where their records are, for the builder's ZIP
reader: every offset and size a reader might add to another is set near
2^32 or 2^64. Writes one file per case into the folder given."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(__file__))
from zipcraft import Entry, archive, SIG_CENTRAL, SIG_END, SIG_LOCAL  # noqa: E402

ZIP64_END = b"PK\x06\x06"
ZIP64_LOCATOR = b"PK\x06\x07"


def zip64_tail(count, cd_size, cd_offset, end64_at):
    """ZIP64 end record, its locator pointing at `end64_at`, and an end
    record whose fields say "see ZIP64"."""
    end64 = ZIP64_END + struct.pack("<QHHIIQQQQ", 44, 45, 45, 0, 0, count, count, cd_size, cd_offset)
    locator = ZIP64_LOCATOR + struct.pack("<IQI", 0, end64_at, 1)
    end = SIG_END + struct.pack("<HHHHIIH", 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return end64 + locator + end


def central_with_zip64_offset(entry, local_offset):
    extra = struct.pack("<HHQ", 1, 8, local_offset)
    return SIG_CENTRAL + struct.pack(
        "<HHHHHHIIIHHHHHII", 45, 45, entry.flags, entry.method, entry.time, entry.date,
        entry.crc, entry.csize, entry.usize, len(entry.name), len(extra), 0, 0, 0, 0,
        0xFFFFFFFF) + entry.name + extra


def cases():
    e = Entry("a.txt", b"hello\n")
    local = e.local()
    yield "zip64-locator-near-2^64", zip64_tail(1, 0, 0, 2**64 - 10)
    yield "zip64-locator-near-2^64-after-entry", local + zip64_tail(1, 0, 0, 2**64 - 30)
    central = central_with_zip64_offset(e, 2**64 - 10)
    body = local + central
    yield "zip64-local-offset-near-2^64", body + zip64_tail(1, len(central), len(local), len(body))
    central = central_with_zip64_offset(e, 2**64 - 1 - 29)
    body = local + central
    yield "zip64-local-offset-minus-30", body + zip64_tail(1, len(central), len(local), len(body))
    # Central directory offset and size that wrap when added.
    body = local + e.central(0)
    yield "zip64-directory-wraps", body + zip64_tail(1, 2**64 - 16, 32, len(body))
    yield "zip64-count-huge", body + zip64_tail(2**63, len(body) - len(local), len(local), len(body))
    # 32-bit fields at their ends: directory size and offset.
    yield "directory-offset-2^32-1", local + e.central(0) + \
        SIG_END + struct.pack("<HHHHIIH", 0, 0, 1, 1, 46 + 5, 0xFFFFFFFE, 0)
    # Local header right at the end of the data, its name and extra field
    # running past the end of the file.
    short = bytearray(archive([Entry("b.txt", b"x")]))
    struct.pack_into("<HH", short, 26, 0xFFFF, 0xFFFF)
    yield "local-name-past-end", bytes(short)
    # Entry data size near 2^32.
    big = archive([Entry("c.txt", b"data", csize=0xFFFFFFF0)])
    yield "data-size-near-2^32", big
    # An entry of 5 GiB and one of 4 GiB - 1 (a size field's ZIP64 mark), as
    # a ZIP64 writer stores them: sizes in the extra field, ZIP64 end records
    # behind an end record that is not saturated (the data is a stand-in).
    for name, size in (("zip64-entry-5GiB", 5 << 30), ("zip64-entry-4GiB-1", 0xFFFFFFFF)):
        yield name, zip64_entry(Entry("big.bin", b"stand-in"), size)
    # A name that leads out of the destination folder.
    yield "dotdot", archive([Entry("../evil.txt", b"x")])


def zip64_entry(entry, size):
    """One entry whose uncompressed size `size` is in its ZIP64 extra field."""
    extra = struct.pack("<HHQ", 1, 8, size)
    local = SIG_LOCAL + struct.pack(
        "<HHHHHIIIHH", 45, entry.flags, entry.method, entry.time, entry.date, entry.crc,
        entry.csize, 0xFFFFFFFF, len(entry.name), len(extra)) + entry.name + extra + entry.data
    central = SIG_CENTRAL + struct.pack(
        "<HHHHHHIIIHHHHHII", 45, 45, entry.flags, entry.method, entry.time, entry.date,
        entry.crc, entry.csize, 0xFFFFFFFF, len(entry.name), len(extra), 0, 0, 0, 0,
        0) + entry.name + extra
    body = local + central
    end64 = ZIP64_END + struct.pack("<QHHIIQQQQ", 44, 45, 45, 0, 0, 1, 1, len(central), len(local))
    locator = ZIP64_LOCATOR + struct.pack("<IQI", 0, len(body), 1)
    end = SIG_END + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central), len(local), 0)
    return body + end64 + locator + end


def main():
    folder = sys.argv[1]
    for name, data in cases():
        with open(os.path.join(folder, name + ".zip"), "wb") as f:
            f.write(data)
        print(name)


if __name__ == "__main__":
    main()
