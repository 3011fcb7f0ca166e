#!/usr/bin/env python3
"""Style, layout and paint of big document pages: ours against headless Chromium.

Two kinds of pages: seeded documents written here at a size N (nested lists,
long tables, paragraphs of inline spans whose classes many selectors match,
code blocks of highlight spans, and a mix of all with a theme-like sheet),
and real pages named on the command line (the Python manual, the Node.js
API index...), copied beside the seeded ones with a <base> to their folder.

Each page is timed two ways, both browsers pinned to the same cores:

- load: the CPU from the page to its first pixels. Ours is the CPU figure
  of `--stats` (user + system of the process) less that of a blank page.
  Chromium's is read from its startup trace: the thread CPU of the tasks of
  the renderer's main thread (parse, style, layout, paint, scripts) less a
  blank page's; its style, layout and paint phases (the main thread's
  PrePaint and Paint, which record what the raster threads draw) are shown
  beside it, as are ours from LARKSPAN_TIMINGS (style; boxes and layout)
  and the full repaint of the window that `--stats` times ("warm render").
- in page: a copy of the page with a script at its end, timed with
  performance.now() in both browsers: the forced layout of the whole parsed
  page (`first`), a class toggled on the deepest element (`toggle`), one
  text node of it changed (`text`), each followed by a layout read, the
  body's width changed (`width`: every box laid out again), a root class
  that changes an inherited property (`restyle`: every element styled and
  laid out again), the deepest element's id set and taken away (`id`), the
  id of its nearest ancestor with one changed (`upid`: a section whose id
  rules reach into it), a theme class on the body whose rules reach a few
  kinds of element (`theme`) and the text of one cell in the middle row of
  the longest table (`cell`). ms per step, written into the title. And
  the viewport resized to seeded widths of 600-1400 px (`resize`: the
  median, then the range of single resizes over the runs): Chromium's page
  in a frame whose width the outer page sets, ours through
  build/bench/render_resize_bench (see RESIZE_SCRIPT); the seeded sheets
  have media queries at 700, 1000 and 1200 px and some vw lengths.

A `toggle` or `text` time that grows with N is a walk of the page that
should not be there. Run by hand from the source root after a build; never
part of the tests.

    bench/pages/document_pages.py [--sizes 1000,10000,50000] [--kinds lists,table,...] [--runs 3]
                                  [--cores 12] [--program build/larkspan] [--baseline OTHER_BUILD]
                                  [--only load|inpage] [--steps cell,resize,...] [--keep DIR] [PAGE...]
"""
import argparse
import collections
import json
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scripted_versus_chromium import chromium_dom  # noqa: E402
from versus_chromium import chromium, measure_output  # noqa: E402

WORDS = ("the of and value object return list string method type name index key default function class "
         "module attribute argument instance number sequence mapping error raise call iterable").split()
HIGHLIGHT = ["k", "kn", "kc", "n", "nf", "nc", "nb", "s1", "s2", "sd", "mi", "mf", "o", "ow", "p", "c1", "cm",
             "gp", "go", "err"]


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def theme_sheet(rng, rules):
    """A documentation theme's sheet: element rules, descendant and child
    chains under the page's sections, classes of the spans, attribute and
    pseudo-class rules, and `rules` seeded rules of those shapes more."""
    css = ["body { font: 15px/1.5 sans-serif; margin: 0 } div.doc { margin: 0 230px 0 16px; padding: 8px 20px }",
           "div.side { position: fixed; right: 0; top: 0; width: 210px; bottom: 0; overflow: auto; font-size: 13px }",
           "h1, h2, h3 { font-weight: normal; margin: 20px 0 8px } h2 { font-size: 1.6em; border-bottom: 1px solid #ccc }",
           "div.doc p { margin: 8px 0; text-align: justify } div.doc li > p { margin: 2px 0 }",
           "a { color: #0645ad; text-decoration: none } a:hover { text-decoration: underline } a:visited { color: #551a8b }",
           "code, pre, tt { font-family: monospace; font-size: 0.92em } code.literal { background: #eee; padding: 0 2px }",
           "pre { background: #f8f8f8; border: 1px solid #ddd; padding: 6px 10px; line-height: 1.3; overflow: auto }",
           "table.docutils { border-collapse: collapse; margin: 10px 0 } table.docutils td, table.docutils th "
           "{ border: 1px solid #ccc; padding: 2px 6px; vertical-align: top }",
           "table.docutils tr:nth-child(2n) td { background: #f6f6f6 } th { text-align: left; background: #eee }",
           "ul ul, ol ol { margin: 0 } ul.toc li { list-style: square } ol li::marker { color: #666 }",
           "dl.function > dt { font-weight: bold; background: #eef } dl.function > dd { margin-left: 30px }",
           "span.pre { white-space: nowrap } em.var { font-style: italic; color: #333 } .headerlink { visibility: hidden }",
           "h2:hover > a.headerlink, h3:hover > a.headerlink { visibility: visible } [lang] q { quotes: none }",
           "div.note { border-left: 4px solid #6ab; padding: 4px 10px; background: #eef8fa } div.note > p:first-child "
           "{ font-weight: bold }",
           "input[type=search] { width: 180px } :not(pre) > code { white-space: normal } *:focus { outline: 2px solid blue }",
           # A theme's responsive part: the side bar goes under narrow windows,
           # the margins and headings follow the window's width.
           "@media (max-width: 1000px) { div.side { display: none } div.doc { margin-right: 16px } }",
           "@media (min-width: 1200px) { div.doc { padding: 8px 3vw } dl.function > dd { margin-left: 5vw } }",
           "@media (max-width: 700px) { table.docutils td { padding: 1px 3px } pre { font-size: 0.85em } }",
           "h2 { margin-top: calc(12px + 1vw) } div.note { margin: 0 2vw } pre { max-width: 80vw }"]
    hl = {"k": "#007020; font-weight: bold", "kn": "#007020", "kc": "#007020", "n": "#333", "nf": "#06287e",
          "nc": "#0e84b5; font-weight: bold", "nb": "#007020", "s1": "#4070a0", "s2": "#4070a0",
          "sd": "#4070a0; font-style: italic", "mi": "#208050", "mf": "#208050", "o": "#666", "ow": "#007020",
          "p": "#000", "c1": "#408090; font-style: italic", "cm": "#408090", "gp": "#c65d09", "go": "#333",
          "err": "red; border: 1px solid red"}
    css += [f".highlight .{k} {{ color: {v} }}" for k, v in hl.items()]
    shapes = [lambda: f".s{rng.randrange(60)} {{ color: #{rng.randrange(4096):03x} }}",
              lambda: f"div.doc .sec{rng.randrange(40)} .s{rng.randrange(60)} {{ font-weight: {rng.choice([400, 600])} }}",
              lambda: f"p > span.s{rng.randrange(60)} + span.s{rng.randrange(60)} {{ margin-left: 1px }}",
              lambda: f"li .s{rng.randrange(60)}, td .s{rng.randrange(60)} {{ background: #{rng.randrange(4096):03x} }}",
              lambda: f"[data-k='{rng.randrange(30)}'] .s{rng.randrange(60)} {{ text-decoration: underline }}",
              lambda: f".sec{rng.randrange(40)} > h2 ~ p .s{rng.randrange(60)}:not(.s{rng.randrange(60)}) "
                      f"{{ letter-spacing: 0.{rng.randrange(5)}px }}",
              lambda: f":is(ul, ol) > li.i{rng.randrange(20)} > span {{ padding: 0 {rng.randrange(3)}px }}",
              lambda: f"tr.r{rng.randrange(20)} > td:nth-child({rng.randrange(1, 7)}) {{ color: #{rng.randrange(4096):03x} }}",
              lambda: f".highlight span.{rng.choice(HIGHLIGHT)}:hover {{ background: #ffe }}",
              lambda: f"div.doc section#sec{rng.randrange(40)} a.reference {{ border-bottom: 1px dotted }}"]
    css += [rng.choice(shapes)() for _ in range(rules)]
    return "\n".join(css)


def spans(rng, n):
    """A paragraph's inline content: n spans of seeded classes, links and code."""
    out = []
    for _ in range(n):
        r = rng.random()
        if r < 0.6:
            out.append(f'<span class="s{rng.randrange(60)}">{words(rng, rng.randint(1, 4))}</span> ')
        elif r < 0.75:
            out.append(f'<a class="reference" href="#x{rng.randrange(999)}">{words(rng, 2)}</a> ')
        elif r < 0.9:
            out.append(f'<code class="literal"><span class="pre">{rng.choice(WORDS)}()</span></code> ')
        else:
            out.append(f'<em class="var">{rng.choice(WORDS)}</em> {words(rng, 3)} ')
    return "".join(out)


def code_block(rng, lines):
    body = []
    for _ in range(lines):
        body.append("".join(f'<span class="{rng.choice(HIGHLIGHT)}">{rng.choice(WORDS)}</span>'
                            + rng.choice([" ", "", "(", ", ", "."]) for _ in range(rng.randint(2, 9))))
    return '<div class="highlight"><pre>' + "\n".join(body) + "</pre></div>"


def nested_list(rng, budget, depth=0):
    """A list of up to `budget` elements, nesting up to six deep."""
    tag = rng.choice(["ul", "ol"])
    out, used = [f'<{tag} class="toc">'], 1
    while used < budget:
        inner = f'<span class="s{rng.randrange(60)}">{words(rng, rng.randint(1, 5))}</span>'
        used += 2
        if depth < 6 and rng.random() < 0.3 and budget - used > 4:
            sub, n = nested_list(rng, min(budget - used, rng.randint(4, 40)), depth + 1)
            inner += sub
            used += n
        out.append(f'<li class="i{rng.randrange(20)}">{inner}</li>')
    out.append(f"</{tag}>")
    return "".join(out), used


def table(rng, budget):
    rows, used = ['<table class="docutils"><tr>' + "".join(f"<th>{w}</th>" for w in words(rng, 6).split())
                  + "</tr>"], 8
    while used < budget:
        cells = "".join(f"<td>{spans(rng, rng.randint(0, 2)) or words(rng, 2)}</td>" for _ in range(6))
        rows.append(f'<tr class="r{rng.randrange(20)}">{cells}</tr>')
        used += 14
    return "".join(rows) + "</table>", used


def paragraphs(rng, budget):
    out, used = [], 0
    while used < budget:
        n = rng.randint(5, 40)
        out.append(f"<p>{spans(rng, n)}</p>")
        used += n * 1.4 + 1
    return "".join(out), int(used)


def codes(rng, budget):
    out, used = [], 0
    while used < budget:
        lines = rng.randint(3, 30)
        out.append(code_block(rng, lines))
        used += lines * 6 + 2
    return "".join(out), used


def document(rng, budget):
    """Sections with headings, notes, definition lists, and a share of each kind."""
    out, used, sec = [], 0, 0
    makers = [nested_list, table, paragraphs, paragraphs, codes]
    while used < budget:
        part, n = rng.choice(makers)(rng, min(budget - used + 10, rng.randint(50, 600)))
        note = f'<div class="note"><p>Note</p><p>{spans(rng, 8)}</p></div>' if rng.random() < 0.2 else ""
        dl = (f'<dl class="function"><dt><code>{rng.choice(WORDS)}(<em class="var">x</em>)</code>'
              f'<a class="headerlink" href="#">¶</a></dt><dd><p>{spans(rng, 10)}</p></dd></dl>'
              if rng.random() < 0.4 else "")
        out.append(f'<section id="sec{sec % 40}" class="sec{sec % 40}" data-k="{rng.randrange(30)}">'
                   f'<h2>{words(rng, 3)}<a class="headerlink" href="#">¶</a></h2>{note}{dl}{part}</section>')
        used += n + 10
        sec += 1
    return "".join(out), used


KINDS = {"lists": nested_list, "table": table, "spans": paragraphs, "code": codes, "document": document}


def seeded_page(kind, n, seed=7):
    rng = random.Random(f"{kind}-{n}-{seed}")
    body, _ = KINDS[kind](rng, n)
    side = "<div class=side><ul>" + "".join(f'<li><a href="#s{i}">{words(rng, 2)}</a></li>' for i in range(40)) \
        + "</ul></div>"
    return (f"<!doctype html><html lang=en><head><meta charset=utf-8><title>{kind} {n}</title>"
            f"<style>{theme_sheet(rng, 400)}</style></head><body>{side}<div class=doc>{body}</div></body></html>")


# Runs synchronously at the end of the parsed page, so that Chromium's
# --dump-dom sees the title and neither browser has laid the page out in
# a later task first.
TIMING_SCRIPT = r"""<style>.pp-on { font-weight: bold; padding-left: 3px } html.pp-big { word-spacing: 1px }
#pp-id { color: #a00 } body.pp-dark { background: #f4f4ee } body.pp-dark pre, body.pp-dark code { background: #dde }
body.pp-dark h2 { border-bottom-color: #888 }</style>
<script>(function () {
  const now = () => performance.now();
  let t = now(); document.body.offsetHeight; const first = now() - t;
  let deep = document.body, depth = 0;
  const all = document.body.getElementsByTagName('*');
  for (let i = all.length >> 2; i < all.length - (all.length >> 2); i++) {
    let d = 0; for (let e = all[i]; e; e = e.parentElement) d++;
    if (d > depth && all[i].firstChild && all[i].firstChild.nodeType === 3) { depth = d; deep = all[i]; }
  }
  const text = deep.firstChild, was = text.data, R = 20;
  t = now(); for (let i = 0; i < R; i++) { deep.classList.toggle('pp-on'); document.body.offsetHeight; }
  const toggle = (now() - t) / R;
  t = now(); for (let i = 0; i < R; i++) { text.data = i % 2 ? was : was + ' more words'; document.body.offsetHeight; }
  const changed = (now() - t) / R;
  // The deepest element's id set and taken away; the id of the nearest
  // ancestor with one (a section, whose id rules reach into it) changed.
  t = now(); for (let i = 0; i < R; i++) { deep.id = i % 2 ? '' : 'pp-id'; document.body.offsetHeight; }
  deep.removeAttribute('id');
  const id = (now() - t) / R;
  let up = deep.parentElement.parentElement || deep;
  for (let e = deep; e && e !== document.body; e = e.parentElement) if (e.id) { up = e; break; }
  const upWas = up.id;
  t = now(); for (let i = 0; i < R; i++) { up.id = i % 2 ? upWas : upWas + 'x'; document.body.offsetHeight; }
  up.id = upWas;
  const upId = (now() - t) / R;
  // A theme class on the body: rules under it reach a few kinds of element.
  t = now(); for (let i = 0; i < 4; i++) { document.body.classList.toggle('pp-dark'); document.body.offsetHeight; }
  const theme = (now() - t) / 4;
  // One cell of the middle row of the longest table, when there is one.
  let cell = null, rows = 0;
  for (const tb of document.getElementsByTagName('table')) if (tb.rows.length > rows) { rows = tb.rows.length; cell = tb.rows[rows >> 1].cells[1]; }
  let cellTime = 0;
  if (cell) {
    const cellWas = cell.textContent;
    t = now(); for (let i = 0; i < R; i++) { cell.textContent = i % 2 ? cellWas : 'cell ' + i; document.body.offsetHeight; }
    cellTime = (now() - t) / R;
  }
  t = now(); for (let i = 0; i < 4; i++) { document.body.style.width = i % 2 ? '' : '900px'; document.body.offsetHeight; }
  const width = (now() - t) / 4;
  t = now(); for (let i = 0; i < 4; i++) { document.documentElement.classList.toggle('pp-big'); document.body.offsetHeight; }
  const restyle = (now() - t) / 4;
  const f = (v) => v.toFixed(3);
  document.title = 'times first=' + f(first) + ' toggle=' + f(toggle) + ' text=' + f(changed) + ' width=' + f(width) +
    ' restyle=' + f(restyle) + ' id=' + f(id) + ' upid=' + f(upId) + ' theme=' + f(theme) + ' cell=' + f(cellTime) +
    ' elements=' + all.length + ' depth=' + depth + ' done';
})();</script>"""
TIMES = re.compile(r"times ((?:\w+=[\d.]+ )+)done")

# The resize step: the page's viewport set to seeded widths, the height kept.
# Headless Chromium cannot resize its window from a script, so there the page
# lies in a frame of 1096 x 800 whose width a script in the outer page sets,
# each change followed by a layout read in the frame's document (which lays
# the outer page out, then the frame's). Ours is timed by
# bench/render/resize_bench.cpp, which brings the page's rendering up to date
# at each width as a window or frame resize does.
RESIZES = 20
RESIZE_SCRIPT = r"""<!doctype html><html><head><meta charset=utf-8><title>resize</title></head>
<body style="margin: 0"><script>
function measure() {
  const f = document.getElementById('pp-frame'), d = f.contentDocument, widths = [WIDTHS], took = [];
  d.body.offsetHeight;
  for (const w of widths) {
    const t = performance.now(); f.style.width = w + 'px'; d.body.offsetHeight; took.push(performance.now() - t);
  }
  took.sort((a, b) => a - b);
  document.title = 'resize median=' + took[took.length >> 1].toFixed(3) + ' min=' + took[0].toFixed(3) +
    ' max=' + took[took.length - 1].toFixed(3) + ' resizes=' + took.length;
}
</script><iframe id=pp-frame onload="measure()" style="border: 0; width: 1096px; height: 800px; display: block"
srcdoc="PAGE"></iframe></body></html>"""
RESIZE_TIMES = re.compile(r"resize median=([\d.]+) min=([\d.]+) max=([\d.]+)")


def resize_widths(name):
    rng = random.Random(f"resize-{name}")
    return [rng.randint(600, 1400) for _ in range(RESIZES)]


def resize_copy(page, html_dir, widths, out):
    """Chromium's resize page: the page as the srcdoc of a frame whose width the outer page sets."""
    with open(page, encoding="utf-8", errors="replace") as f:
        html = f.read()
    if html_dir:
        html = f'<base href="file://{html_dir}/">' + html
    quoted = html.replace("&", "&amp;").replace('"', "&quot;")
    with open(out, "w", encoding="utf-8") as f:
        f.write(RESIZE_SCRIPT.replace("WIDTHS", ",".join(map(str, widths))).replace("PAGE", quoted))


def resize_times(text, who):
    m = RESIZE_TIMES.search(text)
    if not m:
        raise RuntimeError(f"{who}: no resize times: {text[-300:]}")
    return {"resize": float(m.group(1)), "resize_min": float(m.group(2)), "resize_max": float(m.group(3))}
RENDER_PHASES = {"style": ["UpdateLayoutTree"], "layout": ["Layout"], "paint": ["PrePaint", "Paint"]}


def in_page_copy(page, html_dir, out):
    """The page with the timing script at its end and a <base> to its folder."""
    with open(page, encoding="utf-8", errors="replace") as f:
        html = f.read()
    base = f'<base href="file://{html_dir}/">' if html_dir else ""
    head = re.search(r"<head[^>]*>", html, re.I)
    html = html[:head.end()] + base + html[head.end():] if head else base + html
    close = html.lower().rfind("</body>")
    html = html[:close] + TIMING_SCRIPT + html[close:] if close >= 0 else html + TIMING_SCRIPT
    with open(out, "w", encoding="utf-8") as f:
        f.write(html)


def ours_load(program, page, shot, cores):
    env = dict(os.environ, LARKSPAN_TIMINGS="1")
    cmd = ["taskset", "-c", cores, program, "--headless", page, "--stats", "--out", shot]
    report = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=600).stderr
    cpu = re.search(r"^stats: wall \d+ ms, cpu (\d+) ms", report, re.M)
    if not cpu:
        raise RuntimeError(f"{page}: no stats line: {report[-400:]}")
    style = layout = 0.0
    for line in re.findall(r"^\[larkspan\] .* \| layout (\S+) \| (.*)$", report, re.M):
        layout += to_ms(line[0])
        for label, value in re.findall(r"(style|restyle|boxes) (\S+?)(?:,|$| )", line[1]):
            if label == "boxes":
                layout += to_ms(value)
            else:
                style += to_ms(value)
    paint = re.search(r"warm render (\S+)$", report, re.M)
    return {"cpu": float(cpu.group(1)), "style": style, "layout": layout, "paint": to_ms(paint.group(1))}


def to_ms(duration):
    m = re.fullmatch(r"([0-9.]+)(s|ms|\u00b5s|ns)", duration)
    return float(m.group(1)) * {"s": 1000.0, "ms": 1.0, "\u00b5s": 0.001, "ns": 0.000001}[m.group(2)]


def chromium_load(page, shot, profile, trace, cores):
    cmd = chromium(page, shot, profile)
    cmd = cmd[:-1] + ["--window-size=1096,800", "--trace-startup=toplevel,blink,devtools.timeline",
                      "--trace-startup-format=json", "--trace-startup-file=" + trace,
                      "--trace-startup-duration=0", cmd[-1]]
    measure_output(cmd, cores)
    with open(trace) as f:
        events = json.load(f)["traceEvents"]
    main = {(e["pid"], e["tid"]) for e in events
            if e.get("ph") == "M" and e.get("name") == "thread_name" and e["args"]["name"] == "CrRendererMain"}
    sums = collections.Counter()
    for e in events:
        if e.get("ph") == "X" and (e.get("pid"), e.get("tid")) in main:
            sums[e["name"]] += e.get("tdur", 0) / 1000.0
    got = {"cpu": sums["RunTask"] + sums["ThreadControllerImpl::RunTask"]}
    for phase, names in RENDER_PHASES.items():
        got[phase] = sum(sums[n] for n in names)
    return got


def in_page(text, who):
    m = TIMES.search(text)
    if not m:
        raise RuntimeError(f"{who}: no times in the title: {text[-300:]}")
    return {k: float(v) for k, v in (p.split("=") for p in m.group(1).split())}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pages", nargs="*")
    parser.add_argument("--sizes", default="1000,10000,50000")
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cores", default="12")
    parser.add_argument("--program", default="build/larkspan")
    parser.add_argument("--keep", help="write the pages into this folder and keep them")
    parser.add_argument("--only", choices=["load", "inpage"], help="one of the two timings")
    parser.add_argument("--baseline", help="another build of ours to time beside it (say, before a change)")
    parser.add_argument("--steps", default=",".join(STEPS), help="the in-page steps to show")
    args = parser.parse_args()
    STEPS[:] = [k for k in args.steps.split(",") if k]
    tmp_holder = tempfile.TemporaryDirectory()
    tmp = args.keep or tmp_holder.name
    os.makedirs(tmp, exist_ok=True)
    profile, trace = os.path.join(tmp, "chromium-profile"), os.path.join(tmp, "trace.json")
    pages = []  # (name, plain page, timed page)
    blank = os.path.join(tmp, "blank.html")
    with open(blank, "w") as f:
        f.write("<!doctype html><meta charset=utf-8><title>blank</title>")
    for kind in [k for k in args.kinds.split(",") if k]:
        for n in [int(s) for s in args.sizes.split(",") if s]:
            plain = os.path.join(tmp, f"{kind}_{n}.html")
            with open(plain, "w") as f:
                f.write(seeded_page(kind, n))
            pages.append((f"{kind} {n}", plain, None))
    for page in args.pages:
        pages.append((os.path.relpath(page, "/usr/share/doc"), os.path.abspath(page),
                      os.path.dirname(os.path.abspath(page))))
    whos = {"ours": args.program, "Chromium": None}
    if args.baseline:
        whos = {"before": args.baseline, **whos}
    # The blank page's CPU, taken from each page's load: the median of a few runs.
    blank_cpu = {}
    if args.only != "inpage":
        for who, program in whos.items():
            cpu = [(ours_load(program, blank, os.path.join(tmp, "a.ppm"), args.cores) if program else
                    chromium_load(blank, os.path.join(tmp, "c.png"), profile, trace, args.cores))["cpu"]
                   for _ in range(3)]
            blank_cpu[who] = statistics.median(cpu)
    for name, plain, html_dir in pages:
        timed = os.path.join(tmp, "timed_" + os.path.basename(plain))
        in_page_copy(plain, html_dir, timed)
        load = {who: [] for who in whos}
        inside = {who: [] for who in whos}
        widths = resize_widths(name)
        resized = os.path.join(tmp, "resize_" + os.path.basename(plain))
        resize_copy(plain, html_dir, widths, resized)
        for _ in range(args.runs):
            for who, program in whos.items():
                if args.only != "inpage":
                    got = (ours_load(program, plain, os.path.join(tmp, "a.ppm"), args.cores) if program else
                           chromium_load(plain, os.path.join(tmp, "c.png"), profile, trace, args.cores))
                    got["cpu"] -= blank_cpu[who]
                    load[who].append(got)
                if args.only != "load":
                    cmd = ([program, "--headless", timed, "--wait", "600", "--eval", "document.title"] if program
                           else chromium_dom(timed, profile))
                    out = measure_output(cmd, args.cores)
                    inside[who].append(in_page(out[3] if program else out[2], who))
                    if program:
                        bench = os.path.join(os.path.dirname(program), "bench", "render_resize_bench")
                        out = measure_output([bench, plain, "--widths", ",".join(map(str, widths))], args.cores)
                        inside[who][-1].update(resize_times(out[2], who))
                    else:
                        out = measure_output(chromium_dom(resized, profile), args.cores)
                        inside[who][-1].update(resize_times(out[2], who))
        print_row(name, load, inside)
    print(f"\nload {os.getloadavg()[0]:.1f}; cores {args.cores}; medians of {args.runs} runs, ms")


def median(runs, key):
    return statistics.median(r[key] for r in runs) if runs else float("nan")


HEADER_DONE = []
STEPS = ["first", "toggle", "text", "width", "restyle", "id", "upid", "theme", "cell", "resize"]


def print_row(name, load, inside):
    """One row: per figure, each program's median, and ours / Chromium."""
    whos = list(load)
    cols = []
    if load["ours"]:
        cols += [("load " + key, {w: median(load[w], key) for w in whos})
                 for key in ("cpu", "style", "layout", "paint")]
    if inside["ours"]:
        cols += [(key, {w: median(inside[w], key) for w in whos}) for key in STEPS]
    if not HEADER_DONE:
        print("| page | " + " | ".join(f"{c[0]} {' / '.join(whos)} (ours/Chr)" for c in cols) + " |")
        print("|---|" + "---:|" * len(cols))
        HEADER_DONE.append(True)
    cells = []
    for key, v in cols:
        ratio = v["ours"] / v["Chromium"] if v["Chromium"] > 0 else float("nan")
        # A resize also shows the range of the single resizes over the runs.
        spread = {w: f" [{min(r['resize_min'] for r in inside[w]):.2f}-{max(r['resize_max'] for r in inside[w]):.2f}]"
                  if key == "resize" else "" for w in whos}
        cells.append(" / ".join(f"{v[w]:.2f}{spread[w]}" for w in whos) + f" ({ratio:.2f})")
    print(f"| {name} | " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    sys.exit(main())
