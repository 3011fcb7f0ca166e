#!/usr/bin/env python3
"""Frames of a changing inline svg: the CPU each changed frame costs us and headless Chromium.

svg_paint_frames.html beside this script draws a seeded svg of N shapes and
runs F animation frames, each making one seeded change; the same page run
without changes (change=0) is taken off, leaving the CPU of the changes,
their restyles and painting, per frame. Both browsers run pinned to the
same cores and are measured as in versus_chromium.py (CPU of the whole
process tree), medians of the runs. The page is served on loopback and
holds its load until its frames ran (as held_versus_chromium.py serves
its pages); both titles must read `done F`.
Run by hand from the source root after a build; never part of the tests.

    bench/pages/svg_frames_versus_chromium.py [--runs 5] [--cores 14] [--sizes 200,2000,5000] [--frames 300]
        [--kinds mixed,fill,transform,d,group,sheet,id]
"""
import argparse
import functools
import http.server
import os
import statistics
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from held_versus_chromium import HERE, Handler  # noqa: E402
from versus_chromium import measure_output  # noqa: E402


def ours_cmd(program, url, shot):
    return [program, "--headless", url, "--wait", "120", "--out", shot, "--size", "1096x800"]


def chromium_cmd(url, profile):
    return ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
            "--user-data-dir=" + profile, "--window-size=1096,800", "--dump-dom", url]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cores", default="14")
    ap.add_argument("--sizes", default="200,2000,5000")
    ap.add_argument("--frames", type=int, default=300)
    ap.add_argument("--viewbox", type=int, default=1)
    ap.add_argument("--kinds", default="mixed", help="kinds of change, each measured apart (see the page)")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), functools.partial(Handler, directory=HERE))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d/svg_paint_frames.html" % server.server_address[1]
    with tempfile.TemporaryDirectory() as tmp:
        shot = os.path.join(tmp, "o.ppm")
        print(f"cores {args.cores}, {args.runs} runs, {args.frames} frames, viewBox {args.viewbox}; "
              "CPU ms per changed frame less the same frames unchanged: median (min-max)\n")
        print("| kind | shapes | ours | Chromium | ratio |")
        print("| --- | --- | --- | --- | --- |")
        for kind, n in ((k, int(s)) for k in args.kinds.split(",") for s in args.sizes.split(",")):
            per_frame = {"ours": [], "chromium": []}
            for run in range(args.runs):
                cpu = {}
                for change in (1, 0):
                    url = f"{base}?shapes={n}&frames={args.frames}&change={change}&viewbox={args.viewbox}&kind={kind}"
                    Handler.released.clear()
                    c, _, out, err = measure_output(ours_cmd(args.program, url, shot), args.cores)
                    if f"done {args.frames}" not in err + out:
                        raise RuntimeError("our run did not finish its frames: " + err[-300:])
                    cpu[("ours", change)] = c
                    profile = os.path.join(tmp, f"profile{run}{change}")
                    Handler.released.clear()
                    c, _, out, _ = measure_output(chromium_cmd(url, profile), args.cores)
                    if f"done {args.frames}" not in out:
                        raise RuntimeError("Chromium did not finish its frames")
                    cpu[("chromium", change)] = c
                for who in per_frame:
                    per_frame[who].append((cpu[(who, 1)] - cpu[(who, 0)]) / args.frames)
            o, c = (statistics.median(per_frame[w]) for w in ("ours", "chromium"))
            fmt = lambda w: f"{statistics.median(per_frame[w]):.3f} ({min(per_frame[w]):.3f}-{max(per_frame[w]):.3f})"
            print(f"| {kind} | {n} | {fmt('ours')} | {fmt('chromium')} | {o / c if c > 0 else float('nan'):.2f} |")
    server.shutdown()


if __name__ == "__main__":
    main()
