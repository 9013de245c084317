#!/usr/bin/env python3
"""Checks that the includes of the stub's sources run one way only.

The folders of src/ form layers, lowest first:

    platform   the operating system's operations (win32 or headless)
    base       texts, the message buffer, the abort point and fatal path
    codec      the decoders, CRC-32, the ZIP key cipher
    crypto     SHA-1, HMAC, PBKDF2 and AES for AES entries (beside codec)
    archive    the extraction: walking records, entries, buffering, spans
    startup    the driver, its start-up checks, the header, pool and switches
    ui         the dialogs: main dialog, meter, folder, password, launching

A file may include headers of its own layer and of the layers below it,
never of a layer above. What a lower layer asks of a higher one is declared
in a header of the lower layer (archive/run_host.h, startup/dialog_host.h)
and defined above. Inside archive the files are ranked too (ARCHIVE_FILES,
lowest first), so that calls among them run downward only; a file and its
header share a rank, and a file of archive that the list does not name is
refused. One header is seen from below on purpose: the headless platform
plays the user, who names the stub's controls, so it may include the
control ids (SEEN_FROM_BELOW) and nothing else of the layers above. Includes that
name no layer folder (system headers, generated files, the platform's own
subfolders) are not checked.

Usage: check_layers.py [SRC_DIR]   (default: the src/ beside tools/)
Exits 1 and names every upward include it finds.
"""
import os
import re
import sys

LAYERS = {
    "platform": 0,
    "base": 1,
    "codec": 2,
    "crypto": 2,
    "archive": 3,
    "startup": 4,
    "ui": 5,
}

# The files of archive, lowest first: the run's record and the interfaces to
# the program around it; path routines; the disk prompt; reading records and
# the read reports; buffering and the ZIP64 fields; the directory; the
# entries; the walk.
ARCHIVE_FILES = {
    "extract_state": 0, "header_flags": 0, "run_host": 0,
    "paths": 1,
    "span": 2,
    "records": 3,
    "buffering": 4, "zip64": 4,
    "directory": 5, "entry_lzma": 5,
    "entry": 6, "entry_aes": 6,
    "walker": 7,
}

# Headers that the named folder may include although they lie above it.
SEEN_FROM_BELOW = {
    ("platform/headless", "ui/dialog_ids.h"),
}


def seen_from_below(rel, header):
    return any(rel.startswith(folder + "/") and header == allowed
               for folder, allowed in SEEN_FROM_BELOW)


def archive_rank(path):
    return ARCHIVE_FILES.get(os.path.splitext(os.path.basename(path))[0])


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def upward_includes(src):
    found = []
    for folder, rank in sorted(LAYERS.items()):
        top = os.path.join(src, folder)
        for root, _dirs, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(root, name)
                rel = os.path.relpath(path, src).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        header = m.group(1)
                        target = header.split("/", 1)[0]
                        if "/" not in header or target not in LAYERS:
                            continue
                        if LAYERS[target] > rank and not seen_from_below(rel, header):
                            found.append(f"{rel}:{number}: {folder} ({rank}) includes "
                                         f"{header} ({target}, {LAYERS[target]})")
                        elif folder == target == "archive":
                            mine, theirs = archive_rank(rel), archive_rank(header)
                            if mine is None or theirs is None or theirs > mine:
                                found.append(f"{rel}:{number}: archive file ranked {mine} "
                                             f"includes {header} (ranked {theirs})")
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src")
    if not os.path.isdir(os.path.join(src, "platform")):
        print(f"check_layers: {src} is not a source tree", file=sys.stderr)
        return 2
    found = upward_includes(src)
    for line in found:
        print(line)
    if found:
        print(f"check_layers: {len(found)} upward include(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
