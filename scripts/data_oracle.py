#!/usr/bin/python3
"""Compares the realm's URLSearchParams, TextDecoder (streaming), Blob and
Headers with Node.js (Debian's nodejs) over generated inputs.

Hand-run after a build:  python3 scripts/data_oracle.py [build/larkspan]
The same script runs in a headless page and in node; each area prints its
match rate and the first differences. SEED and COUNT pick the inputs.

The inputs stay inside what the realm means to support:
- TextDecoder knows UTF-8, UTF-16LE/BE and windows-1252 (with its aliases);
  other labels throw a RangeError where node decodes them.
- Blob types are taken as given (lower-cased, not validated) and the
  "endings" option is not applied, so types are printable ASCII and endings
  stay transparent here.
- Headers does not validate names and values (the request builder drops bad
  ones when a request is made), so names are tokens and values clean; its
  iteration gives set-cookie once with the values joined (getSetCookie keeps
  them apart): such differences are counted apart.
Node's URLSearchParams mangles malformed percent-escapes followed by
non-ASCII text ("a%E2%82\u00e9" loses the "\u00e9"); where ours and node
differ, a third reading of the URL standard's form-urlencoded parser and
serializer (below) says which one departs from it.
"""
import json
import os
import random
import subprocess
import sys
import tempfile

LARKSPAN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "larkspan")
SEED = int(os.environ.get("SEED", "1"))
COUNT = int(os.environ.get("COUNT", "400"))
MARK = "ORACLE "

# Each area is a function of one case answering a JSON-able value (or a
# promise of one). Both runtimes run exactly this text.
AREAS = {
    "URLSearchParams": """c => {
        const p = new URLSearchParams(c.query);
        const seen = [...p];
        for (const [k, v] of c.appends) p.append(k, v);
        if (c.del) p.delete(c.del);
        if (c.sort) p.sort();
        return { seen, out: p.toString(), size: p.size, get: p.get(c.probe), all: p.getAll(c.probe),
                 has: p.has(c.probe) };
    }""",
    "TextDecoder": """c => {
        const bytes = Uint8Array.from(c.bytes);
        let d;
        try { d = new TextDecoder(c.label, { fatal: c.fatal, ignoreBOM: c.ignoreBOM }); }
        catch (e) { return "RangeError"; }
        let out = "";
        try {
            let at = 0;
            for (const cut of c.cuts) { out += d.decode(bytes.subarray(at, cut), { stream: true }); at = cut; }
            out += d.decode(bytes.subarray(at));
        } catch (e) { return "TypeError " + d.encoding; }
        return [d.encoding, [...out].map(ch => ch.codePointAt(0))];
    }""",
    "Blob": """async c => {
        const parts = c.parts.map(p => typeof p === "string" ? p : Uint8Array.from(p));
        const b = new Blob(parts, { type: c.type, endings: c.endings });
        const s = c.slice ? b.slice(...c.slice) : b;
        const bytes = [...new Uint8Array(await s.arrayBuffer())];
        return { size: b.size, type: b.type, ssize: s.size, stype: s.type, bytes, text: await s.text() };
    }""",
    "Headers": """c => {
        const h = new Headers();
        const log = [];
        for (const [op, k, v] of c.ops) {
            try {
                if (op === "append") h.append(k, v);
                else if (op === "set") h.set(k, v);
                else if (op === "delete") h.delete(k);
                else log.push([op, k, op === "get" ? h.get(k) : h.has(k)]);
            } catch (e) { log.push(["throw", op, e.name]); }
        }
        return { log, list: [...h], cookies: h.getSetCookie() };
    }""",
}

RUNNER = """
const AREAS = %s;
const CASES = %s;
(async () => {
  for (const [name, body] of Object.entries(AREAS)) {
    const f = (0, eval)("(" + body + ")");
    const out = [];
    for (const c of CASES[name]) {
      let r;
      try { r = await f(c); } catch (e) { r = "ERR " + (e && e.name); }
      out.push(JSON.stringify(r));
    }
    console.log("%%s", "%s" + name + "\\u0001" + out.join("\\u0001"));
  }
})();
"""


def pick(rng, seq):
    return seq[rng.randrange(len(seq))]


def text(rng, alphabet, most=8):
    return "".join(pick(rng, alphabet) for _ in range(rng.randrange(most + 1)))


QUERY_BITS = ["a", "b", "=", "&", "+", "%", "%2", "%20", "%3D", "%26", "%zz", "%C3%A9", "%E2%82", "é", "€",
              "\U0001F600", " ", "?", "#", "\ud800", "%F0%9F%98%80", "x", "&&", "=="]
NAME_BITS = ["a", "b", "é", " ", "+", "&", "=", "%", "\U0001F600", "\u0000", "~", "*"]


def search_params_cases(rng):
    out = []
    for _ in range(COUNT):
        out.append({"query": text(rng, QUERY_BITS, 10),
                    "appends": [[text(rng, NAME_BITS, 3), text(rng, NAME_BITS, 3)] for _ in range(rng.randrange(3))],
                    "del": pick(rng, ["", "a", "b", None]), "sort": rng.random() < 0.5,
                    "probe": pick(rng, ["a", "b", "", "é", "a b"])})
    return out


UTF8_PIECES = [[0x41], [0x7F], [0xC3, 0xA9], [0xE2, 0x82, 0xAC], [0xF0, 0x9F, 0x98, 0x80], [0xEF, 0xBB, 0xBF],
               [0x80], [0xC0, 0x80], [0xE0, 0x80, 0x80], [0xED, 0xA0, 0x80], [0xF4, 0x90, 0x80, 0x80], [0xFF],
               [0xC3], [0xE2, 0x82], [0xF0, 0x9F, 0x98], [0x00]]
LABELS = ["utf-8", "UTF8", " unicode-1-1-utf-8 ", "utf-16le", "utf-16be", "utf-16", "windows-1252", "latin1",
          "ascii", "ISO-8859-1", "cp1252", "bogus", "utf-7"]


def decoder_cases(rng):
    out = []
    for _ in range(COUNT):
        label = pick(rng, LABELS) if rng.random() < 0.4 else "utf-8"
        if label == "utf-8" or rng.random() < 0.3:
            data = [b for _ in range(rng.randrange(12)) for b in pick(rng, UTF8_PIECES)]
        else:
            data = [rng.randrange(256) for _ in range(rng.randrange(24))]
        cuts = sorted(rng.randrange(len(data) + 1) for _ in range(rng.randrange(4)))
        fatal = rng.random() < 0.3 and label.strip().lower() in ("utf-8", "utf8", "unicode-1-1-utf-8")
        out.append({"label": label, "bytes": data, "cuts": cuts, "fatal": fatal,
                    "ignoreBOM": rng.random() < 0.3})
    return out


def blob_cases(rng):
    out = []
    for _ in range(COUNT):
        parts = []
        for _ in range(rng.randrange(4)):
            if rng.random() < 0.5:
                parts.append(text(rng, ["a", "\n", "\r", "\r\n", "é", "\U0001F600", "\ud800", "z"], 6))
            else:
                parts.append([rng.randrange(256) for _ in range(rng.randrange(6))])
        slice_args = None
        if rng.random() < 0.7:
            slice_args = [rng.randrange(-12, 12) for _ in range(rng.randrange(3))]
            if len(slice_args) == 2 and rng.random() < 0.5:
                slice_args.append(pick(rng, ["", "Text/Plain", "text/html;charset=utf-8", "X"]))
        out.append({"parts": parts, "type": pick(rng, ["", "TEXT/html", "image/PNG", "a/b; q=1"]),
                    "endings": "transparent", "slice": slice_args})
    return out


HEADER_NAMES = ["Content-Type", "content-type", "X-A", "x-a", "set-cookie", "Set-Cookie", "accept", "x-b", "A",
                "a", "B", "x-~!#$%&'*+.^_`|"]
HEADER_VALUES = ["1", " two ", "a, b", "", "\t3\t", "\u00e9", "v=1; Path=/", "x y", "\u00ff"]


def headers_cases(rng):
    out = []
    for _ in range(COUNT):
        ops = []
        for _ in range(rng.randrange(1, 8)):
            op = pick(rng, ["append", "append", "set", "delete", "get", "has"])
            ops.append([op, pick(rng, HEADER_NAMES), pick(rng, HEADER_VALUES)])
        out.append({"ops": ops})
    return out


def usv(text):
    return "".join("\ufffd" if 0xD800 <= ord(ch) <= 0xDFFF else ch for ch in text)


def percent_decode(data):
    out, i = bytearray(), 0
    while i < len(data):
        if data[i] == 0x25 and i + 2 < len(data) + 0 and all(chr(x) in "0123456789abcdefABCDEF" for x in data[i + 1:i + 3]) \
                and len(data[i + 1:i + 3]) == 2:
            out.append(int(data[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(data[i])
            i += 1
    return bytes(out)


def form_parse(query):
    data = usv(query).encode()
    if data.startswith(b"?"):
        data = data[1:]
    pairs = []
    for piece in data.split(b"&"):
        if piece:
            name, _, value = piece.partition(b"=")
            pairs.append([percent_decode(x.replace(b"+", b" ")).decode("utf-8", "replace") for x in (name, value)])
    return pairs


def form_serialize(pairs):
    def encode(text):
        out = []
        for byte in usv(text).encode():
            ch = chr(byte)
            out.append("+" if ch == " " else ch if ch.isascii() and (ch.isalnum() or ch in "*-._") else "%%%02X" % byte)
        return "".join(out)
    return "&".join(encode(name) + "=" + encode(value) for name, value in pairs)


def search_params_reading(c):
    """The URL standard's form-urlencoded reading of one URLSearchParams case."""
    pairs = form_parse(c["query"])
    seen = [list(p) for p in pairs]
    pairs += [[usv(k), usv(v)] for k, v in c["appends"]]
    if c["del"]:
        pairs = [p for p in pairs if p[0] != c["del"]]
    if c["sort"]:
        pairs.sort(key=lambda p: p[0].encode("utf-16-be"))
    values = [v for k, v in pairs if k == c["probe"]]
    return {"seen": seen, "out": form_serialize(pairs), "size": len(pairs), "get": values[0] if values else None,
            "all": values, "has": bool(values)}


C1_KEPT = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def decoder_reading(c):
    """The Encoding standard's windows-1252 decode of a case whose label names it."""
    if c["label"].strip().lower() not in ("windows-1252", "latin1", "ascii", "iso-8859-1", "cp1252"):
        return None
    text = "".join(chr(b) if b in C1_KEPT else bytes([b]).decode("cp1252") for b in c["bytes"])
    return ["windows-1252", [ord(ch) for ch in text]]


def headers_combined(result):
    """Node's Headers result with its set-cookie entries joined into one, the
    way the realm's iteration gives them."""
    cookies = [v for k, v in result["list"] if k == "set-cookie"]
    rest = [[k, v] for k, v in result["list"] if k != "set-cookie"]
    if cookies:
        rest.append(["set-cookie", ", ".join(cookies)])
        rest.sort(key=lambda p: p[0])
    return dict(result, list=rest)


def script(cases):
    return RUNNER % (json.dumps(AREAS), json.dumps(cases), MARK)


def results(lines):
    out = {}
    for line in lines:
        at = line.find(MARK)
        if at >= 0:
            name, *values = line[at + len(MARK):].split("\u0001")
            out[name] = values
    return out


def run_larkspan(program):
    with tempfile.NamedTemporaryFile("w", suffix=".html", delete=False, encoding="utf-8") as page:
        page.write("<meta charset=utf-8><script>" + program.replace("</", "<\\/") + "</script>")
    try:
        err = subprocess.run([LARKSPAN, "--headless", "--console", page.name],
                             capture_output=True, text=True, timeout=600, errors="surrogateescape").stderr
    finally:
        os.unlink(page.name)
    return results(err.splitlines())


def run_node(program):
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False, encoding="utf-8") as source:
        source.write(program)
    try:
        out = subprocess.run(["node", source.name], capture_output=True, text=True, timeout=600,
                             errors="surrogateescape").stdout
    finally:
        os.unlink(source.name)
    return results(out.splitlines())


def main():
    sys.stdout.reconfigure(errors="backslashreplace")
    rng = random.Random(SEED)
    cases = {"URLSearchParams": search_params_cases(rng), "TextDecoder": decoder_cases(rng),
             "Blob": blob_cases(rng), "Headers": headers_cases(rng)}
    program = script(cases)
    ours, theirs = run_larkspan(program), run_node(program)
    failed = False
    for name, area_cases in cases.items():
        a, b = ours.get(name, []), theirs.get(name, [])
        if len(a) != len(area_cases) or len(b) != len(area_cases):
            print("%s: no complete result (ours %d, node %d of %d)" % (name, len(a), len(b), len(area_cases)))
            failed = True
            continue
        a, b = [json.loads(x) for x in a], [json.loads(y) for y in b]
        same = sum(1 for x, y in zip(a, b) if x == y)
        print("%s: %d of %d match (%.1f%%)" % (name, same, len(area_cases), 100.0 * same / len(area_cases)))
        shown, node_departs, by_design = 0, 0, 0
        for c, x, y in zip(area_cases, a, b):
            if x == y:
                continue
            if (name == "URLSearchParams" and x == search_params_reading(c)) or \
                    (name == "TextDecoder" and x == decoder_reading(c)):
                node_departs += 1
                continue
            if name == "Headers" and x == headers_combined(y):
                by_design += 1
                continue
            failed = True
            if shown < int(os.environ.get("SHOW", "5")):
                print("   case %s\n     ours %s\n     node %s" % (json.dumps(c), json.dumps(x), json.dumps(y)))
                shown += 1
        if node_departs:
            print("   %d differences where ours follows the standard's reading and node does not" % node_departs)
        if by_design:
            print("   %d differences by design: iteration joins set-cookie values into one entry" % by_design)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
