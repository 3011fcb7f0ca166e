// A section of the Intl module's init function, which opens in 00-opening.js:
// time zones, Intl.DateTimeFormat and the Date toLocale*String methods.
// Gregorian dates only; each zone applies its one current rule to every year.

  // ---- time zones ----
  function zoneTable() {
    if (!intl.zones) {
      intl.zones = new SafeMap([["UTC", "0"]]);
      for (const area of ZRULES) {
        const at = area.indexOf(":");
        const prefix = area.slice(0, at);
        for (const e of items(area.slice(at + 1), " ")) {
          const eq = e.indexOf("=");
          intl.zones.set(prefix + "/" + e.slice(0, eq), e.slice(eq + 1));
        }
      }
      intl.zoneLower = new SafeMap([...intl.zones.keys()].map(k => [k.toLowerCase(), k]));
      intl.aliases = new SafeMap();
      for (const [a, t] of pairs(ZALIASES, "|")) intl.aliases.set(a.toLowerCase(), { alias: a, target: t });
      intl.tuples = ZTUPLES.split("|");
      intl.generic = pairs(ZGENERIC, "|");
    }
    return intl.zones;
  }
  function zoneNames() { return [...zoneTable().keys()]; }
  const ZONE_SPEC = /^(-?\d+)(?:([a-i])|,([^#]*))?(?:#([0-9a-z]+))?$/;
  function tableZone(name) {
    const m = ZONE_SPEC.exec(zoneTable().get(name));
    const z = { name, std: Number(m[1]), tuple: m[4] ? intl.tuples[parseInt(m[4], 36)] || "" : "" };
    const tail = m[2] ? ZRULE_DICT.split(";")["abcdefghi".indexOf(m[2])] : m[3];
    if (tail) {
      const f = tail.split(",");
      z.delta = Number(f[0]);
      z.start = ruleOf(f[1]);
      z.end = ruleOf(f[2]);
      if (f[3]) {
        const [inst, off] = f[3].slice(1).split("=");
        z.cut = Number(inst);
        z.cutOffset = Number(off);
      }
    }
    return z;
  }
  function ruleOf(text) {
    const [date, minutes] = text.split("/");
    const [month, week, day] = date.split(".").map(Number);
    return { month, week, day, minutes: Number(minutes) };
  }
  const UTC_NAMES = safeSet(["utc", "etc/utc", "etc/gmt", "gmt", "etc/universal", "etc/zulu", "etc/uct", "uct",
    "universal", "zulu", "greenwich", "etc/greenwich", "etc/gmt0", "etc/gmt+0", "etc/gmt-0", "gmt0", "gmt+0", "gmt-0"]);
  const ZONE_AREAS =
    /^(africa|america|antarctica|arctic|asia|atlantic|australia|europe|indian|pacific|etc|us|canada|brazil|chile|mexico)\/[A-Za-z0-9_+\-/]+$/i;
  const POSIX_US = { E: "America/New_York", C: "America/Chicago", M: "America/Denver", P: "America/Los_Angeles" };
  function findZone(text) {
    const lower = text.toLowerCase();
    zoneTable();
    if (UTC_NAMES.has(lower)) return { name: "UTC", fixed: 0 };
    let m = /^etc\/gmt([+-])(\d{1,2})$/.exec(lower);
    if (m && Number(m[2]) <= 14) {
      const h = Number(m[2]);
      return { name: "Etc/GMT" + m[1] + h, fixed: (m[1] === "+" ? -60 : 60) * h };
    }
    m = /^([+-])(\d\d)(?::?(\d\d))?$/.exec(text);
    if (m && Number(m[2]) < 24 && (m[3] === undefined || Number(m[3]) < 60)) {
      const minutes = Number(m[2]) * 60 + Number(m[3] || 0);
      const sign = minutes === 0 ? "+" : m[1];
      return { name: sign + m[2] + ":" + (m[3] || "00"), fixed: m[1] === "-" ? -minutes : minutes, offsetZone: true };
    }
    if (intl.zoneLower.has(lower)) return tableZone(intl.zoneLower.get(lower));
    if (intl.aliases.has(lower)) {
      const a = intl.aliases.get(lower);
      return Object.assign(tableZone(a.target), { alias: a.alias });
    }
    m = /^([ECMP])[SD]T\d([ECMP])DT$/i.exec(text);
    if (m && m[1].toUpperCase() === m[2].toUpperCase()) {
      const target = POSIX_US[m[1].toUpperCase()];
      return Object.assign(tableZone(target), { name: text.toUpperCase(), alias: target });
    }
    if (ZONE_AREAS.test(text)) return { name: text, fixed: 0 };
    throw new RangeError(`Invalid time zone specified: ${text}`);
  }
  // The UTC instant of a rule's local time in year y (before the shift).
  function ruleTime(rule, y) {
    let day;
    if (rule.week === 5) {
      const last = new Date(Date.UTC(y, rule.month, 0));
      day = last.getUTCDate() - ((last.getUTCDay() - rule.day + 7) % 7);
    } else {
      const first = new Date(Date.UTC(y, rule.month - 1, 1)).getUTCDay();
      day = 1 + ((rule.day - first + 7) % 7) + 7 * (rule.week - 1);
    }
    return Date.UTC(y, rule.month - 1, day) + rule.minutes * 60000;
  }
  function zoneOffset(z, t) {
    if (z.fixed !== undefined) return z.fixed;
    if (z.delta === undefined) return z.std;
    if (z.cut !== undefined && t >= z.cut) return z.cutOffset;
    const y = new Date(t + z.std * 60000).getUTCFullYear();
    const start = ruleTime(z.start, y) - z.std * 60000;
    const end = ruleTime(z.end, y) - (z.std + z.delta) * 60000;
    const dst = start < end ? t >= start && t < end : t >= start || t < end;
    return dst ? z.std + z.delta : z.std;
  }
  function localOffset(t) { return -new Date(t).getTimezoneOffset(); }
  // The zone that names the engine's local time: the first table zone whose
  // offsets match the local ones at 24 instants of the current year.
  function localZone() {
    if (intl.local) return intl.local;
    const year = new Date().getFullYear();
    const probes = [];
    for (let m = 0; m < 12; m++) for (const d of [1, 15]) probes.push(Date.UTC(year, m, d, 12));
    const want = probes.map(localOffset);
    zoneTable();
    let zone = null;
    if (want.every(o => o === 0)) zone = { name: "UTC", fixed: 0 };
    const fits = name => {
      const z = name === "UTC" ? { fixed: 0 } : tableZone(name);
      return probes.every((t, i) => zoneOffset(z, t) === want[i]);
    };
    if (!zone) {
      for (const name of intl.generic.keys()) {
        if (zoneTable().has(name) && fits(name)) { zone = tableZone(name); break; }
      }
    }
    if (!zone) {
      for (const name of zoneTable().keys()) if (name !== "UTC" && fits(name)) { zone = tableZone(name); break; }
    }
    if (!zone) {
      const jan = want[0];
      zone = jan % 60 === 0
        ? { name: "Etc/GMT" + (jan > 0 ? "-" : "+") + Math.abs(jan / 60), fixed: jan }
        : { name: "UTC", fixed: 0 };
    }
    intl.local = zone;
    return zone;
  }

  // ---- patterns ----
  function parsePattern(text) {
    const cache = intl.patterns || (intl.patterns = new SafeMap());
    let out = cache.get(text);
    if (out) return out;
    out = [];
    const lit = s => {
      const last = out[out.length - 1];
      if (last && last.lit !== undefined) last.lit += s; else out.push({ lit: s });
    };
    for (let i = 0; i < text.length;) {
      const c = text[i];
      if (c === "'") {
        if (text[i + 1] === "'") { lit("'"); i += 2; continue; }
        let j = i + 1, s = "";
        while (j < text.length) {
          if (text[j] === "'") {
            if (text[j + 1] === "'") { s += "'"; j += 2; continue; }
            break;
          }
          s += text[j++];
        }
        lit(s);
        i = j + 1;
      } else if (/[A-Za-z]/.test(c)) {
        let j = i;
        while (text[j] === c) j++;
        out.push({ f: c, n: j - i });
        i = j;
      } else { lit(c); i++; }
    }
    if (cache.size > 500) cache.clear();
    cache.set(text, out);
    return out;
  }
  function joinPatterns(a, b) {
    if (a.endsWith("'") && b.startsWith("'") && !a.endsWith("''") && !b.startsWith("''")) {
      return a.slice(0, -1) + b.slice(1);
    }
    return a + b;
  }
  function showsField(pattern, letters) {
    return parsePattern(pattern).some(t => t.f && letters.includes(t.f));
  }
  function dateKey(st) {
    let k = "";
    if (st.weekday) k += "E";
    if (st.year) k += "y";
    if (st.month) k += st.month === "numeric" || st.month === "2-digit" ? "n" : st.month === "long" ? "l" : "s";
    if (st.day) k += "d";
    return k;
  }
  function buildPattern(st) {
    const ld = st.ld;
    const cls = st.hc === "h11" || st.hc === "h12" ? "h12" : "h23";
    if (st.dateStyle || st.timeStyle) {
      const STY = ["full", "long", "medium", "short"];
      let time = "";
      if (st.timeStyle) {
        const ti = STY.indexOf(st.timeStyle);
        time = ld.timeStyles[ti];
        if (showsField(time, "hK") !== (cls === "h12")) {
          time = ld.times.get(cls + (st.timeStyle === "short" ? "hm" : "hms")) +
            (ti === 0 ? "' 'zzzz" : ti === 1 ? "' 'z" : "");
        }
      }
      if (!st.dateStyle) return time;
      const di = STY.indexOf(st.dateStyle);
      const date = ld.dateStyles[di];
      if (!st.timeStyle) return date;
      return joinPatterns(joinPatterns(date, "'" + ld.glue[di] + "'"), time);
    }
    const key = dateKey(st);
    let tkey = "";
    if (st.hour) tkey = "h" + (st.minute || st.second ? "m" : "") + (st.second ? "s" : "");
    else if (st.minute && st.second) tkey = "ms";
    else if (st.minute) tkey = "m";
    else if (st.second) tkey = "s";
    const hasTime = !!(tkey || st.fractionalSecondDigits || st.dayPeriod);
    let date = "";
    if (key) {
      const entry = ld.dates.get(key);
      date = hasTime ? entry.time : entry.alone;
      if (st.weekday === "long" && ld.longWeekday.has(key)) {
        const o = ld.longWeekday.get(key);
        date = hasTime && entry.time.startsWith(entry.alone) ? o + entry.time.slice(entry.alone.length) : o;
      }
      if (st.era) {
        const at = date.indexOf("y");
        if (at < 0 || !showsField(date, "y")) date += " G";
        else {
          let end = at;
          while (date[end] === "y") end++;
          date = date.slice(0, end) + "' 'G" + date.slice(end);
        }
      }
    }
    let time = "";
    if (tkey) time = ld.times.get(st.hour ? cls + tkey : tkey);
    if (st.fractionalSecondDigits) {
      const frac = "'" + ld.decimal + "'" + "S".repeat(st.fractionalSecondDigits);
      const toks = parsePattern(time);
      const si = time ? time.lastIndexOf("s") : -1;
      if (si >= 0 && toks.some(t => t.f === "s")) time = joinPatterns(time.slice(0, si + 1), frac) + time.slice(si + 1);
      else time = time ? joinPatterns(time, frac) : frac;
    }
    if (st.dayPeriod) {
      if (!st.hour) time = "B";
      else if (cls === "h12") time = time.replace(/a+/, "B");
    }
    let out = date;
    if (time) out = date ? joinPatterns(date, time) : time;
    if (st.timeZoneName) {
      if (time) out = joinPatterns(out, "' 'z");
      else if (date) out = joinPatterns(out, "', 'z");
      else out = "z";
    }
    return out;
  }

  // ---- DateTimeFormat ----
  const DTF_FIELDS = [["weekday", ["narrow", "short", "long"]], ["era", ["narrow", "short", "long"]],
    ["year", ["2-digit", "numeric"]], ["month", ["2-digit", "numeric", "narrow", "short", "long"]],
    ["day", ["2-digit", "numeric"]], ["dayPeriod", ["narrow", "short", "long"]], ["hour", ["2-digit", "numeric"]],
    ["minute", ["2-digit", "numeric"]], ["second", ["2-digit", "numeric"]], ["fractionalSecondDigits", null],
    ["timeZoneName", ["short", "long", "shortOffset", "longOffset", "shortGeneric", "longGeneric"]]];
  const STYLE_VALUES = ["full", "long", "medium", "short"];
  function createDTF(proto, locales, options, required, defaults) {
    const self = Object.create(proto);
    const loc = resolveLocale(locales);
    const o = intlOptions(options);
    const st = intlRecord({ kind: "DateTimeFormat", ld: locData(loc.key), lang: loc.lang, locale: loc.locale });
    optString(o, "localeMatcher", ["lookup", "best fit"], "best fit");
    const calendarRead = o.calendar;
    const calendar = calendarRead === undefined ? undefined : `${calendarRead}`;
    if (calendar !== undefined && !/^[a-z0-9]{3,8}(-[a-z0-9]{3,8})*$/i.test(calendar)) {
      throw new RangeError(`Value ${calendar} out of range for Intl options property calendar`);
    }
    st.digits = numberingSystem(loc, o);
    st.calendar = st.ld.calendar;
    for (const asked of [calendar === undefined ? undefined : calendar.toLowerCase(), loc.tag.ukeys.get("ca")]) {
      if (asked !== undefined && CALENDARS.has(asked)) { st.calendar = asked; break; }
    }
    const hour12 = o.hour12;
    const hourCycle = optString(o, "hourCycle", ["h11", "h12", "h23", "h24"], undefined);
    const tz = o.timeZone;
    const tzText = tz === undefined ? undefined : `${tz}`;
    for (const [k, allowed] of DTF_FIELDS) {
      st[k] = allowed ? optString(o, k, allowed, undefined) : optNumber(o, k, 1, 3, undefined);
    }
    optString(o, "formatMatcher", ["basic", "best fit"], "best fit");
    st.dateStyle = optString(o, "dateStyle", STYLE_VALUES, undefined);
    st.timeStyle = optString(o, "timeStyle", STYLE_VALUES, undefined);
    if (st.dateStyle || st.timeStyle) {
      const f = DTF_FIELDS.find(([k]) => st[k] !== undefined);
      if (f) throw new TypeError(`Can't set option ${f[0]} when ${st.dateStyle ? "dateStyle" : "timeStyle"} is used`);
      if (required === "date" && st.timeStyle) throw new TypeError("Invalid option : timeStyle");
      if (required === "time" && st.dateStyle) throw new TypeError("Invalid option : dateStyle");
    } else {
      const hasDate = st.weekday || st.year || st.month || st.day;
      const hasTime = st.dayPeriod || st.hour || st.minute || st.second || st.fractionalSecondDigits;
      const need = !((required !== "time" && hasDate) || (required !== "date" && hasTime));
      if (need) {
        if (defaults !== "time") st.year = st.month = st.day = "numeric";
        if (defaults !== "date") st.hour = st.minute = st.second = "numeric";
      }
    }
    st.fromFields = !st.dateStyle && !st.timeStyle;
    if (hour12 !== undefined) st.hc = hour12 ? (loc.lang === "ja" ? "h11" : "h12") : "h23";
    else if (hourCycle) st.hc = hourCycle;
    else {
      const hc = loc.tag.ukeys.get("hc");
      if (["h11", "h12", "h23", "h24"].includes(hc)) { st.hc = hc; st.locale += "-u-hc-" + hc; }
      else st.hc = st.ld.hc;
    }
    if (tzText === undefined) { st.zone = localZone(); st.local = true; }
    else st.zone = findZone(tzText);
    st.hourShown = !!(st.hour || st.timeStyle);
    st.pattern = buildPattern(st);
    intl.slots.set(self, st);
    return self;
  }
  const CALENDARS = safeSet(["gregory", "buddhist", "persian"]);
  function DateTimeFormat(locales, options) {
    return createDTF(protoFor(new.target, DateTimeFormat), locales, options, "any", "date");
  }
  function timeArg(x) {
    const t = x === undefined ? Date.now() : Number(x instanceof Date ? x.getTime() : x);
    if (!Number.isFinite(t) || Math.abs(t) > 8.64e15) throw new RangeError("Invalid time value");
    return Math.trunc(t) + 0;
  }
  // Wall-clock fields by arithmetic on days since the epoch (proleptic
  // Gregorian, as Date counts them), without a Date object per instant.
  function wallClock(st, t) {
    const offset = st.local ? localOffset(t) : zoneOffset(st.zone, t);
    const ms = t + offset * 60000;
    const days = Math.floor(ms / 86400000);
    // From here every value is an int and every quotient exact (taken after
    // its remainder), which keeps the arithmetic in ints and off Math.floor.
    // The time within the day is made an int at once: a difference of
    // doubles stays a double, whose remainders and quotients take the
    // engine's slow path.
    const inDay = (ms - days * 86400000) | 0, msPart = inDay % 1000;
    const secs = (inDay - msPart) / 1000, second = secs % 60;
    const mins = (secs - second) / 60, minute = mins % 60, hour = (mins - minute) / 60;
    // Days to year, month and day, counting in 400-year eras from 1 March 0.
    const z = days + 719468, zr = z % 146097, era = (z - (zr < 0 ? zr + 146097 : zr)) / 146097;
    const doe = z - era * 146097;
    const c = doe - (doe - doe % 1460) / 1460 + (doe - doe % 36524) / 36524 - (doe - doe % 146096) / 146096;
    const yoe = (c - c % 365) / 365;
    const doy = doe - (365 * yoe + (yoe - yoe % 4) / 4 - (yoe - yoe % 100) / 100);
    const m5 = 5 * doy + 2, mp = (m5 - m5 % 153) / 153, d5 = 153 * mp + 2;
    const month = mp < 10 ? mp + 2 : mp - 10;
    const w = { offset, year: yoe + era * 400 + (month < 2 ? 1 : 0), month, day: doy - (d5 - d5 % 5) / 5 + 1,
      weekday: ((days + 4) % 7 + 7) % 7, hour, minute, second, ms: msPart };
    if (st.calendar === "buddhist") w.year += 543;
    else if (st.calendar === "persian") persianDate(w, days);
    return w;
  }
  // The Persian (solar Hijri) year, month and day of a day since the epoch,
  // by the arithmetic calendar: leap years fall 8 in every 33.
  const PERSIAN_MONTH_STARTS = [0, 31, 62, 93, 124, 155, 186, 216, 246, 276, 306, 336];
  function persianDate(w, days) {
    const since = days + 2440588 - 1948320;
    const year = 1 + Math.floor((33 * since + 3) / 12053);
    const dayOfYear = since - (365 * (year - 1) + Math.floor((8 * year + 21) / 33));
    const month = dayOfYear < 216 ? Math.floor(dayOfYear / 31) : Math.floor((dayOfYear - 6) / 30);
    w.year = year;
    w.month = month;
    w.day = dayOfYear - PERSIAN_MONTH_STARTS[month] + 1;
  }
  const FIELD_TYPES = { G: "era", y: "year", M: "month", L: "month", d: "day", E: "weekday", c: "weekday",
    h: "hour", H: "hour", K: "hour", k: "hour", m: "minute", s: "second", S: "fractionalSecond", a: "dayPeriod",
    B: "dayPeriod", z: "timeZoneName" };
  function widthOf(opt, n) { return opt || (n === 4 ? "long" : n === 5 ? "narrow" : "short"); }
  function pad2(v) { return String(v).padStart(2, "0"); }
  // Field options of a formatter built from a style: none.
  const NO_FIELDS = originals.freeze(setUpRecord({}));
  const NAME_WIDTHS = ["long", "short", "narrow"];
  // The plan of a pattern for intlDateText: items joined by U+0001, names
  // within one joined by U+0002 (its native code lists the items). A writer
  // that has one carries its item as `plan`.
  const PLAN_ITEM = "\u0001", PLAN_NAME = "\u0002", PLAN_UNSAFE = /[\u0001\u0002]/;
  function planned(write, item) {
    if (item !== null) write.plan = item;
    return write;
  }
  // The item of a list of `count` names, or null when the list is not one.
  function namesItem(code, names, count) {
    if (!names || names.length !== count) return null;
    let item = code;
    for (let i = 0; i < count; i++) {
      if (typeof names[i] !== "string" || PLAN_UNSAFE.test(names[i])) return null;
      item += (i ? PLAN_NAME : "") + names[i];
    }
    return item;
  }
  // The native text function of a compiled pattern, or null when a field
  // has no plan item.
  function datePlan(compiled) {
    let plan = "";
    for (let i = 0; i < compiled.length; i++) {
      const c = compiled[i];
      let item;
      if (typeof c === "string") {
        if (PLAN_UNSAFE.test(c)) return null;
        item = "l" + c;
      } else if (c.write.plan !== undefined) {
        item = c.write.plan;
      } else {
        return null;
      }
      plan += (i ? PLAN_ITEM : "") + item;
    }
    return N.intlDateText(plan);
  }
  // A field's writer: a function of the wall-clock fields that answers the
  // field's text, its choices (width, padding, name set) made once.
  function fieldWriter(st, tok) {
    const n = tok.n, ld = st.ld, opt = st.fromFields ? st : NO_FIELDS;
    switch (tok.f) {
      case "G": {
        const width = widthOf(opt.era, n >= 4 ? 4 : n === 5 ? 5 : 0);
        const names = ld.eras[width === "long" ? 0 : width === "narrow" ? 2 : 1];
        // A calendar of one era (Buddhist, Persian) names only that one.
        if (names.length === 1) return () => names[0];
        const [bc, ad] = names;
        return planned(w => (w.year > 0 ? ad : bc), namesItem("G", [bc, ad], 2));
      }
      case "y": {
        const era = !!st.era;
        if (n === 2 || opt.year === "2-digit") {
          return planned(w => pad2((((era && w.year <= 0 ? 1 - w.year : w.year) % 100) + 100) % 100),
            "y2" + (era ? 1 : 0));
        }
        return planned(w => String(era && w.year <= 0 ? 1 - w.year : w.year), "y1" + (era ? 1 : 0));
      }
      case "M": case "L": {
        // The pattern decides number or name (a locale may write a numeric
        // month where a name was asked for); the option gives a name's width.
        if (n <= 2) {
          return n === 2 || opt.month === "2-digit" ? planned(w => pad2(w.month + 1), "M2")
            : planned(w => String(w.month + 1), "M1");
        }
        const named = NAME_WIDTHS.includes(opt.month);
        const width = named ? opt.month : n === 4 ? "long" : n === 5 ? "narrow" : "short";
        const s = tok.f === "L";
        const set = width === "long" ? (s ? ld.smonths : ld.months) : width === "narrow"
          ? (s ? ld.smonthsNarrow : ld.monthsNarrow) : (s ? ld.smonthsShort : ld.monthsShort);
        return planned(w => set[w.month], namesItem("N", set, 12));
      }
      case "d":
        return n === 2 || opt.day === "2-digit" ? planned(w => pad2(w.day), "d2") : planned(w => String(w.day), "d1");
      case "E": case "c": {
        const width = widthOf(opt.weekday, n);
        const s = tok.f === "c";
        const set = width === "long" ? (s ? ld.sdays : ld.days) : width === "narrow" ? ld.daysNarrow
          : (s ? ld.sdaysShort : ld.daysShort);
        return planned(w => set[w.weekday], namesItem("E", set, 7));
      }
      case "h": case "H": case "K": case "k": {
        const hc = st.hc, two = n === 2 || opt.hour === "2-digit";
        const hourOf = hc === "h12" ? h => h % 12 || 12 : hc === "h11" ? h => h % 12 : hc === "h24" ? h => h || 24
          : h => h;
        const item = "h" + (hc === "h12" ? "a" : hc === "h11" ? "b" : hc === "h24" ? "c" : "d") + (two ? 2 : 1);
        return planned(two ? w => pad2(hourOf(w.hour)) : w => String(hourOf(w.hour)), item);
      }
      case "m": return n === 2 ? planned(w => pad2(w.minute), "m2") : planned(w => String(w.minute), "m1");
      case "s": return n === 2 ? planned(w => pad2(w.second), "s2") : planned(w => String(w.second), "s1");
      case "S": return w => String(w.ms).padStart(3, "0").slice(0, n);
      case "a": return planned(w => (w.hour < 12 ? ld.ampm[0] : ld.ampm[1]), namesItem("a", ld.ampm, 2));
      // The locale's day period of each hour, its own name at noon exactly.
      case "B": return w => (w.hour === 12 && w.minute === 0 && w.second === 0 ? ld.periods[24]
        : ld.periods[w.hour]);
      case "z": {
        const style = opt.timeZoneName || (n >= 4 ? "long" : "short");
        return w => zoneName(st, style, w.offset);
      }
      default: return () => "";
    }
  }
  function offsetText(prefix, offset, long, zeroPlus) {
    const sign = offset < 0 ? "-" : "+", a = Math.abs(offset), h = Math.floor(a / 60), m = a % 60;
    if (long) return offset === 0 ? prefix : prefix + sign + pad2(h) + ":" + pad2(m);
    if (offset === 0) return zeroPlus ? prefix + "+0" : prefix;
    return prefix + sign + h + (m ? ":" + pad2(m) : "");
  }
  function zoneName(st, style, offset) {
    const z = st.zone, prefix = st.ld.gmt;
    if (style === "shortOffset") return offsetText(prefix, offset, false, true);
    if (style === "longOffset") return offsetText(prefix, offset, true);
    if (z.name === "UTC") {
      return style === "long" ? "Coordinated Universal Time" : style === "short" ? "UTC"
        : style === "shortGeneric" ? offsetText(prefix, offset, false, true) : offsetText(prefix, offset, true);
    }
    const daylight = z.delta !== undefined && offset !== z.std;
    const t = (z.tuple || "").split("/");
    if (style === "short") {
      if (st.ld.zoneShort) {
        const e = st.ld.zoneShort.get(z.alias || z.name) || st.ld.zoneShort.get(z.name);
        if (e) { const [s, dl] = e.split("/"); return (daylight && dl) || s; }
        return offsetText(prefix, offset, false);
      }
      return (daylight ? t[1] : t[0]) || offsetText(prefix, offset, false);
    }
    if (st.lang !== "en") return offsetText(prefix, offset, true);
    if (style === "long") return (daylight ? t[3] || t[2] : t[2]) || offsetText(prefix, offset, true);
    const g = intl.generic.get(z.name);
    if (g) return style === "shortGeneric" ? g.split("/")[0] : g.split("/")[1];
    if (style === "shortGeneric") return offsetText(prefix, offset, false);
    if (t[2]) return t[2].replace(/ (Standard|Daylight|Summer) Time$/, " Time");
    return offsetText(prefix, offset, true);
  }
  // A pattern as literal texts and field entries { type, write }; the
  // formatter's own pattern is compiled once.
  const NUMERIC_FIELDS = safeSet(["y", "M", "L", "d", "h", "H", "K", "k", "m", "s", "S"]);
  function compiledPattern(st, pattern) {
    if (st.compiled && pattern === st.pattern) return st.compiled;
    const out = [];
    for (const tok of parsePattern(pattern)) {
      if (tok.lit !== undefined) {
        if (typeof out[out.length - 1] === "string") out[out.length - 1] += tok.lit;
        else out.push(tok.lit);
        continue;
      }
      const type = FIELD_TYPES[tok.f];
      if (!type) continue;
      let write = fieldWriter(st, tok);
      if (st.digits !== "latn" && NUMERIC_FIELDS.has(tok.f) && !(tok.n >= 3 && (tok.f === "M" || tok.f === "L"))) {
        const plain = write;
        write = w => localDigits(st.digits, plain(w));
      }
      out.push({ type, write });
    }
    if (pattern === st.pattern) {
      st.compiled = out;
      // The native plans write Gregorian fields in ASCII digits.
      st.native = st.digits === "latn" && st.calendar === "gregory" ? datePlan(out) : null;
    }
    return out;
  }
  function patternParts(st, pattern, w) {
    const parts = [];
    for (const c of compiledPattern(st, pattern)) {
      parts.push(typeof c === "string" ? { type: "literal", value: c } : { type: c.type, value: c.write(w) });
    }
    return parts;
  }
  function dtfParts(st, t) { return patternParts(st, st.pattern, wallClock(st, t)); }
  // The text of dtfParts, without the parts: written natively from the
  // local time when every field of the pattern has its plan item.
  function dtfText(st, t) {
    const c = compiledPattern(st, st.pattern);
    if (st.native) {
      const text = st.native(t + (st.local ? localOffset(t) : zoneOffset(st.zone, t)) * 60000);
      if (text !== undefined) return text;
    }
    const w = wallClock(st, t);
    let out = "";
    for (let i = 0; i < c.length; i++) out += typeof c[i] === "string" ? c[i] : c[i].write(w);
    return out;
  }

  // Ranges: the shared date once, or the two full results joined.
  const RANGE_SEP = " \u2013 ";
  const TIME_TYPES = safeSet(["hour", "minute", "second", "fractionalSecond", "dayPeriod"]);
  function tagParts(parts, source) { return parts.map(p => ({ type: p.type, value: p.value, source })); }
  function joinFull(a, b) {
    return [...tagParts(a, "startRange"), { type: "literal", value: RANGE_SEP, source: "shared" },
      ...tagParts(b, "endRange")];
  }
  function dropYear(parts) {
    const i = parts.findIndex(p => p.type === "year");
    if (i < 0) return parts;
    const from = i > 0 && parts[i - 1].type === "literal" ? i - 1 : i;
    return parts.slice(0, from).concat(parts.slice(i + 1));
  }
  function dtfRangeParts(st, a, b) {
    if (a === undefined || b === undefined) throw new TypeError("startDate or endDate is undefined");
    const x = timeArg(a), y = timeArg(b);
    const wa = wallClock(st, x), wb = wallClock(st, y);
    const pa = patternParts(st, st.pattern, wa), pb = patternParts(st, st.pattern, wb);
    if (partsText(pa) === partsText(pb)) return tagParts(pa, "shared");
    const toks = parsePattern(st.pattern);
    const has = letters => toks.some(t => t.f && letters.includes(t.f));
    if (wa.year !== wb.year && !st.dateStyle && has("MLd") && !has("y")) {
      const wide = Object.assign(intlRecord({}), st, { year: "numeric" });
      const pat = buildPattern(wide);
      return joinFull(patternParts(wide, pat, wa), patternParts(wide, pat, wb));
    }
    const sameDay = wa.year === wb.year && wa.month === wb.month && wa.day === wb.day;
    if (has("hHkKmsSaB")) {
      if (!sameDay) {
        if (!has("yMLdEcG")) {
          const pat = joinPatterns(st.ld.dates.get("ynd").time, st.pattern);
          return joinFull(patternParts(st, pat, wa), patternParts(st, pat, wb));
        }
        return joinFull(pa, pb);
      }
      const firstTime = pa.findIndex(p => TIME_TYPES.has(p.type));
      let datePart = pa.slice(0, firstTime), ta = pa.slice(firstTime), tb = pb.slice(firstTime);
      if (datePart.length && datePart[datePart.length - 1].type === "literal") {
        const last = datePart[datePart.length - 1];
        const g = st.ld.glue;
        for (const long of [g[0], g[1]]) {
          if (long !== g[2] && last.value.endsWith(long)) {
            const glued = last.value.slice(0, -long.length) + g[2];
            datePart = datePart.slice(0, -1).concat([{ type: "literal", value: glued }]);
            break;
          }
        }
      }
      const out = tagParts(datePart, "shared");
      const pi = ta.findIndex(p => p.type === "dayPeriod");
      if (pi > 0 && ta[pi - 1].type === "literal" && (wa.hour < 12) === (wb.hour < 12)) {
        return out.concat(tagParts(ta.slice(0, pi - 1), "startRange"),
          [{ type: "literal", value: RANGE_SEP, source: "shared" }], tagParts(tb.slice(0, pi - 1), "endRange"),
          tagParts(tb.slice(pi - 1), "shared"));
      }
      return out.concat(tagParts(ta, "startRange"), [{ type: "literal", value: RANGE_SEP, source: "shared" }],
        tagParts(tb, "endRange"));
    }
    const order = toks.filter(t => t.f).map(t => t.f);
    const yi = order.indexOf("y");
    const numericMonth = pa.some(p => p.type === "month" && /^\d+$/.test(p.value));
    if (wa.year !== wb.year || numericMonth || yi < 0) return joinFull(pa, pb);
    const mi = order.findIndex(f => f === "M" || f === "L"), di = order.indexOf("d");
    if (yi < mi && yi < di) return joinFull(pa, pb);
    if (wa.month === wb.month && di >= 0 && di < mi && !has("Ec")) {
      const dayA = pa.find(p => p.type === "day");
      const out = [{ type: "day", value: dayA.value, source: "startRange" },
        { type: "literal", value: "\u2013", source: "shared" }];
      const rest = pb.slice(pb.findIndex(p => p.type === "day"));
      return out.concat(tagParts(rest.slice(0, 1), "endRange"), tagParts(rest.slice(1), "shared"));
    }
    const yearAt = pb.findIndex(p => p.type === "year");
    const yearFrom = yearAt > 0 && pb[yearAt - 1].type === "literal" ? yearAt - 1 : yearAt;
    if (wa.month === wb.month && mi < di) {
      const dayAt = pb.findIndex(p => p.type === "day");
      return tagParts(dropYear(pa), "startRange").concat([{ type: "literal", value: RANGE_SEP, source: "shared" }],
        tagParts([pb[dayAt]], "endRange"), tagParts(pb.slice(yearFrom), "shared"));
    }
    return tagParts(dropYear(pa), "startRange").concat([{ type: "literal", value: RANGE_SEP, source: "shared" }],
      tagParts(pb.slice(0, yearFrom), "endRange"), tagParts(pb.slice(yearFrom), "shared"));
  }

  intlClass(DateTimeFormat, "DateTimeFormat", {
    get format() {
      const st = slot(this, "DateTimeFormat", "get Intl.DateTimeFormat.prototype.format");
      return boundOnce(st, "bound", d => dtfText(st, timeArg(d)), 1);
    },
    formatToParts(d) {
      const st = slot(this, "DateTimeFormat", "Intl.DateTimeFormat.prototype.formatToParts");
      return dtfParts(st, timeArg(d));
    },
    formatRange(a, b) { return partsText(dtfRangeParts(loose(this, "DateTimeFormat"), a, b)); },
    formatRangeToParts(a, b) { return dtfRangeParts(loose(this, "DateTimeFormat"), a, b); },
    resolvedOptions() {
      const st = slot(this, "DateTimeFormat", "Intl.DateTimeFormat.prototype.resolvedOptions");
      const r = { locale: st.locale, calendar: st.calendar, numberingSystem: st.digits, timeZone: st.zone.name };
      if (st.hourShown) { put(r, "hourCycle", st.hc); put(r, "hour12", st.hc === "h11" || st.hc === "h12"); }
      const toks = parsePattern(st.pattern);
      const two = letters => toks.some(t => t.f && letters.includes(t.f) && t.n === 2);
      if (st.fromFields) {
        for (const [k] of DTF_FIELDS) {
          let v = st[k];
          if (v === undefined) continue;
          if (k === "hour" || k === "day" || (k === "month" && (v === "numeric" || v === "2-digit"))) {
            const letters = k === "hour" ? "hHkK" : k === "day" ? "d" : "ML";
            v = v === "2-digit" || two(letters) ? "2-digit" : "numeric";
          } else if (k === "minute" || k === "second") {
            v = two(k === "minute" ? "m" : "s") ? "2-digit" : "numeric";
          }
          put(r, k, v);
        }
      }
      if (st.dateStyle) put(r, "dateStyle", st.dateStyle);
      if (st.timeStyle) put(r, "timeStyle", st.timeStyle);
      return r;
    },
  }, 0);
  intlMember("DateTimeFormat", DateTimeFormat);

  {
    const dateCaches = { any: new SafeMap(), date: new SafeMap(), time: new SafeMap() };
    const dateGetTime = originals.dateGetTime, noArguments = originals.freeze([]);
    const dateMethod = (name, required, defaults) => {
      const cache = dateCaches[required];
      const make = (locales, options) => createDTF(DateTimeFormat.prototype, locales, options, required, defaults);
      replaceBuiltin(dateProto, name, { [name](locales, options) {
        const t = ReflectApply(dateGetTime, this, noArguments);
        if (t !== t) return "Invalid Date";
        const f = cachedFormatter(cache, locales, options, make);
        return dtfText(intl.slots.get(f), t);
      } }[name], 0);
    };
    dateMethod("toLocaleString", "any", "all");
    dateMethod("toLocaleDateString", "date", "date");
    dateMethod("toLocaleTimeString", "time", "time");
  }
