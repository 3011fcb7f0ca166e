// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- performance ----
  // The page's clock and its marks and measures. The load milestones of the
  // timing record all read as the time origin: the page keeps no finer record.
  const TIME_ORIGIN = N.timeOrigin();
  const perfEntries = [];
  // Both records serialise to their fields (not to their constants) through a
  // toJSON method that is not one of them, as in browsers.
  function withToJSON(fields, constants = []) {
    const record = Object.fromEntries([...fields, ...constants]);
    defineProp(record, "toJSON", { value() { return Object.fromEntries(fields); }, configurable: true });
    return Object.freeze(record);
  }
  const PERF_TIMING = withToJSON([
    ...["navigationStart", "fetchStart", "domainLookupStart", "domainLookupEnd", "connectStart", "connectEnd",
      "requestStart", "responseStart", "responseEnd", "domLoading", "domInteractive", "domContentLoadedEventStart",
      "domContentLoadedEventEnd", "domComplete", "loadEventStart", "loadEventEnd"].map(k => [k, TIME_ORIGIN]),
    ...["unloadEventStart", "unloadEventEnd", "redirectStart", "redirectEnd", "secureConnectionStart"].map(k => [k, 0]),
  ]);
  const PERF_NAVIGATION = withToJSON([["type", 0], ["redirectCount", 0]],
    [["TYPE_NAVIGATE", 0], ["TYPE_RELOAD", 1], ["TYPE_BACK_FORWARD", 2]]);

  // Entries are PerformanceMark and PerformanceMeasure objects, whose fields
  // are read-only getters over a private record, as in browsers.
  const ENTRY = PrivateSymbol("larkspan.performanceEntry");
  refuseClones(ENTRY);
  class PerformanceEntry {
    constructor() { illegal(); }
    get name() { return slotOf(this, ENTRY).name; }
    get entryType() { return slotOf(this, ENTRY).entryType; }
    get startTime() { return slotOf(this, ENTRY).startTime; }
    get duration() { return slotOf(this, ENTRY).duration; }
    toJSON() {
      const e = slotOf(this, ENTRY);
      const json = { name: e.name, entryType: e.entryType, startTime: e.startTime, duration: e.duration };
      if (e.entryType === "mark" || e.entryType === "measure") json.detail = e.detail;
      return json;
    }
  }
  class PerformanceMark extends PerformanceEntry {
    // new PerformanceMark(name, options) makes a mark the timeline does not hold.
    constructor(name, options) {
      return markEntry(name, options, "PerformanceMark", "construct", arguments.length);
    }
    get detail() { return slotOf(this, ENTRY).detail; }
  }
  class PerformanceMeasure extends PerformanceEntry {
    get detail() { return slotOf(this, ENTRY).detail; }
  }
  function perfEntry(cls, name, entryType, startTime, duration, detail) {
    const entry = Object.create(cls.prototype);
    defineProp(entry, ENTRY, { value: { name, entryType, startTime, duration, detail } });
    return entry;
  }
  const cloneDetail = d => (d === undefined || d === null ? null :
    typeof hooks.structuredClone === "function" ? hooks.structuredClone(d) : structuredClone(d));
  // The names of the timing record's fields may not name marks.
  const TIMING_NAMES = new SafeSet(Object.keys(PERF_TIMING.toJSON()));
  function markEntry(name, options, cls, verb, argc) {
    const where = "Failed to " + verb + " '" + (verb === "construct" ? cls : "mark") + "'" +
      (verb === "construct" ? "" : " on 'Performance'") + ": ";
    if (argc === 0) throw new TypeError(where + "1 argument required, but only 0 present.");
    if (options !== undefined && options !== null && typeof options !== "object" && typeof options !== "function") {
      throw new TypeError(where + "The provided value is not of type 'PerformanceMarkOptions'.");
    }
    name = String(name);
    const o = options === undefined || options === null ? {} : options;
    if (TIMING_NAMES.has(name)) {
      throw domErr("SyntaxError", where + "'" + name + "' is part of the PerformanceTiming interface, and cannot be " +
        "used as a mark name.");
    }
    const startTime = o.startTime === undefined ? N.now() : Number(o.startTime);
    if (!(startTime >= 0)) throw new TypeError(where + "'" + o.startTime + "' cannot have a negative start time.");
    return perfEntry(PerformanceMark, name, "mark", startTime, 0, cloneDetail(o.detail));
  }
  // A point of a measure: a number (in a measure's options) as it is, a name
  // as the start of the last mark so named or as a timing field; none for
  // undefined. A name no mark has throws, as does a timing field still 0.
  function perfPoint(x, numbers) {
    if (x === undefined) return undefined;
    const where = "Failed to execute 'measure' on 'Performance': ";
    if (numbers && typeof x === "number") {
      if (x < 0) throw new TypeError(where + "'" + x + "' is a negative value.");
      return x;
    }
    const name = String(x);
    for (let i = perfEntries.length - 1; i >= 0; i--) {
      const e = perfEntries[i][ENTRY];
      if (e.name === name && e.entryType === "mark") return e.startTime;
    }
    if (!TIMING_NAMES.has(name)) throw domErr("SyntaxError", where + "The mark '" + name + "' does not exist.");
    if (PERF_TIMING[name] === 0) {
      throw domErr("InvalidAccessError", where + "'" + name + "' is empty: either the event hasn't happened yet, or " +
        "it would provide cross-origin timing information.");
    }
    return PERF_TIMING[name] - TIME_ORIGIN;
  }
  // The options of a measure given as a dictionary: refused when they ask
  // for an end twice or name neither start nor end beside a duration or detail.
  function measureOptions(o, end) {
    const given = k => o[k] !== undefined;
    if (!given("start") && !given("end") && !given("duration") && !given("detail")) return false;
    const where = "Failed to execute 'measure' on 'Performance': ";
    if (end !== undefined) throw new TypeError(where + "If a non-empty PerformanceMeasureOptions object was passed, " +
      "|end_mark| must not be passed.");
    if (!given("start") && !given("end")) throw new TypeError(where + "If a non-empty PerformanceMeasureOptions object " +
      "was passed, at least one of its 'start' or 'end' properties must be present.");
    if (given("start") && given("duration") && given("end")) throw new TypeError(where + "If a non-empty " +
      "PerformanceMeasureOptions object was passed, it must not have all of its 'start', 'duration', and 'end' " +
      "properties defined");
    return true;
  }
  function clearEntries(type, name) {
    for (let i = perfEntries.length - 1; i >= 0; i--) {
      const e = perfEntries[i][ENTRY];
      if (e.entryType === type && (name === undefined || e.name === String(name))) perfEntries.splice(i, 1);
    }
  }
  const entryField = (entry, key) => entry[ENTRY][key];
  // The entries of `list` of that name and type (all when undefined), by
  // start time, those that start together in the order they were made.
  function entriesWhere(list, name, type) {
    return list.filter(e => (name === undefined || entryField(e, "name") === String(name)) &&
      (type === undefined || entryField(e, "entryType") === String(type)))
      .sort((a, b) => entryField(a, "startTime") - entryField(b, "startTime"));
  }

  class Performance extends EventTarget {
    constructor() { super(); illegal(); }
    now() { return N.now(); }
    get timeOrigin() { return TIME_ORIGIN; }
    get timing() { return PERF_TIMING; }
    get navigation() { return PERF_NAVIGATION; }
    mark(name, options) {
      const entry = markEntry(name, options, "Performance", "execute", arguments.length);
      perfEntries.push(entry);
      queuePerformanceEntry(entry);
      return entry;
    }
    measure(name, a, b) {
      if (arguments.length === 0) {
        throw new TypeError("Failed to execute 'measure' on 'Performance': 1 argument required, but only 0 present.");
      }
      let start, end, detail = null;
      if (a !== null && typeof a === "object" && measureOptions(a, b)) {
        start = perfPoint(a.start, true);
        end = perfPoint(a.end, true);
        const duration = a.duration === undefined ? undefined : Number(a.duration);
        if (end === undefined && duration !== undefined) end = (start === undefined ? 0 : start) + duration;
        if (start === undefined && duration !== undefined && end !== undefined) start = end - duration;
        detail = cloneDetail(a.detail);
      } else {
        start = a === null || typeof a === "object" ? undefined : perfPoint(a);
        end = perfPoint(b);
      }
      if (start === undefined) start = 0;
      if (end === undefined) end = N.now();
      const entry = perfEntry(PerformanceMeasure, String(name), "measure", start, end - start, detail);
      perfEntries.push(entry);
      queuePerformanceEntry(entry);
      return entry;
    }
    getEntries() { return entriesWhere(perfEntries); }
    getEntriesByName(name, type) { return entriesWhere(perfEntries, name, type); }
    getEntriesByType(type) {
      type = String(type);
      if (type === "navigation") {
        return [{ name: location.href, entryType: "navigation", startTime: 0, duration: N.now(), type: "navigate",
          domContentLoadedEventEnd: 0, loadEventEnd: 0, transferSize: 0 }];
      }
      return entriesWhere(perfEntries, undefined, type);
    }
    clearMarks(name) { clearEntries("mark", name); }
    clearMeasures(name) { clearEntries("measure", name); }
    clearResourceTimings() {}
    setResourceTimingBufferSize() {}
    toJSON() { return { timeOrigin: TIME_ORIGIN, timing: PERF_TIMING, navigation: PERF_NAVIGATION }; }
  }
  const performance = Object.create(Performance.prototype);

  // Observers of performance entries: the page's marks and measures reach
  // the observers of their type in a later task, in the order they were
  // made; the page makes no entries of the other types. Each observer keeps
  // its callback under a private key, by which its members know it and
  // clones refuse it.
  const OBSERVER_CALLBACK = PrivateSymbol("larkspan.observerCallback");
  refuseClones(OBSERVER_CALLBACK);
  const OBSERVED_TYPES = new SafeSet(["mark", "measure"]);
  const perfObservers = new SafeSet();
  let perfDeliveryQueued = false;
  function queuePerformanceEntry(entry) {
    const type = entryField(entry, "entryType");
    let any = false;
    for (const observer of perfObservers) {
      const s = observer[OBSERVER_CALLBACK];
      if (s.types.has(type)) {
        s.buffer.push(entry);
        any = true;
      }
    }
    if (any && !perfDeliveryQueued) {
      perfDeliveryQueued = true;
      addTimer(deliverPerformanceEntries, 0, [], false);
    }
  }
  function deliverPerformanceEntries() {
    perfDeliveryQueued = false;
    for (const observer of Array.from(perfObservers)) {
      const s = observer[OBSERVER_CALLBACK];
      if (s.buffer.length === 0) continue;
      const list = Object.create(PerformanceObserverEntryList.prototype);
      defineProp(list, OBSERVER_CALLBACK, { value: s.buffer });
      s.buffer = [];
      try { ReflectApply(s.callback, observer, [list, observer]); } catch (e) { reportError(e); }
    }
  }
  class PerformanceObserverEntryList {
    constructor() { illegal(); }
    getEntries() { return entriesWhere(slotOf(this, OBSERVER_CALLBACK)); }
    getEntriesByType(type) { return entriesWhere(slotOf(this, OBSERVER_CALLBACK), undefined, type); }
    getEntriesByName(name, type) { return entriesWhere(slotOf(this, OBSERVER_CALLBACK), name, type); }
  }
  class PerformanceObserver {
    constructor(callback) {
      if (typeof callback !== "function") {
        throw new TypeError("Failed to construct 'PerformanceObserver': The callback provided as parameter 1 is not " +
          "a function.");
      }
      defineProp(this, OBSERVER_CALLBACK, { value: { callback, types: new SafeSet(), buffer: [] } });
    }
    observe(options) {
      const s = slotOf(this, OBSERVER_CALLBACK);
      const o = options === undefined || options === null ? {} : options;
      const where = "Failed to execute 'observe' on 'PerformanceObserver': ";
      if (o.entryTypes === undefined && o.type === undefined) {
        throw new TypeError(where + "An observe() call must include either entryTypes or type arguments.");
      }
      if (o.entryTypes !== undefined && o.type !== undefined) {
        throw new TypeError(where + "An observe() call must not include both entryTypes and type arguments.");
      }
      const types = o.type !== undefined ? [String(o.type)] : Array.from(o.entryTypes, String);
      if (o.type === undefined) s.types = new SafeSet();
      for (const t of types) if (OBSERVED_TYPES.has(t)) s.types.add(t);
      if (s.types.size === 0) return;
      perfObservers.add(this);
      if (o.type !== undefined && o.buffered) {
        for (const e of perfEntries) if (entryField(e, "entryType") === types[0]) s.buffer.push(e);
        if (s.buffer.length > 0 && !perfDeliveryQueued) {
          perfDeliveryQueued = true;
          addTimer(deliverPerformanceEntries, 0, [], false);
        }
      }
    }
    disconnect() {
      const s = slotOf(this, OBSERVER_CALLBACK);
      s.types = new SafeSet();
      s.buffer = [];
      perfObservers.delete(this);
    }
    takeRecords() {
      const s = slotOf(this, OBSERVER_CALLBACK);
      const taken = s.buffer;
      s.buffer = [];
      return taken;
    }
    static get supportedEntryTypes() { return Object.freeze(["mark", "measure", "navigation", "resource", "paint"]); }
  }
  class ReportingObserver {
    constructor(callback) { defineProp(this, OBSERVER_CALLBACK, { value: callback }); }
    observe() { slotOf(this, OBSERVER_CALLBACK); }
    disconnect() { slotOf(this, OBSERVER_CALLBACK); }
    takeRecords() { slotOf(this, OBSERVER_CALLBACK); return []; }
  }
  for (const [k, v] of Object.entries({ PerformanceObserver, PerformanceObserverEntryList, PerformanceEntry,
    PerformanceMark, PerformanceMeasure })) {
    expose(k, v);
  }
  expose("ReportingObserver", ReportingObserver);
