"""Icon files for the branding tests, written field by field: PNG and bitmap
images of any size and depth, and .ico files holding them (also broken ones).

usage: iconcraft.py OUT.ico   writes an icon of 256 (PNG), 48, 32 and 16 pixels
"""
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png(width, height, colour=(30, 120, 200)):
    """An RGBA PNG of one colour with a diagonal stripe."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(
        b"\0" + b"".join(bytes((255, 255, 255, 255)) if x == y else bytes(colour + (255,))
                         for x in range(width))
        for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return PNG_SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + \
        chunk(b"IEND", b"")


def dib(width, height, bits, fill=0x5A, cut=0):
    """A bitmap icon image: header, palette, colour rows and mask rows
    (the header's height counts both), less `cut` bytes at the end."""
    palette = (1 << bits) * 4 if bits <= 8 else 0
    colour = (width * bits + 31) // 32 * 4 * height
    mask = (width + 31) // 32 * 4 * height
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, bits, 0, colour + mask, 0, 0, 0, 0)
    data = header + bytes(i * 37 % 256 for i in range(palette)) + bytes([fill]) * colour + bytes(mask)
    return data[:len(data) - cut]


def ico(images, kind=1, count=None, offsets=None):
    """An .ico (kind 1) or .cur (kind 2) file of (width, height, bits, data)
    images; `count` and `offsets` override the directory's values."""
    count = len(images) if count is None else count
    out = struct.pack("<HHH", 0, kind, count)
    at = 6 + 16 * len(images)
    body = b""
    for i, (width, height, bits, data) in enumerate(images):
        offset = at + len(body) if offsets is None else offsets[i]
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, bits, len(data), offset)
        body += data
    return out + body


def standard():
    """A publisher's icon: 256 pixels as PNG, 48 of 256 colours, 32 of 32
    bits and 16 of 16 colours as bitmaps."""
    return [(256, 256, 32, png(256, 256)), (48, 48, 8, dib(48, 48, 8)),
            (32, 32, 32, dib(32, 32, 32)), (16, 16, 4, dib(16, 16, 4))]


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(ico(standard()))
