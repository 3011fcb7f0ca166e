#!/usr/bin/env python3
"""Memory per paragraph of a long text document in the headless driver.

Writes documents of N and 10 N paragraphs of 90 bytes each, loads each with
`larkspan --headless PAGE --out SHOT.ppm` and reads the peak resident size of
the run (the rusage of the waited-for child). The figure is the growth from
the short to the long document divided by the paragraphs added, so start-up
and the fixed costs of a page drop out. Medians of several runs. Run by hand
from the source root after a build; never part of the tests.

    bench/pages/paragraph_memory.py [--runs N] [--paragraphs N] [--program build/larkspan]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

TEXT = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut."[:90]


def peak_kib(program, page, shot):
    """The peak resident size in KiB of one headless run."""
    proc = subprocess.Popen([program, "--headless", page, "--out", shot], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"{page}: exit {proc.returncode}: {proc.stderr.read().strip()[-400:]}")
    return usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--paragraphs", type=int, default=2000)
    parser.add_argument("--program", default="build/larkspan")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        sizes = [args.paragraphs, args.paragraphs * 10]
        peaks = {}
        for n in sizes:
            page = os.path.join(tmp, f"p{n}.html")
            with open(page, "w") as f:
                f.write("<!doctype html><title>paragraphs</title>" + f"<p>{TEXT}</p>\n" * n)
            peaks[n] = statistics.median(peak_kib(args.program, page, os.path.join(tmp, "a.ppm"))
                                         for _ in range(args.runs))
        per = (peaks[sizes[1]] - peaks[sizes[0]]) / (sizes[1] - sizes[0])
        for n in sizes:
            print(f"{n} paragraphs: peak RSS {peaks[n] / 1024:.1f} MiB")
        print(f"per {len(TEXT)}-byte paragraph: {per:.2f} KiB")


if __name__ == "__main__":
    sys.exit(main())
