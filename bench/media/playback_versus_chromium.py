#!/usr/bin/env python3
"""Playing a 1080p clip: our headless driver against ffmpeg decoding it to null and headless Chromium playing it.

ffmpeg makes two 10 s 1920x1080 30 fps clips of a moving test pattern with a
tone: H.264/AAC in MP4 and VP9/Opus in WebM. For each clip:
  - ours: `larkspan --headless` loads a page from a loopback server whose
    muted video plays the clip to its end at 1024x576 CSS px; a short timer
    keeps the run from settling until "ended", so every frame goes through
    the page's painting. The frames painted come from `--stats`.
  - ffmpeg: `ffmpeg -threads N -i CLIP -f null -` decodes every frame of both
    streams, with N the decoder threads our player uses (and with ffmpeg's
    own choice, 0, for comparison).
  - Chromium: Debian's headless chromium plays the same page; an image the
    server holds back until "ended" keeps its load, and so the run, going.
    Its frames come from getVideoPlaybackQuality (total less dropped).
Every run is pinned to the same cores with taskset; the figure is the CPU
time (user + system) of the whole process tree from the rusage of the waited
children, shown with the wall time, as medians of the runs. Run by hand from
the source root after a build; never part of the tests.

    bench/media/playback_versus_chromium.py [--runs N] [--cores 0-3] [--program build/larkspan] [--threads 2]
"""
import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "js"))
from figures_page import Server  # noqa: E402  (the loopback server the page benchmarks share)

PAGE = """<!doctype html><title>playing</title>
<style>html, body { margin: 0; background: #000 } video { display: block; width: 1024px; height: 576px }</style>
<video muted src="/%(clip)s"></video>%(hold)s<script>
const v = document.querySelector('video');
const keep = setInterval(() => {}, 50);
let t0 = 0;
v.addEventListener('playing', () => { if (!t0) t0 = performance.now(); });
v.addEventListener('ended', () => {
  clearInterval(keep);
  const q = v.getVideoPlaybackQuality();
  const t = {ms: performance.now() - t0, decoded: q.totalVideoFrames, dropped: q.droppedVideoFrames,
             width: v.videoWidth, height: v.videoHeight};
  fetch('/done?' + encodeURIComponent(JSON.stringify(t)));
});
v.addEventListener('error', () => fetch('/done?' + encodeURIComponent(JSON.stringify({failed: 'media error'}))));
v.play().catch(e => fetch('/done?' + encodeURIComponent(JSON.stringify({failed: String(e)}))));
</script>
"""


def make_clips(folder):
    clips = {}
    for name, codecs in (("clip.mp4", "-c:v libx264 -preset veryfast -b:v 6M -c:a aac -movflags +faststart"),
                         ("clip.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 6M "
                                       "-c:a libopus")):
        path = os.path.join(folder, name)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=1920x1080:rate=30:duration=10", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000:duration=10", *codecs.split(), "-pix_fmt",
                        "yuv420p", "-g", "60", path], check=True)
        with open(path, "rb") as f:
            clips[name] = f.read()
    return clips


def children_cpu():
    u = resource.getrusage(resource.RUSAGE_CHILDREN)
    return u.ru_utime + u.ru_stime


def measure(cmd, cores, env=None):
    """(CPU s of the process tree, wall s, stderr) of one run of `cmd`."""
    cpu0, wall0 = children_cpu(), time.monotonic()
    proc = subprocess.run(["taskset", "-c", cores] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True, timeout=300, env=env)
    return children_cpu() - cpu0, time.monotonic() - wall0, proc.stderr


def run_ours(program, server, clip, cores, profile):
    server.expect()
    env = dict(os.environ, APPDATA=profile, SDL_AUDIODRIVER="dummy")
    cpu, wall, err = measure([program, "--headless", server.url(f"/ours-{clip}.html"), "--wait", "60", "--stats",
                              "--out", os.path.join(profile, "shot.ppm")], cores, env)
    m = re.search(r"media: \d+ players, (\d+) video frames painted", err)
    figures = server.figures or {"failed": "no figures: " + err[-300:]}
    figures["painted"] = int(m.group(1)) if m else 0
    return cpu, wall, figures


def run_chromium(server, clip, cores, profile):
    server.expect()
    sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
    cpu, wall, err = measure(["chromium", "--headless", *sandbox, "--disable-gpu", "--no-first-run",
                              "--disable-background-networking", "--autoplay-policy=no-user-gesture-required",
                              "--window-size=1360,860", "--user-data-dir=" + profile, "--dump-dom",
                              server.url(f"/chromium-{clip}.html")], cores)
    figures = server.figures or {"failed": "no figures: " + err[-300:]}
    figures["painted"] = figures.get("decoded", 0) - figures.get("dropped", 0)
    return cpu, wall, figures


def run_ffmpeg(path, threads, cores):
    cpu, wall, _ = measure(["ffmpeg", "-v", "error", "-threads", str(threads), "-i", path, "-f", "null", "-"], cores)
    return cpu, wall, {}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0-3")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--threads", type=int, default=2, help="decoder threads of our player")
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    with tempfile.TemporaryDirectory() as tmp:
        clips = make_clips(tmp)
        routes = {}
        for name, data in clips.items():
            routes["/" + name] = ("video/mp4" if name.endswith("mp4") else "video/webm", data)
            for who, hold in (("ours", ""), ("chromium", '<img src="/wait">')):
                routes[f"/{who}-{name}.html"] = ("text/html", (PAGE % {"clip": name, "hold": hold}).encode())
        server = Server(routes)
        print(f"cores {args.cores}, {args.runs} runs, medians; CPU of the whole process tree; "
              f"ffmpeg -threads {args.threads} as our decoder, and 0 (its own choice)\n")
        print("| clip | who | CPU s | wall s | frames painted | fps painted | CPU / ffmpeg | CPU / Chromium |")
        print("|---|---|---:|---:|---:|---:|---:|---:|")
        for name in clips:
            rows = {}
            for who in ("ours", "chromium", "ffmpeg", "ffmpeg auto"):
                runs = []
                for _ in range(args.runs):
                    profile = os.path.join(tmp, "profile")
                    shutil.rmtree(profile, ignore_errors=True)
                    os.makedirs(profile)
                    if who == "ours":
                        runs.append(run_ours(program, server, name, args.cores, profile))
                    elif who == "chromium":
                        runs.append(run_chromium(server, name, args.cores, profile))
                    else:
                        threads = args.threads if who == "ffmpeg" else 0
                        runs.append(run_ffmpeg(os.path.join(tmp, name), threads, args.cores))
                for _, _, f in runs:
                    if "failed" in f:
                        raise SystemExit(f"{who} {name}: {f['failed']}")
                rows[who] = runs
            for who, runs in rows.items():
                cpu = statistics.median(r[0] for r in runs)
                wall = statistics.median(r[1] for r in runs)
                base_ff = statistics.median(r[0] for r in rows["ffmpeg"])
                base_ch = statistics.median(r[0] for r in rows["chromium"])
                if who in ("ours", "chromium"):
                    painted = statistics.median(r[2]["painted"] for r in runs)
                    fps = statistics.median(r[2]["painted"] / (r[2]["ms"] / 1000) for r in runs)
                    frames = f"{painted:.0f} | {fps:.1f}"
                else:
                    frames = "- | -"
                print(f"| {name} | {who} | {cpu:.2f} | {wall:.2f} | {frames} | {cpu / base_ff:.2f} | "
                      f"{cpu / base_ch:.2f} |")
        server.shutdown()


if __name__ == "__main__":
    main()
