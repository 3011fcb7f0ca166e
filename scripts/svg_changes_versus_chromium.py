#!/usr/bin/env python3
"""Seeded inline svg drawings changed by a script, then hit tested: ours
against a fresh load of the changed drawing and against Chromium.

Each page holds a drawing from svg_hits_versus_chromium.py (half its
elements that nothing refers to by id carry data-k names instead, so
changes to them need no id) and a seeded script that makes a stream of
changes, asking elementFromPoint at a seeded point after each one so that
every change meets a hit test at its own layout: geometry and paint
attributes, style properties, classes the page's sheet styles, transforms,
text contents, shapes put in, taken out and moved, use hrefs, nested
viewports and ids. Then both browsers ask elementFromPoint over a grid.

Ours must answer over the grid exactly as it does for a page that loads
the changed drawing as it is (its markup as ours left it): an answer that
differs is a drawing that did not keep up with the changes. Chromium's
answers are counted beside, with --before those of another binary too.

  scripts/svg_changes_versus_chromium.py --cores 14 --pages 30 [--seed 1] [--steps 40] [--show 5]
      [--before OTHER_BINARY] [--keep DIR]
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

from page_titles import chromium_title
from svg_hits_versus_chromium import CHROMIUM_SIZE, GRID, OURS_SIZE, SVG_SIZE, Page

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

HEAD = ("<!doctype html><html><head><meta charset=utf-8><title>-</title><style>body{margin:0}"
        ".k1{fill:none;stroke:#444;stroke-width:8px}.k2{pointer-events:none}.k3{visibility:hidden}"
        ".k4{transform:translate(30px,10px)}.k5{pointer-events:stroke;stroke:#888;stroke-width:6px}</style></head><body>")

GRID_JS = """
function name(t) { return t ? t.id || t.getAttribute('data-k') || t.tagName : 'none'; }
function grid() {
  const h = [];
  for (let j = 0; j < %d; j++) for (let i = 0; i < %d; i++)
    h.push(name(document.elementFromPoint(%d + i * %d + 0.5, %d + j * %d + 0.5)));
  return h.join(',');
}
""" % (GRID[1], GRID[0], SVG_SIZE[0] // GRID[0] // 2, SVG_SIZE[0] // GRID[0], SVG_SIZE[1] // GRID[1] // 2,
       SVG_SIZE[1] // GRID[1])

CHANGES_JS = """
const NS = 'http://www.w3.org/2000/svg', W = %d, H = %d;
let seed = %d, made = 0;
function rand() { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed / 0x80000000; }
function int(n) { return rand() * n | 0; }
function pick(list) { return list.length ? list[int(list.length)] : null; }
const root = document.getElementById('root');
function elements() { return Array.from(root.querySelectorAll('*')); }
function containers() { return [root].concat(Array.from(root.querySelectorAll('g, svg, text'))); }
function colour() { return 'rgb(' + int(200) + ',' + int(200) + ',' + int(200) + ')'; }
const GEOMETRY = {rect: ['x', 'y', 'width', 'height', 'rx'], circle: ['cx', 'cy', 'r'], ellipse: ['cx', 'cy', 'rx', 'ry'],
  line: ['x1', 'y1', 'x2', 'y2'], use: ['x', 'y'], text: ['x', 'y', 'font-size'], svg: ['x', 'y', 'width', 'height'],
  tspan: ['dx', 'dy']};
function shape() {
  const k = int(6), e = document.createElementNS(NS, ['rect', 'circle', 'path', 'polygon', 'text', 'g'][k]);
  const x = int(W - 40), y = int(H - 40);
  e.setAttribute('data-k', 'n' + (++made));
  if (k === 0) { e.setAttribute('x', x); e.setAttribute('y', y); e.setAttribute('width', 10 + int(80)); e.setAttribute('height', 10 + int(60)); }
  if (k === 1) { e.setAttribute('cx', x); e.setAttribute('cy', y); e.setAttribute('r', 5 + int(40)); }
  if (k === 2) e.setAttribute('d', 'M' + x + ' ' + y + ' c 30 -40 60 40 90 0 z');
  if (k === 3) e.setAttribute('points', x + ',' + y + ' ' + (x + 50) + ',' + (y + 10) + ' ' + (x + 20) + ',' + (y + 60));
  if (k === 4) { e.setAttribute('x', x); e.setAttribute('y', y + 20); e.setAttribute('font-size', 20); e.textContent = 'Added ' + made; }
  if (k === 5) { e.setAttribute('transform', 'translate(' + int(60) + ',' + int(40) + ')'); e.appendChild(shape()); }
  if (k !== 4 && rand() < 0.7) e.setAttribute('fill', colour());
  if (k !== 4 && rand() < 0.3) { e.setAttribute('stroke', colour()); e.setAttribute('stroke-width', 2 + int(10)); }
  return e;
}
const CHANGES = [
  function geometry() {
    const e = pick(elements().filter(e => GEOMETRY[e.tagName] || e.tagName === 'path' || e.tagName === 'polygon' || e.tagName === 'polyline'));
    if (!e) return;
    if (e.tagName === 'path') e.setAttribute('d', 'M' + int(W) + ' ' + int(H) + ' q 40 -60 80 0 t 40 30 z');
    else if (e.tagName === 'polygon' || e.tagName === 'polyline') e.setAttribute('points', int(W) + ',' + int(H) + ' ' + int(W) + ',' + int(H) + ' ' + int(W) + ',' + int(H));
    else e.setAttribute(pick(GEOMETRY[e.tagName]), e.tagName === 'tspan' ? int(20) - 10 : 5 + int(W / 2));
  },
  function paint() {
    const e = pick(elements());
    if (!e) return;
    const name = pick(['fill', 'stroke', 'stroke-width', 'fill-rule', 'pointer-events', 'visibility', 'display', 'opacity']);
    const values = {fill: [colour(), 'none', 'transparent'], stroke: [colour(), 'none'], 'stroke-width': [1, 4, 12],
      'fill-rule': ['evenodd', 'nonzero'], 'pointer-events': ['none', 'all', 'stroke', 'visiblePainted', 'bounding-box'],
      visibility: ['hidden', 'visible'], display: ['none', 'inline'], opacity: [0, 0.5, 1]}[name];
    if (rand() < 0.2) e.removeAttribute(name); else e.setAttribute(name, pick(values));
  },
  function style() {
    const e = pick(elements());
    if (!e) return;
    const k = int(5);
    if (k === 0) e.style.fill = rand() < 0.5 ? colour() : '';
    if (k === 1) e.style.pointerEvents = pick(['none', 'auto', 'all', '']);
    if (k === 2) e.style.visibility = pick(['hidden', 'visible', '']);
    if (k === 3) e.style.display = pick(['none', '']);
    if (k === 4) e.style.transform = pick(['rotate(10deg)', 'translate(20px, -10px)', '']);
  },
  function classes() { const e = pick(elements()); if (e) e.classList.toggle('k' + (1 + int(5))); },
  function transform() {
    const e = pick(elements().filter(e => e.tagName !== 'symbol'));
    if (e) e.setAttribute('transform', pick(['translate(' + (int(60) - 30) + ',' + (int(60) - 30) + ')', 'rotate(' + int(40) + ' 100 100)', 'scale(1.3)', '']));
  },
  function text() {
    const e = pick(Array.from(root.querySelectorAll('text, tspan')));
    if (e) e.textContent = pick(['Wide words here', 'x', '', 'Larkspan text ' + int(100)]);
  },
  function insert() {
    const parent = pick(containers());
    const e = parent.tagName === 'text' ? document.createElementNS(NS, 'tspan') : shape();
    if (parent.tagName === 'text') { e.setAttribute('data-k', 'n' + (++made)); e.textContent = ' more'; }
    parent.insertBefore(e, pick(Array.from(parent.childNodes).concat([null])));
  },
  function remove() { const e = pick(elements()); if (e) e.remove(); },
  function move() {
    const e = pick(elements()), parent = pick(containers());
    if (!e || !parent || e.contains(parent) || parent.tagName === 'text') return;
    if (rand() < 0.5) parent.appendChild(e); else parent.insertBefore(e, parent.firstChild);
  },
  function href() {
    const e = pick(Array.from(root.querySelectorAll('use'))), t = pick(Array.from(root.querySelectorAll('[id]')));
    if (e && t && !t.contains(e)) e.setAttribute('href', '#' + t.id);
  },
  function viewport() {
    const e = pick(Array.from(root.querySelectorAll('svg')));
    if (e) e.setAttribute(pick(['viewBox', 'width']), rand() < 0.5 ? '0 0 ' + (40 + int(200)) + ' ' + (40 + int(100)) : 60 + int(200));
  },
  function ident() {
    const e = pick(elements());
    if (e && !e.id) e.id = 'i' + (++made);
  },
];
function change(steps) {
  for (let i = 0; i < steps; i++) {
    pick(CHANGES)();
    document.elementFromPoint(int(W), int(H));
  }
}
""" % (SVG_SIZE[0], SVG_SIZE[1], 0)


def drawing(seed):
    """The seeded drawing's svg markup, with half the ids nothing refers to
    made data-k names."""
    markup = Page(seed).build()
    svg = markup[markup.index('<svg id="root"'):markup.index("<script>")]
    referred = set(re.findall(r'href="#([^"]+)"', svg))
    flip = Page(seed + 7).rng
    def rename(m):
        if m.group(1) == "root" or m.group(1) in referred or flip.random() < 0.5:
            return m.group(0)
        return f' data-k="{m.group(1)}"'
    return re.sub(r' id="([^"]+)"', rename, svg)


def changed_page(svg, seed, steps):
    script = CHANGES_JS.replace("let seed = 0", f"let seed = {seed}") + GRID_JS
    return f"{HEAD}{svg}<script>{script}onload=()=>{{change({steps});document.title=grid()}}</script></body></html>"


def still_page(svg):
    return f"{HEAD}{svg}<script>{GRID_JS}onload=()=>{{document.title=grid()}}</script></body></html>"


def unescape(s):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)), s)


def ours(path, cores, binary, keep_svg=False):
    """Our grid answers, and with `keep_svg` the drawing's markup as the script left it."""
    js = "JSON.stringify([document.title, document.getElementById('root').outerHTML])"
    out = subprocess.run(["taskset", "-c", cores, binary, "--headless", path, "--size", f"{OURS_SIZE[0]}x{OURS_SIZE[1]}",
                          "--out", os.devnull, "--eval", js if keep_svg else "document.title"],
                         capture_output=True, text=True, timeout=120)
    m = re.search(r'eval: Ok\("(.*)"\)', out.stdout + out.stderr)
    if not m:
        return ("", "") if keep_svg else ""
    text = unescape(m.group(1))
    return tuple(json.loads(text)) if keep_svg else text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cores", default="1")
    ap.add_argument("--pages", type=int, default=30)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--steps", type=int, default=40)
    ap.add_argument("--show", type=int, default=5)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "larkspan"))
    ap.add_argument("--keep", help="a folder to keep the pages in")
    ap.add_argument("--before", help="another binary whose agreement with Chromium is counted beside")
    args = ap.parse_args()
    folder = args.keep or tempfile.mkdtemp(prefix="svg_changes_")
    os.makedirs(folder, exist_ok=True)
    total = same = agree = before_agree = pages_same = shown = 0
    for k in range(args.pages):
        seed = args.seed * 100003 + k
        changed = os.path.join(folder, f"svg_changes_{seed}.html")
        with open(changed, "w") as f:
            f.write(changed_page(drawing(seed), seed, args.steps))
        hits, svg = ours(changed, args.cores, args.binary, keep_svg=True)
        still = os.path.join(folder, f"svg_changes_{seed}_still.html")
        with open(still, "w") as f:
            f.write(still_page(svg))
        fresh = ours(still, args.cores, args.binary).split(",")
        hits = hits.split(",")
        chromium = chromium_title(changed, args.cores, CHROMIUM_SIZE).split(",")
        before = ours(changed, args.cores, args.before).split(",") if args.before else []
        wrong = 0
        for i, f in enumerate(fresh):
            total += 1
            o = hits[i] if i < len(hits) else "?"
            c = chromium[i] if i < len(chromium) else "?"
            agree += o == c
            before_agree += i < len(before) and before[i] == c
            if o == f:
                same += 1
                continue
            wrong += 1
            if shown < args.show:
                shown += 1
                print(f"seed {seed} point {i}: after the changes {o}, loaded fresh {f}, chromium {c}  {changed}")
        pages_same += wrong == 0 and len(fresh) == GRID[0] * GRID[1]
    print(f"points {same}/{total} as a fresh load; {pages_same}/{args.pages} pages whole")
    print(f"points {agree}/{total} agree with Chromium")
    if args.before:
        print(f"before: points {before_agree}/{total} agree with Chromium")
    return 0 if same == total and pages_same == args.pages else 1


if __name__ == "__main__":
    sys.exit(main())
