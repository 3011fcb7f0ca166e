#!/usr/bin/env python3
"""Runs the static web-platform-tests reftests against the headless browser.

Serves the wpt-reftests folder of the shared test data over loopback HTTP,
renders every test and its references with `larkspan --headless`, compares
the page viewports pixel by pixel and prints, per folder,
"<folder>: P passed, F failed, X expected", then the failures. A test passes
when its viewport matches one of its `==` references (within the fuzz its
<meta name=fuzzy> declares) and differs from every `!=` reference.

Known differences are listed in scripts/reftest-expected.txt, one a line:
    <test path>  by-design <area>       <reason>
    <test path>  unsupported <feature>  <reason>
A listed test that fails counts as expected; one that passes is reported so
the line can go.

Started by hand (`make reftest`), never by the test suite: a full run takes a
while. Standard library only.
"""

import argparse
import concurrent.futures
import functools
import http.server
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
SUITE = "wpt-reftests"

# The page viewport the tests are written for, and where the headless window
# (at scale 1, with its side panel of tabs, no developer panel) puts the page:
# the 256 px side panel on the left, a 52 px toolbar on top, 8 px margins right
# and bottom.
VIEW_W, VIEW_H = 800, 600
PAGE_X, PAGE_Y = 256, 52
WINDOW_W, WINDOW_H = PAGE_X + VIEW_W + 8, PAGE_Y + VIEW_H + 8


# ---------------------------------------------------------------------------
# Images


class Image:
    """An RGB image, three bytes a pixel, rows top to bottom."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def crop(self, x, y, w, h):
        if x + w > self.width or y + h > self.height:
            raise ValueError(f"image {self.width}x{self.height} is smaller than the viewport")
        stride = self.width * 3
        rows = [self.data[(y + r) * stride + x * 3:(y + r) * stride + (x + w) * 3] for r in range(h)]
        return Image(w, h, b"".join(rows))


def _ppm_token(data, pos):
    while True:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        return data[pos:end], end


def decode_ppm(data):
    magic, pos = _ppm_token(data, 0)
    if magic != b"P6":
        raise ValueError("not a binary PPM")
    width, pos = _ppm_token(data, pos)
    height, pos = _ppm_token(data, pos)
    maxval, pos = _ppm_token(data, pos)
    width, height = int(width), int(height)
    if int(maxval) != 255:
        raise ValueError("PPM with more than 8 bits a sample")
    pos += 1
    pixels = data[pos:pos + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError("truncated PPM")
    return Image(width, height, pixels)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(data):
    """8-bit grey, RGB, grey-alpha or RGBA, not interlaced; alpha is dropped."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, [], None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("PNG without IHDR")
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError("PNG form not supported")
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    out, prev = bytearray(), bytearray(stride)
    for r in range(height):
        kind = raw[r * (stride + 1)]
        line = bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                line[i] = (line[i] + _paeth(a, b, c)) & 255
        prev = line
        for i in range(0, stride, channels):
            if channels < 3:
                out += bytes((line[i],)) * 3
            else:
                out += line[i:i + 3]
    return Image(width, height, bytes(out))


def decode_image(data):
    return decode_png(data) if data.startswith(b"\x89PNG") else decode_ppm(data)


def encode_png(image):
    stride = image.width * 3
    raw = b"".join(b"\x00" + image.data[r * stride:(r + 1) * stride] for r in range(image.height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) +
            chunk(b"IEND", b""))


def compare(a, b):
    """(largest channel difference, number of differing pixels)."""
    if (a.width, a.height) != (b.width, b.height):
        return 255, max(a.width * a.height, b.width * b.height)
    if a.data == b.data:
        return 0, 0
    largest, count = 0, 0
    da, db, stride = a.data, b.data, a.width * 3
    for row in range(0, len(da), stride):
        if da[row:row + stride] == db[row:row + stride]:
            continue
        for i in range(row, row + stride, 3):
            if da[i:i + 3] != db[i:i + 3]:
                count += 1
                largest = max(largest, abs(da[i] - db[i]), abs(da[i + 1] - db[i + 1]), abs(da[i + 2] - db[i + 2]))
    return largest, count


def diff_strip(test, ref):
    """Test, reference and their difference side by side; differing pixels red on grey."""
    w, h = test.width, test.height
    diff = bytearray(w * h * 3)
    ta, ra = test.data, ref.data
    for i in range(0, len(ta), 3):
        if ta[i:i + 3] != ra[i:i + 3]:
            diff[i:i + 3] = b"\xff\x00\x00"
        else:
            v = 160 + (ta[i] + ta[i + 1] + ta[i + 2]) // 12
            diff[i:i + 3] = bytes((v, v, v))
    gap = b"\x00\x00\xff" * 4
    stride = w * 3
    rows = []
    for r in range(h):
        s = slice(r * stride, (r + 1) * stride)
        rows.append(ta[s] + gap + ra[s] + gap + bytes(diff[s]))
    return Image(w * 3 + 8, h, b"".join(rows))


# ---------------------------------------------------------------------------
# The manifest, the fuzz and the expected differences


class Test:
    def __init__(self, folder, path, refs, fuzzy):
        self.folder, self.path, self.refs = folder, path, refs
        self.fuzzy = parse_fuzzy(fuzzy)


def parse_range(text):
    text = text.strip()
    if "-" in text:
        low, high = text.split("-", 1)
        return int(low), int(high)
    return int(text), int(text)


def parse_fuzzy(text):
    """((min, max) channel difference, (min, max) pixel count); None without fuzz."""
    text = text.strip()
    if not text:
        return None
    if ":" in text:  # keyed by reference; the runner applies it to every reference
        text = text.rsplit(":", 1)[1]
    ranges = {}
    names = ["maxDifference", "totalPixels"]
    for i, part in enumerate(p for p in text.split(";") if p.strip()):
        if "=" in part:
            key, value = part.split("=", 1)
            ranges[key.strip()] = parse_range(value)
        elif i < len(names):
            ranges[names[i]] = parse_range(part)
    return ranges.get("maxDifference", (0, 0)), ranges.get("totalPixels", (0, 0))


def within(fuzzy, largest, count):
    if largest == 0 and count == 0:
        return True
    if fuzzy is None:
        return False
    (dlow, dhigh), (plow, phigh) = fuzzy
    return dlow <= largest <= dhigh and plow <= count <= phigh


def read_manifest(root):
    tests = []
    with open(root / "MANIFEST.tsv", encoding="utf-8") as f:
        next(f)
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 3:
                continue
            folder, path, refs = fields[0], fields[1], fields[2]
            fuzzy = fields[3] if len(fields) > 3 else ""
            pairs = [(r[:2], r[2:]) for r in refs.split() if r[:2] in ("==", "!=")]
            tests.append(Test(folder, path, pairs, fuzzy))
    return tests


CLASSES = ("by-design", "unsupported")


def read_expected(path):
    """{test path: (class, area or feature, reason)}; malformed lines stop the run."""
    expected = {}
    if not path.exists():
        return expected
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = line.split(None, 3)
        if len(fields) < 4 or fields[1] not in CLASSES:
            sys.exit(f"{path}:{number}: expected '<test> by-design|unsupported <area or feature> <reason>'")
        expected[fields[0]] = (fields[1], fields[2], fields[3])
    return expected


def selected(tests, filters):
    if not filters:
        return tests
    out = []
    for t in tests:
        for f in filters:
            f = f.rstrip("/")
            if t.folder == f or t.folder.startswith(f + "/") or t.path == f or t.path.startswith(f + "/") \
                    or t.path.endswith("/" + f):
                out.append(t)
                break
    return out


# ---------------------------------------------------------------------------
# Serving and rendering


VOID = b"area|base|br|col|embed|hr|img|input|link|meta|param|source|track|wbr"
SELF_CLOSED = re.compile(rb"<(?!(?:" + VOID + rb")\b)([a-zA-Z][a-zA-Z0-9]*)(\b[^<>]*?)\s*/>")


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map)
    extensions_map.update({".xht": "text/html", ".xhtml": "text/html", ".html": "text/html", ".htm": "text/html",
                           ".css": "text/css", ".png": "image/png", ".ttf": "font/ttf", ".svg": "image/svg+xml"})

    def log_message(self, *args):
        pass

    def do_GET(self):
        # An .xht file is XHTML served as HTML, changed so that the HTML parser
        # reads it as an XML parser would: CDATA sections become their bare text
        # (the HTML parser would hand "<![CDATA[" to the style sheet and lose it)
        # and a file without a doctype gets one (XML documents are never in
        # quirks mode); an element closed by "/>" gets its end tag, since HTML
        # ignores the slash on elements that are not void.
        path = Path(self.translate_path(self.path))
        if path.suffix not in (".xht", ".xhtml") or not path.is_file():
            return super().do_GET()
        body = path.read_bytes().replace(b"<![CDATA[", b"").replace(b"]]>", b"")
        body = SELF_CLOSED.sub(rb"<\1\2></\1>", body)
        if b"<!doctype" not in body[:1024].lower():
            body = b"<!DOCTYPE html>\n" + body
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def serve(root):
    handler = functools.partial(Handler, directory=str(root))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Renderer:
    """Renders pages, each path once per run; every worker thread has its own profile."""

    def __init__(self, binary, base_url, work, fonts_home, wait, timeout):
        self.binary, self.base_url, self.work = binary, base_url, work
        self.fonts_home, self.wait, self.timeout = fonts_home, wait, timeout
        self.local = threading.local()
        self.lock = threading.Lock()
        self.cache = {}
        self.renders = 0

    def _profile(self):
        if not hasattr(self.local, "home"):
            self.local.home = tempfile.mkdtemp(prefix="home-", dir=self.work)
        return self.local.home

    def render(self, path):
        """(Image of the page viewport, None) or (None, error text); rendered once a run."""
        with self.lock:
            future = self.cache.get(path)
            if future is None:
                future = concurrent.futures.Future()
                self.cache[path] = future
                owner = True
            else:
                owner = False
        if owner:
            try:
                future.set_result(self._render(path))
            except Exception as e:  # a broken render is a failure of this test, not of the run
                future.set_result((None, f"{type(e).__name__}: {e}"))
        return future.result()

    def _render(self, path):
        home = self._profile()
        out = Path(home) / "shot.ppm"
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_CACHE_HOME=home + "/cache",
                   XDG_STATE_HOME=home + "/state", XDG_DATA_HOME=self.fonts_home)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        cmd = [str(self.binary), "--headless", self.base_url + path, "--size", f"{WINDOW_W}x{WINDOW_H}",
               "--out", str(out), "--wait", str(self.wait)]
        if out.exists():
            out.unlink()
        with self.lock:
            self.renders += 1
        try:
            run = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=self.timeout, cwd=home)
        except subprocess.TimeoutExpired:
            return None, f"timed out after {self.timeout} s"
        # 2: the load was cut at the wait limit; the screenshot is still written.
        if run.returncode not in (0, 2):
            tail = run.stderr.decode("utf-8", "replace").strip().splitlines()[-1:]
            return None, f"exit status {run.returncode}: {' '.join(tail)}"
        shot = decode_image(out.read_bytes())
        return shot.crop(PAGE_X, PAGE_Y, VIEW_W, VIEW_H), None


# ---------------------------------------------------------------------------
# Judging


class Outcome:
    def __init__(self, test, passed, detail, diff=None):
        self.test, self.passed, self.detail, self.diff = test, passed, detail, diff


def flat_name(path):
    return path.replace("/", "__")


def judge(test, renderer, diffs):
    shot, error = renderer.render(test.path)
    if shot is None:
        return Outcome(test, False, f"test did not render: {error}")
    matches, misses, details = [], [], []
    closest = None
    for relation, ref in test.refs:
        ref_shot, error = renderer.render(ref)
        if ref_shot is None:
            return Outcome(test, False, f"reference {ref} did not render: {error}")
        largest, count = compare(shot, ref_shot)
        same = within(test.fuzzy, largest, count)
        if relation == "==":
            matches.append(same)
            details.append(f"{count} px differ (max {largest}) from {ref}")
            if not same and (closest is None or count < closest[0]):
                closest = (count, ref_shot, ref)
        else:
            misses.append(same)
            if same:
                details.append(f"matches the mismatch reference {ref}")
    passed = (not matches or any(matches)) and not any(misses)
    if passed:
        return Outcome(test, True, "")
    diff = None
    if closest is not None and not any(matches):
        diff = diffs / (flat_name(test.path) + ".png")
        diff.write_bytes(encode_png(diff_strip(shot, closest[1])))
    elif any(misses):
        diff = diffs / (flat_name(test.path) + ".png")
        diff.write_bytes(encode_png(shot))
    return Outcome(test, False, "; ".join(d for d in details if d), diff)


# ---------------------------------------------------------------------------


def testdata_root(option):
    if option:
        return Path(option)
    env = os.environ.get("LARKSPAN_TESTDATA")
    return Path(env) if env else REPO.parent / "shared" / "testdata"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--filter", action="append", default=[],
                        help="a folder (CSS2/text) or one test (css/CSS2/text/x.xht or its file name); repeatable")
    parser.add_argument("-j", "--jobs", type=int, default=4, help="renders at a time (default 4)")
    parser.add_argument("--binary", default=str(REPO / "build" / "larkspan"))
    parser.add_argument("--testdata", help="the shared testdata folder (default $LARKSPAN_TESTDATA or "
                                           "../shared/testdata beside the source tree)")
    parser.add_argument("--expected", default=str(REPO / "scripts" / "reftest-expected.txt"))
    parser.add_argument("--work", default=str(REPO / "build" / "reftest"),
                        help="where the diff images go (emptied first)")
    parser.add_argument("--wait", type=int, default=10, help="seconds a page may take to load")
    parser.add_argument("--list", action="store_true", help="print the selected tests and stop")
    args = parser.parse_args()

    root = testdata_root(args.testdata) / SUITE
    if not (root / "MANIFEST.tsv").exists():
        sys.exit(f"reftest: no {SUITE}/MANIFEST.tsv under {root.parent} (set LARKSPAN_TESTDATA or --testdata)")
    binary = Path(args.binary)
    if not os.access(binary, os.X_OK):
        sys.exit(f"reftest: {binary} is not built (cmake --build build --target larkspan)")
    tests = selected(read_manifest(root), args.filter)
    if not tests:
        sys.exit("reftest: no test matches " + " ".join(args.filter))
    if args.list:
        for t in tests:
            print(t.path)
        return 0
    expected = read_expected(Path(args.expected))

    work = Path(args.work)
    shutil.rmtree(work, ignore_errors=True)
    diffs = work / "diffs"
    diffs.mkdir(parents=True)
    # Ahem goes into a private data folder only the renders see.
    scratch = Path(tempfile.mkdtemp(prefix="reftest-"))
    fonts_home = scratch / "data"
    (fonts_home / "fonts").mkdir(parents=True)
    shutil.copy(root / "fonts" / "Ahem.ttf", fonts_home / "fonts" / "Ahem.ttf")

    server = serve(root)
    base_url = f"http://127.0.0.1:{server.server_address[1]}/"
    renderer = Renderer(binary, base_url, scratch, str(fonts_home), args.wait, args.wait + 30)
    started = time.monotonic()
    outcomes = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            futures = [pool.submit(judge, t, renderer, diffs) for t in tests]
            for done, f in enumerate(concurrent.futures.as_completed(futures), 1):
                outcomes.append(f.result())
                if sys.stderr.isatty():
                    print(f"\r{done}/{len(tests)}", end="", file=sys.stderr, flush=True)
    finally:
        server.shutdown()
        shutil.rmtree(scratch, ignore_errors=True)
    if sys.stderr.isatty():
        print(file=sys.stderr)
    return report(tests, outcomes, expected, renderer.renders, time.monotonic() - started, work)


def report(tests, outcomes, expected, renders, seconds, work):
    by_path = {o.test.path: o for o in outcomes}
    folders = []
    for t in tests:
        if t.folder not in folders:
            folders.append(t.folder)
    failures, unexpected_passes, lines = [], [], []
    totals = [0, 0, 0]
    for folder in folders:
        counts = [0, 0, 0]
        for t in tests:
            if t.folder != folder:
                continue
            o = by_path[t.path]
            if o.passed:
                counts[0] += 1
                if t.path in expected:
                    unexpected_passes.append(t.path)
            elif t.path in expected:
                counts[2] += 1
            else:
                counts[1] += 1
                failures.append(o)
        totals = [a + b for a, b in zip(totals, counts)]
        lines.append(f"{folder}: {counts[0]} passed, {counts[1]} failed, {counts[2]} expected")
    with open(work / "results.tsv", "w", encoding="utf-8") as f:
        for t in tests:
            o = by_path[t.path]
            state = "pass" if o.passed else "expected" if t.path in expected else "fail"
            f.write(f"{t.folder}\t{t.path}\t{state}\t{o.detail}\n")
    print("\n".join(lines))
    if len(folders) > 1:
        print(f"all: {totals[0]} passed, {totals[1]} failed, {totals[2]} expected")
    print(f"({len(tests)} tests, {renders} renders in {seconds:.0f} s)")
    if failures:
        print("\nfailures:")
        for o in failures:
            where = f" [{o.diff.relative_to(work)}]" if o.diff else ""
            print(f"  {o.test.path}: {o.detail}{where}")
        print(f"\ndiff images (test | reference | differing pixels in red) are in {work / 'diffs'}; "
              f"every result is in {work / 'results.tsv'}")
    if unexpected_passes:
        print("\nlisted as expected but passing (remove them from the expected file):")
        for p in unexpected_passes:
            print("  " + p)
    return 1 if failures or unexpected_passes else 0


if __name__ == "__main__":
    sys.exit(main())
