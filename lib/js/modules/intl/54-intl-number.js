// A section of the Intl module's init function, which opens in 00-opening.js:
// Intl.NumberFormat, Intl.PluralRules and Number and BigInt toLocaleString.
// Values are exact decimals rounded digit by digit, never through floats.

  // Exponents written in decimal strings beyond this magnitude are read as an
  // infinity (or zero), so a short string cannot ask for millions of digits.
  const MAX_EXPONENT = 10000;
  const DECIMAL_TEXT = /^([+-]?)(\d+\.?\d*|\.\d+)(?:[eE]([+-]?\d+))?$/;

  // A decimal: { neg, digits, point } (value 0.digits * 10^point, zero has no
  // digits), or { neg, nan } / { neg, inf }.
  function decimalOf(x) {
    if (typeof x === "bigint") {
      const neg = x < 0n;
      const s = (neg ? -x : x).toString();
      const digits = s.replace(/0+$/, "");
      return { neg, digits: digits === "" ? "" : digits, point: digits === "" ? 0 : s.length };
    }
    if (typeof x === "string") {
      const m = DECIMAL_TEXT.exec(x.trim());
      if (m) return decimalText(m[1] === "-", m[2], m[3]);
      if (x.trim() === "") return { neg: false, digits: "", point: 0 };
    }
    return decimalOfNumber(Number(x));
  }
  // The decimal of a number: the digits of its shortest round-trip text.
  function decimalOfNumber(n) {
    if (n !== n) return { neg: false, nan: true };
    if (n === Infinity || n === -Infinity) return { neg: n < 0, inf: true };
    const neg = n < 0 || (n === 0 && 1 / n < 0);
    const s = String(neg ? -n : n);
    if (s.indexOf("e") >= 0) {
      const m = DECIMAL_TEXT.exec(s);
      const d = decimalText(false, m[2], m[3]);
      d.neg = neg;
      return d;
    }
    // Plain text: no exponent, no leading zeros before a non-zero integer
    // digit and none trailing after the point.
    const dot = s.indexOf(".");
    if (dot < 0) {
      if (s === "0") return { neg, digits: "", point: 0 };
      let end = s.length;
      while (s.charCodeAt(end - 1) === 48) end--;
      return { neg, digits: end === s.length ? s : s.slice(0, end), point: s.length };
    }
    if (dot === 1 && s.charCodeAt(0) === 48) {
      let i = 2;
      while (s.charCodeAt(i) === 48) i++;
      return { neg, digits: s.slice(i), point: 2 - i };
    }
    return { neg, digits: s.slice(0, dot) + s.slice(dot + 1), point: dot };
  }
  function decimalText(neg, mant, exp) {
    const dot = mant.indexOf(".");
    let int = dot < 0 ? mant : mant.slice(0, dot);
    const frac = dot < 0 ? "" : mant.slice(dot + 1);
    let all = int + frac, point = int.length;
    const lead = all.length - all.replace(/^0+/, "").length;
    all = all.slice(lead).replace(/0+$/, "");
    point -= lead;
    if (!all) return { neg, digits: "", point: 0 };
    const e = exp ? Number(exp) : 0;
    if (e + point > MAX_EXPONENT) return { neg, inf: true };
    if (e + point < -MAX_EXPONENT) return { neg, digits: "", point: 0 };
    return { neg, digits: all, point: point + e };
  }
  function isZero(d) { return !d.nan && !d.inf && d.digits === ""; }

  // Rounds a decimal to k leading digits (k may be 0 or negative).
  function roundDigits(d, k, mode) {
    const digits = d.digits, len = digits.length;
    if (len <= k) return d;
    const first = k >= 0 ? digits.charCodeAt(k) - 48 : 0;
    let more = false;
    for (let i = k >= 0 ? k + 1 : 0; i < len; i++) if (digits.charCodeAt(i) !== 48) { more = true; break; }
    const any = first > 0 || more;
    const half = first > 5 || (first === 5 && more);
    const tie = first === 5 && !more;
    let up;
    switch (mode) {
      case "ceil": up = any && !d.neg; break;
      case "floor": up = any && d.neg; break;
      case "expand": up = any; break;
      case "trunc": up = false; break;
      case "halfCeil": up = half || (tie && !d.neg); break;
      case "halfFloor": up = half || (tie && d.neg); break;
      case "halfTrunc": up = half; break;
      case "halfEven": up = half || (tie && k > 0 && (digits.charCodeAt(k - 1) - 48) % 2 === 1); break;
      default: up = first >= 5;
    }
    if (k <= 0) {
      return up ? { neg: d.neg, digits: "1", point: d.point - k + 1 } : { neg: d.neg, digits: "", point: 0 };
    }
    // The kept digits without trailing zeros, raised by one in the last
    // place when rounding up (nines carry and drop off).
    let end = k;
    if (up) {
      while (end > 0 && digits.charCodeAt(end - 1) === 57) end--;
      if (end === 0) return { neg: d.neg, digits: "1", point: d.point + 1 };
      return { neg: d.neg, digits: digits.slice(0, end - 1) + (digits.charCodeAt(end - 1) - 47), point: d.point };
    }
    while (end > 0 && digits.charCodeAt(end - 1) === 48) end--;
    return end ? { neg: d.neg, digits: digits.slice(0, end), point: d.point } : { neg: d.neg, digits: "", point: 0 };
  }

  // Digit options shared by NumberFormat and PluralRules.
  const ROUNDING_MODES = ["ceil", "floor", "expand", "trunc", "halfCeil", "halfFloor", "halfExpand", "halfTrunc",
    "halfEven"];
  const INCREMENTS = [1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 2500, 5000];
  function digitOptions(o, mnfdDefault, mxfdDefault, notation) {
    const st = intlRecord({});
    st.minInt = optNumber(o, "minimumIntegerDigits", 1, 21, 1);
    const mnfd = o.minimumFractionDigits, mxfd = o.maximumFractionDigits;
    const mnsd = o.minimumSignificantDigits, mxsd = o.maximumSignificantDigits;
    st.increment = optNumber(o, "roundingIncrement", 1, 5000, 1);
    if (!INCREMENTS.includes(st.increment)) throw new RangeError("roundingIncrement value is out of range.");
    st.mode = optString(o, "roundingMode", ROUNDING_MODES, "halfExpand");
    st.priority = optString(o, "roundingPriority", ["auto", "morePrecision", "lessPrecision"], "auto");
    st.trailing = optString(o, "trailingZeroDisplay", ["auto", "stripIfInteger"], "auto");
    const hasSd = mnsd !== undefined || mxsd !== undefined;
    const hasFd = mnfd !== undefined || mxfd !== undefined;
    let needSd = true, needFd = true;
    if (st.priority === "auto") {
      needSd = hasSd;
      if (needSd || (!hasFd && notation === "compact")) needFd = false;
    }
    if (needSd) {
      st.minSig = numberIn(mnsd, "minimumSignificantDigits", 1, 21, 1);
      st.maxSig = numberIn(mxsd, "maximumSignificantDigits", st.minSig, 21, 21);
    }
    if (needFd) {
      if (hasFd) {
        let min = numberIn(mnfd, "minimumFractionDigits", 0, 100, undefined);
        let max = numberIn(mxfd, "maximumFractionDigits", 0, 100, undefined);
        if (min === undefined) min = Math.min(mnfdDefault, max);
        else if (max === undefined) max = Math.max(mxfdDefault, min);
        else if (min > max) throw new RangeError("maximumFractionDigits value is out of range.");
        st.minFrac = min; st.maxFrac = max;
      } else {
        st.minFrac = mnfdDefault; st.maxFrac = mxfdDefault;
      }
    }
    if (!needSd && !needFd) {
      st.minFrac = 0; st.maxFrac = 0; st.minSig = 1; st.maxSig = 2; st.rounding = "morePrecision";
    } else if (needSd && needFd) {
      st.rounding = st.priority;
    } else {
      st.rounding = needSd ? "significant" : "fraction";
    }
    return st;
  }
  // Rounds a finite decimal by the digit options: the rounded value and the
  // number of fraction digits to write at least.
  function applyDigits(st, d) {
    let out;
    if (st.rounding === "significant") out = bySignificant(st, d);
    else if (st.rounding === "fraction") out = byFraction(st, d);
    else {
      const sigKeeps = st.maxSig, fracKeeps = (d.digits ? d.point : 1) + st.maxFrac;
      const useSig = st.rounding === "morePrecision" ? sigKeeps > fracKeeps : sigKeeps < fracKeeps;
      out = useSig ? bySignificant(st, d) : byFraction(st, d);
    }
    if (st.trailing === "stripIfInteger" && out.r.digits.length <= out.r.point) out.minFrac = 0;
    return out;
  }
  function bySignificant(st, d) {
    const r = roundDigits(d, st.maxSig, st.mode);
    const intDigits = r.digits ? r.point : 1;
    return { r, minFrac: Math.max(0, st.minSig - intDigits) };
  }
  function byFraction(st, d) { return { r: roundDigits(d, d.point + st.maxFrac, st.mode), minFrac: st.minFrac }; }
  function integerText(r, minInt) {
    let s = r.point <= 0 || !r.digits ? "0" : r.digits.slice(0, r.point).padEnd(r.point, "0");
    if (s.length < minInt) s = "0".repeat(minInt - s.length) + s;
    return s;
  }
  function fractionText(r, minFrac) {
    let s = !r.digits ? "" : r.point < 0 ? "0".repeat(-r.point) + r.digits : r.digits.slice(r.point);
    if (s.length < minFrac) s += "0".repeat(minFrac - s.length);
    return s;
  }
  // The number parts of a rounded value: integer groups, decimal, fraction.
  function numberParts(st, ld, r, minFrac) {
    const int = integerText(r, st.minInt), frac = fractionText(r, minFrac);
    const parts = [];
    const minGroup = st.grouping === "always" ? 1 : st.grouping === "min2" ? 2 : ld.min2 ? 2 : 1;
    if (st.grouping === false || int.length < 3 + minGroup) {
      parts.push({ type: "integer", value: int });
    } else {
      const groups = [int.slice(-3)];
      let rest = int.slice(0, -3);
      const size = ld.lakh ? 2 : 3;
      while (rest.length) { groups.unshift(rest.slice(-size)); rest = rest.slice(0, -size); }
      groups.forEach((g, i) => {
        if (i) parts.push({ type: "group", value: ld.group });
        parts.push({ type: "integer", value: g });
      });
    }
    const decimal = st.style === "currency" ? ld.moneyDecimal : ld.decimal;
    if (frac) parts.push({ type: "decimal", value: decimal }, { type: "fraction", value: frac });
    return parts;
  }
  function writtenDigits(r, minFrac) {
    const f = fractionText(r, minFrac);
    return integerText(r, 1) + (f ? "." + f : "");
  }

  // Plural categories of written digits ("1.50"), cardinal and ordinal, by
  // the CLDR rules of the language. PLURAL_SETS holds the rule sets, each a
  // list of "category:condition" in CLDR's syntax without spaces ("other"
  // is what no condition takes); PLURAL_LANGS the cardinal and ordinal set
  // of each language, in base 36 (empty: "other" alone).
  function pluralLanguages() {
    if (intl.pluralLangs) return intl.pluralLangs;
    const map = new SafeMap();
    for (const group of PLURAL_LANGS.split(" ")) {
      const [sets, langs] = group.split("=");
      const [c, o] = sets.split(",").map(x => (x === "" ? -1 : parseInt(x, 36)));
      for (const lang of langs.split(",")) map.set(lang, [c, o]);
    }
    return (intl.pluralLangs = map);
  }
  // The compiled set: [category, test of the operands] in CLDR's order.
  function pluralSet(index) {
    if (!intl.pluralSets) intl.pluralSets = new SafeMap();
    let set = intl.pluralSets.get(index);
    if (set) return set;
    set = items(index < 0 ? "" : PLURAL_SETS.split("|")[index], ";").map(rule => {
      const at = rule.indexOf(":");
      return [rule.slice(0, at), pluralCondition(rule.slice(at + 1))];
    });
    intl.pluralSets.set(index, set);
    return set;
  }
  // A condition: relations joined by "and", those joined by "or". A relation
  // is an operand, maybe "%" a modulus, "=" or "!=", and a list of values
  // and ranges ("2..4,9").
  function pluralCondition(text) {
    const any = text.split("or").map(conj => conj.split("and").map(rel => {
      const m = /^([nivwftce])(?:%(\d+))?(!?=)(.*)$/.exec(rel);
      const ranges = m[4].split(",").map(r => r.split("..").map(Number));
      return { op: m[1], mod: m[2] ? Number(m[2]) : 0, negated: m[3] === "!=", ranges };
    }));
    return ops => any.some(all => all.every(rel => {
      const x = pluralOperand(ops, rel.op, rel.mod);
      const hit = rel.ranges.some(r => x >= r[0] && x <= (r.length > 1 ? r[1] : r[0]) && x === Math.floor(x));
      return hit !== rel.negated;
    }));
  }
  // An operand's value, taken modulo `mod` when given. Digits past the
  // seventh from the right never change a remainder the rules take, and n
  // with a fraction equals no whole number the rules name.
  function pluralOperand(ops, op, mod) {
    if (op === "v" || op === "w" || op === "e" || op === "c") return ops[op];
    if (op === "n" && ops.fraction) return NaN;
    const digits = op === "f" ? ops.f : op === "t" ? ops.t : ops.i;
    return mod ? Number(digits.slice(-7)) % mod : Number(digits);
  }
  function pluralRulesOf(lang) {
    const langs = pluralLanguages();
    return langs.get(lang) || langs.get(lang.split("-")[0]) || [-1, -1];
  }
  function pluralOf(lang, text, ordinal, exponent = 0) {
    const dot = text.indexOf(".");
    const iText = dot < 0 ? text : text.slice(0, dot);
    const fText = dot < 0 ? "" : text.slice(dot + 1);
    const tText = fText.replace(/0+$/, "");
    const ops = { i: iText.replace(/^0+(?=\d)/, ""), f: fText || "0", t: tText || "0", v: fText.length,
      w: tText.length, e: exponent, c: exponent, fraction: tText !== "" };
    const set = pluralSet(pluralRulesOf(lang)[ordinal ? 1 : 0]);
    for (const [category, test] of set) if (test(ops)) return category;
    return "other";
  }
  function pluralCategories(lang, ordinal) {
    return [...pluralSet(pluralRulesOf(lang)[ordinal ? 1 : 0]).map(r => r[0]), "other"];
  }

  const UNIT_SET = () => intl.units || (intl.units = pairs(UNITS, "|"));
  const CURRENCY_SET = () => intl.currencies || (intl.currencies = pairs(CURNAMES, "|"));
  function currencyDigits(code) {
    const e = CURRENCY_SET().get(code);
    const f = e ? e.split("/") : [];
    return f.length > 3 ? Number(f[3]) : 2;
  }
  function validUnit(u) {
    const simple = x => UNIT_SET().has(x) && !x.includes("-per-");
    if (simple(u)) return true;
    const at = u.indexOf("-per-");
    return at > 0 && simple(u.slice(0, at)) && simple(u.slice(at + 5));
  }

  function NumberFormat(locales, options) {
    const self = Object.create(protoFor(new.target, NumberFormat));
    const loc = resolveLocale(locales);
    const o = intlOptions(options);
    const st = intlRecord({ kind: "NumberFormat", locale: loc.locale, lang: loc.lang, ld: locData(loc.key) });
    optString(o, "localeMatcher", ["lookup", "best fit"], "best fit");
    st.digits = numberingSystem(loc, o);
    st.style = optString(o, "style", ["decimal", "percent", "currency", "unit"], "decimal");
    let currency = optString(o, "currency", null, undefined);
    if (currency !== undefined) {
      if (!/^[A-Za-z]{3}$/.test(currency)) throw new RangeError("Invalid currency code : " + currency);
      currency = currency.toUpperCase();
    }
    const currencyDisplay = optString(o, "currencyDisplay", ["code", "symbol", "narrowSymbol", "name"], "symbol");
    const currencySign = optString(o, "currencySign", ["standard", "accounting"], "standard");
    const unit = optString(o, "unit", null, undefined);
    if (unit !== undefined && !validUnit(unit)) {
      throw new RangeError(`Invalid unit argument for Intl.NumberFormat() '${unit}'`);
    }
    const unitDisplay = optString(o, "unitDisplay", ["short", "narrow", "long"], "short");
    if (st.style === "currency") {
      if (currency === undefined) throw new TypeError("Currency code is required with currency style.");
      Object.assign(st, { currency, currencyDisplay, currencySign });
    }
    if (st.style === "unit") {
      if (unit === undefined) throw new TypeError("Invalid unit argument for Intl.NumberFormat() 'undefined'");
      Object.assign(st, { unit, unitDisplay });
    }
    st.notation = optString(o, "notation", ["standard", "scientific", "engineering", "compact"], "standard");
    let mnfd = 0, mxfd = 3;
    if (st.style === "currency" && st.notation === "standard") mnfd = mxfd = currencyDigits(currency);
    else if (st.style === "percent" || st.notation === "compact") mnfd = mxfd = 0;
    Object.assign(st, digitOptions(o, mnfd, mxfd, st.notation));
    const compactDisplay = optString(o, "compactDisplay", ["short", "long"], "short");
    if (st.notation === "compact") st.compactDisplay = compactDisplay;
    st.grouping = readGrouping(o.useGrouping, st.notation === "compact" ? "min2" : "auto");
    st.sign = optString(o, "signDisplay", ["auto", "never", "always", "exceptZero", "negative"], "auto");
    intl.slots.set(self, st);
    return self;
  }
  function readGrouping(v, def) {
    if (v === undefined) return def;
    if (v === true) return "always";
    if (v === false || v === null || v === 0 || v === "" || Number.isNaN(v)) return false;
    const s = `${v}`;
    if (s === "true" || s === "false") return def;
    if (!["min2", "auto", "always"].includes(s)) {
      throw new RangeError(`Value ${s} out of range for Intl.NumberFormat options property useGrouping`);
    }
    return s;
  }

  function nfFormatParts(st, x) {
    let d = decimalOf(x);
    const parts = [];
    let numParts, written = "0", neg = d.neg, zero = false;
    let extra = [];
    if (d.nan) {
      numParts = [{ type: "nan", value: "NaN" }];
    } else if (d.inf) {
      numParts = [{ type: "infinity", value: "\u221e" }];
    } else {
      if (st.style === "percent" && d.digits) d = { neg: d.neg, digits: d.digits, point: d.point + 2 };
      const res = formatFinite(st, d);
      numParts = res.parts; written = res.written; zero = res.zero; extra = res.extra;
    }
    const sign = signOf(st, neg, zero, d.nan);
    numParts = numParts.concat(extra);
    if (st.digits && st.digits !== "latn") {
      const local = p => ({ type: p.type, value: localDigits(st.digits, p.value) });
      numParts = numParts.map(p => (DIGIT_PARTS.has(p.type) ? local(p) : p));
    }
    if (st.style === "currency") return currencyParts(st, numParts, sign, written);
    if (st.style === "unit") return unitParts(st, numParts, sign, written);
    return expandAffix(st.style === "percent" ? st.ld.percent : "-#", numParts, sign, "", st.ld);
  }
  function signOf(st, neg, zero, nan) {
    switch (st.sign) {
      case "auto": return neg ? "-" : "";
      case "always": return neg ? "-" : "+";
      case "exceptZero": return zero || nan ? "" : neg ? "-" : "+";
      case "negative": return neg && !zero ? "-" : "";
      default: return "";
    }
  }
  // The text of formatToParts. Finite numbers in standard notation, where the
  // text around the number depends on its sign alone (not on the plural of
  // the number, as unit and currency names do), are written by a native
  // function from the formatter's packed options, with the same rounding.
  const ROUNDINGS = ["significant", "fraction", "morePrecision", "lessPrecision"];
  const SIGN_DISPLAYS = ["auto", "always", "exceptZero", "negative", "never"];
  const DIGIT_PARTS = safeSet(["integer", "fraction", "exponentInteger"]);
  function nfFormatText(st, x) {
    if (st.text === undefined) {
      st.text = st.notation === "standard" && st.style !== "unit" && st.currencyDisplay !== "name" &&
        st.digits === "latn" ? numberTextFunction(st) : null;
    }
    if (st.text && typeof x === "number") {
      const s = st.text(x);
      if (s !== undefined) return s;
    }
    return partsText(nfFormatParts(st, x));
  }
  function numberTextFunction(st) {
    const ld = st.ld;
    const minGroup = st.grouping === false ? 0 : st.grouping === "always" ? 1 : st.grouping === "min2" ? 2
      : ld.min2 ? 2 : 1;
    const ints = [ROUNDINGS.indexOf(st.rounding), ROUNDING_MODES.indexOf(st.mode), st.minInt, st.minFrac || 0,
      st.maxFrac || 0, st.minSig || 0, st.maxSig || 0, st.trailing === "stripIfInteger" ? 1 : 0,
      st.style === "percent" ? 1 : 0, minGroup, ld.lakh ? 2 : 3, SIGN_DISPLAYS.indexOf(st.sign)];
    const texts = [st.style === "currency" ? ld.moneyDecimal : ld.decimal, ld.group];
    for (const sign of ["", "-", "+"]) {
      // The sign's affixes: the parts around a marker number.
      const marker = [{ type: "integer", value: "\u0000" }];
      const parts = st.style === "currency" ? currencyParts(st, marker, sign, "")
        : expandAffix(st.style === "percent" ? ld.percent : "-#", marker, sign, "", ld);
      texts.push(...partsText(parts).split("\u0000"));
    }
    return N.intlNumberText(new Uint8Array(Int32Array.from(ints).buffer), texts.join("\u0000"));
  }
  function formatFinite(st, d) {
    if (st.notation === "scientific" || st.notation === "engineering") return scientific(st, d);
    if (st.notation === "compact" && d.digits && d.point >= 1) return compactNumber(st, d);
    const { r, minFrac } = applyDigits(st, d);
    const parts = numberParts(st, st.ld, r, minFrac);
    return { parts, written: writtenDigits(r, minFrac), zero: !r.digits, extra: [] };
  }
  function scientific(st, d) {
    const step = st.notation === "engineering" ? 3 : 1;
    let e = d.digits ? Math.floor((d.point - 1) / step) * step : 0;
    let res;
    for (let pass = 0; pass < 2; pass++) {
      const m = d.digits ? { neg: d.neg, digits: d.digits, point: d.point - e } : d;
      res = applyDigits(st, m);
      if (!res.r.digits || res.r.point - 1 < step) break;
      e += step;
    }
    const parts = numberParts(st, st.ld, res.r, res.minFrac);
    const extra = [{ type: "exponentSeparator", value: "E" }];
    if (e < 0) extra.push({ type: "exponentMinusSign", value: "-" });
    extra.push({ type: "exponentInteger", value: String(Math.abs(e)) });
    return { parts, written: writtenDigits(res.r, res.minFrac), zero: !res.r.digits, extra };
  }
  // The compact pattern entry of a number and the number it shows (1.5
  // of 1.5M), rounded: rounding may carry it to the next entry's size.
  function compactScale(st, table, d) {
    let mag = d.point - 1, entry = null, res;
    for (let pass = 0; pass < 3; pass++) {
      entry = table[Math.min(mag, 15)];
      const div = entry ? Number(entry[0]) : 0;
      res = applyDigits(st, { neg: d.neg, digits: d.digits, point: d.point - div });
      const newMag = res.r.digits ? res.r.point - 1 + div : mag;
      if (newMag <= mag || pass === 2) break;
      mag = newMag;
    }
    return { entry, res };
  }
  function compactNumber(st, d) {
    const { entry, res } = compactScale(st, st.compactDisplay === "long" ? st.ld.compactLong : st.ld.compactShort, d);
    const parts = numberParts(st, st.ld, res.r, res.minFrac);
    const written = writtenDigits(res.r, res.minFrac);
    if (!entry) return { parts, written, zero: !res.r.digits, extra: [] };
    let pattern;
    if (written === "1") pattern = entry[1];
    else if (pluralOf(st.lang, written) === "one") {
      pattern = pluralOf(st.lang, "1.2") === "one" ? entry[3] || entry[2] || entry[1] : entry[1];
    } else pattern = entry[2] || entry[1];
    const at = pattern.indexOf("#");
    const out = [];
    if (at < 0) {
      out.push({ type: "compact", value: pattern });
      return { parts: out, written, zero: false, extra: [], whole: true };
    }
    const before = pattern.slice(0, at), after = pattern.slice(at + 1);
    pushAround(out, before, "compact", true);
    out.push(...parts);
    pushAround(out, after, "compact", false);
    return { parts: out, written, zero: !res.r.digits, extra: [] };
  }
  // Text around the number: blanks next to it are literals, the rest one part.
  function pushAround(out, text, type, before) {
    if (!text) return;
    const m = /^(\s*)(.*?)(\s*)$/su.exec(text);
    if (m[1]) out.push({ type: "literal", value: m[1] });
    if (m[2]) out.push({ type, value: m[2] });
    if (m[3]) out.push({ type: "literal", value: m[3] });
  }
  // A pattern's parts around the number's: "-" the sign, "%" the percent
  // sign and "\u00a4" the currency, in the symbols of the locale data `ld`.
  function expandAffix(pattern, numParts, sign, currencyText, ld) {
    const out = [];
    const lit = s => {
      const last = out[out.length - 1];
      if (last && last.type === "literal") last.value += s; else out.push({ type: "literal", value: s });
    };
    const letter = /\p{L}/u;
    for (let i = 0; i < pattern.length; i++) {
      const c = pattern[i];
      if (c === "#") out.push(...numParts);
      else if (c === "-") {
        if (sign) out.push(sign === "-" ? { type: "minusSign", value: ld.minus } : { type: "plusSign", value: ld.plus });
      }
      else if (c === "\u00a4") {
        if (pattern[i - 1] === "#" && letter.test(currencyText[0] || "")) lit("\u00a0");
        out.push({ type: "currency", value: currencyText });
        if (pattern[i + 1] === "#" && letter.test(currencyText[currencyText.length - 1] || "")) lit("\u00a0");
      } else if (c === "%") out.push({ type: "percentSign", value: ld.percentSign });
      else lit(c);
    }
    return out;
  }
  function currencyParts(st, numParts, sign, written) {
    const code = st.currency;
    if (st.currencyDisplay === "name") {
      const e = CURRENCY_SET().get(code);
      const f = e ? e.split("/") : null;
      const name = f ? (pluralOf("en", written) === "one" ? f[0] : f[1]) : code;
      return expandAffix("-# \u00a4", numParts, sign, name, st.ld);
    }
    let text = code;
    if (st.currencyDisplay === "narrowSymbol") text = st.ld.narrow.get(code) || st.ld.symbols.get(code) || code;
    else if (st.currencyDisplay === "symbol") text = st.ld.symbols.get(code) || code;
    const accounting = sign === "-" && st.currencySign === "accounting";
    return expandAffix(accounting ? st.ld.accounting : st.ld.currency, numParts, sign, text, st.ld);
  }
  function unitPattern(unit, width, one) {
    const e = UNIT_SET().get(unit);
    if (!e) return null;
    const w = e.split(";")[{ short: 0, long: 1, narrow: 2 }[width]].split("~");
    return one ? w[0] : w[1] || w[0];
  }
  function unitParts(st, numParts, sign, written) {
    const one = pluralOf("en", written) === "one";
    let pattern = unitPattern(st.unit, st.unitDisplay, one);
    if (!pattern) {
      const at = st.unit.indexOf("-per-");
      const a = st.unit.slice(0, at), b = st.unit.slice(at + 5);
      const pa = unitPattern(a, st.unitDisplay, one), pb = unitPattern(b, st.unitDisplay, true);
      if (!pa || !pb) pattern = "# " + st.unit;
      else if (st.unitDisplay === "long") pattern = pa + " per " + pb.replace("#", "").trim();
      else pattern = unitPattern(a, st.unitDisplay, false).replace(/\s+$/, "") + "/" + pb.replace("#", "").trim();
    }
    const at = pattern.indexOf("#");
    const out = [];
    pushAround(out, pattern.slice(0, at), "unit", true);
    if (sign) out.push({ type: sign === "-" ? "minusSign" : "plusSign", value: sign });
    out.push(...numParts);
    pushAround(out, pattern.slice(at + 1), "unit", false);
    return out;
  }
  function nfRangeParts(st, a, b) {
    if (a === undefined || b === undefined) throw new TypeError("start or end is undefined");
    if (decimalOf(a).nan || decimalOf(b).nan) throw new RangeError("Invalid number value");
    const x = nfFormatParts(st, a), y = nfFormatParts(st, b);
    if (partsText(x) === partsText(y)) {
      return [{ type: "approximatelySign", value: "~", source: "shared" }, ...x.map(p => ({ ...p, source: "shared" }))];
    }
    const plain = ps => ps.every(p => NUMBER_TYPES.has(p.type));
    const tagged = (ps, source) => ps.map(p => ({ ...p, source }));
    if (st.style === "unit") {
      const tail = ps => { let i = ps.length; while (i && !NUMBER_TYPES.has(ps[i - 1].type)) i--; return i; };
      const ia = tail(x), ib = tail(y);
      const ta = partsText(x.slice(ia)), tb = partsText(y.slice(ib));
      if (ta === tb && plain(x.slice(0, ia)) && plain(y.slice(0, ib)) && ia < x.length) {
        return [...tagged(x.slice(0, ia), "startRange"), { type: "literal", value: "\u2013", source: "shared" },
          ...tagged(y.slice(0, ib), "endRange"), ...tagged(x.slice(ia), "shared")];
      }
    }
    const sep = plain(x) && plain(y) ? "\u2013" : " \u2013 ";
    return [...tagged(x, "startRange"), { type: "literal", value: sep, source: "shared" }, ...tagged(y, "endRange")];
  }
  const NUMBER_TYPES = safeSet(["integer", "group", "decimal", "fraction", "minusSign", "plusSign", "nan", "infinity"]);
  function nfArg(x) { return typeof x === "bigint" || typeof x === "string" ? x : Number(x); }

  intlClass(NumberFormat, "NumberFormat", {
    get format() {
      const st = slot(this, "NumberFormat", "get Intl.NumberFormat.prototype.format");
      return boundOnce(st, "bound", x => nfFormatText(st, nfArg(x)), 1);
    },
    formatToParts(x) {
      const st = slot(this, "NumberFormat", "Intl.NumberFormat.prototype.formatToParts");
      return nfFormatParts(st, nfArg(x));
    },
    formatRange(a, b) {
      const st = loose(this, "NumberFormat");
      return partsText(nfRangeParts(st, a === undefined ? a : nfArg(a), b === undefined ? b : nfArg(b)));
    },
    formatRangeToParts(a, b) {
      const st = loose(this, "NumberFormat");
      return nfRangeParts(st, a === undefined ? a : nfArg(a), b === undefined ? b : nfArg(b));
    },
    resolvedOptions() {
      const st = slot(this, "NumberFormat", "Intl.NumberFormat.prototype.resolvedOptions");
      const r = { locale: st.locale, numberingSystem: st.digits, style: st.style };
      for (const k of ["currency", "currencyDisplay", "currencySign", "unit", "unitDisplay"]) {
        if (st[k] !== undefined) put(r, k, st[k]);
      }
      digitResolved(st, r);
      put(r, "useGrouping", st.grouping);
      put(r, "notation", st.notation);
      if (st.compactDisplay) put(r, "compactDisplay", st.compactDisplay);
      put(r, "signDisplay", st.sign);
      Object.assign(r, { roundingIncrement: st.increment, roundingMode: st.mode, roundingPriority: st.priority,
        trailingZeroDisplay: st.trailing });
      return r;
    },
  }, 0);
  function digitResolved(st, r) {
    put(r, "minimumIntegerDigits", st.minInt);
    if (st.minFrac !== undefined && st.rounding !== "significant") {
      put(r, "minimumFractionDigits", st.minFrac); put(r, "maximumFractionDigits", st.maxFrac);
    }
    if (st.minSig !== undefined && st.rounding !== "fraction") {
      put(r, "minimumSignificantDigits", st.minSig); put(r, "maximumSignificantDigits", st.maxSig);
    }
  }
  intlMember("NumberFormat", NumberFormat);

  function PluralRules(locales, options) {
    if (new.target === undefined) throw new TypeError("Constructor Intl.PluralRules requires 'new'");
    const self = Object.create(protoFor(new.target, PluralRules));
    const loc = resolveLocale(locales);
    const o = intlOptions(options);
    optString(o, "localeMatcher", ["lookup", "best fit"], "best fit");
    // The rules may be a region's (pt-PT); the resolved locale is the language.
    const st = intlRecord({ kind: "PluralRules", lang: loc.tag.region ? loc.lang + "-" + loc.tag.region : loc.lang,
      locale: loc.lang });
    st.type = optString(o, "type", ["cardinal", "ordinal"], "cardinal");
    st.notation = optString(o, "notation", ["standard", "scientific", "engineering", "compact"], "standard");
    Object.assign(st, digitOptions(o, 0, 3, st.notation));
    st.grouping = false;
    st.ld = locData("en-US");
    if (st.notation === "compact") st.compact = locData(loc.key);
    intl.slots.set(self, st);
    return self;
  }
  // In compact notation the category is that of the number as shown
  // (1.5M is 1500000), with the exponent its pattern stands for (French
  // 1.5M is "many", 1500000 "other").
  function plSelect(st, x) {
    const n = Number(x);
    if (!Number.isFinite(n)) return "other";
    const d = decimalOf(Math.abs(n));
    if (st.notation === "compact" && d.digits && d.point >= 1) {
      const { entry, res } = compactScale(st, st.compact.compactShort, d);
      const exponent = entry ? Number(entry[0]) : 0;
      const shown = { neg: false, digits: res.r.digits, point: res.r.point + exponent };
      return pluralOf(st.lang, writtenDigits(shown, 0), st.type === "ordinal", exponent);
    }
    const { r, minFrac } = applyDigits(st, d);
    return pluralOf(st.lang, writtenDigits(r, minFrac), st.type === "ordinal");
  }
  intlClass(PluralRules, "PluralRules", {
    select(x) { return plSelect(slot(this, "PluralRules", "Intl.PluralRules.prototype.select"), x); },
    selectRange(a, b) {
      const st = loose(this, "PluralRules");
      if (a === undefined || b === undefined) throw new TypeError("start or end is undefined");
      const x = Number(a), y = Number(b);
      if (Number.isNaN(x) || Number.isNaN(y)) throw new RangeError("Invalid number value");
      return st.lang.split("-")[0] === "en" ? "other" : plSelect(st, y);
    },
    resolvedOptions() {
      const st = loose(this, "PluralRules");
      const r = { locale: st.locale, type: st.type, notation: st.notation };
      digitResolved(st, r);
      put(r, "pluralCategories", pluralCategories(st.lang, st.type === "ordinal"));
      Object.assign(r, { roundingIncrement: st.increment, roundingMode: st.mode, roundingPriority: st.priority,
        trailingZeroDisplay: st.trailing });
      return r;
    },
  }, 0);
  intlMember("PluralRules", PluralRules);

  {
    const numberCache = new SafeMap();
    const numberToLocale = (value, locales, options) => {
      const nf = cachedFormatter(numberCache, locales, options, () => new NumberFormat(locales, options));
      return nfFormatText(intl.slots.get(nf), value);
    };
    replaceBuiltin(numberProto, "toLocaleString", { toLocaleString(locales, options) {
      let n = this;
      if (typeof n === "object" && n !== null) {
        try { n = ReflectApply(Number.prototype.valueOf, n, []); } catch (e) { n = undefined; }
      }
      if (typeof n !== "number") {
        throw new TypeError("Number.prototype.toLocaleString requires that 'this' be a Number");
      }
      return numberToLocale(n, locales, options);
    } }.toLocaleString, 0);
    if (bigIntProto !== undefined) {
      replaceBuiltin(bigIntProto, "toLocaleString", { toLocaleString(locales, options) {
        const n = ReflectApply(BigInt.prototype.valueOf, this, []);
        return numberToLocale(n, locales, options);
      } }.toLocaleString, 0);
    }
  }
