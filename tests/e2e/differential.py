"""Differential runs: the stub's extraction against Python's zipfile.

For every input archive, zipfile is the oracle: it either lists the entries
and reads them all with good CRCs, or it fails. The archive is wrapped into a
self-extractor image (zipcraft.wrap: the builder's checks stay out of the
way) and unpacked by `sfxrun IMAGE --extract-to OUT`; what OUT then holds is
compared with zipfile's list. Classes:
  agree            exit 0, OUT holds exactly zipfile's entries, byte for byte
  refused cleanly  exit 2 (or 3: a name the platform cannot create), every
                   file written is a listed entry with that entry's bytes,
                   except at most one listed file with other bytes (the one
                   being written when the run stopped: "partial")
  DISAGREE         anything else: an unlisted file or folder, exit 0 with a
                   file missing or different, another exit code, a time-out
and, where zipfile fails: "zipfile rejects, stub refuses" (a written file
that zipfile's directory does not name is still a DISAGREE) or "zipfile
rejects, STUB EXTRACTS" (exit 0; shown with zipfile's reason).

Inputs: the saved fuzz corpora (fuzz/extract: its first byte is the run's
options, the rest the archive; fuzz/builder_zip: archives as they are),
archives made by zip, 7z, bsdtar and zipfile, and seeded mutations of those.
A development tool, run by hand; not part of ctest.

usage: differential.py [--build DIR] [--stub EXE] [--mutants N] [--seed N]
                       [--save DIR] [--only SOURCE,...] [--verbose]
"""

import argparse
import io
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from collections import Counter, defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from zipcraft import SFX_OVERWRITE, Entry, end_record, wrap  # noqa: E402

PASSWORD = b"pw"  # the extract corpus's password; given to every run and to zipfile
TIMEOUT = 60


# --- The oracle -------------------------------------------------------------

class Oracle:
    """zipfile's view: `infos` (None when it cannot open the archive), the
    bytes of each entry (None where its read failed) and the first failure."""

    def __init__(self, data):
        self.infos, self.contents, self.error = None, [], None
        try:
            zf = zipfile.ZipFile(io.BytesIO(data))
        except Exception as e:  # noqa: BLE001 - any failure is the oracle's "no"
            self.error = "open: %s: %s" % (type(e).__name__, e)
            return
        self.infos = zf.infolist()
        zf.setpassword(PASSWORD)
        try:
            bad = zf.testzip()
            if bad is not None:
                self.error = "testzip: bad CRC in %r" % bad
        except Exception as e:  # noqa: BLE001
            self.error = "testzip: %s: %s" % (type(e).__name__, e)
        for info in self.infos:
            try:
                self.contents.append(zf.read(info))
            except Exception as e:  # noqa: BLE001
                self.contents.append(None)
                if self.error is None:
                    self.error = "read %r: %s: %s" % (info.filename, type(e).__name__, e)

    @property
    def ok(self):
        return self.error is None


def raw_name(info):
    return info.orig_filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")


def host_name(info):
    """The path the stub gives an entry under the destination: a UTF-8 name
    as it is, any other in code page 1252 (its five unassigned bytes as the
    control characters of the same number)."""
    raw = raw_name(info).split(b"\0")[0]  # a C string ends there; zipfile cuts it too
    if info.flag_bits & 0x800:
        name = raw.decode("utf-8")
    else:
        name = "".join(b.decode("cp1252") if b[0] not in (0x81, 0x8D, 0x8F, 0x90, 0x9D)
                       else chr(b[0]) for b in (raw[i:i + 1] for i in range(len(raw))))
    return normal(name)


def normal(name):
    """Backslashes as separators, one leading separator dropped, "."
    components gone (the file system resolves them); a folder keeps its
    trailing slash."""
    name = name.replace("\\", "/")
    if name.startswith("/"):
        name = name[1:]
    parts = name.split("/")
    kept = [p for p in parts[:-1] if p != "."] + parts[-1:]
    if kept[-1] == "." and len(kept) > 1:
        kept[-1] = ""
    return "/".join(kept)


def scanned_names(data):
    """Where zipfile cannot open an archive: every name that stands in a
    central header anywhere in it (both name encodings), so that a file
    written from nowhere still shows."""
    names = set()
    at = data.find(b"PK\x01\x02")
    while 0 <= at <= len(data) - 46:
        length = int.from_bytes(data[at + 28:at + 30], "little")
        raw = data[at + 46:at + 46 + length]
        for codec in ("utf-8", "cp1252"):
            try:
                name = normal(raw.decode(codec))
            except UnicodeDecodeError:
                continue
            parts = key(name).split("/")
            names.update("/".join(parts[:i]) for i in range(1, len(parts) + 1))
        at = data.find(b"PK\x01\x02", at + 1)
    return names


def key(path):
    """Names compare without regard to case, as on the stub's file systems."""
    return path.rstrip("/").lower()


# --- Running the stub ---------------------------------------------------------

def written_tree(out):
    files, dirs = {}, set()
    for top, subdirs, names in os.walk(out):
        for d in subdirs:
            dirs.add(os.path.relpath(os.path.join(top, d), out))
        for n in names:
            path = os.path.join(top, n)
            with open(path, "rb") as f:
                files[os.path.relpath(path, out)] = f.read()
    return files, dirs


def refusal(transcript):
    """The text of the run's last message box, its file names cut out."""
    boxes = [line for line in transcript.splitlines() if line.startswith("box ")]
    if not boxes:
        return "(no message)"
    text = boxes[-1].split('text="', 1)[-1].split('" buttons=')[0]
    text = re.sub(r"Z:\\\S*", "PATH", text)
    return re.sub(r"file \S+:", "file F:", re.sub(r"[0-9a-f]{8}", "X", text))[:110]


def run_stub(args, base, data, work):
    image = os.path.join(work, "case.exe")
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    with open(image, "wb") as f:
        f.write(wrap(base, data, flags_set=SFX_OVERWRITE))
    try:
        r = subprocess.run([args.sfxrun, image, "--extract-to", out, "--password-file",
                            os.path.join(work, "password")],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
        rc, transcript = r.returncode, r.stdout.decode("cp1252", "replace").strip()
    except subprocess.TimeoutExpired:
        rc, transcript = "timeout", ""
    files, dirs = written_tree(out)
    return rc, transcript, files, dirs


# --- Classifying ------------------------------------------------------------

def classify(oracle, data, rc, files, dirs):
    """(class, details)."""
    details = []
    listed, listed_dirs, parents = defaultdict(list), set(), set()
    if oracle.infos is not None:
        for info, content in zip(oracle.infos, oracle.contents):
            name = host_name(info)
            k = key(name)
            parts = k.split("/")
            for i in range(1, len(parts)):
                parents.add("/".join(parts[:i]))
            if name.endswith("/") or not name:
                if k:  # "./" is the destination itself
                    listed_dirs.add(k)
            else:
                listed[k].append(content)
    got = {key(p): b for p, b in files.items()}
    got_dirs = {key(d) for d in dirs}
    if oracle.infos is not None:
        unlisted = sorted(p for p in files if key(p) not in listed)
        unlisted_dirs = sorted(d for d in dirs if key(d) not in listed_dirs | parents)
    else:
        scanned = scanned_names(data)
        unlisted = sorted(p for p in files if key(p) not in scanned)
        unlisted_dirs = sorted(d for d in dirs if key(d) not in scanned)
    if unlisted:
        details.append("files zipfile does not list: %s" % unlisted[:5])
    if unlisted_dirs:
        details.append("folders zipfile does not list: %s" % unlisted_dirs[:5])
    # Files with a listed name but none of the listed bytes.
    other = sorted(k for k, b in got.items() if k in listed and b not in listed[k])

    if not oracle.ok:
        if rc == 0:
            return "zipfile rejects, STUB EXTRACTS", details + [oracle.error]
        # Entries zipfile read give their bytes; those it could not read may
        # hold any. At most one file with other bytes, as for a refusal.
        wrong = [k for k in other if None not in listed[k]]
        if len(wrong) > 1:
            details.append("files with other bytes than their entry: %s" % wrong[:5])
        if details:
            return "DISAGREE", details + ["zipfile rejects (%s); exit %s" % (oracle.error, rc)]
        return "zipfile rejects, stub refuses", details

    if rc == 0:
        missing = sorted(k for k in listed if k not in got)
        missing_dirs = sorted(k for k in listed_dirs if k not in got_dirs and k not in listed)
        different = sorted(k for k in listed if k in got and got[k] != listed[k][-1])
        if missing:
            details.append("missing files: %s" % missing[:5])
        if missing_dirs:
            details.append("missing folders: %s" % missing_dirs[:5])
        if different:
            details.append("different bytes: %s" % different[:5])
        if details:
            return "DISAGREE", ["exit 0"] + details
        return "agree", []
    if rc in (2, 3):
        if len(other) > 1:
            details.append("files with other bytes than their entry: %s" % other[:5])
        if details:
            return "DISAGREE", ["exit %s" % rc] + details
        if other:
            b, want = got[other[0]], listed[other[0]][-1]
            kind = "empty" if not b else "prefix" if want is not None and want.startswith(b) \
                else "other bytes"
            return "refused cleanly", ["partial: %s" % kind]
        return "refused cleanly", []
    return "DISAGREE", ["exit %s" % rc] + details


# --- Inputs -----------------------------------------------------------------

def corpus(folder, first_byte_is_options):
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        if first_byte_is_options:
            if not data:
                continue
            data = data[1:]
        yield name[:12], data


def make_tree(root, rng, variant):
    """A small tree: text, random and empty files, nested and empty folders,
    a few names outside ASCII."""
    os.makedirs(root)
    names = ["readme.txt", "data/a.bin", "data/deep/b.txt", "empty.dat", "with space.txt"]
    if variant % 3 == 1:
        names += ["café.txt", "dir é/x.txt"]
    if variant % 4 == 2:
        names += ["many/f%03d.txt" % i for i in range(40)]
    for n in names:
        path = os.path.join(root, n)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        kind = rng.randrange(4)
        if n == "empty.dat":
            body = b""
        elif kind == 0:
            body = rng.randbytes(rng.choice([1, 100, 5000, 70000]))
        elif kind == 1:
            body = (b"line %d of some text\n" % rng.randrange(1000)) * rng.randrange(1, 3000)
        else:
            body = bytes(rng.choice(b"ab\n") for _ in range(rng.randrange(0, 3000)))
        with open(path, "wb") as f:
            f.write(body)
    os.makedirs(os.path.join(root, "empty folder"))


def tool(cmd, cwd, stdin=None):
    r = subprocess.run(cmd, cwd=cwd, input=stdin, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL)
    return r.returncode, r.stdout


def generated(work, rng):
    """(source, label, archive bytes) from zip, 7z, bsdtar and zipfile."""
    gen = os.path.join(work, "gen")
    pw = PASSWORD.decode()
    for v in range(6):
        tree = os.path.join(gen, "t%d" % v)
        make_tree(tree, rng, v)
        out = os.path.join(gen, "o.zip")

        def read_out():
            with open(out, "rb") as f:
                data = f.read()
            os.remove(out)
            return data

        # Debian's zip: levels, descriptors, streamed output, stdin, encryption.
        for level in ("-0", "-1", "-6", "-9"):
            if tool(["zip", "-qr", level, out, "."], tree)[0] == 0:
                yield "zip", "t%d%s" % (v, level), read_out()
        if tool(["zip", "-qr", "-fd", out, "."], tree)[0] == 0:
            yield "zip", "t%d-fd" % v, read_out()
        rc, data = tool(["zip", "-qr", "-", "."], tree)
        if rc == 0:
            yield "zip", "t%d-streamed" % v, data
        rc, data = tool(["zip", "-q", "-", "-"], tree, stdin=rng.randbytes(v * 3000))
        if rc == 0:
            yield "zip", "t%d-stdin" % v, data
        if tool(["zip", "-qr", "-e", "-P", pw, out, "."], tree)[0] == 0:
            yield "zip", "t%d-encrypted" % v, read_out()
        if tool(["zip", "-qrD", out, "."], tree)[0] == 0:
            yield "zip", "t%d-no-folders" % v, read_out()
        # 7z: methods and levels, ZipCrypto and AES.
        for opts in (["-mm=Copy"], ["-mm=Deflate", "-mx=1"], ["-mm=Deflate", "-mx=9"],
                     ["-mm=Deflate64"], ["-mm=BZip2"], ["-mm=LZMA"],
                     ["-mm=Deflate", "-p" + pw, "-mem=ZipCrypto"],
                     ["-mm=Deflate", "-p" + pw, "-mem=AES256"],
                     ["-mm=Deflate", "-mcu=on"]):
            if tool(["7z", "a", "-tzip", "-bd", "-y"] + opts + [out, "."], tree)[0] == 0:
                yield "7z", "t%d%s" % (v, "".join(opts)), read_out()
        # bsdtar: stored, deflated, ZipCrypto.
        for opts in ([], ["--options", "zip:compression=store"],
                     ["--options", "zip:encryption=zipcrypt", "--passphrase", pw]):
            if tool(["bsdtar", "--format", "zip", "-cf", out] + opts + ["."], tree)[0] == 0:
                yield "bsdtar", "t%d%s" % (v, "".join(opts[1:2])), read_out()
        # zipfile: stored, deflated, bzip2, lzma, forced ZIP64 records.
        files = sorted(os.path.relpath(os.path.join(t, n), tree)
                       for t, _, ns in os.walk(tree) for n in ns)
        for label, method, z64 in (("stored", zipfile.ZIP_STORED, False),
                                   ("deflated", zipfile.ZIP_DEFLATED, False),
                                   ("bzip2", zipfile.ZIP_BZIP2, False),
                                   ("lzma", zipfile.ZIP_LZMA, False),
                                   ("zip64", zipfile.ZIP_DEFLATED, True)):
            buf = io.BytesIO()
            with zipfile.ZipFile(buf, "w", method) as zf:
                zf.mkdir("empty folder")
                for n in files:
                    with open(os.path.join(tree, n), "rb") as src, \
                            zf.open(n, "w", force_zip64=z64) as dst:
                        dst.write(src.read())
            yield "zipfile", "t%d-%s" % (v, label), buf.getvalue()
    # Enough entries for ZIP64 end records.
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as zf:
        for i in range(65537):
            zf.writestr("m/%05d" % i, b"" if i % 2 else b"x")
    yield "zipfile", "65537-entries", buf.getvalue()


def crafted():
    """Archives whose local entries and directory tell different stories."""
    a, b = Entry("a.txt", b"alpha\n"), Entry("sub/b.txt", b"bravo " * 500, method=8)
    hidden = Entry("hidden.txt", b"not in the directory\n")

    def build(locals_, centrals, prefix=b"", comment=b"", count=None):
        """`locals_`: entries laid out in order; `centrals`: (entry, index of
        the local it points at) for the directory."""
        out, offsets = bytearray(prefix), []
        for e in locals_:
            offsets.append(len(out))
            out += e.local()
        start = len(out)
        for e, i in centrals:
            out += e.central(offsets[i])
        n = len(centrals) if count is None else count
        return bytes(out + end_record(n, len(out) - start, start, comment))

    yield "hidden-first", build([hidden, a, b], [(a, 1), (b, 2)])
    yield "hidden-between", build([a, hidden, b], [(a, 0), (b, 2)])
    yield "hidden-last", build([a, b, hidden], [(a, 0), (b, 1)])
    yield "directory-reordered", build([a, b], [(b, 1), (a, 0)])
    yield "one-local-twice", build([a], [(a, 0), (a, 0)])
    yield "other-name-same-local", build([a], [(a, 0), (Entry("c.txt", b"alpha\n"), 0)])
    yield "local-name-differs", build([Entry("evil.txt", b"alpha\n")], [(a, 0)])
    yield "duplicate-names", build([a, Entry("a.txt", b"second\n")],
                                   [(a, 0), (Entry("a.txt", b"second\n"), 1)])
    yield "case-duplicates", build([a, Entry("A.TXT", b"upper\n")],
                                   [(a, 0), (Entry("A.TXT", b"upper\n"), 1)])
    yield "count-says-one", build([a, b], [(a, 0), (b, 1)], count=1)
    yield "count-says-three", build([a, b], [(a, 0), (b, 1)], count=3)
    yield "junk-prefix", build([a, b], [(a, 0), (b, 1)], prefix=b"JUNK" * 10)
    fake = end_record(1, 0, 0)
    yield "fake-end-in-comment", build([a, b], [(a, 0), (b, 1)], comment=b"x" + fake)
    d = Entry("d.txt", b"described\n", method=8, flags=8)
    yield "descriptor", build([d], [(d, 0)])
    yield "descriptor-no-signature", build(
        [Entry("d.txt", b"described\n", method=8, flags=8, descriptor_signature=False)], [(d, 0)])
    yield "folder-and-file", build([Entry("x/", b""), Entry("x", b"file\n")],
                                   [(Entry("x/", b""), 0), (Entry("x", b"file\n"), 1)])
    yield "dotdot", build([Entry("../up.txt", b"up\n")], [(Entry("../up.txt", b"up\n"), 0)])
    yield "backslash-dotdot", build([Entry("a\\..\\..\\up.txt", b"up\n")],
                                    [(Entry("a\\..\\..\\up.txt", b"up\n"), 0)])
    yield "drive-name", build([Entry("C:up.txt", b"up\n")], [(Entry("C:up.txt", b"up\n"), 0)])
    yield "empty-name", build([Entry("", b"x")], [(Entry("", b"x"), 0)])
    yield "nul-in-name", build([Entry(b"a.txt\0b", b"x")], [(Entry(b"a.txt\0b", b"x"), 0)])
    yield "empty-archive", end_record(0, 0, 0)


def mutants(pool, rng, count):
    """Flipped bytes (anywhere, or in the records' fixed fields), cuts and
    splices of two archives."""
    small = [p for p in pool if len(p[2]) < 400000]
    for i in range(count):
        src, label, data = rng.choice(small)
        data = bytearray(data)
        kind = i % 4
        if kind == 0 and data:
            for _ in range(rng.randint(1, 4)):
                data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
            what = "flip"
        elif kind == 1:
            marks = [j for j in range(len(data) - 4) if data[j:j + 2] == b"PK"
                     and data[j + 2] in (1, 3, 5, 6, 7)]
            if not marks:
                continue
            at = rng.choice(marks) + rng.randrange(4, 46)
            if at < len(data):
                data[at] = rng.choice([0, 0xFF, data[at] ^ 1, data[at] + 1 & 0xFF])
            what = "field"
        elif kind == 2:
            data = data[:rng.randrange(len(data) + 1)]
            what = "cut"
        else:
            _, label2, other = rng.choice(small)
            data = data[:rng.randrange(len(data) + 1)] + other[rng.randrange(len(other) + 1):]
            label += "+" + label2
            what = "splice"
        yield "mutant", "%s-%d-%s" % (what, i, label), bytes(data)


# --- Main ---------------------------------------------------------------------

def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build", "native"))
    p.add_argument("--stub", default=os.path.join(ROOT, "build", "win32", "sfxstub32.exe"))
    p.add_argument("--mutants", type=int, default=1300)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--save", help="folder for the archives of DISAGREE cases")
    p.add_argument("--only", help="sources to run, comma-separated")
    p.add_argument("--verbose", action="store_true", help="name every refused archive")
    args = p.parse_args()
    args.sfxrun = os.path.join(args.build, "sfxrun")
    ksfx = os.path.join(args.build, "kelvor-sfx")
    started = time.time()
    rng = random.Random(args.seed)

    work = tempfile.mkdtemp(prefix="differential.")
    try:
        with open(os.path.join(work, "password"), "wb") as f:
            f.write(PASSWORD + b"\n")
        seed = os.path.join(work, "seed")
        os.makedirs(seed)
        with open(os.path.join(seed, "x.txt"), "w") as f:
            f.write("x")
        subprocess.run([ksfx, "build", "-o", os.path.join(work, "base.exe"), "--stub",
                        args.stub, seed], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(work, "base.exe"), "rb") as f:
            base = f.read()

        inputs = [("fuzz/extract", n, d)
                  for n, d in corpus(os.path.join(ROOT, "fuzz/extract/corpus"), True)]
        inputs += [("fuzz/builder_zip", n, d)
                   for n, d in corpus(os.path.join(ROOT, "fuzz/builder_zip/corpus"), False)]
        inputs += [("crafted", n, d) for n, d in crafted()]
        wanted = args.only.split(",") if args.only else ["zip", "7z", "bsdtar", "zipfile",
                                                         "mutant"]
        if set(wanted) & {"zip", "7z", "bsdtar", "zipfile", "mutant"}:
            made = list(generated(work, rng))
            inputs += made
            crafts = [("crafted", n, d) for n, d in crafted()]
            inputs += list(mutants(made + crafts * 10, rng, args.mutants))
        if args.only:
            inputs = [i for i in inputs if i[0] in args.only.split(",")]

        table = defaultdict(Counter)
        partials = Counter()
        reasons = Counter()
        refusals = defaultdict(Counter)
        disagree = []
        for n, (source, label, data) in enumerate(inputs):
            oracle = Oracle(data)
            rc, transcript, files, dirs = run_stub(args, base, data, work)
            cls, details = classify(oracle, data, rc, files, dirs)
            table[source][cls] += 1
            if cls == "refused cleanly":
                if details:
                    partials[details[0]] += 1
                refusals[source][refusal(transcript)] += 1
                if args.verbose:
                    print("refused %s %s: %s" % (source, label, refusal(transcript)))
            if cls == "zipfile rejects, STUB EXTRACTS":
                reasons[details[-1].split(":")[1].strip()] += 1
            if cls in ("DISAGREE", "zipfile rejects, STUB EXTRACTS"):
                disagree.append((cls, source, label, data, rc, transcript, details))
            if (n + 1) % 200 == 0:
                print("... %d of %d" % (n + 1, len(inputs)), file=sys.stderr)

        classes = ["agree", "refused cleanly", "DISAGREE", "zipfile rejects, stub refuses",
                   "zipfile rejects, STUB EXTRACTS"]
        heads = ["agree", "refused cleanly", "DISAGREE", "zf no/stub no", "zf no/STUB YES"]
        print("%-18s" % "source" + "".join(" %16s" % h for h in heads) + "   total")
        for source in table:
            print("%-18s" % source + "".join(" %16d" % table[source][c] for c in classes)
                  + " %7d" % sum(table[source].values()))
        print("%-18s" % "all" + "".join(" %16d" % sum(t[c] for t in table.values())
                                        for c in classes) + " %7d" % len(inputs))
        print("(zf no: zipfile rejects the archive; stub no: it refuses, stub YES: it extracts)")
        print("refused cleanly with a partial file: %s" % dict(partials))
        print("zipfile's reasons where the stub extracts: %s" % dict(reasons))
        print("the stub's messages where zipfile reads everything and the stub refuses:")
        for source, messages in refusals.items():
            for message, count in messages.most_common():
                print("  %-16s %4d  %s" % (source, count, message))
        for cls, source, label, data, rc, transcript, details in disagree:
            print("\n%s  %s %s (%d bytes), exit %s" % (cls, source, label, len(data), rc))
            for d in details:
                print("    " + d)
            for line in transcript.splitlines()[-3:]:
                print("    | " + line[:200])
            if args.save and cls == "DISAGREE":
                os.makedirs(args.save, exist_ok=True)
                safe = "".join(c if c.isalnum() or c in "-_." else "_" for c in label)[:60]
                with open(os.path.join(args.save, "%s-%s.zip" % (
                        source.replace("/", "_"), safe)), "wb") as f:
                    f.write(data)
        print("\n%d archives in %.0f s" % (len(inputs), time.time() - started))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if any(d[0] == "DISAGREE" for d in disagree) else 0


if __name__ == "__main__":
    sys.exit(main())
