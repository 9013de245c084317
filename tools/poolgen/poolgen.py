#!/usr/bin/env python3
"""Build-time generator of the stub's message pool and dialog templates.

Reads the message texts (one entry per line), the main dialog template source
(which becomes the pool's last entry) and the password dialog template source,
builds the in-memory dialog templates (DLGTEMPLATE / DLGITEMTEMPLATE layout),
compresses the pool and the password template as raw Deflate streams with
libdeflate at its highest level, checks the sizes the stub relies on, and
writes a C++ source that defines PoolOffsets, PoolStream(+Size) and
PasswordTemplateStream(+Size).
"""

import argparse
import ctypes
import ctypes.util
import re
import struct
import sys

POOL_TEXT_ENTRIES = 52          # entries 0..51 are texts, 52 is the template
POOL_TABLE_SIZE = 54            # the offset table has one spare zero value
POOL_MAX = 5617                 # the working block is 5619 bytes, 2 guard bytes
TEMPLATE_START_MAX = 4595       # 1024 bytes from here must lie in the block
DIALOG_COPY_SIZE = 1024
PASSWORD_TEMPLATE_MAX = 600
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


def read_texts(path, version):
    words = version_words(version)
    texts = []
    for where, line in source_lines(path):
        parts = tokens(line, where)
        if len(parts) != 2 or parts[0][0] != "word" or parts[1][0] != "text":
            raise SourceError(f"{where}: expected: number \"text\"")
        if not parts[0][1].isdigit() or int(parts[0][1]) != len(texts):
            raise SourceError(f"{where}: expected entry {len(texts)}")
        text = parts[1][1]
        for word, value in words.items():
            text = text.replace(word, value)
        data = oem_bytes(text, where)
        if b"\0" in data:
            raise SourceError(f"{where}: a text cannot hold a NUL byte")
        texts.append(data)
    if len(texts) != POOL_TEXT_ENTRIES:
        raise SourceError(f"{path}: {len(texts)} texts, expected {POOL_TEXT_ENTRIES}")
    return texts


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
    parser.add_argument("--main-dialog", required=True)
    parser.add_argument("--password-dialog", required=True)
    parser.add_argument("--ids", required=True, help="ui/dialog_ids.h")
    parser.add_argument("--output", required=True)
    parser.add_argument("--version", required=True, help="MAJOR.MINOR.BUILD")
    parser.add_argument("--report", action="store_true", help="print the sizes")
    args = parser.parse_args()

    try:
        texts = read_texts(args.texts, args.version)
        ids = read_ids(args.ids)
        main_template = read_dialog(args.main_dialog, ids)
        password_template = read_dialog(args.password_dialog, ids)

        offsets = []
        pool = b""
        for text in texts:
            offsets.append(len(pool))
            pool += text + b"\0"
        offsets.append(len(pool))          # entry 52, the main dialog template
        pool += main_template
        offsets.append(0)                  # the spare value, never read

        if len(pool) > POOL_MAX:
            raise SourceError(f"pool is {len(pool)} bytes, at most {POOL_MAX} fit")
        if offsets[POOL_TEXT_ENTRIES] > TEMPLATE_START_MAX:
            raise SourceError(f"the main dialog template starts at {offsets[52]}, "
                              f"at most {TEMPLATE_START_MAX}")
        if len(main_template) > DIALOG_COPY_SIZE:
            raise SourceError(f"main dialog template is {len(main_template)} bytes")
        if len(password_template) > PASSWORD_TEMPLATE_MAX:
            raise SourceError(f"password template is {len(password_template)} bytes, "
                              f"at most {PASSWORD_TEMPLATE_MAX}")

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
              f"{offsets[52]} ({len(main_template)} bytes); password template "
              f"{len(password_template)} -> {len(password_stream)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
