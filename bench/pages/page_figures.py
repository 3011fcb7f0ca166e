#!/usr/bin/env python3
"""Load times of real local pages as the headless driver reports them.

Runs `larkspan --headless PAGE --stats --out SHOT.ppm` three times per page and
prints a Markdown table of the medians of its "loaded in; first render; warm
render" line, plus the page line's document height. Run by hand from the source root
after a build (`make build`); never part of the tests.

    bench/pages/page_figures.py [--runs N] [--shots DIR] [--program build/larkspan] [PAGE...]

Without pages it uses the Python manual (python3.11-doc) and other manuals
that the build's packages install; missing files are skipped. With --shots
the last screenshot of each page is kept there as PNG (ImageMagick's
`convert`) for a look.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

PY = "/usr/share/doc/python3.11/html/"
DEFAULT_PAGES = [
    PY + "index.html",
    PY + "glossary.html",
    PY + "tutorial/introduction.html",
    PY + "library/functions.html",
    PY + "library/os.html",
    PY + "library/stdtypes.html",
    PY + "reference/datamodel.html",
    PY + "whatsnew/3.11.html",
    "/usr/share/doc/nettle-dev/nettle.html",
    "/usr/share/doc/cmark-gfm/spec.html",
]

TIMING = re.compile(r"^loaded in (\S+); first render (\S+); warm render (\S+)$", re.M)
PAGE = re.compile(r"^page: .* \| height (\d+)px \| (\d+) images$", re.M)
UNITS = {"s": 1000.0, "ms": 1.0, "\u00b5s": 0.001, "ns": 0.000001}


def to_ms(duration):
    """"1.5s", "12.345ms", "80µs" or "7ns" in milliseconds."""
    m = re.fullmatch(r"([0-9.]+)(s|ms|\u00b5s|ns)", duration)
    if not m:
        raise ValueError("unreadable duration: " + duration)
    return float(m.group(1)) * UNITS[m.group(2)]


def run_once(program, page, shot):
    proc = subprocess.run([program, "--headless", page, "--stats", "--out", shot],
                          capture_output=True, text=True, timeout=300)
    report = proc.stderr + proc.stdout
    timing = TIMING.search(report)
    if proc.returncode != 0 or not timing:
        raise RuntimeError(f"{page}: exit {proc.returncode}: {report.strip()[-400:]}")
    height = PAGE.search(report)
    return [to_ms(t) for t in timing.groups()], (height.group(1) if height else "?")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pages", nargs="*")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--program", default="build/larkspan")
    parser.add_argument("--shots", help="folder for a PNG screenshot of each page")
    args = parser.parse_args()
    pages = [p for p in (args.pages or DEFAULT_PAGES) if os.path.isfile(p)]
    if not pages:
        sys.exit("no pages found: install python3.11-doc or name pages")
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    print(f"| page | KiB | height px | loaded in ms | first render ms | warm render ms |  (median of {args.runs})")
    print("|---|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as tmp:
        shot = os.path.join(tmp, "shot.ppm")
        for page in pages:
            runs, height = [], "?"
            for _ in range(args.runs):
                figures, height = run_once(args.program, page, shot)
                runs.append(figures)
            med = [statistics.median(r[i] for r in runs) for i in range(3)]
            name = page.removeprefix(PY).removeprefix("/usr/share/doc/")
            kib = os.path.getsize(page) // 1024
            print(f"| {name} | {kib} | {height} | {med[0]:.1f} | {med[1]:.1f} | {med[2]:.1f} |", flush=True)
            if args.shots:
                png = os.path.join(args.shots, name.replace("/", "_").removesuffix(".html") + ".png")
                subprocess.run(["convert", shot, png], check=False)


if __name__ == "__main__":
    main()
