#!/usr/bin/env python3
"""Writes seeded pages of N boxes placed over the window whose painting is the
cost: transformed boxes (rotations, scales up to 3.5, skews, fractional
offsets; a border, a radius, an opacity or a line of text on some) and boxes
with large blurred outer and inset shadows (sizes, radii, blurs, spreads and
offsets drawn from the seed), for timing with versus_chromium.py.

    bench/pages/paint_pages.py OUT_DIR N [--seed S] [KIND ...]
    bench/pages/versus_chromium.py --runs 5 --cores C OUT_DIR/*.html

KIND is transformed or shadows (both without one), filtered, blended,
blurred or blurred_plain, or one of the shadow shapes below, each a guess
at what a page of many shadowed boxes may hold:

  cards       a grid of equal cards (one radius, a 200 px blur and an inset
              shadow) on a page many windows tall
  cards_frac  the same with widths in percent, so cards sit at fractions
  offscreen   large boxes whose shadows reach far past the window
  clipped     cards inside overflow:hidden boxes smaller than their shadows
  scrolled    cards in a scrolled overflow:auto column, scrolled by a script
  layered     several blurred shadows per card, outer and inset, some cards
              under an opacity
  radii       seeded sizes, blurs 0-300 px, radii, spreads and offsets

filtered boxes carry one to three colour filter functions (grayscale,
sepia, saturate, hue-rotate, invert, brightness, contrast, opacity) and
some a drop-shadow, with a line of text on some; blended boxes carry a
mix-blend-mode, a quarter of them in an isolation: isolate group.
blurred boxes (40-400 px a side) hold a colour, a gradient, lines of text,
a picture or child boxes under blur() of a seeded radius from 0.5 to
40 px, some with a colour function or drop shadow after it;
blurred_plain is the same page without the filters, whose time taken
from blurred's leaves the blurs' own.
"""
import base64
import struct
import zlib
import argparse
import os
import random

KINDS = ["transformed", "shadows"]
EFFECTS = ["filtered", "blended", "blurred", "blurred_plain"]
SHAPES = ["cards", "cards_frac", "offscreen", "clipped", "scrolled", "layered", "radii"]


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


def card_shadow(rng, blur=200):
    return (f"{rng.randrange(0, 9)}px {rng.randrange(0, 13)}px {blur}px {rng.randrange(-8, 9)}px "
            f"rgba(0,0,0,.{rng.randrange(2, 6)}),inset 0 0 {rng.randrange(10, 61)}px "
            f"{rng.randrange(0, 6)}px {colour(rng)}")


def card_grid(n, rng, percent=False):
    """n equal cards in rows of five; the page is many windows tall."""
    w, h, r = rng.randrange(160, 241), rng.randrange(100, 181), rng.randrange(4, 25)
    shadow = card_shadow(rng)
    size = f"width:{19.3 if percent else w}{'%' if percent else 'px'};height:{h}px"
    css = (f".g{{display:flex;flex-wrap:wrap;gap:{rng.randrange(8, 33)}px;padding:17px}}"
           f".c{{{size};border-radius:{r}px;background:#fff;box-shadow:{shadow}}}")
    return css, "<div class=g>" + "<div class=c></div>" * n + "</div>"


def cards(n, rng):
    return card_grid(n, rng)


def cards_frac(n, rng):
    return card_grid(n, rng, percent=True)


def offscreen(n, rng):
    boxes = []
    for _ in range(n):
        w, h = rng.randrange(800, 4001), rng.randrange(800, 4001)
        style = (f"left:{rng.uniform(-w, 1360):.1f}px;top:{rng.uniform(-h, 860):.1f}px;width:{w}px;"
                 f"height:{h}px;background:{colour(rng)};border-radius:{rng.randrange(0, 60)}px;"
                 f"box-shadow:{card_shadow(rng, rng.randrange(100, 301))}")
        boxes.append(f"<div class=b style='{style}'></div>")
    return ".b{position:absolute}", "".join(boxes)


def clipped(n, rng):
    css = (".k{display:inline-block;overflow:hidden;width:250px;height:190px;margin:2px}"
           ".c{margin:30px;width:190px;height:130px;border-radius:12px;background:#fff}")
    boxes = "".join(f"<div class=k><div class=c style='box-shadow:{card_shadow(rng)}'></div></div>"
                    for _ in range(n))
    return css, boxes


def scrolled(n, rng):
    css = (".s{overflow:auto;height:840px;width:1300px}"
           ".c{display:inline-block;margin:20px;width:200px;height:140px;border-radius:10px;"
           "background:#fff}")
    boxes = "".join(f"<div class=c style='box-shadow:{card_shadow(rng)}'></div>" for _ in range(n))
    top = rng.randrange(0, max(1, n // 5 * 180 - 840))
    return css, f"<div class=s id=s>{boxes}</div><script>s.scrollTop={top}</script>"


def layered(n, rng):
    boxes = []
    for _ in range(n):
        shadows = [f"{'inset ' if rng.random() < 0.4 else ''}{rng.randrange(-20, 21)}px "
                   f"{rng.randrange(-20, 21)}px {rng.randrange(0, 301)}px {rng.randrange(-10, 21)}px "
                   f"{colour(rng)}" for _ in range(rng.randrange(2, 5))]
        style = (f"width:{rng.randrange(80, 301)}px;height:{rng.randrange(60, 201)}px;"
                 f"border-radius:{rng.randrange(0, 30)}px;background:{colour(rng)};"
                 f"box-shadow:{','.join(shadows)}")
        if rng.random() < 0.2:
            style += f";opacity:{rng.uniform(0.3, 0.9):.2f}"
        boxes.append(f"<div class=c style='{style}'></div>")
    return ".c{display:inline-block;margin:11px}", "".join(boxes)


def radii(n, rng):
    boxes = []
    for _ in range(n):
        w, h = rng.randrange(20, 401), rng.randrange(20, 401)
        shadow = (f"{rng.randrange(-40, 41)}px {rng.randrange(-40, 41)}px {rng.randrange(0, 301)}px "
                  f"{rng.randrange(-30, 41)}px {colour(rng)}")
        if rng.random() < 0.5:
            shadow += f",inset 0 0 {rng.randrange(0, 301)}px {rng.randrange(-10, 30)}px {colour(rng)}"
        # Half the boxes at whole pixels, as flow layout puts them.
        at = place(rng, w, h) if rng.random() < 0.5 else f"left:{rng.randrange(-w // 2, 1360 - w // 2)}px;" \
                                                           f"top:{rng.randrange(-h // 2, 860 - h // 2)}px"
        style = (f"{at};width:{w}px;height:{h}px;background:{colour(rng)};"
                 f"border-radius:{rng.randrange(0, min(w, h) // 2 + 1)}px;box-shadow:{shadow}")
        boxes.append(f"<div class=b style='{style}'></div>")
    return ".b{position:absolute}", "".join(boxes)


COLOUR_FILTERS = ["grayscale", "sepia", "saturate", "hue-rotate", "invert", "brightness", "contrast", "opacity"]
BLEND_MODES = ["multiply", "screen", "overlay", "darken", "lighten", "color-dodge", "color-burn", "hard-light",
               "soft-light", "difference", "exclusion", "hue", "saturation", "color", "luminosity"]


def effect_box(rng, style):
    w, h = rng.randrange(60, 301), rng.randrange(40, 241)
    text = "Filtered box" if rng.random() < 0.3 else ""
    return (f"<div class=b style='{place(rng, w, h)};width:{w}px;height:{h}px;background:{colour(rng)};"
            f"border-radius:{rng.choice([0, 0, 8, 24])}px;{style}'>{text}</div>")


def filtered(n, rng):
    boxes = []
    for _ in range(n):
        functions = []
        for _ in range(rng.randint(1, 3)):
            name = rng.choice(COLOUR_FILTERS)
            amount = f"{rng.randrange(0, 361)}deg" if name == "hue-rotate" else f"{rng.uniform(0, 2):.2f}"
            functions.append(f"{name}({amount})")
        if rng.random() < 0.3:
            functions.append(f"drop-shadow({rng.randint(-10, 10)}px {rng.randint(-10, 10)}px "
                             f"{rng.randint(0, 12)}px {colour(rng)})")
        boxes.append(effect_box(rng, f"filter:{' '.join(functions)}"))
    return ".b{position:absolute}", "".join(boxes)


def blended(n, rng):
    boxes = []
    for _ in range(n):
        box = effect_box(rng, f"mix-blend-mode:{rng.choice(BLEND_MODES)}")
        if rng.random() < 0.25:
            box = f"<div style='isolation:isolate'>{box}</div>"
        boxes.append(box)
    return ".b{position:absolute}", "".join(boxes)


def picture_url():
    """A 48 x 48 PNG of colour ramps as a data: URL."""
    rows = b"".join(b"\0" + bytes(c for x in range(48) for c in (x * 5, y * 5, 255 - x * 5)) for y in range(48))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 48, 48, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    return "data:image/png;base64," + base64.b64encode(png).decode()


def blurred_boxes(n, rng, with_filters):
    picture = picture_url()
    boxes = []
    for _ in range(n):
        w, h = rng.randrange(40, 401), rng.randrange(40, 401)
        kind = rng.choice(["colour", "gradient", "text", "picture", "children"])
        style = f"{place(rng, w, h)};width:{w}px;height:{h}px;overflow:hidden"
        inner = ""
        if kind == "colour":
            style += f";background:{colour(rng)};border-radius:{rng.choice([0, 0, 10, 40])}px"
        elif kind == "gradient":
            style += f";background:linear-gradient({rng.randrange(360)}deg,{colour(rng)},{colour(rng)})"
        elif kind == "text":
            style += f";color:{colour(rng)};font:{rng.randrange(12, 33)}px sans-serif"
            inner = "Blurred words over a box, line after line. " * rng.randrange(1, 6)
        elif kind == "picture":
            inner = f"<img src='{picture}' style='width:{w}px;height:{h}px;display:block'>"
        else:
            style += f";background:{colour(rng)};padding:6px"
            inner = "".join(f"<div style='height:{rng.randrange(8, 40)}px;margin:4px;background:{colour(rng)}'></div>"
                            for _ in range(rng.randrange(1, 5)))
        radius = rng.choice([rng.uniform(0.5, 4), rng.uniform(4, 40)])
        functions = [f"blur({radius:.2f}px)"]
        if rng.random() < 0.2:
            functions.append(rng.choice(["grayscale(1)", "brightness(1.4)", "drop-shadow(4px 4px 6px #000)"]))
        if with_filters:
            style += f";filter:{' '.join(functions)}"
        boxes.append(f"<div class=b style='{style}'>{inner}</div>")
    return ".b{position:absolute}", "".join(boxes)


def blurred(n, rng):
    return blurred_boxes(n, rng, True)


def blurred_plain(n, rng):
    return blurred_boxes(n, rng, False)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("n", type=int)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("kinds", nargs="*", metavar="KIND")
    args = parser.parse_intermixed_args()
    for kind in args.kinds:
        if kind not in KINDS + EFFECTS + SHAPES:
            parser.error(f"unknown kind {kind}: one of {', '.join(KINDS + EFFECTS + SHAPES)}")
    os.makedirs(args.out, exist_ok=True)
    for kind in args.kinds or KINDS:
        css, body = globals()[kind](args.n, random.Random(args.seed))
        with open(os.path.join(args.out, f"{kind}_{args.n}.html"), "w") as f:
            f.write(f"<!doctype html><style>body{{margin:0}}{css}</style><body>{body}")


if __name__ == "__main__":
    main()
