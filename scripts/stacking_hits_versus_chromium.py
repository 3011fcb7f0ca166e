#!/usr/bin/env python3
"""Seeded pages of overlapping boxes in stacking contexts and 3D scenes:
which element lies under each point of a grid, ours against Chromium's.

Each page holds a few groups placed so that they overlap one another:
  - stacks: positioned boxes with negative, zero, positive and auto
    z-index, floats, in-flow blocks pulled over one another by negative
    margins, opacity, inside a box that makes a stacking context by one of
    the properties that make one (z-index, a transform that moves nothing,
    translate, rotate, scale, perspective, transform-style: preserve-3d,
    will-change: transform) or by none;
  - turned: boxes rotated about x and y under a perspective, some pushed
    along z, some turned past a right angle with backface-visibility:
    hidden;
  - scenes: preserve-3d cubes of six faces and stacks of cards at
    different depths, turned as a whole.
In the load handler both browsers ask elementFromPoint at every point of a
grid over the viewport; the answers (ids) go to document.title.

With --paint our answers are checked against our own screenshot instead:
at each point whose pixel has exactly the background colour of one
element (white: the page), that element must be the one hit (points under
translucent or anti-aliased pixels, and points where an element without a
background is hit, are not counted).

  scripts/stacking_hits_versus_chromium.py --cores 6,7 --pages 40 [--seed 1] [--show 5]
      [--kinds stacks,turned,scenes] [--keep DIR] [--paint]
"""
import argparse
import collections
import os
import random
import re
import subprocess
import sys
import tempfile

from page_titles import chromium_title, ours_title

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Both give a viewport of 800x513; ours lies at (256, 52) in our window.
CHROMIUM_SIZE = (800, 600)
OURS_SIZE = (1064, 573)
OURS_VIEWPORT_AT = (256, 52)
GRID = (40, 25)
KINDS = ("stacks", "turned", "scenes")
CONTEXTS = ("", "z-index:0", "z-index:1", "transform:translate(0)", "transform:translateZ(0)",
            "transform:rotate(0deg)", "transform:scale(1)", "translate:0", "rotate:0deg", "scale:1",
            "perspective:500px", "transform-style:preserve-3d", "will-change:transform")


class Page:
    def __init__(self, seed, kinds):
        self.rng = random.Random(seed)
        self.n = 0
        self.kinds = kinds

    def name(self):
        self.n += 1
        return f"e{self.n}"

    def colour(self):
        r = self.rng
        return "#%02x%02x%02x" % (r.randint(60, 240), r.randint(60, 240), r.randint(60, 240))

    def place(self):
        r = self.rng
        return f"left:{r.randint(0, 560)}px;top:{r.randint(0, 330)}px"

    def stacked_child(self, depth):
        r = self.rng
        style = [f"width:{r.randint(30, 150)}px", f"height:{r.randint(20, 100)}px", f"background:{self.colour()}"]
        roll = r.random()
        if roll < 0.45:
            style.append(f"position:{r.choice(['absolute', 'relative'])};left:{r.randint(-30, 120)}px;"
                         f"top:{r.randint(-30, 80)}px")
            z = r.choice([None, None, -2, -1, 0, 1, 2, 3])
            if z is not None:
                style.append(f"z-index:{z}")
        elif roll < 0.6:
            style.append(f"float:{r.choice(['left', 'right'])}")
        elif roll < 0.8:
            style.append(f"margin-top:{r.randint(-60, 10)}px;margin-left:{r.randint(-20, 60)}px")
        else:
            style.append(f"display:inline-block;margin-left:{r.randint(-40, 10)}px")
        if r.random() < 0.2:
            style.append(f"opacity:{r.choice([0.5, 0.9])}")
        if r.random() < 0.25:
            style.append(r.choice(CONTEXTS[1:]))
        inner = ""
        if depth < 2 and r.random() < 0.4:
            inner = "".join(self.stacked_child(depth + 1) for _ in range(r.randint(1, 3)))
        return f'<div id="{self.name()}" style="{";".join(style)}">{inner}</div>'

    def stacks(self):
        r = self.rng
        style = ["position:absolute", self.place(), f"width:{r.randint(120, 260)}px",
                 f"min-height:{r.randint(60, 160)}px", f"background:{self.colour()}"]
        context = r.choice(CONTEXTS)
        if context:
            style.append(context)
        inner = "".join(self.stacked_child(0) for _ in range(r.randint(2, 5)))
        return f'<div id="{self.name()}" style="{";".join(style)}">{inner}</div>'

    def turn(self):
        r = self.rng
        parts = []
        for _ in range(r.randint(1, 3)):
            parts.append(r.choice([
                f"rotateX({r.choice([20, 40, 60, 75, 120, 160, -50])}deg)",
                f"rotateY({r.choice([20, 35, 60, 80, 110, 150, -45])}deg)",
                f"translateZ({r.randint(-120, 80)}px)",
                f"rotate({r.choice([10, 30, -20])}deg)",
                f"translate({r.randint(-40, 40)}px,{r.randint(-30, 30)}px)",
                f"rotate3d(1,1,0,{r.choice([30, 50, 130])}deg)",
                f"perspective({r.choice([200, 400])}px) rotateY({r.choice([30, 60])}deg)",
            ]))
        return " ".join(parts)

    def turned(self):
        r = self.rng
        style = ["position:absolute", self.place(), f"width:{r.randint(160, 280)}px",
                 f"height:{r.randint(100, 200)}px", f"background:{self.colour()}",
                 f"perspective:{r.choice([150, 300, 600, 1000])}px"]
        if r.random() < 0.4:
            style.append(f"perspective-origin:{r.choice(['0 0', '100% 50%', '30% 80%'])}")
        kids = []
        for _ in range(r.randint(2, 4)):
            k = [f"width:{r.randint(40, 140)}px", f"height:{r.randint(30, 100)}px",
                 f"background:{self.colour()}", f"transform:{self.turn()}"]
            if r.random() < 0.5:
                k.append(f"position:absolute;left:{r.randint(0, 120)}px;top:{r.randint(0, 80)}px")
            else:
                k.append(f"margin:{r.randint(-30, 10)}px 0 0 {r.randint(0, 60)}px")
            if r.random() < 0.4:
                k.append("backface-visibility:hidden")
            if r.random() < 0.3:
                k.append(f"transform-origin:{r.choice(['0 0', '100% 100%', '50% 0'])}")
            if r.random() < 0.2:
                k.append(f"z-index:{r.choice([-1, 1, 2])};position:relative")
            kids.append(f'<div id="{self.name()}" style="{";".join(k)}"></div>')
        return f'<div id="{self.name()}" style="{";".join(style)}">{"".join(kids)}</div>'

    def cube(self):
        r = self.rng
        s = r.choice([60, 80, 100])
        h = s // 2
        faces = [f"translateZ({h}px)", f"rotateY(180deg) translateZ({h}px)", f"rotateY(90deg) translateZ({h}px)",
                 f"rotateY(-90deg) translateZ({h}px)", f"rotateX(90deg) translateZ({h}px)",
                 f"rotateX(-90deg) translateZ({h}px)"]
        hidden = r.random() < 0.5
        inner = "".join(
            f'<div id="{self.name()}" style="position:absolute;width:{s}px;height:{s}px;background:{self.colour()};'
            f'transform:{f}{";backface-visibility:hidden" if hidden else ""}"></div>' for f in faces)
        turn = f"rotateX({r.randint(-60, 60)}deg) rotateY({r.randint(-80, 80)}deg)"
        return s, inner, turn

    def cards(self):
        r = self.rng
        s = r.choice([70, 90, 110])
        inner = []
        for _ in range(r.randint(3, 5)):
            inner.append(f'<div id="{self.name()}" style="position:absolute;width:{s}px;height:{r.randint(40, s)}px;'
                         f'left:{r.randint(-20, 40)}px;top:{r.randint(-20, 40)}px;background:{self.colour()};'
                         f'transform:translateZ({r.randint(-80, 80)}px){r.choice(["", " rotateY(20deg)", ""])}">'
                         f'</div>')
        turn = f"rotateY({r.randint(-50, 50)}deg) rotateX({r.randint(-30, 30)}deg)"
        return s, "".join(inner), turn

    def scenes(self):
        r = self.rng
        s, inner, turn = self.cube() if r.random() < 0.5 else self.cards()
        scene = (f'<div id="{self.name()}" style="position:absolute;left:{r.randint(20, 60)}px;top:{r.randint(20, 60)}px;'
                 f'width:{s}px;height:{s}px;transform-style:preserve-3d;transform:{turn}">{inner}</div>')
        return (f'<div id="{self.name()}" style="position:absolute;{self.place()};width:{s + 120}px;height:{s + 120}px;'
                f'background:{self.colour()};perspective:{r.choice([300, 500, 800])}px">{scene}</div>')

    def build(self):
        groups = [getattr(self, self.rng.choice(self.kinds))() for _ in range(self.rng.randint(3, 6))]
        gx, gy = GRID
        script = ("onload=()=>{const h=[];for(let j=0;j<%d;j++)for(let i=0;i<%d;i++){"
                  "const t=document.elementFromPoint(3+i*%d,2+j*%d);h.push(t?t.id||t.tagName:'none')}"
                  "document.title=h.join(',')}" % (gy, gx, 800 // gx, 513 // gy))
        return (f'<!doctype html><html><head><title>-</title><style>body{{margin:0}}</style></head><body>'
                f'{"".join(groups)}<script>{script}</script></body></html>')


def grid_point(i):
    gx, gy = GRID
    return 3 + (i % gx) * (800 // gx), 2 + (i // gx) * (513 // gy)


def ours_with_pixels(path, cores, binary):
    """Our answers and, for each grid point, the element whose background
    colour its pixel has (None where no single element's does)."""
    shot = path + ".ppm"
    out = subprocess.run(
        ["taskset", "-c", cores, binary, "--headless", path, "--size", f"{OURS_SIZE[0]}x{OURS_SIZE[1]}",
         "--out", shot, "--eval", "document.title"], capture_output=True, text=True, timeout=120)
    m = re.search(r'eval: Ok\("(.*)"\)', out.stdout + out.stderr)
    hits = m.group(1).split(",") if m else []
    with open(shot, "rb") as f:
        data = f.read()
    os.unlink(shot)
    _, width, height, _, pixels = re.match(rb"(P6)\s+(\d+)\s+(\d+)\s+(\d+)\s(.*)", data, re.S).groups()
    width = int(width)
    by_colour = collections.defaultdict(list, {b"\xff\xff\xff": ["HTML"]})
    with open(path) as f:
        for name, colour in re.findall(r'id="(\w+)" style="[^"]*?background:#(\w{6})', f.read()):
            by_colour[bytes.fromhex(colour)].append(name)
    coloured = {name for names in by_colour.values() for name in names}
    painted = []
    for i, hit in enumerate(hits):
        x, y = grid_point(i)
        k = 3 * ((y + OURS_VIEWPORT_AT[1]) * width + x + OURS_VIEWPORT_AT[0])
        names = by_colour.get(pixels[k:k + 3], [])
        painted.append(names[0] if len(names) == 1 and hit in coloured else None)
    return hits, painted


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cores", default="1")
    ap.add_argument("--pages", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", type=int, default=5)
    ap.add_argument("--kinds", default=",".join(KINDS))
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "larkspan"))
    ap.add_argument("--keep", help="a folder to keep the pages in")
    ap.add_argument("--paint", action="store_true", help="check our answers against our screenshot")
    ap.add_argument("--before", help="another binary whose agreement with Chromium is counted beside")
    args = ap.parse_args()
    kinds = args.kinds.split(",")
    folder = args.keep or tempfile.mkdtemp(prefix="stacking_hits_")
    os.makedirs(folder, exist_ok=True)
    agree = total = pages_agree = shown = 0
    before_agree = before_pages = 0
    for k in range(args.pages):
        seed = args.seed * 100003 + k
        path = os.path.join(folder, f"stacking_hits_{seed}.html")
        with open(path, "w") as f:
            f.write(Page(seed, kinds).build())
        if args.paint:
            ohits, chits = ours_with_pixels(path, args.cores, args.binary)
        else:
            chits = chromium_title(path, args.cores, CHROMIUM_SIZE).split(",")
            ohits = ours_title(path, args.cores, args.binary, OURS_SIZE).split(",")
            if args.before:
                bhits = ours_title(path, args.cores, args.before, OURS_SIZE).split(",")
                same = sum(i < len(bhits) and bhits[i] == c for i, c in enumerate(chits))
                before_agree += same
                before_pages += same == len(chits)
        wrong = 0
        for i, c in enumerate(chits):
            if c is None:
                continue
            total += 1
            o = ohits[i] if i < len(ohits) else "?"
            if o == c:
                agree += 1
                continue
            wrong += 1
            if shown < args.show:
                shown += 1
                x, y = grid_point(i)
                print(f"seed {seed} point ({x},{y}): {'painted' if args.paint else 'chromium'} {c} ours {o}  {path}")
        pages_agree += wrong == 0
    if args.before:
        print(f"before: points {before_agree}/{total} agree; {before_pages}/{args.pages} pages agree whole")
    print(f"points {agree}/{total} agree; {pages_agree}/{args.pages} pages agree whole")


if __name__ == "__main__":
    sys.exit(main())
