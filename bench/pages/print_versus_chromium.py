#!/usr/bin/env python3
"""Page to PDF: our headless printing against headless Chromium's --print-to-pdf.

The page (by default the longest page of the installed Python manual,
python3.11-doc) is printed to a Letter PDF without header and footer lines by
`larkspan --headless PAGE --print-pdf OUT --print-options paper=letter` and by
`chromium --headless --no-pdf-header-footer --print-to-pdf=OUT`, both pinned
to the same cores. The figures are the CPU time of the whole process tree and
the wall time of each run (medians of several), the time our print line gives
for printing alone (pagination, painting and writing the PDF), the sheet
counts and the file sizes, with the ratios ours / Chromium. Run by hand from
the source root after a build; never part of the tests.

    bench/pages/print_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan] [PAGE...]
"""
import argparse
import glob
import os
import re
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from versus_chromium import measure_output  # noqa: E402

MANUAL = "/usr/share/doc/python3.11/html/library/"
PRINT_LINE = re.compile(r"print: .*: (\d+) of (\d+) pages, .* bytes; layout (\S+), total (\S+)\n")
UNITS = {"s": 1000.0, "ms": 1.0, "µs": 0.001, "ns": 0.000001}


def longest_manual_page():
    pages = glob.glob(MANUAL + "*.html")
    return [max(pages, key=os.path.getsize)] if pages else []


def milliseconds(duration):
    number = re.match(r"[0-9.]+", duration).group(0)
    return float(number) * UNITS[duration[len(number):]]


def sheets(pdf):
    info = subprocess.run(["pdfinfo", pdf], stdout=subprocess.PIPE, text=True, check=True).stdout
    return int(re.search(r"Pages:\s+(\d+)", info).group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--program", default="build/larkspan")
    parser.add_argument("pages", nargs="*")
    args = parser.parse_args()
    pages = args.pages or longest_manual_page()
    if not pages:
        sys.exit("no page given and the Python manual (python3.11-doc) is not installed")
    with tempfile.TemporaryDirectory() as tmp:
        ours_pdf, theirs_pdf = os.path.join(tmp, "ours.pdf"), os.path.join(tmp, "chromium.pdf")
        profile = os.path.join(tmp, "chromium-profile")
        print(f"cores {args.cores}, {args.runs} runs, medians; CPU of the whole process tree\n")
        print("| page | ours CPU ms | ours wall ms | ours printing ms | Chromium CPU ms | Chromium wall ms "
              "| CPU ratio | wall ratio | sheets ours / Chromium | bytes ours | bytes Chromium | size ratio |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        for page in pages:
            url = page if "://" in page else "file://" + os.path.abspath(page)
            ours_cmd = [args.program, "--headless", url, "--print-pdf", ours_pdf, "--print-options", "paper=letter",
                        "--out", os.path.join(tmp, "shot.ppm")]
            theirs_cmd = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                          "--user-data-dir=" + profile, "--no-pdf-header-footer", "--print-to-pdf=" + theirs_pdf, url]
            ours, theirs, printing = [], [], []
            for _ in range(args.runs):
                cpu, wall, _, err = measure_output(ours_cmd, args.cores)
                ours.append((cpu, wall))
                line = PRINT_LINE.search(err)
                if line:
                    printing.append(milliseconds(line.group(4)))
                cpu, wall, _, _ = measure_output(theirs_cmd, args.cores)
                theirs.append((cpu, wall))
            o_cpu, o_wall = statistics.median(c for c, _ in ours), statistics.median(w for _, w in ours)
            t_cpu, t_wall = statistics.median(c for c, _ in theirs), statistics.median(w for _, w in theirs)
            o_size, t_size = os.path.getsize(ours_pdf), os.path.getsize(theirs_pdf)
            print_ms = f"{statistics.median(printing):.0f}" if printing else "-"
            print(f"| {os.path.basename(page)} | {o_cpu:.0f} | {o_wall:.0f} | {print_ms} | {t_cpu:.0f} | {t_wall:.0f} "
                  f"| {o_cpu / t_cpu:.3f} | {o_wall / t_wall:.3f} | {sheets(ours_pdf)} / {sheets(theirs_pdf)} "
                  f"| {o_size} | {t_size} | {o_size / t_size:.3f} |")
        print(f"\nload average {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    sys.exit(main())
