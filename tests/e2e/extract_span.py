"""Spanned sets made by hand: a two-disk set whose second entry's data
crosses the end of disk 1, unpacked by `sfxrun --extract-to` with the disk
prompts answered and the disks swapped by the scripted user.

usage: extract_span.py SFXRUN BASE-IMAGE WORK"""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zipcraft import SIG_SPLIT, Entry, archive, wrap  # noqa: E402

SFX_SPANNED, SFX_VOLUME_EXE = 0x1000, 0x8000
SFXRUN, BASE, WORK = sys.argv[1], open(sys.argv[2], "rb").read(), sys.argv[3]

A = Entry("a.txt", b"alpha\n")
BIG = Entry("big.bin", bytes(range(256)) * 40)     # 10240 stored bytes
WHOLE = archive([A, BIG], prefix=SIG_SPLIT)
CUT = len(SIG_SPLIT + A.local()) + 30 + len("big.bin") + 3000  # inside big.bin's data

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
        entries=(A, BIG), want=None):
    """steps: (disk to swap in or None, box text, buttons, icon, answer)."""
    global failures
    ext = ".EXE" if exe_parts else ".ZIP"
    flags = SFX_SPANNED | (SFX_VOLUME_EXE if exe_parts else 0)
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
    want.append("extract answer=%d files=%d" % (want_answer, want_files))
    result = subprocess.run(command, stdout=subprocess.PIPE)
    got = result.stdout.decode("cp1252").splitlines()
    problems = []
    if result.returncode != want_answer:
        problems.append("exit status %d, not %d" % (result.returncode, want_answer))
    if got != want:
        problems.append("transcript:\n    got  %s\n    want %s" % ("\n         ".join(got),
                                                                  "\n         ".join(want)))
    elif want_answer == 0:
        for entry in entries:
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
    whole = archive([first, BIG, C], prefix=SIG_SPLIT)
    descriptor_at = len(SIG_SPLIT) + len(first.local()) - (16 if first.descriptor_signature else 12)
    for offset in offsets:
        run("cut %d bytes into %s" % (offset, label),
            [("disk2", INSERT_2, "OK,Cancel", "none", "OK")], 0, 3, whole=whole,
            cut=descriptor_at + offset, entries=(first, BIG, C))

# A streamed entry whose local header gives no sizes: the walk could not find
# its end before the directory on the last disk, so no file is made.
streamed = Entry("s.txt", b"streamed\n", flags=8, crc=0, csize=0, usize=0, data=b"streamed\n")
run("streamed entry without sizes: refused", [], 2, 1,
    whole=archive([A, streamed, BIG], prefix=SIG_SPLIT), cut=10000, entries=(A,),
    want=[box(INVALID, "OK", "error", "OK unscripted")])

print("%d case(s) failed" % failures if failures else "all passed")
sys.exit(1 if failures else 0)
