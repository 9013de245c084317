"""Spanned sets made by hand: a two-disk set whose second entry's data
crosses the end of disk 1, unpacked by `sfxrun --extract-to` with the disk
prompts answered and the disks swapped by the scripted user.

usage: extract_span.py SFXRUN BASE-IMAGE WORK"""

import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zipcraft import (SFXH_ARCHIVE_OFFSET, SIG_SPLIT, Entry, end_record,  # noqa: E402
                      find_header, wrap)

SFX_SPANNED, SFX_VOLUME_EXE = 0x1000, 0x8000
SFXRUN, BASE, WORK = sys.argv[1], open(sys.argv[2], "rb").read(), sys.argv[3]
# Where the archive begins in a program made from BASE: the place of the
# records on disk 1 when the program itself is the first part.
EXE_BASE = struct.unpack_from("<I", BASE, find_header(BASE) + SFXH_ARCHIVE_OFFSET)[0]

A = Entry("a.txt", b"alpha\n")
BIG = Entry("big.bin", bytes(range(256)) * 40)     # 10240 stored bytes
CUT = len(SIG_SPLIT + A.local()) + 30 + len("big.bin") + 3000  # inside big.bin's data


def spanned(members, listed=None):
    """A set's archive as one stream, to be cut in two: the split marker, the
    members' local entries and a directory that gives each entry's place in
    its disk's part and the disk (counted from 0), as `place(start)` tells
    for where it starts in the stream; `listed` picks (entry, member index)
    pairs for the directory, by default every member at its own place (a
    third item gives another disk)."""
    def build(place):
        out, starts = bytearray(SIG_SPLIT), []
        for e in members:
            starts.append(len(out))
            out += e.local()
        pairs = [(e, i) for i, e in enumerate(members)] if listed is None else listed
        directory = bytearray()
        for e, i, *disk in pairs:
            at, on = place(starts[i])
            directory += e.central(at, (disk or [on])[0])
        return bytes(out + directory + end_record(len(pairs), len(directory), 0))
    return build


WHOLE = spanned([A, BIG])

failures = 0


def disk(folder, label, files):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    if label:
        open(os.path.join(folder, ".windows-label"), "w").write(label)
    for name, data in files.items():
        open(os.path.join(folder, name), "wb").write(data)
    return folder


def box(text, buttons, icon, answer):
    return ('box caption="Kelvor Self-Extractor" text="%s" buttons=%s icon=%s owner=none answer=%s'
            % (text.replace("\n", "\\n"), buttons, icon, answer))


INSERT_2 = "Please insert disk 2 in drive A:."
NO_DISK_2 = ("The disk in the drive appears to be\nmissing or has an incorrect label.\n"
             "Insert disk number 2.")
INVALID = "Invalid ZIP header.  Possible cause: file transfer error."
CORRUPT = "Kelvor Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error"


def run(label, steps, want_answer, want_files, exe_parts=False, whole=WHOLE, cut=CUT,
        entries=(A, BIG), want=None, then=(), written=None):
    """steps: (disk to swap in or None, box text, buttons, icon, answer);
    `want` and `then`: transcript lines before and behind the steps' boxes;
    `written`: whether `entries` must be on disk whole (by default when the
    run succeeds)."""
    global failures
    ext = ".EXE" if exe_parts else ".ZIP"
    flags = SFX_SPANNED | (SFX_VOLUME_EXE if exe_parts else 0)
    base = EXE_BASE if exe_parts else 0
    whole = whole(lambda start: (start + base, 0) if start < cut else (start - cut, 1))
    part1, part2 = whole[:cut], whole[cut:]
    first = {"SETUP.EXE": wrap(BASE, part1 if exe_parts else b"", flags_set=flags,
                               end_record_offset=0)}
    if not exe_parts:
        first["SETUP.ZIP"] = part1
    disks = {
        "disk1": disk(os.path.join(WORK, "disk1"), "PKBACK# 001", first),
        "disk2": disk(os.path.join(WORK, "disk2"), "PKBACK# 002", {"SETUP" + ext: part2}),
        "blank": disk(os.path.join(WORK, "blank"), None, {"SETUP" + ext: part2}),
        "nopart": disk(os.path.join(WORK, "nopart"), "PKBACK# 002", {}),
    }
    out = os.path.join(WORK, "out")
    shutil.rmtree(out, ignore_errors=True)
    command = [SFXRUN, os.path.join(disks["disk1"], "SETUP.EXE"), "--drive", "A=" + disks["disk1"],
               "--extract-to", out]
    want = list(want or [])
    for swap, text, buttons, icon, answer in steps:
        if swap:
            command += ["--swap", "A=" + disks[swap]]
            want.append("swap A:=" + disks[swap])
        command += ["--answer", answer]
        want.append(box(text, buttons, icon, answer))
    want += then
    want.append("extract answer=%d files=%d" % (want_answer, want_files))
    result = subprocess.run(command, stdout=subprocess.PIPE)
    got = result.stdout.decode("cp1252").splitlines()
    problems = []
    if result.returncode != want_answer:
        problems.append("exit status %d, not %d" % (result.returncode, want_answer))
    if got != want:
        problems.append("transcript:\n    got  %s\n    want %s" % ("\n         ".join(got),
                                                                  "\n         ".join(want)))
    else:
        for entry in entries if (want_answer == 0 if written is None else written) else ():
            with open(os.path.join(out, entry.name.decode()), "rb") as f:
                if f.read() != entry.content:
                    problems.append("%s differs" % entry.name.decode())
    if problems:
        failures += 1
        print("FAIL: %s\n  %s" % (label, "\n  ".join(problems)))
    else:
        print("ok: %s" % label)


run("disk 2 inserted at the prompt", [("disk2", INSERT_2, "OK,Cancel", "none", "OK")], 0, 2)
run("parts named .EXE", [("disk2", INSERT_2, "OK,Cancel", "none", "OK")], 0, 2, exe_parts=True)
run("Cancel at the prompt", [(None, INSERT_2, "OK,Cancel", "none", "Cancel")], 1, 1)
run("unlabelled disk, then Retry with disk 2",
    [("blank", INSERT_2, "OK,Cancel", "none", "OK"),
     ("disk2", NO_DISK_2, "Abort,Retry,Ignore", "question", "Retry")], 0, 2)
run("unlabelled disk taken with Ignore",
    [("blank", INSERT_2, "OK,Cancel", "none", "OK"),
     (None, NO_DISK_2, "Abort,Retry,Ignore", "question", "Ignore")], 0, 2)
run("unlabelled disk, Abort",
    [("blank", INSERT_2, "OK,Cancel", "none", "OK"),
     (None, NO_DISK_2, "Abort,Retry,Ignore", "question", "Abort")], 1, 1)
run("disk 2 without its part",
    [("nopart", INSERT_2, "OK,Cancel", "none", "OK"),
     (None, CORRUPT, "OK", "error", "OK")], 2, 1)

# The set may be cut anywhere, also inside a record: the walk reads the record
# across the change of disks and keeps its place.
A_DESC = Entry("a.txt", b"alpha\n", flags=8)
A_SHORT = Entry("a.txt", b"alpha\n", flags=8, descriptor_signature=False)
C = Entry("c.txt", b"charlie\n")
for label, first, offsets in [("a 16-byte descriptor", A_DESC, (1, 2, 3, 5, 8, 15)),
                              ("a 12-byte descriptor", A_SHORT, (2, 6)),
                              ("the next signature", A_DESC, (16 + 2,)),
                              ("the next local header", A_DESC, (16 + 4 + 10,)),
                              ("the next name", A_DESC, (16 + 30 + 3,))]:
    whole = spanned([first, BIG, C])
    descriptor_at = len(SIG_SPLIT) + len(first.local()) - (16 if first.descriptor_signature else 12)
    for offset in offsets:
        run("cut %d bytes into %s" % (offset, label),
            [("disk2", INSERT_2, "OK,Cancel", "none", "OK")], 0, 3, whole=whole,
            cut=descriptor_at + offset, entries=(first, BIG, C))

# A streamed entry whose local header gives no sizes: the walk could not find
# its end before the directory on the last disk, so no file is made.
streamed = Entry("s.txt", b"streamed\n", flags=8, crc=0, csize=0, usize=0, data=b"streamed\n")
run("streamed entry without sizes: refused", [], 2, 1,
    whole=spanned([A, streamed, BIG]), cut=10000, entries=(A,),
    want=[box(INVALID, "OK", "error", "OK unscripted")])

# The directory on the last disk is read when the walk gets there: it must
# list exactly the entries met, in order, each at its disk and place with
# the same fields. All entries are written by then; the run reports the
# damage. Each field that differs is one that the directory alone gives.
DAMAGED = ("Zip file is damaged, truncated, or has been changed since it was created.   "
           "If you downloaded this file, try downloading again.")
C = Entry("c.txt", b"charlie\n")


def changed(entry, **fields):
    """A copy of `entry` as the directory lists it, with `fields` changed."""
    copy = Entry(entry.name, entry.content)
    copy.__dict__.update(entry.__dict__)
    copy.__dict__.update(fields)
    return copy


for label, listed, exe in [
        ("an entry the walk did not meet", [(A, 0), (BIG, 1), (C, 2), (C, 2)], False),
        ("no entry the walk met last", [(A, 0), (BIG, 1)], False),
        ("entries in another order", [(BIG, 1), (A, 0), (C, 2)], False),
        ("another CRC", [(A, 0), (changed(BIG, crc=BIG.crc ^ 1), 1), (C, 2)], False),
        ("another compressed size", [(A, 0), (BIG, 1), (changed(C, csize=C.csize + 1), 2)], False),
        ("another uncompressed size", [(changed(A, usize=7), 0), (BIG, 1), (C, 2)], False),
        ("another name", [(A, 0), (BIG, 1), (changed(C, name=b"d.txt"), 2)], False),
        ("another method", [(changed(A, method=8), 0), (BIG, 1), (C, 2)], False),
        ("another place on the first disk", [(A, 0), (BIG, 0), (C, 2)], True),
        ("another disk", [(A, 0), (BIG, 1), (C, 2, 0)], False)]:
    run("the directory on the last disk disagrees, %s: damaged" % label,
        [("disk2", INSERT_2, "OK,Cancel", "none", "OK")], 2, 3, exe_parts=exe,
        whole=spanned([A, BIG, C], listed=listed), entries=(A, BIG, C),
        then=[box(DAMAGED, "OK", "error", "OK unscripted")], written=True)
run("the directory on the last disk agrees: parts named .EXE",
    [("disk2", INSERT_2, "OK,Cancel", "none", "OK")], 0, 3, exe_parts=True,
    whole=spanned([A, BIG, C]), entries=(A, BIG, C))
print("%d case(s) failed" % failures if failures else "all passed")
sys.exit(1 if failures else 0)
