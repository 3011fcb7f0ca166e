#!/usr/bin/python3
"""Times the realm's Intl object against ICU (python3-icu) on the same inputs:
formatting 100,000 numbers, formatting 100,000 dates, and sorting 100,000
strings with a Collator, in English and in Swedish (a tailored order).
"first" is the page's first Intl call, which sets the module up (ICU has
no counterpart).

Hand-run after a build:  /usr/bin/python3 bench/js/intl_bench.py [build/larkspan]
The page's timings come from performance.now() inside a headless page; each
side reports its best of three runs.
"""
import os
import subprocess
import sys
import tempfile
import time

import icu

LARKSPAN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "build",
                                                              "larkspan")
N = 100000
RUNS = 3

# The same inputs on both sides: numbers, instants and words from one
# linear congruential sequence.
INPUTS = """
let seed = 12345;
const next = () => (seed = (seed * 1103515245 + 12345) %% 2147483648);
const numbers = [], dates = [], words = [];
for (let i = 0; i < %d; i++) numbers.push(next() / 1000);
for (let i = 0; i < %d; i++) dates.push(946684800000 + next() * 1000);
const letters = "abcdefghijklmnopqrstuvwxyzABCDE\\u00e9\\u00e8\\u00fc";
for (let i = 0; i < %d; i++) {
  let w = "";
  const len = 3 + next() %% 8;
  for (let j = 0; j < len; j++) w += letters[next() %% letters.length];
  words.push(w);
}
""" % (N, N, N)

PAGE = """
const time = (name, fn) => { const t = performance.now(); fn(); console.log(name + " " + (performance.now() - t)); };
time("first", () => new Intl.NumberFormat("en-US").format(1));
""" + INPUTS + """
const nf = new Intl.NumberFormat("en-US", { maximumFractionDigits: 2 });
time("numbers", () => { for (const n of numbers) nf.format(n); });
const df = new Intl.DateTimeFormat("en-US", { dateStyle: "medium", timeStyle: "short", timeZone: "UTC" });
time("dates", () => { for (const d of dates) df.format(d); });
const coll = new Intl.Collator("en");
time("sort", () => { words.slice().sort(coll.compare); });
const sv = new Intl.Collator("sv");
time("sort-sv", () => { words.slice().sort(sv.compare); });
"""


def lcg_inputs():
    seed = 12345

    def nxt():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) % 2147483648
        return seed

    numbers = [nxt() / 1000 for _ in range(N)]
    dates = [946684800000 + nxt() * 1000 for _ in range(N)]
    letters = "abcdefghijklmnopqrstuvwxyzABCDE\u00e9\u00e8\u00fc"
    words = []
    for _ in range(N):
        length = 3 + nxt() % 8
        words.append("".join(letters[nxt() % len(letters)] for _ in range(length)))
    return numbers, dates, words


def ours():
    with tempfile.NamedTemporaryFile("w", suffix=".html", delete=False, encoding="utf-8") as page:
        page.write("<meta charset=utf-8><script>" + PAGE + "</script>")
    try:
        err = subprocess.run([LARKSPAN, "--headless", "--console", page.name], capture_output=True, text=True,
                             timeout=1200).stderr
    finally:
        os.unlink(page.name)
    out = {}
    for line in err.splitlines():
        if line.startswith("console Info: "):
            name, ms = line[len("console Info: "):].split()
            out[name] = float(ms)
    return out


def theirs():
    numbers, dates, words = lcg_inputs()
    out = {}
    nf = icu.NumberFormatter.forSkeleton(".## rounding-mode-half-up").locale(icu.Locale("en_US"))
    t = time.perf_counter()
    for n in numbers:
        str(nf.formatDouble(n))
    out["numbers"] = (time.perf_counter() - t) * 1000
    df = icu.DateFormat.createDateTimeInstance(icu.DateFormat.kMedium, icu.DateFormat.kShort, icu.Locale("en_US"))
    df.setTimeZone(icu.TimeZone.createTimeZone("UTC"))
    t = time.perf_counter()
    for d in dates:
        df.format(d / 1000)
    out["dates"] = (time.perf_counter() - t) * 1000
    coll = icu.Collator.createInstance(icu.Locale("en_US"))
    t = time.perf_counter()
    sorted(words, key=coll.getSortKey)
    out["sort"] = (time.perf_counter() - t) * 1000
    coll = icu.Collator.createInstance(icu.Locale("sv_SE"))
    t = time.perf_counter()
    sorted(words, key=coll.getSortKey)
    out["sort-sv"] = (time.perf_counter() - t) * 1000
    return out


def best(runs):
    """The fastest time of each measure over several runs: the machine's other
    load only ever adds time."""
    out = {}
    for run in runs:
        for name, ms in run.items():
            out[name] = min(ms, out.get(name, ms))
    return out


if __name__ == "__main__":
    a = best(ours() for _ in range(RUNS))
    b = best(theirs() for _ in range(RUNS))
    print("first    larkspan %8.2f ms" % a["first"] if "first" in a else "first    larkspan: no result")
    for name in ("numbers", "dates", "sort", "sort-sv"):
        if name in a:
            print("%-8s larkspan %8.0f ms   python3-icu %8.0f ms   ratio %5.1f" % (name, a[name], b[name],
                                                                                  a[name] / b[name]))
        else:
            print("%-8s larkspan: no result" % name)
