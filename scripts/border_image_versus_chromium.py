#!/usr/bin/env python3
"""Compares border images with headless Chromium on seeded pages: one box
a page, its border image a small PNG of nine distinct cells or a linear or
radial gradient, with seeded slices (numbers, percentages, fill), widths
(numbers, lengths, percentages, auto), outsets and repeat rules.

Prints for each page the share of pixels around the box (its border image
area and 10 px more) whose largest channel difference passes the
tolerance, then their mean and largest.

    scripts/border_image_versus_chromium.py --pages 30 --seed 1 --cores 3,4 --port 18110
"""
import argparse
import importlib.util
import random
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
spec = importlib.util.spec_from_file_location("effects", REPO / "scripts" / "effects_versus_chromium.py")
effects = importlib.util.module_from_spec(spec)
spec.loader.exec_module(effects)
reftest = effects.reftest

W, H = effects.W, effects.H
CELL = 20
COLOURS = [(220, 40, 40), (40, 160, 60), (40, 80, 220), (230, 190, 30), (150, 50, 170), (30, 170, 180),
           (240, 120, 30), (90, 90, 90), (250, 150, 190)]


def cells():
    """A 60 x 60 PNG: a 3 x 3 grid of coloured cells, each darkening to its
    lower right with a white dot at its centre, so slices, scaling and tiles
    show."""
    data = bytearray()
    for y in range(3 * CELL):
        for x in range(3 * CELL):
            r, g, b = COLOURS[(y // CELL) * 3 + x // CELL]
            cx, cy = x % CELL, y % CELL
            k = 1 - (cx + cy) / (4 * CELL)
            if abs(cx - CELL // 2) <= 2 and abs(cy - CELL // 2) <= 2:
                data += bytes([255, 255, 255])
            else:
                data += bytes([int(r * k), int(g * k), int(b * k)])
    return reftest.encode_png(reftest.Image(3 * CELL, 3 * CELL, bytes(data)))


def sides(rng, one):
    return " ".join(one() for _ in range(rng.choice([1, 1, 2, 4])))


def case(rng):
    colour = effects.colour
    source = rng.choice(["url(cells.png)", "url(cells.png)", "linear", "radial"])
    if source == "linear":
        source = f"linear-gradient({rng.randrange(360)}deg,{colour(rng)},{colour(rng)} 50%,{colour(rng)})"
    elif source == "radial":
        source = f"radial-gradient({colour(rng)},{colour(rng)} 40%,{colour(rng)})"
    if rng.random() < 0.5:
        slice_ = sides(rng, lambda: str(rng.randrange(8, 30)))
    else:
        slice_ = sides(rng, lambda: f"{rng.randrange(10, 45)}%")
    if rng.random() < 0.35:
        slice_ += " fill"
    width = rng.choice(["", "", lambda: f"{rng.randrange(1, 8) / 4:g}", lambda: f"{rng.randrange(4, 40)}px",
                        lambda: f"{rng.randrange(5, 30)}%", lambda: "auto"])
    width = sides(rng, width) if width else ""
    outset = rng.choice(["", "", lambda: f"{rng.randrange(0, 16)}px", lambda: f"{rng.randrange(0, 5) / 4:g}"])
    outset = sides(rng, outset) if outset else ""
    repeat = " ".join(rng.choice(["stretch", "repeat", "round", "space"]) for _ in range(rng.choice([1, 2])))
    border = rng.randrange(6, 30)
    w, h = rng.randrange(60, 300), rng.randrange(40, 220)
    style = (f"border:{border}px solid #f00;border-image-source:{source};border-image-slice:{slice_};"
             f"border-image-repeat:{repeat};")
    if width:
        style += f"border-image-width:{width};"
    if outset:
        style += f"border-image-outset:{outset};"
    return style, w, h, border


def page(rng):
    style, w, h, border = case(rng)
    html = ('<!doctype html><meta charset=utf-8><title>drawn</title>'
            '<body style="margin:0;background:#fff">'
            f'<div style="position:absolute;left:80px;top:80px;width:{w}px;height:{h}px;background:#dde;{style}">'
            '</div>')
    # The area looked at: the border box, what outset may add (up to twice
    # the widest border) and 10 px.
    reach = 2 * border + 16 + 10
    box = (80 - reach, 80 - reach, w + 2 * border + 2 * reach, h + 2 * border + 2 * reach)
    return html, style, box


def share(a, b, box, tolerance):
    x0, y0, bw, bh = box
    x0, y0 = max(x0, 0), max(y0, 0)
    x1, y1 = min(x0 + bw, W), min(y0 + bh, H)
    off = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            i = (y * W + x) * 3
            off += max(abs(a.data[i + k] - b.data[i + k]) for k in range(3)) > tolerance
    return off / ((x1 - x0) * (y1 - y0))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pages", type=int, default=30)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cores", default="3,4")
    parser.add_argument("--port", type=int, default=18110)
    parser.add_argument("--tolerance", type=int, default=24, help="largest channel difference that agrees")
    parser.add_argument("--binary", default=str(REPO / "build" / "larkspan"))
    parser.add_argument("--keep", help="folder to keep the pages and shots in")
    args = parser.parse_args()
    work = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="border-image-"))
    work.mkdir(parents=True, exist_ok=True)
    (work / "cells.png").write_bytes(cells())
    server = effects.serve(work, args.port)
    shares = []
    for n in range(args.pages):
        rng = random.Random(args.seed * 100003 + n)
        html, style, box = page(rng)
        (work / f"page{n}.html").write_text(html)
        url = f"http://127.0.0.1:{args.port}/page{n}.html"
        ours = effects.larkspan(args.binary, url, work / f"page{n}.ppm", args.cores)
        theirs = effects.chromium(url, work / f"page{n}.png", args.cores, False)
        shares.append(share(ours, theirs, box, args.tolerance))
        print(f"page{n}: {100 * shares[-1]:.2f}% differ  {style}", flush=True)
    server.shutdown()
    print(f"differing share: mean {100 * sum(shares) / len(shares):.2f}%, max {100 * max(shares):.2f}% "
          f"of {len(shares)} pages")


if __name__ == "__main__":
    sys.exit(main())
