#!/usr/bin/env python3
"""Turns an icon source (text pixel art, 16 colours) into a Windows .ico file.

The source holds one or more images, each opened by a line "size N" and
followed by N lines of N characters: a hex digit 0-F picks a colour of the
standard 16-colour palette, '.' is a transparent pixel. Lines starting with
'#' are comments. Each image is written as a 4-bit device-independent bitmap
with its AND mask, which is how icons of 16 colours are stored.

    make-icon.py SOURCE.txt OUTPUT.ico
"""
import struct
import sys

PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
    0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF,
    0x00FFFF, 0xFFFFFF,
]


def parse(path):
    images, current, size = [], None, 0
    with open(path, encoding="ascii") as source:
        for number, line in enumerate(source, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("size "):
                size = int(line.split()[1])
                current = []
                images.append((size, current))
                continue
            if current is None or len(line) != size or len(current) == size:
                sys.exit(f"{path}:{number}: expected a row of {size} pixels")
            if any(c not in "0123456789ABCDEF." for c in line):
                sys.exit(f"{path}:{number}: unknown pixel character")
            current.append(line)
    for size, rows in images:
        if len(rows) != size:
            sys.exit(f"{path}: image of size {size} has {len(rows)} rows")
    if not images:
        sys.exit(f"{path}: no image")
    return images


def row_bytes(bits_per_row):
    return (bits_per_row + 31) // 32 * 4


def bitmap(size, rows):
    """BITMAPINFOHEADER, palette, 4-bit colour rows and 1-bit mask rows,
    both bottom-up with rows padded to 4 bytes."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0,
                         16, 0)
    palette = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF,
                                   c >> 16, 0) for c in PALETTE)
    colour, mask = bytearray(), bytearray()
    for row in reversed(rows):
        nibbles = [0 if c == "." else int(c, 16) for c in row]
        line = bytes((nibbles[i] << 4) | nibbles[i + 1]
                     for i in range(0, size, 2))
        colour += line.ljust(row_bytes(size * 4), b"\0")
        bits = 0
        for i, c in enumerate(row):
            if c == ".":
                bits |= 1 << (size - 1 - i)
        line = bits.to_bytes((size + 7) // 8, "big")
        mask += line.ljust(row_bytes(size), b"\0")
    return header + palette + bytes(colour) + bytes(mask)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    images = parse(sys.argv[1])
    bodies = [bitmap(size, rows) for size, rows in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, _), body in zip(images, bodies):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 16, 0, 1, 4,
                           len(body), offset)
        offset += len(body)
    out += b"".join(bodies)
    with open(sys.argv[2], "wb") as target:
        target.write(out)


if __name__ == "__main__":
    main()
