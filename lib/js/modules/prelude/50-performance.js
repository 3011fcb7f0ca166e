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

  function perfEntry(name, entryType, startTime, duration, detail) {
    const entry = { name, entryType, startTime, duration, detail };
    entry.toJSON = () => entry;
    return entry;
  }
  // A point of a measure: a number as it is, a name as the start of the last
  // entry so named; none for undefined, null or a name without entry.
  function perfPoint(x) {
    if (typeof x === "number") return x;
    if (x === undefined || x === null) return undefined;
    const name = String(x);
    for (let i = perfEntries.length - 1; i >= 0; i--) if (perfEntries[i].name === name) return perfEntries[i].startTime;
    return undefined;
  }
  function clearEntries(type, name) {
    for (let i = perfEntries.length - 1; i >= 0; i--) {
      const e = perfEntries[i];
      if (e.entryType === type && (name === undefined || e.name === String(name))) perfEntries.splice(i, 1);
    }
  }

  class Performance extends EventTarget {
    constructor() { super(); illegal(); }
    now() { return N.now(); }
    get timeOrigin() { return TIME_ORIGIN; }
    get timing() { return PERF_TIMING; }
    get navigation() { return PERF_NAVIGATION; }
    mark(name, options) {
      const o = options || {};
      const entry = perfEntry(String(name), "mark", o.startTime !== undefined ? o.startTime : N.now(), 0,
        o.detail !== undefined ? o.detail : null);
      perfEntries.push(entry);
      return entry;
    }
    measure(name, a, b) {
      let start, end;
      if (a !== null && typeof a === "object") {
        start = perfPoint(a.start);
        end = perfPoint(a.end);
      } else {
        start = perfPoint(a);
        end = perfPoint(b);
      }
      if (start === undefined) start = 0;
      if (end === undefined) end = N.now();
      const entry = perfEntry(String(name), "measure", start, end - start, null);
      perfEntries.push(entry);
      return entry;
    }
    getEntries() { return perfEntries.slice(); }
    getEntriesByName(name, type) {
      name = String(name);
      return perfEntries.filter(e => e.name === name && (type === undefined || e.entryType === String(type)));
    }
    getEntriesByType(type) {
      type = String(type);
      if (type === "navigation") {
        return [{ name: location.href, entryType: "navigation", startTime: 0, duration: N.now(), type: "navigate",
          domContentLoadedEventEnd: 0, loadEventEnd: 0, transferSize: 0 }];
      }
      return perfEntries.filter(e => e.entryType === type);
    }
    clearMarks(name) { clearEntries("mark", name); }
    clearMeasures(name) { clearEntries("measure", name); }
    clearResourceTimings() {}
    setResourceTimingBufferSize() {}
    toJSON() { return { timeOrigin: TIME_ORIGIN, timing: PERF_TIMING, navigation: PERF_NAVIGATION }; }
  }
  const performance = Object.create(Performance.prototype);

  // Observers of performance and reports: the page makes no entries they
  // would be told of, so their callbacks are never called. Each keeps its
  // callback under a private key, by which its members know it and clones
  // refuse it.
  const OBSERVER_CALLBACK = PrivateSymbol("larkspan.observerCallback");
  refuseClones(OBSERVER_CALLBACK);
  class PerformanceObserver {
    constructor(callback) { defineProp(this, OBSERVER_CALLBACK, { value: callback }); }
    observe() { slotOf(this, OBSERVER_CALLBACK); }
    disconnect() { slotOf(this, OBSERVER_CALLBACK); }
    takeRecords() { slotOf(this, OBSERVER_CALLBACK); return []; }
    static get supportedEntryTypes() { return Object.freeze(["mark", "measure", "navigation", "resource", "paint"]); }
  }
  class ReportingObserver {
    constructor(callback) { defineProp(this, OBSERVER_CALLBACK, { value: callback }); }
    observe() { slotOf(this, OBSERVER_CALLBACK); }
    disconnect() { slotOf(this, OBSERVER_CALLBACK); }
    takeRecords() { slotOf(this, OBSERVER_CALLBACK); return []; }
  }
  expose("PerformanceObserver", PerformanceObserver);
  expose("ReportingObserver", ReportingObserver);
