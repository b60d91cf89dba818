#!/usr/bin/env python3
"""Writes the forged-size files: tiny files whose headers declare huge images.

Each format gets two: <format>_20000.<ext> declares 20000 x 20000 pixels
(beyond the default limit of 256 megapixels) and <format>_16000.<ext>
declares 16000 x 16000 (within it), so that only the check that the file can
hold the image refuses it. Run from this folder: python3 make_forged.py
"""
import struct
import zlib


def png(side):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    ihdr = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    idat = zlib.compress(b"\0" * 64)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def jpeg(side):
    # Grey baseline: one DC code and one AC code of one bit each, so every
    # 0x00 byte of data is four blocks of mid grey.
    out = b"\xff\xd8"
    out += b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + b"\x01" * 64
    out += b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, side, side, 1) + b"\x01\x11\x00"
    counts = b"\x01" + b"\x00" * 15
    out += b"\xff\xc4" + struct.pack(">H", 2 + 1 + 16 + 1) + b"\x00" + counts + b"\x00"
    out += b"\xff\xc4" + struct.pack(">H", 2 + 1 + 16 + 1) + b"\x10" + counts + b"\x00"
    out += b"\xff\xda" + struct.pack(">HB", 8, 1) + b"\x01\x00" + b"\x00\x3f\x00"
    return out + b"\x00" * 64 + b"\xff\xd9"


def tiff(side):
    data = zlib.compress(b"\0" * 64)
    entries = [
        (256, 4, 1, side), (257, 4, 1, side), (258, 3, 1, 8), (259, 3, 1, 8),
        (262, 3, 1, 2), (273, 4, 1, 0), (277, 3, 1, 3), (278, 4, 1, side), (279, 4, 1, len(data)),
    ]
    ifd_size = 2 + 12 * len(entries) + 4
    data_offset = 8 + ifd_size
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = data_offset
        packed = struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, count) + packed
    return out + struct.pack("<I", 0) + data


def bmp_rle8(side):
    palette = b"".join(struct.pack("<BBBB", i, i, i, 0) for i in range(256))
    # Each row: a run of 255 pixels, then end of line.
    data = (b"\xff\x80" + b"\x00\x00") * 2 + b"\x00\x01"
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 8, 1, len(data), 2835, 2835, 256, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


def gif(side):
    out = b"GIF89a" + struct.pack("<HHBBB", side, side, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, side, side, 0)
    return out + b"\x02" + b"\x04\x84\x8f\xa9\xcb" + b"\x00\x3b"


def pcx(side):
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, side - 1, side - 1, 72, 72)
    header += b"\0" * 48 + b"\0" + bytes([3]) + struct.pack("<HH", side, 1)
    header = header.ljust(128, b"\0")
    return header + b"\xff\x00" * 50


def tga(side):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, side, side, 24, 0x20)
    return header + (b"\xff\x00\x00\x00") * 25


def pnm(side):
    return b"P6\n%d %d\n255\n" % (side, side) + b"\0" * 100


def j2k(side):
    # A one-tile grey code stream whose only packet is empty.
    siz = struct.pack(">HIIIIIIIIH", 0, side, side, 0, 0, side, side, 0, 0, 1) + b"\x07\x01\x01"
    cod = b"\x00" + b"\x00" + struct.pack(">H", 1) + b"\x00" + b"\x00" + b"\x04\x04\x00\x00"
    qcd = b"\x20" + b"\x40"
    tile = b"\x00"  # an empty packet
    sot_body = struct.pack(">HIBB", 0, 12 + 2 + len(tile), 0, 1)
    out = b"\xff\x4f"
    out += b"\xff\x51" + struct.pack(">H", 2 + len(siz)) + siz
    out += b"\xff\x52" + struct.pack(">H", 2 + len(cod)) + cod
    out += b"\xff\x5c" + struct.pack(">H", 2 + len(qcd)) + qcd
    out += b"\xff\x90" + struct.pack(">H", 10) + sot_body + b"\xff\x93" + tile
    return out + b"\xff\xd9"


def ico(side):
    dib = struct.pack("<IiiHHIIiiII", 40, side, 2 * side, 1, 32, 0, 0, 0, 0, 0, 0) + b"\0" * 64
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(dib), 22)
    return directory + dib


FORMATS = [("png", "png", png), ("jpeg", "jpg", jpeg), ("tiff", "tif", tiff), ("bmp_rle8", "bmp", bmp_rle8),
           ("gif", "gif", gif), ("jp2", "j2k", j2k), ("pcx", "pcx", pcx), ("tga", "tga", tga),
           ("pnm", "ppm", pnm), ("ico", "ico", ico)]

if __name__ == "__main__":
    for name, ext, make in FORMATS:
        for side in (20000, 16000):
            with open("%s_%d.%s" % (name, side, ext), "wb") as f:
                f.write(make(side))
