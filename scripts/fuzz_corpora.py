#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/TARGET/.

Seeds are made from the conformance data in ../shared/testdata (or the folder
named by LARKSPAN_TESTDATA): its pages, style sheets, images, fonts, URLs and
cookies, shaped to what each target reads (a leading selector byte, a markup
line before a sheet, ...). Images of the formats the data lacks are converted
from its PNG files with ImageMagick, compressed streams are made with zlib and
brotli. Each target gets at most MAX_FILES seeds of at most MAX_BYTES bytes,
named by their SHA-1, so a second run writes the same files. A run replaces
only the seeds named so; a seed added by hand (a fuzzer's finding, a sample
file) carries a name of its own and stays.

    scripts/fuzz_corpora.py            # all targets
    scripts/fuzz_corpora.py url_fuzz   # only the named ones
"""
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DATA = Path(os.environ.get("LARKSPAN_TESTDATA", ROOT.parent / "shared" / "testdata"))
OUT = ROOT / "fuzz" / "corpus"
MAX_FILES = 200
MAX_BYTES = 64 * 1024
rng = random.Random(44)


def files(pattern, limit=None, max_bytes=MAX_BYTES):
    found = sorted(p for p in DATA.glob(pattern) if p.is_file() and p.stat().st_size <= max_bytes)
    rng.shuffle(found)
    return found[:limit] if limit else found


def read(p):
    return p.read_bytes()


def css_strings():
    """The inputs of the CSS syntax suites, and style sheets of the reftests."""
    out = []
    for name in ["component_value_list", "one_component_value", "declaration_list", "one_declaration",
                 "one_rule", "rule_list", "stylesheet", "An+B", "color3"]:
        cases = json.loads((DATA / "css-parsing-tests" / f"{name}.json").read_text())
        out += [c for c in cases[0::2] if isinstance(c, str)]
    for p in files("wpt-reftests/**/*.css", 60):
        out.append(p.read_text(errors="replace"))
    return out


def style_blocks(limit=120):
    out = []
    for p in files("wpt-reftests/**/*.htm*", 600):
        for m in re.finditer(r"<style[^>]*>(.*?)</style>", p.read_text(errors="replace"), re.S | re.I):
            out.append(m.group(1))
    rng.shuffle(out)
    return out[:limit]


def declaration_values():
    values = []
    for block in style_blocks(300):
        values += [v.strip() for v in re.findall(r":\s*([^;{}]+);", block)]
    return sorted(set(values))


def pages(limit=150):
    """Half reftest pages, half the tree-construction cases."""
    cases = []
    for p in files("html5lib/tree-construction/*.dat"):
        for m in re.finditer(r"#data\n(.*?)\n#errors", p.read_text(errors="replace"), re.S):
            cases.append(m.group(1).encode())
    rng.shuffle(cases)
    return [read(p) for p in files("wpt-reftests/**/*.htm*", limit // 2, 16 * 1024)] + cases[:limit // 2]


def svgs():
    return [read(p) for p in files("**/*.svg", 120)]


def pngs():
    return [read(p) for p in files("pngsuite/png/*.png")]


def converted(fmt, limit=60):
    """PNG files of the data converted to another format with ImageMagick."""
    if not shutil.which("convert"):
        return []
    out = []
    with tempfile.TemporaryDirectory() as tmp:
        for p in files("pngsuite/png/[!x]*.png", limit):
            target = Path(tmp) / (p.stem + "." + fmt)
            extra = ["-define", "webp:lossless=true"] if fmt == "webp-lossless" else []
            name = str(target).replace("webp-lossless", "webp")
            if subprocess.run(["convert", str(p)] + extra + [name], capture_output=True).returncode == 0:
                out.append(Path(name).read_bytes())
    return out


def webp_chunk(data, kind):
    """The payload of the first chunk `kind` ("VP8 " or "VP8L") of a WebP file."""
    at = 12
    while at + 8 <= len(data):
        size = int.from_bytes(data[at + 4:at + 8], "little")
        if data[at:at + 4] == kind:
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return None


def texts(limit=80):
    out = [read(p) for p in files("wpt-js/**/*.js", limit, 16 * 1024)]
    return out


def raw_deflate(b, level=6):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(b) + c.flush()


def brotli(b):
    if not shutil.which("brotli"):
        return None
    r = subprocess.run(["brotli", "-c", "-q", str(rng.randrange(0, 12))], input=b, capture_output=True)
    return r.stdout if r.returncode == 0 else None


def fonts():
    return [read(p) for p in files("**/*.[ot]tf", 30, 48 * 1024)]


def woffs():
    return [read(p) for p in files("**/*.woff", 30, 48 * 1024)] + [read(p) for p in files("**/*.woff2", 10, 64 * 1024)]


def urls():
    cases = json.loads((DATA / "wpt/url/resources/urltestdata.json").read_text())
    out = []
    for c in cases:
        if isinstance(c, dict):
            base = c.get("base") or ""
            out.append((c["input"] if not base else base + "\n" + c["input"]).encode("utf-8", "surrogatepass"))
    return out


def cookies():
    out = []
    for p in files("http-state/tests/data/parser/*-test"):
        lines = [l[len("Set-Cookie:"):].strip() for l in p.read_text(errors="replace").splitlines()
                 if l.lower().startswith("set-cookie:")]
        if lines:
            out.append("\n".join(lines).encode())
    for p in files("http-state/tests/data/dates/*.json"):
        # The files open with a comment block before the JSON list.
        text = p.read_text(errors="replace")
        for c in json.loads(text[text.index("["):])[:40]:
            out.append(("a=b; Expires=" + c["test"]).encode())
    return out


def samples():
    """Bodies of many kinds for the compressors."""
    return [read(p) for p in files("wpt-reftests/**/*.htm*", 40)] + pngs()[:20] + texts(20)


def http_responses():
    out = []
    for body in samples()[:60]:
        body = body[:8000]
        kind = rng.randrange(4)
        if kind == 0:
            head = b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body)
            out.append(head + body)
        elif kind == 1:
            chunks = b""
            at = 0
            while at < len(body):
                n = rng.randrange(1, 2000)
                chunks += b"%x\r\n" % len(body[at:at + n]) + body[at:at + n] + b"\r\n"
                at += n
            out.append(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks + b"0\r\n\r\n")
        elif kind == 2:
            out.append(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body)
        else:
            out.append(b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
    return out


def alt_svcs():
    values = ['h3=":443"; ma=86400', 'h3=":8443"; ma=3600, h3-29=":443"', 'clear', 'h2="alt.example:443"',
              'h3="[::1]:443"; ma=60; persist=1', 'h3=":443"; ma=0', 'quic=":443"; v="46,43"',
              'h3=":65536"', 'h3=":443";ma=2592000,h3-T051=":443";ma=2592000']
    return [v.encode() for v in values]


def download_names():
    out = []
    names = [p.name for p in files("wpt-reftests/**/*", 80)]
    for n in names:
        out.append(('attachment; filename="%s"\n%s' % (n, n)).encode())
        out.append(("attachment; filename*=UTF-8''%s\n../%s" % (n.replace(" ", "%20"), n)).encode())
    return out


def storage_texts():
    out = []
    for s in css_strings()[:60]:
        lines = [l for l in s.splitlines() if l][:8]
        out.append("\n".join("k%d\t%s" % (i, l.replace("\t", " ")) for i, l in enumerate(lines)).encode())
    return out


def path_data():
    out = []
    for s in svgs():
        out += re.findall(rb'\sd="([^"]*)"', s)
    return out + [b"M0 0L10 10z", b"M 10,10 h 20 v 20 h -20 Z m 5 5 a 5 5 0 1 0 10 0", b"M1 1c1 2 3 4 5 6s7 8 9 10"]


def svg_text_bodies():
    base = [b"<text x='5' y='20'>Hello</text>", b"<text><tspan dx='1 2 3'>abc</tspan>def</text>",
            b"<text><textPath href='#p'>along the path</textPath></text>",
            b"<text x='0 10 20' y='30' rotate='10 20' text-anchor='middle'>rot</text>"]
    for s in svgs():
        base += re.findall(rb"<text.*?</text>", s, re.S)
    return base


def canvas_strings(pattern):
    """The values the canvas tests assign (font or colour strings), taken from their scripts."""
    found = set()
    for p in files("wpt-js/html/canvas/**/*.htm*", None, 256 * 1024) + files("wpt-js/html/canvas/**/*.js", None, 256 * 1024):
        for m in re.finditer(pattern, read(p)):
            found.add(m.group(2))
    return sorted(found)


def test_strings(name):
    """The string literals of a unit test of ours (the cases of its tables)."""
    text = (ROOT / "tests" / name).read_text()
    return [bytes(m.group(1), "utf-8").decode("unicode_escape") for m in re.finditer(r'"((?:[^"\\\n]|\\.)*)"', text)
            if not m.group(1).endswith(".h")]


def split_urls(strings):
    is_url = re.compile(r"^(https?|wss?|ftp|blob|data|about):")
    return [s for s in strings if is_url.match(s)], [s for s in strings if not is_url.match(s)]


def csp_inputs():
    """Two policies, a URL, a nonce and inline text a line each, from the policy tests' cases."""
    urls, rest = split_urls(test_strings("net/csp_test.cpp"))
    policies = [s for s in rest if re.match(r"^[A-Za-z-]+(-src|-uri|-action|-ancestors)\b", s)]
    sources = [s for s in rest if s not in policies and "\n" not in s and len(s) < 60]
    policies += ["script-src " + s for s in sources] + ["default-src " + s for s in sources]
    out = []
    for i in range(160):
        p1, p2 = rng.choice(policies), rng.choice(policies + [""])
        nonce = rng.choice(["", "q", "abc", "Ab+/9=", "n"])
        out.append("\n".join([p1, p2, rng.choice(urls), nonce, rng.choice(["alert(1)", "p {}", "x()", ""])]).encode())
    return out


def referrer_inputs():
    urls, values = split_urls(test_strings("net/referrer_test.cpp"))
    return ["\n".join([rng.choice(values), rng.choice(urls), rng.choice(urls)]).encode() for _ in range(80)]


def integrity_inputs():
    strings = test_strings("net/integrity_test.cpp")
    prefixes = [s for s in strings if len(s) < 20]
    digests = [s for s in strings if len(s) >= 20 and re.fullmatch(r"[A-Za-z0-9+/=_-]+", s)]
    out = []
    for _ in range(80):
        items = [rng.choice(prefixes) + rng.choice(digests + [""]) for _ in range(rng.randrange(1, 4))]
        out.append((" ".join(items) + "\n" + rng.choice(strings)).encode())
    return out


def prefixed(items, count):
    """Each item with a leading selector byte, cycling through `count` values."""
    return [bytes([i % count]) + it for i, it in enumerate(items)]


def targets():
    css = [s.encode() for s in css_strings()]
    blocks = [s.encode() for s in style_blocks()]
    values = [v.encode() for v in declaration_values()]
    html = pages()
    imgs = pngs()
    webp_lossy, webp_lossless = converted("webp"), converted("webp-lossless")
    jpg = [read(p) for p in files("**/*.jpg", 40, 24 * 1024)] + converted("jpg", 30)
    gif = [read(p) for p in files("**/*.gif")] + converted("gif")
    bmp = [read(p) for p in files("**/*.bmp")] + converted("bmp")
    ico = [read(p) for p in files("**/*.ico")] + converted("ico", 30)
    webp = [read(p) for p in files("**/*.webp")] + webp_lossy[:30] + webp_lossless[:30]
    body = samples()
    compressed = [b for b in (brotli(x) for x in body) if b]
    yield "calc_fuzz", [b"\x00\x00\x80\x41\x00\x00\xa0\x44" + v for v in values if b"(" not in v][:150] + [
        b"\x00\x00\x80\x41\x00\x00\xa0\x441px + 2em * 3 - 4%", b"\x00\x00\x80\x41\x00\x00\xa0\x44min(10vw, 5px) / 2"]
    yield "cascade_fuzz", [h.split(b"\n")[0].replace(b"\r", b"")[:4000] + b"\n" + s
                           for h, s in zip(html[:100], (blocks * 2)[:100])]
    yield "css_selector_fuzz", [s for s in (re.split(rb"\{", b)[0].strip() for b in blocks) if s] + [
        b"div > p:nth-child(2n+1)", b"a[href^='x' i]:not(.b, #c) ~ span", b":is(ul, ol) li:has(> b)"]
    yield "css_sheet_fuzz", css + blocks
    yield "easing_fuzz", [b"ease", b"linear(0, 0.25 75%, 1)", b"cubic-bezier(0.1, -0.6, 0.2, 0)", b"steps(4, jump-both)",
                          b"steps(1, start)", b"ease-in-out", b"linear(0 0%, 1 50% 100%)"]
    yield "serialize_fuzz", css
    yield "values_fuzz", prefixed(values, 256)
    yield "download_names_fuzz", download_names()
    yield "font_face_fuzz", fonts()
    yield "font_outline_fuzz", [bytes([0, 0, 0, 0, 0, i % 40, 1, 3]) + f for i, f in enumerate(fonts())]
    yield "font_woff_fuzz", [bytes([1 if w[:4] == b"wOF2" else 0]) + w for w in woffs()]
    yield "html_document_fuzz", html
    yield "html_fragment_fuzz", prefixed(html, 20)
    yield "xml_fuzz", svgs() + [read(p) for p in files("wpt-reftests/**/*.xht", 60)]
    yield "image_bmp_fuzz", bmp
    yield "image_brotli_fuzz", [bytes([200]) + b for b in compressed]
    yield "image_deflate_fuzz", [bytes([rng.randrange(256)]) + b[:16000] for b in body]
    yield "image_gif_fuzz", gif
    yield "image_ico_fuzz", ico
    yield "image_inflate_fuzz", [bytes([rng.randrange(1, 9)]) + zlib.compress(b, rng.randrange(10)) for b in body]
    yield "image_inflate_stream_fuzz", [bytes([rng.randrange(256), rng.randrange(256)]) + raw_deflate(b[:16000], rng.randrange(10))
                                        for b in body]
    yield "image_jpeg_fuzz", jpg
    yield "image_png_fuzz", imgs
    yield "image_webp_fuzz", webp
    yield "image_webp_lossless_fuzz", [c for c in (webp_chunk(w, b"VP8L") for w in webp_lossless) if c]
    yield "image_webp_vp8_fuzz", [c for c in (webp_chunk(w, b"VP8 ") for w in webp_lossy) if c]
    yield "media_mp4_fuzz", media_clips("mp4")
    yield "media_webm_fuzz", media_clips("webm")
    yield "js_import_scan_fuzz", texts(120) + [b'{"imports": {"a/": "./lib/"}}\0import x from "a/b.js"; export * from "./c.js";']
    yield "js_markup_natives_fuzz", [bytes([rng.randrange(256), rng.randrange(40)]) + h[:6000] for h in html]
    yield "js_storage_file_fuzz", storage_texts()
    yield "js_tree_natives_fuzz", [bytes(rng.randrange(256) for _ in range(rng.randrange(8, 400))) for _ in range(60)]
    yield "net_altsvc_fuzz", alt_svcs()
    yield "cookie_fuzz", cookies()
    yield "net_csp_fuzz", csp_inputs()
    yield "net_referrer_fuzz", referrer_inputs()
    yield "net_integrity_fuzz", integrity_inputs()
    yield "net_decode_fuzz", ([b"\x00" + zlib.compress(b)[:0] + gzip_bytes(b) for b in body[:40]] +
                              [b"\x01" + zlib.compress(b) for b in body[:40]] + [b"\x02" + c for c in compressed[:40]])
    yield "net_http1_fuzz", http_responses()
    yield "url_fuzz", urls()
    yield "path_data_fuzz", path_data()
    yield "canvas_path_data_fuzz", path_data()
    yield "svg_css_fuzz", blocks
    yield "svg_document_fuzz", svgs()
    yield "svg_render_fuzz", prefixed(svgs(), 96)
    yield "svg_text_fuzz", svg_text_bodies()
    yield "canvas_font_fuzz", canvas_strings(rb"\.font\s*=\s*(['\"])(.*?)\1") + [
        b"italic small-caps bold 12px/14px 'My Font', serif", b"normal normal 300 1.5e1PX  Times   New Roman",
        b"larger cursive", b"0 a", b"+700 150% \"x y\",z"]
    yield "canvas_calls_fuzz", [bytes(rng.randrange(256) for _ in range(rng.randrange(16, 600))) for _ in range(60)]
    yield "canvas_color_fuzz", canvas_strings(rb"(?:fillStyle|strokeStyle|shadowColor)\s*=\s*(['\"])(.*?)\1") + [
        b"rgba(255, 0, 0, 0.5)", b"#abc8", b"hsl(120deg 50% 50% / 25%)", b"  transparent ", b"currentcolor"]
    # Read plans for the media read-ahead: a source's shape, then reads (an
    # own generator, so the seeds of the targets above stay as they were).
    plans = random.Random(7)
    yield "media_fetcher_fuzz", [bytes([k % 4, k % 2] + [plans.randrange(256) for _ in range(3 * (1 + k))])
                                 for k in range(24)]
    # WebGL call sequences: the flags byte (bit 0 WebGL 2, bit 7 a second
    # context), the canvas size, an odd byte for the drawable set-up and
    # the version of its shaders, then the calls.
    calls = random.Random(11)
    yield "js_webgl_calls_fuzz", [bytes([calls.randrange(256) | (k & 1), 1 + calls.randrange(47), 1 + calls.randrange(47),
                                         1 + 2 * calls.randrange(128), calls.randrange(256)] +
                                        [calls.randrange(256) for _ in range(calls.randrange(16, 400))]) for k in range(40)]
    # Pages for reader mode and the Markdown export (the selector byte's bit 0
    # leaves some elements unrendered), with one long article among them.
    reader = random.Random(13)
    story = " ".join(["Lorem ipsum dolor sit amet, consectetur adipiscing elit."] * 6)
    article = ("<!doctype html><title>Story - Site</title><nav><a href=/>Home</a></nav><article class=post>"
               "<h1>A long headline here</h1>" +
               "".join(f"<p>{story} <a href='/x{i}'>link</a> <img src='a{i}.png' srcset='b.png 2x' alt=pic>"
                       f"<b>bold</b></p>" for i in range(4)) +
               f"<table><tr><td>{story}</td></tr></table><ul><li>{story}</li></ul>"
               "<pre><code class=language-js>let x = 1;</code></pre></article><footer>f</footer>").encode()
    yield "reader_article_fuzz", [bytes([reader.randrange(256)]) + h for h in html[:80]] + [b"\x00" + article,
                                                                                          b"\x01" + article]
    # Served fonts behind twelve bytes of style and variation choices.
    styles = random.Random(17)
    yield "text_webfont_fuzz", [bytes(styles.randrange(256) for _ in range(12)) + f
                                for f in fonts()[:20] + woffs()[:20]]
    # The key importer's seeds, each key followed by a random signature or
    # ciphertext of 0, 64 or 256 bytes.
    uses = random.Random(19)
    keys = sorted((OUT / "crypto_der_import_fuzz").glob("*"))
    yield "crypto_key_use_fuzz", [bytes([k[0] % 12]) + len(k[1:]).to_bytes(2, "big") + k[1:] +
                                  bytes(uses.randrange(256) for _ in range(uses.choice([0, 64, 256])))
                                  for k in (read(p) for p in keys) if k]


def media_clips(kind):
    """Tiny clips made by the ffmpeg tool: fragmented MP4 (H.264/AAC) or WebM
    (VP9/Opus, and a VP8 one with small clusters), each behind the two bytes
    that choose the append size of the parser fuzz targets."""
    video = ["-f", "lavfi", "-i", "testsrc2=size=32x24:rate=10:duration=0.5"]
    audio = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=0.5"]
    if kind == "mp4":
        commands = [video + audio + ["-c:v", "libx264", "-g", "3", "-c:a", "aac", "-b:a", "8k", "-movflags",
                                     "frag_keyframe+empty_moov+default_base_moof", "-f", "mp4"]]
    else:
        commands = [video + audio + ["-c:v", "libvpx-vp9", "-deadline", "realtime", "-g", "3", "-c:a", "libopus",
                                     "-b:a", "6k", "-f", "webm"],
                    video + ["-c:v", "libvpx", "-g", "2", "-live", "1", "-cluster_size_limit", "2000", "-f", "webm"]]
    out = []
    with tempfile.TemporaryDirectory() as tmp:
        for i, args in enumerate(commands):
            path = os.path.join(tmp, f"clip{i}")
            if subprocess.run(["ffmpeg", "-v", "error", "-y"] + args + [path]).returncode != 0:
                continue
            data = Path(path).read_bytes()
            out += [prefix + data for prefix in (b"\xff\xff", b"\x00\x10", b"\x01\x00")]
    return out


def gzip_bytes(b):
    c = zlib.compressobj(6, zlib.DEFLATED, 31)
    return c.compress(b) + c.flush()


def made_here(path):
    """A seed this script wrote: a file named by the SHA-1 of its bytes."""
    return (path.is_file() and re.fullmatch(r"[0-9a-f]{40}", path.name) is not None and
            hashlib.sha1(path.read_bytes()).hexdigest() == path.name)


def main():
    wanted = set(sys.argv[1:])
    for name, seeds in targets():
        if wanted and name not in wanted:
            continue
        seeds = [s[:MAX_BYTES] for s in seeds if s]
        unique = {hashlib.sha1(s).hexdigest(): s for s in seeds}
        chosen = sorted(unique.items())[:MAX_FILES]
        folder = OUT / name
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.iterdir():
            if made_here(old):
                old.unlink()
        kept = sum(1 for _ in folder.iterdir())
        for digest, s in chosen:
            (folder / digest).write_bytes(s)
        print(f"{name}: {len(chosen)} seeds, {sum(len(s) for _, s in chosen) // 1024} KiB, {kept} kept")


if __name__ == "__main__":
    main()
