#!/usr/bin/env python3
"""Seeded pages of transformed boxes: their client rectangles, offsets and
what lies under points, ours against Chromium's.

Each page holds groups of nested boxes with random transforms (translate,
scale, rotate, skew, matrix, rotateX/Y flattened, the translate, rotate and
scale properties, percentages), random transform origins, some inside
scrolled overflow: hidden boxes, some holding lines of inline boxes and
inline-blocks. In the load handler both browsers read every element's
getBoundingClientRect(), getClientRects() and offsetLeft/Top/Width/Height,
then which element lies under each point of a grid over the viewport.
Rectangles agree within 0.5 px; offsets and hits exactly. Agreements are
counted by figure.

With --flat the transforms leave out rotateX and rotateY.

  scripts/transform_rect_versus_chromium.py --cores 7,8 --pages 40 [--seed 1] [--show 5] [--flat]
"""
import argparse
import collections
import os
import random
import sys
import tempfile

from page_titles import chromium_title, ours_title

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHROMIUM_SIZE = (800, 600)
OURS_SIZE = (1064, 573)
FIELDS = ("bcr", "rects", "offset")
GRID = (16, 10)


class Page:
    def __init__(self, seed, flat=False):
        self.rng = random.Random(seed)
        self.n = 0
        self.flat = flat

    def name(self):
        self.n += 1
        return f"e{self.n}"

    def function(self):
        rng = self.rng
        px = lambda: rng.randint(-60, 60)
        angle = lambda: rng.choice([0, 15, 30, 45, 60, 90, 120, 180, -30, -75, 200])
        kinds = [
            lambda: f"translate({px()}px,{px()}px)",
            lambda: f"translateX({px()}px)",
            lambda: f"translateY({rng.randint(-50, 50)}%)",
            lambda: f"translate({rng.randint(-50, 50)}%,{px()}px)",
            lambda: f"scale({rng.choice([0.5, 0.75, 1.25, 1.5, 2])})",
            lambda: f"scale({rng.choice([0.5, 1.5, -1])},{rng.choice([0.8, 1.2, 2])})",
            lambda: f"scaleX({rng.choice([0.6, 1.4, -1])})",
            lambda: f"rotate({angle()}deg)",
            lambda: f"rotate({rng.choice([0.25, -0.1, 0.5])}turn)",
            lambda: f"skewX({rng.choice([10, -20, 30])}deg)",
            lambda: f"skew({rng.choice([10, -15])}deg,{rng.choice([5, 20])}deg)",
            lambda: f"matrix({rng.choice([1, 0.8, 1.2])},{rng.choice([0, 0.3, -0.2])},"
                    f"{rng.choice([0, 0.4, -0.3])},{rng.choice([1, 0.9, 1.3])},{px()},{px()})",
            lambda: f"translate3d({px()}px,{px()}px,0)",
            lambda: f"rotateX({rng.choice([30, 60, 45])}deg)",
            lambda: f"rotateY({rng.choice([30, 60, 150])}deg)",
        ]
        return rng.choice(kinds[:-2] if self.flat else kinds)()

    def transform(self):
        rng = self.rng
        style = []
        roll = rng.random()
        if roll < 0.15:
            return style
        if roll < 0.8:
            style.append("transform:" + " ".join(self.function() for _ in range(rng.randint(1, 3))))
        if rng.random() < 0.2:
            style.append(f"rotate:{rng.choice([20, 45, -60, 90])}deg")
        if rng.random() < 0.15:
            style.append(f"scale:{rng.choice(['1.5', '0.5', '2 1', '1 0.7'])}")
        if rng.random() < 0.15:
            style.append(f"translate:{rng.randint(-40, 40)}px {rng.randint(-40, 40)}px")
        if rng.random() < 0.5:
            origin = rng.choice(["top left", "bottom right", "0 0", "100% 0", "20px 30px", "30% 70%", "right",
                                 "center top"])
            style.append(f"transform-origin:{origin}")
        return style

    def size(self):
        rng = self.rng
        return [f"width:{rng.randint(20, 160)}px", f"height:{rng.randint(14, 110)}px"]

    def colour(self):
        return "#%02x%02x%02x" % (self.rng.randint(60, 240), self.rng.randint(60, 240), self.rng.randint(60, 240))

    def inline_content(self):
        rng = self.rng
        parts = []
        for _ in range(rng.randint(1, 4)):
            parts.append(f'<span id="{self.name()}" style="display:inline-block;width:{rng.randint(10, 70)}px;'
                         f'height:{rng.randint(6, 14)}px;background:{self.colour()}"></span>')
        return (f'<span id="{self.name()}" style="background:{self.colour()}">' + "".join(parts) + "</span>")

    def box(self, depth):
        rng = self.rng
        name = self.name()
        style = self.size() + self.transform()
        style.append(f"margin:{rng.randint(0, 20)}px {rng.randint(0, 30)}px")
        if rng.random() < 0.3:
            style.append(f"border:{rng.randint(1, 6)}px solid #234")
        if rng.random() < 0.3:
            style.append(f"padding:{rng.randint(0, 10)}px")
        if rng.random() < 0.2:
            style.append(f"position:absolute;left:{rng.randint(0, 120)}px;top:{rng.randint(0, 80)}px")
        elif rng.random() < 0.2:
            style.append("display:inline-block;vertical-align:top")
        inner = ""
        if depth < 2 and rng.random() < 0.6:
            inner = "".join(self.box(depth + 1) for _ in range(rng.randint(1, 2)))
        elif rng.random() < 0.5:
            style.append("line-height:16px;font-size:10px")
            inner = self.inline_content()
        return f'<div id="{name}" style="background:{self.colour()};{";".join(style)}">{inner}</div>'

    def group(self):
        rng = self.rng
        inner = "".join(self.box(0) for _ in range(rng.randint(1, 2)))
        style = [f"position:relative;width:{rng.randint(180, 380)}px;height:{rng.randint(120, 240)}px",
                 f"margin:{rng.randint(10, 40)}px {rng.randint(10, 60)}px", "display:inline-block;vertical-align:top"]
        scroll = None
        if rng.random() < 0.25:
            style.append("overflow:hidden")
            scroll = (rng.randint(0, 60), rng.randint(0, 40))
        style += self.transform() if rng.random() < 0.3 else []
        name = self.name()
        return name, scroll, f'<div id="{name}" style="background:#eee;{";".join(style)}">{inner}</div>'

    def build(self):
        groups = [self.group() for _ in range(self.rng.randint(3, 5))]
        scrolls = ";".join(f'g("{n}").scrollTop={s[0]};g("{n}").scrollLeft={s[1]}' for n, s, _ in groups if s)
        gx, gy = GRID
        script = (
            "onload=()=>{const g=i=>document.getElementById(i),R=v=>Math.round(v*100)/100;%s;const out=[];"
            "for(const e of document.querySelectorAll('[id]')){const b=e.getBoundingClientRect();"
            "const l=[...e.getClientRects()].map(r=>[r.x,r.y,r.width,r.height].map(R).join('/')).join('_');"
            "out.push(e.id+':'+[b.x,b.y,b.width,b.height].map(R).join('/')+';'+(l||'-')+';'+"
            "[e.offsetLeft,e.offsetTop,e.offsetWidth,e.offsetHeight].join('/'))}"
            "const h=[];for(let j=0;j<%d;j++)for(let i=0;i<%d;i++){const x=17+i*%d+(j*7)%%23,y=11+j*%d+(i*5)%%17;"
            "const t=document.elementFromPoint(x,y);h.push(t?t.id||t.tagName:'none')}"
            "document.title=h.join(',')+'|'+out.join(' ')}" % (scrolls, gy, gx, 760 // gx, 500 // gy))
        body = "".join(b for _, _, b in groups)
        return (f'<!doctype html><html><head><style>body{{margin:0;font-family:sans-serif}}'
                f'*{{scrollbar-width:none}}</style></head><body>{body}<script>{script}</script></body></html>')


def figures(title):
    hits, _, rest = title.partition("|")
    out = {}
    for item in rest.split():
        name, _, values = item.partition(":")
        out[name] = values.split(";")
    return hits.split(",") if hits else [], out


def close(a, b, tolerance=0.5):
    if a == b:
        return True
    xs, ys = a.replace("_", "/").split("/"), b.replace("_", "/").split("/")
    if len(xs) != len(ys) or a.count("_") != b.count("_"):
        return False
    try:
        return all(abs(float(x) - float(y)) <= tolerance for x, y in zip(xs, ys))
    except ValueError:
        return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cores", default="1")
    ap.add_argument("--pages", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", type=int, default=5)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "larkspan"))
    ap.add_argument("--keep", help="a folder to keep the pages in")
    ap.add_argument("--flat", action="store_true", help="no rotateX or rotateY")
    args = ap.parse_args()
    folder = args.keep or tempfile.mkdtemp(prefix="transform_rect_")
    os.makedirs(folder, exist_ok=True)
    agree, total = collections.Counter(), collections.Counter()
    hits_agree = hits_total = pages_agree = shown = 0
    for k in range(args.pages):
        seed = args.seed * 100003 + k
        path = os.path.join(folder, f"transform_rect_{seed}.html")
        with open(path, "w") as f:
            f.write(Page(seed, args.flat).build())
        chits, cf = figures(chromium_title(path, args.cores, CHROMIUM_SIZE))
        ohits, of = figures(ours_title(path, args.cores, args.binary, OURS_SIZE))
        page_ok = bool(cf)
        for i, c in enumerate(chits):
            hits_total += 1
            if i < len(ohits) and ohits[i] == c:
                hits_agree += 1
            else:
                page_ok = False
                if shown < args.show:
                    shown += 1
                    print(f"seed {seed} hit {i}: chromium {c} ours {ohits[i] if i < len(ohits) else '?'}  {path}")
        for name, c in cf.items():
            o = of.get(name, [])
            wrong = []
            for i, field in enumerate(FIELDS):
                total[field] += 1
                ok = i < len(c) and i < len(o) and (c[i] == o[i] if field == "offset" else close(c[i], o[i]))
                if ok:
                    agree[field] += 1
                else:
                    wrong.append(field)
            if wrong:
                page_ok = False
                if shown < args.show:
                    shown += 1
                    print(f"seed {seed} {name} {'/'.join(wrong)}: chromium {c} ours {o}  {path}")
        pages_agree += page_ok
    print(" ".join(f"{f} {agree[f]}/{total[f]}" for f in FIELDS) + f" hit {hits_agree}/{hits_total}")
    print(f"{pages_agree}/{args.pages} pages agree whole")


if __name__ == "__main__":
    sys.exit(main())
