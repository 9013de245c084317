"""ZIP64 archives unpacked by `sfxrun --extract-to`: what Python's zipfile
writes with ZIP64 records (entries forced to ZIP64, streamed entries with
8-byte descriptors), crafted ZIP64 fields in local and central headers, and
one table of ZIP64 fields that are missing, too short or disagree, each of
which is a damaged archive with nothing of the entry written.

usage: extract_zip64.py KSFX SFXRUN STUB WORK"""

import io
import os
import struct
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zipcraft import SIG_CENTRAL, SIG_END, Entry, end_record, wrap  # noqa: E402

KSFX, SFXRUN, STUB, WORK = sys.argv[1:5]
seed = os.path.join(WORK, "seed")
os.makedirs(seed)
open(os.path.join(seed, "x.txt"), "w").write("x")
subprocess.run([KSFX, "build", "-o", os.path.join(WORK, "base.exe"), "--stub", STUB, seed],
               check=True, stdout=subprocess.DEVNULL)
BASE = open(os.path.join(WORK, "base.exe"), "rb").read()
SAT = 0xFFFFFFFF
DAMAGED = ('box caption="Kelvor Self-Extractor" text="Zip file is damaged, truncated, or has been '
           'changed since it was created.   If you downloaded this file, try downloading again." '
           'buttons=OK icon=error owner=none answer=OK unscripted')


def done(answer, files):
    return "extract answer=%d files=%d" % (answer, files)


failures = 0
case_number = 0


def tree(out):
    found = {}
    for root, _, files in os.walk(out):
        for name in files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, out)] = open(path, "rb").read()
    return found


def run(label, zip_bytes, expect, files):
    """Wraps `zip_bytes`, extracts it, and compares the transcript and the
    files written (name to content) with `files`."""
    global failures, case_number
    case_number += 1
    folder = os.path.join(WORK, "case%02d" % case_number)
    os.makedirs(folder)
    image = os.path.join(folder, "case.exe")
    with open(image, "wb") as f:
        f.write(wrap(BASE, zip_bytes))
    out = os.path.join(folder, "out")
    result = subprocess.run([SFXRUN, image, "--extract-to", out], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    got = result.stdout.decode("cp1252").splitlines()
    problems = []
    if got != expect:
        problems.append("transcript:\n    got  %s\n    want %s" % ("\n         ".join(got),
                                                                  "\n         ".join(expect)))
    wanted_status = int(expect[-1].split("answer=")[1].split()[0])
    if result.returncode != wanted_status:
        problems.append("exit status %d, not %d" % (result.returncode, wanted_status))
    written = tree(out) if os.path.isdir(out) else {}
    if written != files:
        problems.append("files %s, not %s" % (sorted(written), sorted(files)))
    if problems:
        failures += 1
        print("FAIL: %s\n  %s" % (label, "\n  ".join(problems)))
    else:
        print("ok: %s" % label)


# --- What zipfile writes --------------------------------------------------------
class Unseekable(io.RawIOBase):
    """A sink zipfile cannot seek in: it then streams each entry, bit 3 and a
    descriptor behind the data (8-byte sizes behind a ZIP64 field)."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


CONTENTS = {"a.txt": b"alpha\n" * 50, "sub/b.bin": bytes(range(256)) * 40, "empty.txt": b""}


def zipfile_archive(method, streamed):
    sink = Unseekable() if streamed else io.BytesIO()
    with zipfile.ZipFile(sink, "w", compression=method) as z:
        for name, data in CONTENTS.items():
            with z.open(name, "w", force_zip64=True) as member:
                member.write(data)
    return bytes(sink.data) if streamed else sink.getvalue()


def host(files):
    return {name.replace("/", os.sep): data for name, data in files.items()}


for method, method_name in [(zipfile.ZIP_STORED, "stored"), (zipfile.ZIP_DEFLATED, "deflated")]:
    for streamed in (False, True):
        label = "zipfile, entries forced to ZIP64, %s%s" % (
            method_name, ", streamed with 8-byte descriptors" if streamed else "")
        run(label, zipfile_archive(method, streamed), [done(0, 3)], host(CONTENTS))


# --- Crafted ZIP64 fields ------------------------------------------------------
def zip64_field(*values):
    """The ZIP64 extra field with 8-byte `values`, in the order given."""
    return struct.pack("<HH", 1, 8 * len(values)) + b"".join(struct.pack("<Q", v) for v in values)


def local(entry, csize, usize, extra):
    """`entry`'s local record with the size fields and extra field given."""
    header = b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 45, entry.flags, entry.method, entry.time,
                                          entry.date, entry.crc, csize, usize, len(entry.name),
                                          len(extra))
    return header + entry.name + extra + entry.data


def central(entry, offset, csize=None, usize=None, extra=b""):
    return SIG_CENTRAL + struct.pack(
        "<HHHHHHIIIHHHHHII", 45, 45, entry.flags, entry.method, entry.time, entry.date, entry.crc,
        entry.csize if csize is None else csize, entry.usize if usize is None else usize,
        len(entry.name), len(extra), 0, 0, 0, 0, offset) + entry.name + extra


def zip64_end(count, size, offset, at, record_size=44, end_count=None, locator_at=None):
    """The ZIP64 end record at `at`, its locator and the end record."""
    record = b"PK\x06\x06" + struct.pack("<QHHIIQQQQ", record_size, 45, 45, 0, 0, count, count,
                                         size, offset)
    locator = b"PK\x06\x07" + struct.pack("<IQI", 0, at if locator_at is None else locator_at, 1)
    return record + locator + end_record(0xFFFF if end_count is None else end_count, SAT, SAT)


def crafted(first_local, first_central, tail=None):
    """A (with the records given) then B, its directory and the end records;
    `tail` (count, size, offset, at) -> bytes makes the end records."""
    b = B()
    body = first_local + b.local()
    directory = first_central + b.central(len(first_local))
    out = body + directory
    if tail:
        return out + tail(2, len(directory), len(body), len(out))
    return out + end_record(2, len(directory), len(body))


def A():
    return Entry("a.txt", b"alpha\n" * 30, method=8)


def B():
    return Entry("b.txt", b"bravo\n")


a = A()
AB = host({"a.txt": a.content, "b.txt": B().content})
for label, zip_bytes in [
        ("both local sizes in the ZIP64 field, plain central header",
         crafted(local(a, SAT, SAT, zip64_field(a.usize, a.csize)), central(a, 0))),
        ("only the uncompressed size saturated, the field holding both",
         crafted(local(a, a.csize, SAT, zip64_field(a.usize, a.csize)), central(a, 0))),
        ("only the compressed size saturated, the field holding it alone",
         crafted(local(a, SAT, a.usize, zip64_field(a.csize)), central(a, 0))),
        ("sizes and local offset saturated in the central header",
         crafted(local(a, SAT, SAT, zip64_field(a.usize, a.csize)),
                 central(a, SAT, SAT, SAT, zip64_field(a.usize, a.csize, 0)))),
        ("a ZIP64 field behind another extra field",
         crafted(local(a, SAT, SAT, struct.pack("<HH", 0x5455, 5) + b"\1\0\0\0\0" +
                       zip64_field(a.usize, a.csize)), central(a, 0))),
        ("a ZIP64 end record and locator with saturated end-record fields",
         crafted(local(a, a.csize, a.usize, b""), central(a, 0), tail=zip64_end)),
        ("a ZIP64 end record and an end record that gives the values too",
         crafted(local(a, a.csize, a.usize, b""), central(a, 0),
                 tail=lambda n, size, offset, at: zip64_end(n, size, offset, at)[:-22] +
                 end_record(n, size, offset)))]:
    run("ZIP64: %s" % label, zip_bytes, [done(0, 2)], AB)

# --- ZIP64 fields that are missing, too short or disagree: damaged ----------------
only_b = {}
for label, zip_bytes in [
        ("local sizes saturated, no ZIP64 field", crafted(local(a, SAT, SAT, b""), central(a, 0))),
        ("local ZIP64 field of 4 bytes", crafted(
            local(a, SAT, SAT, struct.pack("<HHI", 1, 4, a.usize)), central(a, 0))),
        ("local ZIP64 field cut by the end of the extra field", crafted(
            local(a, SAT, SAT, zip64_field(a.usize, a.csize)[:12]), central(a, 0))),
        ("local ZIP64 compressed size other than the directory's", crafted(
            local(a, SAT, SAT, zip64_field(a.usize, a.csize + 1)), central(a, 0))),
        ("local ZIP64 size past 4 GiB, the directory's 32-bit", crafted(
            local(a, SAT, SAT, zip64_field(a.usize | 1 << 32, a.csize)), central(a, 0))),
        ("a given local size that disagrees with the ZIP64 field", crafted(
            local(a, a.csize + 1, SAT, zip64_field(a.usize, a.csize)), central(a, 0))),
        ("central offset saturated, no ZIP64 field", crafted(
            local(a, a.csize, a.usize, b""), central(a, SAT))),
        ("central ZIP64 field too short for the offset", crafted(
            local(a, a.csize, a.usize, b""), central(a, SAT, SAT, extra=zip64_field(a.csize)))),
        ("central ZIP64 offset elsewhere", crafted(
            local(a, a.csize, a.usize, b""), central(a, SAT, extra=zip64_field(4)))),
        ("central ZIP64 size other than the local one", crafted(
            local(a, a.csize, a.usize, b""), central(a, 0, usize=SAT,
                                                       extra=zip64_field(a.usize + 1)))),
        ("ZIP64 end record count other than the end record's", crafted(
            local(a, a.csize, a.usize, b""), central(a, 0),
            tail=lambda n, size, offset, at: zip64_end(n, size, offset, at, end_count=3))),
        ("ZIP64 end record counting one entry more", crafted(
            local(a, a.csize, a.usize, b""), central(a, 0),
            tail=lambda n, size, offset, at: zip64_end(n + 1, size, offset, at))),
        ("locator pointing elsewhere", crafted(
            local(a, a.csize, a.usize, b""), central(a, 0),
            tail=lambda n, size, offset, at: zip64_end(n, size, offset, at, locator_at=at - 4))),
        ("ZIP64 end record of another size", crafted(
            local(a, a.csize, a.usize, b""), central(a, 0),
            tail=lambda n, size, offset, at: zip64_end(n, size, offset, at, record_size=52)))]:
    run("ZIP64 damaged: %s" % label, zip_bytes, [DAMAGED, done(2, 0)], only_b)

print("%d case(s) failed" % failures if failures else "all passed")
sys.exit(1 if failures else 0)
