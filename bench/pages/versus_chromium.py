#!/usr/bin/env python3
"""Page to pixels: the CPU our headless driver spends on a page against headless Chromium.

Each page is loaded and written as a screenshot by `larkspan --headless PAGE
--out SHOT.ppm` and by Debian's `chromium --headless --screenshot`, both pinned
to the same cores with `taskset`. The figure is the CPU time (user + system)
of the whole process tree, read from the rusage of the waited-for children
before and after each run (the script is the subreaper of its runs, so the
processes that outlive the browser, Chromium's zygote and renderers, are
waited for and counted too); the wall time is shown beside it. The table gives
the medians of several runs and the ratio ours / Chromium. Run by hand from
the source root after a build; never part of the tests.

    bench/pages/versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan]
                                   [--size 1360x860] [--set real] [PAGE...]

Without pages it uses a few static fixtures written to a temporary folder and
the Python manual pages (python3.11-doc) that are installed. `--set real`
takes instead a broad set of installed manuals and sites (Python, Node.js,
TeX Live, hyperref, Ninja, nettle, libxslt, dygraphs' canvas charts,
CodeMirror, valgrind); those not installed are left out. Without pages the
short static page comes first, and each later row also gives the ratio of
what the page costs beyond it (beyond starting up). Both browsers get
the same viewport (`--size`). The table also gives the range (lowest to
highest CPU) of the runs.
"""
import argparse
import ctypes
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

PY = "/usr/share/doc/python3.11/html/"
INSTALLED = [PY + "index.html", PY + "library/functions.html", PY + "library/stdtypes.html"]

DOC = "/usr/share/doc/"
REAL = [PY + p + ".html" for p in ("library/stdtypes", "library/functions", "library/asyncio-task",
                                    "reference/expressions", "whatsnew/3.11")] + \
    [DOC + "nodejs/api/" + p + ".html" for p in ("buffer", "fs", "http", "stream", "crypto")] + \
    [DOC + p for p in ("texlive-doc/texlive/texlive-en/texlive-en.html",
                       "texlive-doc/latex/hyperref/hyperref-doc.html", "ninja-build/manual.html",
                       "nettle-dev/nettle.html", "libxslt1-dev/html/APIchunk9.html",
                       "libxslt1-dev/html/APIchunk2.html", "libjs-dygraphs/site/tutorial.html",
                       "libjs-dygraphs/site/per-axis.html", "libjs-dygraphs/site/annotations.html",
                       "libjs-codemirror/html/manual.html", "valgrind/html/manual-core.html",
                       "valgrind/html/mc-manual.html")]

FIXTURES = {
    "hello.html": "<title>Hello</title><h1>Hello</h1><p>A short static page.</p>",
    "article.html": "<title>Article</title><style>body { font: 16px/1.5 serif; max-width: 40em; margin: auto }"
    "</style>" + "".join(f"<h2>Section {i}</h2>" + "<p>" + "Words of a long static article. " * 40 + "</p>"
                         for i in range(30)),
    "table.html": "<title>Table</title><table border=1>" + "".join(
        "<tr>" + "".join(f"<td>r{r}c{c}</td>" for c in range(8)) + "</tr>" for r in range(300)) + "</table>",
    # Twenty static frames, none with a script.
    "frames.html": "<title>Frames</title>" + "".join(
        f"<iframe width=300 height=80 srcdoc='<p>Frame {i}: a static page in a frame.</p>'></iframe>"
        for i in range(20)),
}


def children_cpu():
    """CPU seconds of every child process waited for so far (user + system)."""
    u = resource.getrusage(resource.RUSAGE_CHILDREN)
    return u.ru_utime + u.ru_stime


PR_SET_CHILD_SUBREAPER = 36


def reap_orphans(limit_s=20):
    """Waits for the processes a run left behind. Chromium's zygote and
    renderers outlive the browser process; as our subreaper they come to us
    instead of to init, so their CPU reaches this script's rusage."""
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            time.sleep(0.01)
    raise RuntimeError("processes of the last run still running after %d s" % limit_s)


def measure(cmd, cores):
    """CPU ms of the process tree and wall ms of one run of `cmd`."""
    cpu, wall, _, _ = measure_output(cmd, cores)
    return cpu, wall


def measure_output(cmd, cores):
    """As measure(), with the run's standard output and error as well."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    before_cpu, before_wall = children_cpu(), time.monotonic()
    proc = subprocess.run(["taskset", "-c", cores] + cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, errors="replace", timeout=300)
    wall = (time.monotonic() - before_wall) * 1000
    reap_orphans()
    cpu = (children_cpu() - before_cpu) * 1000
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)}: exit {proc.returncode}: {proc.stderr.strip()[-400:]}")
    return cpu, wall, proc.stdout, proc.stderr


def ours(program, page, shot, size):
    return [program, "--headless", page, "--out", shot, "--size", size]


def chromium(page, shot, profile, size):
    url = page if "://" in page else "file://" + os.path.abspath(page)
    return ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
            "--user-data-dir=" + profile, "--window-size=" + size.replace("x", ","), "--screenshot=" + shot, url]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--program", default="build/larkspan")
    parser.add_argument("--size", default="1360x860", help="viewport WxH of both browsers")
    parser.add_argument("--set", choices=("default", "real"), default="default",
                        help="pages used when none are given")
    parser.add_argument("pages", nargs="*")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        pages = args.pages
        # Without pages the first row is the short static page: what each
        # browser spends on it is mostly starting up, and a column gives the
        # ratio of what the other pages cost beyond it.
        startup = not pages
        if not pages:
            for name, html in FIXTURES.items():
                if name == "hello.html" or args.set == "default":
                    with open(os.path.join(tmp, name), "w") as f:
                        f.write(html)
                    pages.append(os.path.join(tmp, name))
            pages += [p for p in (REAL if args.set == "real" else INSTALLED) if os.path.exists(p)]
        profile = os.path.join(tmp, "chromium-profile")
        print(f"cores {args.cores}, {args.runs} runs, medians (CPU range); viewport {args.size}; "
              "CPU of the whole process tree\n")
        print("| page | ours CPU ms | ours wall ms | Chromium CPU ms | Chromium wall ms | CPU ratio |"
              + (" ratio beyond start-up |" if startup else ""))
        print("|---|---:|---:|---:|---:|---:|" + ("---:|" if startup else ""))
        ratios, beyond, first = [], [], None
        for page in pages:
            figures = {"ours": [], "chromium": []}
            for _ in range(args.runs):
                figures["ours"].append(measure(ours(args.program, page, os.path.join(tmp, "a.ppm"), args.size),
                                               args.cores))
                figures["chromium"].append(measure(chromium(page, os.path.join(tmp, "c.png"), profile, args.size),
                                                   args.cores))
            span = {k: f"{min(c for c, _ in v):.0f}–{max(c for c, _ in v):.0f}" for k, v in figures.items()}
            med = {k: (statistics.median(c for c, _ in v), statistics.median(w for _, w in v))
                   for k, v in figures.items()}
            ratio = med["ours"][0] / med["chromium"][0]
            ratios.append(ratio)
            extra = ""
            if startup and first is None:
                first, extra = med, " |"
            elif startup:
                above = (med["ours"][0] - first["ours"][0]) / max(med["chromium"][0] - first["chromium"][0], 1)
                beyond.append(max(above, 0.001))
                extra = f" {above:.3f} |"
            name = os.path.relpath(page, DOC) if page.startswith(DOC) else os.path.basename(page)
            print(f"| {name} | {med['ours'][0]:.0f} ({span['ours']}) | {med['ours'][1]:.0f} | "
                  f"{med['chromium'][0]:.0f} ({span['chromium']}) | {med['chromium'][1]:.0f} | {ratio:.3f} |{extra}",
                  flush=True)
        print(f"\ngeometric mean of the CPU ratios: {statistics.geometric_mean(ratios):.3f}")
        if beyond:
            print(f"geometric mean of the ratios beyond start-up: {statistics.geometric_mean(beyond):.3f}")


if __name__ == "__main__":
    sys.exit(main())
