#!/usr/bin/python3
"""Draws every data file of Zembrolith: the pictures, sheets and fonts under
"grafica/", the five level maps and the start-up font. The high-score table
"MVQ_ls.lvl" is the player's: it is never written here (the game starts from
its default table when the file is missing).

    make_assets.py OUTDIR [--pack-with PACK_ARCHIVE]

Without --pack-with everything is written loose into OUTDIR. With it the
pictures go into OUTDIR/GP2X_MVQ.sbx (packed by the given pack_archive
program) and only the files that the game opens through its file channels,
which never read the archive, stay loose.

Everything is drawn from code and a fixed seed: every run writes the same
bytes.
"""
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image

from glyphs import glyph_pixels

CLEAR = (0, 0, 0, 0)
MAGENTA = (255, 0, 255, 0)  # the sheets' key colour, kept transparent as well

# ---------------------------------------------------------------- helpers


def hash01(x, y, seed):
    """A repeatable noise value in [0, 1) for integer coordinates."""
    h = (x * 374761393 + y * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0


class Rng:
    """xorshift32: the level generator's own numbers, the same everywhere."""

    def __init__(self, seed):
        self.state = seed or 1

    def next(self):
        s = self.state
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.state = s
        return s

    def below(self, n):
        return self.next() % n


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def opaque(c):
    return (c[0], c[1], c[2], 255)


def rgb565(c):
    return ((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3)


def assert_no_key(img, key, what):
    """Opaque pixels must not collide with the key colour after RGB565
    conversion, or the blitter would punch holes into them."""
    for i, px in enumerate(img.getdata()):
        if len(px) == 4 and px[3] == 0:
            continue
        assert rgb565(px) != key, f'{what}: pixel {i} turns into the key colour'


def sphere_shade(dx, dy, r):
    """Light from the upper left on a ball: 0 (dark) .. 1 (bright)."""
    nz2 = 1.0 - (dx * dx + dy * dy) / (r * r)
    nz = math.sqrt(max(nz2, 0.0))
    lx, ly, lz = -0.5, -0.6, 0.62
    return max(0.0, (dx / r) * lx + (dy / r) * ly + nz * lz)


def ramp(colours, t):
    """Pixel-art banding: picks one of a few colours instead of blending."""
    i = min(int(t * len(colours)), len(colours) - 1)
    return colours[max(i, 0)]


def outline(img, colour, thickness=1, diagonal=True):
    """Paints colour around every non-transparent pixel of img."""
    w, h = img.size
    src = img.load()
    solid = {(x, y) for y in range(h) for x in range(w) if src[x, y][3] != 0}
    ring = set()
    for _ in range(thickness):
        grown = set()
        for x, y in solid | ring:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    if not diagonal and dx and dy:
                        continue
                    p = (x + dx, y + dy)
                    if 0 <= p[0] < w and 0 <= p[1] < h and p not in solid:
                        grown.add(p)
        ring |= grown
    for p in ring:
        src[p] = opaque(colour)


def draw_text(img, text, x, y, sx=1, sy=1, top=(255, 255, 255), bottom=None, edge=None,
              thickness=1, bold=False, shadow=None, offsets=None):
    """Draws text in the game's alphabet, each font pixel sx x sy, with a
    two-tone body, an outline and an optional drop shadow."""
    bottom = bottom or top
    layer = Image.new('RGBA', img.size, CLEAR)
    px = layer.load()
    advance = text_advance(sx, bold, thickness if edge else 0)
    for k, ch in enumerate(text):
        oy = offsets[k] if offsets else 0
        cells = glyph_pixels(ch)
        if bold:
            cells = cells + [(gx + 1, gy) for gx, gy in cells]
        for gx, gy in cells:
            colour = opaque(top if gy < 4 else bottom)
            for i in range(sx):
                for j in range(sy):
                    p = (x + k * advance + gx * sx + i, y + oy + gy * sy + j)
                    if 0 <= p[0] < img.size[0] and 0 <= p[1] < img.size[1]:
                        px[p] = colour
    if edge:
        outline(layer, edge, thickness)
    if shadow:
        shade = Image.new('RGBA', img.size, CLEAR)
        shade.paste(opaque(shadow), (2, 2), layer.split()[3])
        img.alpha_composite(shade)
    img.alpha_composite(layer)
    return advance * len(text)


def text_advance(sx, bold, thickness):
    return (6 if bold else 5) * sx + sx + thickness


def text_width(text, sx=1, bold=False, thickness=1):
    return text_advance(sx, bold, thickness) * len(text) - sx


def wrap_tile(tile, size=32):
    """A map tile is drawn every 25 pixels but is 32 wide: the part beyond
    25 repeats the tile's own start, so its overhang joins seamlessly."""
    out = Image.new('RGBA', (size, size))
    w, h = tile.size
    for oy in range(0, size, h):
        for ox in range(0, size, w):
            out.paste(tile, (ox, oy))
    return out


# ----------------------------------------------------------- the fonts

FONT_STYLES = {
    'MVQ_font_bianco_blu.png': ((255, 255, 255), (188, 212, 255), (24, 48, 168)),
    'MVQ_font_bianco_rosso.png': ((255, 255, 255), (255, 214, 196), (176, 28, 28)),
    'MVQ_font_giallo_blu.png': ((255, 244, 96), (255, 172, 28), (24, 48, 168)),
}
CELL_W, CELL_H = 8, 11  # 16 x 8 cells: 128 glyphs, wider than high


def make_font(top, bottom, edge):
    img = Image.new('RGBA', (16 * CELL_W, 8 * CELL_H), CLEAR)
    for code in range(32, 127):
        cell = Image.new('RGBA', (CELL_W, CELL_H), CLEAR)
        draw_text(cell, chr(code), 1, 1, top=top, bottom=bottom, edge=edge)
        img.paste(cell, ((code % 16) * CELL_W, (code // 16) * CELL_H))
    return img


# ------------------------------------------------------------- map tiles

GRASS = [(46, 120, 46), (58, 140, 52), (70, 158, 60), (86, 176, 70)]
DIRT = [(118, 82, 46), (138, 98, 56), (156, 114, 66), (176, 132, 80)]
SAND = [(196, 170, 110), (214, 190, 126), (228, 206, 142), (240, 222, 162)]
STONE = [(96, 96, 110), (124, 124, 138), (150, 150, 162), (180, 180, 190)]
MOSS = [(40, 92, 56), (50, 110, 64), (62, 128, 72), (80, 146, 84)]
T = 25


def ground(palette, seed, speckle=0.12):
    tile = Image.new('RGBA', (T, T))
    px = tile.load()
    for y in range(T):
        for x in range(T):
            # Coarse blotches plus fine grain, both periodic in 25.
            coarse = hash01(x // 5, y // 5, seed) * 0.5 + hash01(x, y, seed + 7) * 0.5
            level = 1 + (coarse > 0.62) - (coarse < 0.28)
            if hash01(x, y, seed + 13) < speckle:
                level = 3 if hash01(x, y, seed + 17) < 0.5 else 0
            px[x, y] = opaque(palette[level])
    return tile


def grass_blades(tile, seed, count=7):
    px = tile.load()
    for i in range(count):
        x = int(hash01(i, 1, seed) * T)
        y = int(hash01(i, 2, seed) * T)
        for dx, dy, c in ((0, 0, GRASS[0]), (-1, -1, GRASS[3]), (1, -1, GRASS[3]), (0, -2, GRASS[3])):
            px[(x + dx) % T, (y + dy) % T] = opaque(c)


def flowers(tile, seed, colours, count=4):
    px = tile.load()
    for i in range(count):
        x = int(hash01(i, 3, seed) * T)
        y = int(hash01(i, 4, seed) * T)
        petal = colours[i % len(colours)]
        for dx, dy in ((0, -1), (-1, 0), (1, 0), (0, 1)):
            px[(x + dx) % T, (y + dy) % T] = opaque(petal)
        px[x % T, y % T] = opaque((250, 220, 60))


def pebbles(tile, seed, palette, count=4):
    px = tile.load()
    for i in range(count):
        x = int(hash01(i, 5, seed) * T)
        y = int(hash01(i, 6, seed) * T)
        px[x, y] = opaque(palette[3])
        px[(x + 1) % T, y] = opaque(palette[2])
        px[x, (y + 1) % T] = opaque(palette[0])
        px[(x + 1) % T, (y + 1) % T] = opaque(palette[0])


def paving(seed):
    tile = Image.new('RGBA', (T, T))
    px = tile.load()
    for y in range(T):
        for x in range(T):
            slab = (x // 13 + (y // 13) * 3)
            c = STONE[2] if hash01(slab, 0, seed) < 0.5 else mix(STONE[2], STONE[1], 0.5)
            if hash01(x, y, seed) < 0.1:
                c = STONE[1]
            if x % 13 == 12 or y % 13 == 12 or x == 24 or y == 24:
                c = STONE[0]
            elif x % 13 == 0 or y % 13 == 0:
                c = STONE[3]
            px[x, y] = opaque(c)
    return tile


def brick_wall(seed, mossy=False, cracked=False):
    tile = Image.new('RGBA', (T, T))
    px = tile.load()
    rows = [(0, 8), (8, 16), (16, 25)]
    wall = [(84, 78, 92), (112, 104, 118), (138, 128, 140), (166, 156, 166)]
    for r, (y0, y1) in enumerate(rows):
        shift = 0 if r % 2 == 0 else 6
        for y in range(y0, y1):
            for x in range(T):
                bx = (x + shift) % T
                edge_x = bx % 12 == 11 or bx == 24
                tone = 1 + (hash01((bx // 12), r, seed) > 0.5)
                if y == y1 - 1 or edge_x:
                    c = (52, 46, 58)
                elif y == y0:
                    c = wall[3]
                elif bx % 12 == 0:
                    c = wall[2]
                else:
                    c = wall[tone] if hash01(x, y, seed) > 0.12 else wall[tone - 1]
                px[x, y] = opaque(c)
    if mossy:
        for y in range(T):
            for x in range(T):
                if hash01(x // 2, y // 2, seed + 3) < 0.22 and hash01(x, y, seed + 4) < 0.7:
                    px[x, y] = opaque(MOSS[2 if hash01(x, y, 9) < 0.5 else 1])
    if cracked:
        x, y = 6 + int(hash01(1, 1, seed) * 10), 2
        while y < 22:
            px[x % T, y] = opaque((40, 36, 46))
            y += 1
            x += 1 if hash01(x, y, seed) < 0.5 else -1
    return tile


def boulder(tile, cx, cy, rx, ry, palette, seed, moss=False):
    px = tile.load()
    shadow = mix(GRASS[0], (0, 0, 0), 0.35)
    for y in range(T):
        for x in range(T):
            dx, dy = (x - cx - 1.5) / rx, (y - cy - 2) / ry
            if dx * dx + dy * dy <= 1.0 and px[x, y][3]:
                px[x, y] = opaque(shadow)
    body = set()
    for y in range(T):
        for x in range(T):
            dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
            if dx * dx + dy * dy <= 1.0:
                body.add((x, y))
                shade = (-dx * 0.55 - dy * 0.65 + math.sqrt(max(0.0, 1 - dx * dx - dy * dy)) * 0.6)
                c = ramp(palette, shade * 0.8 + 0.2 + (hash01(x, y, seed) - 0.5) * 0.15)
                if moss and dy < -0.2 and hash01(x // 2, y // 2, seed) < 0.45:
                    c = MOSS[3 if dx < 0 else 2]
                px[x, y] = opaque(c)
    for x, y in body:
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if (nx, ny) not in body and 0 <= nx < T and 0 <= ny < T:
                px[x, y] = opaque((52, 50, 60))
                break


def tree(kind, seed, tile=None):
    tile = tile or ground(GRASS, seed)
    px = tile.load()
    greens = {
        'oak': [(24, 70, 30), (34, 98, 38), (52, 128, 46), (92, 168, 64)],
        'apple': [(24, 70, 30), (34, 98, 38), (52, 128, 46), (92, 168, 64)],
        'autumn': [(120, 48, 20), (170, 80, 24), (214, 124, 36), (244, 180, 70)],
        'pine': [(14, 58, 40), (22, 82, 52), (34, 108, 62), (64, 140, 80)],
        'bush': [(30, 84, 34), (44, 110, 44), (66, 140, 56), (110, 180, 80)],
    }[kind]
    dark_edge = mix(greens[0], (0, 0, 0), 0.5)
    shadow = mix(GRASS[0], (0, 0, 0), 0.4)
    # Shadow on the ground, then the trunk, then the crown.
    for y in range(T):
        for x in range(T):
            if ((x - 14) / 10.0) ** 2 + ((y - 21) / 3.5) ** 2 <= 1:
                px[x, y] = opaque(shadow)
    if kind != 'bush':
        for y in range(15, 22):
            for x in range(11, 14):
                px[x, y] = opaque([(74, 46, 24), (102, 66, 34), (128, 86, 46)][min(x - 11, 2)])
    crown = set()
    if kind == 'pine':
        for y in range(1, 19):
            half = (y % 6) + y // 3 + 1
            for x in range(12 - half, 13 + half):
                if 0 <= x < T:
                    crown.add((x, y))
    else:
        lobes = [(12, 9, 9.5)] if kind != 'bush' else [(12, 15, 9)]
        lobes += [(8, 11, 6), (16, 11, 6)] if kind != 'bush' else [(7, 16, 6), (17, 17, 6)]
        for y in range(T):
            for x in range(T):
                if any((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r for cx, cy, r in lobes):
                    crown.add((x, y))
    for x, y in crown:
        t = 0.95 - ((x - 5) * 0.02 + (y - 2) * 0.045) + (hash01(x // 2, y // 2, seed) - 0.5) * 0.35
        px[x, y] = opaque(ramp(greens, t))
    for x, y in crown:
        if any((nx, ny) not in crown for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1))):
            px[x, y] = opaque(dark_edge)
    if kind == 'apple':
        for i in range(5):
            ax, ay = 5 + int(hash01(i, 8, seed) * 15), 4 + int(hash01(i, 9, seed) * 11)
            if (ax, ay) in crown and (ax + 1, ay + 1) in crown:
                for p in ((ax, ay), (ax + 1, ay), (ax, ay + 1), (ax + 1, ay + 1)):
                    px[p] = opaque((214, 30, 30))
                px[ax, ay] = opaque((255, 150, 140))
    return tile


def rock_tile(seed, variant, tile=None):
    tile = tile or ground(GRASS if variant < 5 else SAND, seed)
    grey = [(70, 70, 82), (104, 104, 116), (140, 140, 150), (184, 184, 192)]
    brown = [(92, 70, 54), (124, 98, 74), (156, 126, 96), (192, 164, 128)]
    palette = brown if variant in (3, 6) else grey
    shapes = [
        [(12.5, 12.5, 10.5, 9.5)],
        [(11, 13, 9, 8), (18, 17, 6, 5)],
        [(12.5, 13, 11, 8.5)],
        [(9, 10, 7, 6), (16, 16, 7.5, 6.5)],
        [(12.5, 12, 10, 10)],
        [(12.5, 13, 10.5, 9)],
        [(8, 15, 6.5, 6), (16, 10, 7, 7)],
    ][variant]
    for cx, cy, rx, ry in shapes:
        boulder(tile, cx, cy, rx, ry, palette, seed, moss=variant in (2, 4))
    return tile


def make_tiles():
    """The 70 map tiles, 10 x 7 cells of 32 x 32: blocking ones first (wall,
    rocks, trees), open ground from cell 20."""
    tiles = []
    tiles += [brick_wall(1), brick_wall(2, mossy=True), brick_wall(3, cracked=True),
              brick_wall(4), brick_wall(5, mossy=True, cracked=True)]  # 0-4
    tiles += [rock_tile(10 + v, v) for v in range(7)]  # 5-11
    tiles += [tree(k, 20 + i) for i, k in enumerate(
        ['oak', 'oak', 'pine', 'pine', 'apple', 'autumn', 'bush', 'bush'])]  # 12-19
    for i in range(8):  # 20-27: plain grass
        t = ground(GRASS, 40 + i)
        grass_blades(t, 40 + i, 4 + i % 4)
        tiles.append(t)
    flower_sets = [[(250, 250, 250)], [(240, 80, 80)], [(120, 140, 255)], [(250, 250, 250), (240, 80, 80)]]
    for i in range(8):  # 28-35: grass with flowers
        t = ground(GRASS, 50 + i)
        flowers(t, 50 + i, flower_sets[i % 4], 2 + i % 3)
        tiles.append(t)
    for i in range(6):  # 36-41: moss
        t = ground(MOSS, 60 + i)
        grass_blades(t, 60 + i, 3)
        tiles.append(t)
    for i in range(8):  # 42-49: earth
        t = ground(DIRT, 70 + i)
        pebbles(t, 70 + i, STONE, 1 + i % 4)
        tiles.append(t)
    for i in range(6):  # 50-55: sand
        t = ground(SAND, 80 + i, 0.08)
        pebbles(t, 80 + i, DIRT, i % 3)
        tiles.append(t)
    for i in range(8):  # 56-63: paving
        tiles.append(paving(90 + i))
    for i in range(6):  # 64-69: earth with grass tufts
        t = ground(DIRT, 100 + i)
        grass_blades(t, 100 + i, 6)
        tiles.append(t)
    assert len(tiles) == 70
    sheet = Image.new('RGBA', (320, 224), MAGENTA)
    for i, t in enumerate(tiles):
        sheet.paste(wrap_tile(t), ((i % 10) * 32, (i // 10) * 32))
    return sheet


# Tile numbers (level bytes) by family.
WALLS, ROCKS, SAND_ROCKS, TREES = range(0, 5), range(5, 10), range(10, 12), range(12, 20)
GRASS_T, FLOWER_T, MOSS_T, DIRT_T, SAND_T, PAVE_T, TUFT_T = (
    range(20, 28), range(28, 36), range(36, 42), range(42, 50), range(50, 56), range(56, 64),
    range(64, 70))

# ------------------------------------------------------ items and icons


def item_canvas():
    return Image.new('RGBA', (16, 16), CLEAR)


def chicken_leg(frame):
    img = item_canvas()
    px = img.load()
    bob = [0, -1, -1, 0][frame]
    meat = [(120, 52, 18), (170, 84, 28), (210, 122, 46), (244, 170, 84)]
    for y in range(16):
        for x in range(16):
            dx, dy = (x + 0.5 - 6) / 5.2, (y + 0.5 - 6 - bob) / 4.6
            rot_x, rot_y = (dx + dy) * 0.72, (dy - dx) * 0.95
            if rot_x * rot_x + rot_y * rot_y <= 1:
                px[x, y] = opaque(ramp(meat, 0.85 - rot_x * 0.3 - rot_y * 0.45))
    for i in range(4):  # the bone towards the lower right
        x, y = 9 + i, 9 + i + bob
        px[x, y] = opaque((236, 232, 220))
        px[x, y + 1] = opaque((190, 184, 170))
    for dx, dy in ((0, 0), (1, 0), (0, 1), (2, 1), (1, 2), (2, 2)):
        px[12 + dx, 12 + dy + bob] = opaque((250, 248, 240) if dx + dy < 2 else (200, 196, 184))
    if frame == 2:  # a glint on the crust
        px[4, 3 + bob] = opaque((255, 240, 200))
        px[5, 3 + bob] = opaque((255, 255, 255))
    outline(img, (70, 28, 10), diagonal=False)
    return img


def heart(frame):
    img = item_canvas()
    px = img.load()
    scale = [1.0, 1.12, 1.2, 1.08][frame]
    reds = [(140, 10, 30), (200, 24, 44), (240, 60, 70), (255, 150, 150)]
    for y in range(16):
        for x in range(16):
            u, v = (x + 0.5 - 8) / (6.2 * scale), -(y + 0.5 - 8) / (6.2 * scale) + 0.15
            if (u * u + v * v - 1) ** 3 - u * u * v ** 3 * 1.0 <= 0 and abs(u) < 1.4:
                px[x, y] = opaque(ramp(reds, 0.6 - u * 0.25 + v * 0.3))
    for p in ((5, 5), (6, 5), (5, 6)):
        px[p] = opaque((255, 220, 220))
    outline(img, (90, 0, 20), diagonal=False)
    return img


def shield(frame):
    img = item_canvas()
    px = img.load()
    blues = [(24, 50, 130), (40, 80, 180), (70, 120, 220), (140, 190, 250)]
    shape = set()
    for y in range(1, 15):
        half = 6 if y < 8 else max(0, 6 - (y - 7))
        for x in range(8 - half - 1, 8 + half + 1):
            shape.add((x, y))
    for x, y in shape:
        rim = any(p not in shape for p in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)))
        inner = any(p not in shape for p in ((x + 2, y), (x - 2, y), (x, y + 2), (x, y - 2)))
        if rim:
            c = (120, 120, 140)
        elif inner:
            c = (220, 224, 236) if x + y < 14 else (160, 164, 184)
        else:
            c = ramp(blues, 0.8 - (x + y) / 40.0)
            if x == 8 or y == 6:
                c = (250, 210, 60)  # the cross
        px[x, y] = opaque(c)
    sweep = [-10, 0, 5, 10][frame]  # a shine that runs over the face
    for x, y in shape:
        if x - y == sweep - 6 or x - y == sweep - 5:
            if px[x, y][:3] not in ((120, 120, 140),):
                px[x, y] = opaque(mix(px[x, y][:3], (255, 255, 255), 0.6))
    return img


def hourglass(frame):
    img = item_canvas()
    px = img.load()
    wood = [(90, 52, 22), (140, 88, 40), (186, 126, 62)]
    for x in range(3, 13):
        for y in (1, 2, 13, 14):
            px[x, y] = opaque(wood[2] if y in (1, 13) else wood[0])
    for y in range(3, 13):
        px[3, y] = opaque(wood[1])
        px[12, y] = opaque(wood[1])
    top_sand = [5, 4, 3, 1][frame]
    low_sand = [1, 2, 3, 5][frame]
    for y in range(3, 13):
        half = abs(y - 7.5) * 0.8 + 0.6
        for x in range(5, 11):
            if abs(x + 0.5 - 8) <= half:
                glass = (200, 230, 250) if x < 8 else (160, 200, 232)
                sand = (y < 8 and y >= 8 - top_sand) or (y >= 8 and y >= 13 - low_sand)
                px[x, y] = opaque((236, 196, 80) if sand else glass)
    if frame < 3:
        for y in range(8, 13 - low_sand):
            px[7, y] = opaque((236, 196, 80))
    outline(img, (50, 30, 12), diagonal=False)
    return img


def coin(frame, face, rim, dark, light):
    img = item_canvas()
    px = img.load()
    half = max(0.8, 6.8 * abs(math.cos(frame * math.pi / 8)))
    for y in range(16):
        for x in range(16):
            u, v = (x + 0.5 - 8) / half, (y + 0.5 - 8) / 7.0
            d = u * u + v * v
            if d <= 1:
                if half < 2:
                    c = rim
                elif d > 0.62:
                    c = rim if u + v < 0.3 else dark
                else:
                    c = face if u + v > -0.7 else light
                    if half > 4 and abs(u) < 0.22 and abs(v) < 0.45:
                        c = dark  # the stamped mark
                px[x, y] = opaque(c)
    if half >= 4:
        px[int(8 - half * 0.5), 5] = opaque((255, 255, 255))
    outline(img, mix(dark, (0, 0, 0), 0.55), diagonal=False)
    return img


def gold_coin(frame):
    return coin(frame, (250, 200, 40), (255, 236, 120), (176, 116, 12), (255, 240, 150))


def silver_coin(frame):
    return coin(frame, (200, 210, 226), (242, 246, 255), (110, 120, 146), (250, 252, 255))


def make_items():
    """Items and icons, 20 x 15 cells of 16 x 16 from sprite 600: chicken
    leg, heart, shield and hourglass in four frames each, then the four
    still icons, the 10-point coin from 620 and the 20-point coin from 640,
    eight frames each."""
    cells = []
    for draw in (chicken_leg, heart, shield, hourglass):
        cells += [draw(f) for f in range(4)]
    cells += [draw(0) for draw in (chicken_leg, heart, shield, hourglass)]
    cells += [gold_coin(f) for f in range(8)] + [None] * 12
    cells += [silver_coin(f) for f in range(8)]
    sheet = Image.new('RGBA', (320, 240), MAGENTA)
    for i, c in enumerate(cells):
        if c is not None:
            cell = Image.new('RGBA', (16, 16), MAGENTA)
            cell.alpha_composite(c)
            sheet.paste(cell, ((i % 20) * 16, (i // 20) * 16))
    return sheet


# ----------------------------------------------------- sprites and screens


def shell(size=25):
    """The player figure: a spiral shell, seen from above, that spins."""
    img = Image.new('RGBA', (size, size), CLEAR)
    px = img.load()
    c = (size - 1) / 2.0
    r = size / 2.0 - 0.6
    bands = [(112, 50, 20), (176, 92, 34), (226, 146, 58), (250, 206, 120)]
    for y in range(size):
        for x in range(size):
            dx, dy = x - c, y - c
            d = math.hypot(dx, dy)
            if d > r:
                continue
            angle = math.atan2(dy, dx) / (2 * math.pi)
            turn = (d / r * 3.0 - angle) % 1.0
            light = sphere_shade(dx, dy, r + 1)
            colour = ramp(bands, 0.25 + turn * 0.55 + light * 0.35)
            if turn < 0.14:
                colour = (74, 30, 12)  # the spiral groove
            px[x, y] = opaque(colour)
    for p in ((8, 6), (7, 7), (9, 6), (7, 8)):
        px[p] = opaque((255, 240, 210))
    outline(img, (60, 24, 8), diagonal=False)
    return img


def make_status():
    img = Image.new('RGBA', (320, 26), opaque((22, 28, 70)))
    px = img.load()
    for y in range(26):
        for x in range(320):
            c = mix((44, 56, 130), (16, 20, 56), y / 25.0)
            if y == 0:
                c = (120, 140, 220)
            elif y == 25:
                c = (8, 8, 24)
            elif y == 24:
                c = (230, 180, 40)
            px[x, y] = opaque(c)
    slots = [(4, 62), (68, 116), (120, 170), (174, 316)]
    for x0, x1 in slots:
        for y in range(4, 22):
            for x in range(x0, x1):
                c = (10, 14, 40)
                if y == 4 or x == x0:
                    c = (6, 8, 24)
                elif y == 21 or x == x1 - 1:
                    c = (80, 96, 170)
                px[x, y] = opaque(c)
    for icon, x in ((hourglass(1), 7), (gold_coin(0), 71), (heart(0), 122)):
        img.alpha_composite(icon, (x, 5))
    return img


def make_menu_tile():
    img = Image.new('RGBA', (32, 32))
    px = img.load()
    for y in range(32):
        for x in range(32):
            a, b = (x + y) % 16, (x - y) % 16
            c = (30, 24, 70)
            if (x // 16 + y // 16) % 2:
                c = (36, 28, 82)
            if a == 0 or b == 0:
                c = (58, 46, 122)
            if a == 0 and b == 0:
                c = (120, 100, 200)
            px[x, y] = opaque(c)
    return img


def make_panel():
    w, h = 200, 80
    img = Image.new('RGBA', (w, h), CLEAR)
    px = img.load()
    for y in range(h):
        for x in range(w):
            # Round the corners off with a radius of 6.
            cx = min(x, w - 1 - x)
            cy = min(y, h - 1 - y)
            if cx < 6 and cy < 6 and (6 - cx) ** 2 + (6 - cy) ** 2 > 36:
                continue
            edge = min(cx, cy)
            if edge == 0:
                c = (70, 44, 8)
            elif edge < 3:
                c = (250, 206, 70) if x + y < (w + h) / 2 else (200, 146, 30)
            elif edge == 3:
                c = (80, 54, 10)
            else:
                c = mix((40, 40, 96), (14, 14, 44), y / float(h))
                if (x + y) % 4 == 0 and edge > 6:
                    c = mix(c, (60, 60, 120), 0.35)
            px[x, y] = opaque(c)
    for x, y in ((8, 8), (w - 9, 8), (8, h - 9), (w - 9, h - 9)):
        for dx, dy in ((0, 0), (1, 0), (0, 1), (1, 1)):
            px[x + dx, y + dy] = opaque((255, 230, 140) if dx + dy == 0 else (150, 110, 30))
    return img


TITLE = 'Zembrolith'


def title_frame(i):
    img = Image.new('RGBA', (160, 44), CLEAR)
    phase = 2 * math.pi * i / 7.0  # seven steps: frame 7 repeats frame 0
    offsets = [int(round(3 * math.sin(phase - k * 0.7))) for k in range(len(TITLE))]
    width = text_width(TITLE, 2, thickness=2)
    x = (160 - width) // 2
    draw_text(img, TITLE, x, 9, 2, 3, top=(255, 238, 110), bottom=(244, 140, 20),
              edge=(90, 20, 60), thickness=2, shadow=(20, 6, 30), offsets=offsets)
    # A glint that runs over the letters.
    px = img.load()
    glint = -20 + i * 30
    for y in range(44):
        for x in range(160):
            if 0 <= (x - glint + y // 2) < 4 and px[x, y][3] and px[x, y][:3] in (
                    (255, 238, 110), (244, 140, 20)):
                px[x, y] = opaque((255, 255, 236))
    return img


def make_title_sheet():
    sheet = Image.new('RGBA', (320, 176), MAGENTA)
    for i in range(8):
        cell = Image.new('RGBA', (160, 44), MAGENTA)
        cell.alpha_composite(title_frame(i))
        sheet.paste(cell, ((i % 2) * 160, (i // 2) * 44))
    return sheet


def starfield(img, seed, count):
    px = img.load()
    for i in range(count):
        x, y = int(hash01(i, 1, seed) * img.size[0]), int(hash01(i, 2, seed) * img.size[1])
        b = 120 + int(hash01(i, 3, seed) * 135)
        px[x, y] = opaque((b, b, min(255, b + 30)))


def centred(img, text, y, sx, sy, **style):
    x = (img.size[0] - text_width(text, sx, style.get('bold', False),
                                  thickness=style.get('thickness', 1))) // 2
    draw_text(img, text, x, y, sx, sy, **style)


def make_logo():
    img = Image.new('RGBA', (320, 240))
    px = img.load()
    for y in range(240):
        for x in range(320):
            d = math.hypot(x - 160, (y - 110) * 1.3) / 200.0
            px[x, y] = opaque(mix((40, 30, 96), (4, 4, 16), min(1.0, d)))
    starfield(img, 3, 90)
    for y in range(30, 128, 4):  # chrome stripes behind the emblem
        for x in range(40, 280):
            if px[x, y][2] < 90:
                px[x, y] = opaque(mix(px[x, y][:3], (80, 60, 160), 0.5))
    centred(img, 'GP2X', 36, 8, 8, top=(240, 244, 255), bottom=(130, 150, 200), edge=(20, 24, 60),
            thickness=2, bold=True, shadow=(0, 0, 8))
    centred(img, 'F200', 116, 4, 4, top=(255, 210, 80), bottom=(240, 120, 20), edge=(70, 20, 10),
            thickness=2)
    centred(img, 'QUORVIN COMPO', 160, 2, 3, top=(150, 240, 255), bottom=(40, 170, 230),
            edge=(10, 30, 70), thickness=1)
    centred(img, 'PRESS B', 214, 1, 1, top=(255, 255, 255), bottom=(188, 212, 255), edge=(24, 48, 168))
    return img.convert('RGB')


def blank_tile():
    return Image.new('RGBA', (T, T), CLEAR)


def make_title_screen():
    img = Image.new('RGBA', (320, 240))
    px = img.load()
    for y in range(240):
        for x in range(320):
            px[x, y] = opaque(mix((60, 120, 220), (170, 220, 250), min(1.0, y / 120.0)))
    # Rolling hills, then the meadow in front.
    for x in range(320):
        far = int(118 + 10 * math.sin(x / 37.0) + 6 * math.sin(x / 13.0 + 1))
        near = int(140 + 8 * math.sin(x / 29.0 + 2) + 4 * math.sin(x / 9.0))
        for y in range(far, 240):
            px[x, y] = opaque((80, 150, 110) if y < near else GRASS[1 + (hash01(x, y, 5) > 0.7)])
    props = [(tree('oak', 20, blank_tile()), 20, 108), (tree('pine', 22, blank_tile()), 44, 114),
             (tree('apple', 24, blank_tile()), 262, 110), (tree('autumn', 25, blank_tile()), 286, 116),
             (tree('bush', 26, blank_tile()), 236, 122), (rock_tile(10, 0, blank_tile()), 70, 130),
             (rock_tile(12, 2, blank_tile()), 214, 132)]
    for prop, x, y in props:
        img.alpha_composite(prop.resize((50, 50), Image.NEAREST), (x, y))
    for cx, cy in ((40, 40), (200, 26), (270, 58)):  # clouds
        for y in range(cy - 8, cy + 8):
            for x in range(cx - 26, cx + 26):
                if ((x - cx) / 26.0) ** 2 + ((y - cy) / 8.0) ** 2 <= 1 or \
                        ((x - cx + 6) / 12.0) ** 2 + ((y - cy + 6) / 8.0) ** 2 <= 1:
                    if 0 <= x < 320:
                        px[x, y] = opaque((250, 252, 255) if y < cy + 2 else (210, 226, 246))
    centred(img, TITLE, 40, 3, 4, top=(255, 238, 110), bottom=(244, 140, 20), edge=(90, 20, 60),
            thickness=2, shadow=(20, 6, 30))
    hero = shell().resize((50, 50), Image.NEAREST)
    img.alpha_composite(hero, (135, 124))
    for k, f in enumerate((0, 1, 0, 7)):
        c = gold_coin(f).resize((24, 24), Image.NEAREST)
        img.alpha_composite(c, (60 + k * 56 + (k > 1) * 16, 160 - (k % 2) * 6))
    for y in range(184, 214):  # the band under the credit lines
        for x in range(320):
            px[x, y] = opaque(mix(px[x, y][:3], (10, 14, 50), 0.75))
    for x in range(320):
        px[x, 184] = opaque((230, 180, 40))
        px[x, 213] = opaque((230, 180, 40))
    centred(img, 'PRESS B TO START', 222, 1, 1, top=(255, 244, 96), bottom=(255, 172, 28),
            edge=(24, 48, 168))
    return img.convert('RGB')


# ----------------------------------------------------------------- levels

N = 50
START = (5, 45)


class Level:
    """A 50 x 50 map of tile numbers, row by row."""

    def __init__(self, seed):
        self.rng = Rng(seed)
        self.cells = [[None] * N for _ in range(N)]

    def blocking(self, x, y):
        return self.cells[y][x] < 20

    def pick(self, family, x, y):
        return family[int(hash01(x, y, 77) * len(family))]

    def fill_ground(self, choose):
        for y in range(N):
            for x in range(N):
                self.cells[y][x] = self.pick(choose(x, y), x, y)

    def blob(self, family, cx, cy, radius):
        for y in range(max(1, cy - 4), min(N - 1, cy + 5)):
            for x in range(max(1, cx - 4), min(N - 1, cx + 5)):
                d = math.hypot(x - cx, y - cy) + hash01(x, y, self.rng.below(1000)) * 0.8
                if d <= radius:
                    self.cells[y][x] = self.pick(family, x, y)

    def scatter(self, families, count, radii):
        for _ in range(count):
            x, y = 1 + self.rng.below(N - 2), 1 + self.rng.below(N - 2)
            radius = radii[self.rng.below(len(radii))]
            self.blob(families[self.rng.below(len(families))], x, y, radius)

    def line(self, family, x0, y0, x1, y1):
        for x in range(min(x0, x1), max(x0, x1) + 1):
            for y in range(min(y0, y1), max(y0, y1) + 1):
                self.cells[y][x] = self.pick(family, x, y)

    def finish(self, fill_family, ground_family):
        """Closes the border, clears the start, and turns every open cell
        that the figure cannot reach along a two-cell-wide way into
        blocking ground, so every coin lies where it can be fetched."""
        for x in range(N):
            for y in (0, N - 1):
                self.cells[y][x] = self.pick(WALLS, x, y)
                self.cells[x][y] = self.pick(WALLS, y, x)
        for y in range(43, 48):
            for x in range(3, 11):
                self.cells[y][x] = self.pick(ground_family, x, y)
        wide = lambda x, y: all(not self.blocking(x + i, y + j) for i in (0, 1) for j in (0, 1))
        seen, todo = {START}, [START]
        while todo:
            x, y = todo.pop()
            for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if 0 <= nx < N - 1 and 0 <= ny < N - 1 and (nx, ny) not in seen and wide(nx, ny):
                    seen.add((nx, ny))
                    todo.append((nx, ny))
        reach = {(x + i, y + j) for x, y in seen for i in (0, 1) for j in (0, 1)}
        for y in range(N):
            for x in range(N):
                if not self.blocking(x, y) and (x, y) not in reach:
                    self.cells[y][x] = self.pick(fill_family, x, y)
        assert len(reach) > N * N // 2, 'a level must leave most of its ground reachable'
        return bytes(c for row in self.cells for c in row)


def noise_field(x, y, seed, scale=7.0):
    """Smooth value noise for ground regions."""
    fx, fy = x / scale, y / scale
    ix, iy = int(fx), int(fy)
    tx, ty = fx - ix, fy - iy
    tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
    a = hash01(ix, iy, seed) * (1 - tx) + hash01(ix + 1, iy, seed) * tx
    b = hash01(ix, iy + 1, seed) * (1 - tx) + hash01(ix + 1, iy + 1, seed) * tx
    return a * (1 - ty) + b * ty


def level_meadow():
    lv = Level(101)
    lv.fill_ground(lambda x, y: DIRT_T if noise_field(x, y, 1) > 0.72 else
                   FLOWER_T if noise_field(x, y, 2, 4) > 0.7 else GRASS_T)
    lv.scatter([TREES, ROCKS], 26, [1, 1.5, 2])
    return lv.finish(TREES, GRASS_T)


def level_forest():
    lv = Level(202)
    lv.fill_ground(lambda x, y: MOSS_T if noise_field(x, y, 3) > 0.6 else
                   TUFT_T if noise_field(x, y, 4, 5) > 0.75 else GRASS_T)
    lv.scatter([TREES], 46, [1.5, 2, 2.5])
    lv.scatter([ROCKS], 8, [1])
    return lv.finish(TREES, MOSS_T)


def level_quarry():
    lv = Level(303)
    lv.fill_ground(lambda x, y: SAND_T if noise_field(x, y, 5) > 0.45 else DIRT_T)
    lv.scatter([SAND_ROCKS, ROCKS], 40, [1, 1.5, 2, 2.5])
    return lv.finish(ROCKS, SAND_T)


def level_ruins():
    lv = Level(404)
    lv.fill_ground(lambda x, y: PAVE_T if noise_field(x, y, 6) > 0.5 else
                   GRASS_T if noise_field(x, y, 7, 3) > 0.5 else TUFT_T)
    # Broken walls of old rooms, each with wide gaps.
    for k in range(18):
        x, y = 3 + lv.rng.below(40), 3 + lv.rng.below(40)
        length = 4 + lv.rng.below(8)
        if k % 2:
            lv.line(WALLS, x, y, min(x + length, N - 3), y)
        else:
            lv.line(WALLS, x, y, x, min(y + length, N - 3))
    lv.scatter([ROCKS, TREES], 12, [1, 1.5])
    return lv.finish(ROCKS, PAVE_T)


def level_maze():
    lv = Level(505)
    lv.fill_ground(lambda x, y: FLOWER_T if noise_field(x, y, 8) > 0.66 else
                   DIRT_T if noise_field(x, y, 9) > 0.7 else GRASS_T)
    # Hedges and rock walls on a grid, each with gaps three cells wide at
    # shifted places, make a loose labyrinth.
    for y in range(6, N - 4, 7):
        shift = lv.rng.below(10)
        for x in range(1, N - 1):
            if (x + shift) % 10 < 7:
                lv.cells[y][x] = lv.pick(TREES, x, y)
    for x in range(12, N - 4, 11):
        shift = lv.rng.below(9)
        for y in range(1, N - 1):
            if (y + shift) % 9 < 5:
                lv.cells[y][x] = lv.pick(ROCKS, x, y)
    lv.scatter([ROCKS], 10, [1])
    return lv.finish(TREES, GRASS_T)


LEVELS = {
    'MVQ_la.lvl': level_meadow,
    'MVQ_lb.lvl': level_forest,
    'MVQ_lc.lvl': level_quarry,
    'MVQ_ld.lvl': level_ruins,
    'MVQ_le.lvl': level_maze,
}

# ---------------------------------------------------------------- output

# The pictures the game loads through the archive, with the key colour (as
# RGB565) that must not appear among their opaque pixels: the sprites loaded
# before any sheet is cut keep the start-up key, the sheets are cut on a
# magenta screen, and font glyphs treat black as transparent.
START_KEY, SHEET_KEY, FONT_KEY = 0xF810, 0xF81F, 0x0000


def pictures():
    yield 'MVQ_guscio.png', shell(), START_KEY
    yield 'MVQ_status.png', make_status(), START_KEY
    yield 'MVQ_sfondo2.png', make_menu_tile(), START_KEY
    yield 'MVQ_pausa.png', make_panel(), START_KEY
    yield 'MVQ_titolo_anim.png', make_title_sheet(), SHEET_KEY
    yield 'MVQ_tiles2.png', make_tiles(), SHEET_KEY
    yield 'MVQ_alltiles.png', make_items(), SHEET_KEY
    for name, style in FONT_STYLES.items():
        yield name, make_font(*style), FONT_KEY
    yield 'gp2x-f200-quorvin-compo.png', make_logo(), None
    yield 'MVQ_1scr.png', make_title_screen(), None


def save_png(img, path):
    img.save(path, format='PNG', optimize=False, compress_level=9)


def write_all(outdir, pack_with=None):
    os.makedirs(outdir, exist_ok=True)
    with tempfile.TemporaryDirectory() as staging:
        folder = os.path.join(outdir if pack_with is None else staging, 'grafica')
        os.makedirs(folder, exist_ok=True)
        written = []
        for name, img, key in pictures():
            if key is not None:
                assert_no_key(img, key, name)
            path = os.path.join(folder, name)
            save_png(img, path)
            written.append(path)
        if pack_with is not None:
            archive = os.path.join(outdir, 'GP2X_MVQ.sbx')
            subprocess.run([pack_with, archive] + sorted(written), check=True)
    for name, make in LEVELS.items():
        with open(os.path.join(outdir, name), 'wb') as f:
            f.write(make())
    # Font 0 of start-up, read before the game names its archive, with black
    # as the key colour.
    small = make_font(*FONT_STYLES['MVQ_font_bianco_blu.png'])
    backdrop = Image.new('RGBA', small.size, (0, 0, 0, 255))
    backdrop.alpha_composite(small)
    backdrop.convert('RGB').save(os.path.join(outdir, 'smalfont.bmp'), format='BMP')


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != '--pack-with'):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    write_all(argv[1], argv[3] if len(argv) == 4 else None)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
