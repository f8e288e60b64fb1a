#!/usr/bin/env python3
"""Builds the toolkit's pixel font file from its glyph table.

The file holds 128 glyphs of 6 columns by 8 rows, one byte per pixel (1 set,
0 clear), glyph by glyph, each glyph column by column from the left and each
column from the top row down.

usage: make_pixel_font.py GLYPH_TABLE OUTPUT
"""
import sys

GLYPHS, COLUMNS, ROWS = 128, 6, 8


def read_table(path):
    glyphs = {}
    with open(path) as table:
        for number, line in enumerate(table, 1):
            fields = line.split()
            if not fields or line.startswith("#"):
                continue
            code, rows = int(fields[0]), fields[1:]
            if not 0 <= code < GLYPHS or len(rows) != ROWS or any(len(r) != COLUMNS - 1 for r in rows):
                sys.exit(f"{path}:{number}: expected a code below {GLYPHS} and {ROWS} rows of {COLUMNS - 1}")
            glyphs[code] = rows
    return glyphs


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    glyphs = read_table(sys.argv[1])
    out = bytearray()
    for code in range(GLYPHS):
        rows = glyphs.get(code, ["." * (COLUMNS - 1)] * ROWS)
        for column in range(COLUMNS):
            for row in range(ROWS):
                out.append(1 if column < COLUMNS - 1 and rows[row][column] == "#" else 0)
    with open(sys.argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
