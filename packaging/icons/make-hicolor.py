#!/usr/bin/env python3
"""Draws the menu icon: the Lorimet light bulb on a transparent background.

Writes lorimet.svg and hicolor/NxN/lorimet.png for every size the desktop
asks for, beside this script (or into the folder given). The picture is a
list of shapes; the SVG is written from that list and the PNGs are painted
from it with antialiasing, so the two never drift apart. Standard library
only: python3 packaging/icons/make-hicolor.py
"""

import math
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
VIEW = 256.0  # the shapes are drawn on a 256 x 256 canvas

# The glass: a sphere and a neck narrowing down to the screw base.
GLASS_CENTRE, GLASS_RADIUS = (128.0, 102.0), 72.0
NECK = ((76.0, 132.0), (180.0, 132.0), (164.0, 182.0), (92.0, 182.0))
OUTLINE = 6.0
GLASS_STOPS = ((0.0, (255, 253, 226)), (0.45, (255, 232, 56)), (1.0, (246, 170, 20)))
GLASS_FOCUS = (116.0, 92.0)

RAY_ANGLES = (-90, -55, -125, -20, -160, 15, 165)
RAY_FROM, RAY_TO, RAY_WIDTH = GLASS_RADIUS + 16, GLASS_RADIUS + 40, 11.0


def ray_ends(angle):
    a = math.radians(angle)
    cx, cy = GLASS_CENTRE
    return ((cx + RAY_FROM * math.cos(a), cy + RAY_FROM * math.sin(a)),
            (cx + RAY_TO * math.cos(a), cy + RAY_TO * math.sin(a)))


# Each shape: (kind, geometry, paint). Paint is an RGBA tuple or "glass".
def shapes():
    out = []
    for angle in RAY_ANGLES:
        out.append(("line", (*ray_ends(angle), RAY_WIDTH), (255, 196, 40, 255)))
    out.append(("glass", OUTLINE, (128, 70, 8, 255)))
    out.append(("glass", 0.0, "glass"))
    out.append(("line", ((92.0, 82.0), (106.0, 62.0), 12.0), (255, 255, 255, 200)))
    for x in (112.0, 144.0):
        out.append(("line", ((x, 176.0), (x, 124.0), 6.0), (190, 110, 16, 255)))
    coil = ((112.0, 124.0), (118.0, 112.0), (124.0, 124.0), (130.0, 112.0),
            (136.0, 124.0), (142.0, 112.0), (144.0, 124.0))
    for a, b in zip(coil, coil[1:]):
        out.append(("line", (a, b, 5.0), (255, 255, 255, 255)))
    out.append(("rect", ((90.0, 178.0, 166.0, 226.0), 8.0), (170, 170, 164, 255)))
    for y in (188.0, 202.0, 216.0):
        out.append(("rect", ((90.0, y, 166.0, y + 6.0), 3.0), (100, 100, 96, 255)))
    out.append(("rect", ((98.0, 180.0, 106.0, 224.0), 3.0), (228, 228, 222, 255)))
    out.append(("rect", ((110.0, 222.0, 146.0, 240.0), 8.0), (56, 56, 54, 255)))
    return out


# --- Signed distances (negative inside), in canvas units -------------------

def dist_segment(p, a, b, width):
    px, py = p[0] - a[0], p[1] - a[1]
    bx, by = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, (px * bx + py * by) / (bx * bx + by * by)))
    return math.hypot(px - bx * t, py - by * t) - width / 2


def dist_rect(p, box, radius):
    x0, y0, x1, y1 = box
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    qx = abs(p[0] - cx) - (x1 - x0) / 2 + radius
    qy = abs(p[1] - cy) - (y1 - y0) / 2 + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def dist_polygon(p, points):
    d = float("inf")
    inside = False
    for i, a in enumerate(points):
        b = points[i - 1]
        d = min(d, dist_segment(p, a, b, 0.0))
        if (a[1] > p[1]) != (b[1] > p[1]):
            if p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0]:
                inside = not inside
    return -d if inside else d


def dist_glass(p, grow):
    sphere = math.hypot(p[0] - GLASS_CENTRE[0], p[1] - GLASS_CENTRE[1]) - GLASS_RADIUS
    return min(sphere, dist_polygon(p, NECK)) - grow


def distance(kind, geometry, p):
    if kind == "line":
        return dist_segment(p, *geometry)
    if kind == "rect":
        return dist_rect(p, *geometry)
    return dist_glass(p, geometry)


def glass_colour(p):
    t = min(1.0, math.hypot(p[0] - GLASS_FOCUS[0], p[1] - GLASS_FOCUS[1]) / (GLASS_RADIUS + 20))
    for (t0, c0), (t1, c1) in zip(GLASS_STOPS, GLASS_STOPS[1:]):
        if t <= t1:
            f = (t - t0) / (t1 - t0)
            return tuple(round(a + (b - a) * f) for a, b in zip(c0, c1)) + (255,)
    return GLASS_STOPS[-1][1] + (255,)


# --- Painting ---------------------------------------------------------------

def paint(size):
    """RGBA rows, straight (not premultiplied) alpha."""
    scale = VIEW / size
    items = shapes()
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            p = ((px + 0.5) * scale, (py + 0.5) * scale)
            r = g = b = a = 0.0  # premultiplied while compositing
            for kind, geometry, fill in items:
                cover = 0.5 - distance(kind, geometry, p) / scale
                if cover <= 0.0:
                    continue
                colour = glass_colour(p) if fill == "glass" else fill
                alpha = min(cover, 1.0) * colour[3] / 255
                r = colour[0] * alpha + r * (1 - alpha)
                g = colour[1] * alpha + g * (1 - alpha)
                b = colour[2] * alpha + b * (1 - alpha)
                a = alpha + a * (1 - alpha)
            if a > 0:
                row.append((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(rows):
    """An 8-bit RGBA PNG."""
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# --- The scalable icon --------------------------------------------------------

def num(v):
    return f"{v:g}"


def svg_paint(fill):
    if fill == "glass":
        return 'fill="url(#glass)"'
    r, g, b, a = fill
    opacity = "" if a == 255 else f' fill-opacity="{num(round(a / 255, 3))}"'
    return f'fill="#{r:02x}{g:02x}{b:02x}"{opacity}'


def svg_stroke(fill):
    r, g, b, a = fill
    opacity = "" if a == 255 else f' stroke-opacity="{num(round(a / 255, 3))}"'
    return f'stroke="#{r:02x}{g:02x}{b:02x}"{opacity}'


def svg():
    cx, cy = GLASS_CENTRE
    neck = " ".join(f"{num(x)},{num(y)}" for x, y in NECK)
    lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
             "  <title>Lorimet</title>",
             "  <defs>",
             f'    <radialGradient id="glass" gradientUnits="userSpaceOnUse" cx="{num(GLASS_FOCUS[0])}"'
             f' cy="{num(GLASS_FOCUS[1])}" r="{num(GLASS_RADIUS + 20)}">']
    for t, (r, g, b) in GLASS_STOPS:
        lines.append(f'      <stop offset="{num(t)}" stop-color="#{r:02x}{g:02x}{b:02x}"/>')
    lines += ["    </radialGradient>", "  </defs>"]
    for kind, geometry, fill in shapes():
        if kind == "line":
            (x0, y0), (x1, y1), width = geometry
            lines.append(f'  <line x1="{num(round(x0, 3))}" y1="{num(round(y0, 3))}" x2="{num(round(x1, 3))}"'
                         f' y2="{num(round(y1, 3))}" stroke-width="{num(width)}" stroke-linecap="round"'
                         f' {svg_stroke(fill)}/>')
        elif kind == "rect":
            (x0, y0, x1, y1), radius = geometry
            lines.append(f'  <rect x="{num(x0)}" y="{num(y0)}" width="{num(x1 - x0)}" height="{num(y1 - y0)}"'
                         f' rx="{num(radius)}" {svg_paint(fill)}/>')
        elif geometry > 0:
            # An outline grown by a stroke, so the fill drawn next covers its inner half.
            stroke = f'fill="none" stroke-width="{num(2 * geometry)}" {svg_stroke(fill)}'
            lines.append(f'  <circle cx="{num(cx)}" cy="{num(cy)}" r="{num(GLASS_RADIUS)}" {stroke}/>')
            lines.append(f'  <polygon points="{neck}" stroke-linejoin="round" {stroke}/>')
        else:
            lines.append(f'  <circle cx="{num(cx)}" cy="{num(cy)}" r="{num(GLASS_RADIUS)}" {svg_paint(fill)}/>')
            lines.append(f'  <polygon points="{neck}" {svg_paint(fill)}/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(out, "lorimet.svg"), "w", encoding="ascii", newline="\n") as f:
        f.write(svg())
    for size in SIZES:
        folder = os.path.join(out, "hicolor", f"{size}x{size}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "lorimet.png"), "wb") as f:
            f.write(png(paint(size)))


if __name__ == "__main__":
    main()
