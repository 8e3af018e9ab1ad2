#!/usr/bin/env python3
"""The bodies of the storage channel, its one-time messages and the buddy-list
channel, written from their field tables alone with struct, one "name hex"
line per case, for the tests to compare."""
import struct


class Body:
    """Big-endian fields; a block begins with the offset, from the body's
    start, of its first byte after it."""

    def __init__(self):
        self.out = bytearray()
        self.open = []

    def u8(self, v): self.out += struct.pack(">B", v); return self
    def u16(self, v): self.out += struct.pack(">H", v); return self
    def u32(self, v): self.out += struct.pack(">I", v); return self
    def raw(self, b): self.out += b; return self

    def string(self, s):
        b = s.encode("utf-8")
        return self.u16(len(b)).raw(b)

    def begin(self):
        self.open.append(len(self.out))
        return self.u32(0)

    def end(self):
        at = self.open.pop()
        self.out[at:at + 4] = struct.pack(">I", len(self.out))
        return self

    def wid(self, i, c): return self.string(i).string(c)
    def blid(self, kind, i, c): return self.u16(kind).wid(i, c)
    def keys(self, ks):
        self.u32(len(ks))
        for k in ks:
            self.u32(k)
        return self

    # An attribute with its value: key, length, bytes.
    def attribute(self, key, value):
        return self.begin().u32(key).u32(len(value)).raw(value).end()

    # The extended form: the has-value word, then the attribute, with a length
    # (and the bytes when sent) exactly when the word is not 0.
    def attribute_ex(self, key, has, value):
        self.begin().u32(has).begin().u32(key)
        if has:
            self.u32(len(value)).raw(value)
        return self.end().end()

    def user(self, kind, i, c, group, online, status=None, name=""):
        self.begin().blid(kind, i, c).string(group).u8(1 if online else 0)
        if online:
            t, time, d = status
            self.string(i).u16(t).u32(time).string(d).string(name)
        return self.end()

    def hex(self): return self.out.hex()


cases = {
    # Storage channel and one-time messages.
    "storage-get": Body().u32(3).keys([7, 9]),
    "storage-get-with-id": Body().u32(3).wid("", "").keys([7]),
    "storage-set": Body().u32(4).u32(2).attribute(10, b"ab").attribute(11, b""),
    "storage-get-answer": Body().u32(3).u32(0).u32(1).attribute(7, b"xy"),
    "storage-set-answer": Body().u32(3).u32(0),
    "storage-remove-answer": Body().u32(5).u32(0).keys([1, 2]),
    "storage-updated": Body().keys([10]),
    # Buddy list.
    "bl-subscribe": Body().u32(2).blid(2, "bob", "main").blid(8, "", "main"),
    "bl-unsubscribe-all": Body().u32(0),
    "bl-own-attribute": Body().attribute_ex(9004, 3, b"abc"),
    "bl-own-attribute-held": Body().attribute_ex(7, 150, b""),
    "bl-own-attribute-empty": Body().attribute_ex(5, 0, b""),
    "bl-remove-attribute": Body().begin().u32(9004).end(),
    "bl-filter": Body().begin().u32(2).u32(9004).u32(9004).end(),
    "bl-get-content": Body().begin().blid(2, "bob", "main").u32(7).u32(0xFFFFFFFF).end(),
    "bl-got-content": Body().begin().u32(0).u32(12).blid(2, "bob", "main").u32(7).attribute_ex(7, 2, b"hi").end(),
    "bl-got-content-failed": Body().begin().u32(0x80000000).u32(12).blid(2, "bob", "main").u32(7).end(),
    "bl-user-online": Body().user(2, "bob", "main", "", True, (0x60, 7, "away"), "Bob"),
    "bl-user-offline": Body().user(2, "bob", "main", "team", False),
    "bl-snapshot": Body().u32(2).user(2, "bob", "main", "", True, (0x20, 0, ""), "Bob").user(2, "carol", "main", "",
                                                                                          False),
    "bl-clear-group": Body().blid(3, "team", "main"),
    "bl-id-changed": Body().blid(2, "bob", "main").blid(2, "robert", "main"),
    "bl-attr-changed": Body().begin().blid(2, "bob", "main").attribute_ex(9004, 1, b"\x01").end(),
    "bl-attr-deleted": Body().begin().blid(8, "host", "main").u32(9004).end(),
    "bl-update-result": Body().begin().u32(9004).u32(5).end(),
    "bl-channel-data": Body().begin().u32(100).end(),
}

for name, body in cases.items():
    print(name, body.hex())
