// A section of the Intl module's init function, which opens in 00-opening.js: the
// realm's Intl object. Here: language tags, locale resolution, locale
// records, numbering systems, option reading, the Intl object.

  // Language: likely script and region.
  const LIKELY = "en Latn-US de Latn-DE fr Latn-FR es Latn-ES it Latn-IT pt Latn-BR nl Latn-NL ja Jpan-JP zh Hans-CN " +
    "ko Kore-KR ru Cyrl-RU ar Arab-EG hi Deva-IN sv Latn-SE da Latn-DK nb Latn-NO no Latn-NO fi Latn-FI pl Latn-PL " +
    "tr Latn-TR uk Cyrl-UA he Hebr-IL th Thai-TH vi Latn-VN id Latn-ID ms Latn-MY el Grek-GR cs Latn-CZ hu Latn-HU " +
    "ro Latn-RO bn Beng-BD fa Arab-IR ur Arab-PK ta Taml-IN te Telu-IN mr Deva-IN gu Gujr-IN kn Knda-IN ml Mlym-IN " +
    "pa Guru-IN sr Cyrl-RS hr Latn-HR bg Cyrl-BG sk Latn-SK sl Latn-SI lt Latn-LT lv Latn-LV et Latn-EE ca Latn-ES " +
    "eu Latn-ES gl Latn-ES sw Latn-TZ fil Latn-PH tl Latn-PH af Latn-ZA zu Latn-ZA am Ethi-ET ka Geor-GE hy Armn-AM " +
    "az Latn-AZ kk Cyrl-KZ uz Latn-UZ mn Cyrl-MN ne Deva-NP si Sinh-LK km Khmr-KH lo Laoo-LA my Mymr-MM is Latn-IS " +
    "ga Latn-IE cy Latn-GB mk Cyrl-MK sq Latn-AL bs Latn-BA be Cyrl-BY la Latn-VA yue Hant-HK";
  // English regions that keep the American data rather than the British.
  const EN_US_REGIONS = safeSet(["US", "PH", "PR", "AS", "GU", "UM", "VI", "MH", "MP"]);
  const intl = setUpRecord({ likely: null, data: new SafeMap(), slots: new SafeWeakMap() });
  // Internal records have no prototype, so page changes to Object.prototype
  // (setters, getters) never reach them.
  function intlRecord(fields) { return Object.assign(Object.create(null), fields); }
  // Adds a data property the way results are built, past any setter a page
  // put on Object.prototype or Array.prototype.
  function put(o, k, v) {
    defineProp(o, k, { value: v, writable: true, enumerable: true, configurable: true });
  }

  function likelyTable() {
    if (!intl.likely) {
      intl.likely = new SafeMap();
      const items = LIKELY.split(" ");
      for (let i = 0; i < items.length; i += 2) {
        const [script, region] = items[i + 1].split("-");
        intl.likely.set(items[i], { script, region });
      }
    }
    return intl.likely;
  }
  // Splits a text at one separator; the empty text is the empty list.
  function items(text, sep) { return text ? text.split(sep) : []; }
  function pairs(text, sep) {
    const map = new SafeMap();
    for (const item of items(text, sep)) {
      const at = item.indexOf("=");
      map.set(item.slice(0, at), item.slice(at + 1));
    }
    return map;
  }

  function badTag() { return new RangeError("Incorrect locale information provided"); }
  const ALNUM = /^[a-z0-9]+$/;
  // A parsed tag: language, script, region, variants, the "u" keys in the
  // order written, and the other extensions as written.
  function parseTag(text) {
    const parts = String(text).replace(/_/g, "-").toLowerCase().split("-");
    let i = 0;
    const lang = parts[i++];
    if (!/^[a-z]{2,3}$|^[a-z]{5,8}$/.test(lang)) throw badTag();
    const tag = { language: lang, script: "", region: "", variants: [], ukeys: new SafeMap(), others: [], extended: false };
    if (i < parts.length && /^[a-z]{4}$/.test(parts[i])) {
      tag.script = parts[i][0].toUpperCase() + parts[i++].slice(1);
    }
    if (i < parts.length && /^[a-z]{2}$|^[0-9]{3}$/.test(parts[i])) tag.region = parts[i++].toUpperCase();
    while (i < parts.length && /^[a-z0-9]{5,8}$|^[0-9][a-z0-9]{3}$/.test(parts[i])) {
      if (tag.variants.includes(parts[i])) throw badTag();
      tag.variants.push(parts[i++]);
    }
    const singletons = new SafeSet();
    while (i < parts.length) {
      const single = parts[i++];
      if (!/^[a-z0-9]$/.test(single) || singletons.has(single)) throw badTag();
      singletons.add(single);
      const subs = [];
      const min = single === "x" ? 1 : 2;
      while (i < parts.length && (single === "x" || parts[i].length > 1)) {
        if (!ALNUM.test(parts[i]) || parts[i].length < min || parts[i].length > 8) throw badTag();
        subs.push(parts[i++]);
      }
      if (!subs.length) throw badTag();
      tag.extended = true;
      if (single === "u") readUnicodeKeys(tag.ukeys, subs);
      else tag.others.push(single + "-" + subs.join("-"));
      if (single === "x") break;
    }
    return tag;
  }
  function readUnicodeKeys(map, subs) {
    let key = null, value = [];
    const close = () => { if (key !== null && !map.has(key)) map.set(key, value.join("-")); };
    for (const s of subs) {
      if (s.length === 2) {
        if (!/^[a-z0-9][a-z]$/.test(s)) throw badTag();
        close(); key = s; value = [];
      } else if (key !== null) value.push(s);
    }
    close();
  }
  function baseName(tag) {
    return [tag.language, tag.script, tag.region, ...[...tag.variants].sort()].filter(Boolean).join("-");
  }
  function tagString(tag) {
    let out = baseName(tag);
    if (tag.ukeys.size) {
      out += "-u";
      for (const key of [...tag.ukeys.keys()].sort()) {
        const v = tag.ukeys.get(key);
        out += "-" + key + (v === "" || v === "true" ? "" : "-" + v);
      }
    }
    const others = tag.others.filter(o => o[0] !== "x").sort();
    for (const o of others) out += "-" + o;
    for (const o of tag.others) if (o[0] === "x") out += "-" + o;
    return out;
  }
  function canonicalTag(text) { return tagString(parseTag(text)); }
  function canonicalList(locales) {
    if (locales === undefined) return [];
    if (locales === null) throw new TypeError("Cannot convert undefined or null to object");
    const list = typeof locales === "string" || isLocale(locales) ? [locales] : Object(locales);
    const len = Math.min(Math.max(Math.trunc(Number(list.length)) || 0, 0), 2 ** 32 - 1);
    const out = [];
    for (let k = 0; k < len; k++) {
      if (!(k in list)) continue;
      const el = list[k];
      if (typeof el !== "string" && (typeof el !== "object" || el === null)) {
        throw new TypeError("Language ID should be string or object.");
      }
      const tag = isLocale(el) ? localeTag(el) : canonicalTag(`${el}`);
      if (!out.includes(tag)) put(out, out.length, tag);
    }
    return out;
  }
  function supportedTag(tag) {
    const lang = parseTag(tag).language;
    return lang === "und" || likelyTable().has(lang) || pluralLanguages().has(lang);
  }
  function navigatorLanguage() {
    try {
      const l = G.navigator && G.navigator.language;
      if (typeof l === "string" && supportedTag(l)) return l;
    } catch (e) { /* an unreadable navigator leaves the default */ }
    return "en-US";
  }
  // Locale resolution of a formatter: the tag, its parse and the data key.
  function resolveLocale(locales) {
    const list = canonicalList(locales);
    const chosen = list.find(supportedTag) || navigatorLanguage();
    const tag = parseTag(chosen);
    const lr = tag.language + "-" + tag.region;
    let key;
    if (tag.region && hasRecord(lr)) key = lr;
    else if (tag.language === "zh" && (tag.script === "Hant" || tag.region === "MO")) key = "zh-TW";
    else if (tag.language === "en" && tag.region && !EN_US_REGIONS.has(tag.region)) key = "en-GB";
    else key = defaultKey(tag.language === "no" ? "nb" : tag.language) || "en-US";
    return { tag, locale: baseName(tag), key, lang: tag.language };
  }

  // Whether a locale has a record, and the record a language takes: looked
  // up in the tables' texts, which costs less than building sets of them.
  const KEY_TEXT = " " + LOCALE_KEYS + " ", DEFAULT_TEXT = " " + LANG_DEFAULT + " ";
  function hasRecord(key) { return KEY_TEXT.includes(" " + key + " "); }
  function defaultKey(lang) {
    const at = DEFAULT_TEXT.indexOf(" " + lang + "=");
    return at < 0 ? undefined : DEFAULT_TEXT.slice(at + lang.length + 2, DEFAULT_TEXT.indexOf(" ", at + 1));
  }
  // A locale record as written (kept natively as JSON, read once), merged
  // over its parent.
  function localeRecord(key) {
    if (!intl.records) intl.records = new SafeMap();
    let rec = intl.records.get(key);
    if (!rec) {
      rec = originals.jsonParse(N.intlLocaleData(key));
      if (rec.p) rec = Object.assign(Object.assign({}, localeRecord(rec.p)), rec);
      intl.records.set(key, rec);
    }
    return rec;
  }
  // Decoded data of one locale record.
  function locData(key) {
    let d = intl.data.get(key);
    if (d) return d;
    const rec = localeRecord(key);
    const en = key === "en-US" ? rec : localeRecord("en-US");
    const A = "\u00a6";
    const dates = new SafeMap();
    const dt = rec.dt.split(A);
    DATE_KEYS.forEach((k, i) => {
      const [alone, cont] = dt[i].split("\u00a7");
      dates.set(k, { alone, time: cont === undefined ? alone : cont[0] === "!" ? cont.slice(1) : alone + cont });
    });
    const syms = pairs(en.sy, "|");
    if (rec !== en) for (const [k, v] of pairs(rec.sy, "|")) syms.set(k, v);
    const compact = t => t.split(A).map(e => e ? e.split("~") : null);
    d = {
      key, months: rec.m.split("|"), monthsShort: rec.ms.split("|"), monthsNarrow: rec.mn.split("|"),
      smonths: (rec.sm || rec.m).split("|"), smonthsShort: (rec.ssm || rec.ms).split("|"),
      smonthsNarrow: (rec.snm || rec.mn).split("|"),
      days: rec.w.split("|"), daysShort: rec.ws.split("|"), daysNarrow: rec.wn.split("|"),
      sdays: (rec.sw || rec.w).split("|"), sdaysShort: (rec.sws || rec.ws).split("|"),
      ampm: rec.ap.split("|"), hc: rec.hc, dates, longWeekday: pairs(rec.dl || "", A),
      zoneShort: rec.zs === undefined ? null : pairs(rec.zs, "|"), gmt: rec.zg || "GMT",
      times: new SafeMap(TIME_KEYS.map((k, i) => [k, rec.tm.split(A)[i]])),
      dateStyles: rec.ds.split(A), timeStyles: rec.ts.split(A), glue: rec.gl.split(A),
      decimal: rec.nd, group: rec.ng, lakh: !!rec.lk, min2: !!rec.m2,
      percent: rec.pn, currency: rec.cn, accounting: rec.ca,
      compactShort: compact(rec.cs), compactLong: compact(rec.cl),
      symbols: syms, narrow: pairs(rec.ny, "|"), lists: rec.li.split("\u2016").map(g => g.split(A)),
      minus: rec.mi || "-", plus: rec.ps || "+", percentSign: rec.pc || "%", digits: rec.nu || "latn",
      moneyDecimal: rec.md || rec.nd, periods: rec.bp.split("|"), calendar: rec.cal || "gregory",
      eras: rec.er.split("|").map(e => e.split(",")), relativeText: rec.rt, relative: null,
    };
    intl.data.set(key, d);
    return d;
  }
  const DATE_KEYS = ["d", "n", "nd", "s", "sd", "l", "ld", "y", "yd", "yn", "ynd", "ys", "ysd", "yl", "yld", "E", "Ed",
    "En", "End", "Es", "Esd", "El", "Eld", "Ey", "Eyd", "Eyn", "Eynd", "Eys", "Eysd", "Eyl", "Eyld"];
  const TIME_KEYS = ["h12h", "h12hm", "h12hms", "h23h", "h23hm", "h23hms", "m", "s", "ms"];

  // Numbering systems of decimal digits, by the code point of their zero
  // (hex); Chinese decimal digits are not in a row.
  const DIGIT_ZEROS = "arab 660 arabext 6f0 beng 9e6 deva 966 gujr ae6 guru a66 knda ce6 khmr 17e0 laoo ed0 " +
    "mlym d66 mymr 1040 orya b66 tamldec be6 telu c66 thai e50 tibt f20 fullwide ff10 latn 30";
  function digitSet(name) {
    if (!intl.digitSets) {
      intl.digitSets = new SafeMap([["hanidec", [..."\u3007\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b\u4e5d"]]]);
      const z = DIGIT_ZEROS.split(" ");
      for (let i = 0; i < z.length; i += 2) {
        const zero = parseInt(z[i + 1], 16), set = [];
        for (let d = 0; d < 10; d++) set.push(String.fromCodePoint(zero + d));
        intl.digitSets.set(z[i], set);
      }
    }
    return intl.digitSets.get(name);
  }
  function localDigits(system, text) {
    const set = digitSet(system);
    return text.replace(/[0-9]/g, d => set[d]);
  }
  // The numbering system of a formatter: the option's, the locale's "nu"
  // key, or the locale's own, where the first two name one it has digits for.
  function numberingSystem(loc, o) {
    const read = o.numberingSystem;
    const v = read === undefined ? undefined : `${read}`;
    if (v !== undefined && !/^[a-z0-9]{3,8}(-[a-z0-9]{3,8})*$/i.test(v)) {
      throw new RangeError(`Value ${v} out of range for Intl options property numberingSystem`);
    }
    for (const asked of [v === undefined ? undefined : v.toLowerCase(), loc.tag.ukeys.get("nu")]) {
      if (asked !== undefined && digitSet(asked)) return asked;
    }
    return locData(loc.key).digits;
  }

  // Option reading shared by every constructor.
  function intlOptions(options) {
    if (options === undefined) return Object.create(null);
    if (options === null) throw new TypeError("Cannot convert undefined or null to object");
    return Object(options);
  }
  function optString(o, k, allowed, def) {
    let v = o[k];
    if (v === undefined) return def;
    v = `${v}`;
    if (allowed && !allowed.includes(v)) throw new RangeError(`Value ${v} out of range for Intl options property ${k}`);
    return v;
  }
  function optNumber(o, k, min, max, def) { return numberIn(o[k], k, min, max, def); }
  function numberIn(v, k, min, max, def) {
    if (v === undefined) return def;
    v = Number(v);
    if (Number.isNaN(v) || v < min || v > max) throw new RangeError(`${k} value is out of range.`);
    return Math.floor(v);
  }
  function optBool(o, k, def) {
    const v = o[k];
    return v === undefined ? def : !!v;
  }
  // The internal state of an instance of one of the Intl classes.
  function slot(o, kind, name) {
    const s = (typeof o === "object" || typeof o === "function") && o !== null ? intl.slots.get(o) : undefined;
    if (!s || s.kind !== kind) {
      let text;
      try { text = String(o); } catch (e) { text = "[object]"; }
      throw new TypeError(`Method ${name} called on incompatible receiver ${text}`);
    }
    return s;
  }
  function loose(o, kind) {
    const s = (typeof o === "object" && o !== null) ? intl.slots.get(o) : undefined;
    if (!s || s.kind !== kind) throw new TypeError(`Method Intl.${kind} called on incompatible receiver`);
    return s;
  }
  function protoFor(newTarget, ctor) {
    const p = newTarget && newTarget.prototype;
    return (typeof p === "object" && p !== null) || typeof p === "function" ? p : ctor.prototype;
  }
  // Defines an Intl class: its prototype members, tag and supportedLocalesOf.
  function intlClass(ctor, name, members, length) {
    defineProp(ctor, "length", { value: length, configurable: true });
    named(ctor, name);
    defProps(ctor.prototype, members);
    defineProp(ctor.prototype, Sym.toStringTag, { value: "Intl." + name, configurable: true });
    defineProp(ctor.prototype, "constructor", { value: ctor, writable: true, configurable: true });
    defineProp(ctor, "prototype", { writable: false, enumerable: false, configurable: false });
    defProps(ctor, { supportedLocalesOf(locales, options) {
      if (options !== undefined) {
        const o = intlOptions(options);
        optString(o, "localeMatcher", ["lookup", "best fit"], "best fit");
      }
      const out = [];
      for (const tag of canonicalList(locales)) if (supportedTag(tag)) put(out, out.length, tag);
      return out;
    } });
    defineProp(ctor.supportedLocalesOf, "length", { value: 1, configurable: true });
    return ctor;
  }
  // A bound function cached on the state, created on first read.
  function boundOnce(state, field, fn, length) {
    if (!state[field]) {
      state[field] = named(fn, "");
      defineProp(state[field], "length", { value: length, configurable: true });
    }
    return state[field];
  }
  // Formatter caches of the replaced built-ins, keyed by (locales, options);
  // make(locales, options) makes a formatter the cache lacks. Without
  // options and with one tag or none, the key is "=" and the tag, or "*",
  // which no JSON text of the other keys begins with (and no tag is).
  function cachedFormatter(cache, locales, options, make) {
    let key = null;
    if (options === undefined && (locales === undefined || typeof locales === "string")) {
      key = locales === undefined ? "*" : "=" + locales;
    } else if (options === undefined || options === null ||
        (typeof options === "object" && Object.getPrototypeOf(options) === Object.prototype)) {
      try { key = JSON.stringify([locales === undefined ? null : locales, options === undefined ? null : options]); }
      catch (e) { key = null; }
    }
    if (key === null) return make(locales, options);
    let f = cache.get(key);
    if (!f) {
      if (cache.size > 200) cache.clear();
      f = make(locales, options);
      cache.set(key, f);
    }
    return f;
  }
  // Places `method`, written as a method (so neither a constructor nor
  // with a prototype), as proto's member `name` of the given length.
  function replaceBuiltin(proto, name, method, length) {
    defineProp(method, "length", { value: length, configurable: true });
    placeMember(proto, name, { value: method, writable: true, configurable: true, enumerable: false });
  }
  function partsText(parts) { let s = ""; for (const p of parts) s += p.value; return s; }

  const INTL = {};
  defineProp(INTL, Sym.toStringTag, { value: "Intl", configurable: true });
  defProps(INTL, {
    getCanonicalLocales(locales) { return canonicalList(locales); },
    supportedValuesOf(key) {
      key = `${key}`;
      if (key === "calendar") return ["buddhist", "gregory", "persian"];
      if (key === "collation") return ["emoji", "eor"];
      if (key === "currency") return pairsKeys(CURNAMES).sort();
      if (key === "numberingSystem") {
        digitSet("latn");
        return [...intl.digitSets.keys()].sort();
      }
      if (key === "timeZone") return zoneNames().filter(z => z !== "UTC").sort();
      if (key === "unit") return pairsKeys(UNITS).filter(u => !u.includes("-per-"));
      throw new RangeError(`Invalid key : ${key}`);
    },
  });
  expose("Intl", INTL);
  function pairsKeys(text) { return text.split("|").map(e => e.slice(0, e.indexOf("="))); }
  function intlMember(name, ctor) {
    defineProp(INTL, name, { value: ctor, writable: true, configurable: true, enumerable: false });
  }
  function isLocale(x) {
    const s = (typeof x === "object" && x !== null) ? intl.slots.get(x) : undefined;
    return !!s && s.kind === "Locale";
  }
  function localeTag(x) { return tagString(intl.slots.get(x).tag); }
