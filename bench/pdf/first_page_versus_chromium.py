#!/usr/bin/env python3
"""Time to the first page of a long PDF: ours against Debian's Chromium, both in a window under one Xvfb.

Starts a virtual X server and opens the PDF in `larkspan FILE` (a fresh
profile folder) and in a windowed `chromium` (fresh --user-data-dir,
--disable-gpu): Chromium's headless screenshots never hold the pages its
PDF viewer draws, so both run as windows. From the moment the program is
started, the screen is read every few milliseconds with `xwd -root`; the
first page counts as shown once the screen's white pixels are within 10 %
of, and its black pixels at least half of, what it holds once the viewer has
settled (the page and its text; the viewers' own colours are neither, and
the screen around the window is white, so an empty white window is not near). Medians of several
runs, with the range. Run by hand from the source root after a build.

    bench/pdf/first_page_versus_chromium.py [--runs N] [--program build/larkspan] [PDF]

Without PDF, the longest of Debian's TeX Live manuals near 500 pages
(hyperref.pdf, 516 pages) is used.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

DEFAULT_PDF = "/usr/share/doc/texlive-doc/latex/hyperref/hyperref.pdf"
# Per channel byte: 1 when near white (or near black), else 0.
NEAR_WHITE = bytes(1 if v >= 0xF8 else 0 for v in range(256))
NEAR_BLACK = bytes(1 if v <= 0x20 else 0 for v in range(256))


def start_xvfb():
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-wr", "-screen", "0", "1400x1000x24"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    return proc, ":" + number.decode().strip()


def screen_counts(display):
    """White and black pixels on the whole screen."""
    data = subprocess.run(["xwd", "-root", "-silent"], env=dict(os.environ, DISPLAY=display),
                          capture_output=True).stdout
    if len(data) < 100:
        return 0, 0
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height, bits_per_pixel, line = fields[0], fields[4], fields[5], fields[11], fields[12]
    ncolors = fields[19]
    pixels = data[header_size + 12 * ncolors:]
    size = bits_per_pixel // 8  # 3 or 4 bytes a pixel, colour bytes first
    if size not in (3, 4):
        return 0, 0
    # Rows are padded to `line` bytes; a fourth byte holds what programs like.
    used = b"".join(pixels[y * line:y * line + width * size] for y in range(height))
    channels = [used[k::size] for k in range(3)]

    def count(table):
        bits = [int.from_bytes(c.translate(table), "little") for c in channels]
        return (bits[0] & bits[1] & bits[2]).bit_count()
    return count(NEAR_WHITE), count(NEAR_BLACK)


def one_run(cmd, env, display, settle):
    samples = []
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - start < settle:
            white, black = screen_counts(display)
            samples.append((time.monotonic() - start, white, black))
            time.sleep(0.01)
        final_white = statistics.median(s[1] for s in samples[-5:])
        final_black = statistics.median(s[2] for s in samples[-5:])
        if final_black < 1000:
            raise RuntimeError(f"{cmd[0]}: the page never showed (black pixels {final_black})")
        for at, white, black in samples:
            if abs(white - final_white) <= 0.1 * final_white and black >= 0.5 * final_black:
                return at
        return float("nan")
    finally:
        proc.kill()
        proc.wait()
        time.sleep(0.5)  # Chromium's helpers outlive the browser process briefly


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=12.0, help="seconds each run watches the screen")
    parser.add_argument("--program", default="build/larkspan")
    parser.add_argument("pdf", nargs="?", default=DEFAULT_PDF)
    args = parser.parse_args()
    pages = subprocess.run(["pdfinfo", args.pdf], capture_output=True, text=True).stdout
    pages = next((line.split()[1] for line in pages.splitlines() if line.startswith("Pages:")), "?")
    url = "file://" + os.path.abspath(args.pdf)
    xvfb, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            env = dict(os.environ, DISPLAY=display, LARKSPAN_NO_INSTALL_PROMPT="")
            results = {"larkspan": [], "chromium": []}
            for i in range(args.runs):
                profile = os.path.join(tmp, f"ours{i}")
                os.makedirs(profile)
                results["larkspan"].append(one_run([args.program, url], dict(env, APPDATA=profile), display,
                                                   args.settle))
                if shutil.which("chromium"):
                    cmd = ["chromium", "--disable-gpu", "--disable-background-networking", "--no-first-run",
                           "--no-default-browser-check", "--user-data-dir=" + os.path.join(tmp, f"chromium{i}"),
                           "--window-position=0,0", "--window-size=1360,860", url]
                    if os.geteuid() == 0:
                        cmd.insert(1, "--no-sandbox")
                    results["chromium"].append(one_run(cmd, env, display, args.settle))
            print(f"{args.pdf} ({pages} pages), time from start to the first page shown:")
            for name, values in results.items():
                if values:
                    print(f"  {name}: median {statistics.median(values) * 1000:.0f} ms "
                          f"(range {min(values) * 1000:.0f} to {max(values) * 1000:.0f} ms, {len(values)} runs)")
            if results["chromium"]:
                ratio = statistics.median(results["larkspan"]) / statistics.median(results["chromium"])
                print(f"  ours / chromium: {ratio:.2f}x")
    finally:
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
