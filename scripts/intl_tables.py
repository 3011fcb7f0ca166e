#!/usr/bin/python3
"""Writes the locale and time-zone tables of the Intl module
(lib/js/modules/intl/52-intl-data.js) from CLDR data as Debian's ICU
ships it (python3-icu) and from the IANA zone files (tzdata).

Run by hand when the tables need refreshing; the build never runs it and
the program never links ICU:  /usr/bin/python3 scripts/intl_tables.py
"""
import datetime
import json
import os
import re
import sys
import unicodedata

import icu

import icu_resources

OUT = os.path.join(os.path.dirname(__file__), "..", "lib", "js", "modules", "intl", "52-intl-data.js")
LOCALES = ["en-US", "en-GB", "en-IN", "en-CA", "en-AU", "de-DE", "fr-FR", "es-ES", "it-IT", "pt-BR", "nl-NL",
           "ja-JP", "zh-CN", "ko-KR", "hi-IN", "ar", "ar-EG", "he-IL", "fa-IR", "ru-RU", "uk-UA", "pl-PL", "cs-CZ",
           "sk-SK", "sv-SE", "da-DK", "nb-NO", "fi-FI", "tr-TR", "el-GR", "hu-HU", "ro-RO", "bg-BG", "hr-HR", "sr-RS",
           "sl-SI", "lt-LT", "lv-LV", "et-EE", "vi-VN", "th-TH", "id-ID", "ms-MY", "zh-TW", "bn-BD", "ta-IN", "te-IN",
           "mr-IN", "ur-PK", "fil-PH", "sw-TZ", "ca-ES", "de-CH", "de-AT", "fr-CH", "fr-CA", "fr-BE", "pt-PT", "es-MX",
           "es-US", "es-AR", "it-CH", "nl-BE", "zh-HK"]
# The ICU locale a record is written from where it is not the tag itself:
# Arabic without a region writes Latin digits, as browsers do.
ICU_IDS = {"ar": "ar@numbers=latn"}
# Regional records hold what differs from the record of their language.
REGIONAL = {"en-GB": "en-US", "en-IN": "en-US", "en-CA": "en-US", "en-AU": "en-US", "ar-EG": "ar", "de-CH": "de-DE",
            "de-AT": "de-DE", "fr-CH": "fr-FR", "fr-CA": "fr-FR", "fr-BE": "fr-FR", "pt-PT": "pt-BR", "es-MX": "es-ES",
            "es-US": "es-ES", "es-AR": "es-ES", "it-CH": "it-IT", "nl-BE": "nl-NL", "zh-HK": "zh-TW"}
DATE_KEYS = ["d", "n", "nd", "s", "sd", "l", "ld", "y", "yd", "yn", "ynd", "ys", "ysd", "yl", "yld", "E", "Ed", "En",
             "End", "Es", "Esd", "El", "Eld", "Ey", "Eyd", "Eyn", "Eynd", "Eys", "Eysd", "Eyl", "Eyld"]
TIME_KEYS = [("h12h", "h"), ("h12hm", "hm"), ("h12hms", "hms"), ("h23h", "H"), ("h23hm", "Hm"), ("h23hms", "Hms"),
             ("m", "m"), ("s", "s"), ("ms", "ms")]
CURRENCIES = ["USD", "EUR", "GBP", "JPY", "INR", "CAD", "AUD", "CHF", "CNY", "KRW", "BRL", "MXN", "HKD", "NZD", "SGD",
              "SEK", "NOK", "DKK", "PLN", "CZK", "HUF", "RUB", "TRY", "ZAR", "ILS", "AED", "SAR", "THB", "IDR", "PHP",
              "VND", "TWD", "ARS", "CLP", "COP", "NGN", "EGP", "PKR", "BDT", "UAH", "MYR", "KWD", "BHD", "BTC"]
ENGLISH_VARIANTS = {"en-GB", "en-IN", "en-CA", "en-AU"}
STYLES = [icu.DateFormat.kFull, icu.DateFormat.kLong, icu.DateFormat.kMedium, icu.DateFormat.kShort]


def tokens(pattern):
    """Splits a date pattern into (letter, count) fields and literal strings."""
    out, i = [], 0
    while i < len(pattern):
        c = pattern[i]
        if c == "'":
            j, text = i + 1, ""
            if pattern[j:j + 1] == "'":
                out.append("'")
                i += 2
                continue
            while j < len(pattern):
                if pattern[j] == "'":
                    if pattern[j + 1:j + 2] == "'":
                        text += "'"
                        j += 2
                        continue
                    break
                text += pattern[j]
                j += 1
            out.append(text)
            i = j + 1
        elif c.isascii() and c.isalpha():
            j = i
            while j < len(pattern) and pattern[j] == c:
                j += 1
            out.append((c, j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return out


def emit(toks):
    """Writes tokens back with every literal run quoted, as the prelude reads them."""
    out, lit = "", ""
    for t in toks:
        if isinstance(t, tuple):
            if lit:
                out += "'" + lit.replace("'", "''") + "'" if lit != "'" else "''"
                lit = ""
            out += t[0] * t[1]
        else:
            lit += t.replace("\u202f", " ")
    if lit:
        out += "'" + lit.replace("'", "''") + "'" if lit != "'" else "''"
    return out


def collapse_weekday(toks):
    """Weekday fields take their width from the options; stand-alone letters
    of skeleton patterns become their formatting letters."""
    def one(t):
        if not isinstance(t, tuple):
            return t
        if t[0] in "Ec":
            return ("E", 1)
        return ("M", t[1]) if t[0] == "L" else t
    return [one(t) for t in toks]


def skeleton(key, long_weekday=False):
    s = ""
    if key.startswith("E"):
        s += "EEEE" if long_weekday else "EEE"
    if "y" in key:
        s += "y"
    if "n" in key:
        s += "M"
    if "s" in key[1:] or key.startswith("s"):
        s += "MMM"
    if "l" in key:
        s += "MMMM"
    if "d" in key:
        s += "d"
    return s


def split_time(toks):
    """The date part of a date-time pattern: tokens before the first hour field."""
    for i, t in enumerate(toks):
        if isinstance(t, tuple) and t[0] in "hHkKjaB":
            return toks[:i]
    return toks


def date_entry(gen, key, long_weekday=False):
    sk = skeleton(key, long_weekday)
    alone = collapse_weekday(tokens(gen.getBestPattern(sk)))
    with_time = collapse_weekday(split_time(tokens(gen.getBestPattern(sk + "jm"))))
    a, w = emit(alone), emit(with_time)
    if w == a:
        return a
    if w.startswith(a):
        return a + "\u00a7" + w[len(a):]
    return a + "\u00a7!" + w


def number_affix(pattern, negative_default=True):
    """An ICU number pattern as the prelude's affix pattern ("#" the number)."""
    parts = pattern.split(";")
    sub = parts[1] if len(parts) > 1 else "-" + parts[0]
    return re.sub(r"[#0,.]+", "#", sub).replace("'", "")


def affix_from(formatted, number, symbol):
    return formatted.replace(number, "#").replace(symbol, "\u00a4")


def compact(loc, style):
    entries = []
    for e in range(16):
        f = icu.NumberFormatter.forSkeleton("compact-" + style).locale(loc)
        one = str(f.formatDouble(10.0 ** e))
        other = str(f.formatDouble(2 * 10.0 ** e))
        if not re.search(r"[^\d\s.,\u00a0\u202f]", one):
            entries.append("")
            continue
        digits = re.search(r"\d+", other).group(0)
        div = e - (len(digits) - 1)
        p_one = re.sub(r"\d+", "#", one, count=1)
        p_other = re.sub(r"\d+", "#", other, count=1)
        fields = [str(div), p_one, p_other]
        if digits == "2":
            f_frac = icu.NumberFormatter.forSkeleton("compact-" + style + " @@").locale(loc)
            frac = str(f_frac.formatDouble(1.5 * 10.0 ** e))
            p_frac = re.sub(r"\d+[.,]\d+", "#", frac, count=1)
            if p_frac != p_other:
                fields.append(p_frac)
        while len(fields) > 2 and fields[-1] == fields[-2]:
            fields.pop()
        entries.append("~".join(fields))
    return "\u00a6".join(entries)


def currency_symbols(loc, width):
    out = {}
    for code in CURRENCIES:
        f = icu.NumberFormatter.forSkeleton("currency/" + code + (" unit-width-narrow" if width else "")).locale(loc)
        text = str(f.formatDouble(7))
        sym = re.sub(r"[\d\s.,\u00a0\u202f\u200f\u200e\u066b\u066c\u2212-]", "", text)
        out[code] = sym
    return out


def resource_tree(tag):
    """A locale's resources as ICU looks them up: its bundles from the root
    down (by %%Parent, else by dropping the last part of the name) merged,
    the nearer bundle winning."""
    name, chain = tag.replace("-", "_"), []
    while name:
        b = icu_resources.bundle(name + ".res")
        if b is not None and "%%ALIAS" in b:
            name = b["%%ALIAS"]
            continue
        if b is not None:
            chain.append(b)
        parent = b.get("%%Parent") if b else None
        name = parent or (name.rsplit("_", 1)[0] if "_" in name else "root" if name != "root" else "")
    tree = {}

    def merge(into, b):
        for k, v in b.items():
            if isinstance(v, dict) and isinstance(into.get(k), dict):
                merge(into[k], v)
            elif isinstance(v, dict):
                into[k] = merge({}, v)
            else:
                into[k] = v
        return into
    for b in reversed(chain):
        merge(tree, b)
    return tree


def resource(tree, path):
    """The resource at a path ("fields/day-short"), aliases ("/LOCALE/...") followed."""
    node = tree
    for part in path.split("/"):
        node = node.get(part) if isinstance(node, dict) else None
        while isinstance(node, icu_resources.Alias):
            node = resource(tree, node.split("/", 2)[2])
    return node


def list_groups(tree):
    """Conjunction, disjunction and unit lists, long, short and narrow: each
    the separators of two items, then of the first, middle and last pair."""
    out = []
    for kind in ("standard", "or", "unit"):
        for width in ("", "-short", "-narrow"):
            names = [kind + width, kind + "-short" if width == "-narrow" else kind, kind]
            seps = []
            for part in ("2", "start", "middle", "end"):
                pat = next(resource(tree, "listPattern/%s/%s" % (n, part)) for n in names
                           if resource(tree, "listPattern/%s/%s" % (n, part)))
                seps.append(pat[3:-3] if pat.startswith("{0}") and pat.endswith("{1}") else ", ")
            out.append(tuple(seps))
    return out


RELATIVE_UNITS = ["second", "minute", "hour", "day", "week", "month", "quarter", "year"]


def relative_times(tree):
    """Per unit and width (long, short, narrow): the past and future
    phrases by plural category ("#" the number), then the words for -1, 0
    and 1 (empty when none)."""
    out = {}
    for unit in RELATIVE_UNITS:
        widths = []
        for width in ("", "-short", "-narrow"):
            f = resource(tree, "fields/" + unit + width) or {}
            rel = f.get("relativeTime") or {}
            words = f.get("relative") or {}
            row = []
            for when in ("past", "future"):
                phrases = {c: t.replace("{0}", "#") for c, t in (rel.get(when) or {}).items()}
                row.append(phrases if len(set(phrases.values())) > 1 else next(iter(phrases.values()), "#"))
            row += [words.get("-1", ""), words.get("0", ""), words.get("1", "")]
            widths.append(row)
        while len(widths) > 1 and widths[-1] == widths[-2]:
            widths.pop()
        out[unit] = widths
    return out


def number_symbols(loc):
    sym = icu.DecimalFormatSymbols(loc)
    S = icu.DecimalFormatSymbols
    return {"nd": sym.getSymbol(S.kDecimalSeparatorSymbol), "ng": sym.getSymbol(S.kGroupingSeparatorSymbol),
            "mi": sym.getSymbol(S.kMinusSignSymbol), "ps": sym.getSymbol(S.kPlusSignSymbol),
            "pc": sym.getSymbol(S.kPercentSymbol), "md": sym.getSymbol(S.kMonetarySeparatorSymbol)}


def locale_record(tag):
    loc = icu.Locale(ICU_IDS.get(tag, tag.replace("-", "_")))
    tree = resource_tree(tag)
    # Month and era names of the calendar the locale counts in.
    calendar = icu.Calendar.createInstance(loc).getType()
    s = icu.DateFormatSymbols(loc, calendar)
    F, S = icu.DateFormatSymbols.FORMAT, icu.DateFormatSymbols.STANDALONE
    W, A, N = icu.DateFormatSymbols.WIDE, icu.DateFormatSymbols.ABBREVIATED, icu.DateFormatSymbols.NARROW
    gen = icu.DateTimePatternGenerator.createInstance(loc)
    r = {}
    r["m"], r["ms"], r["mn"] = ("|".join(s.getMonths(F, w)) for w in (W, A, N))
    for key, base, w in (("sm", "m", W), ("ssm", "ms", A), ("snm", "mn", N)):
        v = "|".join(s.getMonths(S, w))
        if v != r[base]:
            r[key] = v
    r["w"], r["ws"], r["wn"] = ("|".join(s.getWeekdays(F, w)[1:]) for w in (W, A, N))
    for key, w in (("sw", W), ("sws", A)):
        v = "|".join(s.getWeekdays(S, w)[1:])
        if v != r[key[1:]]:
            r[key] = v
    r["ap"] = "|".join(s.getAmPmStrings())
    hour = [t for t in tokens(gen.getBestPattern("j")) if isinstance(t, tuple) and t[0] in "hHkK"]
    r["hc"] = "h12" if hour and hour[0][0] in "hK" else "h23"
    r["dt"] = "\u00a6".join(date_entry(gen, k) for k in DATE_KEYS)
    overrides = []
    for k in DATE_KEYS:
        if not k.startswith("E"):
            continue
        short = emit(collapse_weekday(tokens(gen.getBestPattern(skeleton(k)))))
        long_ = emit(collapse_weekday(tokens(gen.getBestPattern(skeleton(k, True)))))
        if short != long_:
            overrides.append(k + "=" + long_)
    if overrides:
        r["dl"] = "\u00a6".join(overrides)
    r["tm"] = "\u00a6".join(emit(tokens(gen.getBestPattern(sk))) for _, sk in TIME_KEYS)
    r["ds"] = "\u00a6".join(emit(tokens(icu.DateFormat.createDateInstance(st, loc).toPattern())) for st in STYLES)
    ts = [emit(tokens(icu.DateFormat.createTimeInstance(st, loc).toPattern())) for st in STYLES]
    r["ts"] = "\u00a6".join(ts)
    glue = []
    for st in STYLES:
        d = tokens(icu.DateFormat.createDateInstance(st, loc).toPattern())
        dt = tokens(icu.DateFormat.createDateTimeInstance(st, icu.DateFormat.kShort, loc).toPattern())
        t = tokens(icu.DateFormat.createTimeInstance(icu.DateFormat.kShort, loc).toPattern())
        mid = dt[len(d):len(dt) - len(t)]
        glue.append("".join(x for x in mid if not isinstance(x, tuple)).replace("\u202f", " "))
    r["gl"] = "\u00a6".join(glue)
    r.update(number_symbols(loc))
    if r["md"] == r["nd"]:
        del r["md"]
    # Browsers follow later CLDR data, where Swiss German groups with an
    # ASCII apostrophe.
    if tag == "de-CH":
        r["ng"] = "'"
    for k, default in (("mi", "-"), ("ps", "+"), ("pc", "%")):
        if r[k] == default:
            del r[k]
    system = icu.NumberingSystem.createInstance(loc).getName()
    if system != "latn":
        r["nu"] = system
    pattern = icu.NumberFormat.createInstance(loc).toPattern()
    if "#,##,##0" in pattern:
        r["lk"] = "1"
    if r["ng"] not in str(icu.NumberFormatter.forSkeleton("").locale(loc).formatDouble(1234)):
        r["m2"] = "1"
    if calendar != "gregorian":
        r["cal"] = calendar
    eras = [resource(tree, "calendar/%s/eras/%s" % (calendar, w)) for w in ("wide", "abbreviated", "narrow")]
    eras = [e or eras[1] for e in eras]
    r["er"] = "|".join(",".join(e[:2]) for e in eras)
    r["pn"] = number_affix(icu.NumberFormat.createPercentInstance(loc).toPattern())
    r["cn"] = number_affix(icu.NumberFormat.createCurrencyInstance(loc).toPattern())
    acc = str(icu.NumberFormatter.forSkeleton("currency/XXX sign-accounting unit-width-iso-code").locale(loc)
              .formatDouble(-5))
    acc = re.sub(r"\d+([.,]\d+)?", "#", acc).replace("XXX", "\u00a4").replace("\u00a4\u00a0#", "\u00a4#") \
        .replace("#\u00a0\u00a4", "# \u00a4" if "\u00a0" in r["cn"] and "# \u00a4" in r["cn"] else "#\u00a4")
    r["ca"] = acc if "(" in acc else r["cn"]
    r["cs"] = compact(loc, "short")
    r["cl"] = compact(loc, "long")
    r["sy"] = "|".join("%s=%s" % kv for kv in currency_symbols(loc, False).items())
    r["ny"] = "|".join("%s=%s" % kv for kv in currency_symbols(loc, True).items())
    gmt = icu.SimpleDateFormat("O", loc)
    gmt.setTimeZone(icu.TimeZone.createTimeZone("Etc/GMT-1"))
    prefix = str(gmt.format(JAN))
    prefix = prefix[:prefix.find("+")] if "+" in prefix else "GMT"
    if prefix != "GMT":
        r["zg"] = prefix
    # Flexible day periods ("in the morning") by hour, and at noon exactly.
    # (Formatted with the minutes, which decide noon.)
    periods = icu.SimpleDateFormat("B'|'mm", loc)
    periods.setTimeZone(icu.TimeZone.createTimeZone("UTC"))
    r["bp"] = "|".join(str(periods.format(t * 60.0)).split("|")[0] for t in [h * 60 + 30 for h in range(24)] + [720])
    r["li"] = "\u2016".join("\u00a6".join(g) for g in list_groups(tree))
    # JSON within the record's JSON: read only by relative-time formats.
    r["rt"] = json.dumps(relative_times(tree), ensure_ascii=False, separators=(",", ":"))
    return r


def short_zone_names(tag, zones):
    """Short zone names a locale commonly uses: only the English variants have them."""
    loc = icu.Locale(tag.replace("-", "_"))
    out = []
    for z in zones:
        tz = icu.TimeZone.createTimeZone(z)
        names = []
        for t in (JAN, JUL):
            f = icu.SimpleDateFormat("z", loc)
            f.setTimeZone(tz)
            names.append(f.format(t))
        if names[0].startswith("GMT") or names[0].startswith("UTC"):
            continue
        out.append(z + "=" + names[0] + ("/" + names[1] if names[1] != names[0] and not names[1].startswith("GMT")
                                         else ""))
    return "|".join(out)


JAN = datetime.datetime(2026, 1, 15, 12, tzinfo=datetime.timezone.utc).timestamp()
JUL = datetime.datetime(2026, 7, 15, 12, tzinfo=datetime.timezone.utc).timestamp()


def posix_tail(name):
    with open(os.path.join("/usr/share/zoneinfo", name), "rb") as f:
        data = f.read()
    return data.rstrip(b"\n").rsplit(b"\n", 1)[-1].decode()


def parse_posix(tz):
    """A POSIX TZ string as (standard minutes east, tail or None)."""
    m = re.match(r"^(<[^>]+>|[A-Za-z]+)([-+]?\d+(?::\d+)?)(?:(<[^>]+>|[A-Za-z]+)([-+]?\d+(?::\d+)?)?,(.*))?$", tz)
    if not m:
        raise ValueError(tz)

    def minutes(text):
        sign = -1 if text.startswith("-") else 1
        h, _, mm = text.lstrip("+-").partition(":")
        return sign * (int(h) * 60 + (int(mm) if mm else 0))

    std = -minutes(m.group(2))
    if not m.group(3):
        return std, None
    dst = -minutes(m.group(4)) if m.group(4) else std + 60
    rules = []
    for rule in m.group(5).split(","):
        date, _, time = rule.partition("/")
        if not date.startswith("M"):
            raise ValueError(tz)
        rules.append(date[1:] + "/" + str(minutes(time) if time else 120))
    return std, "%d,%s,%s" % (dst - std, rules[0], rules[1])


RULE_DICT = ["60,3.2.0/120,11.1.0/120", "60,3.5.0/120,10.5.0/180", "60,3.5.0/180,10.5.0/240",
             "60,3.5.0/60,10.5.0/120", "60,10.1.0/120,4.1.0/180", "60,3.2.0/120,11.1.0/120,@1772960400000=-360",
             "60,3.5.6/1380,10.5.0/0", "60,9.5.0/120,4.1.0/180", "60,3.5.6/120,10.4.6/120"]
AREAS = ["Africa", "America", "Antarctica", "Arctic", "Asia", "Atlantic", "Australia", "Europe", "Indian", "Pacific"]


def zone_list():
    zones, aliases = [], {}
    seen = {}
    for line in open("/usr/share/zoneinfo/tzdata.zi"):
        parts = line.split()
        if line.startswith("Z "):
            zones.append(parts[1])
        elif line.startswith("L "):
            aliases[parts[2]] = parts[1]
    return zones, aliases


def zone_names(z):
    tz = icu.TimeZone.createTimeZone(z)
    out = []
    for pat in ("z", "zzzz"):
        for t in (JAN, JUL):
            f = icu.SimpleDateFormat(pat, icu.Locale("en_US"))
            f.setTimeZone(tz)
            out.append(f.format(t))
    ss, sd, ls, ld = out
    tz_obj = icu.TimeZone.createTimeZone(z)
    if tz_obj.inDaylightTime(JAN):
        ss, sd, ls, ld = sd, ss, ld, ls
    if ss.startswith("GMT") or ss.startswith("UTC"):
        ss = ""
    if sd.startswith("GMT") or sd == ss:
        sd = ""
    if ls.startswith("GMT"):
        ls = ""
    if ld.startswith("GMT") or ld == ls:
        ld = ""
    return "/".join((ss, sd, ls, ld)).rstrip("/")


def b36(n):
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    s = ""
    while True:
        s = digits[n % 36] + s
        n //= 36
        if not n:
            return s


# Scheduled changes the zone files of this machine may predate: the zone keeps
# its rule until the instant, then one fixed offset.
CUTS = {"America/Vancouver": "@1772964000000=-420", "America/Edmonton": "f", "America/Inuvik": "f"}
# The local zone is matched in this order first: the zones most people live
# in, so a machine whose offsets fit several zones gets a familiar name.
GENERIC_FIRST = ["America/New_York", "America/Chicago", "America/Denver", "America/Phoenix", "America/Los_Angeles",
                 "America/Anchorage", "Pacific/Honolulu", "America/Halifax", "America/St_Johns", "America/Adak",
                 "America/Mexico_City", "America/Sao_Paulo", "America/Buenos_Aires", "America/Bogota",
                 "America/Lima", "America/Santiago", "America/Caracas", "Europe/London", "Europe/Dublin",
                 "Europe/Lisbon", "Europe/Paris", "Europe/Berlin", "Europe/Madrid", "Europe/Rome", "Europe/Amsterdam",
                 "Europe/Brussels", "Europe/Vienna", "Europe/Zurich", "Europe/Stockholm", "Europe/Oslo",
                 "Europe/Copenhagen", "Europe/Warsaw", "Europe/Prague", "Europe/Budapest", "Europe/Athens",
                 "Europe/Helsinki", "Europe/Kiev", "Europe/Bucharest", "Europe/Istanbul", "Europe/Moscow",
                 "Africa/Cairo", "Africa/Johannesburg", "Africa/Lagos", "Africa/Nairobi", "Asia/Dubai",
                 "Asia/Karachi", "Asia/Calcutta", "Asia/Dhaka", "Asia/Bangkok", "Asia/Jakarta", "Asia/Shanghai",
                 "Asia/Hong_Kong", "Asia/Singapore", "Asia/Taipei", "Asia/Manila", "Asia/Tokyo", "Asia/Seoul",
                 "Australia/Perth", "Australia/Adelaide", "Australia/Brisbane", "Australia/Sydney",
                 "Pacific/Auckland", "Asia/Jerusalem", "Asia/Tehran", "Asia/Riyadh"]


# Zones CLDR (and so ICU) still names by their former IANA name.
CLDR_NAMES = {"Asia/Kolkata": "Asia/Calcutta", "Europe/Kyiv": "Europe/Kiev", "America/Nuuk": "America/Godthab",
              "Asia/Kathmandu": "Asia/Katmandu", "Asia/Ho_Chi_Minh": "Asia/Saigon", "Asia/Yangon": "Asia/Rangoon",
              "Atlantic/Faroe": "Atlantic/Faeroe", "Pacific/Chuuk": "Pacific/Truk", "Pacific/Pohnpei": "Pacific/Ponape",
              "Pacific/Kanton": "Pacific/Enderbury", "America/Atikokan": "America/Coral_Harbour",
              "America/Argentina/Buenos_Aires": "America/Buenos_Aires",
              "America/Argentina/Catamarca": "America/Catamarca", "America/Argentina/Cordoba": "America/Cordoba",
              "America/Argentina/Jujuy": "America/Jujuy", "America/Argentina/Mendoza": "America/Mendoza",
              "America/Indiana/Indianapolis": "America/Indianapolis",
              "America/Kentucky/Louisville": "America/Louisville", "Asia/Ulaanbaatar": "Asia/Ulaanbaatar"}


def zone_tables():
    zones, aliases = zone_list()
    tuples, tuple_index, areas = ["//Greenwich Mean Time"], {"//Greenwich Mean Time": 0}, {a: [] for a in AREAS}
    generic = []
    canonical = CLDR_NAMES
    # The table names zones as CLDR does (Asia/Calcutta); the IANA name of the
    # same zone becomes an alias of it.
    renamed = {}
    for z in zones:
        if z in canonical and canonical[z] not in zones:
            renamed[z] = canonical[z]
            aliases[z] = canonical[z]
    zones = [renamed.get(z, z) for z in zones]
    for a in list(aliases):
        aliases[a] = renamed.get(aliases[a], aliases[a])
        if aliases[a] == a:
            del aliases[a]
    for z in sorted(zones):
        area, _, name = z.partition("/")
        if area not in areas:
            continue
        std, tail = parse_posix(posix_tail(next((k for k, v in renamed.items() if v == z), z)))
        spec = str(std)
        if z in CUTS and CUTS[z] == "f":
            spec += "f"
        elif tail and z in CUTS:
            spec += "," + tail + "," + CUTS[z]
        elif tail in RULE_DICT:
            spec += "abcdefghi"[RULE_DICT.index(tail)]
        elif tail:
            spec += "," + tail
        names = zone_names(z)
        if names:
            if names not in tuple_index:
                tuple_index[names] = len(tuples)
                tuples.append(names)
            spec += "#" + b36(tuple_index[names])
        areas[area].append(name + "=" + spec)
        f = icu.SimpleDateFormat("v", icu.Locale("en_US"))
        f.setTimeZone(icu.TimeZone.createTimeZone(z))
        g = f.format(JAN)
        f = icu.SimpleDateFormat("vvvv", icu.Locale("en_US"))
        f.setTimeZone(icu.TimeZone.createTimeZone(z))
        gl = f.format(JAN)
        city = name.split("/")[-1].replace("_", " ")
        if z in GENERIC_FIRST or (not g.startswith("GMT") and city not in g and not g.endswith(" Time")) or \
                g in ("HST",):
            generic.append(z + "=" + g + "/" + gl)
    generic.sort(key=lambda e: (GENERIC_FIRST.index(e.split("=")[0]) if e.split("=")[0] in GENERIC_FIRST else 99))
    generic.insert(0, "UTC=GMT+0/GMT+00:00")
    zrules = {a: a + ":" + " ".join(v) for a, v in areas.items()}
    names = set(z for z in zones)
    alias_out = sorted("%s=%s" % (a, t) for a, t in aliases.items()
                       if a.split("/")[0] in AREAS + ["US", "Canada", "Brazil", "Chile", "Mexico"] and t in names)
    all_zones = [z for z in sorted(zones) if z.split("/")[0] in AREAS]
    return zrules, tuples, generic, alias_out, all_zones


UNIT_LIST = ["acre", "bit", "byte", "celsius", "centimeter", "day", "degree", "fahrenheit", "fluid-ounce", "foot",
             "gallon", "gigabit", "gigabyte", "gram", "hectare", "hour", "inch", "kilobit", "kilobyte", "kilogram",
             "kilometer", "liter", "megabit", "megabyte", "meter", "microsecond", "mile", "mile-scandinavian",
             "milliliter", "millimeter", "millisecond", "minute", "month", "nanosecond", "ounce", "percent",
             "petabyte", "pound", "second", "stone", "terabit", "terabyte", "week", "yard", "year",
             "kilometer-per-hour", "mile-per-hour", "meter-per-second", "megabit-per-second", "kilobit-per-second",
             "gigabit-per-second", "megabyte-per-second", "kilobyte-per-second", "liter-per-kilometer",
             "mile-per-gallon"]
LANGUAGES = ["af", "am", "ar", "az", "be", "bg", "bn", "bs", "ca", "cs", "cy", "da", "de", "el", "en", "es", "et",
             "eu", "fa", "fi", "fil", "fr", "ga", "gl", "gu", "ha", "haw", "he", "hi", "hr", "hu", "hy", "id", "ig",
             "is", "it", "ja", "jv", "ka", "kk", "km", "kn", "ko", "ku", "ky", "la", "lb", "lo", "lt", "lv", "mi",
             "mk", "ml", "mn", "mr", "ms", "mt", "my", "nb", "ne", "nl", "no", "pa", "pl", "ps", "pt", "ro", "ru",
             "si", "sk", "sl", "so", "sq", "sr", "sv", "sw", "ta", "te", "th", "tl", "tr", "uk", "ur", "uz"]


def unit_table():
    en = icu.Locale("en_US")
    out = []
    for u in UNIT_LIST:
        widths = []
        for w in ("short", "full-name", "narrow"):
            f = icu.NumberFormatter.forSkeleton("unit/%s unit-width-%s" % (u, w)).locale(en)
            one = str(f.formatDouble(1)).replace("1", "#", 1)
            other = str(f.formatDouble(2)).replace("2", "#", 1)
            widths.append(one if one == other else one + "~" + other)
        out.append(u + "=" + ";".join(widths))
    return "|".join(out)


def currency_names():
    en = icu.Locale("en_US")
    out = []
    for c in CURRENCIES:
        f = icu.NumberFormatter.forSkeleton("currency/%s unit-width-full-name precision-integer" % c).locale(en)
        one = re.sub(r"^[\d.,]+\s", "", str(f.formatDouble(1)))
        other = re.sub(r"^[\d.,]+\s", "", str(f.formatDouble(2)))
        display = " ".join(w[:1].upper() + w[1:] for w in one.split(" "))
        digits = icu.NumberFormatter.forSkeleton("currency/%s" % c).locale(en).formatDouble(1)
        frac = str(digits).split(".")[1] if "." in str(digits) else ""
        out.append("%s=%s/%s/%s%s" % (c, one, other, display, "" if len(frac) == 2 else "/" + str(len(frac))))
    return "|".join(out)


def display_names(tag="en-US"):
    """Region and language names in a locale's language (names it has none
    for are left out: the English ones stand in)."""
    loc = icu.Locale(ICU_IDS.get(tag, tag.replace("-", "_")))
    regions = sorted(set(icu.Locale.getISOCountries()) | {"XK"}) + ["001", "150", "419", "ZZ"]
    reg, lang = [], []
    for r in regions:
        name = icu.Locale("und", r).getDisplayCountry(loc)
        if name != r:
            reg.append("%s=%s" % (r, name))
    for code in LANGUAGES:
        name = icu.Locale(code).getDisplayLanguage(loc)
        if name != code:
            lang.append("%s=%s" % (code, name))
    return "|".join(reg), "|".join(lang)


def collation_rules(name, kind="standard"):
    """A language's tailoring of the root collation in ICU's rule syntax,
    imports written out and settings ([reorder], [caseFirst]) left out."""
    bundle = icu_resources.bundle("coll/%s.res" % name.replace("-", "_")) or {}
    rules = ((bundle.get("collations") or {}).get(kind) or {}).get("Sequence") or ""

    def imported(m):
        target = m.group(1)
        if target.startswith("und"):
            return ""
        lang, _, ext = target.partition("-u-co-")
        return collation_rules(lang, {"": "standard", "trad": "traditional", "phonebk": "phonebook"}.get(ext, ext))
    rules = re.sub(r"\[import ([^\]]+)\]", imported, rules)
    # Composed, as the module matches strings once composed.
    return unicodedata.normalize("NFC", re.sub(r"\[(?!before)[^\]]*\]", "", rules))


COLLATION_LANGS = ["az", "bs", "ca", "cs", "da", "es", "et", "fi", "fil", "hr", "hu", "lt", "lv", "nb", "pl", "ro",
                   "sk", "sl", "sv", "tr", "vi"]


def collation_tables():
    """Tailorings of the languages in Latin script that have one, by language
    ("de-phonebk" for German phonebook order): the module's root order
    holds the Latin letters, which the rules move and add to."""
    out = []
    for lang in COLLATION_LANGS:
        rules = collation_rules("no" if lang == "nb" else lang)
        if rules:
            out.append(lang + "=" + rules)
    out.append("de-phonebk=" + collation_rules("de", "phonebook"))
    return "\u2016".join(out)


PLURAL_ORDER = ["zero", "one", "two", "few", "many", "other"]


def plural_tables():
    """CLDR's plural rules of every language, cardinal and ordinal: the rule
    sets (each category's condition without its samples or spaces, the
    categories in CLDR's order, "other" last with no condition) and, per
    language, the sets it uses."""
    data = icu_resources.bundle("plurals.res")
    sets, index = [], {}

    def set_of(name):
        rules = data["rules"][name]
        text = ";".join("%s:%s" % (c, re.sub(r"\s+", "", rules[c].split("@")[0]))
                        for c in PLURAL_ORDER if c in rules and c != "other")
        if text not in index:
            index[text] = len(sets)
            sets.append(text)
        return index[text]

    langs = {}
    for kind, table in (("c", "locales"), ("o", "locales_ordinals")):
        for lang, name in sorted(data[table].items()):
            langs.setdefault(lang.replace("_", "-"), {})[kind] = set_of(name)
    by_set = "|".join(sets)
    # Languages whose cardinal and ordinal sets are the same pair share an entry.
    groups = {}
    for lang, k in sorted(langs.items()):
        key = "%s,%s" % (b36(k["c"]) if "c" in k else "", b36(k["o"]) if "o" in k else "")
        groups.setdefault(key, []).append(lang)
    return by_set, " ".join("%s=%s" % (k, ",".join(v)) for k, v in groups.items())


def js(s):
    return json.dumps(s, ensure_ascii=True)


NATIVE_OUT = os.path.join(os.path.dirname(__file__), "..", "lib", "js", "intl_locale_data.cpp")


def write_native_records(records):
    """The locale records as JSON texts in the program's read-only data, one
    per locale, and per locale of its own language the region and language
    names: the Intl module asks for one when it first needs it."""
    texts = []
    for tag, r in records.items():
        texts.append((tag, json.dumps(r, ensure_ascii=False, separators=(",", ":"))))
        if tag not in REGIONAL:
            reg, lang = display_names(tag)
            texts.append((tag + "/names", json.dumps({"r": reg, "l": lang}, ensure_ascii=False,
                                                     separators=(",", ":"))))
    with open(NATIVE_OUT, "w") as out:
        out.write("// The Intl module's locale records, written by scripts/intl_tables.py from CLDR\n"
                  "// data: a JSON text per locale (and per language its display names), which\n"
                  "// the module reads with intlLocaleData when it first needs one. Do not edit\n"
                  "// by hand.\n"
                  "#include \"js/intl_locale_data.h\"\n\n"
                  "#include <array>\n\n"
                  "namespace js {\n\nnamespace {\n\n"
                  "struct LocaleText {\n  std::string_view key;\n  std::string_view json;\n};\n\n"
                  "constexpr auto kTexts = std::to_array<LocaleText>({\n")
        for key, text in texts:
            assert ")json\"" not in text
            out.write("    {\"%s\",\n     R\"json(%s)json\"},\n" % (key, text))
        out.write("});\n\n}  // namespace\n\n"
                  "std::string_view intl_locale_text(std::string_view key) {\n"
                  "  for (const LocaleText& t : kTexts) {\n"
                  "    if (t.key == key) return t.json;\n"
                  "  }\n"
                  "  return {};\n"
                  "}\n\n}  // namespace js\n")


def main():
    zrules, tuples, generic, aliases, all_zones = zone_tables()
    # Aliases whose target is itself an alias in the zone files (Asia/Kolkata names Asia/Calcutta's data).
    records = {}
    for tag in LOCALES:
        r = locale_record(tag)
        if tag in REGIONAL:
            base = records[REGIONAL[tag]]
            r = {k: v for k, v in r.items() if base.get(k) != v}
            r["p"] = REGIONAL[tag]
            if tag in ENGLISH_VARIANTS:
                r["zs"] = short_zone_names(tag, all_zones)
        elif tag != "en-US":
            base = records["en-US"]
            mine = dict(x.split("=", 1) for x in r["sy"].split("|"))
            usd = dict(x.split("=", 1) for x in base["sy"].split("|"))
            r["sy"] = "|".join("%s=%s" % (k, v) for k, v in mine.items() if usd.get(k) != v)
        records[tag] = r
    with open(OUT, "w") as out:
        out.write("// A section of the Intl module's init function, which opens in 00-opening.js:\n"
                  "// the locale and time-zone tables, written by scripts/intl_tables.py from CLDR\n"
                  "// and IANA data, non-ASCII text escaped. Do not edit by hand.\n")
        out.write("  // The locales that have a record (kept natively, read on first use).\n")
        out.write("  const LOCALE_KEYS = %s;\n" % js(" ".join(records)))
        defaults = {}
        for tag in records:
            defaults.setdefault(tag.split("-")[0], tag)
        out.write("  const LANG_DEFAULT = %s;\n" % js(" ".join("%s=%s" % kv for kv in defaults.items())))
        out.write("  const ZRULE_DICT = %s;\n" % js(";".join(RULE_DICT)))
        out.write("  const ZRULES = [\n%s\n  ];\n" % ",\n".join("    " + js(v) for v in zrules.values()))
        out.write("  const ZTUPLES = %s;\n" % js("|".join(tuples)))
        out.write("  const ZGENERIC = %s;\n" % js("|".join(generic)))
        out.write("  const UNITS = %s;\n" % js(unit_table()))
        out.write("  const CURNAMES = %s;\n" % js(currency_names()))
        out.write("  const ZALIASES = %s;\n" % js("|".join(aliases)))
        plural_sets, plural_langs = plural_tables()
        out.write("  const PLURAL_SETS = %s;\n" % js(plural_sets))
        out.write("  const PLURAL_LANGS = %s;\n" % js(plural_langs))
        out.write("  const COLLATION_RULES = %s;\n" % js(collation_tables()))
    write_native_records(records)
    print("zones", sum(len(v.split(" ")) for v in zrules.values()), "tuples", len(tuples), "generic", len(generic),
          "aliases", len(aliases), file=sys.stderr)


if __name__ == "__main__":
    main()
