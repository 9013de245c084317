#!/usr/bin/env python3
"""Prints a wrong password that an archive's first encrypted entry refuses.

usage: refused_password.py ARCHIVE [CANDIDATE...]

A wrong password passes the check byte of the 12-byte encryption header
once in 256 tries (an AES entry's 2-byte password verifier once in 65536),
and the salt is random, so a test that needs "Incorrect password specified"
takes the first candidate that the entry's check byte or verifier refuses. ARCHIVE is a ZIP file or a self-extractor
(the first local header is found by its signature either way).
"""
import hashlib
import struct
import sys
import zlib

AES_METHOD = 99
AES_EXTRA_ID = 0x9901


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


def aes_refuses(salt_and_verifier, strength, password):
    key_length = 8 + 8 * strength
    salt, verifier = salt_and_verifier[:-2], salt_and_verifier[-2:]
    derived = hashlib.pbkdf2_hmac("sha1", password, salt, 1000, 2 * key_length + 2)
    return derived[-2:] != verifier


def aes_strength(extra):
    at = 0
    while at + 4 <= len(extra):
        field_id, length = struct.unpack_from("<HH", extra, at)
        if field_id == AES_EXTRA_ID and length == 7:
            return extra[at + 8]
        at += 4 + length
    sys.exit("AES entry without its 0x9901 field")


def first_encrypted_entry(data):
    """Answers a test: candidate password (bytes) -> refused."""
    at = data.find(b"PK\x03\x04")
    while at >= 0 and data[at:at + 4] == b"PK\x03\x04":
        flags, method, time, _, crc, size, _, name_length, extra_length = struct.unpack_from(
            "<HHHHIIIHH", data, at + 6)
        body = at + 30 + name_length + extra_length
        if flags & 1 and method == AES_METHOD:
            strength = aes_strength(data[body - extra_length:body])
            head = data[body:body + 4 + 4 * strength + 2]
            return lambda password: aes_refuses(head, strength, password)
        if flags & 1:
            check = (time >> 8) if flags & 8 else (crc >> 24)
            header = data[body:body + 12]
            return lambda password: refuses(header, check, password)
        at = body + size + (16 if flags & 8 else 0)
    sys.exit("no encrypted entry found")


def main():
    data = open(sys.argv[1], "rb").read()
    refused = first_encrypted_entry(data)
    candidates = sys.argv[2:] or ["wrong%d" % n for n in range(64)]
    for candidate in candidates:
        if refused(candidate.encode("latin-1")):
            print(candidate)
            return
    sys.exit("every candidate passes the check byte")


if __name__ == "__main__":
    main()
