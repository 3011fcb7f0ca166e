#!/usr/bin/env python3
"""Compares seeded SVG drawings holding foreignObject HTML and image
elements with headless Chromium, pixel by pixel.

Each seed makes one drawing: shapes, image elements (a PNG by a relative
URL, a data: URL picture, a missing file) and foreignObject elements of
coloured blocks and a line of text, under seeded transforms, viewBox fits
and nested viewports, with their overflow hidden or visible. It is shown
three ways, each a page of its own: inline in an HTML page, as an img and
a CSS background of an HTML page, and opened directly as an SVG document
(drawn at the viewport's size, so that where each browser puts it does not
matter). Prints per page the share of pixels whose largest channel
difference passes the tolerance, then the median and range by way.

    scripts/svg_foreign_versus_chromium.py --pages 12 --seed 1 --cores 5,6 --port 18121 [--binary B]
"""
import argparse
import http.server
import importlib.util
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
COLOURS = ["#d33", "#3a3", "#33d", "#e90", "#909", "#099", "#555"]


def picture():
    """A 32 x 32 PNG of colour ramps."""
    data = bytearray()
    for y in range(32):
        for x in range(32):
            data += bytes([x * 8, y * 8, 128])
    return reftest.encode_png(reftest.Image(32, 32, bytes(data)))


DATA_PICTURE = ("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='10' height='10'%3E"
                "%3Ccircle cx='5' cy='5' r='5' fill='%2393c'/%3E%3C/svg%3E")


def foreign(rng):
    over = rng.choice(["", "", ' overflow="visible"', ' style="overflow:visible"'])
    blocks = []
    for _ in range(rng.randint(1, 3)):
        if rng.random() < 0.25:
            blocks.append('<div style="font:16px sans-serif;color:#222">Larkspan draws this</div>')
        else:
            blocks.append(f'<div style="width:{rng.randrange(20, 160)}px;height:{rng.randrange(8, 50)}px;'
                          f'margin:{rng.randrange(0, 10)}px;background:{rng.choice(COLOURS)}"></div>')
    return (f'<foreignObject x="{rng.randrange(0, 60)}" y="{rng.randrange(0, 60)}" width="{rng.randrange(40, 160)}" '
            f'height="{rng.randrange(30, 120)}"{over}><div xmlns="http://www.w3.org/1999/xhtml">'
            + "".join(blocks) + "</div></foreignObject>")


def image(rng):
    href = rng.choice(["sub/pic.png", DATA_PICTURE, "missing.png"])
    return (f'<image x="{rng.randrange(0, 200)}" y="{rng.randrange(0, 150)}" width="{rng.randrange(20, 120)}" '
            f'height="{rng.randrange(20, 120)}" href="{href}"/>')


def transform(rng):
    return rng.choice(["", "translate(30 20)", "scale(1.5)", "rotate(12)", "rotate(-20 100 100)",
                       "matrix(1 0.2 0 1 10 0)", "skewX(12)", "translate(60 10) scale(0.8 1.3)"])


def drawing(rng, width, height):
    box = rng.choice(["", f' viewBox="0 0 {width // 2} {height // 2}"', f' viewBox="-20 -20 {width} {height}"'])
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}"{box}>',
             '<title>drawn</title>', f'<rect width="100%" height="100%" fill="#eef"/>']
    for _ in range(rng.randint(3, 6)):
        x, y = rng.randrange(0, width - 200), rng.randrange(0, height - 150)
        kind = rng.choice(["foreign", "foreign", "image", "shape"])
        inner = foreign(rng) if kind == "foreign" else image(rng) if kind == "image" else (
            f'<circle cx="{rng.randrange(20, 100)}" cy="{rng.randrange(20, 100)}" r="{rng.randrange(10, 40)}" '
            f'fill="{rng.choice(COLOURS)}"/>')
        if rng.random() < 0.2:
            inner = f'<svg width="{rng.randrange(80, 200)}" height="{rng.randrange(60, 150)}">{inner}</svg>'
        parts.append(f'<g transform="translate({x} {y}) {transform(rng)}">{inner}</g>')
    parts.append("</svg>")
    return "".join(parts)


def pages(rng, n, work):
    """The page of each way for seed page `n`, written into `work`; their names."""
    (work / f"d{n}.svg").write_text(drawing(random.Random(rng.random()), W, H))
    inline = drawing(random.Random(rng.random()), 700, 500)
    (work / f"inline{n}.html").write_text('<!doctype html><meta charset=utf-8><title>drawn</title>'
                                          '<body style="margin:0">' + inline)
    (work / f"p{n}.svg").write_text(drawing(random.Random(rng.random()), 390, 290))
    (work / f"picture{n}.html").write_text(
        '<!doctype html><meta charset=utf-8><title>drawn</title><body style="margin:0">'
        f'<img src="p{n}.svg" style="position:absolute;left:0;top:0">'
        f'<div style="position:absolute;left:400px;top:300px;width:390px;height:290px;background:url(p{n}.svg)">'
        '</div>')
    return {"inline": f"inline{n}.html", "picture": f"picture{n}.html", "document": f"d{n}.svg"}


def serve(root, port):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".svg": "image/svg+xml"}

        def __init__(self, *a, **k):
            super().__init__(*a, directory=str(root), **k)

        def log_message(self, *a):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Quiet)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def larkspan(binary, url, out, cores):
    cmd = ["taskset", "-c", cores, str(binary), "--headless", url, "--size",
           f"{reftest.PAGE_X + W + 8}x{reftest.PAGE_Y + H + 8}", "--out", str(out)]
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    return reftest.decode_image(out.read_bytes()).crop(reftest.PAGE_X, reftest.PAGE_Y, W, H)


def chromium(url, out, cores):
    cmd = ["taskset", "-c", cores, sys.executable, str(REPO / "scripts" / "chromium-shot.py"), url, str(out),
           "--width", str(W), "--height", str(H), "--title", "drawn", "--software"]
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=True)
    return reftest.decode_image(out.read_bytes()).crop(0, 0, W, H)


def off(a, b, tolerance):
    """The share of pixels whose largest channel difference passes the tolerance, in percent."""
    n = 0
    for i in range(0, len(a.data), 3):
        n += max(abs(a.data[i + k] - b.data[i + k]) for k in range(3)) > tolerance
    return 100.0 * n / (len(a.data) // 3)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pages", type=int, default=12)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cores", default="5,6")
    parser.add_argument("--port", type=int, default=18121)
    parser.add_argument("--tolerance", type=int, default=48, help="largest channel difference that agrees")
    parser.add_argument("--binary", default=str(REPO / "build" / "larkspan"))
    parser.add_argument("--keep", help="folder to keep the pages and shots in")
    args = parser.parse_args()
    work = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="svg-foreign-"))
    (work / "sub").mkdir(parents=True, exist_ok=True)
    (work / "sub" / "pic.png").write_bytes(picture())
    server = serve(work, args.port)
    rng = random.Random(args.seed)
    shares = {}
    for n in range(args.pages):
        for way, name in pages(rng, n, work).items():
            url = f"http://127.0.0.1:{args.port}/{name}"
            stem = name.replace(".", "-")
            share = off(larkspan(args.binary, url, work / f"{stem}.ppm", args.cores),
                        chromium(url, work / f"{stem}.png", args.cores), args.tolerance)
            shares.setdefault(way, []).append(share)
            print(f"{name}: {share:.2f}% of pixels off", flush=True)
    server.shutdown()
    for way, v in shares.items():
        v.sort()
        print(f"{way}: median {v[len(v) // 2]:.2f}%, range {v[0]:.2f}..{v[-1]:.2f}%")


if __name__ == "__main__":
    main()
