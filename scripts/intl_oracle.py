#!/usr/bin/python3
"""Compares the realm's Intl object with ICU (python3-icu), the zone files
(tzdata through zoneinfo) and the Unicode break tests (unicode-data).

Hand-run after a build:  /usr/bin/python3 scripts/intl_oracle.py [build/larkspan]
Each area prints its match rate and the first differences. The cases run in
a headless page's script; their results come back on the console.
"""
import datetime
import json
import os
import subprocess
import sys
import tempfile
import zoneinfo

import icu

LARKSPAN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "larkspan")
LOCALES = ["en-US", "en-GB", "en-IN", "en-CA", "en-AU", "de-DE", "fr-FR", "es-ES", "it-IT", "pt-BR", "nl-NL",
           "ja-JP", "zh-CN", "ko-KR", "hi-IN"]
VALUES = [0, 1, -1, 0.5, 1.5, 2.5, -0.125, 7, 12, 999, 1000, 1234, 12345, 123456.789, 999999, 1234567.891, 1e9,
          -98765.4321, 0.000123, 1e15, 3.14159, 100, 250000]


def run_js(script):
    """Runs a script in a headless page; answers its console lines."""
    with tempfile.NamedTemporaryFile("w", suffix=".html", delete=False, encoding="utf-8") as page:
        page.write("<meta charset=utf-8><script>" + script.replace("</", "<\\/") + "</script>")
    try:
        out = subprocess.run([LARKSPAN, "--headless", "--console", page.name],
                             capture_output=True, text=True, timeout=600).stderr
    finally:
        os.unlink(page.name)
    lines = []
    for line in out.splitlines():
        if line.startswith("console Info: "):
            lines.append(line[len("console Info: "):])
    return lines


def js_cases(cases, body):
    """A script mapping each case (JSON) through body to one console line."""
    return ("const cases = %s; const out = []; for (const c of cases) { let r; try { r = (%s)(c); } "
            "catch (e) { r = 'ERR ' + e.message; } out.push(JSON.stringify(r)); } "
            "console.log(out.join('\\u0001'));" % (json.dumps(cases), body))


def compare(name, cases, ours, theirs, show=int(os.environ.get("SHOW", "8"))):
    same = sum(1 for a, b in zip(ours, theirs) if a == b)
    print("%s: %d of %d match (%.1f%%)" % (name, same, len(cases), 100.0 * same / max(1, len(cases))))
    shown = 0
    for c, a, b in zip(cases, ours, theirs):
        if a != b and shown < show:
            print("   case %s: ours %r, ICU %r" % (json.dumps(c, ensure_ascii=False), a, b))
            shown += 1


def evaluate(cases, body):
    lines = run_js(js_cases(cases, body))
    if not lines:
        return [None] * len(cases)
    return [json.loads(x) for x in lines[-1].split("\u0001")]


def norm(text):
    # ICU 72 writes U+202F before day periods; the system's patterns use a blank.
    return text.replace("\u202f", " ")


NUMBER_OPTIONS = [
    ({}, ".###"),
    ({"style": "percent"}, "percent scale/100 precision-integer"),
    ({"style": "currency", "currency": "USD"}, "currency/USD"),
    ({"style": "currency", "currency": "EUR"}, "currency/EUR"),
    ({"style": "currency", "currency": "JPY"}, "currency/JPY"),
    ({"style": "currency", "currency": "USD", "currencySign": "accounting"}, "currency/USD sign-accounting"),
    ({"notation": "compact"}, "compact-short"),
    ({"notation": "compact", "compactDisplay": "long"}, "compact-long"),
    ({"notation": "scientific"}, "scientific .###"),
    ({"maximumSignificantDigits": 3}, "@##"),
    ({"minimumFractionDigits": 2, "maximumFractionDigits": 2}, ".00"),
    ({"style": "unit", "unit": "kilometer"}, "unit/kilometer .###"),
]


def numbers():
    cases, theirs = [], []
    for loc in LOCALES:
        for opts, skeleton in NUMBER_OPTIONS:
            f = icu.NumberFormatter.forSkeleton(skeleton + " rounding-mode-half-up").locale(
                icu.Locale(loc.replace("-", "_")))
            for v in VALUES:
                cases.append([loc, opts, v])
                theirs.append(str(f.formatDouble(v)))
    ours = evaluate(cases, "c => new Intl.NumberFormat(c[0], c[1]).format(c[2])")
    compare("numbers", cases, ours, theirs)


DATE_FIELDS = [
    {"year": "numeric", "month": "numeric", "day": "numeric"},
    {"year": "numeric", "month": "short", "day": "numeric"},
    {"year": "numeric", "month": "long", "day": "numeric", "weekday": "long"},
    {"month": "long", "day": "numeric"},
    {"year": "numeric", "month": "long"},
    {"hour": "numeric", "minute": "2-digit"},
    {"hour": "numeric", "minute": "2-digit", "second": "2-digit"},
    {"year": "numeric", "month": "numeric", "day": "numeric", "hour": "numeric", "minute": "2-digit"},
    {"weekday": "short", "hour": "numeric"},
]


def skeleton_of(opts):
    s = ""
    s += {"long": "EEEE", "short": "EEE"}.get(opts.get("weekday"), "")
    s += "y" if "year" in opts else ""
    s += {"numeric": "M", "short": "MMM", "long": "MMMM"}.get(opts.get("month"), "")
    s += "d" if "day" in opts else ""
    s += "j" if "hour" in opts else ""
    s += "mm" if "minute" in opts else ""
    s += "ss" if "second" in opts else ""
    return s


def dates():
    stamps = [datetime.datetime(2026, 12, 13, 4, 11, 14), datetime.datetime(2025, 1, 1, 0, 0, 0),
              datetime.datetime(1999, 7, 4, 12, 30, 5), datetime.datetime(2030, 3, 9, 18, 45, 59)]
    cases, theirs = [], []
    utc = icu.TimeZone.createTimeZone("UTC")
    for loc in LOCALES:
        l = icu.Locale(loc.replace("-", "_"))
        gen = icu.DateTimePatternGenerator.createInstance(l)
        for opts in DATE_FIELDS:
            f = icu.SimpleDateFormat(gen.getBestPattern(skeleton_of(opts)), l)
            f.setTimeZone(utc)
            for st in stamps:
                t = st.replace(tzinfo=datetime.timezone.utc).timestamp()
                cases.append([loc, dict(opts, timeZone="UTC"), t * 1000])
                theirs.append(norm(f.format(t)))
        for style in ("full", "long", "medium", "short"):
            k = {"full": icu.DateFormat.kFull, "long": icu.DateFormat.kLong, "medium": icu.DateFormat.kMedium,
                 "short": icu.DateFormat.kShort}[style]
            f = icu.DateFormat.createDateInstance(k, l)
            f.setTimeZone(utc)
            for st in stamps:
                t = st.replace(tzinfo=datetime.timezone.utc).timestamp()
                cases.append([loc, {"dateStyle": style, "timeZone": "UTC"}, t * 1000])
                theirs.append(norm(f.format(t)))
    ours = evaluate(cases, "c => new Intl.DateTimeFormat(c[0], c[1]).format(c[2])")
    compare("dates", cases, ours, theirs)


def plurals():
    nums = [0, 1, 2, 3, 4, 5, 11, 12, 21, 22, 101, 111, 1000000, 0.5, 1.5, 2.5]
    cases, theirs = [], []
    for lang in ["en", "de", "fr", "es", "it", "pt", "nl", "ja", "zh", "ko", "hi", "ru", "pl", "uk"]:
        # python3-icu gives the cardinal rules only.
        r = icu.PluralRules.forLocale(icu.Locale(lang))
        for n in nums:
            cases.append([lang, "cardinal", n])
            theirs.append(r.select(n))
    ours = evaluate(cases, "c => new Intl.PluralRules(c[0], {type: c[1]}).select(c[2])")
    compare("plural categories", cases, ours, theirs)


def collation():
    words = ["a", "A", "b", "B", "\u00e1", "\u00c1", "ab", "Ab", "a b", "a-b", "a_b", "abc", "ABC", "Stra\u00dfe",
             "Strasse", "strasse", "\u00e9clair", "eclair", "Eclair", "zebra", "Zebra", "10", "9", "1", "01", "item2",
             "item10", "co-op", "coop", "Co-op", "r\u00e9sum\u00e9", "resume", "Resume", "na\u00efve", "naive",
             "\u00e6on", "aeon", "\u00f8re", "ore", "$5", "5$", "#tag", "@home", "hello world", "helloworld",
             "caf\u00e9", "cafe", "Caf\u00e9", "\u00fcber", "uber", "Uber", "z", "\u017e", "x1", "x01", "x001"]
    cases, theirs = [], []
    c = icu.Collator.createInstance(icu.Locale("en_US"))
    for a in words:
        for b in words:
            cases.append([a, b])
            r = c.compare(a, b)
            theirs.append((r > 0) - (r < 0))
    ours = evaluate(cases, "c => Math.sign(c[0].localeCompare(c[1], 'en'))")
    compare("collation order (pairs)", cases, ours, theirs)


def break_tests(name, granularity):
    path = "/usr/share/unicode/auxiliary/%sBreakTest.txt" % name
    cases, theirs = [], []
    for line in open(path):
        line = line.split("#")[0].strip()
        if not line:
            continue
        text, bounds, pos = "", [], 0
        for tok in line.split():
            if tok == "\u00f7":
                bounds.append(len(text.encode("utf-16-le")) // 2)
            elif tok != "\u00d7":
                text += chr(int(tok, 16))
        cases.append([text, granularity])
        theirs.append(bounds[1:-1] if len(bounds) > 1 else [])
    ours = evaluate(cases, "c => { const b = []; for (const s of new Intl.Segmenter('en', {granularity: c[1]})"
                           ".segment(c[0])) if (s.index) b.push(s.index); return b; }")
    compare("%s break tests (Unicode, simplified on purpose for words and sentences)" % name.lower(), cases, ours,
            theirs, show=4)


def zones():
    names = run_js("console.log(Intl.supportedValuesOf('timeZone').join(' '))")[-1].split()
    instants = [datetime.datetime(y, m, 15, 12, tzinfo=datetime.timezone.utc) for y in range(2020, 2031)
                for m in range(1, 13)]
    cases, theirs = [], []
    for z in names:
        try:
            zi = zoneinfo.ZoneInfo(z)
        except Exception:
            continue
        for t in instants:
            cases.append([z, t.timestamp() * 1000])
            theirs.append(int(t.astimezone(zi).utcoffset().total_seconds() // 60))
    ours = evaluate(cases, "c => { const p = new Intl.DateTimeFormat('en', {timeZone: c[0], timeZoneName: "
                           "'longOffset'}).formatToParts(c[1]).find(x => x.type === 'timeZoneName').value; "
                           "const m = /GMT([+-])(\\d\\d):(\\d\\d)/.exec(p); "
                           "return m ? (m[1] === '-' ? -1 : 1) * (m[2] * 60 + +m[3]) : 0; }")
    compare("zone offsets 2020-2030 (one current rule per zone)", cases, ours, theirs)


def zone_names():
    names = run_js("console.log(Intl.supportedValuesOf('timeZone').join(' '))")[-1].split()
    styles = {"short": "z", "long": "zzzz", "shortOffset": "O", "longOffset": "OOOO", "shortGeneric": "v",
              "longGeneric": "vvvv"}
    cases, theirs = [], []
    for loc in ("en-US", "en-GB", "de-DE"):
        for z in names:
            for t in (datetime.datetime(2026, 1, 15, 12), datetime.datetime(2026, 7, 15, 12)):
                stamp = t.replace(tzinfo=datetime.timezone.utc).timestamp()
                for style, letters in styles.items():
                    f = icu.SimpleDateFormat(letters, icu.Locale(loc.replace("-", "_")))
                    f.setTimeZone(icu.TimeZone.createTimeZone(z))
                    cases.append([loc, z, style, stamp * 1000])
                    theirs.append(f.format(stamp))
    ours = evaluate(cases, "c => new Intl.DateTimeFormat(c[0], {timeZone: c[1], timeZoneName: c[2]})"
                           ".formatToParts(c[3]).find(x => x.type === 'timeZoneName').value")
    compare("zone names (en-US, en-GB, de-DE; six styles)", cases, ours, theirs)


if __name__ == "__main__":
    numbers()
    dates()
    plurals()
    collation()
    break_tests("Grapheme", "grapheme")
    break_tests("Word", "word")
    break_tests("Sentence", "sentence")
    zones()
    zone_names()
