#!/usr/bin/env python3
"""Regenerates the reference screenshot of the PDF.js page with a headless Chromium.

tests/headless/pages/pdfjs-first-page.html is served from a loopback server
with PDF.js (.deps/pdfjs, which scripts/setup.sh installs) and the PDF of a
Debian package; the picture at /wait is held back until the page reports at
/done, so the screenshot shows the drawn page. Writes pdfjs-first-page.png,
the canvas and the 8 px green frame around it.
"""
import http.server
import os
import subprocess
import sys
import threading
import urllib.parse

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
PAGE = os.path.join(ROOT, "tests/headless/pages/pdfjs-first-page")
PDFJS = os.path.join(ROOT, ".deps/pdfjs/package")
PDF = "/usr/share/doc/texlive-doc/latex/textcase/textcase.pdf"
PIXEL = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")
done = threading.Event()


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
            self.send("text/html", open(PAGE + ".html", "rb").read())
        elif path == "/doc.pdf":
            self.send("application/pdf", open(PDF, "rb").read())
        elif path.startswith("/pdfjs/build/") and path.endswith(".mjs") and "/.." not in path:
            self.send("text/javascript", open(PDFJS + path[len("/pdfjs"):], "rb").read())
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
    if not os.path.exists(os.path.join(PDFJS, "build/pdf.mjs")):
        sys.exit("PDF.js is not installed: run scripts/setup.sh")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/page.html"
    sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
    subprocess.run(["chromium", "--headless", *sandbox, "--disable-gpu", "--hide-scrollbars", "--window-size=612,858",
                    "--screenshot=" + PAGE + ".png", url], stderr=subprocess.DEVNULL, check=True, timeout=180)
    server.shutdown()
    print(PAGE + ".png: 612 x 858")


if __name__ == "__main__":
    main()
