#!/usr/bin/env python3
"""Checks a report's chart as a reader meets it: parsed as XML, its marks where
the run put them, and rendered by a real SVG renderer into a picture that is not
blank, whose words, where the renderer put them, stand on the page, clear of
each other and of every plotted line.

chart_check.py SVG [--writes N] [--reads N] [--stall-pass P] [--kernel TEXT]
               [--failure-pass P] [--png OUT]
"""
import argparse
import copy
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"
SERIES = ("write", "read", "write-rate", "read-rate")  # the plotted lines' classes
SHAPES = {SVG + t for t in ("rect", "line", "path", "polyline", "polygon", "circle", "ellipse")}


def classed(root, cls):
    return [e for e in root.iter() if e.get("class") == cls]


def title(element):
    t = element.find(SVG + "title")
    return t.text if t is not None else ""


def png_pixels(path):
    """The RGB or RGBA rows of an 8-bit, non-interlaced PNG, as rsvg-convert writes it."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height, bpp = 8, b"", 0, 0, 4
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows = zlib.decompress(idat), width * bpp, []
    prev = bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def render(root, png):
    """The PNG rsvg-convert makes of `root`, on a transparent page."""
    fd, path = tempfile.mkstemp(suffix=".svg")
    with os.fdopen(fd, "wb") as f:
        f.write(ET.tostring(root))
    try:
        subprocess.run(["rsvg-convert", "-o", png, path], check=True)
    finally:
        os.unlink(path)
    return png_pixels(png)


def without(root, drop):
    """A copy of `root` without the elements `drop(element)` chooses."""
    root = copy.deepcopy(root)
    for parent in list(root.iter()):
        for child in list(parent):
            if drop(child):
                parent.remove(child)
    return root


def words(text):
    return "".join(text.itertext()).strip()


def word_boxes(root, png):
    """Each <text> with words, and the box its ink has on the page as rendered:
    every text drawn alone on the page in a colour of its own, the shapes left
    out."""
    page = without(root, lambda e: e.tag in SHAPES)
    texts = [t for t in page.iter(SVG + "text") if words(t)]
    for i, t in enumerate(texts):
        colour = "#%02x%02x%02x" % (16 * (i // 256 % 16), 16 * (i // 16 % 16), 16 * (i % 16))
        t.set("style", "fill:%s;fill-opacity:1;opacity:1" % colour)
    width, height, bpp, rows = render(page, png)
    assert bpp == 4, "no alpha in the render"
    boxes = {}
    for y, row in enumerate(rows):
        for x in range(width):
            if row[4 * x + 3] < 160:  # an edge's blend: its colour is not sure
                continue
            r, g, b = (round(row[4 * x + k] / 16) for k in range(3))
            i = r * 256 + g * 16 + b
            if i < len(texts):
                x0, y0, x1, y1 = boxes.get(i, (x, y, x, y))
                boxes[i] = (min(x0, x), min(y0, y), max(x1, x), max(y1, y))
    return width, height, [(words(t), boxes.get(i)) for i, t in enumerate(texts)]


def check_layout(root, png):
    """No words cut off by the page's edge, over other words, or over a plotted line."""
    width, height, boxes = word_boxes(root, png)
    for text, box in boxes:
        assert box is not None, ("words that drew nothing", text)
        x0, y0, x1, y1 = box
        assert x0 >= 2 and y0 >= 2 and x1 < width - 2 and y1 < height - 2, ("words at the page's edge", text, box)
    for i, (a, p) in enumerate(boxes):
        for b, q in boxes[i + 1:]:
            apart = p[2] < q[0] or q[2] < p[0] or p[3] < q[1] or q[3] < p[1]
            assert apart, ("words over words", a, p, b, q)
    lines = without(root, lambda e: e.tag == SVG + "text" or (e.tag in SHAPES and e.get("class") not in SERIES))
    _, _, bpp, rows = render(lines, png)
    for text, (x0, y0, x1, y1) in boxes:
        for y in range(y0, y1 + 1):
            row = rows[y]
            for x in range(x0, x1 + 1):
                assert row[bpp * x + 3] < 48, ("words over a plotted line", text, (x0, y0, x1, y1), (x, y))
    return len(boxes)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("svg")
    ap.add_argument("--writes", type=int)
    ap.add_argument("--reads", type=int)
    ap.add_argument("--stall-pass")
    ap.add_argument("--kernel")
    ap.add_argument("--failure-pass")
    ap.add_argument("--png", default="/tmp/kelvory-chart-check.png")
    args = ap.parse_args()

    root = ET.parse(args.svg).getroot()  # raises on anything not well-formed
    for kind, expected in (("write", args.writes), ("read", args.reads)):
        if expected is None:
            continue
        lines = classed(root, kind)
        assert len(lines) == 1 and lines[0].get("data-passes") == str(expected), (kind, [l.attrib.get("data-passes") for l in lines])
        assert lines[0].get("d").count("H") == expected, kind  # a level a pass
    if args.stall_pass is not None:
        stalls = classed(root, "stall")
        assert [s.get("data-pass") for s in stalls] == [args.stall_pass], [s.get("data-pass") for s in stalls]
    if args.kernel is not None:
        titles = [title(k) for k in classed(root, "kernel")]
        assert any(args.kernel in t for t in titles), titles
    failures = classed(root, "failure")
    if args.failure_pass is not None:
        assert [f.get("data-pass") for f in failures] == [args.failure_pass], [f.get("data-pass") for f in failures]
        assert title(failures[0]).startswith("FAILED at pass " + args.failure_pass + ": "), title(failures[0])
    else:
        assert not failures, "a failure where none was"

    placed = check_layout(root, args.png)
    subprocess.run(["rsvg-convert", "--background-color=white", "-o", args.png, args.svg], check=True)
    width, height, bpp, rows = png_pixels(args.png)
    assert width >= 900, width
    if classed(root, "axes"):  # a plot; a test that timed nothing has its header and reason alone
        assert height >= 500, height
    # Ink: the axes, both series, the words. A blank page has next to none.
    dark = sum(1 for row in rows for i in range(0, len(row), bpp) if sum(row[i:i + 3]) < 3 * 160)
    assert dark > width * height // 200, ("next to no ink", dark)
    print("chart ok: %dx%d, %d dark pixels, %d texts clear of each other and the lines" % (width, height, dark, placed))


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print("chart_check: %r" % (e,), file=sys.stderr)
        sys.exit(1)
