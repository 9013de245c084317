"""The ways an extraction run ends, one table: archives made record by record
(zipcraft), wrapped into a self-extractor image, unpacked by
`sfxrun --extract-to`; each case checks the exact transcript and what was
(or was not) written.

usage: extract_failures.py KSFX SFXRUN STUB WORK"""

import os
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zipcraft import (SFX_OVERWRITE, SIG_END, SIG_LOCAL, SIG_SPLIT,  # noqa: E402
                      SIG_TEMP_SPAN, Entry, archive, deflate, dos_date, encrypt, end_record,
                      wrap)

KSFX, SFXRUN, STUB, WORK = sys.argv[1:5]
PASSWORD = b"s\xe9same"                  # code page 1252, as the dialog gives it
PASSWORD_FILE = os.path.join(WORK, "password")
with open(PASSWORD_FILE, "wb") as f:
    f.write(PASSWORD + b"\n")

seed = os.path.join(WORK, "seed")
os.makedirs(seed)
open(os.path.join(seed, "x.txt"), "w").write("x")
subprocess.run([KSFX, "build", "-o", os.path.join(WORK, "base.exe"), "--stub", STUB, seed],
               check=True, stdout=subprocess.DEVNULL)
BASE = open(os.path.join(WORK, "base.exe"), "rb").read()


def win(path):
    """The drive form under which the program sees a host path."""
    return "Z:" + path.replace("/", "\\")


def box(text, buttons="OK", icon="error", answer=None):
    text = text.replace("\n", "\\n").replace('"', '\\"')
    line = 'box caption="Kelvor Self-Extractor" text="%s" buttons=%s icon=%s owner=none answer=' % (
        text, buttons, icon)
    return line + (answer if answer else buttons.split(",")[0] + " unscripted")


def read_error(image, code):
    return box("Error reading %s.  Possible cause: bad disk or file transfer error. <%d>"
               % (win(image), code))


def done(answer, files):
    return "extract answer=%d files=%d" % (answer, files)


INVALID = box("Invalid ZIP header.  Possible cause: file transfer error.")
DAMAGED = box("Zip file is damaged, truncated, or has been changed since it was created.   "
              "If you downloaded this file, try downloading again.")
TOO_LONG = box("Zip contains filenames longer than are allowed by\nWindows. "
               "Kelvor Self-Extractor cannot process this\nZip file.")


def outside(name):
    return box("File name %s is not allowed: it points outside the destination folder.  "
               "Unzip operation cancelled." % name)


def device(name):
    return box("File name %s is not allowed: it names a device, not a file.  "
               "Unzip operation cancelled." % name)


def A():
    return Entry("a.txt", b"alpha\n")


def B():
    return Entry("sub/b.txt", b"bravo " * 3000, method=8)


def local_time(y, mo, d, h, mi, s):
    return int(time.mktime((y, mo, d, h, mi, s, 0, 0, -1)))


failures = 0
case_number = 0


def run(label, zip_bytes, expect, extra=(), flags=0, dest=None, prepare=None,
        check=None, image_name=None, hole=None):
    """Builds the image, runs it and compares the transcript line by line.
    `hole` (position, size) leaves `size` bytes of zeros, as a sparse hole,
    at that position of the archive."""
    global failures, case_number
    case_number += 1
    folder = os.path.join(WORK, "case%02d" % case_number)
    os.makedirs(folder)
    image = os.path.join(folder, image_name or "case.exe")
    with open(image, "wb") as f:
        if hole:
            at, size = hole
            start = len(wrap(BASE, b""))
            whole = wrap(BASE, zip_bytes, flags_set=flags,
                         end_record_offset=start + size + zip_bytes.rfind(SIG_END))
            cut = len(whole) - len(zip_bytes) + at
            f.write(whole[:cut])
            f.seek(size, 1)
            f.write(whole[cut:])
        else:
            f.write(wrap(BASE, zip_bytes, flags_set=flags))
    out = dest if dest is not None else os.path.join(folder, "out")
    if prepare:
        prepare(out)
    result = subprocess.run([SFXRUN, image, "--extract-to", out] + list(extra),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    got = result.stdout.decode("cp1252").splitlines()
    want = [line(image) if callable(line) else line for line in expect]
    problems = []
    if got != want:
        problems.append("transcript:\n    got  %s\n    want %s" % ("\n         ".join(got),
                                                                  "\n         ".join(want)))
    # The program's exit code is the run's answer: 0, 1 cancelled, 2 a
    # damaged or refused archive, 3 a file or folder not made or written.
    answers = [l.split()[1] for l in want if l.startswith("extract answer=")]
    wanted_status = int(answers[-1].split("=")[1]) if answers else 0
    if result.returncode != wanted_status:
        problems.append("exit status %d, not %d" % (result.returncode, wanted_status))
    if check and not problems:
        try:
            check(out)
        except AssertionError as e:
            problems.append("check: %s" % e)
    if problems:
        failures += 1
        print("FAIL: %s\n  %s" % (label, "\n  ".join(problems)))
    else:
        print("ok: %s" % label)


def content(out, rel):
    with open(os.path.join(out, *rel.split("/")), "rb") as f:
        return f.read()


def expect_content(rel, data):
    def check(out):
        got = content(out, rel)
        assert got == data, "%s holds %r" % (rel, got[:40])
    return check


def exists(out, rel):
    return os.path.lexists(os.path.join(out, *rel.split("/")))


def listing(out):
    found = []
    for folder, dirs, files in os.walk(out):
        for n in dirs + files:
            found.append(os.path.relpath(os.path.join(folder, n), out))
    return sorted(found)


def expect_tree(*names):
    def check(out):
        got = listing(out) if os.path.isdir(out) else []
        assert got == sorted(names), "tree %r, want %r" % (got, sorted(names))
    return check


# --- Archives cut short ---------------------------------------------------------
# The directory is read through the end record before anything is written: an
# archive without one, or cut inside it, writes nothing.
whole = archive([A()])
central_at = len(A().local())
for label, zip_bytes in [("without a directory", A().local() + B().local()),
                         ("cut inside the directory", whole[:central_at + 20]),
                         ("cut inside the end record", whole[:-5])]:
    run("archive %s: nothing written" % label, zip_bytes, [DAMAGED, done(2, 0)],
        check=expect_tree())


def running_to_end(entry, past=0):
    """An archive whose one entry's data runs over the directory to `past`
    bytes beyond the end of the file."""
    entry.csize = len(entry.data) + len(archive([entry])) - len(entry.local()) + past
    return archive([entry])


run("data that runs past the end of the file: code 2",
    running_to_end(Entry("c.txt", data=b"x" * 10), past=1000),
    [lambda im: read_error(im, 2), done(2, 0)], check=expect_tree("c.txt"))
run("folder data that runs to the end of the file: code 9",
    running_to_end(Entry("f/", data=b"x" * 10, usize=0)),
    [lambda im: read_error(im, 9), done(2, 0)], check=expect_tree("f"))

# --- Records that make no sense: text 31 -------------------------------------
run("stray signature", archive([A()], prefix=b"PK\x09\x09"), [INVALID, done(2, 0)],
    check=expect_tree())
run("split marker in an unspanned archive", SIG_SPLIT + archive([A()]),
    [INVALID, done(2, 0)], check=expect_tree())
run("marker of a set that fitted on one disk is passed", SIG_TEMP_SPAN + archive([A(), B()]),
    [done(0, 2)], check=expect_tree("a.txt", "sub", "sub/b.txt"))
run("encrypted entry shorter than its encryption header",
    archive([Entry("e.txt", flags=1, data=b"12345")]),
    [INVALID, done(2, 0)], extra=["--password-file", PASSWORD_FILE], check=expect_tree())
run("entry with an empty name", archive([Entry("", b"nameless")]),
    [INVALID, done(2, 0)], check=expect_tree())
run("entry whose name a NUL cuts to nothing", archive([Entry(b"\0abc", b"nameless")]),
    [INVALID, done(2, 0)], check=expect_tree())

# --- Name lengths: text 50 ---------------------------------------------------
n200 = "d" * 99 + "/" + "f" * 100
run("200-byte name accepted", archive([Entry(n200, b"long")]), [done(0, 1)],
    check=expect_content(n200, b"long"))
run("201-byte name refused", archive([Entry(n200 + "g", b"long")]), [TOO_LONG, done(2, 0)],
    check=expect_tree())
run("201-byte name only in the central directory: nothing written",
    Entry("short.txt", b"s").local() + Entry("c" * 201).central(0) +
    end_record(1, 46 + 201, len(Entry("short.txt", b"s").local())),
    [TOO_LONG, done(2, 0)], check=expect_tree())


def long_dest(total):
    """A destination whose join with a 99-byte name is `total` characters."""
    folder = os.path.join(WORK, "deep")
    need = total - 1 - 99 - len(win(folder))
    while need > 0:
        k = min(need - 1, 120)
        if need - (k + 1) == 1:
            k -= 1  # never leave room for an empty component
        folder += "/" + "p" * k
        need -= k + 1
    assert len(win(folder)) + 1 + 99 == total
    return folder


# Joined paths up to 263 characters pass the stub's own limit, and from 260
# characters on Windows refuses to create the file (MAX_PATH with the NUL).
for total, outcome in ((259, "accepted"), (260, "not created"), (263, "not created"),
                       (264, "refused")):
    dest = long_dest(total)
    name = "n" * 99
    path = win(dest) + "\\" + name
    expect = {"accepted": [done(0, 1)],
              "not created": [box("Can't create output file: %s" % path), done(3, 0)],
              "refused": [TOO_LONG, done(3, 0)]}[outcome]
    run("joined path of %d characters %s" % (total, outcome), archive([Entry(name, b"edge")]),
        expect, dest=dest,
        check=expect_content(name, b"edge") if outcome == "accepted" else expect_tree())

# --- Names that lead outside the destination: text 26, nothing written ------
for name in ["../evil.txt", "..\\evil.txt", "sub/../../evil.txt", "sub\\..\\..\\evil.txt",
             "sub/..\\../evil.txt", "//evil.txt", "/\\evil.txt", "\\\\server\\evil.txt",
             "C:\\evil.txt", "C:evil.txt", "Z:/tmp/evil.txt", ".. /evil.txt", "../evil/"]:
    run("name %s refused" % name, archive([Entry(name, b"evil"), A()]),
        [outside(name), done(2, 0)],
        check=lambda out: expect_tree("case.exe")(os.path.dirname(out)))
run("one leading separator is dropped, not refused",
    archive([Entry("/lead/a.txt", b"x"), Entry("\\back\\b.txt", b"y")]), [done(0, 2)],
    check=expect_tree("lead", "lead/a.txt", "back", "back/b.txt"))

# --- Methods and CRC ---------------------------------------------------------
run("method 9 with data: text 29", archive([Entry("m.bin", b"data", method=9, data=b"zz")]),
    [box("Unsupported compression method"), done(2, 0)],
    check=expect_content("m.bin", b""))
run("method 9 without data: an empty file, no message",
    archive([Entry("m.bin", b"", method=9, data=b"")]), [done(0, 1)],
    check=expect_content("m.bin", b""))
bad = Entry("bad.txt", b"hello", crc=0x12345678)
run("wrong CRC: text 30 with both values, the file stays",
    archive([bad, A()]),
    [lambda im: box("ZIP damaged: file %s: Bad CRC %08x (should be 12345678).  Possible cause: "
                    "file transfer error." % (win(os.path.join(os.path.dirname(im), "out",
                                                               "bad.txt")), zlib.crc32(b"hello"))),
     done(2, 1)],
    check=expect_content("bad.txt", b"hello"))


# --- Files and folders that cannot be made -----------------------------------
def file_at(rel):
    def prepare(out):
        os.makedirs(out, exist_ok=True)
        open(os.path.join(out, rel), "w").write("in the way")
    return prepare


def out_of(im, *rel):
    return win(os.path.join(os.path.dirname(im), "out", *rel))


# A UTF-8 name (bit 11) that is not well-formed never reaches the file system:
# Windows XP and earlier drop the bad bytes, so ".\xC0." would become "..".
run("ill-formed UTF-8 name: no folder made, nothing written",
    archive([Entry(b".\xc0./evil.txt", b"evil", flags=0x800)]),
    [lambda im: box('Could not create "%s" - unzip operation cancelled.' % out_of(im, ".\xc0.")),
     done(3, 0)], check=expect_tree())

run("output file under a file: text 28", archive([Entry("x/a.txt", b"a")]),
    [lambda im: box("Can't create output file: %s" % out_of(im, "x", "a.txt")), done(3, 0)],
    prepare=file_at("x"))
run("folder under a file: text 32", archive([Entry("x/y/a.txt", b"a")]),
    [lambda im: box('Could not create "%s" - unzip operation cancelled.' % out_of(im, "x", "y")),
     done(3, 0)], prepare=file_at("x"))
run("drive that does not exist: text 45 with the bare letter", archive([A()]),
    [box("Drive Q is not a valid drive, unzip operation cancelled."), done(3, 0)], dest="Q:\\out")
run("network path: neither server nor share is made", archive([A()]),
    [box('Could not create "\\\\server\\share\\out" - unzip operation cancelled.'), done(3, 0)],
    dest="\\\\server\\share\\out")
run("write that fails: text 35", archive([Entry("full", b"w" * 5000)]),
    [lambda im: box("Error writing to %s.  Possible cause: disk full." % out_of(im, "full")),
     done(3, 0)], extra=["--disk-space", "1000"])


# --- A Deflate stream reaches back no further than its own first byte ---------
def far_match():
    """A last block of the fixed codes whose first code copies 258 bytes
    from 258 back, from before the stream's first byte."""
    bits = [1, 1, 0]                          # the last block, fixed codes
    bits += [1, 1, 0, 0, 0, 1, 0, 1]          # length code 285: 258
    bits += [1, 0, 0, 0, 0]                   # distance code 16: 257 and 7 bits
    bits += [1, 0, 0, 0, 0, 0, 0]             # 1, least significant bit first
    bits += [0] * 7                           # end of block
    out = bytearray((len(bits) + 7) // 8)
    for i, bit in enumerate(bits):
        out[i // 8] |= bit << (i % 8)
    return bytes(out)


# The window still holds the end of the entry before (here the plain text
# of an encrypted one); the stream reaching into it is damaged whatever its
# CRC says: nothing of it is written.
secret = (b"the password-protected text " * 10)[:258]
first = b"x" * 32510 + secret + b"y" * 1000   # its bytes 32510.. end the ring
assert zlib.decompressobj(-15, zdict=secret).decompress(far_match()) == secret
run("a distance before the entry's first byte: text 30, nothing of the earlier entry",
    archive([encrypt(Entry("first.txt", first, method=8), PASSWORD),
             Entry("leak.txt", secret, method=8, data=far_match())]),
    [lambda im: box("ZIP damaged: file %s: Bad CRC 00000000 (should be %08x).  Possible cause: "
                    "file transfer error." % (out_of(im, "leak.txt"), zlib.crc32(secret))),
     done(2, 2)], extra=["--password-file", PASSWORD_FILE],
    check=lambda out: (expect_content("first.txt", first)(out),
                       expect_content("leak.txt", b"")(out)))


# --- Existing files ----------------------------------------------------------
def old_a(out):
    os.makedirs(out, exist_ok=True)
    open(os.path.join(out, "a.txt"), "wb").write(b"old")


def overwrite_box(answer):
    return lambda im: box("File %s already exists.  Overwrite file?" % out_of(im, "a.txt"),
                          buttons="Yes,No,Cancel", icon="none", answer=answer)


A_desc = Entry("a.txt", b"alpha\n", flags=8)
run("overwrite: Yes, and no temporary file is left", archive([A()]),
    [overwrite_box("Yes"), done(0, 1)], extra=["--answer", "Yes"], prepare=old_a,
    check=lambda out: (expect_content("a.txt", b"alpha\n")(out), expect_tree("a.txt")(out)))
run("overwrite: No passes over the data and its descriptor", archive([A_desc, B()]),
    [overwrite_box("No"), done(0, 1)], extra=["--answer", "No"], prepare=old_a,
    check=lambda out: (expect_content("a.txt", b"old")(out), expect_tree("a.txt", "sub", "sub/b.txt")(out)))
run("overwrite: Cancel answers 1", archive([A(), B()]), [overwrite_box("Cancel"), done(1, 0)],
    extra=["--answer", "Cancel"], prepare=old_a, check=expect_content("a.txt", b"old"))
run("overwrite without asking", archive([A()]), [done(0, 1)], flags=SFX_OVERWRITE,
    prepare=old_a, check=expect_content("a.txt", b"alpha\n"))

# --- Folder entries ----------------------------------------------------------
run("folder entries: backslash ends a folder, 2 data bytes skipped",
    archive([Entry("f1\\", b""), Entry("f2/", b"", data=b"zz", usize=0), Entry("f2/in.txt", b"i")]),
    [done(0, 1)], check=expect_tree("f1", "f2", "f2/in.txt"))
run("folder entry with a size: its data is skipped",
    archive([Entry("f3/", b"", data=b"ABCD", usize=4), A()]),
    [done(0, 1)], check=expect_tree("f3", "a.txt"))

# --- Dates -------------------------------------------------------------------
clamped = Entry("clamp.txt", b"c", time=(23 << 11) | (63 << 5) | 31, date=dos_date(2021, 13, 0))
plain = Entry("plain.txt", b"p", time=(8 << 11) | (7 << 5) | 3, date=dos_date(2003, 4, 5))


def dates(out):
    got = int(os.stat(os.path.join(out, "clamp.txt")).st_mtime)
    assert got == local_time(2021, 12, 1, 23, 59, 58), time.ctime(got)
    got = int(os.stat(os.path.join(out, "plain.txt")).st_mtime)
    assert got == local_time(2003, 4, 5, 8, 7, 6), time.ctime(got)


run("dates in local time, out-of-range fields clamped", archive([clamped, plain]), [done(0, 2)],
    check=dates)


# --- Replacing an existing file: a failed entry leaves the old one as it was --
OLD_TIME = 1000000000


def old_file(rel, read_only=False):
    def prepare(out):
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"old")
        os.utime(path, (OLD_TIME, OLD_TIME))
        if read_only:
            os.chmod(path, 0o444)
    return prepare


def old_file_kept(rel, *tree):
    def check(out):
        assert content(out, rel) == b"old", "%s holds %r" % (rel, content(out, rel)[:40])
        got = int(os.stat(os.path.join(out, rel)).st_mtime)
        assert got == OLD_TIME, "%s has the time %s" % (rel, time.ctime(got))
        expect_tree(rel, *tree)(out)   # and no temporary file is left
    return check


def crc_box(rel, got, should):
    return lambda im: box("ZIP damaged: file %s: Bad CRC %08x (should be %08x).  Possible cause: "
                          "file transfer error." % (out_of(im, *rel.split("/")), got, should))


def write_error(rel):
    return lambda im: box("Error writing to %s.  Possible cause: disk full." % out_of(im, *rel.split("/")))


def assert_time(out, rel, want):
    got = int(os.stat(os.path.join(out, rel)).st_mtime)
    assert got == want, "%s has the time %s" % (rel, time.ctime(got))


new_a = Entry("a.txt", b"new " * 2000, crc=0x12345678)
new_a_box = crc_box("a.txt", zlib.crc32(b"new " * 2000), 0x12345678)
for label, zip_bytes, expect, extra, flags in [
        ("CRC error", archive([new_a]), [new_a_box, done(2, 1)], [], SFX_OVERWRITE),
        ("CRC error after Yes", archive([new_a]), [overwrite_box("Yes"), new_a_box, done(2, 1)],
         ["--answer", "Yes"], 0),
        ("disk full", archive([Entry("a.txt", b"w" * 5000)]),
         [write_error("a.txt"), done(3, 0)], ["--disk-space", "1000"], SFX_OVERWRITE),
        ("archive cut inside the data", running_to_end(Entry("a.txt", data=b"x" * 10), 1000),
         [lambda im: read_error(im, 2), done(2, 0)], [], SFX_OVERWRITE),
        ("output past the declared size", archive([Entry("a.txt", b"z" * 5000, usize=10)]),
         [DAMAGED, done(2, 0)], [], SFX_OVERWRITE)]:
    run("replacing a file, %s: the old file stays as it was" % label, zip_bytes, expect,
        extra=extra, flags=flags, prepare=old_file("a.txt"), check=old_file_kept("a.txt"))
run("replacing a read-only file: text 28, the old file stays", archive([A()]),
    [lambda im: box("Can't create output file: %s" % out_of(im, "a.txt")), done(3, 1)],
    flags=SFX_OVERWRITE, prepare=old_file("a.txt", read_only=True),
    check=old_file_kept("a.txt"))
run("replacing files in a folder: new contents, times of the entries", archive([A(), B()]),
    [done(0, 2)], flags=SFX_OVERWRITE, prepare=lambda out: (old_file("a.txt")(out),
                                                          old_file("sub/b.txt")(out)),
    check=lambda out: (expect_content("sub/b.txt", b"bravo " * 3000)(out),
                       expect_tree("a.txt", "sub", "sub/b.txt")(out),
                       assert_time(out, "a.txt", local_time(2020, 5, 17, 12, 30, 20))))
# Near the path limit the temporary file's name is no longer than the entry's
# own: a replace works wherever a fresh extraction does (a destination of 245
# characters and sub\ab.txt: a path of 256).
near_limit = long_dest(345)
for label, prepare in [("made", None), ("replaced", old_file("sub/ab.txt"))]:
    run("path of 256 characters %s" % label, archive([Entry("sub/ab.txt", b"new")]),
        [done(0, 1)], flags=SFX_OVERWRITE, dest=near_limit, prepare=prepare,
        check=lambda out: (expect_content("sub/ab.txt", b"new")(out),
                           expect_tree("sub", "sub/ab.txt")(out)))


# --- Streamed entries: sizes only in the descriptor behind the data ----------
def piped_zip(*options):
    """What zip writes for its standard input into a pipe."""
    return subprocess.run("printf 'piped data, piped data' | zip -q %s - -" % " ".join(options),
                          shell=True, stdout=subprocess.PIPE, check=True).stdout


def streamed_archive(*entries):
    """Entries with bit 3 and zero CRC and sizes in their local headers; the
    directory holds the real values."""
    out, directory = bytearray(), bytearray()
    for e in entries:
        directory += e.central(len(out))
        local = e.local()
        out += local[:14] + b"\0" * 12 + local[26:] if e.flags & 8 else local
    return bytes(out + directory + end_record(len(entries), len(directory), len(out)))


S_DEFLATED = Entry("s.txt", b"streamed " * 100, method=8, flags=8)
run("streamed Deflate entry: extracted with the directory's sizes",
    streamed_archive(S_DEFLATED, A()), [done(0, 2)],
    check=lambda out: (expect_content("s.txt", b"streamed " * 100)(out),
                       expect_tree("s.txt", "a.txt")(out)))
run("streamed Deflate entry written by zip into a pipe", piped_zip("-fz-"), [done(0, 1)],
    check=expect_content("-", b"piped data, piped data"))
# The descriptor's own signature is optional: without it the descriptor is
# 12 bytes, and the next entry follows at once.
for method in (0, 8):
    run("descriptor without its signature, method %d: the next entry is found" % method,
        archive([Entry("a.txt", b"alpha\n" * 40, method=method, flags=8, descriptor_signature=False),
                 B()]),
        [done(0, 2)], check=lambda out: (expect_content("a.txt", b"alpha\n" * 40)(out),
                                         expect_tree("a.txt", "sub", "sub/b.txt")(out)))
run("empty stored entry with a descriptor is extracted",
    archive([Entry("e.txt", b"", flags=8), A()]), [done(0, 2)],
    check=lambda out: (expect_content("e.txt", b"")(out), expect_tree("e.txt", "a.txt")(out)))

# --- ZIP64 (more in extract_zip64.py) ----------------------------------------------
def zip64_end_records(entries):
    """A whole archive with a ZIP64 end record and its locator between the
    central directory and the end record, as writers add them for many entries."""
    plain = archive(entries)
    end = plain.rfind(SIG_END)
    count = len(entries)
    cd_start = struct.unpack_from("<I", plain, end + 16)[0]
    record = b"PK\x06\x06" + struct.pack("<QHHIIQQQQ", 44, 45, 45, 0, 0, count, count,
                                         end - cd_start, cd_start)
    locator = b"PK\x06\x07" + struct.pack("<IQI", 0, end, 1)
    return plain[:end] + record + locator + plain[end:]


run("sizes 0xFFFFFFFF in the local header and no ZIP64 field: damaged, no file made",
    archive([Entry("z.txt", b"zz", csize=0xFFFFFFFF, usize=0xFFFFFFFF)]), [DAMAGED, done(2, 0)],
    check=expect_tree())
run("ZIP64 entry written by zip into a pipe", piped_zip(), [done(0, 1)],
    check=expect_content("-", b"piped data, piped data"))
run("a ZIP64 size without its field over an existing file: the old file stays",
    archive([Entry("a.txt", b"zz", csize=0xFFFFFFFF, usize=7)]), [DAMAGED, done(2, 0)],
    flags=SFX_OVERWRITE, prepare=old_file("a.txt"), check=old_file_kept("a.txt"))
run("ZIP64 end record and locator end the walk", zip64_end_records([A(), B()]), [done(0, 2)],
    check=expect_tree("a.txt", "sub", "sub/b.txt"))

# --- The declared size is a limit ----------------------------------------------
zeros = b"\0" * (10 << 20)
for label, entry, first in [
        ("Deflate entry", Entry("big.bin", zeros, method=8, usize=10), zeros[:2048]),
        ("stored entry", Entry("big.bin", b"s" * 5000, usize=10), b"s" * 2048),
        # its CRC is the stored one: only the size tells the damage
        ("stored entry in one short block", Entry("big.bin", b"s" * 20, usize=10), b"s" * 20)]:
    run("%s writing past its declared size: damaged, nothing of it written" % label,
        archive([entry, A()]), [DAMAGED, done(2, 0)], check=expect_content("big.bin", b""))

# A Deflate stream the decoder refuses is damage even where the output has
# the size and CRC declared: an empty entry whose stream has a bad block. A
# last code that needs bits past the end of the stream is refused: the
# output of a failed stream is never written, so the CRC test tells it.
run("empty Deflate entry whose stream has a bad block: damaged",
    archive([Entry("bad.bin", b"", method=8, data=b"\x07"), A()]), [DAMAGED, done(2, 1)])
run("Deflate stream whose end-of-block code is cut short: bad CRC",
    archive([Entry("bad.bin", b"a lnAn`", method=8, data=bytes.fromhex("4b54c8c973cc4b00")), A()]),
    [crc_box("bad.bin", 0, zlib.crc32(b"a lnAn`")), done(2, 1)])

# --- Dates that do not convert -------------------------------------------------
def near_now(*rels):
    def check(out):
        for rel in rels:
            got = os.stat(os.path.join(out, rel)).st_mtime
            assert abs(got - time.time()) < 600, "%s has the time %s" % (rel, time.ctime(got))
    return check


run("impossible dates leave the time the system gave",
    archive([Entry("feb30.txt", b"1", date=dos_date(2021, 2, 30)),
             Entry("apr31.txt", b"2", date=dos_date(2021, 4, 31)),
             Entry("feb29.txt", b"3", date=dos_date(2021, 2, 29))]), [done(0, 3)],
    check=near_now("feb30.txt", "apr31.txt", "feb29.txt"))

# --- DOS device names: refused with a message of their own -------------------
# COM and LPT take the superscripts 1 to 3 as their number too: bytes B9, B2
# and B3 of code page 1252, or the characters in UTF-8 with flag bit 11 (the
# message shows the name's bytes as stored).
for name, flags in [("NUL", 0), ("CON", 0), ("AUX.txt", 0), ("COM1", 0), ("lpt1.log", 0),
                    ("nul.", 0), ("CONIN$", 0), ("conout$.txt", 0), ("sub/PRN", 0),
                    ("Com9 .txt", 0), ("aux/a.txt", 0), ("COM\xb9", 0), ("com\xb2.txt", 0),
                    ("LPT\xb3", 0), ("sub/lpt\xb9.log", 0), ("COM\xc2\xb9", 0x800),
                    ("lpt\xc2\xb3.txt", 0x800)]:
    run("device name %r refused" % name,
        archive([Entry(name.encode("latin-1"), b"device", flags=flags), A()]),
        [device(name), done(2, 0)], check=expect_tree())
near = ["COM0", "LPT10", "NULL.txt", "xcon", "CONSOLE", "COM\xbc", "LPT\xb9\xb9"]
run("names near device names are files", archive([Entry(n, b"n") for n in near]),
    [done(0, len(near))], check=expect_tree(*near))

# --- The walk goes on exactly behind each entry's data ---------------------------
def listed_by_unzip(zip_bytes):
    """File names that unzip lists for the archive (folders left out)."""
    path = os.path.join(WORK, "listed.zip")
    with open(path, "wb") as f:
        f.write(zip_bytes)
    out = subprocess.run(["unzip", "-l", path], stdout=subprocess.PIPE, check=True).stdout
    lines = out.decode("cp1252").splitlines()
    rule = [i for i, line in enumerate(lines) if line.startswith("---------")]
    names = [line.split(None, 3)[3] for line in lines[rule[0] + 1:rule[1]]]
    return sorted(n for n in names if not n.endswith("/"))


def files_only(out):
    return sorted(n.replace(os.sep, "/") for n in listing(out)
                  if not os.path.isdir(os.path.join(out, n)))


def same_files(want):
    def check(out):
        got = files_only(out)
        assert got == want, "extracted %r, unzip lists %r" % (got, want)
    return check


def smuggling(name, entry, padding):
    """`entry` carries a hidden local header for `name` inside its data,
    `padding` bytes in; the central directory never lists it."""
    hidden = Entry(name, b"smuggled").local()
    entry.data = entry.data + b"\0" * (padding - len(entry.data)) + hidden
    entry.csize = len(entry.data)
    return archive([entry, B()])


for label, zip_bytes in [
        ("inside a Deflate entry, behind its stream",
         smuggling("smuggled.txt", Entry("a.txt", b"alpha " * 100, method=8), 2048)),
        ("inside a folder entry's data", smuggling("smuggled.txt", Entry("f/", b"", usize=4), 0)),
        ("padding behind a Deflate stream", archive([Entry("p.txt", b"pad " * 100, method=8,
                                                           data=deflate(b"pad " * 100)
                                                           + b"\0" * 5000), B()]))]:
    want = listed_by_unzip(zip_bytes)
    run("what the stub extracts is what unzip lists: %s" % label, zip_bytes,
        [done(0, len(want))], check=same_files(want))

# --- The walk and the directory agree ----------------------------------------------
def crc_forged(data, target):
    """`data` with 4 bytes appended that make its CRC-32 `target`."""
    table = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    top = {t >> 24: i for i, t in enumerate(table)}
    indices, r = [], target ^ 0xFFFFFFFF
    for _ in range(4):
        i = top[r >> 24]
        indices.insert(0, i)
        r = ((r ^ table[i]) << 8) & 0xFFFFFFFF
    r, tail = zlib.crc32(data) ^ 0xFFFFFFFF, bytearray()
    for i in indices:
        tail.append((r ^ i) & 0xFF)
        r = (r >> 8) ^ table[i]
    assert zlib.crc32(data + tail) == target
    return data + bytes(tail)


def laid_out(parts, listed=None):
    """Entries and raw bytes one behind the other; the directory lists the
    entries at their places (or `listed`: (entry, offset) pairs as given)."""
    out, places = bytearray(), []
    for part in parts:
        if isinstance(part, Entry):
            places.append((part, len(out)))
            part = part.local()
        out += part
    directory = b"".join(e.central(at) for e, at in (places if listed is None else listed(places)))
    count = len(places if listed is None else listed(places))
    return bytes(out + directory + end_record(count, len(directory), len(out)))


def patched(offset, value, entry=0):
    """archive([A, B]) with bytes of the `entry`th central header changed."""
    whole = bytearray(archive([A(), B()]))
    at = [i for i in range(len(whole)) if whole[i:i + 4] == b"PK\x01\x02"][entry] + offset
    whole[at:at + len(value)] = value
    return bytes(whole)


END_BETWEEN = end_record(3, 0, 0)
ZIP64_END_BETWEEN = b"PK\x06\x06" + struct.pack("<QHHIIQQQQ", 44, 45, 45, 0, 0, 3, 3, 0, 0)
LOCATOR_BETWEEN = b"PK\x06\x07" + struct.pack("<IQI", 0, 0, 1)
C = Entry("c.txt", b"charlie\n")
for label, zip_bytes, files in [
        ("an end record between entries", laid_out([A(), END_BETWEEN, B(), C]), 1),
        ("a ZIP64 end record between entries", laid_out([A(), ZIP64_END_BETWEEN, B(), C]), 1),
        ("a ZIP64 locator between entries", laid_out([A(), LOCATOR_BETWEEN, B(), C]), 1),
        ("an entry the directory does not list",
         laid_out([A(), Entry("unlisted.txt", b"u"), B()],
                  listed=lambda places: [places[0], places[2]]), 1),
        ("a listed entry the walk never meets",
         laid_out([A(), B()], listed=lambda places: places + [places[0]]), 2),
        ("entries listed in another order",
         laid_out([A(), B()], listed=lambda places: places[::-1]), 0),
        ("another name", patched(46, b"X"), 0),
        ("another CRC", patched(16, b"\0\0\0\0"), 0),
        ("another compressed size", patched(20, struct.pack("<I", 3)), 0),
        ("another method", patched(10, b"\x08\0"), 0),
        ("other flags", patched(8, b"\x08\0"), 0),
        ("another place for the second entry", patched(42, b"\0\0\0\0", entry=1), 1)]:
    run("local entries disagree with the directory, %s: damaged" % label, zip_bytes,
        [DAMAGED, done(2, files)], check=lambda out, n=files: (
            expect_tree(*["a.txt", "sub", "sub/b.txt"][:n + (n > 1)])(out)))

def streamed_no_descriptor():
    """A stored entry of 12 bytes with bit 3 and zero CRC and sizes, whose
    writer left the descriptor out, then B; the directory has the values."""
    e = Entry("a.txt", b"twelve bytes", flags=8)
    local = e.local()[:14] + b"\0" * 12 + e.local()[26:30 + 5 + 12]
    directory = e.central(0) + B().central(len(local))
    zip_bytes = local + B().local()
    return zip_bytes + directory + end_record(2, len(directory), len(zip_bytes))


# A stored streamed entry has no end of its own; the directory gives it. A local
# header inside its data is data.
hiding = b"head " + Entry("evil.txt", b"smuggled").local() + b" tail"
for label, zip_bytes, name, data, extra in [
        ("holding a local header", streamed_archive(Entry("s.bin", hiding, flags=8), B()),
         "s.bin", hiding, []),
        ("of 12 bytes with no descriptor, over an existing file", streamed_no_descriptor(),
         "a.txt", b"twelve bytes", ["--answer", "Yes"]),
        ("as Go's archive/zip writes it", streamed_archive(
            Entry("a.txt", b"go " * 1000, flags=8), B()), "a.txt", b"go " * 1000,
         ["--answer", "Yes"])]:
    want = listed_by_unzip(zip_bytes)
    expect = ([overwrite_box("Yes")] if extra else []) + [done(0, 2)]
    run("stored streamed entry %s: extracted as listed" % label, zip_bytes, expect, extra=extra,
        prepare=old_a if extra else None,
        check=lambda out, name=name, data=data, want=want: (
            expect_content(name, data)(out), same_files(want)(out),
            expect_tree(name, "sub", "sub/b.txt")(out)))

# A 12-byte descriptor whose CRC is the descriptor's signature.
sig_crc = Entry("sig.bin", crc_forged(b"data ", 0x08074B50), flags=8, descriptor_signature=False)
run("12-byte descriptor whose CRC equals its signature", archive([sig_crc, B()]), [done(0, 2)],
    check=lambda out: (expect_content("sig.bin", sig_crc.content)(out),
                       expect_tree("sig.bin", "sub", "sub/b.txt")(out)))


# More than 65,535 entries: the count is in the ZIP64 end record.
def many_entries():
    import io
    import warnings
    import zipfile
    buffer = io.BytesIO()
    with warnings.catch_warnings(), zipfile.ZipFile(buffer, "w") as z:
        warnings.simplefilter("ignore")  # the same folder name again and again
        for _ in range(65536):
            z.writestr("many/", b"")
        z.writestr("many/last.txt", b"last\n")
    return buffer.getvalue()


run("65,537 entries written by zipfile", many_entries(), [done(0, 1)],
    check=lambda out: (expect_content("many/last.txt", b"last\n")(out),
                       expect_tree("many", "many/last.txt")(out)))

# --- Offsets past 2 GiB ----------------------------------------------------------
HOLE = (2 << 30) + (100 << 20)
big = Entry("big.bin", b"", csize=HOLE, usize=HOLE, data=b"")
a_at = len(big.local()) + HOLE
holed = big.local() + A().local()
holed_directory = big.central(0) + A().central(a_at)
holed += holed_directory + end_record(2, len(holed_directory), a_at + len(A().local()))
run("an entry of 2.1 GiB skipped, the end record behind 2 GiB", holed,
    [lambda im: box("File %s already exists.  Overwrite file?" % out_of(im, "big.bin"),
                    buttons="Yes,No,Cancel", icon="none", answer="No"), done(0, 1)],
    extra=["--answer", "No"], prepare=file_at("big.bin"),
    hole=(len(big.local()), HOLE), check=expect_tree("big.bin", "a.txt"))

print("%d case(s) failed" % failures if failures else "all passed")
sys.exit(1 if failures else 0)
