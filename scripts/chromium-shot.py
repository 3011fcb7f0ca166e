#!/usr/bin/env python3
"""Screenshots a page in headless Chromium once its title says it is drawn.

Chromium's own --screenshot shoots at the load event; pages that finish
drawing later (a map whose worker parses its data first) need a wait, so this
drives Chromium through its DevTools protocol: open the page, poll
document.title until it equals --title, then capture the viewport as PNG.
"""
import argparse
import base64
import json
import os
import socket
import struct
import subprocess
import tempfile
import time
import urllib.request


class Socket:
    """The least WebSocket client the DevTools protocol needs: text frames."""

    def __init__(self, url):
        host_port, path = url[len("ws://"):].split("/", 1)
        host, port = host_port.split(":")
        self.sock = socket.create_connection((host, int(port)))
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET /{path} HTTP/1.1\r\nHost: {host_port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            reply += self.sock.recv(4096)
        if b" 101 " not in reply.split(b"\r\n")[0]:
            raise RuntimeError("no WebSocket upgrade: " + reply.decode(errors="replace"))
        self.pending = reply.split(b"\r\n\r\n", 1)[1]
        self.next_id = 0

    def _read(self, n):
        while len(self.pending) < n:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise RuntimeError("DevTools connection closed")
            self.pending += chunk
        out, self.pending = self.pending[:n], self.pending[n:]
        return out

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        head = bytes([0x81])
        if len(data) < 126:
            head += bytes([0x80 | len(data)])
        elif len(data) < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", len(data))
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def receive(self):
        message = b""
        while True:
            b0, b1 = self._read(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            message += self._read(n)
            if b0 & 0x80:
                return message.decode()

    def call(self, method, **params):
        self.next_id += 1
        self.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            answer = json.loads(self.receive())
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("url")
    parser.add_argument("out")
    parser.add_argument("--width", type=int, required=True)
    parser.add_argument("--height", type=int, required=True)
    parser.add_argument("--title", required=True, help="the title that says the page is drawn")
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--software", action="store_true",
                        help="composite in software (--disable-gpu) instead of on SwiftShader's GPU")
    args = parser.parse_args()
    profile = tempfile.mkdtemp(prefix="chromium-shot-")
    chromium = subprocess.Popen(
        ["chromium", "--headless",
         *(["--disable-gpu"] if args.software else ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"]),
         "--no-sandbox", "--hide-scrollbars", f"--window-size={args.width},{args.height}", "--remote-debugging-port=0",
         f"--user-data-dir={profile}", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        port_file = os.path.join(profile, "DevToolsActivePort")
        deadline = time.time() + args.timeout
        while not os.path.exists(port_file) or not open(port_file).read().strip():
            if time.time() > deadline:
                raise RuntimeError("Chromium did not open its DevTools port")
            time.sleep(0.1)
        port = open(port_file).read().split()[0]
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as answer:
            page = next(t for t in json.load(answer) if t["type"] == "page")
        ws = Socket(page["webSocketDebuggerUrl"])
        ws.call("Emulation.setDeviceMetricsOverride", width=args.width, height=args.height,
                deviceScaleFactor=1, mobile=False)
        ws.call("Page.navigate", url=args.url)
        while True:
            title = ws.call("Runtime.evaluate", expression="document.title")["result"].get("value")
            if title == args.title:
                break
            if time.time() > deadline:
                raise RuntimeError(f"the page's title is {title!r}, not {args.title!r}")
            time.sleep(0.2)
        shot = ws.call("Page.captureScreenshot", format="png")
        with open(args.out, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    finally:
        chromium.kill()
        chromium.wait()
        subprocess.run(["rm", "-rf", profile])


if __name__ == "__main__":
    main()
