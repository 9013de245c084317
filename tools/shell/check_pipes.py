#!/usr/bin/env python3
"""Finds pipes whose status can depend on timing.

A reader that stops early (`grep -q`, `grep -m`, `grep -l`, `head`, a sed
script with `q`, awk with `exit`) closes the pipe while the command in front
of it may still be writing; that command then dies of SIGPIPE (status 141).
Under `set -o pipefail` the pipeline takes that status, so a check such as
`cmd | grep -q X` turns false at random although X was there, or true when
it sits behind `&& fail || pass`. Such checks must capture the output first
(`out=$(cmd)`, then `grep -q X <<<"$out"`) or let the reader take all of it.

A script counts as running under pipefail when it sets it itself or sources
a script of the same tree that does. Every shell script below the folders
given is checked (default: tests/ and scripts/ beside tools/).

Usage: check_pipes.py [FOLDER...]
Exits 1 and names every such pipe as FILE:LINE.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PIPEFAIL = re.compile(r"\bset\s+(-[a-zA-Z]*o\s+pipefail|-o\s+pipefail|.*\bpipefail\b)")
SOURCE = re.compile(r'(?:^|[;&|{(]\s*|\s)(?:source|\.)\s+.*?([\w.-]+\.(?:sh|bash))\b')

EARLY_GREP = re.compile(
    r"^(?:command\s+)?[ef]?grep\b.*?\s(-[a-zA-Z]*[qlLm]|--(quiet|silent|max-count|files-with(out)?-matches)\b)")
EARLY_HEAD = re.compile(r"^(?:command\s+)?head\b")
EARLY_SED = re.compile(r"^(?:command\s+)?sed\b.*?(?<![A-Za-z\\])[qQ](?![A-Za-z])")
EARLY_AWK = re.compile(r"^(?:command\s+)?g?awk\b.*\bexit\b")


def is_shell_script(path):
    if path.endswith(".sh"):
        return True
    try:
        with open(path, "rb") as f:
            first = f.readline(200)
    except OSError:
        return False
    return first.startswith(b"#!") and (b"bash" in first or b"/sh" in first)


def logical_lines(text):
    """Yields (first line number, text) with backslash continuations joined
    and comments dropped."""
    start, parts = None, []
    for number, line in enumerate(text.splitlines(), 1):
        if start is None:
            start = number
        code = strip_comment(line)
        if code.endswith("\\"):
            parts.append(code[:-1])
            continue
        parts.append(code)
        yield start, " ".join(parts)
        start, parts = None, []
    if parts:
        yield start, " ".join(parts)


def strip_comment(line):
    """Drops a comment that starts outside quotes."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
            elif c == "\\" and quote == '"':
                continue
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1] in " \t;"):
            return line[:i].rstrip()
    return line.rstrip()


def sets_pipefail(path, texts, seen=None):
    seen = seen if seen is not None else set()
    if path in seen or path not in texts:
        return False
    seen.add(path)
    for _, line in logical_lines(texts[path]):
        if PIPEFAIL.search(line) and "+o" not in line:
            return True
        for name in SOURCE.findall(line):
            target = os.path.join(os.path.dirname(path), os.path.basename(name))
            if sets_pipefail(target, texts, seen):
                return True
    return False


def piped_commands(line):
    """Yields the text of every command that reads from a pipe (`|` or `|&`,
    never `||`), up to the end of that command: an unquoted `|`, `;`, `&`
    or a `)` that closes a parenthesis opened before it. A command
    substitution inside double quotes is read as code of its own."""
    quote, opened, start = None, [], None  # opened: per open "(", the quote it interrupts
    i = 0
    while i < len(line):
        c = line[i]
        if quote == "'":
            if c == "'":
                quote = None
        elif quote == '"' and not line.startswith("$(", i):
            if c == '"':
                quote = None
            elif c == "\\":
                i += 1
        elif c in "'\"":
            quote = c
        elif c == "\\":
            i += 1
        elif c == "(" or line.startswith("$(", i):
            opened.append((quote, start is not None))
            quote = None
            if c == "$":
                i += 1
        elif c == ")" and opened and opened[-1][1]:
            quote = opened.pop()[0]
        elif start is not None and c in "|;&)":
            yield line[start:i]
            start = None
            continue
        elif c == ")" and opened:
            quote = opened.pop()[0]
        elif c == "|":
            if line.startswith("||", i):
                i += 2
                continue
            i += 2 if line.startswith("|&", i) else 1
            start = i
            continue
        i += 1
    if start is not None:
        yield line[start:]


def early_reader(command):
    command = command.strip()
    return any(p.search(command) for p in (EARLY_GREP, EARLY_HEAD, EARLY_SED, EARLY_AWK))


def findings(folders):
    texts = {}
    for folder in folders:
        for top, _, names in os.walk(folder):
            for name in sorted(names):
                path = os.path.join(top, name)
                if is_shell_script(path):
                    with open(path, encoding="utf-8", errors="replace") as f:
                        texts[path] = f.read()
    found = []
    for path in sorted(texts):
        if not sets_pipefail(path, texts):
            continue
        for number, line in logical_lines(texts[path]):
            for command in piped_commands(line):
                if early_reader(command):
                    found.append(f"{os.path.relpath(path, ROOT)}:{number}: "
                                 f"'| {command.strip()}' may stop reading early; "
                                 "under pipefail the pipe's status then depends on timing")
    return found


def main():
    folders = sys.argv[1:] or [os.path.join(ROOT, "tests"), os.path.join(ROOT, "scripts")]
    found = findings(folders)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
