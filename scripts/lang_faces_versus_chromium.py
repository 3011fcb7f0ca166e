#!/usr/bin/env python3
"""Text under content languages, ours against Chromium: which installed face
the generic families take for an element's language (lang on the element or
the root, a meta element's or the Content-Language header's default).

Seeded pages (--pages) set random strings mixing Latin letters, kana, kanji,
hangul, hanzi, CJK punctuation and digits in spans, each in a block of its
own, under random lang values, families and sizes; every span's width and
height and every block's height are read in both browsers. The languages
whose generic families have faces of their own (Japanese, Korean, Chinese
in its three forms, Devanagari) set the Latin letters in those faces too,
and their line heights are those faces'.

Real pages (--real FILE ...) are served with a script appended that reads
the rectangle of every element; elements whose rectangles differ by more
than --tolerance px in any edge are counted. --header LANG serves them with
that Content-Language header.

  scripts/lang_faces_versus_chromium.py --cores 3,4 --port 18110 --pages 6 [--seed 1]
  scripts/lang_faces_versus_chromium.py --cores 3,4 --port 18110 --real /usr/share/doc/.../readme.zh-cn.html
"""
import argparse
import html
import http.server
import json
import os
import random
import statistics
import sys
import threading

# The browsers are run as for the unicode-range pages: at the same viewport.
import font_ranges_versus_chromium

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

ALPHABETS = {
    "latin": "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "digits": "0123456789",
    "kana": "あいうえおかきくけこさしすせそたちつてとなにぬねのまみむめもアイウエオカキクケコサシスセソ",
    "kanji": "日本語漢字直骨令誤角刃東京都大阪学校先生時間",
    "hangul": "한국어대한민국서울말글사람하늘바다",
    "hanzi": "中文简体繁體字这是测试们说话国语廣東話",
    "punctuation": "‘’“”、。，：「」（）・ー…",
}
LANGS = [None, "", "en", "ja", "ja-JP", "JA", "zh", "zh-CN", "zh-Hans", "zh-TW", "zh-Hant", "zh-HK", "yue", "ko",
         "ko-KR", "hi", "th", "ar", "ru", "und-Hans", "ja-Latn", "x-foo"]
FAMILIES = ["initial", "serif", "sans-serif", "monospace", "system-ui", "cursive", "Foo", "Foo, serif",
            "Liberation Sans", "Arial", "'Noto Sans CJK SC'", "Helvetica, 'Hiragino Sans', sans-serif"]

MEASURE_SPANS = """
<script>
function measure() {
  const r = e => e.getBoundingClientRect();
  const spans = [...document.querySelectorAll('span')].map(s => [+r(s).width.toFixed(2), +r(s).height.toFixed(2)]);
  const blocks = [...document.querySelectorAll('div')].map(d => +r(d).height.toFixed(2));
  const text = [...document.querySelectorAll('span')].map(s => s.parentNode.outerHTML);
  return JSON.stringify({spans, blocks, text});
}
onload = () => { document.title = measure(); };
</script>"""

MEASURE_ELEMENTS = """
<script>
function measure() {
  const out = [];
  for (const e of document.body.querySelectorAll('*')) {
    const r = e.getBoundingClientRect();
    out.push([e.tagName, +r.left.toFixed(1), +r.top.toFixed(1), +r.width.toFixed(1), +r.height.toFixed(1)]);
  }
  return JSON.stringify({width: innerWidth, elements: out});
}
onload = () => { document.title = measure(); };
</script>"""


def word(rng, kinds):
    kind = rng.choice(kinds)
    return "".join(rng.choice(ALPHABETS[kind]) for _ in range(rng.randint(1, 6)))


def seeded_page(seed):
    rng = random.Random(seed)
    root_lang = rng.choice([None, None, "ja", "zh-CN", "zh-TW", "ko", "en"])
    blocks = []
    for _ in range(40):
        lang = rng.choice(LANGS)
        family = rng.choice(FAMILIES)
        style = f"font-family: {family}; font-size: {rng.choice([13, 16, 20, 24])}px"
        if rng.random() < 0.25:
            style += "; font-weight: bold"
        kinds = rng.sample(list(ALPHABETS), rng.randint(1, 4))
        text = " ".join(word(rng, kinds) for _ in range(rng.randint(1, 5)))
        attr = "" if lang is None else f' lang="{lang}"'
        blocks.append(f'<div{attr} style="{html.escape(style)}"><span>{text}</span></div>')
    root = "<html>" if root_lang is None else f'<html lang="{root_lang}">'
    return (f"<!doctype html>{root}<meta charset=utf-8><style>body {{ margin: 8px }} div {{ margin: 0 }}</style>"
            + "\n".join(blocks) + MEASURE_SPANS)


def chromium_result(url, cores):
    title = font_ranges_versus_chromium.chromium_result(url, cores)
    return json.loads(title) if title else None


def ours_result(url, cores, binary):
    return font_ranges_versus_chromium.ours_result(url, cores, binary, None)


class Pages:
    """What the server hands out: path -> (bytes, Content-Language or None)."""

    def __init__(self):
        self.pages = {}

    def handler(self):
        pages = self.pages

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                page = pages.get(self.path.split("?")[0])
                if page is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                body, language = page
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                if language:
                    self.send_header("Content-Language", language)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        return Handler


def compare_seeded(args, pages, base):
    width_gaps, height_gaps, off, total = [], [], 0, 0
    for seed in range(args.seed, args.seed + args.pages):
        path = f"/seeded{seed}.html"
        pages.pages[path] = (seeded_page(seed).encode(), None)
        theirs = chromium_result(base + path, args.cores)
        ours = ours_result(base + path, args.cores, args.binary)
        if not theirs or not ours:
            print(f"seed {seed}: no result ({'ours' if not ours else 'Chromium'})")
            continue
        for (tw, th), (ow, oh), text in zip(theirs["spans"], ours["spans"], theirs["text"]):
            total += 1
            width_gaps.append(abs(tw - ow))
            height_gaps.append(abs(th - oh))
            if abs(tw - ow) > args.tolerance or abs(th - oh) > args.tolerance:
                off += 1
                if args.verbose:
                    print(f"  seed {seed}: width {ow} vs {tw}, height {oh} vs {th}: {text}")
        blocks_off = sum(1 for a, b in zip(theirs["blocks"], ours["blocks"]) if abs(a - b) > args.tolerance)
        print(f"seed {seed}: {blocks_off}/{len(theirs['blocks'])} block heights off")
    if total:
        print(f"{off}/{total} spans off by more than {args.tolerance} px; width gap median "
              f"{statistics.median(width_gaps):.2f} max {max(width_gaps):.2f}; height gap median "
              f"{statistics.median(height_gaps):.2f} max {max(height_gaps):.2f}")


def compare_real(args, pages, base):
    for n, name in enumerate(args.real):
        with open(name, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        if "charset" not in text[:1024].lower():
            text = "<meta charset=utf-8>" + text
        path = f"/real{n}.html"
        pages.pages[path] = ((text + MEASURE_ELEMENTS).encode(), args.header)
        theirs = chromium_result(base + path, args.cores)
        ours = ours_result(base + path, args.cores, args.binary)
        if not theirs or not ours:
            print(f"{name}: no result ({'ours' if not ours else 'Chromium'})")
            continue
        if theirs["width"] != ours["width"]:
            print(f"{name}: a viewport {ours['width']} px wide here, {theirs['width']} px in Chromium")
        theirs, ours = theirs["elements"], ours["elements"]
        if len(theirs) != len(ours):
            print(f"{name}: {len(ours)} elements here, {len(theirs)} in Chromium")
        off = 0
        for t, o in zip(theirs, ours):
            if t[0] != o[0] or any(abs(a - b) > args.tolerance for a, b in zip(t[1:], o[1:])):
                off += 1
        print(f"{name}: {off}/{len(theirs)} elements off by more than {args.tolerance} px")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--cores", default="0")
    p.add_argument("--port", type=int, default=18110)
    p.add_argument("--binary", default=os.path.join(ROOT, "build", "larkspan"))
    p.add_argument("--pages", type=int, default=0)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--real", nargs="*", default=[])
    p.add_argument("--header", help="the Content-Language header the real pages are served with")
    p.add_argument("--tolerance", type=float, default=2.0)
    p.add_argument("--verbose", action="store_true")
    args = p.parse_args()
    pages = Pages()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), pages.handler())
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{args.port}"
    try:
        if args.pages:
            compare_seeded(args, pages, base)
        if args.real:
            compare_real(args, pages, base)
    finally:
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
