"""The document.title a page leaves when its load ends, in headless Chromium
and in the program, for the scripts that compare the two on seeded pages."""

import html
import os
import re
import subprocess


def chromium_title(path, cores, size):
    out = subprocess.run(
        ["taskset", "-c", cores, "chromium", "--headless", "--disable-gpu", "--no-sandbox", "--hide-scrollbars",
         f"--window-size={size[0]},{size[1]}", "--dump-dom", path],
        capture_output=True, text=True, timeout=120).stdout
    m = re.search(r"<title>(.*?)</title>", out, re.S)
    return html.unescape(m.group(1)) if m else ""


def ours_title(path, cores, binary, size):
    out = subprocess.run(
        ["taskset", "-c", cores, binary, "--headless", path, "--size", f"{size[0]}x{size[1]}",
         "--out", os.devnull, "--eval", "document.title"],
        capture_output=True, text=True, timeout=120)
    m = re.search(r'eval: Ok\("(.*)"\)', out.stdout + out.stderr)
    return m.group(1) if m else ""
