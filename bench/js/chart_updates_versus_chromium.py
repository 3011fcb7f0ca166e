#!/usr/bin/env python3
"""Chart.js line charts updated in a page: our headless driver against headless Chromium.
The page loads Debian's Chart.js (libjs-chart.js) from a loopback server
on a port of --port, as a page gets it, and times chart.update() itself
with performance.now() on line charts of seeded random walks: 1,000 to
20,000 points, 1 to 4 datasets, with and without `animation: false`,
tension 0 and 0.4. Each case makes its chart, then replaces every
dataset's data with a new walk before each of --updates updates (the
first update after the chart is made is not counted) and keeps the median
of them. The sizes are drawn between 9/10 and 11/10 of the figures named
from a generator seeded with --seed, so that both browsers get the same
ones. The page sends its figures to the server, and an image the server
holds back until then keeps the page loading. Both browsers are pinned to
the same cores; the medians over the runs are shown, with their range.
Run by hand from the source root after a build; never part of the tests.
    bench/js/chart_updates_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan]
        [--port P] [--seed S] [--updates N] [--cases REGEX]
"""
import argparse
import json
import os
import statistics

from figures_page import Server, run_both

CHART_JS = "/usr/share/javascript/chart.js/chart.js"

# points, datasets
SHAPES = [(1000, 1), (1000, 4), (5000, 1), (5000, 2), (5000, 4), (20000, 1), (20000, 2)]

PAGE = """<!doctype html><meta charset=utf-8><title>running</title>
<canvas id=c width=1000 height=600 style="width:1000px;height:600px"></canvas>
<img src="/wait"><script src="/chart.js"></script><script>
let seed = %d;
const UPDATES = %d, SHAPES = %s, only = new RegExp(%s), t = {};
// mulberry32: the same walks in both browsers for one seed
const random = () => {
  seed = (seed + 0x6d2b79f5) | 0;
  let z = Math.imul(seed ^ (seed >>> 15), seed | 1);
  z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
  return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
};
const around = n => Math.floor(n * (0.9 + 0.2 * random()));
const walk = n => {
  const out = new Array(n);
  let y = random() * 100;
  for (let i = 0; i < n; i++) { y += (random() - 0.5) * 4; out[i] = { x: i, y: Math.round(y * 100) / 100 }; }
  return out;
};
const COLOURS = ['#4e79a7', '#f28e2b', '#e15759', '#59a14f'];
const pause = () => new Promise(r => setTimeout(r, 0));
const median = a => { const s = a.slice().sort((x, y) => x - y); return s[s.length >> 1]; };
async function run(key, points, sets, animated, tension) {
  const n = around(points);
  const chart = new Chart(document.getElementById('c'), {
    type: 'line',
    data: { datasets: Array.from({ length: sets }, (_, i) => ({
      label: 'walk ' + i, data: walk(n), borderColor: COLOURS[i], borderWidth: 1, pointRadius: 0, tension })) },
    options: Object.assign({ responsive: false, scales: { x: { type: 'linear' } } }, animated ? {} : { animation: false }),
  });
  const times = [];
  for (let k = 0; k <= UPDATES; k++) {
    await pause();
    for (const d of chart.data.datasets) d.data = walk(n);
    const t0 = performance.now();
    chart.update();
    if (k > 0) times.push(performance.now() - t0);
  }
  chart.destroy();
  t[key] = { n, ms: median(times), all: times };
  // a small fetch between cases tells the driver the page still makes progress
  await fetch('/tick');
}
async function main() {
  for (const [points, sets] of SHAPES)
    for (const animated of [false, true])
      for (const tension of [0, 0.4]) {
        const key = points + 'x' + sets + (animated ? ' animated' : ' still') + ' t' + tension;
        if (only.test(key)) await run(key, points, sets, animated, tension);
      }
}
main().catch(e => { t.failed = String(e) + ' ' + e.stack; }).then(() => fetch('/done?' + encodeURIComponent(JSON.stringify(t))));
</script>
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--seed", type=int, default=41)
    ap.add_argument("--updates", type=int, default=5)
    ap.add_argument("--cases", default="")
    ap.add_argument("--json", help="also write every run's figures to this file")
    args = ap.parse_args()
    with open(CHART_JS, "rb") as f:
        chart_js = f.read()
    page = PAGE % (args.seed, args.updates, json.dumps(SHAPES), json.dumps(args.cases))
    server = Server({"/chart.html": ("text/html", page.encode()), "/chart.js": ("text/javascript", chart_js),
                     "/tick": ("text/plain", b"ok")}, port=args.port)
    results = run_both(server, server.url("/chart.html"), args.runs, os.path.abspath(args.program), args.cores)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({who: [r[0] for r in runs] for who, runs in results.items()}, f)
    keys = [k for k in results["ours"][0][0] if k != "sink"]
    print("| case (points x datasets) | points | ours ms | range | chromium ms | range | ratio |")
    print("|---|---|---|---|---|---|---|")
    for key in keys:
        o = [r[0][key]["ms"] for r in results["ours"]]
        c = [r[0][key]["ms"] for r in results["chromium"]]
        om, cm = statistics.median(o), statistics.median(c)
        print(f"| {key} | {results['ours'][0][0][key]['n']} | {om:.1f} | {min(o):.1f}-{max(o):.1f} | {cm:.1f}"
              f" | {min(c):.1f}-{max(c):.1f} | {om / cm:.2f} |")


if __name__ == "__main__":
    main()
