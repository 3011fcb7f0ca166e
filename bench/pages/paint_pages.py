#!/usr/bin/env python3
"""Writes seeded pages of N boxes placed over the window whose painting is the
cost: transformed boxes (rotations, scales up to 3.5, skews, fractional
offsets; a border, a radius, an opacity or a line of text on some) and boxes
with large blurred outer and inset shadows (sizes, radii, blurs, spreads and
offsets drawn from the seed), for timing with versus_chromium.py.

    bench/pages/paint_pages.py OUT_DIR N [--seed S] [KIND ...]
    bench/pages/versus_chromium.py --runs 5 --cores C OUT_DIR/*.html

KIND is transformed or shadows (both without one).
"""
import argparse
import os
import random

KINDS = ["transformed", "shadows"]


def colour(rng):
    return "#%06x" % rng.randrange(0x1000000)


def place(rng, w, h):
    """A position whose box centre lies in the default 1360 x 860 window: the
    screenshot paints every box."""
    return f"left:{rng.uniform(0, 1360) - w / 2:.2f}px;top:{rng.uniform(0, 860) - h / 2:.2f}px"


def transformed(n, rng):
    boxes = []
    for _ in range(n):
        side = rng.randrange(200, 341)
        parts = [f"rotate({rng.uniform(-180, 180):.2f}deg)", f"scale({rng.uniform(1.5, 3.5):.2f})"]
        if rng.random() < 0.25:
            parts.append(f"skewX({rng.uniform(-25, 25):.1f}deg)")
        if rng.random() < 0.5:
            parts.insert(0, f"translate({rng.uniform(-20, 20):.2f}px,{rng.uniform(-20, 20):.2f}px)")
        style = f"{place(rng, side, side)};width:{side}px;height:{side}px;background:{colour(rng)};transform:{' '.join(parts)}"
        if rng.random() < 0.3:
            style += f";border:{rng.randrange(1, 12)}px solid {colour(rng)}"
        if rng.random() < 0.3:
            style += f";border-radius:{rng.randrange(0, side // 2)}px"
        if rng.random() < 0.2:
            style += f";opacity:{rng.uniform(0.2, 0.9):.2f}"
        text = "Box" if rng.random() < 0.3 else ""
        boxes.append(f"<div class=b style='{style}'>{text}</div>")
    css = ".b{position:absolute}"
    return css, "".join(boxes)


def shadows(n, rng):
    boxes = []
    for _ in range(n):
        w, h = rng.randrange(60, 301), rng.randrange(60, 301)
        blur = rng.choice([rng.randrange(0, 40), rng.randrange(100, 201)])
        shadow = (f"{rng.randrange(-30, 31)}px {rng.randrange(-30, 31)}px {blur}px "
                  f"{rng.randrange(-20, 41)}px {colour(rng)}")
        if rng.random() < 0.5:
            shadow += f",inset {rng.randrange(-20, 21)}px {rng.randrange(-20, 21)}px " \
                      f"{rng.choice([rng.randrange(0, 40), rng.randrange(100, 201)])}px " \
                      f"{rng.randrange(-10, 30)}px {colour(rng)}"
        style = (f"{place(rng, w, h)};width:{w}px;height:{h}px;background:{colour(rng)};"
                 f"border-radius:{rng.randrange(0, min(w, h) // 2)}px;box-shadow:{shadow}")
        boxes.append(f"<div class=b style='{style}'></div>")
    css = ".b{position:absolute}"
    return css, "".join(boxes)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("n", type=int)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("kinds", nargs="*", metavar="KIND")
    args = parser.parse_intermixed_args()
    for kind in args.kinds:
        if kind not in KINDS:
            parser.error(f"unknown kind {kind}: one of {', '.join(KINDS)}")
    os.makedirs(args.out, exist_ok=True)
    for kind in args.kinds or KINDS:
        css, body = globals()[kind](args.n, random.Random(args.seed))
        with open(os.path.join(args.out, f"{kind}_{args.n}.html"), "w") as f:
            f.write(f"<!doctype html><style>body{{margin:0}}{css}</style><body>{body}")


if __name__ == "__main__":
    main()
