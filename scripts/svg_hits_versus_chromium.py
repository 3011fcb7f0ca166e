#!/usr/bin/env python3
"""Seeded inline svg drawings: which element lies under each point of a
grid over the drawing, ours against Chromium's.

Each page holds one svg element of shapes (rect, circle, ellipse, line,
polyline, polygon by either fill rule, paths with curves, text) with fills
(colours, none, transparent), strokes of several widths, transforms on
shapes and groups, pointer-events values, hidden and undisplayed elements,
a nested svg with a viewBox that clips what overflows it, and use
elements instancing shapes, groups and a symbol. In the load handler both
browsers ask elementFromPoint at every point of the grid; the answers (ids)
go to document.title.

  scripts/svg_hits_versus_chromium.py --cores 14 --pages 40 [--seed 1] [--show 5]
      [--before OTHER_BINARY] [--keep DIR]
"""
import argparse
import os
import random
import sys
import tempfile

from page_titles import chromium_title, ours_title

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHROMIUM_SIZE = (800, 600)
OURS_SIZE = (800, 600)
SVG_SIZE = (480, 360)
GRID = (32, 24)
POINTER_EVENTS = ("visiblePainted", "visibleFill", "visibleStroke", "visible", "painted", "fill", "stroke", "all",
                  "none", "bounding-box")


class Page:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.n = 0
        self.defs = []

    def name(self):
        self.n += 1
        return f"e{self.n}"

    def colour(self):
        r = self.rng
        return "#%02x%02x%02x" % (r.randint(40, 230), r.randint(40, 230), r.randint(40, 230))

    def transform(self):
        r = self.rng
        return r.choice([
            f"translate({r.randint(-40, 40)},{r.randint(-40, 40)})",
            f"rotate({r.randint(-60, 60)} {r.randint(50, 300)} {r.randint(50, 250)})",
            f"scale({r.choice([0.5, 0.8, 1.5, 2])})",
            f"skewX({r.randint(-30, 30)})",
            f"matrix(1,{r.choice([0, 0.3, -0.2])},{r.choice([0, 0.4])},1,{r.randint(-20, 20)},{r.randint(-20, 20)})",
        ])

    def paint_attrs(self):
        r = self.rng
        a = []
        roll = r.random()
        a.append(f'fill="{self.colour()}"' if roll < 0.6 else 'fill="none"' if roll < 0.85 else 'fill="transparent"')
        if r.random() < 0.45:
            a.append(f'stroke="{self.colour()}" stroke-width="{r.choice([1, 3, 6, 12])}"')
            if r.random() < 0.3:
                a.append(f'stroke-linejoin="{r.choice(["round", "bevel", "miter"])}"')
        if r.random() < 0.25:
            a.append(f'transform="{self.transform()}"')
        if r.random() < 0.3:
            a.append(f'pointer-events="{r.choice(POINTER_EVENTS)}"')
        if r.random() < 0.08:
            a.append('visibility="hidden"')
        if r.random() < 0.04:
            a.append('display="none"')
        return " ".join(a)

    def shape(self, w=SVG_SIZE[0], h=SVG_SIZE[1]):
        r = self.rng
        x, y = r.randint(0, w - 40), r.randint(0, h - 40)
        kind = r.choice(["rect", "rect", "circle", "ellipse", "line", "polyline", "polygon", "path", "path", "text"])
        attrs = f'id="{self.name()}" {self.paint_attrs()}'
        if kind == "rect":
            rx = f' rx="{r.randint(2, 15)}"' if r.random() < 0.3 else ""
            return f'<rect {attrs} x="{x}" y="{y}" width="{r.randint(10, 140)}" height="{r.randint(10, 110)}"{rx}/>'
        if kind == "circle":
            return f'<circle {attrs} cx="{x}" cy="{y}" r="{r.randint(8, 70)}"/>'
        if kind == "ellipse":
            return f'<ellipse {attrs} cx="{x}" cy="{y}" rx="{r.randint(8, 90)}" ry="{r.randint(5, 50)}"/>'
        if kind == "line":
            return (f'<line id="{self.name()}" stroke="{self.colour()}" stroke-width="{r.choice([2, 5, 10])}" '
                    f'x1="{x}" y1="{y}" x2="{r.randint(0, w)}" y2="{r.randint(0, h)}"/>')
        if kind in ("polyline", "polygon"):
            pts = " ".join(f"{r.randint(max(0, x - 80), x + 80)},{r.randint(max(0, y - 60), y + 60)}"
                           for _ in range(r.randint(3, 7)))
            rule = f' fill-rule="{r.choice(["evenodd", "nonzero"])}"'
            return f'<{kind} {attrs}{rule} points="{pts}"/>'
        if kind == "path":
            c = [r.randint(-70, 70) for _ in range(6)]
            return (f'<path {attrs} d="M{x} {y} C{x + c[0]} {y + c[1]} {x + c[2]} {y + c[3]} {x + c[4]} {y + c[5]} '
                    f'Q{x + 30} {y + 80} {x} {y + r.randint(20, 60)} Z"/>')
        size = r.choice([14, 20, 28])
        attrs = attrs.replace('fill="none"', 'fill="black"')
        return (f'<text {attrs} x="{x}" y="{y + size}" '
                f'font-size="{size}" font-family="sans-serif">Larks <tspan id="{self.name()}">span</tspan></text>')

    def group(self, depth):
        r = self.rng
        kids = "".join(self.item(depth + 1) for _ in range(r.randint(1, 4)))
        t = f' transform="{self.transform()}"' if r.random() < 0.6 else ""
        pe = f' pointer-events="{r.choice(POINTER_EVENTS)}"' if r.random() < 0.2 else ""
        fill = f' fill="{self.colour()}"' if r.random() < 0.3 else ""
        return f'<g id="{self.name()}"{t}{pe}{fill}>{kids}</g>'

    def nested(self, depth):
        r = self.rng
        w, h = r.randint(80, 200), r.randint(60, 160)
        kids = "".join(self.shape(w, h) for _ in range(r.randint(2, 4)))
        view = f' viewBox="0 0 {w // 2} {h // 2}"' if r.random() < 0.4 else ""
        return (f'<svg id="{self.name()}" x="{r.randint(0, 300)}" y="{r.randint(0, 220)}" width="{w}" '
                f'height="{h}"{view}>{kids}</svg>')

    def use(self):
        r = self.rng
        if not self.defs or r.random() < 0.3:
            ident = self.name()
            if r.random() < 0.4:
                self.defs.append(f'<symbol id="{ident}" viewBox="0 0 40 40"><circle cx="20" cy="20" r="18" '
                                 f'fill="{self.colour()}"/><rect x="0" y="0" width="12" height="12"/></symbol>')
                return (f'<use id="{self.name()}" href="#{ident}" x="{r.randint(0, 400)}" y="{r.randint(0, 300)}" '
                        f'width="{r.randint(30, 90)}" height="{r.randint(30, 90)}"/>')
            self.defs.append(self.shape().replace(' id="', f' id="{ident}" data-x="', 1))
        target = self.defs[-1].split('id="', 1)[1].split('"', 1)[0]
        return f'<use id="{self.name()}" href="#{target}" x="{r.randint(-100, 100)}" y="{r.randint(-80, 80)}"/>'

    def item(self, depth):
        roll = self.rng.random()
        if depth < 2 and roll < 0.15:
            return self.group(depth)
        if depth < 1 and roll < 0.22:
            return self.nested(depth)
        if roll < 0.3:
            return self.use()
        return self.shape()

    def build(self):
        body = "".join(self.item(0) for _ in range(self.rng.randint(6, 14)))
        gx, gy = GRID
        sw, sh = SVG_SIZE
        script = ("onload=()=>{const h=[];for(let j=0;j<%d;j++)for(let i=0;i<%d;i++){"
                  "const t=document.elementFromPoint(%d+i*%d+0.5,%d+j*%d+0.5);h.push(t?t.id||t.tagName:'none')}"
                  "document.title=h.join(',')}" % (gy, gx, sw // gx // 2, sw // gx, sh // gy // 2, sh // gy))
        return (f'<!doctype html><html><head><meta charset=utf-8><title>-</title><style>body{{margin:0}}</style>'
                f'</head><body><svg id="root" width="{sw}" height="{sh}"><defs>{"".join(self.defs)}</defs>{body}'
                f'</svg><script>{script}</script></body></html>')


def grid_point(i):
    gx, gy = GRID
    sw, sh = SVG_SIZE
    return sw // gx // 2 + (i % gx) * (sw // gx), sh // gy // 2 + (i // gx) * (sh // gy)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cores", default="1")
    ap.add_argument("--pages", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", type=int, default=5)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "larkspan"))
    ap.add_argument("--keep", help="a folder to keep the pages in")
    ap.add_argument("--before", help="another binary whose agreement with Chromium is counted beside")
    args = ap.parse_args()
    folder = args.keep or tempfile.mkdtemp(prefix="svg_hits_")
    os.makedirs(folder, exist_ok=True)
    agree = total = pages_agree = shown = before_agree = 0
    for k in range(args.pages):
        seed = args.seed * 100003 + k
        path = os.path.join(folder, f"svg_hits_{seed}.html")
        with open(path, "w") as f:
            f.write(Page(seed).build())
        chits = chromium_title(path, args.cores, CHROMIUM_SIZE).split(",")
        ohits = ours_title(path, args.cores, args.binary, OURS_SIZE).split(",")
        if args.before:
            bhits = ours_title(path, args.cores, args.before, OURS_SIZE).split(",")
            before_agree += sum(i < len(bhits) and bhits[i] == c for i, c in enumerate(chits))
        wrong = 0
        for i, c in enumerate(chits):
            total += 1
            o = ohits[i] if i < len(ohits) else "?"
            if o == c:
                agree += 1
                continue
            wrong += 1
            if shown < args.show:
                shown += 1
                x, y = grid_point(i)
                print(f"seed {seed} point ({x},{y}): chromium {c} ours {o}  {path}")
        pages_agree += wrong == 0
    if args.before:
        print(f"before: points {before_agree}/{total} agree")
    print(f"points {agree}/{total} agree; {pages_agree}/{args.pages} pages agree whole")


if __name__ == "__main__":
    sys.exit(main())
