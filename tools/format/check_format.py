#!/usr/bin/env python3
"""Fails when a C or C++ file tracked by git is not laid out as the
repository's .clang-format says.

Runs `clang-format --dry-run --Werror` over every tracked source and header
outside third-party folders and names the files that would change. Needs a
git checkout (the file list comes from `git ls-files`) and clang-format 14,
which scripts/bootstrap installs.
"""
import os
import shutil
import subprocess
import sys

EXTENSIONS = (".c", ".cc", ".cpp", ".h", ".hpp")
# Code we take as it comes; none is tracked today.
THIRD_PARTY = ("third_party/", "vendor/")
BATCH = 50  # files per clang-format run


def tracked_sources(root):
    listing = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True)
    if listing.returncode != 0:
        sys.exit("check_format: not a git checkout: " + listing.stderr.decode(errors="replace"))
    names = [n.decode() for n in listing.stdout.split(b"\0") if n]
    return [n for n in names if n.endswith(EXTENSIONS) and not n.startswith(THIRD_PARTY)]


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), "..", ".."))
    tool = shutil.which("clang-format")
    if not tool:
        sys.exit("check_format: clang-format is missing (scripts/bootstrap installs it)")
    files = tracked_sources(root)
    if not files:
        sys.exit("check_format: no C or C++ files found under " + root)
    unformatted = []
    for start in range(0, len(files), BATCH):
        batch = files[start:start + BATCH]
        run = subprocess.run([tool, "--dry-run", "--Werror", "--style=file"] + batch, cwd=root,
                             capture_output=True, text=True)
        if run.returncode != 0:
            # Each complaint starts with "<file>:<line>:<column>: error:".
            named = [n for n in batch if (n + ":") in run.stderr]
            if not named:
                sys.exit("check_format: clang-format failed:\n" + run.stderr)
            unformatted += named
    if unformatted:
        print("not formatted as .clang-format says (run clang-format -i on them):")
        for name in unformatted:
            print("  " + name)
        return 1
    print(f"check_format: {len(files)} files formatted")
    return 0


if __name__ == "__main__":
    sys.exit(main())
