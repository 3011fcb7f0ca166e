// A section of the Intl module's init function, which opens in 00-opening.js:
// Intl.Collator and String localeCompare, RelativeTimeFormat, ListFormat,
// Segmenter, DisplayNames and Locale, and the locale case mappings.
// Segmentation is locale-independent.

  // ---- Collator ----
  // Characters in order of increasing primary weight.
  const COLLATION = " _-\u2013\u2014,;:!\u00a1?\u00bf.\u2026\u00b7'\u2018\u2019\u201a\u2039\u203a\"\u201c\u201d" +
    "\u201e\u00ab\u00bb()[]{}\u00a7\u00b6@*/\\&#%\u2030\u2020\u2021\u2022\u2032\u2033`\u00b4^\u00af\u00a8\u00b8" +
    "\u00b0\u00a9\u00ae\u2190\u2192+\u00b1\u00f7\u00d7<=>\u00ac|\u00a6~\u00a4\u00a2$\u00a3\u00a5\u20ac" +
    "01\u00b9\u00bd\u00bc2\u00b23\u00b3\u00be456789" +
    "aA\u00aabBcCdDeEfFgGhHiI\u0131jJkKlLmMnN\u014b\u014aoO\u00bapPqQrRsStT\u2122uUvVwWxXyYzZ\u00fe\u00de\u00b5";
  const MARK_WEIGHTS = [0x301, 0x300, 0x306, 0x302, 0x30c, 0x30a, 0x308, 0x30b, 0x303, 0x307, 0x327, 0x328, 0x304];
  // Secondary weights are steps of SEC: a mark weighs SEC times its place in
  // MARK_WEIGHTS, and a tailoring's variants take the weights between none
  // and the first mark's.
  const SEC = 8;
  // Letters that weigh as other letters with a secondary weight of their own
  // on the first: the slashed o between the dot above and the cedilla, the
  // barred letters after every mark, eth and the ligatures after those.
  const STROKE = 14 * SEC, LIGATURE = 15 * SEC;
  const EXPANSIONS = { "\u00df": ["ss", LIGATURE], "\u00e6": ["ae", LIGATURE], "\u0153": ["oe", LIGATURE],
    "\u00f8": ["o", 10.5 * SEC], "\u0111": ["d", STROKE], "\u0142": ["l", STROKE], "\u0127": ["h", STROKE],
    "\u00f0": ["d", LIGATURE] };
  const KEY_CACHE_LIMIT = 5000;
  function collationWeights(st) {
    if (st && st.tailoring) return st.tailoring.weights;
    if (intl.weights) return intl.weights;
    return (intl.weights = weightsOf(rootGroups()));
  }
  // The root order as primary groups: each a character with its upper case.
  function rootGroups() {
    const groups = [];
    for (const c of COLLATION) {
      const lower = c.toLowerCase();
      if (lower === c || !groups.includes(lower)) groups.push(c);
    }
    return groups;
  }
  function weightsOf(groups) {
    const w = new SafeMap();
    groups.forEach((g, i) => {
      w.set(g, i + 1);
      const upper = g.toUpperCase();
      if (g.length === 1 && upper !== g && upper.length === 1 && !w.has(upper)) w.set(upper, i + 1);
    });
    return { map: w, D0: w.get("0"), blank: w.get(" "), symbol: w.get("\u00a4") - 0.5, punct: w.get("@") - 0.5 };
  }

  // A language's tailoring (COLLATION_RULES, CLDR's rules in ICU's syntax):
  // "&X" sets the place, "<Y" puts Y as a letter of its own after it
  // ("[before 1]" before it), "<<Y" as a variant of it, "<<<Y" as its case
  // form, "=Y" as the same; "Y/Z" weighs as the place followed by Z. The
  // result: the weights of the reordered groups, and the weights of each
  // tailored text (which a string matches before its characters).
  function tailoringOf(name) {
    if (!intl.tailorings) intl.tailorings = new SafeMap();
    if (intl.tailorings.has(name)) return intl.tailorings.get(name);
    const rules = pairs(COLLATION_RULES, "\u2016").get(name);
    const t = rules ? buildTailoring(rules) : null;
    intl.tailorings.set(name, t);
    return t;
  }
  function buildTailoring(rules) {
    const groups = rootGroups();
    const entries = new SafeMap();
    const lastLetter = groups.indexOf("\u00fe");
    for (const chain of rules.split("&").slice(1)) {
      let secondary = 1;
      const tokens = chain.match(/\[before \d\]|<<<|<<|<|=|[^<=\[]+/g);
      let before = false, i = 0;
      if (tokens[0].startsWith("[before")) { before = true; i = 1; }
      const reset = tokens[i++];
      if (/^\p{M}/u.test(reset)) continue;
      let cur = entries.get(reset) || entries.get(reset.toLowerCase());
      if (!cur) {
        const keys = [...reset.toLowerCase()];
        if (keys.some(k => !groups.includes(k)) && !(before && keys.length === 1)) continue;
        cur = { groups: keys.map(k => (groups.includes(k) ? k : groups[lastLetter])), sec: 0, ter: 0,
          after: keys.every(k => groups.includes(k)) ? 0 : 1 };
      }
      for (; i + 1 < tokens.length; i += 2) {
        const rel = tokens[i], [text, ext] = tokens[i + 1].split("/");
        let e;
        if (rel === "<") {
          const anchor = cur.groups[cur.groups.length - 1];
          const key = text.toLowerCase();
          if (groups.includes(key) && key !== anchor) groups.splice(groups.indexOf(key), 1);
          const at = groups.indexOf(anchor) + (before && !cur.after ? 0 : 1);
          groups.splice(at, 0, key);
          before = false;
          e = { groups: [key], sec: 0, ter: text === key ? 0 : 1 };
        } else if (rel === "<<") e = { groups: cur.groups, sec: Math.min(secondary++, SEC - 1), ter: 0 };
        else if (rel === "<<<") e = { groups: cur.groups, sec: cur.sec, ter: cur.ter + 1 };
        else e = cur;
        if (ext) e = { groups: e.groups, sec: e.sec, ter: e.ter, ext };
        entries.set(text, e);
        cur = e;
      }
    }
    const weights = weightsOf(groups);
    const texts = new SafeMap(), starts = new SafeSet();
    let longest = 1;
    for (const [text, e] of entries) {
      const first = String.fromCodePoint(text.codePointAt(0));
      starts.add(first);
      starts.add(first.toUpperCase());
      const p = e.groups.map(g => weights.map.get(g));
      const sec = p.map((_, k) => (k ? 0 : e.sec)), ter = p.map(() => e.ter);
      texts.set(text, { p, sec, ter, ext: e.ext });
      longest = Math.max(longest, [...text].length);
    }
    return { weights, texts, longest, starts };
  }
  // The tailored text that starts at cps[i], longest first: its entry and
  // its length in code points.
  function tailoredAt(t, cps, i) {
    if (!t.starts.has(cps[i])) return null;
    for (let n = Math.min(t.longest, cps.length - i); n > 0; n--) {
      const text = cps.slice(i, i + n).join("");
      const e = t.texts.get(text);
      if (e) return { e, n };
      const lower = text.toLowerCase();
      const l = lower !== text && t.texts.get(lower);
      if (l) return { e: { p: l.p, sec: l.sec, ter: l.ter.map(v => v + 1), ext: l.ext }, n };
    }
    return null;
  }
  function digitValue(cp) {
    let start = cp;
    while (start > 0 && /\p{Nd}/u.test(String.fromCodePoint(start - 1))) start--;
    return (cp - start) % 10;
  }
  // The three weight arrays of a string.
  function collationWeightArrays(st, s) {
    const W = collationWeights(st);
    const t = st.tailoring;
    const p = [], sec = [], ter = [];
    // A tailoring names composed letters (å, ch), which the string is then
    // matched against before its characters are taken apart.
    const cps = t ? [...s.normalize("NFC")] : [...s.normalize("NFD")];
    for (let i = 0; i < cps.length; i++) {
      if (t) {
        const m = tailoredAt(t, cps, i);
        if (m) {
          p.push(...m.e.p); sec.push(...m.e.sec); ter.push(...m.e.ter);
          if (m.e.ext) {
            const x = collationWeightArrays({ ignorePunctuation: st.ignorePunctuation }, m.e.ext);
            p.push(...x.p); sec.push(...x.sec); ter.push(...x.ter);
          }
          i += m.n - 1;
          continue;
        }
        const parts = [...cps[i].normalize("NFD")];
        if (parts.length > 1) {
          cps.splice(i, 1, ...parts);
          i--;
          continue;
        }
      }
      const ch = cps[i];
      if (/\p{M}/u.test(ch)) {
        if (sec.length) {
          const cp = ch.codePointAt(0), at = MARK_WEIGHTS.indexOf(cp);
          sec.push((at >= 0 ? at + 1 : 20 + (cp & 0xff)) * SEC);
        }
        continue;
      }
      if (st.numeric && ch >= "0" && ch <= "9") {
        let j = i;
        while (j < cps.length && cps[j] >= "0" && cps[j] <= "9") j++;
        let run = cps.slice(i, j).join("").replace(/^0+/, "");
        if (!run) run = "0";
        p.push(W.D0 + run.length);
        for (const d of run) p.push(W.D0 + Number(d));
        sec.push(0); ter.push(0);
        i = j - 1;
        continue;
      }
      const lower = ch.toLowerCase();
      const exp = EXPANSIONS[lower];
      const upper = ch !== lower;
      const letters = exp ? exp[0] : lower;
      for (let k = 0; k < letters.length; k++) {
        const c = letters[k];
        let weight = W.map.get(c);
        if (weight === undefined) {
          if (/\p{L}/u.test(c)) weight = 1000 + c.codePointAt(0);
          else if (/\s/u.test(c)) weight = W.blank;
          else if (/\p{Nd}/u.test(c)) weight = W.D0 + digitValue(c.codePointAt(0));
          else if (/\p{P}/u.test(c)) weight = W.punct;
          else weight = W.symbol;
        }
        if (st.ignorePunctuation && weight < W.D0) continue;
        p.push(weight); sec.push(exp && k === 0 ? exp[1] : 0);
        ter.push(lower === "\u00df" ? 2 : upper ? 1 : 0);
      }
    }
    return keyOf(p, sec, ter);
  }
  // A key: the three weight arrays written as texts whose code-unit order is
  // the order of the arrays (a proper prefix first), so comparing keys is
  // comparing texts. A weight is doubled (half weights become whole), raised
  // by 2 and written as one unit below 0xF000, or as two units from 0xF000
  // up. The whole key joins the three texts with U+0001, which sorts below
  // every weight: comparing whole keys compares primary, then secondary, then
  // tertiary weights.
  function weightText(ws) {
    let s = "";
    for (let i = 0; i < ws.length; i++) {
      const v = ws[i] * 2 + 2;
      s += v < 0xf000 ? String.fromCharCode(v) : String.fromCharCode(0xf000 + Math.floor(v / 65536), v % 65536);
    }
    return s;
  }
  function keyOf(p, sec, ter) { return { p, sec, ter, all: p + "\u0001" + sec + "\u0001" + ter }; }
  function collationKey(st, s) {
    const k = fastCollationKey(st, s);
    if (k) return k;
    const w = collationWeightArrays(st, s);
    return keyOf(weightText(w.p), weightText(w.sec), weightText(w.ter));
  }
  // Below U+0300 every character decomposes to a starter and its own marks,
  // so a string's key is the keys of its characters end to end (ASCII digits
  // excepted with numeric, which weigh as runs). Those keys are kept per
  // character.
  function fastCollationKey(st, s) {
    const t = st.tailoring;
    if (t && t.longest > 1) return null;
    const owner = t || intl;
    const tables = owner.charKeys || (owner.charKeys = [[], []]);
    const table = tables[st.ignorePunctuation ? 1 : 0];
    let p = "", sec = "", ter = "";
    for (let i = 0; i < s.length; i++) {
      const c = s.charCodeAt(i);
      if (c >= 0x300 || (st.numeric && c >= 48 && c <= 57)) return null;
      let k = table[c];
      if (k === undefined) {
        const w = collationWeightArrays({ ignorePunctuation: st.ignorePunctuation, tailoring: t },
          String.fromCharCode(c));
        k = table[c] = { p: weightText(w.p), sec: weightText(w.sec), ter: weightText(w.ter) };
      }
      p += k.p; sec += k.sec; ter += k.ter;
    }
    return keyOf(p, sec, ter);
  }
  // Keys come from the cache, an object without prototype: its lookups are
  // cheaper than a Map's.
  function keyFor(st, s) {
    let k = st.keys[s];
    if (k === undefined) {
      if (st.keyCount >= KEY_CACHE_LIMIT) { st.keys = Object.create(null); st.keyCount = 0; }
      k = collationKey(st, s);
      st.keys[s] = k;
      st.keyCount++;
    }
    return k;
  }
  function collate(st, x, y) {
    if (typeof x !== "string") x = String(x);
    if (typeof y !== "string") y = String(y);
    if (x === y) return 0;
    const a = keyFor(st, x), b = keyFor(st, y);
    // Full sensitivity with tertiary weights in their own order: one text
    // comparison decides.
    if (st.wholeKeys) return a.all < b.all ? -1 : a.all > b.all ? 1 : 0;
    if (a.p !== b.p) return a.p < b.p ? -1 : 1;
    if (st.sensitivity === "base") return 0;
    if (st.sensitivity !== "case") {
      if (a.sec !== b.sec) return a.sec < b.sec ? -1 : 1;
      if (st.sensitivity === "accent") return 0;
    }
    if (a.ter === b.ter) return 0;
    return (a.ter < b.ter) === (st.caseFirst === "upper") ? 1 : -1;
  }
  // The bound compare: a native function that weighs strings below U+0300
  // from a table of their characters' keys (the weights fastCollationKey
  // joins) and hands any other pair to collate.
  const SENSITIVITIES = ["base", "accent", "case", "variant"];
  function comparerParts(st) {
    const flags = (st.numeric ? 1 : 0) | (st.caseFirst === "upper" ? 2 : 0) |
      (SENSITIVITIES.indexOf(st.sensitivity) << 2);
    const keys = charKeyTable(st.ignorePunctuation);
    return setUpRecord({ table: keys.buffer, flags, fallback: (x, y) => collate(st, x, y), fill: keys.fill });
  }
  function comparer(st) {
    // A tailored order compares in script: a mark after a letter may make
    // it another letter of its own (a and a ring above are the Swedish
    // letter after z), which the native walk to the first difference
    // would miss.
    if (st.tailoring) return (x, y) => collate(st, x, y);
    const p = comparerParts(st);
    return N.intlComparator(p.table, p.flags, p.fallback, p.fill);
  }
  // The table (intlKeyTable): slots of 16 units, one per code point below
  // U+0300 and more the native compare hands out to others, filled on first
  // use: state (1 filled, 2 no key), then the primary, secondary and
  // tertiary weights, each as a count of units and the weights doubled (half
  // weights become whole), written as weightText writes them (from 0xF000
  // up in two units) so that comparing units compares weights.
  const KEY_SLOT = 16;
  function charKeyTable(ignorePunctuation) {
    const tables = intl.charKeyTables || (intl.charKeyTables = []);
    const i = ignorePunctuation ? 1 : 0;
    if (tables[i]) return tables[i];
    const buffer = N.intlKeyTable(), units = new Uint16Array(buffer);
    const st = { ignorePunctuation };
    const fill = (c, at) => {
      const ch = String.fromCodePoint(c), w = collationWeightArrays(st, ch);
      const slot = [1];
      for (const level of [w.p, w.sec, w.ter]) {
        const count = slot.push(0) - 1;
        for (const v of level) {
          if (v * 2 < 0xf000) slot.push(v * 2); else slot.push(0xf000 + Math.floor(v * 2 / 65536), v * 2 % 65536);
        }
        slot[count] = slot.length - count - 1;
      }
      if (slot.length > KEY_SLOT || (c >= 0x300 && !weighsAlone(st, ch, w))) units[at * KEY_SLOT] = 2;
      else units.set(slot, at * KEY_SLOT);
    };
    tables[i] = { buffer, fill };
    return tables[i];
  }
  // Whether a character from U+0300 up weighs the same in every string. Its
  // weights must follow a letter's unchanged: a decomposition that starts
  // with a mark fails that (alone, the mark has no starter to weigh with),
  // which also keeps out every character whose marks a neighbour's could
  // reorder. Nor may its decomposition hold an ASCII digit, which weighs in
  // a run under numeric collation.
  function weighsAlone(st, ch, w) {
    if (/[0-9]/.test(ch.normalize("NFD"))) return false;
    const a = collationWeightArrays(st, "a"), both = collationWeightArrays(st, "a" + ch);
    const same = (x, y, z) => x.length === y.length + z.length &&
      x.every((v, i) => v === (i < y.length ? y[i] : z[i - y.length]));
    return same(both.p, a.p, w.p) && same(both.sec, a.sec, w.sec) && same(both.ter, a.ter, w.ter);
  }
  function createCollator(proto, locales, options) {
    const self = Object.create(proto);
    const loc = resolveLocale(locales);
    const o = intlOptions(options);
    const st = intlRecord({ kind: "Collator", locale: loc.locale, keys: Object.create(null), keyCount: 0 });
    st.usage = optString(o, "usage", ["sort", "search"], "sort");
    optString(o, "localeMatcher", ["lookup", "best fit"], "best fit");
    const coRead = o.collation;
    const co = coRead === undefined ? undefined : `${coRead}`;
    if (co !== undefined && !/^[a-z0-9]{3,8}(-[a-z0-9]{3,8})*$/i.test(co)) {
      throw new RangeError(`Value ${co} out of range for Intl options property collation`);
    }
    const collation = co !== undefined ? co : loc.tag.ukeys.get("co");
    st.collation = "default";
    st.tailoring = null;
    if (collation && tailoringOf(loc.lang + "-" + collation)) {
      st.collation = collation;
      st.tailoring = tailoringOf(loc.lang + "-" + collation);
    } else st.tailoring = tailoringOf(loc.lang === "no" ? "nb" : loc.lang);
    const numeric = o.numeric;
    if (numeric !== undefined) st.numeric = !!numeric;
    else { const kn = loc.tag.ukeys.get("kn"); st.numeric = kn === "" || kn === "true"; }
    const cf = optString(o, "caseFirst", ["upper", "lower", "false"], undefined);
    const kf = loc.tag.ukeys.get("kf");
    st.caseFirst = cf || (["upper", "lower", "false"].includes(kf) ? kf : "false");
    st.sensitivity = optString(o, "sensitivity", ["base", "accent", "case", "variant"], "variant");
    st.ignorePunctuation = optBool(o, "ignorePunctuation", false);
    st.wholeKeys = st.sensitivity === "variant" && st.caseFirst !== "upper";
    intl.slots.set(self, st);
    return self;
  }
  function Collator(locales, options) {
    return createCollator(protoFor(new.target, Collator), locales, options);
  }
  intlClass(Collator, "Collator", {
    get compare() {
      const st = slot(this, "Collator", "get Intl.Collator.prototype.compare");
      return boundOnce(st, "bound", comparer(st), 2);
    },
    resolvedOptions() {
      const st = slot(this, "Collator", "Intl.Collator.prototype.resolvedOptions");
      return { locale: st.locale, usage: st.usage, sensitivity: st.sensitivity,
        ignorePunctuation: st.ignorePunctuation, collation: st.collation, numeric: st.numeric,
        caseFirst: st.caseFirst };
    },
  }, 0);
  intlMember("Collator", Collator);
  {
    const collatorCache = new SafeMap();
    // Without locales or options (collation is the same for every locale),
    // one collator's native compare answers, with no key to make for the
    // cache of collators. It is made at the first such call (the set-up
    // itself makes no collator) and its parts go in `plain`, where the
    // native localeCompare takes them to weigh two strings itself.
    const plain = setUpRecord({ parts: undefined });
    let plainCompare = null;
    const method = function (that, locales, options) {
      if (this === undefined || this === null) {
        throw new TypeError("String.prototype.localeCompare called on null or undefined");
      }
      // ToString, which throws for a Symbol (String() would name it)
      const s = `${this}`, t = `${that}`;
      if (locales === undefined && options === undefined) {
        if (plainCompare === null) {
          plain.parts = comparerParts(intl.slots.get(createCollator(Collator.prototype)));
          plainCompare = N.intlComparator(plain.parts.table, plain.parts.flags, plain.parts.fallback, plain.parts.fill);
        }
        return plainCompare(s, t);
      }
      const c = cachedFormatter(collatorCache, locales, options,
        () => createCollator(Collator.prototype, locales, options));
      return collate(intl.slots.get(c), s, t);
    };
    const localeCompare = named(N.intlLocaleCompare(plain, method), "localeCompare");
    placeMember(stringProto, "localeCompare", { value: localeCompare, writable: true, configurable: true, enumerable: false });
  }

  // ---- Locale case mapping ----
  // toLocaleLowerCase and toLocaleUpperCase: Turkish and Azerbaijani map the
  // dotted and dotless i apart, Lithuanian keeps the dot of a lower-case i
  // under accents above; every other language maps as toLowerCase and
  // toUpperCase do. The conditions look at the combining marks next to a
  // letter: a mark of class 230 (above) or a base character (class 0) ends
  // the run that belongs to the letter.
  const markProbe = (a, b) => (a + b).normalize("NFD") !== a + b;
  // Class 230 exactly: it moves before a mark of class 220 and neither a
  // 230 mark before it nor after it moves.
  function aboveMark(ch) {
    return /\p{M}/u.test(ch) && markProbe(ch, "\u0316") && !markProbe(ch, "\u0300") && !markProbe("\u0300", ch);
  }
  function baseChar(ch) { return !/\p{M}/u.test(ch) || (!markProbe(ch, "\u0316") && !markProbe("\u0300", ch)); }
  // Whether the marks after index i (in code points) reach `wanted` before a
  // base character or another mark above.
  function marksReach(cps, i, wanted) {
    for (let j = i + 1; j < cps.length; j++) {
      if (wanted(cps[j])) return true;
      if (baseChar(cps[j]) || aboveMark(cps[j])) return false;
    }
    return false;
  }
  function marksBack(cps, i, wanted) {
    for (let j = i - 1; j >= 0; j--) {
      if (wanted(cps[j])) return true;
      if (baseChar(cps[j]) || aboveMark(cps[j])) return false;
    }
    return false;
  }
  const LT_LOWER = { "I": "i\u0307", "J": "j\u0307", "\u012e": "\u012f\u0307" };
  const LT_ACCENTED = { "\u00cc": "i\u0307\u0300", "\u00cd": "i\u0307\u0301", "\u0128": "i\u0307\u0303" };
  function caseLanguage(locales) {
    const list = canonicalList(locales);
    const lang = parseTag(list.length ? list[0] : navigatorLanguage()).language;
    return lang === "tr" || lang === "az" || lang === "lt" ? lang : "";
  }
  function lowerIn(lang, s) {
    const cps = [...s];
    let out = "";
    for (let i = 0; i < cps.length; i++) {
      const ch = cps[i];
      if (lang === "lt") {
        if (LT_ACCENTED[ch]) { out += LT_ACCENTED[ch]; continue; }
        if (LT_LOWER[ch] && marksReach(cps, i, aboveMark)) { out += LT_LOWER[ch]; continue; }
      } else if (ch === "\u0130") { out += "i"; continue; }
      else if (ch === "I") { out += marksReach(cps, i, c => c === "\u0307") ? "i" : "\u0131"; continue; }
      else if (ch === "\u0307" && marksBack(cps, i, c => c === "I")) continue;
      out += ReflectApply(originals.toLowerCase, ch, []);
    }
    return out;
  }
  function upperIn(lang, s) {
    let text = s;
    if (lang === "lt") {
      const cps = [...s];
      text = "";
      for (let i = 0; i < cps.length; i++) {
        if (cps[i] === "\u0307" && marksBack(cps, i, c => /\p{Soft_Dotted}/u.test(c))) continue;
        text += cps[i];
      }
    } else text = text.replace(/i/g, "\u0130");
    return ReflectApply(originals.toUpperCase, text, []);
  }
  // The set-up runs after the page's scripts: no array iteration here.
  function placeCaseMapping(name, map, plain) {
    // Length 0: the locales argument is optional.
    const fn = named({ [name]() {
      const locales = arguments[0];
      if (this === undefined || this === null) {
        throw new TypeError(`String.prototype.${name} called on null or undefined`);
      }
      const s = `${this}`;
      const lang = caseLanguage(locales);
      return lang ? map(lang, s) : ReflectApply(plain, s, []);
    } }[name], name);
    placeMember(stringProto, name, { value: fn, writable: true, configurable: true, enumerable: false });
  }
  placeCaseMapping("toLocaleLowerCase", lowerIn, originals.toLowerCase);
  placeCaseMapping("toLocaleUpperCase", upperIn, originals.toUpperCase);

  // ---- RelativeTimeFormat ----
  // The phrases come from the locale data: per unit and width, the past and
  // future phrase (one text, or one per plural category) and the words for
  // the previous, current and next unit (empty when none).
  const RTF_UNITS = safeSet(["second", "minute", "hour", "day", "week", "month", "quarter", "year"]);
  function RelativeTimeFormat(locales, options) {
    if (new.target === undefined) throw new TypeError("Constructor Intl.RelativeTimeFormat requires 'new'");
    const self = Object.create(protoFor(new.target, RelativeTimeFormat));
    const loc = resolveLocale(locales);
    const o = intlOptions(options);
    optString(o, "localeMatcher", ["lookup", "best fit"], "best fit");
    const digits = numberingSystem(loc, o);
    const st = intlRecord({ kind: "RelativeTimeFormat", locale: loc.locale, lang: loc.lang, ld: locData(loc.key) });
    st.style = optString(o, "style", ["long", "short", "narrow"], "long");
    st.numeric = optString(o, "numeric", ["always", "auto"], "always");
    st.nf = intl.slots.get(new NumberFormat(loc.locale, intlRecord({ numberingSystem: digits })));
    intl.slots.set(self, st);
    return self;
  }
  function rtfParts(st, value, unit) {
    const v = Number(value);
    const u = `${unit}`;
    const name = u.endsWith("s") ? u.slice(0, -1) : u;
    if (!RTF_UNITS.has(name)) throw new RangeError(`Invalid unit argument for format() '${u}'`);
    if (!Number.isFinite(v)) throw new RangeError("Invalid number value");
    const ld = st.ld;
    if (!ld.relative) ld.relative = originals.jsonParse(ld.relativeText);
    const widths = ld.relative[name];
    const row = widths[Math.min({ long: 0, short: 1, narrow: 2 }[st.style], widths.length - 1)];
    if (st.numeric === "auto") {
      const word = v === -1 ? row[2] : v === 0 ? row[3] : v === 1 ? row[4] : "";
      if (word) return [{ type: "literal", value: word }];
    }
    const neg = v < 0 || Object.is(v, -0);
    const numParts = nfFormatParts(st.nf, Math.abs(v));
    const { r, minFrac } = applyDigits(st.nf, decimalOf(Math.abs(v)));
    const phrases = row[neg ? 0 : 1];
    const phrase = typeof phrases === "string" ? phrases
      : phrases[pluralOf(st.lang, writtenDigits(r, minFrac))] || phrases.other;
    const at = phrase.indexOf("#");
    // A phrase may name the number in words ("one minute ago").
    if (at < 0) return [{ type: "literal", value: phrase }];
    const out = [];
    if (at > 0) out.push({ type: "literal", value: phrase.slice(0, at) });
    for (const p of numParts) out.push({ type: p.type, value: p.value, unit: name });
    if (at + 1 < phrase.length) out.push({ type: "literal", value: phrase.slice(at + 1) });
    return out;
  }
  intlClass(RelativeTimeFormat, "RelativeTimeFormat", {
    format(value, unit) {
      return partsText(rtfParts(slot(this, "RelativeTimeFormat", "Intl.RelativeTimeFormat.prototype.format"),
        value, unit));
    },
    formatToParts(value, unit) {
      return rtfParts(slot(this, "RelativeTimeFormat", "Intl.RelativeTimeFormat.prototype.formatToParts"), value, unit);
    },
    resolvedOptions() {
      const st = loose(this, "RelativeTimeFormat");
      return { locale: st.locale, style: st.style, numeric: st.numeric, numberingSystem: st.nf.digits };
    },
  }, 0);
  intlMember("RelativeTimeFormat", RelativeTimeFormat);

  // ---- ListFormat ----
  function ListFormat(locales, options) {
    if (new.target === undefined) throw new TypeError("Constructor Intl.ListFormat requires 'new'");
    const self = Object.create(protoFor(new.target, ListFormat));
    const loc = resolveLocale(locales);
    const o = intlOptions(options);
    optString(o, "localeMatcher", ["lookup", "best fit"], "best fit");
    const st = intlRecord({ kind: "ListFormat", locale: loc.locale, lang: loc.lang, ld: locData(loc.key) });
    st.type = optString(o, "type", ["conjunction", "disjunction", "unit"], "conjunction");
    st.style = optString(o, "style", ["long", "short", "narrow"], "long");
    intl.slots.set(self, st);
    return self;
  }
  function stringList(list) {
    if (list === undefined) return [];
    const out = [];
    for (const el of list) {
      if (typeof el !== "string") throw new TypeError("Iterable yielded " + String(el) + " which is not a string");
      out.push(el);
    }
    return out;
  }
  // The word before the last item as it sounds with that item: Spanish
  // "y" is "e" before an i sound and "o" is "u" before an o sound; Hebrew
  // "ו" takes a hyphen before a word not in Hebrew letters.
  function beforeLast(lang, sep, next) {
    if (lang === "es") {
      if (/^[iI]|^[hH][iI](?![aAeE])/.test(next)) return sep.replace(/ y $/, " e ");
      if (/^[oO8]|^[hH][oO]|^11( |$)/.test(next)) return sep.replace(/ o $/, " u ");
    } else if (lang === "he" && next !== "" && !/^\p{Script=Hebrew}/u.test(next)) {
      return sep.replace(/\u05d5$/, "\u05d5-");
    }
    return sep;
  }
  function listParts(st, list) {
    const g = st.ld.lists[3 * ["conjunction", "disjunction", "unit"].indexOf(st.type) +
      ["long", "short", "narrow"].indexOf(st.style)];
    const out = [];
    list.forEach((el, i) => {
      if (i) {
        const last = i === list.length - 1;
        const sep = list.length === 2 ? g[0] : i === 1 ? g[1] : last ? g[3] : g[2];
        out.push({ type: "literal", value: last ? beforeLast(st.lang, sep, el) : sep });
      }
      out.push({ type: "element", value: el });
    });
    return out;
  }
  intlClass(ListFormat, "ListFormat", {
    format(list) {
      const st = slot(this, "ListFormat", "Intl.ListFormat.prototype.format");
      return partsText(listParts(st, stringList(list)));
    },
    formatToParts(list) {
      const st = slot(this, "ListFormat", "Intl.ListFormat.prototype.formatToParts");
      return listParts(st, stringList(list));
    },
    resolvedOptions() {
      const st = loose(this, "ListFormat");
      return { locale: st.locale, type: st.type, style: st.style };
    },
  }, 0);
  intlMember("ListFormat", ListFormat);

  // ---- Segmenter ----
  const RE_CONTROL = /[\p{Cc}\p{Zl}\p{Zp}\u200b\u2060\ufeff]/u;
  const RE_EXTEND = /[\p{Grapheme_Extend}\p{Emoji_Modifier}\u200d\p{Mc}]/u;
  const RE_PICTO = /\p{Extended_Pictographic}/u;
  const RE_RI = /\p{Regional_Indicator}/u;
  const VIRAMAS = safeSet([0x94d, 0x9cd, 0xacd, 0xb4d, 0xc4d, 0xd4d]);
  function indicConsonant(cp) {
    return (cp >= 0x915 && cp <= 0x939) || (cp >= 0x958 && cp <= 0x95f) || (cp >= 0x978 && cp <= 0x97f) ||
      (cp >= 0x995 && cp <= 0x9b9) || (cp >= 0x9dc && cp <= 0x9df) || (cp >= 0xa95 && cp <= 0xab9) ||
      (cp >= 0xb15 && cp <= 0xb39) || (cp >= 0xc15 && cp <= 0xc39) || (cp >= 0xd15 && cp <= 0xd3a);
  }
  function hangul(cp) {
    if ((cp >= 0x1100 && cp <= 0x115f) || (cp >= 0xa960 && cp <= 0xa97c)) return "L";
    if ((cp >= 0x1160 && cp <= 0x11a7) || (cp >= 0xd7b0 && cp <= 0xd7c6)) return "V";
    if ((cp >= 0x11a8 && cp <= 0x11ff) || (cp >= 0xd7cb && cp <= 0xd7fb)) return "T";
    if (cp >= 0xac00 && cp <= 0xd7a3) return (cp - 0xac00) % 28 ? "LVT" : "LV";
    return "";
  }
  // Grapheme clusters as [start, end) UTF-16 ranges.
  function graphemes(s) {
    const out = [];
    let start = 0, prev = null, ri = 0, picto = false, virama = false;
    for (let i = 0; i < s.length;) {
      const cp = s.codePointAt(i), ch = String.fromCodePoint(cp), len = ch.length;
      let join = false;
      if (prev !== null) {
        const pc = String.fromCodePoint(prev);
        const ctl = c => RE_CONTROL.test(c) || c === "\r" || c === "\n";
        if (pc === "\r" && ch === "\n") join = true;
        else if (ctl(pc) || ctl(ch)) join = false;
        else if (RE_EXTEND.test(ch)) join = true;
        else {
          const a = hangul(prev), b = hangul(cp);
          if (a && b && ((a === "L" && b !== "T") || ((a === "V" || a === "LV") && (b === "V" || b === "T")) ||
              ((a === "LVT" || a === "T") && b === "T"))) join = true;
          else if (RE_PICTO.test(ch) && picto && prev === 0x200d) join = true;
          else if (RE_RI.test(ch) && ri % 2 === 1) join = true;
          else if (indicConsonant(cp) && virama) join = true;
        }
      }
      if (prev !== null && !join) {
        out.push([start, i]);
        start = i; ri = 0; picto = false; virama = false;
      }
      if (RE_RI.test(ch)) ri++;
      if (RE_PICTO.test(ch)) picto = true;
      if (VIRAMAS.has(cp)) virama = true;
      else if (indicConsonant(cp)) virama = false;
      prev = cp;
      i += len;
    }
    if (s.length) out.push([start, s.length]);
    return out;
  }
  function wordClass(ch) {
    const cp = ch.codePointAt(0);
    if (/[\p{Ideographic}\p{Script=Hiragana}]/u.test(ch)) return "I";
    if (/\p{Script=Katakana}/u.test(ch)) return "K";
    if (/[\p{L}\p{M}]/u.test(ch)) return "L";
    if (/\p{Nd}/u.test(ch)) return "N";
    if (ch === "_" || /\p{Pc}/u.test(ch)) return "X";
    if ("\r\n\u2028\u2029\u0085\u000b\u000c".includes(ch)) return "NL";
    if (ch === "\t" || /\p{Zs}/u.test(ch)) return "S";
    if ([0xb7, 0x387, 0x5f4, 0x2027].includes(cp)) return "ML";
    if (".'\u2018\u2019\u2024\ufe52\uff07\uff0e".includes(ch)) return "MNL";
    if (",;\u037e\u0589\u060c\u060d\u066c\u07f8\u2044\ufe10\ufe14\ufe50\ufe54\uff0c\uff1b".includes(ch)) return "MN";
    return "O";
  }
  const APOSTROPHES = "'\u2018\u2019\uff07";
  function words(s) {
    const g = graphemes(s);
    const cls = g.map(([a]) => wordClass(String.fromCodePoint(s.codePointAt(a))));
    const out = [];
    for (let i = 0; i < g.length;) {
      const c = cls[i];
      let j = i + 1, wordLike = false;
      if (c === "L" || c === "N" || c === "X" || c === "K") {
        const ok = x => c === "K" ? x === "K" || x === "X" : x === "L" || x === "N" || x === "X";
        for (;;) {
          if (j < g.length && ok(cls[j])) { j++; continue; }
          if (c !== "K" && j + 1 < g.length) {
            const mid = cls[j], before = cls[j - 1], after = cls[j + 1];
            const midCh = s.slice(g[j][0], g[j][1]);
            if (before === "L" && after === "L" && (mid === "ML" || (mid === "MNL" && APOSTROPHES.includes(midCh)))) {
              j += 2; continue;
            }
            if (before === "N" && after === "N" && (mid === "MN" || mid === "MNL")) { j += 2; continue; }
          }
          break;
        }
        wordLike = cls.slice(i, j).some(x => x !== "X");
      } else if (c === "S") {
        while (j < g.length && cls[j] === "S") j++;
      } else if (c === "I") wordLike = true;
      out.push([g[i][0], g[j - 1][1], wordLike]);
      i = j;
    }
    return out;
  }
  const TERMINATORS = ".!?\u3002\uff01\uff1f\u203c\u203d\u2026";
  const CLOSERS = ")\"']\u201d\u2019\u00bb}";
  function sentences(s) {
    const out = [];
    let start = 0;
    for (let i = 0; i < s.length; i++) {
      const c = s[i];
      if (c === "\n" || c === "\u2029") { out.push([start, i + 1]); start = i + 1; continue; }
      if (!TERMINATORS.includes(c)) continue;
      let j = i + 1;
      while (j < s.length && TERMINATORS.includes(s[j])) j++;
      while (j < s.length && CLOSERS.includes(s[j])) j++;
      const blanksFrom = j;
      while (j < s.length && " \t\u00a0".includes(s[j])) j++;
      if (c === "." && j === i + 1 && j < s.length && /[\p{L}\p{Nd}]/u.test(s[j])) continue;
      if (c === "." && j > blanksFrom && j < s.length && /\p{Ll}/u.test(s[j])) continue;
      if (s[j] === "\r") j += s[j + 1] === "\n" ? 2 : 1;
      else if (s[j] === "\n") j++;
      if (j >= s.length) break;
      out.push([start, j]);
      start = j;
      i = j - 1;
    }
    if (start < s.length) out.push([start, s.length]);
    return out;
  }
  function Segmenter(locales, options) {
    if (new.target === undefined) throw new TypeError("Constructor Intl.Segmenter requires 'new'");
    const self = Object.create(protoFor(new.target, Segmenter));
    const loc = resolveLocale(locales);
    const o = intlOptions(options);
    optString(o, "localeMatcher", ["lookup", "best fit"], "best fit");
    const st = intlRecord({ kind: "Segmenter", locale: loc.locale });
    st.granularity = optString(o, "granularity", ["grapheme", "word", "sentence"], "grapheme");
    intl.slots.set(self, st);
    return self;
  }
  const SegmentsProto = {};
  const SegmentIteratorProto =
    originals.create(originals.getPrototypeOf(originals.getPrototypeOf(ReflectApply(originals.arrayValues, [], []))));
  function segmentList(seg) {
    if (!seg.list) {
      const s = seg.input;
      seg.list = seg.granularity === "word" ? words(s)
        : (seg.granularity === "sentence" ? sentences(s) : graphemes(s));
    }
    return seg.list;
  }
  function segmentRecord(seg, r) {
    const out = { segment: seg.input.slice(r[0], r[1]), index: r[0], input: seg.input };
    if (seg.granularity === "word") out.isWordLike = r[2];
    return out;
  }
  defProps(SegmentsProto, {
    containing(index) {
      const seg = loose(this, "Segments");
      const n = index === undefined ? 0 : Math.trunc(+index) || 0;
      if (n < 0 || n >= seg.input.length) return undefined;
      const r = segmentList(seg).find(x => n >= x[0] && n < x[1]);
      return r ? segmentRecord(seg, r) : undefined;
    },
    [Sym.iterator]() {
      const seg = loose(this, "Segments");
      const it = Object.create(SegmentIteratorProto);
      intl.slots.set(it, { kind: "SegmentIterator", seg, at: 0 });
      return it;
    },
  });
  defProps(SegmentIteratorProto, {
    next() {
      const st = loose(this, "SegmentIterator");
      const list = segmentList(st.seg);
      if (st.at >= list.length) return { value: undefined, done: true };
      return { value: segmentRecord(st.seg, list[st.at++]), done: false };
    },
  });
  defineProp(SegmentIteratorProto, Sym.toStringTag,
    { value: "Segmenter String Iterator", configurable: true });
  intlClass(Segmenter, "Segmenter", {
    segment(text) {
      const st = slot(this, "Segmenter", "Intl.Segmenter.prototype.segment");
      const seg = Object.create(SegmentsProto);
      intl.slots.set(seg, intlRecord({ kind: "Segments", input: `${text}`, granularity: st.granularity, list: null }));
      return seg;
    },
    resolvedOptions() {
      const st = loose(this, "Segmenter");
      return { locale: st.locale, granularity: st.granularity };
    },
  }, 0);
  intlMember("Segmenter", Segmenter);

  // ---- DisplayNames ----
  const DN_DIALECT = "en-US=American English|en-GB=British English|en-AU=Australian English|" +
    "en-CA=Canadian English|en-IN=English (India)|es-419=Latin American Spanish|es-ES=European Spanish|" +
    "es-MX=Mexican Spanish|fr-CA=Canadian French|fr-CH=Swiss French|de-AT=Austrian German|" +
    "de-CH=Swiss High German|pt-BR=Brazilian Portuguese|pt-PT=European Portuguese|zh-Hans=Simplified Chinese|" +
    "zh-Hant=Traditional Chinese|nl-BE=Flemish|ro-MD=Moldavian|sw-CD=Congo Swahili|ar-001=Modern Standard Arabic";
  const DN_SCRIPT = "Arab=Arabic|Armn=Armenian|Beng=Bangla|Cyrl=Cyrillic|Deva=Devanagari|Ethi=Ethiopic|" +
    "Geor=Georgian|Grek=Greek|Gujr=Gujarati|Guru=Gurmukhi|Hang=Hangul|Hani=Han|Hans=Simplified|" +
    "Hant=Traditional|Hebr=Hebrew|Hira=Hiragana|Jpan=Japanese|Kana=Katakana|Khmr=Khmer|Knda=Kannada|" +
    "Kore=Korean|Laoo=Lao|Latn=Latin|Mlym=Malayalam|Mong=Mongolian|Mymr=Myanmar|Orya=Odia|Sinh=Sinhala|" +
    "Taml=Tamil|Telu=Telugu|Thaa=Thaana|Thai=Thai|Tibt=Tibetan|Zyyy=Common";
  const DN_CALENDAR = "gregory=Gregorian Calendar|buddhist=Buddhist Calendar|chinese=Chinese Calendar|" +
    "hebrew=Hebrew Calendar|islamic=Hijri Calendar|japanese=Japanese Calendar|iso8601=ISO-8601 Calendar|" +
    "persian=Persian Calendar|indian=Indian National Calendar";
  const DN_FIELD = "era=era|year=year|quarter=quarter|month=month|weekOfYear=week|weekday=day of the week|" +
    "day=day|dayPeriod=AM/PM|hour=hour|minute=minute|second=second|timeZoneName=time zone";
  // The names of a locale's language (a regional locale takes its
  // language's), over the English ones for what it has no name of; only
  // English has dialect names and the script, calendar and field names.
  function dnTables(key) {
    if (!intl.dn) intl.dn = new SafeMap();
    let t = intl.dn.get(key);
    if (t) return t;
    let namesKey = key, text;
    while ((text = N.intlLocaleData(namesKey + "/names")) === undefined) namesKey = localeRecord(namesKey).p;
    const names = originals.jsonParse(text);
    if (key === "en-US") {
      t = { region: pairs(names.r, "|"), language: pairs(names.l, "|"), dialect: pairs(DN_DIALECT, "|"),
        script: pairs(DN_SCRIPT, "|"), calendar: pairs(DN_CALENDAR, "|"), field: pairs(DN_FIELD, "|") };
      t.language.set("tl", "Filipino");
    } else {
      const en = dnTables("en-US");
      t = { region: new SafeMap(en.region), language: new SafeMap(en.language), dialect: new SafeMap(),
        script: en.script, calendar: en.calendar, field: en.field };
      for (const [k, v] of pairs(names.r, "|")) t.region.set(k, v);
      for (const [k, v] of pairs(names.l, "|")) t.language.set(k, v);
    }
    intl.dn.set(key, t);
    return t;
  }
  function DisplayNames(locales, options) {
    if (new.target === undefined) throw new TypeError("Constructor Intl.DisplayNames requires 'new'");
    const self = Object.create(protoFor(new.target, DisplayNames));
    const loc = resolveLocale(locales);
    if (options === undefined) throw new TypeError("Cannot convert undefined or null to object");
    const o = intlOptions(options);
    optString(o, "localeMatcher", ["lookup", "best fit"], "best fit");
    const st = intlRecord({ kind: "DisplayNames", locale: loc.locale, key: loc.key });
    st.style = optString(o, "style", ["narrow", "short", "long"], "long");
    st.type = optString(o, "type", ["language", "region", "script", "currency", "calendar", "dateTimeField"],
      undefined);
    if (st.type === undefined) throw new TypeError('Required option "type" is missing');
    st.fallback = optString(o, "fallback", ["code", "none"], "code");
    const ld = optString(o, "languageDisplay", ["dialect", "standard"], "dialect");
    if (st.type === "language") st.languageDisplay = ld;
    intl.slots.set(self, st);
    return self;
  }
  function invalidCode() { return new RangeError("invalid_argument"); }
  function displayName(st, code) {
    const T = dnTables(st.key);
    const miss = canonical => st.fallback === "code" ? canonical : undefined;
    switch (st.type) {
      case "region":
        if (!/^[A-Za-z]{2}$|^\d{3}$/.test(code)) throw invalidCode();
        return T.region.get(code) || miss(code);
      case "script": {
        if (!/^[A-Za-z]{4}$/.test(code)) throw invalidCode();
        const c = code[0].toUpperCase() + code.slice(1).toLowerCase();
        return T.script.get(c) || miss(c);
      }
      case "currency": {
        if (!/^[A-Za-z]{3}$/.test(code)) throw invalidCode();
        const c = code.toUpperCase(), e = CURRENCY_SET().get(c);
        return e ? e.split("/")[2] : miss(c);
      }
      case "calendar":
        if (!/^[a-z0-9]{3,8}(-[a-z0-9]{3,8})*$/i.test(code)) throw invalidCode();
        return T.calendar.get(code.toLowerCase()) || miss(code.toLowerCase());
      case "dateTimeField":
        if (!T.field.has(code)) throw invalidCode();
        return T.field.get(code);
      default: return languageName(st, code);
    }
  }
  function languageName(st, code) {
    const T = dnTables(st.key);
    let tag;
    try { tag = parseTag(code); } catch (e) { throw invalidCode(); }
    if (tag.extended) throw invalidCode();
    const base = baseName(tag);
    const dialect = st.languageDisplay === "dialect";
    if (dialect && T.dialect.has(base)) return T.dialect.get(base);
    let name = T.language.get(tag.language);
    if (dialect && tag.script && !tag.region && T.dialect.has(tag.language + "-" + tag.script)) {
      return T.dialect.get(tag.language + "-" + tag.script);
    }
    if (!name) return st.fallback === "code" ? base : undefined;
    const extra = [];
    if (tag.script) extra.push(T.script.get(tag.script) || tag.script);
    if (tag.region) extra.push(T.region.get(tag.region) || tag.region);
    return extra.length ? name + " (" + extra.join(", ") + ")" : name;
  }
  intlClass(DisplayNames, "DisplayNames", {
    of(code) {
      const st = slot(this, "DisplayNames", "Intl.DisplayNames.prototype.of");
      return displayName(st, `${code}`);
    },
    resolvedOptions() {
      const st = loose(this, "DisplayNames");
      const r = { locale: st.locale, style: st.style, type: st.type, fallback: st.fallback };
      if (st.languageDisplay) put(r, "languageDisplay", st.languageDisplay);
      return r;
    },
  }, 2);
  intlMember("DisplayNames", DisplayNames);

  // ---- Locale ----
  const TYPE_VALUE = /^[a-z0-9]{3,8}(-[a-z0-9]{3,8})*$/i;
  const FIRST_DAY_SUNDAY = safeSet(N.words("US CA MX BR JP KR IN IL PH TW HK ZA AU SA PE CO VE GT HN SV NI PA DO PR JM " +
    "BS BZ TT KE ET ZW MO TH ID PK BD NP KH LA MM YE BT AS GU UM VI MH WS BW MZ MT PY"));
  const RTL = safeSet(["ar", "he", "fa", "ur", "yi", "ps", "sd", "ug", "dv"]);
  function Locale(tag, options) {
    if (new.target === undefined) throw new TypeError("Constructor Intl.Locale requires 'new'");
    const self = Object.create(protoFor(new.target, Locale));
    if (typeof tag !== "string" && (typeof tag !== "object" || tag === null)) {
      throw new TypeError("First argument to Intl.Locale constructor can't be empty or missing");
    }
    const text = isLocale(tag) ? localeTag(tag) : `${tag}`;
    if (text === "") throw badTag();
    const t = parseTag(text);
    const o = intlOptions(options);
    const part = (k, re, fix) => {
      const v = o[k];
      if (v === undefined) return;
      const s = `${v}`;
      if (!re.test(s)) throw badTag();
      t[k] = fix(s);
    };
    part("language", /^([a-z]{2,3}|[a-z]{5,8})$/i, s => s.toLowerCase());
    part("script", /^[a-z]{4}$/i, s => s[0].toUpperCase() + s.slice(1).toLowerCase());
    part("region", /^([a-z]{2}|\d{3})$/i, s => s.toUpperCase());
    const key = (k, u, allowed) => {
      const v = o[k];
      if (v === undefined) return;
      const s = `${v}`;
      if (allowed ? !allowed.includes(s) : !TYPE_VALUE.test(s)) {
        throw new RangeError(`Value ${s} out of range for Intl options property ${k}`);
      }
      t.ukeys.set(u, s.toLowerCase());
    };
    key("calendar", "ca");
    key("collation", "co");
    key("hourCycle", "hc", ["h11", "h12", "h23", "h24"]);
    key("caseFirst", "kf", ["upper", "lower", "false"]);
    if (o.numeric !== undefined) t.ukeys.set("kn", String(!!o.numeric));
    key("numberingSystem", "nu");
    intl.slots.set(self, { kind: "Locale", tag: t });
    return self;
  }
  function maximized(t) {
    const m = Object.assign(intlRecord({}), t, { variants: t.variants.slice() });
    if (m.language === "und") m.language = "en";
    const l = likelyTable().get(m.language);
    if (l) {
      const chinese = m.language === "zh";
      if (!m.script) m.script = chinese && ["TW", "HK", "MO"].includes(m.region) ? "Hant" : l.script;
      if (!m.region) m.region = chinese && m.script === "Hant" ? "TW" : l.region;
    }
    return m;
  }
  function newLocale(t) {
    const self = Object.create(Locale.prototype);
    intl.slots.set(self, { kind: "Locale", tag: t });
    return self;
  }
  function localeSlot(o) { return loose(o, "Locale").tag; }
  function regionOf(t) { return t.region || maximized(t).region; }
  const ukey = (k, f) => function () { const v = localeSlot(this).ukeys.get(k); return v === undefined ? v : f(v); };
  const localeInfo = {
    getCalendars() { const v = localeSlot(this).ukeys.get("ca"); return [v || "gregory"]; },
    getCollations() { const v = localeSlot(this).ukeys.get("co"); return v ? [v] : ["emoji", "eor"]; },
    getHourCycles() {
      const t = localeSlot(this), v = t.ukeys.get("hc");
      return [v || (regionOf(t) === "US" ? "h12" : "h23")];
    },
    getNumberingSystems() { return [localeSlot(this).ukeys.get("nu") || "latn"]; },
    getTimeZones() { localeSlot(this); return undefined; },
    getTextInfo() { return { direction: RTL.has(localeSlot(this).language) ? "rtl" : "ltr" }; },
    getWeekInfo() {
      return { firstDay: FIRST_DAY_SUNDAY.has(regionOf(localeSlot(this))) ? 7 : 1, weekend: [6, 7] };
    },
  };
  const localeMembers = {
    get baseName() { return baseName(localeSlot(this)); },
    get language() { return localeSlot(this).language; },
    get script() { return localeSlot(this).script || undefined; },
    get region() { return localeSlot(this).region || undefined; },
    toString() { return tagString(localeSlot(this)); },
    toJSON() { return tagString(localeSlot(this)); },
    maximize() { return newLocale(maximized(localeSlot(this))); },
    minimize() {
      const t = localeSlot(this), full = baseName(maximized(t));
      const l = likelyTable().get(t.language === "und" ? "en" : t.language);
      const tries = [{}, { region: maximized(t).region }, { script: maximized(t).script }];
      for (const extra of tries) {
        const c = Object.assign(intlRecord({}), t, { language: maximized(t).language, script: "", region: "",
          variants: t.variants.slice() }, extra);
        if (l && baseName(maximized(c)) === full) return newLocale(c);
      }
      return newLocale(Object.assign(intlRecord({}), t));
    },
  };
  const KEY_GETTERS = [["calendar", "ca"], ["collation", "co"], ["hourCycle", "hc"], ["caseFirst", "kf"],
    ["numberingSystem", "nu"]];
  for (let i = 0; i < KEY_GETTERS.length; i++) {
    const name = KEY_GETTERS[i][0], k = KEY_GETTERS[i][1];
    defineProp(localeMembers, name, { get: named(ukey(k, v => v), "get " + name), enumerable: true,
      configurable: true });
  }
  defineProp(localeMembers, "numeric", { get: named(function () {
    const v = localeSlot(this).ukeys.get("kn");
    return v === "" || v === "true";
  }, "get numeric"), enumerable: true, configurable: true });
  {
    const infoKeys = ownKeys(localeInfo);
    for (let i = 0; i < infoKeys.length; i++) {
      defineProp(localeMembers, infoKeys[i], { value: localeInfo[infoKeys[i]], writable: true, enumerable: true,
        configurable: true });
    }
  }
  const INFO_GETTERS = [["calendars", "getCalendars"], ["collations", "getCollations"],
    ["hourCycles", "getHourCycles"], ["numberingSystems", "getNumberingSystems"], ["textInfo", "getTextInfo"],
    ["weekInfo", "getWeekInfo"], ["timeZones", "getTimeZones"]];
  for (let i = 0; i < INFO_GETTERS.length; i++) {
    const name = INFO_GETTERS[i][0], method = INFO_GETTERS[i][1];
    defineProp(localeMembers, name, { get: named(function () { return ReflectApply(localeInfo[method], this, []); },
      "get " + name), enumerable: true, configurable: true });
  }
  intlClass(Locale, "Locale", localeMembers, 1);
  intlMember("Locale", Locale);
