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
Run by hand from the source root after a build; never part of the tests.

    bench/pages/scripted_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan]
"""
import argparse
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from versus_chromium import chromium, measure, ours  # noqa: E402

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

TODO = """<!doctype html><title>todo</title>
<style>li{font:14px sans-serif;padding:2px}li.completed label{text-decoration:line-through;color:#999}</style>
<section><input id=new placeholder="What needs to be done?"><ul id=list></ul><footer><span id=count></span></footer>
</section>
<script>
var list = document.getElementById('list'), count = document.getElementById('count'), left = 0;
function update() { count.textContent = left + (left === 1 ? ' item' : ' items') + ' left'; }
list.addEventListener('change', function (e) {
  var li = e.target.closest('li'); li.classList.toggle('completed', e.target.checked);
  left += e.target.checked ? -1 : 1; update();
});
list.addEventListener('click', function (e) {
  if (!e.target.classList.contains('destroy')) return;
  var li = e.target.closest('li'); if (!li.classList.contains('completed')) left--; li.remove(); update();
});
function add(text) {
  var li = document.createElement('li');
  li.innerHTML = '<div class=view><input class=toggle type=checkbox><label></label>' +
    '<button class=destroy>x</button></div>';
  li.querySelector('label').textContent = text; list.appendChild(li); left++; update();
}
for (var round = 0; round < 40; round++) {
  for (var i = 0; i < 100; i++) add('item ' + round + '.' + i);
  var boxes = list.querySelectorAll('.toggle');
  for (var i = 0; i < boxes.length; i++) boxes[i].click();
  var gone = list.querySelectorAll('li.completed .destroy');
  for (var i = 0; i < gone.length; i++) gone[i].click();
  list.offsetHeight;
}
document.title = 'done ' + list.children.length + ' ' + count.textContent;
</script>
"""

PAGES = {"blank.html": "<!doctype html><title>blank</title>", "write-then-read.html": WRITE_THEN_READ,
         "todo.html": TODO}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--program", default="build/larkspan")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "chromium-profile")
        medians = {}
        for name, html in PAGES.items():
            page = os.path.join(tmp, name)
            with open(page, "w") as f:
                f.write(html)
            cpu = {"ours": [], "chromium": []}
            for _ in range(args.runs):
                cpu["ours"].append(measure(ours(args.program, page, os.path.join(tmp, "a.ppm")), args.cores)[0])
                cpu["chromium"].append(measure(chromium(page, os.path.join(tmp, "c.png"), profile), args.cores)[0])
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


if __name__ == "__main__":
    sys.exit(main())
