#!/usr/bin/env python3
"""Hot DOM calls: microseconds per call in our headless driver and in headless Chromium.

`dom_calls.html` (beside this script) times getAttribute, setAttribute,
createElement, closest, the selector calls and others in loops over a
TodoMVC-style list and writes the microseconds per call into its title. Ours
are read from the `page:` line of `--headless`, Chromium's from `--dump-dom`;
the runs alternate (ours, Chromium, ours, ...) on the same cores. The table
gives the median of each call over the runs, the spread (min-max) and the
ratio ours / Chromium. Run by hand from the source root after a build; never
part of the tests.

    bench/pages/calls_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan]
"""
import argparse
import os
import re
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scripted_versus_chromium import chromium_dom  # noqa: E402
from versus_chromium import measure_output, ours  # noqa: E402

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dom_calls.html")
PAIRS = re.compile(r"calls ((?:\w+=[\d.]+ )+)sink")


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
    args = parser.parse_args()
    runs = {"ours": [], "chromium": []}
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "chromium-profile")
        for _ in range(args.runs):
            err = measure_output(ours(args.program, PAGE, os.path.join(tmp, "a.ppm")), args.cores)[3]
            runs["ours"].append(per_call(err, "ours"))
            dom = measure_output(chromium_dom(PAGE, profile), args.cores)[2]
            runs["chromium"].append(per_call(dom, "Chromium"))
    print(f"cores {args.cores}, {args.runs} interleaved runs, µs per call, medians (min-max); "
          f"load {os.getloadavg()[0]:.1f}\n")
    print("| call | ours | Chromium | ratio |")
    print("|---|---:|---:|---:|")
    for name in runs["ours"][0]:
        o = [r[name] for r in runs["ours"]]
        c = [r[name] for r in runs["chromium"]]
        mo, mc = statistics.median(o), statistics.median(c)
        print(f"| {name} | {mo:.3f} ({min(o):.3f}-{max(o):.3f}) | {mc:.3f} ({min(c):.3f}-{max(c):.3f}) | "
              f"{mo / mc:.1f} |")


if __name__ == "__main__":
    sys.exit(main())
