#!/usr/bin/env python3
"""Prints a wrong password that an archive's first encrypted entry refuses.

usage: refused_password.py ARCHIVE [CANDIDATE...]

A wrong password passes the check byte of the 12-byte encryption header
once in 256 tries, and the salt is random, so a test that needs "Incorrect
password specified" takes the first candidate whose decrypted header does
not end in the entry's check byte. ARCHIVE is a ZIP file or a self-extractor
(the first local header is found by its signature either way).
"""
import struct
import sys
import zlib


def crc_step(value, byte):
    return zlib.crc32(bytes([byte]), value ^ 0xFFFFFFFF) ^ 0xFFFFFFFF


def refuses(header, check, password):
    keys = [0x12345678, 0x23456789, 0x34567890]

    def update(byte):
        keys[0] = crc_step(keys[0], byte)
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        keys[2] = crc_step(keys[2], keys[1] >> 24)

    for byte in password:
        update(byte)
    plain = 0
    for byte in header:
        t = (keys[2] | 2) & 0xFFFF
        plain = byte ^ (((t * (t ^ 1)) >> 8) & 0xFF)
        update(plain)
    return plain != check


def first_encrypted_entry(data):
    at = data.find(b"PK\x03\x04")
    while at >= 0 and data[at:at + 4] == b"PK\x03\x04":
        flags, _, time, _, crc, size, _, name_length, extra_length = struct.unpack_from(
            "<HHHHIIIHH", data, at + 6)
        body = at + 30 + name_length + extra_length
        if flags & 1:
            check = (time >> 8) if flags & 8 else (crc >> 24)
            return data[body:body + 12], check
        at = body + size + (16 if flags & 8 else 0)
    sys.exit("no encrypted entry found")


def main():
    data = open(sys.argv[1], "rb").read()
    header, check = first_encrypted_entry(data)
    candidates = sys.argv[2:] or ["wrong%d" % n for n in range(64)]
    for candidate in candidates:
        if refuses(header, check, candidate.encode("latin-1")):
            print(candidate)
            return
    sys.exit("every candidate passes the check byte")


if __name__ == "__main__":
    main()
