#!/usr/bin/env python3
"""Regenerates assets/logo.png and assets/done.wav (committed; run by hand)."""
import math, struct, wave, zlib, os

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)

def png(path, w, h, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(data)

def logo():
    w = h = 96
    px = []
    for y in range(h):
        for x in range(w):
            # rounded square with a soft edge
            dx = max(abs(x - 47.5) - 34, 0); dy = max(abs(y - 47.5) - 34, 0)
            d = math.hypot(dx, dy) - 12
            a = max(0.0, min(1.0, 0.5 - d))
            t = (x + y) / (w + h)
            r, g, b = int(40 + 60 * t), int(90 + 120 * t), int(200 - 40 * t)
            # three ascending bars: a raster being built
            for i, (bx, top) in enumerate(((26, 56), (42, 40), (58, 24))):
                if bx <= x < bx + 12 and top <= y < 72:
                    r, g, b = 255, 255, 255
            px += [r, g, b, int(a * 255)]
    png(os.path.join(ASSETS, "logo.png"), w, h, px)

def chime():
    rate = 22050
    n = int(rate * 0.6)
    frames = bytearray()
    for i in range(n):
        t = i / rate
        v = 0.0
        for f, start in ((880.0, 0.0), (1318.5, 0.12)):
            if t >= start:
                s = t - start
                v += 0.35 * math.sin(2 * math.pi * f * s) * math.exp(-6 * s)
        frames += struct.pack("<h", int(max(-1, min(1, v)) * 32000))
    with wave.open(os.path.join(ASSETS, "done.wav"), "wb") as out:
        out.setnchannels(1); out.setsampwidth(2); out.setframerate(rate)
        out.writeframes(bytes(frames))

logo()
chime()
