// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- timers and animation frames ----
  const timers = new SafeMap();
  let tseq = 0;
  const rafs = new SafeMap();
  let rafSeq = 0;
  // The most timers a realm keeps pending: each costs script heap, and a page
  // that queues without end is stopped with an error long before the heap is
  // used up.
  const maxPendingTimers = 100000;
  function addTimer(fn, ms, args, repeating, caller) {
    if (timers.size >= maxPendingTimers) {
      throw new RangeError("Failed to execute '" + caller + "' on 'Window': " + maxPendingTimers +
        " timers are already pending");
    }
    const id = ++tseq;
    ms = Number(ms);
    if (!ms || ms < 0) ms = 0;
    // The longest delay kept: an infinite or huge delay waits this long
    // rather than overflowing anything that measures it.
    if (ms > 2147483647) ms = 2147483647;
    timers.set(id, { fn, args, due: N.now() + ms, iv: repeating ? Math.max(ms, 1) : 0, seq: id });
    return id;
  }
  function timersDue() {
    const now = N.now();
    for (const t of timers.values()) if (t.due <= now) return true;
    return false;
  }
  hooks.timerLimit = () => tseq;
  // One pump asks with one (now, limit) until the answer is 0: the due timers
  // are sorted once per pump (smallest due first, ties by sequence), and each
  // answer is checked against the live record, so cleared or re-armed timers
  // are passed over.
  let plan = [], planNow = NaN, planLimit = NaN;
  hooks.nextTimer = function (now, limit) {
    if (now !== planNow || limit !== planLimit) {
      plan = [];
      for (const [id, t] of timers) if (t.due <= now && t.seq <= limit) plan.push([id, t]);
      plan.sort((a, b) => (b[1].due - a[1].due) || (b[1].seq - a[1].seq));
      planNow = now;
      planLimit = limit;
    }
    while (plan.length) {
      const [id, t] = plan.pop();
      if (timers.get(id) === t && t.due <= now && t.seq <= limit) return id;
    }
    return 0;
  };
  hooks.runTimer = function (id) {
    const t = timers.get(id);
    if (!t) return;
    if (t.iv) {
      t.due = Math.max(t.due + t.iv, N.now());
      t.seq = ++tseq;
    } else {
      timers.delete(id);
    }
    try {
      if (typeof t.fn === "function") ReflectApply(t.fn, G, t.args);
      else N.trustedCompile(globalEvalFn, String(t.fn));
    } catch (e) {
      reportError(e);
    }
  };
  hooks.nextDue = function (now) {
    let min = Infinity;
    for (const t of timers.values()) if (t.due < min) min = t.due;
    if (min === Infinity) return -1;
    return Math.max(0, min - now);
  };
  // Steps of a frame before its animation frame callbacks, and after them.
  const frameSteps = [];
  const frameLateSteps = [];
  hooks.frame = function (ts) {
    for (const step of frameSteps) step(ts);
    // The frame runs the callbacks requested before it began, in the order
    // of their ids (rafs holds them so). One cancelled by an earlier callback
    // of this frame has left rafs and is passed over; ids above the last one
    // issued before the frame were requested during it and wait for the next.
    const last = rafSeq;
    for (const [id, cb] of rafs) {
      if (id > last) break;
      rafs.delete(id);
      try { ReflectApply(cb, G, [ts]); } catch (e) { reportError(e); }
    }
    for (const step of frameLateSteps) step(ts);
  };
  const frameWants = [];
  hooks.wantsFrame = () => rafs.size > 0 || frameWants.some(f => f());
  // The same leaving out what only the document's animations ask for.
  hooks.wantsFrameBesidesAnimations = () => rafs.size > 0 || frameWants.some(f => !f.animations && f());
  function intArg(v) { v = Number(v); return Number.isFinite(v) ? Math.trunc(v) : 0; }
  const timerGlobals = {
    setTimeout(fn, ms, ...args) {
      if (typeof fn !== "function" && !N.cspEval()) return 0;
      return addTimer(fn, ms, args, false, "setTimeout");
    },
    setInterval(fn, ms, ...args) {
      if (typeof fn !== "function" && !N.cspEval()) return 0;
      return addTimer(fn, ms, args, true, "setInterval");
    },
    clearTimeout(id) { timers.delete(intArg(id)); },
    clearInterval(id) { timers.delete(intArg(id)); },
    requestAnimationFrame(cb) {
      if (typeof cb !== "function") {
        throw new TypeError("Failed to execute 'requestAnimationFrame' on 'Window': The callback provided as parameter 1 is not a function.");
      }
      rafs.set(++rafSeq, cb);
      return rafSeq;
    },
    cancelAnimationFrame(id) { rafs.delete(intArg(id)); },
    requestIdleCallback(cb) {
      const start = N.now();
      return addTimer(() => cb({ didTimeout: false, timeRemaining: () => Math.max(0, 50 - (N.now() - start)) }),
        1, [], false, "requestIdleCallback");
    },
    cancelIdleCallback(id) { timers.delete(intArg(id)); },
  };
