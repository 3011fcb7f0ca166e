#!/usr/bin/env python3
"""Wheel-to-photon latency in the window: ours against Debian's Chromium, both under one Xvfb.

For each case of wheel_versus_chromium.py (the long article, under a fixed
header, in a scrolling div, inside a frame, holding frames) opens the page in
`larkspan PAGE` and in a windowed `chromium` (not headless; fresh profile
folders, --disable-gpu, the same 1360x860 window), both pinned to the same
cores, and runs wheel_photon.c (built here with cc) on the window: it points
at the page, sends one real wheel notch at a time through XTest and polls a
band of the window's pixels, 64 rows across the whole width in the middle of
the page area, with XShmGetImage until they change. "first" is the time from
the notch to the first grab that differs (the photon), "settled" to the last
change before 250 ms of stillness (Chromium animates a notch over several
frames). Medians and 90th percentiles over every notch of every run; the runs
alternate ours, Chromium, ours, ... Run by hand from the source root after a
build; never part of the tests.

    bench/pages/wheel_photon.py [--runs N] [--notches N] [--cores 0,1] [--tool-core 2] [--server-core 3]
                                [--case page|fixed-header|scrolling-div|frame-inside|frame-top ...]
                                [--chromium-flag=--disable-smooth-scrolling] [--program build/larkspan]
                                [--baseline /tmp/old/larkspan]

With --baseline an older build of ours takes its turn in every round too,
for paired before-and-after figures.

Fairness: both windows are fed by the same X server through the same calls
(core or shared-memory image puts), and the poller reads the server's
framebuffer, which is what a screen would scan out; Xvfb and the poller each
have a core of their own, away from the browsers'. A grab is a round trip, so
the resolution is one grab plus the sleep between grabs (both printed);
that error is the same for both browsers and far below a frame.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wheel_versus_chromium as wheel  # noqa: E402

CASES = ["page", "fixed-header", "scrolling-div", "frame-inside", "frame-top"]
BAND_TOP, BAND_HEIGHT = 420, 64
POINT = (600, 500)
PAGE_TITLE = "Wheel"  # the title wheel_versus_chromium.py gives every case's page


def build_tool(folder):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wheel_photon.c")
    tool = os.path.join(folder, "wheel_photon")
    subprocess.run(["cc", "-O2", "-Wall", "-o", tool, source, "-lX11", "-lXext", "-lXtst"], check=True)
    return tool


def case_page(folder, case):
    """Writes the case's pages into `folder`; answers the address to open."""
    os.makedirs(folder)
    article = os.path.join(folder, "long.html")
    wheel.long_page(article, case == "fixed-header", case == "scrolling-div")
    page = article
    if case.startswith("frame-"):
        page = wheel.framed_pages(folder, article, case[len("frame-"):])
    return "file://" + os.path.abspath(page)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def wait_for_title(display, window, timeout=60):
    """Waits until the window's title names the case's page: under load a page can take longer
    than the settle time to arrive, and a notch sent before it is shown scrolls nothing, times the
    page's arrival and leaves the last notch up nothing to scroll back."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if wheel.xdo(display, "getwindowname", window).startswith(PAGE_TITLE):
            return
        time.sleep(0.1)
    raise RuntimeError("the page never showed its title")


def one_run(cmd, env, display, name, tool, args):
    """Latencies (first, settled) in ms of every notch of one run, the misses and the mean grab time."""
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = wheel.find_window(display, proc.pid, name)
        wheel.xdo(display, "windowactivate", "--sync", window)
        wait_for_title(display, window)
        time.sleep(args.settle)  # the page's frames and fonts load and it settles
        out = subprocess.run(["taskset", "-c", args.tool_core, tool, window, str(POINT[0]), str(POINT[1]),
                              str(BAND_TOP), str(BAND_HEIGHT), str(args.notches), str(args.quiet)],
                             env=env, capture_output=True, text=True, check=True).stdout
        steps, missed, grab_us = [], 0, 0.0
        for line in out.splitlines():
            words = line.split()
            if words[0] == "missed":
                missed += 1
            elif words[0] == "grab":
                grab_us = float(words[1])
            else:
                steps.append((float(words[0]), float(words[1])))
        return steps, missed, grab_us
    finally:
        proc.kill()
        proc.wait()
        if name != "Larkspan":
            time.sleep(0.5)  # Chromium's helpers outlive the browser process briefly


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--notches", type=int, default=15, help="notches down, then as many up, per run")
    parser.add_argument("--quiet", type=int, default=250, help="ms without change that end a notch")
    parser.add_argument("--settle", type=float, default=4.0, help="seconds the page gets to settle once its title shows")
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--tool-core", default="2")
    parser.add_argument("--server-core", default="3")
    parser.add_argument("--program", default="build/larkspan")
    parser.add_argument("--baseline", help="an older build of ours, run in turn with the others")
    parser.add_argument("--no-chromium", action="store_true")
    parser.add_argument("--chromium-flag", action="append", default=[])
    parser.add_argument("--case", action="append", choices=CASES)
    args = parser.parse_args()
    cases = args.case or CASES
    xvfb, display = wheel.start_xvfb()
    subprocess.run(["taskset", "-pc", args.server_core, str(xvfb.pid)], stdout=subprocess.DEVNULL, check=True)
    try:
        with tempfile.TemporaryDirectory() as tmp:
            tool = build_tool(tmp)
            env = dict(os.environ, DISPLAY=display)
            with_chromium = not args.no_chromium and shutil.which("chromium")
            print(f"load {os.getloadavg()[0]:.1f}; browsers on cores {args.cores}, poller on {args.tool_core}, "
                  f"Xvfb on {args.server_core}; {2 * args.notches} notches x {args.runs} runs per browser")
            print(f"{'case':15} {'browser':9} {'first median':>12} {'p90':>7} {'settled median':>14} {'p90':>7}"
                  f" {'missed':>6} {'grab us':>7}")
            for case in cases:
                url = case_page(os.path.join(tmp, case), case)
                results = {"baseline": ([], 0, []), "larkspan": ([], 0, []), "chromium": ([], 0, [])}
                for i in range(args.runs):
                    runs = [("larkspan", [args.program, url], "Larkspan")]
                    if args.baseline:
                        runs.append(("baseline", [args.baseline, url], "Larkspan"))
                    if with_chromium:
                        profile = os.path.join(tmp, f"chromium-{case}-{i}")
                        cmd = ["chromium", "--disable-gpu", "--disable-background-networking", "--no-first-run",
                               "--user-data-dir=" + profile, "--window-size=1360,860", *args.chromium_flag, url]
                        if os.geteuid() == 0:
                            cmd.insert(1, "--no-sandbox")
                        runs.append(("chromium", cmd, "chromium"))
                    for key, cmd, name in runs:
                        profile = os.path.join(tmp, f"{key}-{case}-{i}")
                        os.makedirs(profile, exist_ok=True)
                        steps, missed, grab_us = one_run(["taskset", "-c", args.cores, *cmd],
                                                         dict(env, APPDATA=profile), display, name, tool, args)
                        kept, misses, grabs = results[key]
                        kept.extend(steps)
                        grabs.append(grab_us)
                        results[key] = (kept, misses + missed, grabs)
                for key, (steps, missed, grabs) in results.items():
                    if not steps:
                        continue
                    first = [s[0] for s in steps]
                    last = [s[1] for s in steps]
                    print(f"{case:15} {key:9} {statistics.median(first):12.2f} {percentile(first, 0.9):7.2f}"
                          f" {statistics.median(last):14.2f} {percentile(last, 0.9):7.2f} {missed:6d}"
                          f" {statistics.mean(grabs):7.0f}", flush=True)
    finally:
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
