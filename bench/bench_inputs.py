#!/usr/bin/env python3
# The benchmark inputs, made from this machine's files into WORK:
#   tree/    regular files with plain ASCII names only, an equal share of
#            CORPUS_MB from each source (documentation, manual pages,
#            translations, libraries, programs, scripts)
#   text/    one file of headers and scripts, TEXT_MB
#   binary/  one file of programs and libraries, BINARY_MB
# usage: bench_inputs.py WORK CORPUS_MB TEXT_MB BINARY_MB
import os, shutil, sys
work, corpus_mb, text_mb, binary_mb = sys.argv[1], *map(int, sys.argv[2:])

def walk(src):
    for folder, dirs, files in sorted(os.walk(src)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.isascii() and os.path.isfile(path) and not os.path.islink(path):
                yield path

limit = corpus_mb * 1000000
sources = ["/usr/share/doc", "/usr/share/man", "/usr/share/locale", "/usr/lib/x86_64-linux-gnu",
           "/usr/bin", "/usr/share/perl5", "/usr/lib/python3"]
per_source, total, files = limit // len(sources), 0, 0
for src in sources:
    taken = 0
    for path in walk(src):
        size = os.path.getsize(path)
        if size > 8000000 or taken + size > per_source:
            continue
        target = os.path.join(work, "tree", src.strip("/").replace("/", "_"), os.path.relpath(path, src))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(path, target)
        taken += size
        files += 1
    total += taken
print("tree: %d files, %.1f MB" % (files, total / 1e6), file=sys.stderr)

def concatenate(name, limit, sources, accept):
    os.makedirs(os.path.join(work, name))
    written = 0
    with open(os.path.join(work, name, name + ".dat"), "wb") as out:
        for src in sources:
            for path in walk(src):
                if written >= limit:
                    break
                with open(path, "rb") as f:
                    data = f.read()
                if accept(path, data):
                    data = data[:limit - written]
                    out.write(data)
                    written += len(data)
    print("%s: one file, %.1f MB" % (name, written / 1e6), file=sys.stderr)

concatenate("text", text_mb * 1000000,
            ["/usr/include", "/usr/lib/python3", "/usr/share/perl", "/usr/share/perl5"],
            lambda path, data: path.endswith((".h", ".hpp", ".py", ".pm", ".pl", ".pod")))
concatenate("binary", binary_mb * 1000000, ["/usr/lib/x86_64-linux-gnu", "/usr/bin"],
            lambda path, data: data[:4] == b"\x7fELF")
