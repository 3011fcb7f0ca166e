#!/usr/bin/env python3
"""Regenerates the reference screenshots of the PDF.js pages with a headless Chromium.

tests/headless/pages/pdfjs-first-page.html (the library drawing into a
canvas) and pdfjs-viewer.html (its viewer components) are served from a
loopback server with PDF.js (.deps/pdfjs, which scripts/setup.sh installs)
and the PDF of a Debian package; the picture at /wait is held back until the
page reports at /done, so each screenshot shows the drawn page. Writes
NAME.png next to each page.
"""
import http.server
import os
import subprocess
import sys
import threading
import urllib.parse

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
PAGES = os.path.join(ROOT, "tests/headless/pages")
# Each page and the window it is taken in: the first page's canvas and its
# 8 px frame exactly; the viewer's page with room around it.
WINDOWS = {"pdfjs-first-page": (612, 858), "pdfjs-viewer": (700, 900)}
PDFJS = os.path.join(ROOT, ".deps/pdfjs/package")
PDF = "/usr/share/doc/texlive-doc/latex/textcase/textcase.pdf"
PIXEL = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")
done = threading.Event()
page = None


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, kind, body):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        if path == "/page.html":
            self.send("text/html", open(os.path.join(PAGES, page + ".html"), "rb").read())
        elif path == "/doc.pdf":
            self.send("application/pdf", open(PDF, "rb").read())
        elif path in ("/pdfjs/build/pdf.mjs", "/pdfjs/build/pdf.worker.mjs", "/pdfjs/web/pdf_viewer.mjs"):
            self.send("text/javascript", open(PDFJS + path[len("/pdfjs"):], "rb").read())
        elif path == "/pdfjs/web/pdf_viewer.css":
            self.send("text/css", open(PDFJS + path[len("/pdfjs"):], "rb").read())
        elif path == "/done":
            print("page:", urllib.parse.unquote(urllib.parse.urlsplit(self.path).query))
            done.set()
            self.send("text/plain", b"ok")
        elif path == "/wait":
            done.wait(120)
            self.send("image/gif", PIXEL)
        else:
            self.send_error(404)


def main():
    global page
    if not os.path.exists(os.path.join(PDFJS, "build/pdf.mjs")):
        sys.exit("PDF.js is not installed: run scripts/setup.sh")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/page.html"
    sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
    for page, (w, h) in WINDOWS.items():
        done.clear()
        shot = os.path.join(PAGES, page + ".png")
        subprocess.run(["chromium", "--headless", *sandbox, "--disable-gpu", "--hide-scrollbars",
                        f"--window-size={w},{h}", "--screenshot=" + shot, url],
                       stderr=subprocess.DEVNULL, check=True, timeout=180)
        print(f"{shot}: {w} x {h}")
    server.shutdown()


if __name__ == "__main__":
    main()
