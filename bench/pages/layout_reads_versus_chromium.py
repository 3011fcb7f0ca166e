#!/usr/bin/env python3
"""Layout reads at page scale: µs per read in our headless driver and in headless Chromium.

`layout_read_calls.html` (beside this script) builds a seeded page of N
elements and times each kind of layout read (offset*, client*, scroll*,
getBoundingClientRect, getClientRects, getComputedStyle's used margins and
widths, elementFromPoint) alone and with a class change before each read
(`_change`: one that changes the layout; `_hue`: one that changes the color);
it writes µs per read into its title. Each size runs in a process of its
own; the runs alternate (ours, Chromium, ours, ...) on the same cores. The
table gives per kind and size the median over the runs, the spread
(min-max) and the ratio ours / Chromium. A time that grows with N is a read
that walks the page. Chromium runs the page's steps in one script (`sync`:
it dumps the page at its load event), ours as a task each. Run by hand from
the source root after a build; never part of the tests.

    bench/pages/layout_reads_versus_chromium.py [--runs N] [--cores 0,1] [--sizes 100,1000,5000,20000]
                                                [--program build/larkspan] [--kinds offsetTop,rect]
"""
import argparse
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from calls_versus_chromium import per_call  # noqa: E402
from scripted_versus_chromium import chromium_dom  # noqa: E402
from versus_chromium import measure_output  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--sizes", default="100,1000,5000,20000")
    parser.add_argument("--program", default="build/larkspan")
    parser.add_argument("--kinds", default="", help="only these read kinds (comma-separated)")
    args = parser.parse_args()
    url = "file://" + os.path.join(HERE, "layout_read_calls.html")
    runs = {"ours": {}, "Chromium": {}}
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "chromium-profile")
        for _ in range(args.runs):
            for n in args.sizes.split(","):
                cmd = [args.program, "--headless", f"{url}?sizes={n}", "--wait", "300",
                       "--out", os.path.join(tmp, "a.ppm")]
                got = per_call(measure_output(cmd, args.cores)[3], "ours")
                for k, v in got.items():
                    runs["ours"].setdefault(k, []).append(v)
                got = per_call(measure_output(chromium_dom(f"{url}?sizes={n}&sync", profile), args.cores)[2],
                               "Chromium")
                for k, v in got.items():
                    runs["Chromium"].setdefault(k, []).append(v)
    kinds = [k for k in args.kinds.split(",") if k]
    print(f"cores {args.cores}, {args.runs} interleaved runs, µs per read, medians (min-max); "
          f"load {os.getloadavg()[0]:.1f}\n")
    print("| read | N | ours | Chromium | ratio |")
    print("|---|---:|---:|---:|---:|")
    for name in runs["ours"]:
        kind, n = name.rsplit("_", 1)
        if kinds and kind.replace("_change", "").replace("_hue", "") not in kinds:
            continue
        cells, medians = [], {}
        for who in ("ours", "Chromium"):
            v = runs[who].get(name, [float("nan")])
            medians[who] = statistics.median(v)
            cells.append(f"{medians[who]:.2f} ({min(v):.2f}-{max(v):.2f})")
        ratio = medians["ours"] / medians["Chromium"] if medians["Chromium"] > 0 else float("inf")
        print(f"| {kind} | {n} | " + " | ".join(cells) + f" | {ratio:.1f} |")


if __name__ == "__main__":
    sys.exit(main())
