#!/usr/bin/env python3
"""Large buffers in a page: our headless driver against headless Chromium.

One page, served from a loopback server and run by both browsers with a fresh
profile each time, times with performance.now(): `new ArrayBuffer(64 MiB)`
(the buffer left untouched, and with one byte written in each 4 KiB page),
and Web cryptography over 64 MiB: AES-GCM and AES-CTR encryption and
decryption, and a SHA-256 digest, in MB/s (10^6 bytes per second). Each
figure is the median of 5 rounds. The five untouched buffers are kept until
the allocations end, so the peak memory of the run shows whether their 320
MiB were made resident. The page sends its figures to the server, and an image the server holds back
until then keeps the page loading. Both browsers are pinned to the same cores;
the medians of the runs and their ranges are shown. Run by hand from the source
root after a build; never part of the tests.

    bench/js/buffers_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan]
"""
import argparse
import os
import statistics

from figures_page import Server, run_both

PAGE = b"""<!doctype html><title>running</title><img src="/wait"><script>
const t = {}, SIZE = 64 << 20, MB = SIZE / 1e6;
const show = () => { fetch('/done?' + encodeURIComponent(JSON.stringify(t))); };
const median = xs => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
async function rounds(name, f, rate) {
  const ms = [];
  for (let k = 0; k < 5; k++) {
    const t0 = performance.now();
    await f(k);
    ms.push(performance.now() - t0);
  }
  t[name] = rate ? MB / (median(ms) / 1000) : median(ms);
}
async function main() {
  let keep = [];
  await rounds('alloc', () => { keep.push(new ArrayBuffer(SIZE)); });
  keep = [];
  await rounds('alloc_touch', () => {
    const b = new Uint8Array(new ArrayBuffer(SIZE));
    for (let i = 0; i < SIZE; i += 4096) b[i] = 1;
  });
  const data = new Uint8Array(SIZE);
  for (let i = 0; i < SIZE; i += 4096) data[i] = i & 255;
  const iv = new Uint8Array(12), counter = new Uint8Array(16);
  const key = await crypto.subtle.importKey('raw', new Uint8Array(16), 'AES-GCM', false, ['encrypt', 'decrypt']);
  const ctr = await crypto.subtle.importKey('raw', new Uint8Array(16), 'AES-CTR', false, ['encrypt', 'decrypt']);
  let sealed = null, ctrOut = null;
  await rounds('gcm_encrypt', async () => { sealed = await crypto.subtle.encrypt({name: 'AES-GCM', iv}, key, data); }, true);
  await rounds('gcm_decrypt', async () => {
    const back = await crypto.subtle.decrypt({name: 'AES-GCM', iv}, key, sealed);
    if (back.byteLength !== SIZE) throw new Error('bad decryption');
  }, true);
  await rounds('ctr_encrypt', async () => {
    ctrOut = await crypto.subtle.encrypt({name: 'AES-CTR', counter, length: 64}, ctr, data);
  }, true);
  await rounds('sha256', async () => { await crypto.subtle.digest('SHA-256', data); }, true);
  show();
}
main().catch(e => { t.failed = String(e); show(); });
</script>
"""

ROWS = (("alloc", "new ArrayBuffer(64 MiB), ms", False),
        ("alloc_touch", "the same, a byte written per 4 KiB page, ms", False),
        ("gcm_encrypt", "AES-GCM encrypt 64 MiB, MB/s", True),
        ("gcm_decrypt", "AES-GCM decrypt 64 MiB, MB/s", True),
        ("ctr_encrypt", "AES-CTR encrypt 64 MiB, MB/s", True),
        ("sha256", "SHA-256 digest of 64 MiB, MB/s", True))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--program", default="build/larkspan")
    args = ap.parse_args()
    server = Server({"/buffers.html": ("text/html", PAGE)})
    results = run_both(server, server.url("/buffers.html"), args.runs, os.path.abspath(args.program), args.cores)
    for who in results:
        for r in results[who]:
            if "failed" in r[0]:
                raise SystemExit(f"{who}: {r[0]['failed']}")
    print(f"cores {args.cores}, {args.runs} runs each, medians (min-max); load {os.getloadavg()[0]:.1f}\n")
    print("| workload | ours | chromium | ours / chromium time |")
    print("|---|---|---|---|")
    for key, label, rate in ROWS:
        cells = []
        medians = {}
        for who in ("ours", "chromium"):
            v = [r[0][key] for r in results[who]]
            medians[who] = statistics.median(v)
            cells.append(f"{medians[who]:.1f} ({min(v):.1f}-{max(v):.1f})")
        o, c = medians["ours"], medians["chromium"]
        ratio = c / o if rate else o / max(c, 1e-3)
        print(f"| {label} | {cells[0]} | {cells[1]} | {ratio:.2f} |")
    peaks = {who: [r[2] / 1024 for r in results[who]] for who in results}
    o, c = statistics.median(peaks["ours"]), statistics.median(peaks["chromium"])
    print(f"| peak memory of the run, MiB | {o:.0f} ({min(peaks['ours']):.0f}-{max(peaks['ours']):.0f}) | "
          f"{c:.0f} ({min(peaks['chromium']):.0f}-{max(peaks['chromium']):.0f}) | {o / c:.2f} |")


if __name__ == "__main__":
    main()
