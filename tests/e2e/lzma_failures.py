"""LZMA entries (method 14) the stub must refuse or take, made record by
record (zipcraft) with streams from Python's LZMA1 encoder (which ends every
stream with the end marker), wrapped into an image and unpacked by
`sfxrun --extract-to`. Damaged LZMA data ends the run as damaged Deflate
data does: the CRC message, or the damaged-archive message for a stream
that runs past the declared size (or whose CRC still matches), exit code 2.

usage: lzma_failures.py KSFX SFXRUN STUB WORK"""

import lzma
import os
import re
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zipcraft import Entry, archive, encrypt, wrap  # noqa: E402

KSFX, SFXRUN, STUB, WORK = sys.argv[1:5]
PASSWORD = b"pw"
PASSWORD_FILE = os.path.join(WORK, "lzma-password")
with open(PASSWORD_FILE, "wb") as f:
    f.write(PASSWORD + b"\n")
seed = os.path.join(WORK, "lzma-seed")
os.makedirs(seed)
open(os.path.join(seed, "x.txt"), "w").write("x")
subprocess.run([KSFX, "build", "-o", os.path.join(WORK, "lzma-base.exe"), "--stub", STUB, seed],
               check=True, stdout=subprocess.DEVNULL)
BASE = open(os.path.join(WORK, "lzma-base.exe"), "rb").read()

TEXT = b"".join(b"line %d of the LZMA test text\n" % i for i in range(6000))
END_MARKER = 2  # general-purpose bit 1


def lzma_data(content, lc=3, lp=0, pb=2, dict_size=1 << 16, props_size=5):
    raw = lzma.compress(content, format=lzma.FORMAT_RAW, filters=[
        {"id": lzma.FILTER_LZMA1, "lc": lc, "lp": lp, "pb": pb, "dict_size": dict_size}])
    props = bytes([(pb * 5 + lp) * 9 + lc]) + struct.pack("<I", dict_size)
    return bytes([9, 20]) + struct.pack("<H", props_size) + props + raw


def lz(name, content, flags=END_MARKER, **kw):
    data = kw.pop("data", None)
    return Entry(name, content, method=14, flags=flags,
                 data=lzma_data(content) if data is None else data, **kw)


DAMAGED = ("Zip file is damaged, truncated, or has been changed since it was created.   "
           "If you downloaded this file, try downloading again.")
BAD_CRC = r"ZIP damaged: file .*: Bad CRC [0-9a-f]{8} \(should be %08x\)\.  Possible cause: file transfer error\."
UNSUPPORTED = "Unsupported compression method"

failures = 0
number = 0


def run(label, entries, texts, answer, files=None, extra=()):
    """`texts`: the regular expression of each message box's text, in order;
    `files`: name -> content expected after the run (None: missing)."""
    global failures, number
    number += 1
    folder = os.path.join(WORK, "lzma-case%02d" % number)
    os.makedirs(folder)
    image = os.path.join(folder, "case.exe")
    open(image, "wb").write(wrap(BASE, archive(entries)))
    out = os.path.join(folder, "out")
    result = subprocess.run([SFXRUN, image, "--extract-to", out] + list(extra),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    lines = result.stdout.decode("cp1252").splitlines()
    boxes = [re.search(r' text="(.*)" buttons=', l).group(1) for l in lines if l.startswith("box ")]
    problems = []
    if len(boxes) != len(texts) or not all(re.fullmatch(t, b) for t, b in zip(texts, boxes)):
        problems.append("boxes %r, want %r" % (boxes, texts))
    if result.returncode != answer:
        problems.append("exit code %d, not %d" % (result.returncode, answer))
    for name, want in (files or {}).items():
        path = os.path.join(out, name)
        got = open(path, "rb").read() if os.path.exists(path) else None
        if got != want:
            problems.append("%s holds %r" % (name, None if got is None else got[:40]))
    if problems:
        failures += 1
        print("FAIL: %s\n  %s\n  %s" % (label, "\n  ".join(problems), "\n  ".join(lines)))
    else:
        print("ok: %s" % label)


good = lzma_data(TEXT)
run("end marker promised and present", [lz("a.txt", TEXT)], [], 0, {"a.txt": TEXT})
run("end marker present, not promised: taken", [lz("a.txt", TEXT, flags=0)], [], 0, {"a.txt": TEXT})
run("empty entry with its end marker", [lz("e.txt", b"")], [], 0, {"e.txt": b""})
run("encrypted LZMA entry", [encrypt(lz("s.txt", TEXT), PASSWORD)], [], 0, {"s.txt": TEXT},
    extra=["--password-file", PASSWORD_FILE])

# Damaged data: the stream cut short, bytes changed in its middle.
crc = zlib.crc32(TEXT)
run("stream cut short: the CRC message", [lz("a.txt", TEXT, data=good[:len(good) // 2])],
    [BAD_CRC % crc], 2)
changed = bytearray(good)
for i in range(len(good) // 3, len(good) // 3 + 8):
    changed[i] ^= 0x5A
run("bytes changed in the stream: the run ends as damaged", [lz("a.txt", TEXT, data=bytes(changed))],
    ["(%s|%s)" % (BAD_CRC % crc, re.escape(DAMAGED))], 2)
run("data of only the header", [lz("a.txt", TEXT, data=good[:9])], [BAD_CRC % crc], 2,
    {"a.txt": b""})

# The declared size against the stream: nothing past it is written; a
# stream that ends before it is damaged even where the CRC matches.
short = len(TEXT) - 1000
run("declared size shorter than the stream: damaged, its bytes written",
    [lz("a.txt", TEXT, usize=short)], [re.escape(DAMAGED)], 2, {"a.txt": TEXT[:short]})
# (The decoder need not pass on the bytes it holds when it meets the early
# marker, so the CRC may not match: either message.)
run("declared size longer than the stream (end marker early): damaged",
    [lz("a.txt", TEXT, usize=len(TEXT) + 10)], ["(%s|%s)" % (BAD_CRC % crc, re.escape(DAMAGED))], 2)
run("end marker promised, none after the declared size: damaged",
    [lz("a.txt", TEXT[:-1], usize=len(TEXT) - 1, crc=zlib.crc32(TEXT[:-1]),
        data=lzma_data(TEXT))], [re.escape(DAMAGED)], 2)

# Headers this decoder does not take.
six = bytearray(good)
six[2] = 6
run("a properties size of 6: unsupported", [lz("a.txt", TEXT, data=bytes(six))], [UNSUPPORTED], 2)
lc4lp1 = bytearray(good)
lc4lp1[4] = (2 * 5 + 1) * 9 + 4
run("lc + lp = 5: unsupported", [lz("a.txt", TEXT, data=bytes(lc4lp1))], [UNSUPPORTED], 2)
bad_props = bytearray(good)
bad_props[4] = 225
run("a properties byte of 225: damaged", [lz("a.txt", TEXT, data=bytes(bad_props))],
    [BAD_CRC % crc], 2, {"a.txt": b""})
run("lc + lp = 4 (lc 0, lp 4) is taken", [lz("a.txt", TEXT, data=lzma_data(TEXT, lc=0, lp=4))],
    [], 0, {"a.txt": TEXT})

sys.exit(1 if failures else 0)
