#!/usr/bin/env python3
"""Draws the scene browser's images (state icons, swatch frames, tree boxes, launcher, section strips)
into data/ui. Shapes are given as coverage functions and sampled 4x4 per pixel."""
import math
import os
import struct
import sys
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'data', 'ui')


def write_png(path, width, height, pixels):
    raw = b''.join(b'\x00' + bytes(v for px in pixels[y * width:(y + 1) * width] for v in px)
                   for y in range(height))

    def chunk(kind, data):
        c = kind + data
        return struct.pack('>I', len(data)) + c + struct.pack('>I', zlib.crc32(c) & 0xFFFFFFFF)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def render(width, height, layers):
    """layers: list of (inside(x, y) -> bool, (r, g, b, a)) painted in order."""
    pixels = []
    for py in range(height):
        for px in range(width):
            r = g = b = a = 0.0
            for inside, (cr, cg, cb, ca) in layers:
                n = sum(inside(px + (i + 0.5) / 4, py + (j + 0.5) / 4) for i in range(4) for j in range(4))
                cov = n / 16 * ca / 255
                if cov <= 0:
                    continue
                na = cov + a * (1 - cov)
                r = (cr * cov + r * a * (1 - cov)) / na
                g = (cg * cov + g * a * (1 - cov)) / na
                b = (cb * cov + b * a * (1 - cov)) / na
                a = na
            pixels.append((int(r + 0.5), int(g + 0.5), int(b + 0.5), int(a * 255 + 0.5)))
    return pixels


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def ring(cx, cy, rx, ry, w):
    outer, inner = ellipse(cx, cy, rx, ry), ellipse(cx, cy, rx - w, ry - w)
    return lambda x, y: outer(x, y) and not inner(x, y)


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def frame(x0, y0, x1, y1, w):
    o, i = rect(x0, y0, x1, y1), rect(x0 + w, y0 + w, x1 - w, y1 - w)
    return lambda x, y: o(x, y) and not i(x, y)


def eye_shape(cx, cy, s):
    # Two circle arcs meeting at the corners of the eye.
    r = s * 0.62
    upper = lambda x, y: (x - cx) ** 2 + (y - (cy + r * 0.55)) ** 2 <= r * r
    lower = lambda x, y: (x - cx) ** 2 + (y - (cy - r * 0.55)) ** 2 <= r * r
    return lambda x, y: upper(x, y) and lower(x, y)


def eye(cx, cy, s, colour, mixed):
    outer = eye_shape(cx, cy, s)
    inner = eye_shape(cx, cy, s * 0.8)
    white = (255, 255, 255, 255)
    pupil = (colour if not mixed else (150, 150, 150, 255))
    layers = [(outer, colour), (inner, white), (ellipse(cx, cy, s * 0.2, s * 0.2), pupil)]
    if mixed:  # half of the eye faded
        layers.append((lambda x, y: outer(x, y) and x > cx, (255, 255, 255, 150)))
    return layers


def padlock(cx, cy, s, colour, style):
    body = rect(cx - s * 0.36, cy - s * 0.02, cx + s * 0.36, cy + s * 0.42)
    shackle = lambda x, y: (y <= cy + 0.01 and ring(cx, cy - s * 0.02, s * 0.24, s * 0.3, s * 0.09)(x, y))
    hole = ellipse(cx, cy + s * 0.17, s * 0.06, s * 0.08)
    layers = [(body, colour), (shackle, colour), (hole, (255, 255, 255, 255))]
    if style == 'hidden':  # pale: locked and out of sight
        layers = [(f, (c[0], c[1], c[2], 110)) for f, c in layers[:2]] + [layers[2]]
    elif style == 'mixed':
        layers.append((lambda x, y: (body(x, y) or shackle(x, y)) and x > cx, (255, 255, 255, 150)))
    return layers


def main():
    os.makedirs(OUT, exist_ok=True)
    dark = (40, 48, 60, 255)
    lock = (150, 90, 20, 255)
    images = {}
    # State icons: 32 x 32 alone; split images are 40 x 32 with visibility left and lock right.
    images['Visible.png'] = (32, 32, eye(16, 16, 15, dark, False))
    images['VisibleMixed.png'] = (32, 32, eye(16, 16, 15, dark, True))
    images['Locked.png'] = (32, 32, padlock(16, 14, 24, lock, 'plain'))
    images['LockedHidden.png'] = (32, 32, padlock(16, 14, 24, lock, 'hidden'))
    images['LockedMixed.png'] = (32, 32, padlock(16, 14, 24, lock, 'mixed'))
    images['VisibleSplit.png'] = (40, 32, eye(11, 16, 10, dark, False))
    images['VisibleMixedSplit.png'] = (40, 32, eye(11, 16, 10, dark, True))
    images['LockedSplit.png'] = (40, 32, padlock(30, 13, 18, lock, 'plain'))
    images['LockedHiddenSplit.png'] = (40, 32, padlock(30, 13, 18, lock, 'hidden'))
    images['LockedMixedSplit.png'] = (40, 32, padlock(30, 13, 18, lock, 'mixed'))
    # Swatch overlays, hover fills, tree boxes, the launcher and the section strips.
    images['SwatchActive.png'] = (24, 24, [(frame(1, 1, 23, 23, 2.5), (20, 20, 20, 255))])
    images['SwatchHighlight.png'] = (24, 24, [(frame(0, 0, 24, 24, 1.5), (60, 120, 220, 255)),
                                              (rect(1.5, 1.5, 22.5, 22.5), (255, 255, 255, 60))])
    images['SceneBrowserItemMouseover.png'] = (16, 16, [(rect(0, 0, 16, 16), (90, 140, 230, 60))])
    images['SceneBrowserItemMousedown.png'] = (16, 16, [(rect(0, 0, 16, 16), (60, 110, 210, 110))])
    images['TreePlusMinusBackground.png'] = (11, 11, [(rect(0, 0, 11, 11), (120, 120, 120, 255)),
                                                      (rect(1, 1, 10, 10), (250, 250, 250, 255))])
    images['TreePlusMinusBackground_highlighted.png'] = (11, 11, [(rect(0, 0, 11, 11), (60, 110, 210, 255)),
                                                                  (rect(1, 1, 10, 10), (225, 236, 255, 255))])
    tri = lambda x, y: 5 <= y <= 11 and abs(x - 8) <= (11 - y) * 0.75
    images['SceneBrowserMenuLauncher.png'] = (16, 16, [(tri, (70, 70, 70, 255))])
    images['SceneBrowserMenuLauncherHighlighted.png'] = (16, 16, [(rect(0, 0, 16, 16), (90, 140, 230, 80)),
                                                                  (tri, (20, 60, 160, 255))])
    images['SceneBrowserSectionBackground.png'] = (
        4, 24, [(rect(0, y, 4, y + 1), (236 - y * 2, 238 - y * 2, 242 - y * 2, 255)) for y in range(24)])
    images['SceneBrowserSectionDivider.png'] = (4, 4, [(rect(0, 1, 4, 3), (150, 155, 165, 255))])
    for name, (w, h, layers) in images.items():
        write_png(os.path.join(OUT, name), w, h, render(w, h, layers))


if __name__ == '__main__':
    main()
