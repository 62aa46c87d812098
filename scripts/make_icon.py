#!/usr/bin/env python3
"""Draws the Caxora logo at the icon sizes of a Windows program and writes them, PNG-compressed,
into one .ico file (host/win/tendexa.ico), using only the standard library. With --hicolor DIR it
writes the sizes of the Linux desktop's icon theme instead, as DIR/caxora-NN.png."""
import os, struct, sys, zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_logo import sample, SIZE  # noqa: E402

SIZES = (16, 24, 32, 48, 64, 256)


def png(size, ss=4):
    scale = SIZE / size
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0.0] * 4
            for sy in range(ss):
                for sx in range(ss):
                    r, g, b, a = sample((px + (sx + 0.5) / ss) * scale, (py + (sy + 0.5) / ss) * scale)
                    acc[0] += r * a; acc[1] += g * a; acc[2] += b * a; acc[3] += a
            a = acc[3] / (ss * ss)
            rgb = [int(round(255 * c / acc[3])) for c in acc[:3]] if a > 0 else [0, 0, 0]
            row += bytes(rgb + [int(round(255 * a))])
        rows.append(bytes(row))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main(path):
    images = [png(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256)


def hicolor(folder):
    os.makedirs(folder, exist_ok=True)
    for size in HICOLOR_SIZES:
        with open(os.path.join(folder, "caxora-%d.png" % size), "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--hicolor":
        hicolor(sys.argv[2])
    else:
        main(sys.argv[1] if len(sys.argv) > 1 else "host/win/tendexa.ico")
