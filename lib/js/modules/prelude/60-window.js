// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- the window ----
  class Window extends EventTarget {
    constructor() { super(); illegal(); }
  }
  Object.setPrototypeOf(G, Window.prototype);
  defineHandlers(Window.prototype, new SafeSet([...COMMON_HANDLERS, ...WINDOW_EVENTS, "DOMContentLoaded"]));
  // The window's place among other windows (parent, top, frames, opener and
  // the rest) is the frames section's.
  for (const [k, v] of Object.entries({ DOMException, Window, Performance })) expose(k, v);
  expose("reportError", named(function reportError(e) {
    if (arguments.length < 1) throw new TypeError("Failed to execute 'reportError' on 'Window': 1 argument required, but only 0 present.");
    reportError(e);
  }, "reportError"));
  expose("queueMicrotask", named(queueMicrotask, "queueMicrotask"));
  expose("console", console);
  for (const [k, v] of Object.entries(timerGlobals)) expose(k, named(v, k));
  expose("performance", performance);
  expose("alert", named(function alert(m) { N.alert(m === undefined ? "" : String(m)); }, "alert"));
  expose("confirm", named(function confirm(m) { return N.confirm(m === undefined ? "" : String(m)); }, "confirm"));
  expose("prompt", named(function prompt(m, d) {
    return N.prompt(m === undefined ? "" : String(m), d === undefined ? "" : String(d));
  }, "prompt"));
