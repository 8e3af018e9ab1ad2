#!/usr/bin/env python3
"""The bytes of the toolkit's wire messages, written from the message table
alone with struct, one "name hex" line per case, for the tests to compare."""
import struct

def u8(v): return struct.pack(">B", v)
def u16(v): return struct.pack(">H", v)
def u32(v): return struct.pack(">I", v)
def raw32(b): return b                      # four bytes as they stand
def bool_(v): return u8(1 if v else 0)
def string(s):
    b = s.encode("utf-8")
    return u16(len(b)) + b
def opaque(b): return u32(len(b)) + b
def wid(i, c): return string(i) + string(c)
def status(t, time, d): return u16(t) + u32(time) + string(d)
def login_info(long_form):
    out = string("@L 1 2") + u16(0x1000) + string("user1") + string("User One") + string("main")
    out += bool_(long_form)
    if long_form:
        out += string("host") + raw32(b"\x7f\x00\x00\x01") + string("extra")
    return out
def item(i, c, name=None):
    return bool_(name is not None) + wid(i, c) + (string(name) if name is not None else b"")
def header(t, ch, opt=0): return u16(t) + u16(opt) + u32(ch)

cases = {
    "handshake": header(0, 0) + u16(30) + u16(30) + u32(0) + u32(0) + u16(0x1000) + raw32(b"\x0a\x00\x00\x05")
        + u8(1) + u16(0) + u8(0) + opaque(b"myhost") + u8(1) + u8(2) + status(32, 0, ""),
    "handshake-token": header(0, 0) + u16(30) + u16(30) + u32(0) + u32(0) + u16(0x1000) + raw32(b"\x0a\x00\x00\x05")
        + u8(1) + u16(0) + u8(1) + string("@L 1 2") + opaque(b"TOK") + opaque(b"myhost") + u8(1) + u8(0)
        + status(32, 0, ""),
    "login": header(1, 7) + u16(0x1000) + string("alice") + opaque(b"\x01\x02") + u16(4) + string("main"),
    "login-ack": header(0x8001, 7) + login_info(True) + u16(1) + bool_(True) + u32(1) + item("bob", "main", "Bob")
        + status(32, 5, "here") + string("srv") + opaque(b"tk") + u32(3600) + u32(0),
    "create-channel": header(2, 7) + u32(0) + u32(0x101) + wid("bob", "main") + u32(0x11) + u32(2) + u32(3) + u32(0)
        + opaque(b"hi") + bool_(True) + login_info(True) + u16(0) + u32(0) + bool_(False) + opaque(b"") + u8(7),
    "destroy-channel": header(3, 0x101) + u32(0x80000200) + opaque(b"bye"),
    "send-on-channel": header(4, 0x101, 0x4000) + u16(9) + opaque(b"payload"),
    "multi-send": header(5, 7) + u32(2) + u32(0x101) + u32(0x102) + u16(9) + opaque(b"all"),
    "accept-channel": header(6, 0x101) + u32(0x11) + u32(2) + u32(3) + opaque(b"") + bool_(False) + u16(0)
        + u32(0) + bool_(False) + opaque(b"") + u8(5),
    "send-to": header(7, 7) + u32(42) + wid("bob", "main") + u32(0x11) + u32(1) + u32(1) + u16(3) + opaque(b"x")
        + bool_(False),
    "send-to-denied": header(8, 7) + u32(42) + wid("bob", "main") + u32(0x80000001) + bool_(False),
    "set-status": header(9, 7) + status(0x40, 100, "busy"),
    "set-privacy-mode": header(10, 7) + u16(2),
    "set-privacy-list": header(11, 7) + bool_(False) + u32(1) + item("bob", "main", "Bob"),
    "set-privacy-list-changes": header(11, 7) + bool_(True) + u32(0) + u32(1) + item("eve", "main", "Eve") + u32(0),
    "set-privacy-denied": header(12, 7) + u32(5),
    "sense-service": header(17, 7) + u32(0x11),
    "redirect-channel": header(20, 0x101) + wid("carol", "main") + opaque(b"r") + u16(0) + bool_(True),
    "login-continue": header(22, 7),
    "auth-passed": header(24, 7) + string("home.example") + string(""),
    "admin-msg": header(25, 7) + string("maintenance at noon"),
    "query-communities": header(26, 7),
    "set-user-name": header(30, 7) + string("Alice A."),
    "set-user-name-denied": header(31, 7) + u32(9),
    "multicast": header(34, 7) + bool_(False) + u16(0x55) + opaque(b"m") + u32(1) + string("@C 0"),
    "encrypt-request": header(35, 0x101) + u16(0),
    "encrypt-response": header(36, 0x101) + u16(0),
}
for name, data in cases.items():
    print(name, data.hex())
