#!/usr/bin/env python3
"""Build-time generator of the stub's message pool and dialog templates.

Reads the message texts (one named entry per line), the main dialog template
source (which becomes the pool's last entry) and the password dialog template
source, builds the in-memory dialog templates (DLGTEMPLATE / DLGITEMTEMPLATE
layout), compresses the pool and the password template as raw Deflate streams
with libdeflate at its highest level, checks the sizes the stub relies on, and
writes a C++ source that defines PoolOffsets, PoolStream(+Size) and
PasswordTemplateStream(+Size), with static_asserts on the offsets.

The sizes it checks against are the stub's own: they are read from the enums
of the stub's header (--constants, src/base/texts.h). With --sources it also
finds every text formatted into a fixed buffer (wsprintfA from PoolText, and
what lstrcatA appends behind it) and fails when the text, with every %s at
its bound and every number at its widest, would not fit that buffer.

With --ids-header it only writes the header of the texts' ids (TEXT_<name>),
which the build makes when it is configured.
"""

import argparse
import ctypes
import ctypes.util
import re
import struct
import sys

# The stub's constants that this program relies on, read from its header.
STUB_CONSTANTS = ("POOL_ENTRIES", "POOL_BLOCK_SIZE", "POOL_GUARD_OFFSET",
                  "POOL_TEMPLATE_ENTRY", "DIALOG_BLOCK_SIZE",
                  "PASSWORD_TEMPLATE_BLOCK_SIZE", "MESSAGE_BUFFER_SIZE")
NAME_BOUND = 263                # characters of a name or path formatted with %s
HEADER_MAGIC = bytes([0x4B, 0x56, 0x58, 0x01, 0x73, 0x66, 0x78, 0x02])

# Window and control styles, as the Windows headers define them.
STYLES = {
    "WS_POPUP": 0x80000000, "WS_CHILD": 0x40000000, "WS_VISIBLE": 0x10000000,
    "WS_CAPTION": 0x00C00000, "WS_BORDER": 0x00800000,
    "WS_SYSMENU": 0x00080000, "WS_GROUP": 0x00020000, "WS_TABSTOP": 0x00010000,
    "DS_MODALFRAME": 0x80, "DS_SETFONT": 0x40, "DS_3DLOOK": 0x4,
    "SS_LEFT": 0x0, "SS_CENTER": 0x1, "SS_NOPREFIX": 0x80,
    "ES_LEFT": 0x0, "ES_PASSWORD": 0x20, "ES_AUTOHSCROLL": 0x80,
    "BS_PUSHBUTTON": 0x0, "BS_DEFPUSHBUTTON": 0x1, "BS_AUTOCHECKBOX": 0x3,
}
CLASS_ORDINALS = {"BUTTON": 0x0080, "EDIT": 0x0081, "STATIC": 0x0082}
DS_SETFONT = STYLES["DS_SETFONT"]


class SourceError(Exception):
    pass


def unescape(text):
    """\\n is a line feed, \\" a double quote; any other backslash stays."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text) and text[i + 1] in 'n"':
            out.append("\n" if text[i + 1] == "n" else '"')
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


TOKEN = re.compile(r'"((?:[^"\\]|\\.)*)"|(\S+)')


def tokens(line, where):
    result = []
    pos = 0
    while True:
        while pos < len(line) and line[pos].isspace():
            pos += 1
        if pos >= len(line):
            return result
        m = TOKEN.match(line, pos)
        if not m or (m.group(0).startswith('"') and m.group(1) is None):
            raise SourceError(f"{where}: cannot read {line[pos:]!r}")
        if m.group(1) is not None:
            result.append(("text", unescape(m.group(1))))
        else:
            result.append(("word", m.group(2)))
        pos = m.end()


def source_lines(path):
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            yield f"{path}:{number}", line


def oem_bytes(text, where):
    try:
        return text.encode("cp437")
    except UnicodeEncodeError:
        raise SourceError(f"{where}: text not representable in the OEM code page")


def version_words(version):
    """MAJOR.MINOR.BUILD: the texts' @VERSION@ is MAJOR.MINOR, @BUILD@ is BUILD."""
    parts = version.split(".")
    if len(parts) != 3 or not all(p.isdigit() for p in parts):
        raise SourceError(f"version {version!r} is not MAJOR.MINOR.BUILD")
    return {"@VERSION@": f"{parts[0]}.{parts[1]}", "@BUILD@": parts[2]}


ENUM_VALUE = re.compile(r"\b([A-Z][A-Z0-9_]*)\s*=\s*(0x[0-9A-Fa-f]+|\d+)u?\s*[,}]")


def read_enum_values(paths):
    """NAME = number lines of the enums in the given C++ files."""
    values = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for line in f:
                for m in ENUM_VALUE.finditer(line):
                    values[m.group(1)] = int(m.group(2), 0)
    return values


def read_constants(path):
    values = read_enum_values([path])
    missing = [name for name in STUB_CONSTANTS if name not in values]
    if missing:
        raise SourceError(f"{path}: no value for {', '.join(missing)}")
    return {name: values[name] for name in STUB_CONSTANTS}


def read_texts(path, version, count):
    """Answers the entries as (name, OEM bytes), numbered from 0 in order."""
    words = version_words(version)
    texts = []
    names = set()
    for where, line in source_lines(path):
        parts = tokens(line, where)
        if (len(parts) != 3 or parts[0][0] != "word" or parts[1][0] != "word" or
                parts[2][0] != "text"):
            raise SourceError(f"{where}: expected: number NAME \"text\"")
        if not parts[0][1].isdigit() or int(parts[0][1]) != len(texts):
            raise SourceError(f"{where}: expected entry {len(texts)}")
        name = parts[1][1]
        if not re.fullmatch(r"[A-Z][A-Z0-9_]*", name) or name in names:
            raise SourceError(f"{where}: {name!r} is not a new NAME")
        names.add(name)
        text = parts[2][1]
        for word, value in words.items():
            text = text.replace(word, value)
        data = oem_bytes(text, where)
        if b"\0" in data:
            raise SourceError(f"{where}: a text cannot hold a NUL byte")
        texts.append((name, data))
    if len(texts) != count:
        raise SourceError(f"{path}: {len(texts)} texts, expected {count}")
    return texts


def ids_header(texts):
    lines = [f"  TEXT_{name} = {number}," for number, (name, _data) in enumerate(texts)]
    return ("// Generated by tools/poolgen/poolgen.py from src/startup/pool/texts.txt.\n"
            "// Do not edit. The ids of the message pool's texts, for PoolText.\n"
            "#ifndef SFX_GENERATED_TEXT_IDS_H\n#define SFX_GENERATED_TEXT_IDS_H\n\n"
            "enum TextId {\n" + "\n".join(lines) + "\n};\n\n#endif\n")


# printf conversions as wsprintfA knows them: flags, width, l or h, type.
CONVERSION = re.compile(r"%([-#0 +]*)(\d*)(l|h)?([sdiuxXcp%])")
NUMBER_WIDTH = {"d": 11, "i": 11, "u": 10, "x": 8, "X": 8, "p": 8, "c": 1, "%": 1}


def formatted_bound(text):
    """The longest result of wsprintfA on `text` (OEM bytes), without the NUL:
    every %s a name of NAME_BOUND characters, every number at its widest."""
    source = text.decode("cp437")
    length = 0
    pos = 0
    for m in CONVERSION.finditer(source):
        length += m.start() - pos
        pos = m.end()
        kind = m.group(4)
        natural = NAME_BOUND if kind == "s" else NUMBER_WIDTH[kind]
        length += max(natural, int(m.group(2) or 0))
    return length + len(source) - pos


CALL = re.compile(r"\b(wsprintfA|lstrcatA|lstrcpyA)\s*\(")
ARRAY = re.compile(r"\bchar\s*(?:\(&\s*)?(\w+)\)?\s*\[\s*(\w+)\s*\]")
FUNCTION_START = re.compile(r"^\S.*\)\s*\{\s*$")


def call_arguments(source, start):
    """The arguments of the call whose '(' is at `start`, split at top level."""
    depth = 0
    args = []
    current = ""
    i = start
    in_string = False
    while i < len(source):
        c = source[i]
        if in_string:
            current += c
            if c == "\\":
                current += source[i + 1]
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
            current += c
        elif c == "(":
            depth += 1
            if depth > 1:
                current += c
        elif c == ")":
            depth -= 1
            if depth == 0:
                args.append(current.strip())
                return args
            current += c
        elif c == "," and depth == 1:
            args.append(current.strip())
            current = ""
        else:
            current += c
        i += 1
    raise SourceError("unterminated call")


def check_formats(sources, constants, texts):
    """Fails when a text formatted into a fixed buffer could overflow it."""
    ids = {f"TEXT_{name}": data for name, data in texts}
    values = read_enum_values(sources)
    values.update(constants)
    fixed = {"BaseState.MessageBuffer": constants["MESSAGE_BUFFER_SIZE"]}
    problems = []
    for path in sources:
        if not path.endswith(".cpp"):
            continue
        with open(path, encoding="utf-8") as f:
            source = f.read()
        # Each function body on its own: the arrays it declares and, per
        # buffer, the bound of what was formatted into it so far.
        bodies = re.split(r"\n(?=\S[^\n]*\)\s*\{\s*\n)", source)
        for body in bodies:
            arrays = dict(fixed)
            for name, size in ARRAY.findall(body):
                arrays[name] = values.get(size, int(size) if size.isdigit() else None)
            content = {}
            for m in CALL.finditer(body):
                line = source.count("\n", 0, source.find(body)) + body.count("\n", 0, m.start()) + 1
                where = f"{path}:{line}"
                args = call_arguments(body, m.end() - 1)
                target = args[0]
                pool = re.fullmatch(r"PoolText\((TEXT_\w+)\)", args[1]) if len(args) > 1 else None
                if m.group(1) == "wsprintfA" or (m.group(1) == "lstrcpyA" and pool):
                    if not pool:
                        content.pop(target, None)
                        continue
                    if pool.group(1) not in ids:
                        problems.append(f"{where}: unknown text {pool.group(1)}")
                        continue
                    content[target] = (pool.group(1), formatted_bound(ids[pool.group(1)]))
                elif target in content:
                    text, length = content[target]
                    piece = args[1]
                    if piece.startswith('"'):
                        added = len(piece) - 2
                    elif arrays.get(piece):
                        added = arrays[piece] - 1
                    else:
                        added = NAME_BOUND
                    content[target] = (text, length + added)
                else:
                    continue
                text, length = content[target]
                size = arrays.get(target)
                if size is None:
                    problems.append(f"{where}: {text} goes into {target}, whose size is unknown")
                elif length + 1 > size:
                    problems.append(f"{where}: {text} can need {length + 1} bytes in {target} "
                                    f"({size} bytes)")
    if problems:
        raise SourceError("texts that may not fit their buffers:\n  " + "\n  ".join(problems))


def read_ids(path):
    ids = {"IDOK": 1, "IDCANCEL": 2}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\s*#define\s+(IDC_\w+)\s+(\d+)\s*$", line)
            if m:
                ids[m.group(1)] = int(m.group(2))
    return ids


def number(token, where):
    if token[0] != "word" or not re.fullmatch(r"-?\d+", token[1]):
        raise SourceError(f"{where}: expected a number, got {token[1]!r}")
    value = int(token[1])
    if not -32768 <= value <= 32767:
        raise SourceError(f"{where}: {value} does not fit a dialog coordinate")
    return value


def style_bits(parts, where):
    bits = 0
    for kind, name in parts:
        if kind != "word" or name not in STYLES:
            raise SourceError(f"{where}: unknown style {name!r}")
        bits |= STYLES[name]
    return bits


def utf16z(text):
    return text.encode("utf-16-le") + b"\0\0"


def align4(data):
    return data + b"\0" * (-len(data) % 4)


def read_dialog(path, ids):
    """Answers the in-memory template built from a dialog source file."""
    header = {}
    controls = []
    for where, line in source_lines(path):
        parts = tokens(line, where)
        key = parts[0][1]
        if key == "DIALOG":
            if len(parts) != 5:
                raise SourceError(f"{where}: DIALOG x y cx cy")
            header["rect"] = [number(t, where) for t in parts[1:]]
        elif key == "STYLE":
            header["style"] = style_bits(parts[1:], where)
        elif key == "TITLE":
            if len(parts) != 2 or parts[1][0] != "text":
                raise SourceError(f"{where}: TITLE \"text\"")
            header["title"] = parts[1][1]
        elif key == "FONT":
            if len(parts) != 3 or parts[2][0] != "text":
                raise SourceError(f"{where}: FONT points \"face\"")
            header["font"] = (number(parts[1], where), parts[2][1])
        elif key == "CONTROL":
            if len(parts) < 8 or parts[7][0] != "text":
                raise SourceError(f"{where}: CONTROL id class x y cx cy \"text\" styles...")
            name = parts[1][1]
            if name not in ids:
                raise SourceError(f"{where}: unknown control id {name}")
            kind, cls = parts[2]
            if kind == "word":
                if cls not in CLASS_ORDINALS:
                    raise SourceError(f"{where}: unknown class {cls}")
                class_field = struct.pack("<HH", 0xFFFF, CLASS_ORDINALS[cls])
            else:
                class_field = utf16z(cls)
            rect = [number(t, where) for t in parts[3:7]]
            style = STYLES["WS_CHILD"] | STYLES["WS_VISIBLE"] | style_bits(parts[8:], where)
            controls.append((style, rect, ids[name], class_field, parts[7][1]))
        else:
            raise SourceError(f"{where}: unknown line {key!r}")
    for key in ("rect", "style", "title"):
        if key not in header:
            raise SourceError(f"{path}: missing {key.upper()}")
    if bool(header["style"] & DS_SETFONT) != ("font" in header):
        raise SourceError(f"{path}: DS_SETFONT and FONT go together")

    # DLGTEMPLATE: style, extended style, item count, x, y, cx, cy; then the
    # menu (none), the class (the standard one), the title and, with
    # DS_SETFONT, the point size and the face name.
    data = struct.pack("<IIH4h", header["style"], 0, len(controls), *header["rect"])
    data += struct.pack("<HH", 0, 0) + utf16z(header["title"])
    if "font" in header:
        points, face = header["font"]
        data += struct.pack("<H", points) + utf16z(face)
    # Each DLGITEMTEMPLATE starts on a DWORD boundary of the template:
    # style, extended style, x, y, cx, cy, id; the class (0xFFFF and an
    # ordinal, or a name), the text and an empty creation data size.
    for style, rect, ident, class_field, text in controls:
        data = align4(data)
        data += struct.pack("<II4hH", style, 0, *rect, ident)
        data += class_field + utf16z(text) + struct.pack("<H", 0)
    return data


def load_libdeflate():
    for name in ("libdeflate.so.0", ctypes.util.find_library("deflate")):
        if not name:
            continue
        try:
            lib = ctypes.CDLL(name)
        except OSError:
            continue
        lib.libdeflate_alloc_compressor.restype = ctypes.c_void_p
        lib.libdeflate_alloc_compressor.argtypes = [ctypes.c_int]
        lib.libdeflate_deflate_compress.restype = ctypes.c_size_t
        lib.libdeflate_deflate_compress.argtypes = [
            ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
            ctypes.c_char_p, ctypes.c_size_t]
        lib.libdeflate_free_compressor.argtypes = [ctypes.c_void_p]
        return lib
    raise SourceError("libdeflate.so.0 not found")


def deflate(lib, data):
    compressor = lib.libdeflate_alloc_compressor(12)
    if not compressor:
        raise SourceError("libdeflate: no compressor")
    room = len(data) + 1024
    out = ctypes.create_string_buffer(room)
    size = lib.libdeflate_deflate_compress(compressor, data, len(data), out, room)
    lib.libdeflate_free_compressor(compressor)
    if size == 0:
        raise SourceError("libdeflate: compression failed")
    return out.raw[:size]


def c_bytes(data):
    lines = []
    for i in range(0, len(data), 16):
        lines.append("  " + ", ".join(f"0x{b:02x}" for b in data[i:i + 16]) + ",")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--texts", required=True)
    parser.add_argument("--constants", required=True, help="base/texts.h")
    parser.add_argument("--version", required=True, help="MAJOR.MINOR.BUILD")
    parser.add_argument("--ids-header", help="write only the text ids header here")
    parser.add_argument("--main-dialog")
    parser.add_argument("--password-dialog")
    parser.add_argument("--ids", help="ui/dialog_ids.h")
    parser.add_argument("--sources", nargs="*", default=[],
                        help="sources whose formatted texts are checked")
    parser.add_argument("--output")
    parser.add_argument("--report", action="store_true", help="print the sizes")
    args = parser.parse_args()

    try:
        constants = read_constants(args.constants)
        text_entries = constants["POOL_TEMPLATE_ENTRY"]
        named = read_texts(args.texts, args.version, text_entries)
        if args.ids_header:
            header = ids_header(named)
            try:
                with open(args.ids_header, encoding="ascii") as f:
                    unchanged = f.read() == header
            except OSError:
                unchanged = False
            if not unchanged:
                with open(args.ids_header, "w", encoding="ascii") as f:
                    f.write(header)
            return 0
        for option in ("main_dialog", "password_dialog", "ids", "output"):
            if not getattr(args, option):
                raise SourceError(f"--{option.replace('_', '-')} is needed")
        check_formats(args.sources, constants, named)
        texts = [data for _name, data in named]
        ids = read_ids(args.ids)
        main_template = read_dialog(args.main_dialog, ids)
        password_template = read_dialog(args.password_dialog, ids)

        offsets = []
        pool = b""
        for text in texts:
            offsets.append(len(pool))
            pool += text + b"\0"
        offsets.append(len(pool))          # the last entry, the main dialog template
        pool += main_template
        offsets.append(0)                  # the spare value, never read
        if len(offsets) != constants["POOL_ENTRIES"] + 1:
            raise SourceError(f"{len(offsets)} offsets, the stub has "
                              f"{constants['POOL_ENTRIES'] + 1}")

        # The pool ends before the guard bytes; the driver copies
        # DIALOG_BLOCK_SIZE bytes from the template's start, which must lie
        # in the pool's block.
        pool_max = constants["POOL_GUARD_OFFSET"]
        template_max = constants["POOL_BLOCK_SIZE"] - constants["DIALOG_BLOCK_SIZE"]
        template_at = offsets[text_entries]
        if len(pool) > pool_max:
            raise SourceError(f"pool is {len(pool)} bytes, at most {pool_max} fit")
        if template_at > template_max:
            raise SourceError(f"the main dialog template starts at {template_at}, "
                              f"at most {template_max}")
        if len(main_template) > constants["DIALOG_BLOCK_SIZE"]:
            raise SourceError(f"main dialog template is {len(main_template)} bytes")
        if len(password_template) > constants["PASSWORD_TEMPLATE_BLOCK_SIZE"]:
            raise SourceError(f"password template is {len(password_template)} bytes, "
                              f"at most {constants['PASSWORD_TEMPLATE_BLOCK_SIZE']}")

        lib = load_libdeflate()
        pool_stream = deflate(lib, pool)
        password_stream = deflate(lib, password_template)
        # The stub finds its own header by these 8 bytes; no other copy may
        # exist in the image.
        for stream in (pool_stream, password_stream):
            if HEADER_MAGIC in stream:
                raise SourceError("a stream holds the header's magic bytes")
    except (SourceError, OSError) as error:
        print(f"poolgen: {error}", file=sys.stderr)
        return 1

    source = f"""// Generated by tools/poolgen/poolgen.py from src/startup/pool/texts.txt,
// src/ui/main_dialog.dlg and src/ui/password_dialog.dlg. Do not edit.
// Pool: {len(pool)} bytes ({len(main_template)} of them the main dialog
// template) stored in {len(pool_stream)}; password template: {len(password_template)}
// bytes stored in {len(password_stream)}.
#include "startup/message_pool.h"

static_assert(POOL_ENTRIES == {len(offsets) - 1}, "the offset table as generated");
static_assert({len(pool)} <= POOL_GUARD_OFFSET, "the pool ends before the guard bytes");
static_assert({template_at} + DIALOG_BLOCK_SIZE <= POOL_BLOCK_SIZE,
              "the driver's copy of the main dialog template stays in the pool's block");
static_assert({len(main_template)} <= DIALOG_BLOCK_SIZE, "the main dialog template is copied whole");
static_assert({len(password_template)} <= PASSWORD_TEMPLATE_BLOCK_SIZE,
              "the password template fits its block");

const uint32_t PoolOffsets[POOL_ENTRIES + 1] = {{
{chr(10).join("  " + ", ".join(str(v) for v in offsets[i:i + 8]) + "," for i in range(0, len(offsets), 8))}
}};

const unsigned char PoolStream[] = {{
{c_bytes(pool_stream)}
}};
const uint32_t PoolStreamSize = {len(pool_stream)};

const unsigned char PasswordTemplateStream[] = {{
{c_bytes(password_stream)}
}};
const uint32_t PasswordTemplateStreamSize = {len(password_stream)};
"""
    with open(args.output, "w", encoding="ascii") as f:
        f.write(source)
    if args.report:
        print(f"pool {len(pool)} bytes -> {len(pool_stream)}, template at "
              f"{template_at} ({len(main_template)} bytes); password template "
              f"{len(password_template)} -> {len(password_stream)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
