#!/usr/bin/env python3
"""In-page figures of a page that runs after its load, ours against headless Chromium.

The page (beside this script, e.g. `animations.html`) is served on loopback;
it holds its load with an image at /hold, which the server answers once the
page has asked for /release, so both browsers print the page only when its
work is done. The figures are the numbers of its title; the runs alternate
(ours, Chromium, ...) on the same cores and the table gives each figure's
median, its spread (min-max) and the ratio ours / Chromium. Run by hand from
the source root after a build; never part of the tests.

    bench/pages/held_versus_chromium.py [--page animations.html] [--runs N] [--cores 0,1]
                                        [--program build/larkspan] [--port N]
"""
import argparse
import functools
import http.server
import os
import re
import statistics
import subprocess
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))


class Handler(http.server.SimpleHTTPRequestHandler):
    released = threading.Event()

    def do_GET(self):
        if self.path == "/release":
            Handler.released.set()
        elif self.path == "/hold":
            Handler.released.wait(120)
        else:
            return super().do_GET()
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


def title_numbers(text):
    """[(label, number)] of the title: each number labelled by the word before it."""
    m = re.search(r"<title>(.*?)</title>", text, re.S) or re.search(r"page: \S+ \| (.*?) \|", text)
    out, label = [], ""
    for word in (m.group(1).split() if m else []):
        if re.fullmatch(r"-?\d+(?:\.\d+)?", word):
            out.append((label, float(word)))
        else:
            label = word
    return out or None


def run(cmd, cores):
    Handler.released.clear()
    proc = subprocess.run(["taskset", "-c", cores] + cmd, capture_output=True, text=True, errors="replace",
                          timeout=300)
    return title_numbers(proc.stdout + proc.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", default="animations.html")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--program", default="build/larkspan")
    parser.add_argument("--port", type=int, default=0, help="loopback port to serve on (0: any free one)")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), functools.partial(Handler, directory=HERE))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/%s" % (server.server_address[1], args.page)
    figures = {"ours": [], "chromium": []}
    with tempfile.TemporaryDirectory() as tmp:
        for _ in range(args.runs):
            figures["ours"].append(run([args.program, "--headless", url, "--wait", "120",
                                        "--out", os.path.join(tmp, "a.ppm")], args.cores))
            figures["chromium"].append(run(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                            "--user-data-dir=" + os.path.join(tmp, "profile"), "--dump-dom", url],
                                           args.cores))
    server.shutdown()
    print(f"{args.page}: cores {args.cores}, {args.runs} runs, medians (min-max) of the title's figures\n")
    print("| figure | ours | Chromium | ours / Chromium |\n|---|---|---|---|")
    for i in range(min(len(r or []) for side in figures.values() for r in side)):
        a, b = ([r[i][1] for r in figures[side]] for side in ("ours", "chromium"))
        ratio = statistics.median(a) / statistics.median(b) if statistics.median(b) else float("nan")
        print(f"| {figures['ours'][0][i][0]} {i + 1} | {statistics.median(a):g} ({min(a):g}-{max(a):g}) | "
              f"{statistics.median(b):g} ({min(b):g}-{max(b):g}) | {ratio:.2f} |")


if __name__ == "__main__":
    main()
