#!/usr/bin/env python3
"""CPU per wheel step in the window: ours against Debian's Chromium, both under one Xvfb.

Starts a virtual X server, opens a long page in `larkspan PAGE` (a fresh
profile folder) and in a windowed `chromium` (fresh --user-data-dir,
--disable-gpu), both pinned to the same cores with `taskset`, points at the
page and sends real wheel notches with `xdotool click --repeat N --delay D 5`
(then as many back up with button 4). The figure is the CPU (user + system)
of the whole process tree over the notches, less what the same tree spends
idle over as long, divided by the notches. Medians of several runs. Run by
hand from the source root after a build; never part of the tests.

    bench/pages/wheel_versus_chromium.py [--runs N] [--notches N] [--delay MS] [--cores 0,1]
                                         [--chromium-flag=--disable-smooth-scrolling] [--fixed-header]
                                         [--scrolling-div] [--frame inside|top] [PAGE]

With --scrolling-div the article sits in a scrolling <div> under the
pointer, and the notches scroll the div instead of the page. With --frame
inside the article is the document of an <iframe> under the pointer, and
the notches scroll the frame; with --frame top the article holds an iframe
(a small styled document that does not scroll) and the notches scroll the
page around it.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

def long_page(path, fixed_header=False, scrolling_div=False):
    """A long styled article: headings, paragraphs, a table and a list; with
    `fixed_header`, under a fixed navigation bar with a shadow, as many sites
    have; with `scrolling_div`, inside a div that scrolls, 90 % of the window high."""
    parts = ["<!doctype html><title>Wheel</title><style>body { font: 16px/1.5 serif; max-width: 48em; margin: auto }"
             " h2 { color: #345 } td { border: 1px solid #aaa; padding: 2px 6px }</style>"]
    if scrolling_div:
        parts.append("<div style='height: 90vh; overflow: auto; margin-top: 2vh; border: 1px solid #ccc;"
                     " background: #fff; padding: 0 12px'>")
    if fixed_header:
        parts.append("<nav style='position: fixed; top: 0; left: 0; right: 0; height: 48px; background: #234;"
                     " color: #fff; font: 18px/48px sans-serif; padding-left: 24px; box-shadow: 0 2px 8px #0006'>"
                     "Site name <a href='#' style='color: #9cf'>Home</a> <a href='#' style='color: #9cf'>About</a>"
                     "</nav><div style='height: 56px'></div>")
    for i in range(120):
        parts.append(f"<h2>Section {i}</h2><p>" + "Words of a long static article that the reader scrolls. " * 12
                     + "</p><ul><li>one item</li><li>another <a href='#'>link</a></li></ul>")
        if i % 10 == 0:
            parts.append("<table>" + "".join(f"<tr><td>r{r}</td><td>{r * r}</td></tr>" for r in range(6)) + "</table>")
    if scrolling_div:
        parts.append("</div>")
    with open(path, "w") as f:
        f.write("".join(parts))


def framed_pages(folder, article, how):
    """The page holding the article in a frame (`how` inside), or the article
    with a frame in it (`how` top); answers the page to open."""
    if how == "inside":
        page = os.path.join(folder, "framed.html")
        with open(page, "w") as f:
            f.write("<!doctype html><title>Wheel</title><body style='margin: 0; background: #eee'>"
                    "<iframe src='" + os.path.basename(article) + "' style='display: block; width: 90%; height: 90vh;"
                    " margin: 20px auto; border: 1px solid #ccc; background: #fff'></iframe>")
        return page
    embed = os.path.join(folder, "embed.html")
    with open(embed, "w") as f:
        f.write("<!doctype html><body style='margin: 0; background: #fdf6e3; font: 14px/1.4 sans-serif'>"
                "<h3 style='margin: 8px; color: #b58900'>An embedded card</h3><p style='margin: 8px'>"
                + "A short framed document beside the article. " * 4 + "</p><div style='margin: 8px; height: 40px;"
                " border-radius: 8px; background: linear-gradient(#268bd2, #2aa198)'></div>")
    with open(article) as f:
        text = f.read()
    frame = ("<iframe src='embed.html' style='display: block; width: 420px; height: 220px; border: 1px solid #999;"
             " margin: 12px 0'></iframe>")
    marker = "<h2>Section 1</h2>"
    with open(article, "w") as f:
        f.write(text.replace(marker, frame + marker).replace("<h2>Section 30</h2>", frame + "<h2>Section 30</h2>"))
    return article


def start_xvfb():
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0", "1400x1000x24"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    return proc, ":" + number.decode().strip()


def tree_cpu(root):
    """CPU seconds of `root` and all its descendants, from the scheduler's
    per-thread run times (nanoseconds; the 10 ms clock ticks of /proc/PID/stat
    are too coarse for a few milliseconds per step). Threads that already
    ended are not counted; the browsers' threads live as long as the run."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        parents[int(entry)] = int(stat[stat.rfind(")") + 2:].split()[1])
    wanted, changed = {root}, True
    while changed:
        changed = False
        for pid, parent in parents.items():
            if parent in wanted and pid not in wanted:
                wanted.add(pid)
                changed = True
    total = 0
    for pid in wanted:
        try:
            threads = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in threads:
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                continue
    return total / 1e9


def xdo(display, *args):
    return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display), capture_output=True,
                          text=True).stdout.strip()


def find_window(display, pid, name, timeout=30):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = xdo(display, "search", "--onlyvisible", "--pid", str(pid), "--name", name)
        if not found:
            found = xdo(display, "search", "--onlyvisible", "--class", name)
        if found:
            return found.splitlines()[0]
        time.sleep(0.2)
    raise RuntimeError(f"no window for {name}")


def one_run(cmd, env, display, name, notches, delay):
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = find_window(display, proc.pid, name)
        xdo(display, "windowactivate", "--sync", window)
        xdo(display, "mousemove", "--window", window, "600", "500")
        time.sleep(4)  # the page loads and settles
        span = 2 * notches * delay / 1000
        before = tree_cpu(proc.pid)
        time.sleep(span)
        idle = tree_cpu(proc.pid) - before
        before = tree_cpu(proc.pid)
        xdo(display, "click", "--repeat", str(notches), "--delay", str(delay), "5")
        xdo(display, "click", "--repeat", str(notches), "--delay", str(delay), "4")
        time.sleep(0.5)
        busy = tree_cpu(proc.pid) - before
        extra = idle * 0.5 / span
        return max(busy - idle - extra, 0.0) * 1000 / (2 * notches)
    finally:
        proc.kill()
        proc.wait()
        if name != "Larkspan":
            # Chromium's helpers outlive the browser process briefly.
            time.sleep(0.5)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--notches", type=int, default=30)
    parser.add_argument("--delay", type=int, default=120)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--program", default="build/larkspan")
    parser.add_argument("--no-chromium", action="store_true")
    parser.add_argument("--chromium-flag", action="append", default=[],
                        help="another Chromium flag, e.g. --disable-smooth-scrolling (one notch, one frame)")
    parser.add_argument("--fixed-header", action="store_true", help="the built-in page under a fixed navigation bar")
    parser.add_argument("--scrolling-div", action="store_true", help="the built-in article inside a scrolling div")
    parser.add_argument("--frame", choices=["inside", "top"],
                        help="the built-in article inside an iframe, or holding iframes while the page scrolls")
    parser.add_argument("page", nargs="?")
    args = parser.parse_args()
    xvfb, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            page = args.page or os.path.join(tmp, "long.html")
            if not args.page:
                long_page(page, args.fixed_header, args.scrolling_div)
                if args.frame:
                    page = framed_pages(tmp, page, args.frame)
            url = page if "://" in page else "file://" + os.path.abspath(page)
            env = dict(os.environ, DISPLAY=display)
            results = {}
            ours = []
            for i in range(args.runs):
                profile = os.path.join(tmp, f"ours{i}")
                os.makedirs(profile)
                ours.append(one_run(["taskset", "-c", args.cores, args.program, url], dict(env, APPDATA=profile),
                                    display, "Larkspan", args.notches, args.delay))
            results["larkspan"] = ours
            if not args.no_chromium and shutil.which("chromium"):
                theirs = []
                for i in range(args.runs):
                    profile = os.path.join(tmp, f"chromium{i}")
                    cmd = ["taskset", "-c", args.cores, "chromium", "--disable-gpu", "--disable-background-networking",
                           "--no-first-run", "--user-data-dir=" + profile, "--window-size=1360,860",
                           *args.chromium_flag, url]
                    if os.geteuid() == 0:
                        cmd.insert(4, "--no-sandbox")
                    theirs.append(one_run(cmd, env, display, "chromium", args.notches, args.delay))
                results["chromium"] = theirs
            for name, values in results.items():
                print(f"{name}: CPU per wheel step median {statistics.median(values):.2f} ms "
                      f"(runs: {', '.join(f'{v:.2f}' for v in values)})")
            if "chromium" in results:
                ratio = statistics.median(results["larkspan"]) / max(statistics.median(results["chromium"]), 1e-9)
                print(f"ours / chromium: {ratio:.2f}x")
    finally:
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
