"""Writes a deterministic tree for extraction round trips: text and binary
files of many sizes, empty files and folders, a deep tree, names with
blanks and letters of code page 1252, and file times on even seconds.

usage: make_corpus.py FOLDER [--scale N]   (scale 1: ~3000 files, ~30 MB)"""

import argparse
import os
import random

WORDS = ("the of and to in is was for on that with as by at from this be are "
         "archive folder stream window header record entry disk label byte "
         "block table code length distance literal match buffer output input "
         "Kelvor extract unzip deflate inflate password overwrite meter").split()

ODD_NAMES = ["Übersicht Daten.txt", "café crème.txt", "smörgåsbord.bin",
             "€uro Preise.txt", "œuvre complète.txt", "niño año.txt",
             "naïve façade", "Ärger über Öl", "a b  c.txt", "résumé.doc"]

# 2020-01-01 .. 2024-12-31, on even seconds (the DOS resolution)
TIME_LOW, TIME_HIGH = 1577836800, 1735603200


def text(rng, size):
    parts, total = [], 0
    while total < size:
        line = " ".join(rng.choices(WORDS, k=rng.randint(3, 14))) + "\n"
        parts.append(line)
        total += len(line)
    return "".join(parts).encode()[:size]


def semi_binary(rng, size):
    # repeated records with small changes: compressible, but not text
    record = rng.randbytes(64)
    out = bytearray()
    while len(out) < size:
        r = bytearray(record)
        r[rng.randrange(64)] = rng.randrange(256)
        out += r
    return bytes(out[:size])


def write(rng, path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    t = rng.randrange(TIME_LOW, TIME_HIGH) & ~1
    os.utime(path, (t, t))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--seed", type=int, default=1951)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    root = args.folder
    os.makedirs(root, exist_ok=True)

    def count(n):
        return max(1, int(n * args.scale))

    for i in range(count(2000)):
        sub = "text/t%02d" % (i % 40)
        write(rng, os.path.join(root, sub, "note %04d.txt" % i), text(rng, rng.randint(1, 12000)))
    for i in range(count(300)):
        write(rng, os.path.join(root, "bin", "b%03d.dat" % i), rng.randbytes(rng.randint(1, 40000)))
    for i in range(count(200)):
        write(rng, os.path.join(root, "mixed", "m%03d.rec" % i), semi_binary(rng, rng.randint(100, 60000)))
    # sizes around the 2048-byte blocks and the 32 KiB window
    for size in (2047, 2048, 2049, 4096, 32767, 32768, 32769, 65536):
        write(rng, os.path.join(root, "edges", "s%d.bin" % size), rng.randbytes(size))
        write(rng, os.path.join(root, "edges", "s%d.txt" % size), text(rng, size))
    write(rng, os.path.join(root, "large", "big.txt"), text(rng, int(6_000_000 * args.scale) + 1))
    write(rng, os.path.join(root, "large", "big.bin"), rng.randbytes(int(3_000_000 * args.scale) + 1))
    for i in range(count(60)):
        write(rng, os.path.join(root, "empty", "e%02d" % (i % 7), "zero%02d.txt" % i), b"")
    for i in range(count(20)):
        os.makedirs(os.path.join(root, "hollow", "h%02d" % i, "inner" if i % 3 == 0 else ""),
                    exist_ok=True)
    deep = os.path.join(root, "deep", *["d%02d" % i for i in range(30)])
    write(rng, os.path.join(deep, "bottom.txt"), text(rng, 500))
    os.makedirs(os.path.join(root, "deep", "d00", "d01", "empty leaf"), exist_ok=True)
    for name in ODD_NAMES:
        folder = os.path.join(root, "names", "Grüße aus Köln")
        write(rng, os.path.join(folder, name), text(rng, rng.randint(0, 3000)))


main()
