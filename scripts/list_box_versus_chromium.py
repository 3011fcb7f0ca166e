#!/usr/bin/env python3
"""Seeded pages of list boxes (multiple selects and selects of a size above
1): their border boxes, ours against Chromium's.

Each page holds selects with random counts of options of random words,
some in groups (with labels, some disabled), random sizes, font sizes and
families, paddings and borders. In the load handler both browsers read
each select's getBoundingClientRect(); sizes agree within 0.5 px. Chromium
runs with its scrollbars shown, as the room it keeps for them is part of a
list box's width.

  scripts/list_box_versus_chromium.py --cores 11,12 --pages 20 [--seed 1] [--show 5]
"""
import argparse
import html
import os
import random
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORDS = ["alpha", "Beta", "gamma ray", "WWW", "i", "Delta force", "epsilon", "z", "Mixed Case Words", "0123456789",
         "x y", "long option label here"]


def select(rng, n):
    multiple = rng.random() < 0.5
    size = rng.choice([None, 0, 2, 3, 4, 5, 8]) if multiple else rng.choice([2, 3, 4, 6, 10])
    style = []
    if rng.random() < 0.6:
        style.append(f"font-size:{rng.choice([9, 11, 12, 13.333, 14, 16, 18, 20, 24])}px")
    if rng.random() < 0.3:
        style.append("font-family:" + rng.choice(["monospace", "serif", "sans-serif"]))
    if rng.random() < 0.3:
        style.append(f"padding:{rng.randint(0, 8)}px {rng.randint(0, 8)}px")
    if rng.random() < 0.3:
        style.append(f"border:{rng.randint(0, 5)}px solid #345")
    if rng.random() < 0.2:
        style.append("box-sizing:content-box")
    rows = []
    for _ in range(rng.randint(0, 12)):
        if rng.random() < 0.15:
            inner = "".join(f"<option>{rng.choice(WORDS)}</option>" for _ in range(rng.randint(0, 3)))
            off = " disabled" if rng.random() < 0.3 else ""
            rows.append(f'<optgroup label="{rng.choice(WORDS)}"{off}>{inner}</optgroup>')
        else:
            rows.append(f"<option{' disabled' if rng.random() < 0.1 else ''}>{rng.choice(WORDS)}</option>")
    attrs = (" multiple" if multiple else "") + (f" size={size}" if size is not None else "")
    return f'<select id="s{n}"{attrs} style="{";".join(style)}">{"".join(rows)}</select><br>'


def build(seed):
    rng = random.Random(seed)
    body = "".join(select(rng, n) for n in range(rng.randint(4, 8)))
    script = ("onload=()=>{const R=v=>Math.round(v*100)/100;document.title=[...document.querySelectorAll('select')]"
              ".map(s=>{const b=s.getBoundingClientRect();return s.id+':'+R(b.width)+'/'+R(b.height)}).join(' ')}")
    return (f"<!doctype html><html><head><meta charset=utf-8><style>body{{margin:0}}</style></head>"
            f"<body>{body}<script>{script}</script></body></html>")


def chromium_title(path, cores):
    out = subprocess.run(["taskset", "-c", cores, "chromium", "--headless", "--disable-gpu", "--no-sandbox",
                          "--window-size=1096,800", "--dump-dom", path], capture_output=True, text=True,
                         timeout=120).stdout
    m = re.search(r"<title>(.*?)</title>", out, re.S)
    return html.unescape(m.group(1)) if m else ""


def ours_title(path, cores, binary):
    out = subprocess.run(["taskset", "-c", cores, binary, "--headless", path, "--out", os.devnull, "--eval",
                          "document.title"], capture_output=True, text=True, timeout=120)
    m = re.search(r'eval: Ok\("(.*)"\)', out.stdout + out.stderr)
    return m.group(1) if m else ""


def sizes(title):
    out = {}
    for item in title.split():
        name, _, wh = item.partition(":")
        w, _, h = wh.partition("/")
        out[name] = (float(w), float(h))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cores", default="1")
    ap.add_argument("--pages", type=int, default=20)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", type=int, default=5)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "larkspan"))
    ap.add_argument("--keep", help="a folder to keep the pages in")
    args = ap.parse_args()
    folder = args.keep or tempfile.mkdtemp(prefix="list_box_")
    os.makedirs(folder, exist_ok=True)
    agree = {"width": 0, "height": 0}
    total = shown = 0
    dw, dh = [], []
    for k in range(args.pages):
        seed = args.seed * 100003 + k
        path = os.path.join(folder, f"list_box_{seed}.html")
        with open(path, "w") as f:
            f.write(build(seed))
        theirs, ours = sizes(chromium_title(path, args.cores)), sizes(ours_title(path, args.cores, args.binary))
        for name, (cw, ch) in theirs.items():
            total += 1
            ow, oh = ours.get(name, (float("nan"), float("nan")))
            dw.append(abs(ow - cw))
            dh.append(abs(oh - ch))
            agree["width"] += abs(ow - cw) <= 0.5
            agree["height"] += abs(oh - ch) <= 0.5
            if (abs(ow - cw) > 0.5 or abs(oh - ch) > 0.5) and shown < args.show:
                shown += 1
                print(f"seed {seed} {name}: chromium {cw}x{ch} ours {ow}x{oh}  {path}")
    median = lambda v: sorted(v)[len(v) // 2] if v else 0
    print(f"width {agree['width']}/{total} height {agree['height']}/{total} "
          f"(differences: width median {median(dw):.2f} max {max(dw, default=0):.2f}, "
          f"height median {median(dh):.2f} max {max(dh, default=0):.2f})")


if __name__ == "__main__":
    sys.exit(main())
