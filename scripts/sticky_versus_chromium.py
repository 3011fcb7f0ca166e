#!/usr/bin/env python3
"""Seeded pages of sticky boxes: their rectangles after a scroll, ours against Chromium's.

Each page holds sections of random sizes, padding and borders, each with a
few sticky boxes (random insets in px or %, sizes, margins, some nested in
another sticky box, some inside an overflow: auto box, some table header
cells) among spacer blocks, and scrolls itself to a random position in its
load handler. Both browsers then write the getBoundingClientRect() figures of
every sticky box and of a block inside each into the title; the figures are
compared to 0.5 px.

  scripts/sticky_versus_chromium.py --cores 1 --pages 40 [--seed 1] [--show 3]
"""
import argparse
import os
import random
import sys
import tempfile

from page_titles import chromium_title, ours_title

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The pages clamp the scroll position to the document's size themselves:
# ours lets a script scroll past its bottom, and its scrollWidth leaves out
# what overflows the root.
# Chromium's headless viewport at --window-size=800,600 is 800x513; ours is
# the window less the browser's own strips (264 x 60).
CHROMIUM_SIZE = (800, 600)
OURS_SIZE = (1064, 573)


def inset(rng, side):
    if rng.random() < 0.25:
        return f"{side}:{rng.randint(0, 30)}%"
    return f"{side}:{rng.randint(-10, 120)}px"


def sticky_style(rng, horizontal):
    sides = []
    for side in ("top", "bottom") + (("left", "right") if horizontal else ()):
        if rng.random() < 0.45:
            sides.append(inset(rng, side))
    if not sides:
        sides.append(inset(rng, "top"))
    w = rng.randint(20, 300)
    h = rng.randint(10, 120)
    m = rng.randint(0, 12)
    return ";".join(sides) + f";width:{w}px;height:{h}px;margin:{m}px {rng.randint(0, 12)}px;" \
        f"padding:{rng.randint(0, 6)}px;border:{rng.randint(0, 4)}px solid #333"


class Page:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.ids = []

    def sticky(self, horizontal, depth=0):
        rng = self.rng
        n = len(self.ids)
        self.ids.append(f"s{n}")
        self.ids.append(f"c{n}")
        inner = f'<div id="c{n}" style="height:6px;margin:2px;background:#0a0"></div>'
        if depth == 0 and rng.random() < 0.2:
            # A sticky box inside a taller sticky one.
            inner += self.sticky(horizontal, 1)
            style = sticky_style(rng, horizontal).replace("height:", "min-height:")
            style += f";height:{rng.randint(150, 400)}px"
        else:
            style = sticky_style(rng, horizontal)
        return f'<div id="s{n}" style="position:sticky;background:#c33;{style}">{inner}</div>'

    def spacer(self):
        return f'<div style="height:{self.rng.randint(0, 300)}px"></div>'

    def section(self, horizontal):
        rng = self.rng
        kind = rng.random()
        if 0.2 <= kind < 0.32:
            return self.table()
        parts = []
        for _ in range(rng.randint(1, 3)):
            parts.append(self.spacer())
            parts.append(self.sticky(horizontal))
        parts.append(self.spacer())
        pad = rng.randint(0, 20)
        border = rng.randint(0, 6)
        width = f"width:{rng.randint(300, 1500)}px;" if horizontal else ""
        if kind < 0.2:
            # An overflow: auto box, not scrolled (ours cannot be scrolled by
            # a script): its content box is the view.
            return (f'<div style="overflow:auto;height:{rng.randint(100, 400)}px;{width}padding:{pad}px;'
                    f'border:{border}px solid #777;margin:{rng.randint(0, 20)}px">{"".join(parts)}'
                    f'<div style="height:{rng.randint(200, 900)}px"></div></div>')
        return (f'<div style="{width}padding:{pad}px;border:{border}px solid #777;margin:{rng.randint(0, 20)}px 0">'
                f'{"".join(parts)}</div>')

    def table(self):
        rng = self.rng
        n = len(self.ids)
        self.ids.append(f"s{n}")
        top = rng.randint(0, 60)
        rows = "".join(f'<tr><td style="height:{rng.randint(20, 80)}px;padding:0">r</td></tr>'
                       for _ in range(rng.randint(3, 20)))
        return (f'<table style="border-spacing:0;width:300px;margin:{rng.randint(0, 20)}px 0"><thead><tr>'
                f'<th id="s{n}" style="position:sticky;top:{top}px;height:30px;padding:0;background:#36c"></th>'
                f'</tr></thead><tbody>{rows}</tbody></table>')

    def build(self):
        rng = self.rng
        horizontal = rng.random() < 0.3
        body = "".join(self.section(horizontal) for _ in range(rng.randint(2, 5)))
        tail = f'<div style="height:{rng.randint(0, 1500)}px"></div>'
        sx = rng.randint(0, 600) if horizontal else 0
        sy = rng.randint(0, 2000)
        ids = ",".join(f'"{i}"' for i in self.ids)
        script = (
            "onload=()=>{const e=document.documentElement;"
            "const w=Math.max(...[...document.body.children].map(c=>c.getBoundingClientRect().right));"
            "window.scrollTo(Math.max(0,Math.min(%d,w-innerWidth)),Math.min(%d,e.scrollHeight-innerHeight));const f=[];for(const i of [%s]){"
            "const r=document.getElementById(i).getBoundingClientRect();"
            "f.push(i+':'+[r.x,r.y,r.width,r.height].map(v=>Math.round(v*100)/100).join(','))}"
            "document.title=scrollX+','+scrollY+'|'+f.join(' ')}" % (sx, sy, ids))
        return (f'<!doctype html><html><head><style>body{{margin:0;font:10px sans-serif}}</style></head>'
                f'<body>{body}{tail}<script>{script}</script></body></html>')


def figures(title):
    scroll, _, rest = title.partition("|")
    out = {}
    for item in rest.split():
        name, _, values = item.partition(":")
        try:
            out[name] = [float(v) for v in values.split(",")]
        except ValueError:
            out[name] = []
    return scroll, out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cores", default="1")
    ap.add_argument("--pages", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", type=int, default=3)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "larkspan"))
    ap.add_argument("--keep", help="a folder to keep the pages in")
    args = ap.parse_args()
    folder = args.keep or tempfile.mkdtemp(prefix="sticky_")
    os.makedirs(folder, exist_ok=True)
    boxes = agree = pages_agree = 0
    shown = 0
    for k in range(args.pages):
        seed = args.seed * 100003 + k
        path = os.path.join(folder, f"sticky_{seed}.html")
        with open(path, "w") as f:
            f.write(Page(seed).build())
        cs, cf = figures(chromium_title(path, args.cores, CHROMIUM_SIZE))
        os_, of = figures(ours_title(path, args.cores, args.binary, OURS_SIZE))
        page_ok = cs == os_ and cf.keys() == of.keys() and bool(cf)
        for name, c in cf.items():
            o = of.get(name)
            boxes += 1
            if o and len(o) == 4 and all(abs(a - b) <= 0.5 for a, b in zip(c, o)):
                agree += 1
            else:
                page_ok = False
                if shown < args.show:
                    shown += 1
                    print(f"seed {seed} {name}: chromium {c} ours {o} (scroll {cs} / {os_})  {path}")
        pages_agree += page_ok
    print(f"{agree}/{boxes} rectangles agree to 0.5 px; {pages_agree}/{args.pages} pages agree whole")


if __name__ == "__main__":
    sys.exit(main())
