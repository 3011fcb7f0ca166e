#!/usr/bin/env python3
"""Seeded pages of text in a web font family split by unicode-range: the
widths of its words and the heights of its paragraphs, ours against
Chromium's, and a screenshot of each browser.

The faces are cut at run time (fontTools' subsetter, Debian's
python3-fonttools) from installed fonts, each family of them from fonts
that draw differently, so that a character drawn from the wrong face shows
in its width:

  Split, latin       DejaVu Sans        U+0000-00FF
  Split, capitals    Liberation Mono    U+0041-005A (a later rule over latin)
  Split, latin-ext   Noto Sans          U+0100-017F
  Split, cyrillic    DejaVu Serif       U+0400-045F
  Split, greek       Noto Serif         U+0370-03FF
  Split, greek small Liberation Sans    U+0370-03FF, holding only U+03B1-03C9
                                        (capitals go on to the face above)
  Next               DejaVu Sans Mono   U+0100-024F, no range (after Split)

The text is set in "Split, Next, serif": words of each range, words mixing
them, Vietnamese letters (in none of the web faces: the installed serif
face) and Armenian (in no face the list names: a fallback font). Scripts
written right to left are left out: lines are not reordered here. A last
paragraph sets words in installed families at font-stretch widths: a
family with condensed faces (DejaVu Sans, DejaVu Serif) draws in them. Each page has
paragraphs of spans at several sizes, some of them bold and italic (with
no face of their own: the regular faces serve), with letter spacing. In
both browsers, once the fonts are loaded, every span's
getBoundingClientRect().width and every paragraph's height are read.
Widths agree within --tolerance px, heights exactly; the screenshots are
written beside each other (ours as PPM, Chromium's as PNG) for a look.

  scripts/font_ranges_versus_chromium.py --cores 11,12 --port 18150 --pages 6 [--seed 1] [--shots DIR]
"""
import argparse
import functools
import html
import http.server
import json
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import threading

from reftest import PAGE_X, PAGE_Y, decode_image, diff_strip, encode_png

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONTS = "/usr/share/fonts/truetype"
# Chromium's --window-size of 1096x800 leaves a viewport of 1096x713; our
# headless window puts a viewport of that size inside its side panel and toolbar.
CHROMIUM_SIZE = (1096, 800)
VIEW = (1096, 713)
OURS_SIZE = (PAGE_X + VIEW[0] + 8, PAGE_Y + VIEW[1] + 8)

# (family, file, source font, characters cut, unicode-range or None), in rule order.
FACES = [
    ("Split", "latin.ttf", "dejavu/DejaVuSans.ttf", "U+0020-007E,U+00A0-00FF", "U+0000-00FF"),
    ("Split", "ext.ttf", "noto/NotoSans-Regular.ttf", "U+0100-017F", "U+0100-017F"),
    ("Split", "cyrillic.ttf", "dejavu/DejaVuSerif.ttf", "U+0400-045F", "U+0400-045F"),
    ("Split", "greek.ttf", "noto/NotoSerif-Regular.ttf", "U+0370-03FF", "U+0370-03FF"),
    ("Split", "greek-small.ttf", "liberation2/LiberationSans-Regular.ttf", "U+03B1-03C9", "U+0370-03FF"),
    ("Split", "capitals.ttf", "liberation2/LiberationMono-Regular.ttf", "U+0041-005A", "U+0041-005A"),
    ("Next", "next.ttf", "dejavu/DejaVuSansMono.ttf", "U+0100-024F", None),
]

ALPHABETS = {
    "latin": "abcdefghijklmnopqrstuvwxyzéèàçüöñ",
    "capitals": "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "ext": "ĀāĂăĄąĆćČčĎďĘęĚěĞğĪīŁłŃńŇňŐőŘřŚśŠšŢţŤťŮůŰűŹźŻżŽž",
    "next": "ƀƁƂƃƄƅƆƇƈƉƊƋƌƍǍǎǏǐǑǒǓǔȀȁȂȃȄȅ",
    "cyrillic": "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЭЮЯ",
    "greek": "αβγδεζηθικλμνξοπρστυφχψω",
    "greek-capitals": "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ",
    "vietnamese": "ẠạẢảẤấẦầẨẩẪẫẬậẮắẰằẲẳẴẵẶặẸẹẺẻẼẽẾếỀềỂểỄễỆệ",
    "armenian": "աբգդեզէըթժիլխծկհձղճմյնշոչպջռսվտրցւփքօֆ",
}


STRETCH_FAMILIES = ["'DejaVu Sans'", "'DejaVu Serif'", "'DejaVu Sans Mono'", "'Liberation Sans'", "'Noto Sans'",
                    "sans-serif", "'DejaVu Sans Condensed'"]
STRETCHES = ["ultra-condensed", "condensed", "semi-condensed", "87.5%", "88%", "95%", "normal", "semi-expanded",
             "expanded", "150%"]


def make_faces(folder):
    for _, name, source, chars, _ in FACES:
        subprocess.run(["/usr/bin/python3", "-m", "fontTools.subset", os.path.join(FONTS, source),
                        f"--unicodes={chars}", "--layout-features=kern", "--notdef-outline",
                        f"--output-file={os.path.join(folder, name)}"], check=True, stderr=subprocess.DEVNULL)


def word(rng, kinds):
    out = ""
    for _ in range(rng.randint(1, 3)):
        letters = ALPHABETS[rng.choice(kinds)]
        out += "".join(rng.choice(letters) for _ in range(rng.randint(1, 6)))
    return out


def page(seed):
    rng = random.Random(seed)
    rules = []
    for family, name, _, _, unicode_range in FACES:
        r = f"@font-face {{ font-family: {family}; src: url({name}); "
        if unicode_range:
            r += f"unicode-range: {unicode_range}; "
        rules.append(r + "}")
    body = []
    kinds = list(ALPHABETS)
    for p in range(8):
        size = rng.choice([13, 16, 19, 24, 31])
        style = f"font-size: {size}px"
        if rng.random() < 0.25:
            style += "; font-weight: bold"
        if rng.random() < 0.25:
            style += "; font-style: italic"
        if rng.random() < 0.25:
            style += f"; letter-spacing: {rng.choice([1, 2.5, -0.5])}px"
        # Mostly one script a paragraph, as pages have, with some mixing.
        main = rng.sample(kinds, rng.randint(1, 3))
        spans = []
        for _ in range(rng.randint(6, 16)):
            chosen = main if rng.random() < 0.8 else kinds
            spans.append(f"<span>{word(rng, chosen)}</span>")
        body.append(f'<p style="{style}">' + " ".join(spans) + "</p>")
    # Installed families at widths: those with condensed faces take them.
    spans = []
    for _ in range(12):
        family = rng.choice(STRETCH_FAMILIES)
        stretch = rng.choice(STRETCHES)
        style = f"font-family: {family}; font-stretch: {stretch}; font-size: {rng.choice([14, 18, 25])}px"
        if rng.random() < 0.3:
            style += "; font-weight: bold"
        if rng.random() < 0.3:
            style += "; font-style: italic"
        spans.append(f'<div><span style="{style}">{word(rng, ["latin", "capitals"])}</span></div>')
    body.append("<p>" + "".join(spans) + "</p>")
    script = """
<script>
function measure() {
  const spans = [...document.querySelectorAll('span')].map(s => +s.getBoundingClientRect().width.toFixed(2));
  const paras = [...document.querySelectorAll('p')].map(p => +p.getBoundingClientRect().height.toFixed(2));
  const text = [...document.querySelectorAll('span')].map(s => s.textContent);
  return JSON.stringify({spans, paras, text});
}
document.fonts.ready.then(() => { document.title = measure(); });
</script>"""
    return ("<!doctype html><meta charset=utf-8><style>" + "\n".join(rules) +
            "\nbody { font-family: Split, Next, serif; margin: 8px; width: 1000px }\np { margin: 0 0 6px }</style>"
            + "\n".join(body) + script)


def chromium_result(url, cores):
    out = subprocess.run(["taskset", "-c", cores, "chromium", "--headless", "--disable-gpu", "--no-sandbox",
                          "--hide-scrollbars", f"--window-size={CHROMIUM_SIZE[0]},{CHROMIUM_SIZE[1]}",
                          "--virtual-time-budget=5000", "--dump-dom", url],
                         capture_output=True, text=True, timeout=120).stdout
    start, end = out.find("<title>"), out.find("</title>")
    return html.unescape(out[start + 7:end]) if start >= 0 and end > start else None


def ours_result(url, cores, binary, shot):
    out = subprocess.run(["taskset", "-c", cores, binary, "--headless", url, "--size", f"{OURS_SIZE[0]}x{OURS_SIZE[1]}",
                          "--out", shot or os.devnull, "--eval", "measure()"],
                         capture_output=True, text=True, timeout=120)
    text = out.stdout + out.stderr
    start = text.find('eval: Ok("')
    if start < 0:
        return None
    body = text[start + 10:text.rfind('")')]
    return json.loads(re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), body))


# A channel difference beyond antialiasing's: a glyph drawn from another face
# than the other browser's, or at another place.
FAR = 96


def compare_shots(args, seed, url, title, ours_path):
    """Shoots the page in Chromium, writes both shots and their difference
    side by side, and counts the pixels far apart."""
    theirs_path = os.path.join(args.shots, f"chromium{seed}.png")
    subprocess.run(["taskset", "-c", args.cores, sys.executable, os.path.join(ROOT, "scripts", "chromium-shot.py"),
                    url, theirs_path, "--width", str(VIEW[0]), "--height", str(VIEW[1]), "--title", title],
                   check=True)
    with open(ours_path, "rb") as f:
        ours = decode_image(f.read()).crop(PAGE_X, PAGE_Y, VIEW[0], VIEW[1])
    with open(theirs_path, "rb") as f:
        theirs = decode_image(f.read())
    far = 0
    for i in range(0, len(ours.data), 3):
        if max(abs(ours.data[i + k] - theirs.data[i + k]) for k in range(3)) > FAR:
            far += 1
    with open(os.path.join(args.shots, f"strip{seed}.png"), "wb") as f:
        f.write(encode_png(diff_strip(ours, theirs)))
    return far, VIEW[0] * VIEW[1]


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder, port):
    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cores", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--pages", type=int, default=6)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--tolerance", type=float, default=0.5)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "larkspan"))
    parser.add_argument("--shots", help="a folder for both browsers' screenshots")
    parser.add_argument("--show", type=int, default=5, help="differences to print")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="font-ranges-")
    make_faces(folder)
    server = serve(folder, args.port)
    spans = paras = bad_spans = bad_paras = 0
    deltas = []
    shown = 0
    try:
        for n in range(args.pages):
            seed = args.seed + n
            name = f"page{seed}.html"
            with open(os.path.join(folder, name), "w") as f:
                f.write(page(seed))
            url = f"http://127.0.0.1:{args.port}/{name}"
            title = chromium_result(url, args.cores)
            theirs = json.loads(title) if title else None
            shot = os.path.join(args.shots, f"ours{seed}.ppm") if args.shots else None
            ours = ours_result(url, args.cores, args.binary, shot)
            if args.shots and title and ours:
                far, total = compare_shots(args, seed, url, title, shot)
                print(f"seed {seed}: {far} of {total} pixels differ by more than {FAR} in a channel")
            if not theirs or not ours or len(theirs["spans"]) != len(ours["spans"]):
                print(f"seed {seed}: no result (Chromium {bool(theirs)}, ours {bool(ours)})")
                bad_spans += 1
                continue
            spans_text = ours["text"]
            for i, (a, b) in enumerate(zip(ours["spans"], theirs["spans"])):
                spans += 1
                deltas.append(abs(a - b))
                if abs(a - b) > args.tolerance:
                    bad_spans += 1
                    if shown < args.show:
                        shown += 1
                        print(f"seed {seed} span {i} {spans_text[i]!r}: ours {a} Chromium {b}")
            for i, (a, b) in enumerate(zip(ours["paras"], theirs["paras"])):
                paras += 1
                if a != b:
                    bad_paras += 1
                    if shown < args.show:
                        shown += 1
                        print(f"seed {seed} paragraph {i}: height ours {a} Chromium {b}")
    finally:
        server.shutdown()
    if deltas:
        print(f"span width differences: median {statistics.median(deltas):.3f} px, "
              f"max {max(deltas):.3f} px")
    print(f"spans: {spans - bad_spans} passed, {bad_spans} failed")
    print(f"paragraph heights: {paras - bad_paras} passed, {bad_paras} failed")
    return 1 if bad_spans or bad_paras else 0


if __name__ == "__main__":
    sys.exit(main())
