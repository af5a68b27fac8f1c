#!/usr/bin/env python3
"""Where the bytes of page flips go: cursor moves, colours, glyphs.

    python3 bench/byte_profile.py OUT.flips [OUT.pictures]

OUT.flips and OUT.pictures are what `flipreel_pty_probe flips ... OUT` writes: the first block of
OUT.flips is a full repaint, every later block the program's bytes of one flip. Each block is split
into escape sequences, control characters and glyphs, and the bytes are summed by kind, per flip.
With OUT.pictures the cells each flip changed are counted too, so that the glyph bytes can be told
apart into those of changed cells and those written again over unchanged ones to move the cursor.
"""

import collections
import re
import sys

CSI = re.compile(rb"\x1b\[([0-9;:?]*)([@-~])")
MOVES = {b"H": "cup", b"G": "hpa", b"d": "vpa", b"C": "cuf", b"D": "cub", b"B": "cud", b"A": "cuu"}
CONTROLS = {0x0D: "cr", 0x0A: "lf", 0x08: "bs", 0x09: "ht", 0x0F: "sgr (shift in of sgr0)"}


def blocks_of(path):
    data = open(path, "rb").read()
    blocks, at = [], 0
    while at < len(data):
        newline = data.index(b"\n", at)
        size = int(data[at:newline])
        blocks.append(data[newline + 1 : newline + 1 + size])
        at = newline + 1 + size
    return blocks


def sgr_kind(parameters):
    parts = parameters.split(b";")
    kinds = []
    i = 0
    while i < len(parts):
        p = parts[i]
        if p in (b"38", b"48") and i + 2 < len(parts) and parts[i + 1] == b"5":
            kinds.append("fg" if p == b"38" else "bg")
            i += 3
            continue
        if p in (b"", b"0"):
            kinds.append("reset")
        elif p.isdigit() and (30 <= int(p) <= 37 or 90 <= int(p) <= 97):
            kinds.append("fg16")
        elif p.isdigit() and (40 <= int(p) <= 47 or 100 <= int(p) <= 107):
            kinds.append("bg16")
        else:
            kinds.append("attr")
        i += 1
    return "sgr " + "+".join(kinds)


def profile(block, totals, counts):
    i = 0
    while i < len(block):
        c = block[i]
        if c == 0x1B:
            m = CSI.match(block, i)
            if m is None and block[i + 1 : i + 2] == b"M":
                totals["ri (up a row)"] += 2
                counts["ri (up a row)"] += 1
                i += 2
                continue
            if m is None:
                totals["other escape"] += 1
                counts["other escape"] += 1
                i += 1
                continue
            length = m.end() - i
            final = m.group(2)
            if final == b"m":
                kind = sgr_kind(m.group(1))
            elif final in MOVES and not m.group(1).startswith(b"?"):
                kind = MOVES[final]
            else:
                kind = "other csi"
            totals[kind] += length
            counts[kind] += 1
            i = m.end()
        elif c < 0x20:
            kind = CONTROLS.get(c, "other control")
            totals[kind] += 1
            counts[kind] += 1
            i += 1
        else:
            length = 1 if c < 0x80 else 2 if c < 0xE0 else 3 if c < 0xF0 else 4
            kind = "glyph ascii" if length == 1 else "glyph utf-8 %d-byte" % length
            totals[kind] += length
            counts[kind] += 1
            i += length


def pictures_of(path):
    with open(path) as f:
        columns, rows, count = (int(x) for x in f.readline().split())
        pictures = []
        for _ in range(count):
            pictures.append([tuple(f.readline().split()) for _ in range(columns * rows)])
    return pictures


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    flips = blocks_of(sys.argv[1])[1:]
    totals, counts = collections.Counter(), collections.Counter()
    for block in flips:
        profile(block, totals, counts)
    n = len(flips)
    whole = sum(totals.values())
    print("%d flips, %.1f bytes a flip" % (n, whole / n))
    groups = collections.Counter()
    for kind, size in totals.items():
        group = "moves" if kind in MOVES.values() or kind in ("cr", "lf", "bs", "ht", "ri (up a row)") else kind.split()[0]
        groups[group] += size
    for kind, size in sorted(totals.items(), key=lambda item: -item[1]):
        print("  %-28s %8.1f B a flip %5.1f%%  (%.1f a flip, %.2f B each)"
              % (kind, size / n, 100 * size / whole, counts[kind] / n, size / counts[kind]))
    print("  by group: " + ", ".join("%s %.1f B (%.1f%%)" % (g, s / n, 100 * s / whole)
                                     for g, s in sorted(groups.items(), key=lambda item: -item[1])))
    if len(sys.argv) == 3:
        pictures = pictures_of(sys.argv[2])
        pages = len(pictures)
        changed, colour_changed = 0, 0
        for f in range(n):
            before, after = pictures[f % pages], pictures[(f + 1) % pages]
            for a, b in zip(before, after):
                if a != b:
                    changed += 1
                    colour_changed += a[1:] != b[1:]
        glyphs = sum(counts[k] for k in counts if k.startswith("glyph"))
        print("  changed cells %.1f a flip (%.1f in colour), glyphs written %.1f a flip"
              % (changed / n, colour_changed / n, glyphs / n))
    return 0


if __name__ == "__main__":
    sys.exit(main())
