#!/usr/bin/env python3
"""Seeded pages of boxes sized by the intrinsic keywords (min-content,
max-content, fit-content): their rectangles and computed sizes, ours
against Chromium's.

Each page holds groups of fixed-width containers. Inside, boxes nest at
random: blocks, floats, inline-blocks, absolutely positioned boxes, flex
rows and columns, grids whose tracks are auto, min-content, max-content,
fit-content(N px), fr or lengths. Every box takes random values for width,
min-width, max-width, height, min-height, max-height and, in a flex
container, flex-basis, from the keywords, lengths, percentages and auto,
and holds runs of words of random lengths or more boxes. The words are
inline-blocks of whole-pixel widths, or with --text words of monospace
text. In the load
handler both browsers read every element's getBoundingClientRect() and
its computed width, min-width, max-width, min-height and flex-basis.
Rectangles are taken relative to the parent's, so that one box that
differs does not move every box after it; they agree within 1 px
(intrinsic widths of text are rounded up to whole pixels here, so text
pages differ by more where boxes nest). Computed
values agree exactly, lengths within 1 px; a min-width or min-height of
auto counts as 0px (Chromium answers auto only for flex and grid items,
which these pages do not tell apart).

  scripts/size_keywords_versus_chromium.py --cores 5,6 --pages 40 [--seed 1] [--show 5] [--text]
"""
import argparse
import collections
import os
import random
import sys
import tempfile

from page_titles import chromium_title, ours_title

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Chromium's --window-size of 1096x800 leaves a viewport of 1096x713.
CHROMIUM_SIZE = (1096, 800)
OURS_SIZE = (1096, 713)
FIELDS = ("rect", "width", "min-width", "max-width", "min-height", "flex-basis")
KEYWORDS = ["min-content", "max-content", "fit-content"]


class Page:
    def __init__(self, seed, text):
        self.rng = random.Random(seed)
        self.n = 0
        self.text = text

    def name(self):
        self.n += 1
        return f"e{self.n}"

    def colour(self):
        r = self.rng
        return "#%02x%02x%02x" % (r.randint(90, 240), r.randint(90, 240), r.randint(90, 240))

    def words(self):
        r = self.rng
        if self.text:
            return " ".join("x" * r.randint(1, 12) for _ in range(r.randint(1, 9)))
        return "".join(f'<b style="display:inline-block;vertical-align:top;width:{r.randint(4, 70)}px;height:12px;'
                       f'margin-right:4px;background:#0003"></b>' for _ in range(r.randint(1, 9)))

    def pick(self, choices):
        """One of (weight, maker) pairs."""
        total = sum(w for w, _ in choices)
        x = self.rng.random() * total
        for w, make in choices:
            x -= w
            if x <= 0:
                return make()
        return choices[-1][1]()

    def width(self):
        r = self.rng
        return self.pick([(3, lambda: None), (5, lambda: r.choice(KEYWORDS)),
                          (1, lambda: f"{r.randint(20, 200)}px"), (1, lambda: f"{r.choice([30, 50, 80])}%")])

    def limit(self, lengths):
        r = self.rng
        return self.pick([(6, lambda: None), (3, lambda: r.choice(KEYWORDS)),
                          (1, lambda: f"{r.randint(*lengths)}px")])

    def height(self):
        r = self.rng
        return self.pick([(5, lambda: None), (3, lambda: r.choice(KEYWORDS)), (1, lambda: f"{r.randint(10, 80)}px")])

    def sizes(self, in_flex):
        r = self.rng
        style = []
        for prop, value in (("width", self.width()), ("min-width", self.limit((10, 150))),
                            ("max-width", self.limit((40, 260))), ("height", self.height()),
                            ("min-height", self.limit((10, 60))), ("max-height", self.limit((20, 90)))):
            if value:
                style.append(f"{prop}:{value}")
        if in_flex and r.random() < 0.5:
            basis = r.choice(["content", "max-content", "min-content", "fit-content", "auto",
                              f"{r.randint(20, 120)}px"])
            style.append(f"flex-basis:{basis}")
            if r.random() < 0.4:
                style.append(f"flex-shrink:{r.choice([0, 1, 3])};flex-grow:{r.choice([0, 0, 1])}")
        return style

    def edges(self):
        r = self.rng
        style = []
        if r.random() < 0.4:
            style.append(f"padding:{r.randint(0, 8)}px {r.randint(0, 12)}px")
        if r.random() < 0.3:
            style.append(f"border:{r.randint(1, 4)}px solid #345")
        if r.random() < 0.2:
            style.append("box-sizing:border-box")
        if r.random() < 0.3:
            style.append("margin:4px auto")
        elif r.random() < 0.3:
            style.append(f"margin:{r.randint(0, 6)}px {r.randint(0, 10)}px")
        return style

    def content(self, depth, in_flex=False):
        r = self.rng
        if depth >= 3 or r.random() < 0.35:
            return self.words()
        parts = []
        for _ in range(r.randint(1, 3)):
            roll = r.random()
            if roll < 0.15:
                parts.append(self.words())
            elif roll < 0.3:
                parts.append(self.box(depth + 1, "inline-block"))
            else:
                parts.append(self.box(depth + 1))
        return " ".join(parts)

    def track(self):
        r = self.rng
        return r.choice(["auto", "min-content", "max-content", f"fit-content({r.randint(30, 160)}px)", "1fr",
                         f"{r.randint(30, 120)}px", "minmax(min-content, max-content)"])

    def box(self, depth, kind=None, in_flex=False):
        r = self.rng
        name = self.name()
        if kind is None:
            kind = self.pick([(6, lambda: "block"), (1, lambda: "float"), (1, lambda: "abs"),
                              (2, lambda: "flex"), (1, lambda: "column"), (2, lambda: "grid")])
        style = [f"background:{self.colour()}"] + self.sizes(in_flex) + self.edges()
        children_in_flex = False
        if kind == "inline-block":
            style.append("display:inline-block;vertical-align:top")
        elif kind == "float":
            style.append(f"float:{r.choice(['left', 'right'])}")
        elif kind == "abs":
            style.append(f"position:absolute;left:{r.randint(0, 80)}px;top:{r.randint(0, 60)}px")
            if r.random() < 0.4:
                style.append(f"right:{r.randint(0, 80)}px")
        elif kind in ("flex", "column"):
            style.append("display:flex" + (";flex-direction:column" if kind == "column" else ""))
            if r.random() < 0.3:
                style.append("flex-wrap:wrap")
            if r.random() < 0.3:
                style.append(f"align-items:{r.choice(['flex-start', 'center', 'stretch'])}")
            children_in_flex = True
        elif kind == "grid":
            cols = " ".join(self.track() for _ in range(r.randint(1, 3)))
            style.append(f"display:grid;grid-template-columns:{cols};gap:{r.randint(0, 6)}px")
        if kind in ("flex", "column", "grid") and depth < 3:
            inner = " ".join(self.box(depth + 1, r.choice(["block", "block", "flex", "grid"]), children_in_flex)
                             for _ in range(r.randint(1, 4)))
        else:
            inner = self.content(depth)
        return f'<div id="{name}" style="{";".join(style)}">{inner}</div>'

    def group(self):
        r = self.rng
        inner = "".join(self.box(0) for _ in range(r.randint(1, 3)))
        return (f'<div style="position:relative;display:flow-root;width:{r.randint(160, 520)}px;'
                f'margin:6px;outline:1px solid #999">{inner}</div>')

    def build(self):
        body = "".join(self.group() for _ in range(self.rng.randint(3, 6)))
        script = (
            "onload=()=>{const R=v=>Math.round(v*100)/100,out=[];"
            "for(const e of document.querySelectorAll('[id]')){const b=e.getBoundingClientRect(),"
            "p=e.parentElement.getBoundingClientRect(),c=getComputedStyle(e);"
            "out.push(e.id+':'+[b.x-p.x,b.y-p.y,b.width,b.height].map(R).join('/')+';'+"
            "[c.width,c.minWidth,c.maxWidth,c.minHeight,c.flexBasis].join(';'))}"
            "document.title=out.join(' ')}")
        font = "11px/14px monospace" if self.text else "0px/12px monospace"
        return (f'<!doctype html><html><head><meta charset=utf-8><style>body{{margin:0;'
                f'font:{font}}}*{{scrollbar-width:none}}</style></head>'
                f'<body>{body}<script>{script}</script></body></html>')


def figures(title):
    out = {}
    for item in title.split():
        name, _, values = item.partition(":")
        out[name] = values.split(";")
    return out


def close(a, b, field, tolerance=1.0):
    if a == b or (field.startswith("min-") and {a, b} == {"auto", "0px"}):
        return True
    xs, ys = a.replace("px", "").split("/"), b.replace("px", "").split("/")
    if len(xs) != len(ys):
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
    ap.add_argument("--text", action="store_true", help="words of text in place of fixed-width pieces")
    args = ap.parse_args()
    folder = args.keep or tempfile.mkdtemp(prefix="size_keywords_")
    os.makedirs(folder, exist_ok=True)
    agree, total = collections.Counter(), collections.Counter()
    pages_agree = shown = 0
    for k in range(args.pages):
        seed = args.seed * 100003 + k
        path = os.path.join(folder, f"size_keywords_{seed}.html")
        with open(path, "w") as f:
            f.write(Page(seed, args.text).build())
        cf = figures(chromium_title(path, args.cores, CHROMIUM_SIZE))
        of = figures(ours_title(path, args.cores, args.binary, OURS_SIZE))
        page_ok = bool(cf)
        for name, c in cf.items():
            o = of.get(name, [])
            wrong = []
            for i, field in enumerate(FIELDS):
                total[field] += 1
                if i < len(c) and i < len(o) and close(c[i], o[i], field):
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
    print(f"{pages_agree}/{args.pages} pages agree whole")


if __name__ == "__main__":
    sys.exit(main())
