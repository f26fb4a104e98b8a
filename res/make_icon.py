#!/usr/bin/env python3
"""Writes res/kelvory.ico: icon group 128, 32x32 and 16x16 images in 16 colours,
and for the desktop's icon theme the same picture as kelvory-<size>.png at 16, 32,
48, 64, 128 and 256 pixels (each a whole multiple of the 16 or 32 pixel drawing,
so every pixel stays square) and as kelvory.svg, one square a pixel.

The picture: a grey drive with a green activity light and a yellow bolt, drawn
from the character maps below (one character a pixel, '.' transparent).
Run it from the repository root: python3 res/make_icon.py
"""
import struct
import zlib
from pathlib import Path

# The 16-colour Windows palette, as (R, G, B); stored as B, G, R, 0.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
COLOURS = {"k": 0, "g": 8, "s": 7, "w": 15, "G": 10, "y": 11}

ICON_32 = """
................................
................................
................................
................................
................................
..............yy................
.............yyk................
............yyk.................
...........yyk..................
..........yyyyyyy...............
.........yyyyyyyk...............
..............yyk...............
.............yyk................
............yyk.................
...........yyk..................
..kkkkkkkkkyykkkkkkkkkkkkkkkkk..
..kwwwwwwwwwwwwwwwwwwwwwwwwwsk..
..kwssssssssssssssssssssssssgk..
..kwssssssssssssssssssssssssgk..
..kwssggggggggggggggggggssssgk..
..kwssgkkkkkkkkkkkkkkkkgssssgk..
..kwssggggggggggggggggggssssgk..
..kwssssssssssssssssssssssssgk..
..kwssssssssssssssssssssGGssgk..
..kwssssssssssssssssssssGGssgk..
..kwssssssssssssssssssssssssgk..
..ksgggggggggggggggggggggggggk..
..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..
................................
................................
................................
................................
"""

ICON_16 = """
.......y........
......yk........
.....yk.........
....yyyyk.......
.......yk.......
......yk........
.kkkkkykkkkkkkk.
.kwwwwwwwwwwwwk.
.kwssssssssssgk.
.kwsgggggggssgk.
.kwssssssssssgk.
.kwssssssssGGgk.
.ksgggggggggggk.
.kkkkkkkkkkkkkk.
................
................
"""


def rows_of(art, size):
    rows = [line for line in art.strip("\n").split("\n")]
    assert len(rows) == size and all(len(r) == size for r in rows), size
    return rows


def image(art, size):
    rows = rows_of(art, size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    xor = b""
    mask = b""
    for row in reversed(rows):  # bottom-up
        pixels = [COLOURS.get(c, 0) for c in row]
        packed = bytes((pixels[i] << 4) | pixels[i + 1] for i in range(0, size, 2))
        xor += packed + b"\0" * ((4 - len(packed) % 4) % 4)
        bits = 0
        mask_row = b""
        for i, c in enumerate(row):
            bits = (bits << 1) | (1 if c == "." else 0)
            if i % 8 == 7:
                mask_row += bytes([bits])
                bits = 0
        mask += mask_row + b"\0" * ((4 - len(mask_row) % 4) % 4)
    return header + palette + xor + mask


def png(art, size, scale=1):
    raw = b""
    for row in rows_of(art, size):
        line = b"\0"  # no filter
        for c in row:
            r, g, b = PALETTE[COLOURS.get(c, 0)]
            line += bytes([r, g, b, 0 if c == "." else 255]) * scale
        raw += line * scale
    size *= scale

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def svg(art, size):
    """The drawing as squares, a run of same-coloured pixels in a row to a rect."""
    rects = []
    for y, row in enumerate(rows_of(art, size)):
        x = 0
        while x < size:
            c = row[x]
            run = 1
            while x + run < size and row[x + run] == c:
                run += 1
            if c != ".":
                r, g, b = PALETTE[COLOURS[c]]
                rects.append(f'<rect x="{x}" y="{y}" width="{run}" height="1" fill="#{r:02x}{g:02x}{b:02x}"/>')
            x += run
    body = "\n  ".join(rects)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}" '
            f'shape-rendering="crispEdges">\n  {body}\n</svg>\n')


# Theme sizes: (size, drawing, drawing size, scale)
THEME_SIZES = [(16, ICON_16, 16, 1), (32, ICON_32, 32, 1), (48, ICON_16, 16, 3), (64, ICON_32, 32, 2),
               (128, ICON_32, 32, 4), (256, ICON_32, 32, 8)]


def main():
    images = [(32, image(ICON_32, 32)), (16, image(ICON_16, 16))]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out = Path(__file__).with_name("kelvory.ico")
    out.write_bytes(directory + entries + b"".join(data for _, data in images))
    print(f"wrote {out}")
    for size, art, drawn, scale in THEME_SIZES:
        picture = out.with_name(f"kelvory-{size}.png")
        picture.write_bytes(png(art, drawn, scale))
        print(f"wrote {picture}")
    vector = out.with_name("kelvory.svg")
    vector.write_text(svg(ICON_32, 32))
    print(f"wrote {vector}")


if __name__ == "__main__":
    main()
