#!/usr/bin/env python3
"""Script calls, callbacks per item and small spreads in a page: our headless driver against headless Chromium.
The page runs the seeded batteries of bench/js/script_calls_bench.cpp (read
from that file, so both stay one set): calls of script functions of every
shape from script, the built-ins that call a callback per item over
arrays of mixed sizes and element kinds, and spreads of small records.
It is served from a loopback server and run by both browsers with a
fresh profile each time, pinned to the same cores. Each battery is timed
with performance.now() (the best of 3 calls, each in a task of its own)
and answers a digest, which must be the same in both browsers and the
one the engine bench pins. The medians of the runs are shown, with their
range. Chromium's interpreter alone is timed with
LARKSPAN_CHROMIUM_FLAGS=--js-flags=--jitless. Run by hand from the
source root after a build; never part of the tests.
    bench/js/script_calls_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan] [--port P]
"""
import argparse
import json
import os
import re
import statistics

from figures_page import Server, run_both

# battery, count, kind: the engine bench's larger arguments
CALLS = [("directCalls", 200000, 0), ("directCalls", 200000, 1), ("builtinCallbacks", 100000, 0),
         ("builtinCallbacks", 100000, 1), ("builtinCallbacks", 100000, 2), ("smallSpreads", 100000, 0),
         ("smallSpreads", 100000, 1), ("smallSpreads", 100000, 2)]

PAGE = """<!doctype html><meta charset=utf-8><title>running</title><img src="/wait"><script>
%s
const CALLS = %s, t = {}, digests = {};
const pause = () => new Promise(r => setTimeout(r, 0));
async function main() {
  for (const [name, count, kind] of CALLS) {
    const key = `${name}(${count}, ${kind})`;
    let best = Infinity, out;
    for (let k = 0; k < 3; k++) {
      await pause();
      const t0 = performance.now();
      out = globalThis[name](count * 5 + kind, count, kind);
      best = Math.min(best, performance.now() - t0);
    }
    t[key] = best;
    digests[key] = out;
  }
  fetch('/done?' + encodeURIComponent(JSON.stringify({ t, digests })));
}
main().catch(e => fetch('/done?' + encodeURIComponent(JSON.stringify({ failed: String(e) }))));
</script>
"""


def batteries():
    """The scripts of the engine bench's batteries, in its order."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "script_calls_bench.cpp")
    with open(path) as f:
        return "\n".join(re.findall(r'R"\((.*?)\)"', f.read(), re.S))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()
    page = PAGE % (batteries(), json.dumps(CALLS))
    server = Server({"/calls.html": ("text/html", page.encode())}, args.port)
    results = run_both(server, server.url("/calls.html"), args.runs, os.path.abspath(args.program), args.cores)
    for who in ("ours", "chromium"):
        for figures, *_ in results[who]:
            if "failed" in figures:
                raise SystemExit(f"{who}: {figures['failed']}")
    ours, chromium = results["ours"][0][0]["digests"], results["chromium"][0][0]["digests"]
    differ = [k for k in ours if ours[k] != chromium.get(k)]
    if differ:
        raise SystemExit("answers differ from Chromium's: " + ", ".join(differ))
    print("| battery | ours ms | range | chromium ms | range | ratio |")
    print("|---|---|---|---|---|---|")
    for key in results["ours"][0][0]["t"]:
        o = [r[0]["t"][key] for r in results["ours"]]
        c = [r[0]["t"][key] for r in results["chromium"]]
        om, cm = statistics.median(o), statistics.median(c)
        ratio = f"{om / cm:.2f}" if cm else "-"
        print(f"| {key} | {om:.1f} | {min(o):.1f}-{max(o):.1f} | {cm:.1f} | {min(c):.1f}-{max(c):.1f} | {ratio} |")


if __name__ == "__main__":
    main()
