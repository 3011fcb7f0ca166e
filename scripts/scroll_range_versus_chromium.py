#!/usr/bin/env python3
"""Seeded pages of clipping boxes: their scroll sizes and ranges, ours against Chromium's.

Each page holds boxes of random sizes, padding, borders and box-sizing with
random overflow values (hidden, clip, scroll, auto, visible and mixes of two),
each holding blocks with random margins (some negative), sizes, padding and
borders, some relatively or absolutely positioned, some transformed, some
floated, some themselves clipping boxes with content past their own edges.
In the load handler both browsers read every box's scrollWidth/Height and
clientWidth/Height, write scrollTop and scrollLeft (often past the range) and
read them back, read where the box's first block then lies against the box,
and which element lies under a point inside the box; then the root's scroll
sizes and how far window.scrollTo may go. Every figure is compared exactly
(rectangles to 0.5 px) and the agreements are counted by figure.

  scripts/scroll_range_versus_chromium.py --cores 1,2 --pages 40 [--seed 1] [--show 5]
"""
import argparse
import collections
import os
import random
import sys
import tempfile

from page_titles import chromium_title, ours_title

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Chromium's headless viewport at --window-size=800,600 is 800x513; ours is
# the window less the browser's own strips (264 x 60).
CHROMIUM_SIZE = (800, 600)
OURS_SIZE = (1064, 573)
FIELDS = ("sw", "sh", "cw", "ch", "st", "sl", "dx", "dy", "hit")

OVERFLOWS = ["hidden"] * 4 + ["scroll", "auto", "auto", "clip", "visible", "hidden visible", "visible hidden",
                                "clip hidden", "auto hidden", "hidden auto", "clip visible"]


class Page:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.n = 0

    def name(self):
        self.n += 1
        return f"e{self.n}"

    def sides(self, low, high):
        rng = self.rng
        return " ".join(f"{rng.randint(low, high)}px" for _ in range(4))

    def block(self, depth):
        rng = self.rng
        style = [f"height:{rng.randint(0, 220)}px"]
        if rng.random() < 0.7:
            style.append(f"width:{rng.randint(5, 420)}px")
        style.append(f"margin:{self.sides(-8, 30) if rng.random() < 0.3 else self.sides(0, 30)}")
        if rng.random() < 0.4:
            style.append(f"padding:{self.sides(0, 12)}")
        if rng.random() < 0.4:
            style.append(f"border:{rng.randint(1, 6)}px solid #456")
        if rng.random() < 0.3:
            style.append("box-sizing:border-box")
        kind = rng.random()
        if kind < 0.12:
            style.append(f"position:relative;left:{rng.randint(-40, 120)}px;top:{rng.randint(-40, 120)}px")
        elif kind < 0.26:
            style.append("position:absolute;" + ";".join(
                f"{side}:{rng.randint(-30, 200)}px" for side in rng.sample(["left", "top", "right", "bottom"], 2)))
        elif kind < 0.36:
            t = rng.choice([f"translate({rng.randint(-50, 150)}px,{rng.randint(-50, 150)}px)",
                            f"scale({rng.choice([0.5, 1.5, 2])})", f"translateX({rng.randint(20, 200)}px)"])
            style.append(f"transform:{t}")
        elif kind < 0.42:
            style.append(f"float:{rng.choice(['left', 'right'])}")
        inner = ""
        if depth == 0 and rng.random() < 0.3:
            inner = "".join(self.block(1) for _ in range(rng.randint(1, 2)))
        elif depth == 0 and rng.random() < 0.15:
            # A clipping box of its own whose content goes past it.
            style.append(f"overflow:{rng.choice(['hidden', 'auto', 'clip'])}")
            inner = f'<div id="{self.name()}" style="width:{rng.randint(100, 600)}px;' \
                    f'height:{rng.randint(100, 600)}px;background:#9c9"></div>'
        return f'<div id="{self.name()}" style="background:#c96;{";".join(style)}">{inner}</div>'

    def box(self):
        rng = self.rng
        name = self.name()
        style = [f"overflow:{rng.choice(OVERFLOWS)}", f"width:{rng.randint(40, 320)}px",
                 f"height:{rng.randint(30, 260)}px", f"padding:{self.sides(0, 24)}",
                 f"border-style:solid;border-color:#333;border-width:{self.sides(0, 9)}",
                 f"margin:{rng.randint(0, 30)}px 0"]
        if rng.random() < 0.3:
            style.append("box-sizing:border-box")
        if rng.random() < 0.5:
            style.append("position:relative")
        blocks = "".join(self.block(0) for _ in range(rng.randint(0, 4)))
        return name, f'<div id="{name}" style="background:#eee;{";".join(style)}">{blocks}</div>'

    def build(self):
        rng = self.rng
        boxes = [self.box() for _ in range(rng.randint(4, 9))]
        ids = ",".join(f'"{n}"' for n, _ in boxes)
        writes = ",".join(f"[{rng.choice([rng.randint(0, 80), rng.randint(0, 2000), -5])},"
                          f"{rng.choice([rng.randint(0, 80), rng.randint(0, 2000), -5])}]" for _ in boxes)
        script = (
            "onload=()=>{const out=[],w=[%s];[%s].forEach((i,k)=>{const e=document.getElementById(i);"
            "const f=[e.scrollWidth,e.scrollHeight,e.clientWidth,e.clientHeight];"
            "e.scrollTop=w[k][0];e.scrollLeft=w[k][1];f.push(e.scrollTop,e.scrollLeft);"
            "const c=e.firstElementChild,r=e.getBoundingClientRect();"
            "if(c){const q=c.getBoundingClientRect();f.push(Math.round((q.x-r.x)*100)/100,Math.round((q.y-r.y)*100)/100)}"
            "else f.push(0,0);"
            "scrollTo(0,scrollY+r.top);const s=e.getBoundingClientRect();"
            "const h=document.elementFromPoint(s.x+e.clientLeft+e.clientWidth*0.7,s.y+e.clientTop+e.clientHeight*0.7);"
            "f.push(h?h.id||h.tagName:'none');out.push(i+':'+f.join(','))});"
            "const d=document.documentElement;scrollTo(1e6,1e6);"
            "document.title=[d.scrollWidth,d.scrollHeight,scrollX,scrollY].join(',')+'|'+out.join(' ')}" % (writes, ids))
        body = "".join(b for _, b in boxes)
        return (f'<!doctype html><html><head><style>body{{margin:0}}*{{scrollbar-width:none}}</style></head>'
                f'<body>{body}<script>{script}</script></body></html>')


def figures(title):
    root, _, rest = title.partition("|")
    out = {}
    for item in rest.split():
        name, _, values = item.partition(":")
        out[name] = values.split(",")
    return root, out


def same(field, a, b):
    if field in ("dx", "dy"):
        try:
            return abs(float(a) - float(b)) <= 0.5
        except ValueError:
            return False
    return a == b


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cores", default="1")
    ap.add_argument("--pages", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", type=int, default=5)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "larkspan"))
    ap.add_argument("--keep", help="a folder to keep the pages in")
    args = ap.parse_args()
    folder = args.keep or tempfile.mkdtemp(prefix="scroll_range_")
    os.makedirs(folder, exist_ok=True)
    agree, total = collections.Counter(), collections.Counter()
    roots = pages_agree = shown = 0
    for k in range(args.pages):
        seed = args.seed * 100003 + k
        path = os.path.join(folder, f"scroll_range_{seed}.html")
        with open(path, "w") as f:
            f.write(Page(seed).build())
        croot, cf = figures(chromium_title(path, args.cores, CHROMIUM_SIZE))
        oroot, of = figures(ours_title(path, args.cores, args.binary, OURS_SIZE))
        page_ok = bool(cf) and croot == oroot
        roots += croot == oroot
        if croot != oroot and shown < args.show:
            shown += 1
            print(f"seed {seed} root: chromium {croot} ours {oroot}  {path}")
        for name, c in cf.items():
            o = of.get(name, [])
            wrong = []
            for i, field in enumerate(FIELDS):
                total[field] += 1
                if i < len(c) and i < len(o) and same(field, c[i], o[i]):
                    agree[field] += 1
                else:
                    wrong.append(field)
            if wrong:
                page_ok = False
                if shown < args.show:
                    shown += 1
                    print(f"seed {seed} {name} {'/'.join(wrong)}: chromium {c} ours {o}  {path}")
        pages_agree += page_ok
    print(" ".join(f"{f} {agree[f]}/{total[f]}" for f in FIELDS))
    print(f"roots {roots}/{args.pages}; {pages_agree}/{args.pages} pages agree whole")


if __name__ == "__main__":
    sys.exit(main())
