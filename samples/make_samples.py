#!/usr/bin/env python3
"""Writes the sample label (label-4x6.pdf: photo, text, colour swatches, barcode) and the
sample picture (picture.png). Only the standard library is used, so the files can be made
again anywhere: python3 make_samples.py [OUTPUT_DIR]"""

import math
import struct
import sys
import zlib
from pathlib import Path

# Interleaved 2 of 5: narrow (n) and wide (w) elements of each digit.
ITF_DIGITS = ["nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw", "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"]


def photo_pixels(width, height):
    """A small landscape: sky gradient, a sun, two hills and a lake."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            t = y / height
            r, g, b = int(90 + 120 * t), int(150 + 80 * t), int(235 - 40 * t)
            if (x - 0.72 * width) ** 2 + (y - 0.3 * height) ** 2 < (0.12 * height) ** 2:
                r, g, b = 255, 205, 40
            hill = 0.62 * height + 0.12 * height * math.sin(x / width * 5.0)
            if y > hill:
                r, g, b = 40, int(140 - 50 * (y - hill) / height), 50
            if y > 0.85 * height:
                r, g, b = 30, 90, int(170 + 60 * ((x + y) % 7) / 7)
            row += bytes((r, g, b))
        rows.append(bytes(row))
    return rows


def itf_bars(digits, module):
    """(x, width) of each bar of an Interleaved 2 of 5 code, start and stop included."""
    wide = 2.5 * module
    elems = "nnnn"
    for a, b in zip(digits[0::2], digits[1::2]):
        for bar, space in zip(ITF_DIGITS[int(a)], ITF_DIGITS[int(b)]):
            elems += bar + space
    elems += "wnn"
    x, bars = 0.0, []
    for i, e in enumerate(elems):
        w = wide if e == "w" else module
        if i % 2 == 0:
            bars.append((x, w))
        x += w
    return bars, x


def label_content(photo_w, photo_h):
    ops = ["q 1 w 0 0 0 RG 6 6 276 420 re S Q"]
    ops.append(f"q 252 0 0 162 18 246 cm /Photo Do Q")
    ops.append("BT /F2 22 Tf 18 214 Td (BRIGHTLANE) Tj ET")
    ops.append("BT /F1 11 Tf 18 196 Td (Ship to: Harbour Street 12, Dock 4) Tj ET")
    ops.append("BT /F1 11 Tf 18 182 Td (Order 2026-0042   Weight 1.8 kg) Tj ET")
    swatches = [(1, 0, 0), (0, 0.6, 0.2), (0, 0, 1), (0, 1, 1), (1, 0, 1), (1, 1, 0), (0, 0, 0)]
    for i, (r, g, b) in enumerate(swatches):
        ops.append(f"{r} {g} {b} rg {18 + i * 36} 140 30 30 re f")
    digits = "04012345678905"
    bars, total = itf_bars(digits, 1.4)
    x0 = (288 - total) / 2
    ops.append("0 0 0 rg")
    for x, w in bars:
        ops.append(f"{x0 + x:.2f} 40 {w:.2f} 84 re f")
    ops.append(f"BT /F1 10 Tf {x0 + total / 2 - 40:.1f} 26 Td ({digits}) Tj ET")
    return "\n".join(ops).encode()


def write_pdf(path):
    pw, ph = 192, 124
    image = zlib.compress(b"".join(photo_pixels(pw, ph)), 9)
    content = zlib.compress(label_content(pw, ph), 9)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288 432] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R /F2 6 0 R >> /XObject << /Photo 7 0 R >> >> >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
        b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % (pw, ph, len(image))
        + image + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    path.write_bytes(bytes(out))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path):
    """A 240 x 160 picture with a transparent corner, to show compositing over paper."""
    w, h = 240, 160
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            r, g, b = int(255 * x / w), int(255 * y / h), int(255 * (1 - x / w))
            if (x - 120) ** 2 + (y - 80) ** 2 < 45 ** 2:
                r, g, b = 250, 250, 250 - int(200 * y / h)
            a = 0 if x + y < 30 else 255
            raw += bytes((r, g, b, a))
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
    data += png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b"")
    path.write_bytes(data)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    write_pdf(out / "label-4x6.pdf")
    write_png(out / "picture.png")


if __name__ == "__main__":
    main()
