#!/usr/bin/env python3
"""Draws the images of the buttons and menus of the UI folder (and the tests' sample images).

Stretchable images carry guide pixels: the first two pixels of the top row and of the left column whose
red, green and blue are 0 mark where the stretching middle starts and ends; everything else in that row
and column is transparent. Run from the repository's root: python3 tools/ui_images.py
"""
import math
import os
import struct
import zlib


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = b''.join(b'\x00' + b''.join(struct.pack('BBBB', *p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(png)


def canvas(width, height, fill=(0, 0, 0, 0)):
    return [[fill for _ in range(width)] for _ in range(height)]


def blend(dst, src):
    sr, sg, sb, sa = src
    dr, dg, db, da = dst
    a = sa / 255.0
    out_a = a + da / 255.0 * (1 - a)
    if out_a == 0:
        return (0, 0, 0, 0)
    mix = lambda s, d: int(round((s * a + d * da / 255.0 * (1 - a)) / out_a))
    return (mix(sr, dr), mix(sg, dg), mix(sb, db), int(round(out_a * 255)))


def plot(img, x, y, colour, coverage=1.0):
    if 0 <= y < len(img) and 0 <= x < len(img[0]) and coverage > 0:
        r, g, b, a = colour
        img[y][x] = blend(img[y][x], (r, g, b, int(a * min(1.0, coverage))))


def fill_rect(img, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            plot(img, x, y, colour)


def line(img, x0, y0, x1, y1, colour, width=1.5):
    """An antialiased thick line by distance to the segment."""
    minx, maxx = int(min(x0, x1) - width - 1), int(max(x0, x1) + width + 1)
    miny, maxy = int(min(y0, y1) - width - 1), int(max(y0, y1) + width + 1)
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9
    for y in range(miny, maxy + 1):
        for x in range(minx, maxx + 1):
            px, py = x + 0.5, y + 0.5
            t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
            d = math.hypot(px - (x0 + t * dx), py - (y0 + t * dy))
            plot(img, x, y, colour, width / 2 + 0.5 - d)


def polyline(img, points, colour, width=1.5):
    for (a, b) in zip(points, points[1:]):
        line(img, a[0], a[1], b[0], b[1], colour, width)


def circle(img, cx, cy, radius, colour, width=1.5, filled=None):
    for y in range(int(cy - radius - 2), int(cy + radius + 3)):
        for x in range(int(cx - radius - 2), int(cx + radius + 3)):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if filled:
                plot(img, x, y, filled, radius + 0.5 - d)
            plot(img, x, y, colour, width / 2 + 0.5 - abs(d - radius))


def polygon_fill(img, points, colour):
    """Even-odd fill with 4x4 supersampling."""
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    for y in range(int(min(ys)), int(max(ys)) + 1):
        for x in range(int(min(xs)), int(max(xs)) + 1):
            inside = 0
            for sy in range(4):
                for sx in range(4):
                    px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                    c = False
                    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                        if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
                            c = not c
                    inside += c
            plot(img, x, y, colour, inside / 16.0)


def stretchable(width, height, x0, x1, y0, y1, draw):
    """An image of (width, height) content pixels below a guide row and right of a guide column; the guides
    lie at content offsets x0 < x1 and y0 < y1 (the middle spans [x0, x1) of the content)."""
    img = canvas(width + 1, height + 1)
    body = canvas(width, height)
    draw(body, width, height)
    for y in range(height):
        for x in range(width):
            img[y + 1][x + 1] = body[y][x]
    for gx in (x0, x1):
        img[0][gx + 1] = (0, 0, 0, 255)
    for gy in (y0, y1):
        img[gy + 1][0] = (0, 0, 0, 255)
    return img


def rounded_box(fill, border, radius=3, top_light=None):
    def draw(img, w, h):
        for y in range(h):
            for x in range(w):
                # Distance outside the rounded rectangle inset by half a pixel.
                cx = min(max(x + 0.5, radius), w - radius)
                cy = min(max(y + 0.5, radius), h - radius)
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                inside = radius + 0.5 - d
                if inside <= 0:
                    continue
                colour = fill
                if top_light and y < h // 2:
                    colour = top_light
                plot(img, x, y, colour, inside)
                if inside < 1.5:
                    plot(img, x, y, border, 1.5 - inside if inside > 0.5 else inside)
    return draw


def save(path, img):
    write_png(path, len(img[0]), len(img), img)


def locked_axis_marker():
    """The mark at the end of the orientation picker's locked axis: a small padlock with a light rim, so that
    it reads over dark and light backgrounds alike."""
    img = canvas(15, 15)
    rim = (255, 255, 255, 200)
    body = (196, 150, 40, 255)
    edge = (90, 64, 10, 255)
    # The shackle: a half circle above two short legs.
    arc = [(7.5 + 3.2 * math.cos(math.pi * k / 12), 5.5 - 3.2 * math.sin(math.pi * k / 12)) for k in range(13)]
    shackle = [(10.7, 8.0)] + arc + [(4.3, 8.0)]
    polyline(img, shackle, rim, 3.2)
    polyline(img, shackle, edge, 1.6)
    fill_rect(img, 2, 7, 13, 15, rim)
    fill_rect(img, 3, 8, 12, 14, edge)
    fill_rect(img, 4, 9, 11, 13, body)
    fill_rect(img, 7, 10, 8, 12, edge)
    return img


def main():
    ui = 'data/ui/'
    save(ui + 'LockedAxisMarker.png', locked_axis_marker())
    blue = (40, 80, 150, 255)
    dark = (40, 44, 52, 255)
    # Palette buttons: a faint frame (the hover colour shows through), the active and launched looks.
    box = lambda fill, border, light=None: stretchable(12, 12, 4, 8, 4, 8, rounded_box(fill, border, 3, light))
    save(ui + 'images/PaletteButton.png', box((255, 255, 255, 90), (150, 150, 165, 200)))
    save(ui + 'images/PaletteButtonActive.png', box((190, 208, 236, 255), (70, 100, 160, 255), (208, 222, 244, 255)))
    save(ui + 'images/PaletteButtonLaunched.png', box((170, 180, 200, 255), (80, 90, 120, 255)))
    # The expanded command-set button: open towards the panel above it.
    def segment(left_edge, right_edge):
        def draw(img, w, h):
            fill_rect(img, 0, 0, w, h, (214, 222, 236, 255))
            fill_rect(img, 0, h - 1, w, h, (70, 100, 160, 255))
            if left_edge:
                fill_rect(img, 0, 0, 1, h, (70, 100, 160, 255))
            if right_edge:
                fill_rect(img, w - 1, 0, w, h, (70, 100, 160, 255))
        return stretchable(12, 12, 4, 8, 4, 8, draw)
    save(ui + 'images/CommandSetLeft.png', segment(True, False))
    save(ui + 'images/CommandSetMiddle.png', segment(True, True))
    save(ui + 'images/CommandSetRight.png', segment(False, True))
    # The drop-down strip in its three states, and its arrow.
    strip = lambda fill: stretchable(10, 8, 3, 7, 2, 6, rounded_box(fill, (110, 115, 130, 255), 2))
    save(ui + 'images/DropDown.png', strip((236, 238, 242, 255)))
    save(ui + 'images/DropDownHighlight.png', strip((200, 214, 238, 255)))
    save(ui + 'images/DropDownLaunched.png', strip((150, 170, 210, 255)))
    arrow = canvas(9, 5)
    polygon_fill(arrow, [(0, 0), (9, 0), (4.5, 5)], dark)
    save(ui + 'images/DropDownArrow.png', arrow)
    # Menu rows: the highlight, the tick and the submenu arrow.
    save(ui + 'images/MenuRowHover.png', stretchable(8, 8, 3, 5, 3, 5, rounded_box((196, 212, 240, 255), (120, 150, 200, 255), 2)))
    tick = canvas(12, 12)
    polyline(tick, [(2, 6.5), (5, 9.5), (10.5, 2.5)], dark, 2.0)
    save(ui + 'images/MenuCheck.png', tick)
    sub = canvas(5, 9)
    polygon_fill(sub, [(0, 0), (5, 4.5), (0, 9)], dark)
    save(ui + 'images/SubMenuArrow.png', sub)
    # Icons of the palettes (24 x 24).
    def icon(name, draw):
        img = canvas(24, 24)
        draw(img)
        save(ui + 'icons/' + name + '.png', img)
    icon('curves', lambda i: polyline(i, [(3, 19), (7, 8), (12, 6), (16, 16), (21, 5)], blue, 2.0))
    def surfaces(i):
        polygon_fill(i, [(3, 16), (10, 7), (21, 8), (14, 18)], (140, 170, 220, 255))
        polyline(i, [(3, 16), (10, 7), (21, 8), (14, 18), (3, 16)], blue, 1.5)
    icon('surfaces', surfaces)
    def solids(i):
        polygon_fill(i, [(4, 8), (12, 4), (20, 8), (20, 17), (12, 21), (4, 17)], (150, 178, 224, 255))
        polyline(i, [(4, 8), (12, 12), (20, 8)], blue, 1.5)
        line(i, 12, 12, 12, 21, blue, 1.5)
        polyline(i, [(4, 8), (12, 4), (20, 8), (20, 17), (12, 21), (4, 17), (4, 8)], blue, 1.5)
    icon('solids', solids)
    def transforms(i):
        line(i, 4, 12, 20, 12, blue, 1.8)
        line(i, 12, 4, 12, 20, blue, 1.8)
        for (a, b, c) in [((20, 12), (16, 9), (16, 15)), ((4, 12), (8, 9), (8, 15)),
                          ((12, 4), (9, 8), (15, 8)), ((12, 20), (9, 16), (15, 16))]:
            polygon_fill(i, [a, b, c], blue)
    icon('transforms', transforms)
    def editing(i):
        polygon_fill(i, [(5, 19), (6, 15), (16, 5), (19, 8), (9, 18)], (150, 178, 224, 255))
        polyline(i, [(5, 19), (6, 15), (16, 5), (19, 8), (9, 18), (5, 19)], blue, 1.5)
    icon('editing', editing)
    def primitives(i):
        circle(i, 8, 9, 5, blue, 1.5, (150, 178, 224, 255))
        fill_rect(i, 12, 12, 21, 21, (150, 178, 224, 255))
        polyline(i, [(12, 12), (21, 12), (21, 21), (12, 21), (12, 12)], blue, 1.5)
    icon('primitives', primitives)
    def point(i):
        circle(i, 12, 12, 3, blue, 1.5, blue)
        line(i, 4, 12, 8, 12, dark, 1.2)
        line(i, 16, 12, 20, 12, dark, 1.2)
        line(i, 12, 4, 12, 8, dark, 1.2)
        line(i, 12, 16, 12, 20, dark, 1.2)
    icon('point', point)
    icon('line', lambda i: (line(i, 4, 19, 20, 5, blue, 2.0), circle(i, 4, 19, 2, dark, 1, dark), circle(i, 20, 5, 2, dark, 1, dark)))
    icon('circle', lambda i: circle(i, 12, 12, 8, blue, 2.0))
    # The hidden image test: a small long-necked animal.
    def llama(i):
        body = (180, 140, 90, 255)
        polygon_fill(i, [(6, 12), (17, 12), (18, 16), (6, 16)], body)
        polygon_fill(i, [(15, 4), (18, 4), (18, 13), (15, 13)], body)
        polygon_fill(i, [(17, 4), (21, 5), (21, 7), (18, 7)], body)
        for x in (7, 10, 14, 17):
            line(i, x, 16, x, 21, body, 1.6)
        plot(i, 19, 5, dark)
    icon('LLAMAICON', llama)
    # The tests' sample images.
    tests = 'tests/pages/pages/'
    save(tests + 'check.png', tick)


if __name__ == '__main__':
    main()
