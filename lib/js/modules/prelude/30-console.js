// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- console ----
  function isNode(v) { return v !== null && typeof v === "object" && v[ID] !== undefined; }
  function fmtNode(v) {
    const id = v[ID];
    if (N.nt(id) !== 1) return v.nodeName;
    let s = "<" + N.tag(id);
    const eid = N.attr(id, "id");
    if (eid) s += "#" + eid;
    const cls = N.attr(id, "class");
    if (cls && cls.trim()) s += "." + cls.trim().split(/\s+/).join(".");
    return s + ">";
  }
  function fmt(v, depth, seen) {
    seen = seen || [];
    if (typeof v === "string") return depth === 0 ? v : JSON.stringify(v);
    if (typeof v === "function") return v.name ? "[Function: " + v.name + "]" : "[Function]";
    if (typeof v === "symbol") return String(v);
    if (typeof v === "bigint") return String(v) + "n";
    if (v === null || typeof v !== "object") return String(v);
    if (v instanceof Error) {
      // A stack that begins with the error's name and message is shown
      // alone; another follows them.
      const stack = v.stack;
      let s = v.name + ": " + v.message;
      if (typeof stack === "string" && stack.startsWith(errorText(v.name, v.message))) s = stack;
      else if (stack) s += "\n" + stack;
      return s.replace(/\s+$/, "");
    }
    if (isNode(v)) return fmtNode(v);
    if (v === G) return "[Window]";
    if (seen.includes(v)) return "[Circular]";
    if (depth > 2) return Array.isArray(v) ? "[Array]" : "[Object]";
    seen.push(v);
    try {
      if (Array.isArray(v) || ArrayBuffer.isView(v)) {
        const view = v instanceof DataView ? new Uint8Array(v.buffer, v.byteOffset, v.byteLength) : v;
        const n = view.length;
        const parts = [];
        for (let i = 0; i < Math.min(n, 100); i++) parts.push(fmt(view[i], depth + 1, seen));
        if (n > 100) parts.push("... " + (n - 100) + " more items");
        return "[" + parts.join(", ") + "]";
      }
      if (v instanceof Map) {
        const parts = [];
        for (const [k, val] of v) {
          if (parts.length >= 50) break;
          parts.push(fmt(k, depth + 1, seen) + " => " + fmt(val, depth + 1, seen));
        }
        return "Map(" + v.size + ") {" + parts.join(", ") + "}";
      }
      if (v instanceof Set) {
        const parts = [];
        for (const val of v) {
          if (parts.length >= 50) break;
          parts.push(fmt(val, depth + 1, seen));
        }
        return "Set(" + v.size + ") {" + parts.join(", ") + "}";
      }
      if (v instanceof Date) return isNaN(v.getTime()) ? "Invalid Date" : v.toISOString();
      if (v instanceof RegExp) return String(v);
      if (typeof v.then === "function") return "Promise {}";
      const keys = Object.keys(v);
      const ctor = v.constructor;
      const prefix = ctor && ctor !== Object && ctor.name ? ctor.name + " " : "";
      const parts = [];
      for (const k of keys.slice(0, 50)) {
        let val;
        try { val = v[k]; } catch (_) { val = "[Getter]"; }
        const key = /^[A-Za-z_$][A-Za-z0-9_$]*$/.test(k) ? k : JSON.stringify(k);
        parts.push(key + ": " + fmt(val, depth + 1, seen));
      }
      if (keys.length > 50) parts.push("...");
      return prefix + (parts.length ? "{ " + parts.join(", ") + " }" : "{}");
    } finally {
      seen.pop();
    }
  }
  function formatArgs(args) {
    if (args.length === 0) return "";
    const pieces = [];
    let rest = 0;
    if (typeof args[0] === "string" && args[0].includes("%")) {
      let next = 1;
      pieces.push(args[0].replace(/%[sdifoOjc%]/g, d => {
        if (d === "%%") return "%";
        if (next >= args.length) return d;
        const a = args[next++];
        switch (d) {
          case "%s": return typeof a === "string" ? a : fmt(a, 1);
          case "%d": case "%i": return String(parseInt(a, 10));
          case "%f": return String(parseFloat(a));
          case "%c": return "";
          default: return fmt(a, 1);
        }
      }));
      rest = next;
    }
    for (let i = rest; i < args.length; i++) pieces.push(fmt(args[i], 0));
    return pieces.join(" ");
  }
  const counts = new SafeMap();
  const timersC = new SafeMap();
  let groupDepth = 0;
  // A namespace object, as browsers make it: its prototype is an empty object
  // over the object prototype, and its to-string tag reads "console".
  const console = ObjectCreate(ObjectCreate(Object.prototype));
  defineProp(console, Symbol.toStringTag, { value: "console", configurable: true });
  const leveled = { log: 0, dir: 0, dirxml: 0, table: 0, info: 1, warn: 2, error: 3, debug: 4, trace: 4 };
  for (const [name, level] of Object.entries(leveled)) {
    console[name] = named(function (...a) { N.log(level, "  ".repeat(groupDepth) + formatArgs(a)); }, name);
  }
  Object.assign(console, {
    assert(c, ...a) { if (!c) N.log(3, "Assertion failed" + (a.length ? ": " + formatArgs(a) : "")); },
    count(label = "default") {
      label = String(label);
      const n = (counts.get(label) || 0) + 1;
      counts.set(label, n);
      N.log(0, label + ": " + n);
    },
    countReset(label = "default") { counts.delete(String(label)); },
    time(label = "default") { timersC.set(String(label), N.now()); },
    timeLog(label = "default", ...a) {
      label = String(label);
      if (!timersC.has(label)) return;
      N.log(0, label + ": " + (N.now() - timersC.get(label)).toFixed(3) + " ms " + formatArgs(a));
    },
    timeEnd(label = "default") {
      label = String(label);
      if (!timersC.has(label)) return;
      N.log(0, label + ": " + (N.now() - timersC.get(label)).toFixed(3) + " ms");
      timersC.delete(label);
    },
    group(...a) {
      if (a.length) N.log(0, "  ".repeat(groupDepth) + formatArgs(a));
      groupDepth++;
    },
    groupEnd() { if (groupDepth > 0) groupDepth--; },
    clear() {}, profile() {}, profileEnd() {}, timeStamp() {},
    context() { return console; },
  });
  console.groupCollapsed = console.group;
