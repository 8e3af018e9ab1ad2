#!/usr/bin/python3
"""The directory browse channel's bodies written from its message tables
alone, as hexadecimal: big-endian numbers, strings as a 16-bit length and
UTF-8 bytes, no padding. The message type travels outside the body."""
import struct
import sys


def string(text):
    data = text.encode("utf-8")
    return struct.pack(">H", len(data)) + data


def book(s1, s2, s3, s4):
    return string(s1) + string(s2) + string(s3) + string(s4)


def user(a, b, c, d):
    return struct.pack(">H", 0) + string(a) + string(b) + string(c) + string(d)


def group(a, b, c):
    return struct.pack(">H", 1) + string(a) + string(b) + string(c)


ENTRIES = [user("ann", "Ann Smith", "Room 4", "unused"), group("team", "The Team", "Us all")]

BODIES = {
    # Requests, client to server.
    "list-request": lambda: struct.pack(">I", 0x11223344),
    "open-request": lambda: struct.pack(">I", 9) + book("users", "x", "y", "All users"),
    "close-request": lambda: struct.pack(">II", 9, 1),
    "entries-from": lambda: struct.pack(">IIHI", 9, 1, 0xFFFF, 0x08) + string("c"),
    "entries-page": lambda: struct.pack(">IIHI", 9, 1, 5, 1),
    "entries-back": lambda: struct.pack(">IIHI", 9, 1, 500, 0),
    "group-request": lambda: struct.pack(">I", 9) + string("team") + string("Team"),
    # Answers, server to client.
    "list-answer": lambda: struct.pack(">III", 9, 0, 2) + book("users", "", "", "All users")
    + book("groups", "g", "", "Groups"),
    "open-answer": lambda: struct.pack(">IIIIH", 9, 0, 1, 7, 100),
    "entries-v4": lambda: struct.pack(">IIIIII", 9, 0, 1, 6, 0xDEADBEEF, len(ENTRIES)) + b"".join(ENTRIES),
    "entries-v5": lambda: struct.pack(">IIIII", 9, 0, 1, 6, len(ENTRIES)) + b"".join(ENTRIES),
    "group-answer": lambda: struct.pack(">II", 9, 0) + string("team") + struct.pack(">I", len(ENTRIES))
    + b"".join(ENTRIES),
    "entries": lambda: b"".join(ENTRIES),
}

if __name__ == "__main__":
    sys.stdout.write(BODIES[sys.argv[1]]().hex())
