#!/usr/bin/env python3
"""Draws the Dravix application icon and writes it in every size the program ships.

The mark is a rounded square in deep teal with a white stylised "D". Each size is drawn on its own
pixel grid from signed distances, so edges are antialiased at every size without supersampling.

Output, in desktop-icons/ beside this script's parent folder (or in the folder given as the first
argument): 32x32.png, 128x128.png, 128x128@2x.png (256 x 256), icon.png (512 x 512) and icon.ico
with seven images: 16, 24, 32, 48, 64 and 128 pixels as 32-bit device-independent bitmaps and 256
pixels as PNG. Only the standard library is used, so the script runs on any Python 3.
"""

import math
import os
import struct
import sys
import zlib

# Deep teal, a little lighter at the top than at the bottom.
TEAL_TOP = (0x12, 0x6E, 0x73)
TEAL_BOTTOM = (0x0A, 0x4C, 0x51)
WHITE = (0xFF, 0xFF, 0xFF)


def rounded_box_distance(px, py, cx, cy, half_w, half_h, radius):
    """Signed distance from a point to a rounded rectangle (negative inside)."""
    qx = abs(px - cx) - (half_w - radius)
    qy = abs(py - cy) - (half_h - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


def box_distance(px, py, x0, y0, x1, y1):
    """Signed distance from a point to an axis-aligned rectangle."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    return rounded_box_distance(px, py, cx, cy, (x1 - x0) / 2, (y1 - y0) / 2, 0.0)


def d_shape_distance(px, py, x0, xc, cy, h):
    """Signed distance to a solid "D": a stem from x0 to xc joined to a half disc of radius h.

    Right of xc the nearest edge is the bowl's arc; left of it, the stem's edges. The stem is
    measured as if it ran on far to the right, so the joint at xc leaves no seam inside the letter.
    """
    if px >= xc:
        return math.hypot(px - xc, py - cy) - h
    return box_distance(px, py, x0, cy - h, xc + 4 * h, cy + h)


def coverage(distance):
    """Share of a pixel covered by a shape, from the signed distance of the pixel's centre."""
    return min(max(0.5 - distance, 0.0), 1.0)


def draw(size):
    """Returns the icon at the given size as rows of (r, g, b, a) tuples, top row first."""
    s = float(size)
    margin = s * 0.04
    half = s / 2 - margin
    corner = s * 0.2
    # The letter: stem plus bowl, stroked by cutting a smaller D out of a larger one. The stroke
    # is kept at least about 1.6 pixels wide so the letter still reads at 16 pixels.
    h = s * 0.29
    stroke = max(h * 0.36, 1.6)
    width = h * 0.72 + h
    x0 = s / 2 - width / 2 + s * 0.015
    xc = x0 + h * 0.72
    cy = s / 2
    rows = []
    for y in range(size):
        py = y + 0.5
        t = y / max(size - 1, 1)
        bg = tuple(TEAL_TOP[i] + (TEAL_BOTTOM[i] - TEAL_TOP[i]) * t for i in range(3))
        row = []
        for x in range(size):
            px = x + 0.5
            square = coverage(rounded_box_distance(px, py, s / 2, s / 2, half, half, corner))
            if square <= 0.0:
                row.append((0, 0, 0, 0))
                continue
            outer = d_shape_distance(px, py, x0, xc, cy, h)
            inner = d_shape_distance(px, py, x0 + stroke, xc, cy, h - stroke)
            letter = coverage(max(outer, -inner))
            rgb = tuple(round(bg[i] + (WHITE[i] - bg[i]) * letter) for i in range(3))
            row.append(rgb + (round(255 * square),))
        rows.append(row)
    return rows


def png_bytes(rows):
    """Encodes rows of RGBA pixels as a PNG with 8 bits a channel."""
    height, width = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter type None
        for pixel in row:
            raw.extend(pixel)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def dib_bytes(rows):
    """Encodes rows of RGBA pixels as an icon's 32-bit bitmap: header, BGRA rows bottom-up, then
    the 1-bit AND mask (set where a pixel is fully transparent), rows padded to 4 bytes."""
    height, width = len(rows), len(rows[0])
    mask_stride = ((width + 31) // 32) * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            pixels.extend((b, g, r, a))
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask.extend(line)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def ico_bytes(images):
    """Packs (size, encoded bytes) pairs into an icon file, in the given order."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return out + entries + blobs


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "desktop-icons")
    os.makedirs(out_dir, exist_ok=True)
    drawn = {size: draw(size) for size in (16, 24, 32, 48, 64, 128, 256, 512)}
    png256 = png_bytes(drawn[256])
    files = {
        "32x32.png": png_bytes(drawn[32]),
        "128x128.png": png_bytes(drawn[128]),
        "128x128@2x.png": png256,
        "icon.png": png_bytes(drawn[512]),
        "icon.ico": ico_bytes([(n, dib_bytes(drawn[n])) for n in (16, 24, 32, 48, 64, 128)] +
                              [(256, png256)]),
    }
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
