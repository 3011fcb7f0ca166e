#!/usr/bin/env python3
"""Hot DOM calls: microseconds per call in our headless driver and in headless Chromium.

`dom_calls.html` (beside this script) times getAttribute, setAttribute,
createElement, closest, the selector calls and others in loops over a
TodoMVC-style list and writes the microseconds per call into its title. Ours
are read from the `page:` line of `--headless`, Chromium's from `--dump-dom`;
the runs alternate (ours, Chromium, ours, ...) on the same cores. The table
gives the median of each call over the runs, the spread (min-max) and the
ratio ours / Chromium. `--page canvas_calls.html` times the 2D canvas calls
instead, `--page webgl_calls.html` the WebGL draw and texture calls; `--gpu`
adds a run of Chromium with its default flags (without `--disable-gpu`) to each
round, as another column, and `--angle` one with `--use-angle=swiftshader` in
place of `--disable-gpu` (WebGL on ANGLE's software renderer), `--jitless` one
with `--js-flags=--jitless` (Chromium's script engine without its compilers,
an interpreter as ours is: what is left of a gap then is not the JIT's). `--rate` prints
operations per second and the ratios ours / Chromium of those rates (at least 1:
as fast as Chromium or faster). `--serve` loads the page from a loopback server
in place of file://, with Debian's /usr/share/javascript under /javascript/ (for
`canvas_libraries.html`, which needs libjs-jquery, libjs-jquery-flot,
libjs-dygraphs and libjs-leaflet). Run by hand from the source root after a
build; never part of the tests.

    bench/pages/calls_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan]
                                         [--page dom_calls.html] [--gpu] [--angle] [--jitless] [--rate]
                                         [--serve]
"""
import argparse
import functools
import http.server
import os
import re
import statistics
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scripted_versus_chromium import chromium_dom  # noqa: E402
from versus_chromium import measure_output, ours  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PAIRS = re.compile(r"calls ((?:\w+=[\d.]+ )+)sink")


class Served(http.server.SimpleHTTPRequestHandler):
    """The pages beside this script, and Debian's packaged scripts under /javascript/."""

    def translate_path(self, path):
        if path.startswith("/javascript/"):
            self.directory, path = "/usr/share/javascript", path[len("/javascript"):]
        return super().translate_path(path)

    def log_message(self, *args):
        pass


def serve():
    """A loopback server of Served in a thread; returns its base URL."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Served, directory=HERE))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return "http://127.0.0.1:%d/" % server.server_address[1]


def per_call(text, who):
    """The {call: µs} pairs the page put in its title."""
    m = PAIRS.search(text)
    if not m:
        raise RuntimeError(f"{who}: no call times in the page's title")
    return {k: float(v) for k, v in (p.split("=") for p in m.group(1).split())}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--program", default="build/larkspan")
    parser.add_argument("--page", default="dom_calls.html", help="a page beside this script")
    parser.add_argument("--gpu", action="store_true", help="also Chromium without --disable-gpu")
    parser.add_argument("--angle", action="store_true", help="also Chromium with --use-angle=swiftshader")
    parser.add_argument("--jitless", action="store_true", help="also Chromium with --js-flags=--jitless")
    parser.add_argument("--rate", action="store_true", help="operations per second instead of µs per call")
    parser.add_argument("--serve", action="store_true", help="load the page from a loopback server")
    args = parser.parse_args()
    page = serve() + args.page if args.serve else os.path.join(HERE, args.page)
    runs = {"ours": [], "Chromium": []}
    if args.gpu:
        runs["Chromium default"] = []
    if args.angle:
        runs["Chromium ANGLE"] = []
    if args.jitless:
        runs["Chromium jitless"] = []
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "chromium-profile")
        for _ in range(args.runs):
            cmd = ours(args.program, page, os.path.join(tmp, "a.ppm"), "1360x860")
            cmd += ["--wait", "120"] if args.serve else []  # the libraries' page runs for longer than the default
            err = measure_output(cmd, args.cores)[3]
            runs["ours"].append(per_call(err, "ours"))
            dom = measure_output(chromium_dom(page, profile), args.cores)[2]
            runs["Chromium"].append(per_call(dom, "Chromium"))
            if args.gpu:
                cmd = [arg for arg in chromium_dom(page, profile) if arg != "--disable-gpu"]
                runs["Chromium default"].append(per_call(measure_output(cmd, args.cores)[2], "Chromium default"))
            if args.angle:
                cmd = [arg if arg != "--disable-gpu" else "--use-angle=swiftshader" for arg in chromium_dom(page, profile)]
                runs["Chromium ANGLE"].append(per_call(measure_output(cmd, args.cores)[2], "Chromium ANGLE"))
            if args.jitless:
                cmd = chromium_dom(page, profile)
                cmd.insert(-2, "--js-flags=--jitless")
                runs["Chromium jitless"].append(per_call(measure_output(cmd, args.cores)[2], "Chromium jitless"))
    if args.rate:
        for rounds in runs.values():
            for r in rounds:
                for name in r:
                    r[name] = 1e6 / r[name] if r[name] > 0 else float("inf")
    unit = "per second" if args.rate else "µs per call"
    print(f"cores {args.cores}, {args.runs} interleaved runs, {unit}, medians (min-max); "
          f"load {os.getloadavg()[0]:.1f}\n")
    others = [who for who in runs if who != "ours"]
    print("| call | " + " | ".join(runs) + " | " + " | ".join(f"ratio to {who}" for who in others) + " |")
    print("|---|" + "---:|" * (len(runs) + len(others)))
    for name in runs["ours"][0]:
        cells, medians = [], {}
        for who, rounds in runs.items():
            v = [r[name] for r in rounds]
            medians[who] = statistics.median(v)
            cells.append(f"{medians[who]:.1f} ({min(v):.1f}-{max(v):.1f})" if args.rate
                         else f"{medians[who]:.3f} ({min(v):.3f}-{max(v):.3f})")
        ratios = [f"{medians['ours'] / medians[who]:.1f}" for who in others]
        print(f"| {name} | " + " | ".join(cells + ratios) + " |")


if __name__ == "__main__":
    sys.exit(main())
