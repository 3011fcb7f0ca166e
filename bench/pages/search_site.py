#!/usr/bin/env python3
"""A generated documentation site's search page: ours against headless Chromium.

Writes a seeded site into a temporary directory in the shape of the search
pages of generated documentation: many pages of headings (with anchor
links), paragraphs, lists and code; a dozen small scripts; one big index
script that maps every word to the pages holding it; and a search page that
loads them, looks the query up in the index and shows each hit on a 5 ms
timer chain, fetching the hit's page, parsing it with DOMParser, dropping
its anchor links, taking the text of its main block for a summary and
marking the query in it on a 10 ms timer. When the last hit is shown the
page writes into its title "done HITS SUMMARIES MS" (MS: from navigation
start to the end, inside the page).

Each browser loads the page over file:// pinned to the given cores, the
runs interleaved: `larkspan --headless URL --out X.ppm --stats` (wall and
CPU from its stats line), and `chromium --headless --disable-gpu
--no-sandbox --allow-file-access-from-files --virtual-time-budget=60000
--dump-dom URL` (wall; CPU from the rusage of the process tree). Both
must end with the same title counts, or the figures are not the same work.
Chromium's virtual time runs its timers without waiting for them; ours
waits for each, so ours has a floor of about hits x 5 ms of wall time, and
the in-page MS is the figure to compare with a browser that waits. Medians
and ranges of --runs runs. Run by hand from the source root after a
build; never part of the tests.

    bench/pages/search_site.py [--pages 400] [--query WORD] [--runs 3] [--cores 2,3] [--program build/larkspan] [--no-chromium] [--keep DIR]
"""
import argparse
import json
import os
import random
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SEARCH_SCRIPT = r"""
const Search = {
  setIndex(index) { Search.index = index; if (Search.query !== undefined) Search.run(); },
  run() {
    const started = performance.now();
    const hits = (Search.index.terms[Search.query] || []).map(i => Search.index.pages[i]);
    const out = document.getElementById("results");
    let summaries = 0;
    const words = Search.query.toLowerCase();
    const highlight = (node) => {
      const walk = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
      const texts = [];
      while (walk.nextNode()) texts.push(walk.currentNode);
      for (const t of texts) {
        const at = t.data.toLowerCase().indexOf(words);
        if (at < 0) continue;
        const rest = t.splitText(at);
        rest.splitText(words.length);
        const span = document.createElement("span");
        span.className = "highlighted";
        rest.parentNode.insertBefore(span, rest);
        span.appendChild(rest);
      }
    };
    const summary = (html) => {
      const parsed = new DOMParser().parseFromString(html, "text/html");
      parsed.querySelectorAll(".headerlink").forEach(a => a.remove());
      const main = parsed.querySelector('[role="main"]');
      const text = main ? main.textContent : "";
      const at = Math.max(text.toLowerCase().indexOf(words) - 120, 0);
      const p = document.createElement("p");
      p.className = "context";
      p.textContent = (at ? "..." : "") + text.substr(at, 240) + "...";
      return p;
    };
    const total = hits.length;
    let pending = total;
    const finish = () => {
      if (--pending) return;
      document.title = "done " + total + " " + summaries + " " + Math.round(performance.now());
    };
    const show = (page) => {
      const li = document.createElement("li");
      const a = li.appendChild(document.createElement("a"));
      a.href = page.file;
      a.textContent = page.title;
      if (page.descr) {
        li.appendChild(document.createElement("span")).textContent = " (" + page.descr + ")";
        setTimeout(() => { highlight(li); finish(); }, 10);
      } else {
        fetch(page.file).then(r => r.text()).then(html => {
          li.appendChild(summary(html));
          ++summaries;
          setTimeout(() => { highlight(li); finish(); }, 10);
        });
      }
      out.appendChild(li);
    };
    const next = () => {
      if (!hits.length) return;
      show(hits.pop());
      setTimeout(next, 5);
    };
    if (!hits.length) document.title = "done 0 0 " + Math.round(performance.now());
    next();
  },
};
Search.query = new URLSearchParams(location.search).get("q") || undefined;
"""


def words(rng, n):
    vocab = words.vocab
    return " ".join(rng.choice(vocab) for _ in range(n))


def page_html(rng, k, title):
    body = []
    for s in range(rng.randint(2, 14)):
        body.append('<section id="s%d"><h2>%s<a class="headerlink" href="#s%d">\u00b6</a></h2>' % (s, words(rng, 3), s))
        for _ in range(rng.randint(1, 12)):
            kind = rng.random()
            if kind < 0.6:
                body.append("<p>%s <code>%s</code> %s.</p>" % (words(rng, rng.randint(10, 80)), words(rng, 1), words(rng, 12)))
            elif kind < 0.8:
                body.append("<ul>" + "".join("<li><p>%s</p></li>" % words(rng, rng.randint(3, 20))
                                             for _ in range(rng.randint(2, 9))) + "</ul>")
            else:
                body.append('<div class="highlight"><pre>' + "\n".join(
                    "<span class=\"k\">%s</span> %s" % (words(rng, 1), words(rng, 6)) for _ in range(rng.randint(3, 20))) +
                    "</pre></div>")
        body.append("</section>")
    nav = "".join('<li><a href="p%d.html">%s</a></li>' % (rng.randrange(10**6), words(rng, 2)) for _ in range(40))
    return ('<!doctype html><html><head><meta charset="utf-8"><title>%s</title>'
            '<link rel="stylesheet" href="site.css"><script src="s0.js"></script></head><body>'
            '<div class="related"><ul>%s</ul></div><div class="document"><div class="body" role="main">'
            '<h1>%s<a class="headerlink" href="#">\u00b6</a></h1>%s</div></div>'
            '<div class="sidebar"><ul>%s</ul></div></body></html>') % (title, nav, title, "".join(body), nav)


def write_site(root, pages, seed):
    rng = random.Random(seed)
    words.vocab = ["w%d%s" % (i, "".join(rng.choice("abcdefghij") for _ in range(rng.randint(1, 8)))) for i in range(6000)]
    words.vocab += ["list"] * 30
    terms, listed = {}, []
    for k in range(pages):
        title = words(rng, 3)
        html = page_html(rng, k, title)
        with open(os.path.join(root, "p%d.html" % k), "w") as f:
            f.write(html)
        descr = words(rng, 2) if rng.random() < 0.3 else ""
        listed.append({"file": "p%d.html" % k, "title": title, "descr": descr})
        for w in set(re.findall(r"\bw\d+[a-j]+\b|\blist\b", html)):
            terms.setdefault(w, []).append(k)
    # Index entries of the sort a documentation index holds besides its terms.
    objects = {("mod%d.%s" % (i, rng.choice(words.vocab))): [rng.randrange(pages), rng.randint(0, 3), words(rng, 2)]
               for i in range(20000)}
    with open(os.path.join(root, "index.js"), "w") as f:
        f.write("Search.setIndex(" + json.dumps({"pages": listed, "terms": terms, "objects": objects}) + ")\n")
    with open(os.path.join(root, "search.js"), "w") as f:
        f.write(SEARCH_SCRIPT)
    for s in range(12):
        with open(os.path.join(root, "s%d.js" % s), "w") as f:
            f.write("(function(){var t=%s;window.__s%d=t.map(function(x){return x.length}).length;})();\n"
                    % (json.dumps([words(rng, 5) for _ in range(200)]), s))
    with open(os.path.join(root, "site.css"), "w") as f:
        f.write("body{font:14px sans-serif;margin:0;display:flex;flex-wrap:wrap}.document{flex:1 1 600px}"
                ".sidebar{width:230px}.highlight{background:#eef}.highlighted{background:#fe7}"
                "h2{border-bottom:1px solid #ccc}.context{color:#555}\n")
    scripts = "".join('<script src="s%d.js"></script>' % s for s in range(12))
    with open(os.path.join(root, "search.html"), "w") as f:
        f.write('<!doctype html><html><head><meta charset="utf-8"><title>Search</title>'
                '<link rel="stylesheet" href="site.css">%s<script src="search.js"></script>'
                '<script src="index.js" defer></script></head><body><div class="document"><div class="body" role="main">'
                '<h1>Search</h1><ul id="results" class="search"></ul></div></div></body></html>' % scripts)
    return len(terms.get("list", []))


def title_of(text):
    m = re.search(r"done (\d+) (\d+) (\d+)", text)
    return (int(m.group(1)), int(m.group(2)), int(m.group(3))) if m else None


def run_ours(program, cores, url, out):
    p = subprocess.run(["taskset", "-c", cores, program, "--headless", url, "--out", out, "--stats"],
                       capture_output=True, text=True)
    stats = re.search(r"stats: wall (\d+) ms, cpu (\d+) ms", p.stderr)
    page = next((l for l in p.stderr.splitlines() if l.startswith("page: ")), "")
    return {"wall": int(stats.group(1)), "cpu": int(stats.group(2)), "title": title_of(page)} if stats else None


def run_chromium(cores, url):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    p = subprocess.run(["taskset", "-c", cores, "chromium", "--headless", "--disable-gpu", "--no-sandbox",
                        "--allow-file-access-from-files", "--virtual-time-budget=60000", "--dump-dom", url],
                       capture_output=True, text=True)
    wall = (time.monotonic() - start) * 1000
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) * 1000
    return {"wall": round(wall), "cpu": round(cpu), "title": title_of(p.stdout)}


def row(name, runs):
    def fig(key):
        v = [r[key] for r in runs]
        return "%6d (%d-%d)" % (statistics.median(v), min(v), max(v))
    inpage = [r["title"][2] for r in runs if r["title"]]
    page = "%6d (%d-%d)" % (statistics.median(inpage), min(inpage), max(inpage)) if inpage else "     -"
    print("%-10s wall %s  cpu %s  in-page %s  title %s" % (name, fig("wall"), fig("cpu"), page, runs[-1]["title"]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--pages", type=int, default=400)
    ap.add_argument("--query", default="list")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--cores", default="2,3")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--no-chromium", action="store_true")
    ap.add_argument("--keep", help="write the site into this directory and leave it")
    a = ap.parse_args()
    root = a.keep or tempfile.mkdtemp(prefix="search_site_")
    os.makedirs(root, exist_ok=True)
    try:
        hits = write_site(root, a.pages, a.seed)
        url = "file://%s/search.html?q=%s" % (root, a.query)
        print("site %s: %d pages, %d hits for %r, index %.1f MB" % (
            root, a.pages, hits, a.query, os.path.getsize(os.path.join(root, "index.js")) / 1e6))
        ours, theirs = [], []
        for _ in range(a.runs):
            r = run_ours(a.program, a.cores, url, os.path.join(root, "shot.ppm"))
            if r:
                ours.append(r)
            if not a.no_chromium:
                theirs.append(run_chromium(a.cores, url))
        if ours:
            row("larkspan", ours)
        if theirs:
            row("chromium", theirs)
        if ours and theirs and ours[-1]["title"] and theirs[-1]["title"] and ours[-1]["title"][:2] != theirs[-1]["title"][:2]:
            print("the two titles differ: not the same work")
        print("load average %.2f %.2f %.2f" % os.getloadavg())
    finally:
        if not a.keep:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
