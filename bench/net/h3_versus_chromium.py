#!/usr/bin/env python3
"""HTTP/3 download: the CPU of our client against headless Chromium.

One loopback caddy serves a 16 MiB file over HTTP/1.1, HTTP/2 and HTTP/3 with
a self-signed certificate made for the run. Each run downloads it 4 times in
a row on one connection:

- ours: `net_h3_bench --fetch-child h3|h2|h1`, a whole process that checks
  every body against the file;
- Chromium: headless, told to use QUIC for the origin
  (`--origin-to-force-quic-on`) and to trust the certificate by its public
  key (`--ignore-certificate-errors-spki-list`); a page fetches the file 4
  times and reads each body to its end. It is driven over
  `--remote-debugging-pipe`: the run ends once the page's title reports the
  byte count. A blank page run with the same flags gives Chromium's own
  start-up and shut-down cost.

The figure is the CPU time (user + system) of the whole process tree, from
the rusage of the waited-for children (the script is the subreaper of its
runs, so Chromium's zygote and renderers, which outlive the browser process,
are counted too), with the wall time beside it. Each Chromium download must
show in caddy's log as HTTP/3. Run by hand from the source root after
building `net_h3_bench`; never part of the tests.

    bench/net/h3_versus_chromium.py [--runs N] [--cores 0,1] [--bench build/bench/net_h3_bench]
"""
import argparse
import ctypes
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

SIZE = 16 << 20
COUNT = 4
PR_SET_CHILD_SUBREAPER = 36

PAGE = """<!doctype html><title>start</title><script>
(async () => {
  let total = 0;
  for (let i = 0; i < %d; ++i) {
    const response = await fetch('large.bin?' + i, {cache: 'no-store'});
    const reader = response.body.getReader();
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      total += value.length;
    }
  }
  document.title = 'bytes=' + total;
})();
</script>""" % COUNT
BLANK = "<!doctype html><title>bytes=0</title>"


def children_cpu():
    u = resource.getrusage(resource.RUSAGE_CHILDREN)
    return u.ru_utime + u.ru_stime


def reap_orphans(keep, limit_s=20):
    """Waits for the processes a run left behind (not for `keep`, caddy)."""
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        others = [p for p in os.listdir("/proc") if p.isdigit() and int(p) != keep and parent(int(p)) == os.getpid()]
        if not others:
            return
        for p in others:
            try:
                os.waitpid(int(p), os.WNOHANG)
            except ChildProcessError:
                pass
        time.sleep(0.01)
    raise RuntimeError("processes of the last run still running after %d s" % limit_s)


def parent(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return -1


def pinned(cmd, cores):
    return (["taskset", "-c", cores] if cores else []) + cmd


def measure(run, keep):
    """CPU ms of the process tree and wall ms of run()."""
    before_cpu, before_wall = children_cpu(), time.monotonic()
    run()
    wall = (time.monotonic() - before_wall) * 1000
    reap_orphans(keep)
    return (children_cpu() - before_cpu) * 1000, wall


def run_ours(bench, protocol, url, cert, body, cores):
    proc = subprocess.run(pinned([bench, "--fetch-child", protocol, url, cert, body], cores),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=120)
    if proc.returncode != 0:
        raise RuntimeError(f"ours {protocol}: exit {proc.returncode}: {proc.stderr[-400:]}")


class Pipe:
    """The DevTools protocol over Chromium's fds 3 (commands) and 4 (replies)."""

    def __init__(self, write_fd, read_fd):
        self.write_fd, self.read_fd, self.buffer, self.next_id = write_fd, read_fd, b"", 0

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.write_fd, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                chunk = os.read(self.read_fd, 65536)
                if not chunk:
                    raise RuntimeError("Chromium closed its DevTools pipe")
                self.buffer += chunk
            line, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(line)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})


def run_chromium(url, port, spki, profile, cores, expected):
    to_chromium, from_chromium = os.pipe(), os.pipe()

    def child_fds():
        os.dup2(to_chromium[0], 3)
        os.dup2(from_chromium[1], 4)

    cmd = pinned(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--user-data-dir=" + profile, "--remote-debugging-pipe",
                  f"--origin-to-force-quic-on=localhost:{port}", "--ignore-certificate-errors-spki-list=" + spki,
                  # caddy listens on 127.0.0.1 only; Chromium would try ::1 first.
                  "--host-resolver-rules=MAP localhost 127.0.0.1", "about:blank"], cores)
    proc = subprocess.Popen(cmd, pass_fds=(3, 4), preexec_fn=child_fds, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(to_chromium[0])
    os.close(from_chromium[1])
    try:
        pipe = Pipe(to_chromium[1], from_chromium[0])
        target = pipe.call("Target.createTarget", {"url": url})["targetId"]
        session = pipe.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        deadline = time.monotonic() + 120
        while True:
            value = pipe.call("Runtime.evaluate", {"expression": "document.title", "returnByValue": True},
                              session).get("result", {}).get("value", "")
            if value.startswith("bytes="):
                break
            if time.monotonic() > deadline:
                raise RuntimeError("Chromium's page did not finish: " + value)
            time.sleep(0.02)
        if value != f"bytes={expected}":
            raise RuntimeError("Chromium's page read " + value)
        pipe.call("Browser.close")
        proc.wait(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(to_chromium[1])
        os.close(from_chromium[0])


def make_site(tmp):
    root = os.path.join(tmp, "root")
    os.makedirs(root)
    body = os.path.join(root, "large.bin")
    with open(body, "wb") as f:
        f.write(bytes((i * 2654435761 >> 13) & 255 for i in range(65536)) * (SIZE // 65536))
    with open(os.path.join(root, "page.html"), "w") as f:
        f.write(PAGE)
    with open(os.path.join(root, "blank.html"), "w") as f:
        f.write(BLANK)
    key, cert, template = (os.path.join(tmp, n) for n in ("key.pem", "cert.pem", "cert.cfg"))
    with open(template, "w") as f:
        f.write('cn = "localhost"\ndns_name = "localhost"\nip_address = "127.0.0.1"\nexpiration_days = 2\n'
                "tls_www_server\nsigning_key\nencryption_key\n")
    subprocess.run(["certtool", "--generate-privkey", "--key-type=ecdsa", "--outfile", key], check=True,
                   capture_output=True)
    subprocess.run(["certtool", "--generate-self-signed", "--load-privkey", key, "--template", template,
                    "--outfile", cert], check=True, capture_output=True)
    info = subprocess.run(["certtool", "--certificate-info", "--infile", cert], check=True, capture_output=True,
                          text=True).stdout
    spki = next(line.split("pin-sha256:", 1)[1].strip() for line in info.splitlines() if "pin-sha256:" in line)
    return root, body, key, cert, spki


def start_caddy(tmp, root, key, cert):
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    conf = os.path.join(tmp, "Caddyfile")
    log = os.path.join(tmp, "access.log")
    with open(conf, "w") as f:
        f.write(f"{{\n\tadmin off\n\tauto_https off\n\tstorage file_system {tmp}/data\n"
                f"\tservers {{\n\t\tprotocols h1 h2 h3\n\t}}\n}}\n"
                f"https://localhost:{port} {{\n\tbind 127.0.0.1\n\ttls {cert} {key}\n\troot * {root}\n"
                f"\tfile_server\n\tlog {{\n\t\toutput file {log}\n\t\tformat json\n\t}}\n}}\n")
    env = dict(os.environ, HOME=tmp, XDG_DATA_HOME=tmp, XDG_CONFIG_HOME=tmp)
    caddy = subprocess.Popen(["caddy", "run", "--config", conf, "--adapter", "caddyfile"], env=env,
                             stdout=subprocess.DEVNULL, stderr=open(os.path.join(tmp, "caddy.log"), "w"))
    for _ in range(500):
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return caddy, port, log
        time.sleep(0.01)
    caddy.kill()
    raise RuntimeError("caddy did not start")


def protocols_of_large(log):
    out = []
    if not os.path.exists(log):
        return out
    with open(log, errors="replace") as f:
        for line in f:
            try:
                request = json.loads(line).get("request", {})
            except ValueError:
                continue
            if request.get("uri", "").startswith("/large.bin"):
                out.append(request.get("proto", ""))
    return out


def summary(values):
    return f"{statistics.median(values):.0f} ({min(values):.0f}-{max(values):.0f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cores", default="", help="taskset core list for both clients (default: none)")
    parser.add_argument("--bench", default="build/bench/net_h3_bench")
    args = parser.parse_args()
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    with tempfile.TemporaryDirectory() as tmp:
        root, body, key, cert, spki = make_site(tmp)
        caddy, port, log = start_caddy(tmp, root, key, cert)
        try:
            base = f"https://localhost:{port}/"
            cases = {
                "ours HTTP/3": lambda: run_ours(args.bench, "h3", base + "large.bin", cert, body, args.cores),
                "ours HTTP/2": lambda: run_ours(args.bench, "h2", base + "large.bin", cert, body, args.cores),
                "ours HTTP/1.1": lambda: run_ours(args.bench, "h1", base + "large.bin", cert, body, args.cores),
                "Chromium HTTP/3": lambda: run_chromium(base + "page.html", port, spki, os.path.join(tmp, "p"),
                                                        args.cores, COUNT * SIZE),
                "Chromium blank page": lambda: run_chromium(base + "blank.html", port, spki,
                                                            os.path.join(tmp, "p"), args.cores, 0),
            }
            figures = {name: [] for name in cases}
            for _ in range(args.runs):
                for name, run in cases.items():
                    seen = len(protocols_of_large(log))
                    figures[name].append(measure(run, caddy.pid))
                    if name == "Chromium HTTP/3":
                        time.sleep(0.2)  # caddy's log is written after the response
                        protocols = protocols_of_large(log)[seen:]
                        if len(protocols) != COUNT or any(p != "HTTP/3.0" for p in protocols):
                            raise RuntimeError(f"Chromium's downloads were not all HTTP/3: {protocols}")
        finally:
            caddy.terminate()
            caddy.wait()
    print(f"{COUNT} x {SIZE >> 20} MiB from caddy on loopback, {args.runs} runs, median (min-max); "
          f"CPU of the whole process tree; load average {os.getloadavg()[0]:.1f}\n")
    print("| client | CPU ms | wall ms |")
    print("|---|---:|---:|")
    for name, values in figures.items():
        print(f"| {name} | {summary([c for c, _ in values])} | {summary([w for _, w in values])} |")
    ours = statistics.median(c for c, _ in figures["ours HTTP/3"])
    h2 = statistics.median(c for c, _ in figures["ours HTTP/2"])
    chromium = statistics.median(c for c, _ in figures["Chromium HTTP/3"])
    blank = statistics.median(c for c, _ in figures["Chromium blank page"])
    print(f"\nours HTTP/3 / ours HTTP/2: {ours / h2:.2f}; ours HTTP/3 / Chromium HTTP/3: {ours / chromium:.2f} "
          f"(against Chromium less its blank page: {ours / max(chromium - blank, 1):.2f})")


if __name__ == "__main__":
    sys.exit(main())
