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
from zipcraft import (SFX_OVERWRITE, SIG_LOCAL, SIG_SPLIT, SIG_TEMP_SPAN,  # noqa: E402
                      Entry, archive, dos_date, encrypt, wrap)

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
TOO_LONG = box("Zip contains filenames longer than are allowed by\nWindows. "
               "Kelvor Self-Extractor cannot process this\nZip file.")


def outside(name):
    return box("File name %s is not allowed: it points outside the destination folder.  "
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
        check=None, image_name=None):
    """Builds the image, runs it and compares the transcript line by line."""
    global failures, case_number
    case_number += 1
    folder = os.path.join(WORK, "case%02d" % case_number)
    os.makedirs(folder)
    image = os.path.join(folder, image_name or "case.exe")
    with open(image, "wb") as f:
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
    if result.returncode != 0:
        problems.append("exit status %d" % result.returncode)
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


# --- Archives cut short: the read-error codes --------------------------------
run("cut after the last entry: code 9", A().local() + B().local(),
    [lambda im: read_error(im, 9), done(2, 2)],
    check=lambda out: (expect_tree("a.txt", "sub", "sub/b.txt")(out),
                       expect_content("sub/b.txt", b"bravo " * 3000)(out)))
whole = archive([A()])
central_at = len(A().local())
run("cut inside a central header: code 6", whole[:central_at + 20],
    [lambda im: read_error(im, 6), done(2, 1)])
run("cut inside the end record: code 7", whole[:-5],
    [lambda im: read_error(im, 7), done(2, 1)])
run("cut inside a local header: code 4", A().local() + SIG_LOCAL + b"\x14\0\0\0",
    [lambda im: read_error(im, 4), done(2, 1)])
run("cut inside the data: code 2", Entry("c.txt", data=b"x" * 10, csize=1000).local(),
    [lambda im: read_error(im, 2), done(2, 0)], check=expect_tree("c.txt"))
short_crypt = encrypt(Entry("e.txt", b"secret data"), PASSWORD).local()
run("cut inside the encryption header: code 14", short_crypt[:30 + 5 + 5],
    [lambda im: read_error(im, 14), done(2, 0)], extra=["--password-file", PASSWORD_FILE],
    check=expect_tree())
run("cut inside a name: code 1", Entry("n" * 50 + ".txt").local()[:30 + 10],
    [lambda im: read_error(im, 1), done(2, 0)])

# --- Records that make no sense: text 31 -------------------------------------
run("stray signature", A().local() + b"PK\x09\x09" + b"\0" * 40,
    [INVALID, done(2, 1)], check=expect_tree("a.txt"))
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
e = Entry("short.txt", b"s")
run("201-byte name only in the central directory",
    e.local() + Entry("c" * 201).central() + b"\0" * 30,
    [TOO_LONG, done(2, 1)], check=expect_tree("short.txt"))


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


for total, ok in ((263, True), (264, False)):
    dest = long_dest(total)
    name = "n" * 99
    run("joined path of %d characters %s" % (total, "accepted" if ok else "refused"),
        archive([Entry(name, b"edge")]),
        [done(0, 1)] if ok else [TOO_LONG, done(2, 0)], dest=dest,
        check=expect_content(name, b"edge") if ok else
        expect_tree())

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


run("output file under a file: text 28", archive([Entry("x/a.txt", b"a")]),
    [lambda im: box("Can't create output file: %s" % out_of(im, "x", "a.txt")), done(2, 0)],
    prepare=file_at("x"))
run("folder under a file: text 32", archive([Entry("x/y/a.txt", b"a")]),
    [lambda im: box('Could not create "%s" - unzip operation cancelled.' % out_of(im, "x", "y")),
     done(2, 0)], prepare=file_at("x"))
run("drive that does not exist: text 45 with the bare letter", archive([A()]),
    [box("Drive Q is not a valid drive, unzip operation cancelled."), done(2, 0)], dest="Q:\\out")
run("network path: neither server nor share is made", archive([A()]),
    [box('Could not create "\\\\server\\share\\out" - unzip operation cancelled.'), done(2, 0)],
    dest="\\\\server\\share\\out")
run("write that fails: text 35", archive([Entry("full", b"w" * 5000)]),
    [box("Error writing to Z:\\dev\\full.  Possible cause: disk full."), done(2, 0)],
    flags=SFX_OVERWRITE, dest="Z:\\dev")


# --- Existing files ----------------------------------------------------------
def old_a(out):
    os.makedirs(out, exist_ok=True)
    open(os.path.join(out, "a.txt"), "wb").write(b"old")


def overwrite_box(answer):
    return lambda im: box("File %s already exists.  Overwrite file?" % out_of(im, "a.txt"),
                          buttons="Yes,No,Cancel", icon="none", answer=answer)


A_desc = Entry("a.txt", b"alpha\n", flags=8)
run("overwrite: Yes", archive([A()]), [overwrite_box("Yes"), done(0, 1)],
    extra=["--answer", "Yes"], prepare=old_a, check=expect_content("a.txt", b"alpha\n"))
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
run("folder entry with a size: its data is read as the next record",
    Entry("f3/", b"", data=b"ABCD", usize=4).local() + archive([A()]),
    [INVALID, done(2, 0)], check=expect_tree("f3"))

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

print("%d case(s) failed" % failures if failures else "all passed")
sys.exit(1 if failures else 0)
