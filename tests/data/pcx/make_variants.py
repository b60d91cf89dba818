#!/usr/bin/env python3
"""Writes the PCX variant fixtures (run from this folder), each 5 x 3,
run-length coded:

cga2.pcx    1 plane of 2 bits: 4 colours from the header palette
ega3.pcx    3 planes of 1 bit: 8 colours from the header palette
rgba4.pcx   4 planes of 8 bits: red, green, blue and alpha lines
"""
import struct

WIDTH, HEIGHT = 5, 3
HEADER_PALETTE = [(0, 0, 0), (255, 0, 0), (0, 200, 0), (30, 60, 250), (255, 255, 0), (0, 255, 255),
                  (128, 0, 128), (250, 250, 250)] + [(16 * i, 16 * i, 16 * i) for i in range(8, 16)]
INDICES = [[0, 1, 2, 3, 4], [7, 6, 5, 4, 3], [2, 2, 1, 0, 7]]


def encode(line):
    out = b""
    i = 0
    while i < len(line):
        run = 1
        while i + run < len(line) and line[i + run] == line[i] and run < 63:
            run += 1
        if run > 1 or line[i] >= 0xC0:
            out += bytes([0xC0 | run, line[i]])
        else:
            out += bytes([line[i]])
        i += run
    return out


def header(bits, planes, bytes_per_line):
    palette = b"".join(bytes(c) for c in HEADER_PALETTE)
    h = struct.pack("<BBBBHHHHHH", 10, 5, 1, bits, 0, 0, WIDTH - 1, HEIGHT - 1, 96, 96) + palette
    h += b"\0" + bytes([planes]) + struct.pack("<HH", bytes_per_line, 1)
    return h.ljust(128, b"\0")


def cga2():
    data = b""
    for row in INDICES:
        bits = 0
        for x, index in enumerate(row):
            bits |= (index & 3) << (2 * (7 - x))
        data += encode(struct.pack(">H", bits))
    return header(2, 1, 2) + data


def ega3():
    data = b""
    for row in INDICES:
        for plane in range(3):
            bits = 0
            for x, index in enumerate(row):
                bits |= ((index >> plane) & 1) << (7 - x)
            data += encode(bytes([bits, 0]))
    return header(1, 3, 2) + data


def rgba4():
    data = b""
    for y, row in enumerate(INDICES):
        colours = [HEADER_PALETTE[i] for i in row]
        alpha = [255, 128, 0, 255, 64 * y]
        for channel in range(3):
            data += encode(bytes(c[channel] for c in colours) + b"\0")
        data += encode(bytes(alpha) + b"\0")
    return header(8, 4, 6) + data


if __name__ == "__main__":
    for name, make in (("cga2.pcx", cga2), ("ega3.pcx", ega3), ("rgba4.pcx", rgba4)):
        with open(name, "wb") as f:
            f.write(make())
