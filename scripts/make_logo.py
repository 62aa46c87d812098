#!/usr/bin/env python3
"""Draws the Caxora logo (a blue rounded tile with a white "C" and a cart dot) as a
transparent 256x256 PNG, using only the standard library."""
import math, struct, sys, zlib

SIZE, SS = 256, 4  # output size, supersampling factor


def inside_rounded(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def sample(x, y):
    """RGBA (0..1) of one sub-pixel."""
    if not inside_rounded(x, y, 8, 8, 248, 248, 56):
        return (0, 0, 0, 0)
    t = (x + y) / 512.0
    top, bottom = (0x5B, 0xA0, 0xE8), (0x2F, 0x6F, 0xB8)
    col = tuple((a + (b - a) * t) / 255.0 for a, b in zip(top, bottom))
    dx, dy = x - 128, y - 124
    d = math.hypot(dx, dy)
    ang = math.degrees(math.atan2(dy, dx))
    # The "C": a thick ring open towards the right.
    if 52 <= d <= 80 and not (-40 <= ang <= 40):
        return (1, 1, 1, 1)
    # Two wheels under the opening, like a small cart.
    for wx in (118, 158):
        if math.hypot(x - wx, y - 206) <= 11:
            return (1, 1, 1, 1)
    # A bar from the ring's lower tip to the right: the cart's base.
    if 196 >= x >= 100 and 178 <= y <= 190:
        return (1, 1, 1, 1)
    return col + (1,)


def main(path):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            acc = [0.0] * 4
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b, a = sample(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    acc[0] += r * a; acc[1] += g * a; acc[2] += b * a; acc[3] += a
            n = SS * SS
            a = acc[3] / n
            if a > 0:
                rgb = [int(round(255 * c / acc[3])) for c in acc[:3]]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [int(round(255 * a))])
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", raw) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "app/assets/logo_sin_fondo.png")
