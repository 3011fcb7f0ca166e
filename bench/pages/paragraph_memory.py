#!/usr/bin/env python3
"""Memory per paragraph of a long text document: our headless driver against headless Chromium.

Writes documents of N and 10 N paragraphs of 90 bytes each, loads each with
`larkspan --headless PAGE --out SHOT.ppm` and with Debian's `chromium
--headless --screenshot` (fresh --user-data-dir, --disable-gpu), and reads
the peak proportional resident size (Pss) of the run's whole process tree,
sampled every 10 ms: for Chromium the sum over its browser, renderer and
helper processes, with the pages they share counted once. The figure is the growth from the short to the long document
divided by the paragraphs added, so start-up and the fixed costs of a page
drop out. Medians of several runs. Run by hand from the source root after a
build; never part of the tests.

    bench/pages/paragraph_memory.py [--runs N] [--paragraphs N] [--program build/larkspan] [--no-chromium]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TEXT = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut."[:90]


def ours(program, page, shot, _):
    return [program, "--headless", page, "--out", shot]


def chromium(_, page, shot, profile):
    cmd = ["chromium", "--headless", "--disable-gpu", "--disable-background-networking", "--no-first-run",
           "--hide-scrollbars", "--user-data-dir=" + profile, "--window-size=1360,860", "--screenshot=" + shot + ".png",
           "file://" + os.path.abspath(page)]
    if os.geteuid() == 0:
        cmd.insert(2, "--no-sandbox")
    return cmd


def tree_rss_kib(root):
    """The proportional resident size (Pss) in KiB of `root` and all its descendants now."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
                parents[int(entry)] = int(stat[stat.rfind(")") + 2:].split()[1])
            except (OSError, ValueError, IndexError):
                pass
    tree, changed = {root}, True
    while changed:
        changed = False
        for pid, parent in parents.items():
            if parent in tree and pid not in tree:
                tree.add(pid)
                changed = True
    total = 0
    for pid in tree:
        # The proportional size: pages shared between the processes count once in all.
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except (OSError, ValueError, IndexError):
            pass
    return total


def peak_kib(cmd):
    """The peak proportional resident size in KiB of one headless run's process tree, sampled every 10 ms."""
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    peak = 0
    while proc.poll() is None:
        peak = max(peak, tree_rss_kib(proc.pid))
        time.sleep(0.01)
    if proc.returncode != 0:
        raise RuntimeError(f"{cmd[0]}: exit {proc.returncode}: {proc.stderr.read().strip()[-400:]}")
    return peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--paragraphs", type=int, default=2000)
    parser.add_argument("--program", default="build/larkspan")
    parser.add_argument("--no-chromium", action="store_true")
    args = parser.parse_args()
    browsers = [("larkspan", ours)]
    if not args.no_chromium and shutil.which("chromium"):
        browsers.append(("chromium", chromium))
    with tempfile.TemporaryDirectory() as tmp:
        sizes = [args.paragraphs, args.paragraphs * 10]
        pages = {}
        for n in sizes:
            pages[n] = os.path.join(tmp, f"p{n}.html")
            with open(pages[n], "w") as f:
                f.write("<!doctype html><title>paragraphs</title>" + f"<p>{TEXT}</p>\n" * n)
        per_browser = {}
        for name, command in browsers:
            peaks = {}
            for n in sizes:
                runs = []
                for i in range(args.runs):
                    profile = os.path.join(tmp, f"{name}-{n}-{i}")
                    runs.append(peak_kib(command(args.program, pages[n], os.path.join(tmp, "a.ppm"), profile)))
                peaks[n] = statistics.median(runs)
            per = (peaks[sizes[1]] - peaks[sizes[0]]) / (sizes[1] - sizes[0])
            per_browser[name] = per
            for n in sizes:
                print(f"{name}: {n} paragraphs: peak Pss {peaks[n] / 1024:.1f} MiB")
            print(f"{name}: per {len(TEXT)}-byte paragraph: {per:.2f} KiB")
        if "chromium" in per_browser:
            print(f"ours / chromium: {per_browser['larkspan'] / max(per_browser['chromium'], 1e-9):.2f}x")


if __name__ == "__main__":
    sys.exit(main())
