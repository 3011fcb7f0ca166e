#!/usr/bin/env python3
"""Instructions the scan_calls cases take in two builds, counted by callgrind.

Timings of the scan converter move by one to three percent with the code's
layout alone (a few bytes more before its loop; compiling with fixed
function and loop alignment moves them as much), more than most changes to
it gain or lose; instruction counts repeat to the instruction. For each case,
both builds' counts, their difference and whether the pixels' hashes agree
(a faster scan must leave the pixels as they are). Run by hand after
building scan_calls twice (before and after a change); never part of the
tests.

    bench/canvas/scan_counts.py BEFORE AFTER [--cases quadratic,sparklines,wide_arcs] [--cores 2]
"""
import argparse
import os
import re
import subprocess
import tempfile

REFS = re.compile(r"I\s+refs:\s+([\d,]+)")
HASH = re.compile(r"pixels ([0-9a-f]{16})")


def count(program, case, cores):
    """(instructions, pixel hash) of one case drawn once under callgrind."""
    with tempfile.TemporaryDirectory() as scratch:
        out = subprocess.run(
            ["taskset", "-c", cores, "valgrind", "--tool=callgrind",
             "--callgrind-out-file=" + os.path.join(scratch, "out"), program, case, "1"],
            capture_output=True, text=True, check=True)
    refs, pixels = REFS.search(out.stderr), HASH.search(out.stdout)
    if not refs or not pixels:
        raise RuntimeError(f"{program} {case}: no count or hash in its output")
    return int(refs.group(1).replace(",", "")), pixels.group(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--cases", default="quadratic,sparklines,wide_arcs")
    parser.add_argument("--cores", default="2")
    args = parser.parse_args()
    print("| case | before | after | change | pixels |")
    print("|---|---:|---:|---:|---|")
    for case in args.cases.split(","):
        (a, ha), (b, hb) = count(args.before, case, args.cores), count(args.after, case, args.cores)
        same = "same" if ha == hb else f"DIFFER {ha} {hb}"
        print(f"| {case} | {a:,} | {b:,} | {100 * (b / a - 1):+.2f} % | {same} |")


if __name__ == "__main__":
    main()
