"""Runs a page that times its own work in our headless driver and in headless Chromium.

The page is served from a loopback server and sends its figures to /done; an
image at /wait that the server holds back until then keeps the page loading,
so each browser's headless run lasts until the work is done. Both browsers
run pinned to the same cores, each run with a fresh profile. The peak
proportional resident size of each run's process tree is sampled as it runs.
Chromium is given the flags in LARKSPAN_CHROMIUM_FLAGS as well (split at
spaces), such as --js-flags=--jitless to time its interpreter alone.
"""
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import statistics
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pages"))
from paragraph_memory import tree_rss_kib  # noqa: E402

# A 1x1 GIF.
PIXEL = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")


class Server(http.server.ThreadingHTTPServer):
    """Serves `routes` (path: (content type, bytes)) on `port` (a free one for 0).

    Holds /wait back until /done brings the figures.
    """
    daemon_threads = True

    def __init__(self, routes, port=0):
        super().__init__(("127.0.0.1", port), Handler)
        self.routes = routes
        self.done = threading.Event()
        self.figures = None
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.server_address[1]}{path}"

    def expect(self):
        self.done.clear()
        self.figures = None

    def result(self):
        if self.figures is None:
            raise RuntimeError("the page did not send its figures")
        if "failed" in self.figures:
            raise RuntimeError("the page failed: " + self.figures["failed"])
        return self.figures


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, kind, body):
        # Byte ranges, for media elements that ask for them.
        start, end, status = 0, len(body), 200
        m = re.match(r"bytes=(\d+)-(\d*)$", self.headers.get("Range", ""))
        if m and int(m.group(1)) < len(body):
            start = int(m.group(1))
            end = min(int(m.group(2)) + 1, len(body)) if m.group(2) else len(body)
            status = 206
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", f"bytes {start}-{end - 1}/{len(body)}")
        self.send_header("Content-Length", str(end - start))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        try:
            self.wfile.write(body[start:end])
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path in self.server.routes:
            self.reply(*self.server.routes[url.path])
        elif url.path == "/done":
            self.server.figures = json.loads(urllib.parse.unquote(url.query))
            self.server.done.set()
            self.reply("text/plain", b"ok")
        elif url.path == "/wait":
            self.server.done.wait(600)
            self.reply("image/gif", PIXEL)
        else:
            self.send_error(404)


def peak_run(cmd, env=None, timeout=900):
    """Runs `cmd`; the peak proportional resident size in KiB of its process tree, sampled every 10 ms."""
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    peak, end = 0, time.monotonic() + timeout
    while proc.poll() is None:
        if time.monotonic() > end:
            proc.kill()
            proc.wait()
            break
        peak = max(peak, tree_rss_kib(proc.pid))
        time.sleep(0.01)
    return peak


def run_ours(program, url, profile, cores):
    env = dict(os.environ, APPDATA=profile)
    return peak_run(["taskset", "-c", cores, program, "--headless", url, "--wait", "600",
                     "--out", os.path.join(profile, "x.ppm")], env=env)


def run_chromium(url, profile, cores, flags=()):
    # Chromium refuses to start as root with its sandbox on.
    sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
    return peak_run(["taskset", "-c", cores, "chromium", "--headless", *sandbox, "--disable-gpu",
                     "--no-first-run", "--disable-background-networking", "--user-data-dir=" + profile,
                     *os.environ.get("LARKSPAN_CHROMIUM_FLAGS", "").split(), *flags, "--dump-dom", url])


# Chromium's interpreter alone, the class of engine ours is
JITLESS = ("--js-flags=--jitless",)


def run_both(server, url, runs, program, cores, measure=lambda who, profile: None, jitless=False):
    """Each browser `runs` times: {"ours": [(figures, measure(who, profile), peak KiB), ...], "chromium": [...]}.

    With `jitless`, Chromium runs once more each time without its compilers, under "jitless".
    """
    results = {"ours": [], "chromium": []}
    whos = ("ours", "chromium")
    if jitless:
        results["jitless"] = []
        whos += ("jitless",)
    with tempfile.TemporaryDirectory() as tmp:
        for _ in range(runs):
            for who in whos:
                profile = os.path.join(tmp, who)
                shutil.rmtree(profile, ignore_errors=True)
                os.makedirs(profile)
                server.expect()
                if who == "ours":
                    peak = run_ours(program, url, profile, cores)
                else:
                    peak = run_chromium(url, profile, cores, JITLESS if who == "jitless" else ())
                results[who].append((server.result(), measure(who, profile), peak))
    server.shutdown()
    return results


def print_table(results, heading, over=0):
    """Prints the medians and ranges of each case timed by run_both, ours against each Chromium run.

    Rows whose ratio to the last Chromium (jitless where it ran) is below `over` are left out.
    """
    others = [who for who in ("chromium", "jitless") if who in results]
    print(f"| {heading} | ours ms | range |" + "".join(f" {who} ms | range | ratio |" for who in others))
    print("|---|---|---|" + "---|---|---|" * len(others))
    for key in (k for k in results["ours"][0][0] if k != "sink"):
        o = [r[0][key] for r in results["ours"]]
        om = statistics.median(o)
        row, ratio = f"| {key} | {om:.1f} | {min(o):.1f}-{max(o):.1f} |", 0
        for who in others:
            c = [r[0][key] for r in results[who]]
            cm = statistics.median(c)
            ratio = om / cm if cm else float("inf")
            # a case shorter than the clock's step in Chromium measures 0 ms
            shown = f"{ratio:.2f}" if cm else "-"
            row += f" {cm:.1f} | {min(c):.1f}-{max(c):.1f} | {shown} |"
        if ratio >= over:
            print(row)
