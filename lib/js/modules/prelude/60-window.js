// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- the window ----
  class Window extends EventTarget {
    constructor() { super(); illegal(); }
  }
  Object.setPrototypeOf(G, Window.prototype);
  // The event handler properties of windows, documents and elements, a
  // hundred each: listed at once, each made the first time a page uses it.
  // The name reaches defineHandlers as an iterable of its own, since the
  // page may have replaced the array and set iterators by then.
  // The handler keys of a list of event names, each name noted as a handler type.
  function handlerKeys(names) {
    const keys = [];
    names.forEach(name => {
      HANDLER_TYPES.add(name);
      keys[keys.length] = "on" + name;
    });
    return keys;
  }
  function handlersOnFirstUse(proto, keys) {
    onFirstUse(proto, keys, key => defineHandlers(proto, oneName(key.slice(2))));
  }
  function oneName(name) {
    let given = false;
    const step = { next() {
      if (given) return { value: undefined, done: true };
      given = true;
      return { value: name, done: false };
    } };
    return { [Symbol.iterator]() { return step; } };
  }
  // The same for the names of an array (modules set up on first use define
  // their handlers after the page's scripts ran, and may find Symbol gone).
  const NAME_LIST_ITERATOR = Symbol.iterator;
  function nameList(names) {
    let at = 0;
    const step = { next() {
      if (at >= names.length) return { value: undefined, done: true };
      return { value: names[at++], done: false };
    } };
    return { [NAME_LIST_ITERATOR]() { return step; } };
  }
  handlersOnFirstUse(Window.prototype,
    handlerKeys(new SafeSet([...COMMON_HANDLERS, ...WINDOW_EVENTS, "DOMContentLoaded"])));
  // The window's place among other windows (parent, top, frames, opener and
  // the rest) is the frames section's.
  for (const [k, v] of Object.entries({ DOMException, Window, Performance })) expose(k, v);
  // An anonymous function, named afterwards: a named function expression's
  // own name would stand for itself inside it and hide the reporting one.
  expose("reportError", named(function (e) {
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
