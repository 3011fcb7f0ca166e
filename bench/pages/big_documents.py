#!/usr/bin/env python3
"""Big documents opened directly: peak memory and time, ours against headless Chromium.

Writes seeded documents into a temporary directory: text files of short,
long and empty lines, a page of paragraphs, a page of forced page breaks
and a PDF of many pages of text. Each is opened (and, with --print, also
printed to a PDF) by `larkspan --headless` and by Debian's `chromium
--headless` (--screenshot, or --print-to-pdf), pinned to the given cores.
The figures are the peak proportional resident size (Pss) of the run's
process tree, sampled every 20 ms, and the wall time of the run; our print
line's total is printed too. One run each; Chromium runs that pass
--timeout are cut and reported as such. The files are removed at the end.
Run by hand from the source root after a build; never part of the tests.

    bench/pages/big_documents.py [--scale 1] [--print] [--cores 8] [--timeout 300] [--program build/larkspan] [--no-chromium]
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from paragraph_memory import tree_rss_kib  # noqa: E402

WORDS = ["alpha", "be", "gamma", "delta", "x", "lorem", "ipsum", "dolor", "sit", "amet", "0123456789"]


def text_lines(rng, size, longest):
    out, n = [], 0
    while n < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(0, longest) // 5 + 1))[:rng.randint(1, longest)]
        out.append(line)
        n += len(line) + 1
    return "\n".join(out) + "\n"


def pdf_of_pages(rng, pages, lines):
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    kids, num = [], 4
    for _ in range(pages):
        body = "BT /F1 12 Tf 72 720 Td 14 TL\n"
        for _ in range(lines):
            body += "(%s) '\n" % " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 10)))
        content = (body + "ET\n").encode()
        objs[num] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
        objs[num + 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                         b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % num)
        kids.append(num + 1)
        num += 2
    objs[2] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % pages
    out, offsets = bytearray(b"%PDF-1.4\n"), {}
    for k in sorted(objs):
        offsets[k] = len(out)
        out += b"%d 0 obj\n" % k + objs[k] + b"\nendobj\n"
    xref, size = len(out), max(objs) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for k in range(1, size):
        out += b"%010d 00000 n \n" % offsets[k]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return bytes(out)


def documents(scale):
    rng = random.Random(31)
    mb = int(3_000_000 * scale)
    paragraphs = int(20000 * scale)
    breaks = int(10000 * scale)
    return [
        ("short-lines.txt", text_lines(rng, mb, 40)),
        ("long-lines.txt", text_lines(rng, mb, 2000)),
        ("empty-lines.txt", "\n" * mb),
        ("paragraphs.html", "<!doctype html><title>p</title>" + "".join(
            "<p>" + " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 40))) + "</p>\n" for _ in range(paragraphs))),
        ("breaks.html", "<!doctype html><title>b</title><style>div{break-after:page}</style>" + "".join(
            "<div>page %d</div>\n" % i for i in range(breaks))),
        ("pages.pdf", pdf_of_pages(rng, int(10000 * scale), 5)),
    ]


def run(cmd, timeout):
    start = time.time()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    peak = 0
    while proc.poll() is None:
        peak = max(peak, tree_rss_kib(proc.pid))
        if time.time() - start > timeout:
            proc.kill()
            proc.wait()
            return peak / 1024, None, ""
        time.sleep(0.02)
    return peak / 1024, time.time() - start, proc.stderr.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scale", type=float, default=1)
    parser.add_argument("--print", action="store_true")
    parser.add_argument("--cores", default="8")
    parser.add_argument("--timeout", type=float, default=300)
    parser.add_argument("--program", default="build/larkspan")
    parser.add_argument("--no-chromium", action="store_true")
    args = parser.parse_args()
    chromium = not args.no_chromium and shutil.which("chromium")
    with tempfile.TemporaryDirectory() as tmp:
        for name, content in documents(args.scale):
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                f.write(content if isinstance(content, bytes) else content.encode())
            pin = ["taskset", "-c", args.cores]
            ours = pin + [args.program, "--headless", path, "--out", os.path.join(tmp, "a.ppm"), "--wait", "120"]
            if args.print:
                ours += ["--print-pdf", os.path.join(tmp, "a.pdf")]
            peak, wall, err = run(ours, args.timeout)
            total = re.search(r"print: .*total (\S+)", err)
            print(f"{name}: ours peak Pss {peak:.0f} MiB, wall {wall:.2f} s" + (f", print {total.group(1)}" if total else ""))
            if chromium:
                profile = os.path.join(tmp, "profile")
                theirs = pin + ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
                                "--disable-background-networking", "--user-data-dir=" + profile, "--window-size=1360,860"]
                if os.geteuid() == 0:
                    theirs.append("--no-sandbox")
                theirs += (["--no-pdf-header-footer", "--print-to-pdf=" + os.path.join(tmp, "c.pdf")] if args.print
                           else ["--screenshot=" + os.path.join(tmp, "c.png")])
                peak, wall, _ = run(theirs + ["file://" + path], args.timeout)
                shutil.rmtree(profile, ignore_errors=True)
                said = f"wall {wall:.2f} s" if wall is not None else f"cut after {args.timeout:.0f} s"
                print(f"{name}: chromium peak Pss {peak:.0f} MiB, {said}")
            os.remove(path)
    print("load average: " + " ".join(f"{v:.2f}" for v in os.getloadavg()))


if __name__ == "__main__":
    sys.exit(main())
