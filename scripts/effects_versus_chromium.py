#!/usr/bin/env python3
"""Compares filter functions and blend modes with headless Chromium on
seeded pages: boxes (solid, gradient and bordered backgrounds, rounded
corners), lines of text and pictures under seeded filter lists (blur,
grayscale, sepia, saturate, hue-rotate, invert, brightness, contrast,
opacity, drop-shadow) and mix-blend-mode over coloured backdrops, some
inside isolation: isolate. Chromium composites in software, which blurs
with three box blurs; --gpu has it composite on SwiftShader's GPU, which
blurs with a Gaussian of its own.

Each page is rendered twice by each browser: as written and with every
filter and blend mode taken out. The second tells how far the two
browsers differ anyway (text, edges); a page agrees when its effects add
no more than that. Prints per page the pixels off by more than the
tolerance, with effects and without, then the counts.

    scripts/effects_versus_chromium.py --pages 40 --seed 1 --cores 7,8 --port 18130
"""
import argparse
import http.server
import importlib.util
import os
import random
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
spec = importlib.util.spec_from_file_location("reftest", REPO / "scripts" / "reftest.py")
reftest = importlib.util.module_from_spec(spec)
spec.loader.exec_module(reftest)

W, H = 800, 600
FILTERS = ["blur", "grayscale", "sepia", "saturate", "hue-rotate", "invert", "brightness", "contrast", "opacity",
           "drop-shadow"]
MODES = ["multiply", "screen", "overlay", "darken", "lighten", "color-dodge", "color-burn", "hard-light",
         "soft-light", "difference", "exclusion", "hue", "saturation", "color", "luminosity"]


def colour(rng):
    return "#%06x" % rng.randrange(0x1000000)


def picture():
    """A 64 x 64 PNG of smooth colour ramps with a transparent corner."""
    data = bytearray()
    for y in range(64):
        for x in range(64):
            data += bytes([x * 4, y * 4, (x + y) * 2])
    img = reftest.Image(64, 64, bytes(data))
    return reftest.encode_png(img)


def filter_list(rng):
    out = []
    for _ in range(rng.randint(1, 3)):
        name = rng.choice(FILTERS)
        if name == "blur":
            out.append(f"blur({rng.choice([rng.uniform(0.5, 4), rng.uniform(0.5, 40)]):.2f}px)")
        elif name == "hue-rotate":
            out.append(f"hue-rotate({rng.randrange(-360, 360)}deg)")
        elif name == "drop-shadow":
            out.append(f"drop-shadow({rng.randint(-12, 12)}px {rng.randint(-12, 12)}px {rng.randint(0, 8)}px "
                       f"{colour(rng)})")
        elif name in ("brightness", "contrast", "saturate"):
            out.append(f"{name}({rng.choice(['', '%d%%' % rng.randrange(0, 300), '%.2f' % rng.uniform(0, 2.5)])})")
        else:
            out.append(f"{name}({rng.choice(['', '%d%%' % rng.randrange(0, 101), '%.2f' % rng.uniform(0, 1)])})")
    return " ".join(out)


def content(rng):
    kind = rng.choice(["box", "box", "text", "image", "nested"])
    w, h = rng.randrange(60, 260), rng.randrange(40, 200)
    style = f"width:{w}px;height:{h}px;"
    if kind == "box":
        bg = rng.choice([colour(rng), f"linear-gradient({rng.randrange(360)}deg,{colour(rng)},{colour(rng)})"])
        style += f"background:{bg};border-radius:{rng.choice([0, 0, 8, 30])}px;"
        if rng.random() < 0.4:
            style += f"border:{rng.randint(2, 10)}px solid {colour(rng)};"
        return style, ""
    if kind == "text":
        return (f"font:bold {rng.randrange(18, 40)}px sans-serif;color:{colour(rng)};width:auto;height:auto;",
                "Larkspan blends")
    if kind == "image":
        return "width:auto;height:auto;", '<img src="pic.png" style="display:block">'
    inner = f'<div style="margin:10px;height:{h // 2}px;background:{colour(rng)}"></div>'
    return style + f"background:{colour(rng)};padding:4px;", inner


def page(rng, effects):
    parts = ['<!doctype html><meta charset=utf-8><title>drawn</title>',
             '<body style="margin:0;background:#fff">']
    # A backdrop of coloured stripes for the blend modes.
    for i in range(6):
        parts.append(f'<div style="position:absolute;left:0;top:{i * 100}px;width:{W}px;height:100px;'
                     f'background:linear-gradient(90deg,{colour(rng)},{colour(rng)})"></div>')
    for _ in range(rng.randint(4, 8)):
        style, inner = content(rng)
        x, y = rng.randrange(0, W - 200), rng.randrange(0, H - 150)
        effect = ""
        if rng.random() < 0.55:
            effect = f"filter:{filter_list(rng)};"
        if rng.random() < 0.6:
            effect += f"mix-blend-mode:{rng.choice(MODES)};"
        wrap = rng.random() < 0.25
        if not effects:
            effect = ""
        box = f'<div style="position:absolute;left:{x}px;top:{y}px;{style}{effect}">{inner}</div>'
        if wrap:
            bg = rng.choice(["", f"background:{colour(rng)};"])
            box = (f'<div style="position:absolute;left:{x - 20}px;top:{y - 20}px;width:240px;height:180px;'
                   f'{bg}{"isolation:isolate;" if effects else ""}">'
                   + box.replace(f"left:{x}px;top:{y}px", "left:20px;top:20px") + "</div>")
        parts.append(box)
    return "\n".join(parts)


def serve(root, port):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **k):
            super().__init__(*a, directory=str(root), **k)

        def log_message(self, *a):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Quiet)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def larkspan(binary, url, out, cores):
    cmd = ["taskset", "-c", cores, str(binary), "--headless", url, "--size",
           f"{reftest.WINDOW_W}x{reftest.WINDOW_H}", "--out", str(out)]
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    shot = reftest.decode_image(out.read_bytes())
    return shot.crop(reftest.PAGE_X, reftest.PAGE_Y, W, H)


def chromium(url, out, cores, gpu):
    cmd = ["taskset", "-c", cores, sys.executable, str(REPO / "scripts" / "chromium-shot.py"), url, str(out),
           "--width", str(W), "--height", str(H), "--title", "drawn"] + ([] if gpu else ["--software"])
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=True)
    return reftest.decode_image(out.read_bytes()).crop(0, 0, W, H)


def off(a, b, tolerance):
    """Pixels whose largest channel difference passes the tolerance, and those past 24."""
    n = gross = 0
    for i in range(0, len(a.data), 3):
        d = max(abs(a.data[i + k] - b.data[i + k]) for k in range(3))
        n += d > tolerance
        gross += d > 24
    return n, gross


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pages", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cores", default="7,8")
    parser.add_argument("--port", type=int, default=18130)
    parser.add_argument("--tolerance", type=int, default=2, help="largest channel difference that agrees")
    parser.add_argument("--slack", type=int, default=200, help="pixels off past the baseline that still agree")
    parser.add_argument("--binary", default=str(REPO / "build" / "larkspan"))
    parser.add_argument("--gpu", action="store_true", help="Chromium composites on SwiftShader's GPU")
    parser.add_argument("--keep", help="folder to keep the pages and shots in")
    args = parser.parse_args()
    work = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="effects-"))
    work.mkdir(parents=True, exist_ok=True)
    (work / "pic.png").write_bytes(picture())
    server = serve(work, args.port)
    agreed = 0
    extra = []
    for n in range(args.pages):
        counts = []
        for effects in (True, False):
            rng = random.Random(args.seed * 100003 + n)
            name = f"page{n}{'' if effects else '-plain'}"
            (work / f"{name}.html").write_text(page(rng, effects))
            url = f"http://127.0.0.1:{args.port}/{name}.html"
            ours = larkspan(args.binary, url, work / f"{name}.ppm", args.cores)
            theirs = chromium(url, work / f"{name}.png", args.cores, args.gpu)
            counts.append(off(ours, theirs, args.tolerance))
        (near, gross), (base_near, base_gross) = counts
        ok = near <= base_near + args.slack
        agreed += ok
        extra.append((near - base_near, gross - base_gross))
        print(f"page{n}: {near} off ({gross} past 24) with effects, {base_near} ({base_gross}) without"
              f"{'' if ok else '  DIFFERS'}", flush=True)
    server.shutdown()
    for k, what in ((0, "off"), (1, "past 24")):
        v = sorted(e[k] for e in extra)
        print(f"pixels {what} past the baseline: median {v[len(v) // 2]}, range {v[0]}..{v[-1]}")
    print(f"{agreed} of {args.pages} pages agree")


if __name__ == "__main__":
    main()
