"""Small ZIP record writer for extraction tests: every field can be set by
hand, so damaged and hostile archives are as easy to make as sound ones.
Also wraps raw ZIP bytes into a self-extractor image made by the builder."""

import struct
import zlib

SIG_LOCAL = b"PK\x03\x04"
SIG_CENTRAL = b"PK\x01\x02"
SIG_END = b"PK\x05\x06"
SIG_SPLIT = b"PK\x07\x08"
SIG_TEMP_SPAN = b"PK00"

HEADER_MAGIC = b"KVX\x01sfx\x02"
SFXH_STUB_CRC = 8
SFXH_ARCHIVE_OFFSET = 12
SFXH_END_RECORD_OFFSET = 20
SFXH_TOTAL_SIZE = 24
SFXH_FLAGS = 28
SFX_OVERWRITE = 0x2
SFX_PASSWORD = 0x100


def find_header(image):
    """The position of the self-extractor header in `image`: the one place
    where its magic bytes stand (an image that holds them twice is not one
    the stub could read)."""
    at = image.find(HEADER_MAGIC)
    assert at >= 0, "no self-extractor header in the image"
    assert image.find(HEADER_MAGIC, at + 1) < 0, "the header's magic bytes stand twice in the image"
    return at


def dos_time(h, m, s):
    return (h << 11) | (m << 5) | (s // 2)


def dos_date(y, mo, d):
    return ((y - 1980) << 9) | (mo << 5) | d


def deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


class Entry:
    """One entry: its local header, data and optional descriptor. Fields
    left as None are computed from the content."""

    def __init__(self, name, content=b"", method=0, flags=0,
                 time=dos_time(12, 30, 20), date=dos_date(2020, 5, 17),
                 crc=None, csize=None, usize=None, data=None, extra=b"",
                 name_length=None, descriptor_signature=True):
        self.name = name.encode("cp1252") if isinstance(name, str) else name
        self.content = content
        self.method = method
        self.flags = flags
        self.time = time
        self.date = date
        self.crc = zlib.crc32(content) if crc is None else crc
        if data is None:
            data = deflate(content) if method == 8 else content
        self.data = data
        self.csize = len(data) if csize is None else csize
        self.usize = len(content) if usize is None else usize
        self.extra = extra
        self.name_length = len(self.name) if name_length is None else name_length
        self.descriptor_signature = descriptor_signature

    def local(self):
        header = SIG_LOCAL + struct.pack(
            "<HHHHHIIIHH", 20, self.flags, self.method, self.time, self.date,
            self.crc, self.csize, self.usize, self.name_length, len(self.extra))
        out = header + self.name + self.extra + self.data
        if self.flags & 8:
            if self.descriptor_signature:
                out += SIG_SPLIT
            out += struct.pack("<III", self.crc, self.csize, self.usize)
        return out

    def central(self, offset=0, disk=0):
        return SIG_CENTRAL + struct.pack(
            "<HHHHHHIIIHHHHHII", 20, 20, self.flags, self.method, self.time,
            self.date, self.crc, self.csize, self.usize, self.name_length, 0, 0,
            disk, 0, 0, offset) + self.name


def end_record(count, size, offset, comment=b""):
    return SIG_END + struct.pack("<HHHHIIH", 0, 0, count, count, size, offset,
                                 len(comment)) + comment


def archive(entries, prefix=b""):
    """A whole archive: optional prefix bytes, local entries, central
    directory and end record."""
    out = bytearray(prefix)
    offsets = []
    for e in entries:
        offsets.append(len(out))
        out += e.local()
    start = len(out)
    for e, off in zip(entries, offsets):
        out += e.central(off)
    out += end_record(len(entries), len(out) - start, start)
    return bytes(out)


def encrypt(entry, password, check_byte=None):
    """Traditional encryption of an entry's data: a 12-byte header whose last
    byte is the check byte, then the data."""
    keys = [0x12345678, 0x23456789, 0x34567890]

    def crc_step(value, byte):
        return zlib.crc32(bytes([byte]), value ^ 0xFFFFFFFF) ^ 0xFFFFFFFF

    def update(byte):
        keys[0] = crc_step(keys[0], byte)
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        keys[2] = crc_step(keys[2], keys[1] >> 24)

    def stream_byte():
        t = (keys[2] | 2) & 0xFFFF
        return ((t * (t ^ 1)) >> 8) & 0xFF

    for b in password:
        update(b)
    if check_byte is None:
        check_byte = (entry.time >> 8) if entry.flags & 8 else (entry.crc >> 24)
    plain = bytes(range(11)) + bytes([check_byte & 0xFF]) + entry.data
    out = bytearray()
    for p in plain:
        out.append(p ^ stream_byte())
        update(p)
    entry.flags |= 1
    entry.data = bytes(out)
    entry.csize = len(entry.data)
    return entry


def wrap(base_image, zip_bytes, flags_set=0, end_record_offset=None):
    """A self-extractor image that carries `zip_bytes` as its archive: the
    stub and header strings of a builder-made image, the header patched to
    point at the new archive (stub checksum off, since the header changes)."""
    image = bytearray(base_image)
    at = find_header(image)
    archive_offset = struct.unpack_from("<I", image, at + SFXH_ARCHIVE_OFFSET)[0]
    out = image[:archive_offset] + zip_bytes
    if end_record_offset is None:
        found = zip_bytes.rfind(SIG_END)
        end_record_offset = archive_offset + found if found >= 0 else 0
    flags = struct.unpack_from("<I", out, at + SFXH_FLAGS)[0] | flags_set
    struct.pack_into("<I", out, at + SFXH_STUB_CRC, 0)
    struct.pack_into("<I", out, at + SFXH_END_RECORD_OFFSET, end_record_offset)
    struct.pack_into("<I", out, at + SFXH_TOTAL_SIZE, max(len(zip_bytes), 1))
    struct.pack_into("<I", out, at + SFXH_FLAGS, flags)
    return bytes(out)
