#!/usr/bin/env python3
"""Scripted pages: the CPU our headless driver spends on them against headless Chromium.

Two workloads written to a temporary folder, each run by its own script while
the page loads: "write-then-read" alternates style writes (an inline width, a
class toggle) with a geometry read (offsetWidth) over a grid of cards, and
"todo" is a TodoMVC-style list that adds 100 items, ticks each through click()
and removes the ticked ones through their buttons, forty times, with delegated
listeners keeping a count. A blank page measures start-up, which is also taken
off both sides in the last columns. Both browsers are pinned to the same cores
and measured as in versus_chromium.py (CPU of the whole process tree, medians).

The todo page (todo.html beside this script) also times its own phases with
performance.now() and writes the sums into its title; they are read back from
our driver's "page:" line and from Chromium's --dump-dom in a run of its own,
and a second table gives their medians, the median of the per-run sums and
the ratios. These leave out start-up, whose cost swings the net columns.
Run by hand from the source root after a build; never part of the tests.

    bench/pages/scripted_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan]
"""
import argparse
import os
import re
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from versus_chromium import chromium, measure, measure_output, ours  # noqa: E402

WRITE_THEN_READ = """<!doctype html><title>write then read</title>
<style>.card{display:inline-block;margin:2px;padding:4px;border:1px solid #888;font:12px sans-serif}
.wide{padding:8px}</style>
<div id=grid></div>
<script>
var grid = document.getElementById('grid'), cards = [];
for (var i = 0; i < 600; i++) {
  var c = document.createElement('div'); c.className = 'card'; c.textContent = 'card ' + i;
  grid.appendChild(c); cards.push(c);
}
var sum = 0;
for (var i = 0; i < 400; i++) {
  cards[(i * 37) % cards.length].style.width = (60 + i % 40) + 'px';
  cards[(i * 53) % cards.length].classList.toggle('wide');
  sum += cards[(i * 71) % cards.length].offsetWidth;
}
document.title = 'done ' + sum;
</script>
"""

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "todo.html")) as f:
    TODO = f.read()
PAGES = {"blank.html": "<!doctype html><title>blank</title>", "write-then-read.html": WRITE_THEN_READ,
         "todo.html": TODO}
PHASES = ["add x100", "querySelectorAll", "checkbox click() x100", "destroy click() x100", "offsetHeight"]
TIMES = re.compile(r"phases ((?:\d+ ){%d})done" % len(PHASES))


def phase_times(text, who):
    """The per-phase sums the todo page put in its title."""
    m = TIMES.search(text)
    if not m:
        raise RuntimeError(f"{who}: no phase times in the todo page's title")
    return [int(v) for v in m.group(1).split()]


def chromium_dom(page, profile):
    """Chromium printing the page's DOM (title included) once it has loaded."""
    cmd = chromium(page, "", profile, "1360x860")
    return [arg for arg in cmd if not arg.startswith("--screenshot")][:-1] + ["--dump-dom", cmd[-1]]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--program", default="build/larkspan")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "chromium-profile")
        medians = {}
        in_page = {"ours": [], "chromium": []}  # per run: the todo page's phase times
        for name, html in PAGES.items():
            page = os.path.join(tmp, name)
            with open(page, "w") as f:
                f.write(html)
            cpu = {"ours": [], "chromium": []}
            for _ in range(args.runs):
                run = measure_output(ours(args.program, page, os.path.join(tmp, "a.ppm")), args.cores)
                cpu["ours"].append(run[0])
                cpu["chromium"].append(measure(chromium(page, os.path.join(tmp, "c.png"), profile), args.cores)[0])
                if name == "todo.html":
                    in_page["ours"].append(phase_times(run[3], "ours"))
                    dom = measure_output(chromium_dom(page, profile), args.cores)[2]
                    in_page["chromium"].append(phase_times(dom, "Chromium"))
            medians[name] = {k: statistics.median(v) for k, v in cpu.items()}
        print(f"cores {args.cores}, {args.runs} runs, medians; CPU of the whole process tree\n")
        print("| page | ours CPU ms | Chromium CPU ms | CPU ratio | ours less start-up | Chromium less start-up "
              "| ratio less start-up |")
        print("|---|---:|---:|---:|---:|---:|---:|")
        base = medians["blank.html"]
        for name, m in medians.items():
            ratio = m["ours"] / m["chromium"]
            if name == "blank.html":
                print(f"| {name} | {m['ours']:.0f} | {m['chromium']:.0f} | {ratio:.3f} | | | |")
                continue
            o, c = m["ours"] - base["ours"], m["chromium"] - base["chromium"]
            net = f"{o / c:.3f}" if c > 0 else "n/a"
            print(f"| {name} | {m['ours']:.0f} | {m['chromium']:.0f} | {ratio:.3f} | {o:.0f} | {c:.0f} | {net} |")

        print_in_page(in_page, args.runs)


def print_in_page(in_page, runs):
    """The todo page's own timings: medians per phase and of the per-run sums."""
    print(f"\ntodo.html timed inside the page (performance.now(), ms summed over its 40 rounds), "
          f"medians of {runs} runs\n")
    print("| phase | ours ms | Chromium ms | ratio | ours min-max | Chromium min-max |")
    print("|---|---:|---:|---:|---:|---:|")
    rows = [(label, [t[i] for t in in_page["ours"]], [t[i] for t in in_page["chromium"]])
            for i, label in enumerate(PHASES)]
    rows.append(("sum", [sum(t) for t in in_page["ours"]], [sum(t) for t in in_page["chromium"]]))
    for label, o, c in rows:
        mo, mc = statistics.median(o), statistics.median(c)
        ratio = f"{mo / mc:.2f}" if mc > 0 else "n/a"
        print(f"| {label} | {mo:.0f} | {mc:.0f} | {ratio} | {min(o)}-{max(o)} | {min(c)}-{max(c)} |")


if __name__ == "__main__":
    sys.exit(main())
