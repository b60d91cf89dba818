#!/usr/bin/env python3
"""Writes the floating-point and odd-depth TIFF fixtures (run from this
folder): uncompressed little-endian strips, 4 x 2 pixels each.

float<bits>_<grey|rgb>.tif   IEEE floating-point samples of 16, 24 (1-7-16,
                             bias 63) or 32 bits; values outside 0..1 test
                             the clamping
uint<bits>_<grey|rgb>.tif    unsigned samples of an odd depth
"""
import struct

WIDTH, HEIGHT = 4, 2
GREY = [0.0, 0.25, 0.5, 1.0, -0.5, 2.0, 0.75, 0.1]
RGB = [(1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0), (0.5, 0.5, 0.5),
       (0.2, 0.4, 0.6), (-1.0, 3.0, 0.9), (0.05, 0.95, 0.333), (0.0, 0.0, 0.0)]


def half(v):
    return struct.unpack("<H", struct.pack("<e", v))[0]


def fp24(v):
    # 1 sign bit, 7 exponent bits (bias 63), 16 mantissa bits.
    if v == 0.0:
        return 0
    sign = 0x800000 if v < 0 else 0
    v = abs(v)
    exponent = 0
    while v >= 2.0:
        v /= 2.0
        exponent += 1
    while v < 1.0:
        v *= 2.0
        exponent -= 1
    mantissa = int(round((v - 1.0) * 65536))
    if mantissa == 65536:
        mantissa = 0
        exponent += 1
    return sign | ((exponent + 63) << 16) | mantissa


def float_bytes(v, bits):
    if bits == 16:
        return struct.pack("<H", half(v))
    if bits == 24:
        return struct.pack("<I", fp24(v))[:3]
    return struct.pack("<f", v)


def pack_bits(values, bits):
    acc, count, out = 0, 0, bytearray()
    for v in values:
        acc = (acc << bits) | v
        count += bits
        while count >= 8:
            count -= 8
            out.append((acc >> count) & 0xFF)
    if count:
        out.append((acc << (8 - count)) & 0xFF)
    return bytes(out)


def tiff(bits, samples, sample_format, data):
    photometric = 2 if samples == 3 else 1
    entries = [(256, 3, 1, WIDTH), (257, 3, 1, HEIGHT), (258, 3, samples, bits), (259, 3, 1, 1),
               (262, 3, 1, photometric), (273, 4, 1, 0), (277, 3, 1, samples), (278, 3, 1, HEIGHT),
               (279, 4, 1, len(data)), (339, 3, samples, sample_format)]
    ifd_size = 2 + 12 * len(entries) + 4
    extra = b""
    extra_base = 8 + ifd_size
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    fixups = []
    for tag, kind, count, value in entries:
        if count > 2:  # three shorts live outside the entry
            offset = extra_base + len(extra)
            extra += struct.pack("<" + "H" * count, *([value] * count))
            out += struct.pack("<HHII", tag, kind, count, offset)
        elif tag == 273:
            fixups.append(len(out) + 8)
            out += struct.pack("<HHII", tag, kind, count, 0)
        else:
            out += struct.pack("<HHIHH", tag, kind, count, value, 0) if kind == 3 else \
                   struct.pack("<HHII", tag, kind, count, value)
    out += struct.pack("<I", 0) + extra
    data_offset = len(out)
    out = bytearray(out)
    for at in fixups:
        out[at:at + 4] = struct.pack("<I", data_offset)
    return bytes(out) + data


def float_image(bits, rgb):
    values = [c for p in RGB for c in p] if rgb else GREY
    data = b""
    per_row = WIDTH * (3 if rgb else 1)
    for y in range(HEIGHT):
        data += b"".join(float_bytes(v, bits) for v in values[y * per_row:(y + 1) * per_row])
    return tiff(bits, 3 if rgb else 1, 3, data)


def uint_image(bits, rgb):
    top = (1 << bits) - 1
    samples = 3 if rgb else 1
    data = b""
    for y in range(HEIGHT):
        row = [(x * 5 + y * 3 + s * 7) * top // 23 % (top + 1) for x in range(WIDTH) for s in range(samples)]
        row[0] = top  # a full sample in every row
        # 24-bit samples are whole bytes, stored in the file's byte order.
        data += b"".join(struct.pack("<I", v)[:3] for v in row) if bits == 24 else pack_bits(row, bits)
    return tiff(bits, samples, 1, data)


if __name__ == "__main__":
    for bits in (16, 24, 32):
        for rgb in (False, True):
            with open("float%d_%s.tif" % (bits, "rgb" if rgb else "grey"), "wb") as f:
                f.write(float_image(bits, rgb))
    for bits, rgb in ((1, True), (3, False), (5, True), (6, False), (12, False), (10, True)):
        with open("uint%d_%s.tif" % (bits, "rgb" if rgb else "grey"), "wb") as f:
            f.write(uint_image(bits, rgb))
