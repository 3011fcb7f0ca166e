#!/usr/bin/env python3
"""Seeded pages of stacked boxes with seeded pointer-events values: which
element lies under each point of a grid, ours against Chromium's.

Each page holds a few groups placed so that they overlap one another: a
positioned card with in-flow children, links and text, covered by
overlays (positioned siblings, a ::before layer, nested children that
take pointer events back) whose pointer-events is none, auto, one of the
SVG values, a CSS-wide keyword or not given; now and then an inline svg
whose shapes take their pointer-events from the page's style sheet. In
the load handler both browsers ask elementFromPoint at every point of a
grid over the viewport; the answers (ids) go to document.title.

  scripts/pointer_events_hits_versus_chromium.py --cores 14 --pages 40 [--seed 1] [--show 5]
      [--before OLD_BINARY] [--keep DIR]
"""
import argparse
import os
import random
import sys
import tempfile

from page_titles import chromium_title, ours_title

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Both give a viewport of 800x513.
CHROMIUM_SIZE = (800, 600)
OURS_SIZE = (1064, 573)
GRID = (40, 25)
VALUES = ("none", "none", "none", "auto", "auto", "inherit", "unset", "initial", "visiblePainted", "all",
          "stroke", "bounding-box", None, None)


class Page:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.n = 0
        self.sheet = []

    def name(self):
        self.n += 1
        return f"e{self.n}"

    def colour(self):
        r = self.rng
        return "#%02x%02x%02x" % (r.randint(60, 240), r.randint(60, 240), r.randint(60, 240))

    def pointer(self):
        v = self.rng.choice(VALUES)
        return f"pointer-events:{v}" if v else ""

    def style(self, *parts):
        return ";".join(p for p in parts if p)

    def child(self, depth):
        r = self.rng
        name = self.name()
        roll = r.random()
        if roll < 0.25:
            text = " ".join(r.choice(["lorem", "ipsum", "dolor", "sit"]) for _ in range(r.randint(1, 6)))
            return (f'<a id="{name}" href="#{name}" style="{self.style(self.pointer())}">'
                    f'<span id="{self.name()}" style="{self.style(self.pointer())}">{text}</span></a> ')
        s = [f"width:{r.randint(30, 160)}px", f"height:{r.randint(16, 90)}px"]
        if r.random() < 0.7:
            s.append(f"background:{self.colour()}")
        if roll < 0.6:
            s.append(f"position:absolute;left:{r.randint(-30, 140)}px;top:{r.randint(-30, 90)}px")
            if r.random() < 0.4:
                s.append(f"z-index:{r.choice([-1, 0, 1, 2])}")
        elif roll < 0.75:
            s.append(f"display:inline-block;margin-left:{r.randint(-40, 10)}px")
        else:
            s.append(f"margin-top:{r.randint(-50, 10)}px")
        s.append(self.pointer())
        inner = ""
        if depth < 2 and r.random() < 0.45:
            inner = "".join(self.child(depth + 1) for _ in range(r.randint(1, 3)))
        return f'<div id="{name}" style="{self.style(*s)}">{inner}</div>'

    def card(self):
        r = self.rng
        name = self.name()
        s = ["position:absolute", f"left:{r.randint(0, 560)}px", f"top:{r.randint(0, 330)}px",
             f"width:{r.randint(120, 260)}px", f"min-height:{r.randint(60, 160)}px",
             f"background:{self.colour()}", self.pointer()]
        if r.random() < 0.4:
            # A layer over the card's content, as fades and shades are made.
            self.sheet.append(f"#{name}::before{{content:'';position:absolute;left:{r.randint(0, 60)}px;"
                              f"top:{r.randint(0, 40)}px;width:{r.randint(40, 200)}px;height:{r.randint(30, 120)}px;"
                              f"background:{self.colour()};z-index:{r.choice([0, 1, 3])};{self.pointer()}}}")
        inner = "".join(self.child(0) for _ in range(r.randint(2, 5)))
        return f'<div id="{name}" style="{self.style(*s)}">{inner}</div>'

    def drawing(self):
        r = self.rng
        name = self.name()
        shapes = []
        for _ in range(r.randint(2, 4)):
            shape = self.name()
            self.sheet.append(f"#{shape}{{{self.pointer()}}}")
            shapes.append(f'<rect id="{shape}" x="{r.randint(0, 120)}" y="{r.randint(0, 80)}" '
                          f'width="{r.randint(20, 80)}" height="{r.randint(20, 60)}" fill="{self.colour()}"/>')
        self.sheet.append(f"#{name}{{{self.pointer()}}}")
        return (f'<svg id="{name}" width="200" height="140" style="position:absolute;left:{r.randint(0, 560)}px;'
                f'top:{r.randint(0, 330)}px">{"".join(shapes)}</svg>')

    def build(self):
        r = self.rng
        groups = [self.drawing() if r.random() < 0.2 else self.card() for _ in range(r.randint(3, 6))]
        gx, gy = GRID
        script = ("onload=()=>{const h=[];for(let j=0;j<%d;j++)for(let i=0;i<%d;i++){"
                  "const t=document.elementFromPoint(3+i*%d,2+j*%d);h.push(t?t.id||t.tagName:'none')}"
                  "document.title=h.join(',')}" % (gy, gx, 800 // gx, 513 // gy))
        return (f'<!doctype html><html><head><meta charset=utf-8><title>-</title><style>body{{margin:0;'
                f'font:16px sans-serif}}{"".join(self.sheet)}</style></head><body>'
                f'{"".join(groups)}<script>{script}</script></body></html>')


def grid_point(i):
    gx, gy = GRID
    return 3 + (i % gx) * (800 // gx), 2 + (i // gx) * (513 // gy)


def agreement(chits, ohits):
    return sum(i < len(ohits) and ohits[i] == c for i, c in enumerate(chits))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cores", default="1")
    ap.add_argument("--pages", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", type=int, default=5)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "larkspan"))
    ap.add_argument("--before", help="another binary whose agreement with Chromium is counted beside")
    ap.add_argument("--keep", help="a folder to keep the pages in")
    args = ap.parse_args()
    folder = args.keep or tempfile.mkdtemp(prefix="pointer_events_hits_")
    os.makedirs(folder, exist_ok=True)
    agree = total = pages_agree = shown = 0
    before_agree = before_pages = 0
    for k in range(args.pages):
        seed = args.seed * 100003 + k
        path = os.path.join(folder, f"pointer_events_hits_{seed}.html")
        with open(path, "w") as f:
            f.write(Page(seed).build())
        chits = chromium_title(path, args.cores, CHROMIUM_SIZE).split(",")
        ohits = ours_title(path, args.cores, args.binary, OURS_SIZE).split(",")
        if args.before:
            bhits = ours_title(path, args.cores, args.before, OURS_SIZE).split(",")
            same = agreement(chits, bhits)
            before_agree += same
            before_pages += same == len(chits)
        same = agreement(chits, ohits)
        total += len(chits)
        agree += same
        pages_agree += same == len(chits)
        for i, c in enumerate(chits):
            o = ohits[i] if i < len(ohits) else "?"
            if o != c and shown < args.show:
                shown += 1
                x, y = grid_point(i)
                print(f"seed {seed} point ({x},{y}): chromium {c} ours {o}  {path}")
    if args.before:
        print(f"before: points {before_agree}/{total} agree; {before_pages}/{args.pages} pages agree whole")
    print(f"points {agree}/{total} agree; {pages_agree}/{args.pages} pages agree whole")


if __name__ == "__main__":
    sys.exit(main())
