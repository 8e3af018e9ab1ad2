#!/usr/bin/env python3
"""Logs in to the community server from the wire protocol's description
alone, with struct, pow and pycryptodome's ARC2: frames, HANDSHAKE,
HANDSHAKE_ACK, the key agreement, the password under 128-bit RC2, LOGIN,
LOGIN_ACK (its token opened with the agreed key) and the logout.

    community_login.py HOST PORT USER PASSWORD PRIME_HEX CHAIN_HEX

Prints "logged in LOGIN_ID token N" and "logged out", or why it could not."""
import os
import socket
import struct
import sys

from Cryptodome.Cipher import ARC2


def u16(v): return struct.pack(">H", v)
def u32(v): return struct.pack(">I", v)
def string(b): return u16(len(b)) + b
def opaque(b): return u32(len(b)) + b
def header(msg_type, channel): return struct.pack(">HHI", msg_type, 0, channel)


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("message cut short")
        out = self.data[self.at:self.at + n]
        self.at += n
        return out

    def u8(self): return self.take(1)[0]
    def u16(self): return struct.unpack(">H", self.take(2))[0]
    def u32(self): return struct.unpack(">I", self.take(4))[0]
    def string(self): return self.take(self.u16())
    def opaque(self): return self.take(self.u32())


def send_frame(s, message):
    s.sendall(u32(len(message)) + message)


def receive_exactly(s, n):
    out = b""
    while len(out) < n:
        part = s.recv(n - len(out))
        if not part:
            raise EOFError("the server closed the connection")
        out += part
    return out


def receive_frame(s):
    first = receive_exactly(s, 1)
    while first == b"\x80":   # keep-alive bytes between frames
        first = receive_exactly(s, 1)
    length = struct.unpack(">I", first + receive_exactly(s, 3))[0]
    return receive_exactly(s, length)


def rc2(key, chain):
    return ARC2.new(key, ARC2.MODE_CBC, iv=chain, effective_keylen=1024)


def padded(data):
    n = 8 - len(data) % 8
    return data + bytes([n]) * n


def main():
    host, port, user, password, prime_hex, chain_hex = sys.argv[1:7]
    prime = int(prime_hex.rstrip("h"), 16)
    chain = bytes.fromhex(chain_hex)
    s = socket.create_connection((host, int(port)), timeout=20)

    status = u16(32) + u32(0) + string(b"")
    handshake = (header(0, 0) + u16(30) + u16(30) + u32(0) + u32(0) + u16(0x1000) + socket.inet_aton("127.0.0.1")
                 + b"\x01" + u16(0) + b"\x00" + opaque(b"pyclient") + b"\x01" + b"\x00" + status)
    send_frame(s, handshake)

    ack = Reader(receive_frame(s))
    msg_type, _options, _channel = struct.unpack(">HHI", ack.take(8))
    if msg_type != 0x8000:
        sys.exit("no HANDSHAKE_ACK but type %x" % msg_type)
    major, minor = ack.u16(), ack.u16()
    ack.take(4)   # our address as the server saw it
    if major != 30 or minor < 26:
        sys.exit("server version %d.%d" % (major, minor))
    server_value = ack.u32()
    server_key = int.from_bytes(ack.opaque(), "big")

    private = int.from_bytes(os.urandom(65), "big")
    public = pow(3, private, prime).to_bytes(65, "big")
    secret = pow(server_key, private, prime).to_bytes(65, "big")
    key = secret[-16:]
    sealed = rc2(key, chain).encrypt(padded(u32(server_value) + string(password.encode())))
    auth_data = u16(1) + opaque(public) + opaque(sealed)
    login = header(1, 0) + u16(0x1000) + string(user.encode()) + opaque(auth_data) + u16(4) + string(b"main")
    send_frame(s, login)

    answer = Reader(receive_frame(s))
    msg_type, _options, _channel = struct.unpack(">HHI", answer.take(8))
    if msg_type == 3:
        sys.exit("login refused, reason %x" % answer.u32())
    if msg_type != 0x8001:
        sys.exit("no LOGIN_ACK but type %x" % msg_type)
    login_id = answer.string()
    answer.u16()
    user_id, _name, _community = answer.string(), answer.string(), answer.string()
    if answer.u8():
        answer.string(), answer.take(4), answer.string()
    answer.u16()                      # privacy type
    answer.u8()                       # exclude
    for _ in range(answer.u32()):     # privacy list items
        if answer.u8():
            answer.string(), answer.string(), answer.string()
        else:
            answer.string(), answer.string()
    answer.u16(), answer.u32(), answer.string()   # own status
    answer.string()
    token = rc2(key, chain).decrypt(answer.opaque())
    token = token[:-token[-1]]
    lifetime = answer.u32()
    if user_id != user.encode() or lifetime == 0:
        sys.exit("unexpected login info")
    print("logged in %s token %d" % (login_id.decode(), len(token)))

    send_frame(s, header(3, 0) + u32(0) + opaque(b""))
    try:
        while receive_frame(s):
            pass
    except EOFError:
        print("logged out")


if __name__ == "__main__":
    main()
