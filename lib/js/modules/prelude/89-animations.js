// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- Web Animations ----
  // Animations live in the document's animation store; an Animation object is
  // a view of one store animation by id and asks the natives for its state on
  // every read. Only an effect's own keyframes and timing are kept here.
  // Events and promise settlements come from the store's event queue, which
  // drainAnim empties at fixed points (each frame, after each operation).
  const ANIMS = new SafeMap();
  const ANIM_ID = PrivateSymbol("larkspan.animId");
  const ANIM = PrivateSymbol("larkspan.animation");
  const EFFECT = PrivateSymbol("larkspan.effect");
  const TL_ORIGIN = PrivateSymbol("larkspan.timelineOrigin");
  const PLAY_STATES = ["idle", "running", "paused", "finished"];
  const DEFAULT_TIMING = Object.freeze({ delay: 0, endDelay: 0, fill: "auto", iterationStart: 0, iterations: 1,
    duration: "auto", direction: "normal", easing: "linear" });
  const FILL_MODES = ["none", "forwards", "backwards", "both", "auto"];
  const DIRECTIONS = ["normal", "reverse", "alternate", "alternate-reverse"];
  const KF_SKIP = new SafeSet(["offset", "easing", "composite"]);

  // ---- deferred promises ----
  // A promise with its settle functions and state (0 pending, 1 resolved,
  // 2 rejected); a rejection nobody observes is never reported. The promise
  // is made when script first reads it or when it resolves: a pending promise
  // no script has seen cannot be told from none, and one rejected unseen (an
  // aborted one is replaced at once) needs neither a promise nor an error.
  function settle() { return { state: 0, promise: null, res: null, rej: null }; }
  function promiseOf(d) {
    if (d.promise === null) {
      d.promise = new Promise((res, rej) => { d.res = res; d.rej = rej; });
      d.promise.catch(() => {});
    }
    return d.promise;
  }
  function resolveDeferred(d, v) {
    if (d.state !== 0) return;
    promiseOf(d);
    d.state = 1;
    d.res(v);
  }
  function abortDeferred(d) {
    if (d.state !== 0) return;
    const seen = d.promise !== null;
    d.state = 2;
    if (seen) d.rej(abortError());
  }
  function resolvedDeferred(v) {
    const d = settle();
    resolveDeferred(d, v);
    return d;
  }
  const abortError = () => domErr("AbortError", "The user aborted a request.");

  // ---- keyframe and timing options ----
  function kfCss(key) { return key === "cssOffset" ? "offset" : kebab(key); }
  function kfKey(name) {
    if (name === "float") return "cssFloat";
    if (name === "offset") return "cssOffset";
    return name.startsWith("--") ? name : camel(name);
  }
  function checkEasing(value, what) {
    const text = N.animEasing(String(value));
    if (text === undefined) {
      throw new TypeError("Failed to execute '" + what + "': '" + String(value) + "' is not a valid value for easing");
    }
    return text;
  }
  function checkOffset(value) {
    if (value === null || value === undefined) return null;
    const n = +value;
    if (!(n >= 0 && n <= 1)) throw new TypeError("Offsets must be null or in the range [0,1].");
    return n;
  }
  function spacedOffsets(list) {
    const out = list.slice();
    const n = out.length;
    if (n === 0) return out;
    if (n === 1) return [out[0] === null ? 1 : out[0]];
    if (out[0] === null) out[0] = 0;
    if (out[n - 1] === null) out[n - 1] = 1;
    let a = 0;
    for (let j = 1; j < n; j++) {
      if (out[j] === null) continue;
      const i = a + 1;
      for (let k = i; k < j; k++) out[k] = out[a] + (out[j] - out[a]) * (k - i + 1) / (j - i + 1);
      a = j;
    }
    return out;
  }
  const isObject = v => v !== null && (typeof v === "object" || typeof v === "function");
  const asList = v => (Array.isArray(v) ? v : [v]);
  function normalizeKeyframes(kf, what) {
    if (kf === null || kf === undefined) return [];
    const pre = "Failed to execute '" + what + "': ";
    if (!isObject(kf)) throw new TypeError(pre + "cannot convert to a sequence of keyframes");
    if (Array.isArray(kf) || typeof kf[Symbol.iterator] === "function") {
      const out = [];
      let last = null;
      for (const el of kf) {
        if (!isObject(el)) throw new TypeError(pre + "Keyframes must be objects");
        const offset = checkOffset(el.offset);
        if (offset !== null) {
          if (last !== null && offset < last) throw new TypeError(pre + "Offsets must be monotonically non-decreasing.");
          last = offset;
        }
        const props = [];
        for (const key of Object.keys(el)) {
          if (KF_SKIP.has(key)) continue;
          const v = el[key];
          if (v !== null && v !== undefined) props.push([kfCss(key), String(v)]);
        }
        const easing = checkEasing(el.easing === undefined ? "linear" : el.easing, what);
        out.push({ offset, computed: null, easing, composite: el.composite === undefined ? "auto" : el.composite,
          props });
      }
      return out;
    }
    const byOffset = new SafeMap();
    for (const key of Object.keys(kf)) {
      if (KF_SKIP.has(key)) continue;
      const v = kf[key];
      if (v === null || v === undefined) continue;
      const values = asList(v);
      values.forEach((item, i) => {
        const c = values.length === 1 ? 1 : i / (values.length - 1);
        let frame = byOffset.get(c);
        if (!frame) {
          frame = { offset: null, computed: c, easing: "linear", composite: "auto", props: [] };
          byOffset.set(c, frame);
        }
        frame.props.push([kfCss(key), String(item)]);
      });
    }
    const frames = Array.from(byOffset.values()).sort((x, y) => x.computed - y.computed);
    if (kf.offset !== undefined) {
      asList(kf.offset).forEach((o, i) => { if (i < frames.length) frames[i].offset = checkOffset(o); });
    }
    if (kf.easing !== undefined) {
      const easings = asList(kf.easing);
      if (easings.length > 0) {
        frames.forEach((f, i) => { f.easing = checkEasing(easings[i % easings.length], what); });
      }
    }
    return frames;
  }
  function kfNative(list) {
    const out = [];
    for (const k of list) {
      const off = k.offset !== null && k.offset !== undefined ? String(k.offset)
        : k.computed !== null && k.computed !== undefined ? String(k.computed) : "";
      out.push(off, k.easing, k.props.map(p => p[0] + ": " + p[1]).join("; "));
    }
    return out;
  }
  function mergeTiming(base, options, what) {
    const t = Object.assign({}, base);
    if (options === null || options === undefined) return t;
    if (!isObject(options)) options = { duration: options };
    const fail = text => { throw new TypeError("Failed to execute '" + what + "': " + text); };
    let v;
    for (const key of ["delay", "endDelay"]) {
      if ((v = options[key]) === undefined) continue;
      v = +v;
      if (!Number.isFinite(v)) fail(key + " must be finite");
      t[key] = v;
    }
    if ((v = options.fill) !== undefined) {
      v = String(v);
      if (!FILL_MODES.includes(v)) fail("The provided value '" + v + "' is not a valid enum value of type FillMode.");
      t.fill = v;
    }
    if ((v = options.iterationStart) !== undefined) {
      v = +v;
      if (!(v >= 0 && Number.isFinite(v))) fail("iterationStart must be non-negative");
      t.iterationStart = v;
    }
    if ((v = options.iterations) !== undefined) {
      v = +v;
      if (!(v >= 0)) fail("iterationCount must be non-negative");
      t.iterations = v;
    }
    if ((v = options.duration) !== undefined) {
      if (v !== "auto") {
        v = typeof v === "string" ? NaN : +v;
        if (!(v >= 0)) fail("duration must be non-negative or auto");
      }
      t.duration = v;
    }
    if ((v = options.direction) !== undefined) {
      v = String(v);
      if (!DIRECTIONS.includes(v)) {
        fail("The provided value '" + v + "' is not a valid enum value of type PlaybackDirection.");
      }
      t.direction = v;
    }
    if ((v = options.easing) !== undefined) t.easing = checkEasing(v, what);
    return t;
  }
  function timingNative(t) {
    return [t.delay, t.endDelay, t.fill, t.iterationStart, t.iterations, t.duration, t.direction, t.easing].map(String);
  }
  function numText(s) { return s === "inf" ? Infinity : s === "-inf" ? -Infinity : +s; }
  function numOrNull(s) { return s === "null" ? null : numText(s); }
  function timingDict(a) {
    return { delay: numText(a[0]), endDelay: numText(a[1]), fill: a[2], iterationStart: numText(a[3]),
      iterations: numText(a[4]), duration: a[5] === "auto" ? "auto" : numText(a[5]), direction: a[6], easing: a[7] };
  }
  function pseudoIndex(sel) {
    if (sel === null || sel === undefined || sel === "") return 0;
    if (sel === "::before" || sel === ":before") return 1;
    if (sel === "::after" || sel === ":after") return 2;
    throw domErr("SyntaxError", "Failed to execute 'KeyframeEffect': A valid pseudo-selector must be null or start with ::.");
  }

  // ---- events and the frame step ----
  const AnimationPlaybackEvent = eventClass("AnimationPlaybackEvent", Event, [
    ["currentTime", v => (v === undefined || v === null ? null : +v)],
    ["timelineTime", v => (v === undefined || v === null ? null : +v)]]);
  defineProp(AnimationPlaybackEvent.prototype, Symbol.toStringTag,
    { value: "AnimationPlaybackEvent", configurable: true });
  function playbackEvent(anim, type, currentTime, timelineTime) {
    queueMicrotask(() => fire(anim, new AnimationPlaybackEvent(type, { currentTime, timelineTime })));
  }
  function cssEvent(row) {
    const [type, , node, pseudo, name, elapsed] = row;
    if (!N.conn(node) || N.nt(node) !== 1) return;
    const el = W(node);
    if (!el) return;
    const transition = type.startsWith("transition");
    const init = { bubbles: true, elapsedTime: elapsed === null ? 0 : elapsed / 1000, pseudoElement: pseudo };
    init[transition ? "propertyName" : "animationName"] = name;
    fire(el, type, init, transition ? TransitionEvent : AnimationEvent);
  }
  function drainAnim() {
    for (const row of JSON.parse(N.animEvents())) {
      const kind = row[0];
      const anim = ANIMS.get(row[1]);
      if (kind === "ready") {
        if (anim) resolveDeferred(anim[ANIM].ready, anim);
      } else if (kind === "finish") {
        if (!anim) continue;
        const f = anim[ANIM];
        if (f.finished.state !== 0) f.finished = settle();
        resolveDeferred(f.finished, anim);
        playbackEvent(anim, "finish", anim.currentTime, docTimeline.currentTime);
      } else if (kind === "cancel") {
        if (!anim) continue;
        const f = anim[ANIM];
        abortDeferred(f.finished);
        f.finished = settle();
        abortDeferred(f.ready);
        f.ready = resolvedDeferred(anim);
        playbackEvent(anim, "cancel", null, docTimeline.currentTime);
      } else if (kind === "remove") {
        if (!anim) continue;
        const tt = docTimeline.currentTime;
        queueMicrotask(() => fire(anim, new AnimationPlaybackEvent("remove",
          { currentTime: anim.currentTime, timelineTime: tt })));
      } else {
        cssEvent(row);
      }
    }
    for (const id of N.animDropped()) ANIMS.delete(id);
  }
  frameSteps.push(ts => {
    try {
      N.animTick(ts);
      drainAnim();
    } catch (e) {
      reportError(e);
    }
  });
  const animationsWant = () => N.animActive();
  animationsWant.animations = true;
  frameWants.push(animationsWant);

  // ---- timelines ----
  class AnimationTimeline {
    constructor() {
      if (new.target === AnimationTimeline) illegal();
    }
    get currentTime() { return N.animNow() - (this[TL_ORIGIN] || 0); }
    get duration() { return null; }
  }
  class DocumentTimeline extends AnimationTimeline {
    constructor(options) {
      super();
      const o = isObject(options) ? +options.originTime : NaN;
      defineProp(this, TL_ORIGIN, { value: o === o ? o : 0 });
    }
  }
  const docTimeline = new DocumentTimeline();

  // ---- effects ----
  const effectOf = v => (isObject(v) && hasOwn(v, EFFECT) ? v[EFFECT] : null);
  // The store id of the effect's animation, or 0.
  function effectAnimId(r) { return r.anim ? r.anim[ANIM].id : 0; }
  function syncTarget(r) {
    const id = effectAnimId(r);
    if (id) N.animSetTarget(id, r.target ? r.target[ID] : -1, pseudoIndex(r.selector));
  }
  function newEffectRecord(obj, fields) {
    const r = Object.assign({ target: null, selector: null, keyframes: [], timing: Object.assign({}, DEFAULT_TIMING),
      anim: null, css: false }, fields);
    defineProp(obj, EFFECT, { value: r });
    obj.composite = "replace";
    obj.iterationComposite = "replace";
    return r;
  }
  class AnimationEffect {
    constructor() {
      if (new.target === AnimationEffect) illegal();
    }
    getTiming() {
      const r = effectOf(this);
      const id = effectAnimId(r);
      if (r.css && id) {
        const a = N.animTiming(id);
        if (a.length) return timingDict(a);
      }
      return Object.assign({}, r.timing);
    }
    getComputedTiming() {
      const r = effectOf(this);
      const t = this.getTiming();
      const out = Object.assign({}, t);
      if (out.fill === "auto") out.fill = "none";
      if (out.duration === "auto") out.duration = 0;
      const id = effectAnimId(r);
      let s = id ? N.animTiming(id) : [];
      s = s.length ? s.slice(8) : N.animTimingAt(timingNative(t), NaN);
      out.endTime = numOrNull(s[0]);
      out.activeDuration = numOrNull(s[1]);
      out.localTime = numOrNull(s[2]);
      out.progress = numOrNull(s[3]);
      out.currentIteration = numOrNull(s[4]);
      return out;
    }
    updateTiming(timing) {
      const r = effectOf(this);
      r.timing = mergeTiming(this.getTiming(), timing, "updateTiming");
      const id = effectAnimId(r);
      if (id) {
        N.animSetTiming(id, timingNative(r.timing));
        drainAnim();
      }
    }
  }
  class KeyframeEffect extends AnimationEffect {
    constructor(target, keyframes, options) {
      super();
      const source = arguments.length === 1 ? effectOf(target) : null;
      if (source) {
        const frames = target.getKeyframes().map(k => {
          const props = [];
          for (const key of Object.keys(k)) {
            if (key !== "computedOffset" && !KF_SKIP.has(key)) props.push([kfCss(key), String(k[key])]);
          }
          return { offset: k.offset, computed: k.computedOffset, easing: k.easing, composite: k.composite, props };
        });
        newEffectRecord(this, { target: source.target, selector: source.selector, keyframes: frames,
          timing: target.getTiming() });
        return;
      }
      if (target !== null && target !== undefined && !isNode(target)) {
        throw new TypeError("Failed to construct 'KeyframeEffect': parameter 1 is not of type 'Element'.");
      }
      const selector = isObject(options) && options.pseudoElement !== null && options.pseudoElement !== undefined
        ? String(options.pseudoElement) : null;
      pseudoIndex(selector);
      const frames = normalizeKeyframes(keyframes, "KeyframeEffect");
      const timing = mergeTiming(DEFAULT_TIMING, options, "KeyframeEffect");
      newEffectRecord(this, { target: target === undefined ? null : target, selector, keyframes: frames, timing });
    }
    get target() { return effectOf(this).target; }
    set target(v) {
      const r = effectOf(this);
      r.target = v === undefined ? null : v;
      syncTarget(r);
    }
    get pseudoElement() { return effectOf(this).selector; }
    set pseudoElement(v) {
      const r = effectOf(this);
      const sel = v === undefined || v === null ? null : String(v);
      pseudoIndex(sel);
      r.selector = sel;
      syncTarget(r);
    }
    getKeyframes() {
      const r = effectOf(this);
      const id = effectAnimId(r);
      if (r.css && id) {
        return JSON.parse(N.animKeyframes(id)).map(k => {
          const o = { offset: k.offset, computedOffset: k.computedOffset, easing: k.easing, composite: "auto" };
          for (const [name, value] of k.props) o[kfKey(name)] = value;
          return o;
        });
      }
      const offsets = spacedOffsets(r.keyframes.map(k => (k.offset !== null && k.offset !== undefined ? k.offset
        : k.computed !== null && k.computed !== undefined ? k.computed : null)));
      return r.keyframes.map((k, i) => {
        const o = { offset: k.offset === undefined ? null : k.offset, computedOffset: offsets[i], easing: k.easing,
          composite: k.composite };
        for (const [name, value] of k.props) o[kfKey(name)] = value;
        return o;
      });
    }
    setKeyframes(keyframes) {
      const r = effectOf(this);
      r.keyframes = normalizeKeyframes(keyframes, "setKeyframes");
      const id = effectAnimId(r);
      if (id) N.animSetKeyframes(id, kfNative(r.keyframes));
    }
  }

  // ---- animations ----
  // The animation that holds `effect` loses it: no effect, and its store
  // animation keeps no keyframes and no target.
  function detachEffect(r, taker) {
    const other = r.anim;
    if (other && other !== taker) {
      other[ANIM].effect = null;
      const id = other[ANIM].id;
      if (id) {
        N.animSetKeyframes(id, []);
        N.animSetTarget(id, -1, 0);
      }
    }
    r.anim = taker;
  }
  function setupAnimation(obj, effect, timeline) {
    const f = { id: 0, effect, timeline, ready: null, finished: settle(), idText: "" };
    defineProp(obj, ANIM, { value: f });
    f.ready = resolvedDeferred(obj);
    return f;
  }
  function animStateOf(anim) { return N.animState(anim[ANIM].id); }
  function runOp(anim, op, arg) {
    const f = anim[ANIM];
    const err = N.animOp(f.id, op, arg === undefined ? NaN : arg);
    if (err) {
      throw domErr(err, "Failed to execute '" + op + "' on 'Animation': Cannot " + op + " an animation in its current state.");
    }
    const s = N.animState(f.id);
    if (s[4] && f.ready.state !== 0) f.ready = settle();
    if (f.finished.state === 1 && s[0] !== 3) f.finished = settle();
    drainAnim();
  }
  class Animation extends EventTarget {
    constructor(effect, timeline) {
      super();
      const f = setupAnimation(this, effect === undefined ? null : effect, timeline === undefined ? docTimeline : timeline);
      const r = f.effect === null ? null : effectOf(f.effect);
      if (f.effect !== null && !r) {
        throw new TypeError("Failed to construct 'Animation': parameter 1 is not of type 'AnimationEffect'.");
      }
      if (r) detachEffect(r, this);
      f.id = N.animCreate(r && r.target ? r.target[ID] : -1, r ? pseudoIndex(r.selector) : 0,
        r ? kfNative(r.keyframes) : [], timingNative(r ? r.timing : DEFAULT_TIMING));
      defineProp(this, ANIM_ID, { value: f.id });
      if (f.id) ANIMS.set(f.id, this);
    }
    get id() { return this[ANIM].idText; }
    set id(v) { this[ANIM].idText = String(v); }
    get effect() { return this[ANIM].effect; }
    set effect(v) {
      const f = this[ANIM];
      v = v === undefined ? null : v;
      if (v === f.effect) return;
      const r = v === null ? null : effectOf(v);
      if (v !== null && !r) {
        throw new TypeError("Failed to set the 'effect' property on 'Animation': The provided value is not of type 'AnimationEffect'.");
      }
      if (f.effect) effectOf(f.effect).anim = null;
      f.effect = v;
      if (r) {
        detachEffect(r, this);
        if (f.id) {
          N.animSetKeyframes(f.id, kfNative(r.keyframes));
          N.animSetTiming(f.id, timingNative(r.timing));
        }
        syncTarget(r);
      } else if (f.id) {
        N.animSetKeyframes(f.id, []);
        N.animSetTarget(f.id, -1, 0);
      }
      drainAnim();
    }
    get timeline() { return this[ANIM].timeline; }
    set timeline(v) { this[ANIM].timeline = v; }
    get playState() { return PLAY_STATES[animStateOf(this)[0]] || "idle"; }
    get pending() { return !!animStateOf(this)[4]; }
    get replaceState() {
      const s = animStateOf(this);
      return s[5] ? "removed" : s[10] ? "persisted" : "active";
    }
    get currentTime() {
      const c = animStateOf(this)[1];
      return c === c ? c : null;
    }
    set currentTime(v) {
      if (v === null || v === undefined) {
        const c = animStateOf(this)[1];
        if (c === c) {
          throw new TypeError("Failed to set the 'currentTime' property on 'Animation': currentTime may not be changed from resolved to unresolved");
        }
        return;
      }
      runOp(this, "setCurrent", +v);
    }
    get startTime() {
      const s = animStateOf(this)[2];
      return s === s ? s : null;
    }
    set startTime(v) { runOp(this, "setStart", v === null || v === undefined ? NaN : +v); }
    get playbackRate() { return animStateOf(this)[3]; }
    set playbackRate(v) { runOp(this, "setRate", +v); }
    get ready() { return promiseOf(this[ANIM].ready); }
    get finished() {
      const f = this[ANIM];
      if (f.finished.state === 1 && this.playState !== "finished") f.finished = settle();
      return promiseOf(f.finished);
    }
    play() { runOp(this, "play"); }
    pause() { runOp(this, "pause"); }
    cancel() { runOp(this, "cancel"); }
    finish() { runOp(this, "finish"); }
    reverse() { runOp(this, "reverse"); }
    persist() { runOp(this, "persist"); }
    updatePlaybackRate(rate) { runOp(this, "updateRate", +rate); }
    commitStyles() {
      const f = this[ANIM];
      const r = f.effect ? effectOf(f.effect) : null;
      if (!r || !r.target) return;
      const list = N.animCommit(f.id);
      if (list === undefined) {
        throw domErr("NoModificationAllowedError", "Failed to execute 'commitStyles' on 'Animation': Target element is not rendered.");
      }
      const style = r.target.style;
      if (!style || typeof style.setProperty !== "function") return;
      for (let i = 0; i + 1 < list.length; i += 2) style.setProperty(list[i], list[i + 1]);
    }
  }
  defineHandlers(Animation.prototype, ["finish", "cancel", "remove"]);
  class CSSAnimation extends Animation {
    constructor() { illegal(); super(); }
    get animationName() { return N.animName(this[ANIM].id) || ""; }
  }
  class CSSTransition extends Animation {
    constructor() { illegal(); super(); }
    get transitionProperty() { return N.animName(this[ANIM].id) || ""; }
  }

  // The script object of a store animation, made on first use for CSS
  // animations and transitions; null when the store has no such animation.
  function animOf(id) {
    const known = ANIMS.get(id);
    if (known) return known;
    const s = N.animState(id);
    if (!s[9]) return null;
    const proto = s[6] === 1 ? CSSAnimation.prototype : s[6] === 2 ? CSSTransition.prototype : Animation.prototype;
    const anim = Object.create(proto);
    const effect = Object.create(KeyframeEffect.prototype);
    newEffectRecord(effect, { target: s[7] >= 0 ? W(s[7]) : null,
      selector: s[8] === 1 ? "::before" : s[8] === 2 ? "::after" : null, css: true, anim });
    const f = setupAnimation(anim, effect, docTimeline);
    f.id = id;
    defineProp(anim, ANIM_ID, { value: id });
    if (s[0] === 3 && effect.getComputedTiming().progress !== null) resolveDeferred(f.finished, anim);
    ANIMS.set(id, anim);
    return anim;
  }
  function animationList(node, subtree) {
    drainAnim();
    const out = [];
    for (const id of N.animList(node, subtree)) {
      const a = animOf(id);
      if (a) out.push(a);
    }
    return out;
  }

  webAnimations.getAnimations = (target, subtree) => {
    const id = target[ID];
    return id === 0 ? animationList(-1, true) : animationList(id, subtree);
  };
  webAnimations.animate = (el, keyframes, options) => {
    const effect = new KeyframeEffect(el, keyframes, options);
    const anim = new Animation(effect, docTimeline);
    if (isObject(options) && options.id !== undefined) anim.id = options.id;
    anim.play();
    return anim;
  };
  webAnimations.timeline = docTimeline;

  for (const [name, C] of [["AnimationPlaybackEvent", AnimationPlaybackEvent], ["AnimationTimeline", AnimationTimeline],
    ["DocumentTimeline", DocumentTimeline], ["AnimationEffect", AnimationEffect], ["KeyframeEffect", KeyframeEffect],
    ["Animation", Animation], ["CSSAnimation", CSSAnimation], ["CSSTransition", CSSTransition]]) {
    expose(name, C);
  }
