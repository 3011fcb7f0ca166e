#!/usr/bin/env python3
"""Printed sheets: what our headless printing puts on each sheet against Chromium.

Each page is printed to a Letter PDF without header and footer lines by
`larkspan --headless PAGE --print-pdf OUT --print-options paper=letter` and by
`chromium --headless --no-pdf-header-footer --print-to-pdf=OUT PAGE`. The
sheets are read back with `pdftotext -layout`, one at a time, and the first
and the last line of text of each sheet are compared (blanks squeezed, so
that only where the text is cut counts, not how wide it is set; words that
stand at the same place on every sheet, as fixed boxes print, left out). The table
gives the sheet counts and how many sheets begin and end with the same line;
`--show` prints the lines of the sheets that differ. Run by hand from the
source root after a build; never part of the tests.

    scripts/print_sheets_versus_chromium.py [--cores 13] [--show] [--keep DIR] PAGE...
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def sheet_count(pdf):
    info = subprocess.run(["pdfinfo", pdf], stdout=subprocess.PIPE, text=True).stdout
    found = re.search(r"Pages:\s+(\d+)", info)
    return int(found.group(1)) if found else 0


def squeeze(line):
    return re.sub(r"\s+", " ", line).strip()


def repeated_words(pdf, sheets):
    """The words that stand at the same place (within a point) on every
    sheet, as boxes fixed to the viewport print; they say nothing of where
    sheets are cut."""
    if sheets < 2:
        return set()
    boxes = subprocess.run(["pdftotext", "-bbox", pdf, "-"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True, errors="replace").stdout
    placed = []
    for page in boxes.split("<page ")[1:]:
        words = {}
        for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>', page):
            words.setdefault(m.group(3), []).append((float(m.group(1)), float(m.group(2))))
        placed.append(words)
    if not placed:
        return set()

    def on(words, word, x, y):
        return any(abs(x - a) <= 1 and abs(y - b) <= 1 for a, b in words.get(word, []))

    return {word for word, spots in placed[0].items()
            if any(all(on(other, word, x, y) for other in placed[1:]) for x, y in spots)}


def ends_of_sheets(pdf, repeated):
    """(first line, last line) of every sheet's text, without the words
    `repeated`."""
    out = []
    for n in range(1, sheet_count(pdf) + 1):
        text = subprocess.run(["pdftotext", "-layout", "-f", str(n), "-l", str(n), pdf, "-"],
                              stdout=subprocess.PIPE, text=True, errors="replace").stdout
        lines = [" ".join(w for w in squeeze(l).split(" ") if w not in repeated) for l in text.splitlines()]
        lines = [l for l in lines if l]
        out.append((lines[0], lines[-1]) if lines else ("", ""))
    return out


def name(page):
    """The page's file name with its directory, without the extension."""
    path = page.split("://", 1)[-1].rstrip("/")
    return "/".join(os.path.splitext(path)[0].split("/")[-2:])


def print_both(url, tmp, cores, program):
    ours, theirs = os.path.join(tmp, "ours.pdf"), os.path.join(tmp, "chromium.pdf")
    for f in (ours, theirs):
        if os.path.exists(f):
            os.remove(f)
    pin = ["taskset", "-c", cores]
    subprocess.run(pin + [program, "--headless", url, "--print-pdf", ours, "--print-options", "paper=letter",
                          "--out", os.path.join(tmp, "shot.ppm")],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    subprocess.run(pin + ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                          "--user-data-dir=" + os.path.join(tmp, "profile"), "--no-pdf-header-footer",
                          "--print-to-pdf=" + theirs, url],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    return ours, theirs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cores", default="13")
    parser.add_argument("--program", default="build/larkspan")
    parser.add_argument("--show", action="store_true", help="print the lines of sheets that differ")
    parser.add_argument("--keep", help="copy both PDFs of each page into this directory")
    parser.add_argument("pages", nargs="+")
    args = parser.parse_args()
    totals = [0, 0, 0, 0, 0]  # pages, same count, sheets compared, first lines alike, last lines alike
    print("| page | sheets ours / Chromium | first lines alike | last lines alike |")
    print("|---|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as tmp:
        for page in args.pages:
            url = page if "://" in page else "file://" + os.path.abspath(page)
            ours_pdf, theirs_pdf = print_both(url, tmp, args.cores, args.program)
            # Words one of the two repeats on every sheet are left out of both.
            repeated = repeated_words(ours_pdf, sheet_count(ours_pdf)) | repeated_words(theirs_pdf,
                                                                                      sheet_count(theirs_pdf))
            ours, theirs = ends_of_sheets(ours_pdf, repeated), ends_of_sheets(theirs_pdf, repeated)
            if args.keep:
                os.makedirs(args.keep, exist_ok=True)
                stem = os.path.join(args.keep, name(page).replace("/", "_"))
                os.replace(ours_pdf, stem + ".ours.pdf")
                os.replace(theirs_pdf, stem + ".chromium.pdf")
            n = min(len(ours), len(theirs))
            first = sum(ours[k][0] == theirs[k][0] for k in range(n))
            last = sum(ours[k][1] == theirs[k][1] for k in range(n))
            for i, v in enumerate((1, len(ours) == len(theirs), n, first, last)):
                totals[i] += v
            print(f"| {name(page)} | {len(ours)} / {len(theirs)} | {first}/{n} | {last}/{n} |")
            if args.show:
                for k in range(max(len(ours), len(theirs))):
                    o = ours[k] if k < len(ours) else ("-", "-")
                    t = theirs[k] if k < len(theirs) else ("-", "-")
                    if o != t:
                        print(f"    sheet {k + 1}\n      ours   {o[0]!r}\n         ... {o[1]!r}\n"
                              f"      theirs {t[0]!r}\n         ... {t[1]!r}")
    print(f"\n{totals[0]} pages, {totals[1]} with the same sheet count; of {totals[2]} sheets, "
          f"{totals[3]} begin and {totals[4]} end alike")


if __name__ == "__main__":
    sys.exit(main())
