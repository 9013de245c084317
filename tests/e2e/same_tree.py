#!/usr/bin/env python3
"""Compares a source tree with an extracted one.

usage: same_tree.py SOURCE EXTRACTED [1252] [any]

The same names (the extracted ones in UTF-8, as the self-extractor's names
in code page 1252 reach the host, or read as code page 1252 bytes with
"1252", as unzip writes them), the same kinds, contents and empty folders, and file dates equal to
the source's rounded down to even seconds (DOS dates); with "any", an odd
second may have been rounded either way. Prints the first differences and
exits 1 when there are any.
"""
import os
import sys

src, out = (os.fsencode(p) for p in sys.argv[1:3])
options = sys.argv[3:]
encoding = "cp1252" if "1252" in options else "utf-8"
any_rounding = "any" in options


def listing(root, encoding):
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            full = os.path.join(folder, name)
            found[os.path.relpath(full, root).decode(encoding)] = full
    return found


a, b = listing(src, "utf-8"), listing(out, encoding)
problems = []
if set(a) != set(b):
    problems.append("names differ: only in source %r, only extracted %r"
                    % (sorted(set(a) - set(b))[:5], sorted(set(b) - set(a))[:5]))
for rel in sorted(set(a) & set(b)):
    pa, pb = a[rel], b[rel]
    if os.path.isdir(pa) != os.path.isdir(pb):
        problems.append("%s: kind differs" % rel)
    elif not os.path.isdir(pa):
        with open(pa, "rb") as fa, open(pb, "rb") as fb:
            if fa.read() != fb.read():
                problems.append("%s: content differs" % rel)
        ta, tb = int(os.stat(pa).st_mtime), int(os.stat(pb).st_mtime)
        if tb != ta - ta % 2 and not (any_rounding and abs(tb - ta) <= 1):
            problems.append("%s: date %d, expected %d" % (rel, tb, ta - ta % 2))
for p in problems[:20]:
    print("  " + p)
sys.exit(1 if problems else 0)
