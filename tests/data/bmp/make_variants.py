#!/usr/bin/env python3
"""Writes the BMP variant fixtures (run from this folder):

pal2.bmp      2 bits per pixel with a 4-entry colour table, 7 x 3
rle24.bmp     OS/2 2.x header (64 bytes), compression 4 (RLE24), 6 x 4
rle24_twin.bmp  the same pixels stored uncompressed, as an independent
              decoder's reference for rle24.bmp
"""
import struct


def bmp(header_size, width, height, bit_count, compression, palette, data):
    offset = 14 + header_size + 4 * len(palette)
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bit_count, compression, len(data),
                       2835, 2835, len(palette), 0)
    info = info.ljust(header_size, b"\0")
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + table + data


def pal2():
    palette = [(200, 30, 40), (10, 220, 50), (60, 70, 250), (255, 255, 0)]
    rows = [[0, 1, 2, 3, 0, 1, 2], [3, 3, 2, 2, 1, 1, 0], [1, 0, 3, 2, 0, 0, 3]]  # top to bottom
    data = b""
    for row in reversed(rows):
        bits = 0
        for x, index in enumerate(row):
            bits |= index << (2 * (15 - x))
        data += struct.pack(">I", bits)  # 7 pixels of 2 bits fit one padded 32-bit row
    return bmp(40, 7, 3, 2, 0, palette, data)


RLE24_ROWS = [  # top to bottom, (r, g, b)
    [(255, 0, 0)] * 4 + [(0, 0, 255), (9, 8, 7)],
    [(1, 2, 3), (4, 5, 6), (7, 8, 9), (0, 255, 0), (0, 255, 0), (0, 255, 0)],
    [(20, 40, 60)] * 6,
    [(0, 0, 0)] * 6,  # left unwritten: its line ends at once
]


def pixel(rgb):
    r, g, b = rgb
    return bytes([b, g, r])


def rle24():
    rows = list(reversed(RLE24_ROWS))  # bottom row first
    data = b""
    # bottom row (all black): end of line at once
    data += b"\x00\x00"
    # row 2 from the bottom: one run of 6
    data += b"\x06" + pixel((20, 40, 60)) + b"\x00\x00"
    # next: a literal of 3 (9 bytes, padded to 10), then a run of 3
    data += b"\x00\x03" + b"".join(pixel(p) for p in RLE24_ROWS[1][:3]) + b"\x00"
    data += b"\x03" + pixel((0, 255, 0)) + b"\x00\x00"
    # top row: a run of 4, then a literal of 2 given as runs of 1, then end of bitmap
    data += b"\x04" + pixel((255, 0, 0)) + b"\x01" + pixel((0, 0, 255)) + b"\x01" + pixel((9, 8, 7))
    data += b"\x00\x01"
    return bmp(64, 6, 4, 24, 4, [], data)


def twin():
    data = b""
    for row in reversed(RLE24_ROWS):
        line = b"".join(pixel(p) for p in row)
        data += line.ljust((len(line) + 3) // 4 * 4, b"\0")
    return bmp(40, 6, 4, 24, 0, [], data)


if __name__ == "__main__":
    for name, make in (("pal2.bmp", pal2), ("rle24.bmp", rle24), ("rle24_twin.bmp", twin)):
        with open(name, "wb") as f:
            f.write(make())
