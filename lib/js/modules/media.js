// Media elements over the media natives: the load algorithm and resource
// selection, networkState and readyState, the events an element fires itself
// and those derived from its player's events, play() promises with the
// autoplay rule (muted playback always, sound only after a user activation),
// volume, rates and seeking, the native controls' clicks, and the release of
// players of elements that leave the document. It also keeps the page's user
// activation, read through navigator.userActivation.
export default function initMedia(N, P) {
  "use strict";
  const { ReflectApply, hasOwn, defineProp, defineProps, reflectDefine, SafeMap, SafeSet, SafeWeakMap, SafeWeakSet } =
    P.builtins;
  const { PrivateSymbol } = P.builtins;
  const { expose, domErr, ID, fire, addTimer, hooks, slotOf } = P;
  const G = globalThis;
  const TOK = PrivateSymbol("larkspan.mediaToken");
  const ST = PrivateSymbol("larkspan.mediaElement");
  const EMPTY = 0, IDLE = 1, LOADING = 2, NO_SOURCE = 3;
  const ACTIVE_MS = 5000;
  const LINK = " https://developer.mozilla.org/docs/Web/API/HTMLMediaElement/play";

  // ---- user activation ----
  let hasBeenActive = false;
  let lastActivation = -Infinity;
  const ACTIVATING = new SafeSet(["mousedown", "mouseup", "click", "keydown"]);
  class UserActivation {
    constructor() { throw new TypeError("Illegal constructor"); }
    get hasBeenActive() { return hasBeenActive; }
    get isActive() { return hasBeenActive && N.now() - lastActivation < ACTIVE_MS; }
  }
  const activation = Object.create(UserActivation.prototype);
  if (G.navigator) {
    defineProp(G.navigator, "userActivation", { get: () => activation, enumerable: true, configurable: true });
  }
  P.userActivation = activation;

  // ---- MediaError, TimeRanges, VideoPlaybackQuality ----
  // A MediaError's code and message, a TimeRanges' [start, end] pairs, a
  // VideoPlaybackQuality's time and frame count.
  const ERROR_CODE = PrivateSymbol("larkspan.errorCode"), ERROR_MESSAGE = PrivateSymbol("larkspan.errorMessage");
  const RANGES = PrivateSymbol("larkspan.ranges");
  const QUALITY_TIME = PrivateSymbol("larkspan.qualityTime"), QUALITY_FRAMES = PrivateSymbol("larkspan.qualityFrames");
  P.refuseClones(ERROR_CODE, RANGES, QUALITY_TIME);
  const ERR_CODES = { MEDIA_ERR_ABORTED: 1, MEDIA_ERR_NETWORK: 2, MEDIA_ERR_DECODE: 3, MEDIA_ERR_SRC_NOT_SUPPORTED: 4 };
  class MediaError {
    constructor(tok, code, message) {
      if (tok !== TOK) throw new TypeError("Illegal constructor");
      defineProp(this, ERROR_CODE, { value: code });
      defineProp(this, ERROR_MESSAGE, { value: message });
    }
    get code() { return slotOf(this, ERROR_CODE); }
    get message() { return slotOf(this, ERROR_MESSAGE); }
  }
  for (const target of [MediaError, MediaError.prototype]) {
    for (const [k, v] of Object.entries(ERR_CODES)) defineProp(target, k, { value: v, enumerable: true });
  }
  class TimeRanges {
    constructor(tok, flat) {
      if (tok !== TOK) throw new TypeError("Illegal constructor");
      const r = [];
      for (let i = 0; i + 1 < flat.length; i += 2) r.push([flat[i], flat[i + 1]]);
      defineProp(this, RANGES, { value: r });
    }
    get length() { return slotOf(this, RANGES).length; }
    start(i) { return rangeAt(this, "start", i, 0); }
    end(i) { return rangeAt(this, "end", i, 1); }
  }
  // Edge k (0 start, 1 end) of range i, for the member `what`.
  function rangeAt(ranges, what, i, k) {
    const r = slotOf(ranges, RANGES), n = r.length;
    i = i >>> 0;
    if (i >= n) {
      throw domErr("IndexSizeError", `Failed to execute '${what}' on 'TimeRanges': The index provided (${i}) is ` +
        `greater than or equal to the maximum bound (${n}).`);
    }
    return r[i][k];
  }
  class VideoPlaybackQuality {
    constructor(tok, frames) {
      if (tok !== TOK) throw new TypeError("Illegal constructor");
      defineProp(this, QUALITY_TIME, { value: N.now() });
      defineProp(this, QUALITY_FRAMES, { value: frames });
    }
    get creationTime() { return slotOf(this, QUALITY_TIME); }
    get totalVideoFrames() { return slotOf(this, QUALITY_FRAMES); }
    get droppedVideoFrames() { slotOf(this, QUALITY_TIME); return 0; }
    get corruptedVideoFrames() { slotOf(this, QUALITY_TIME); return 0; }
  }

  // ---- element state ----
  const LIVE = new SafeMap();  // player handle -> element
  // The paused, loaded players of elements outside the document, held only
  // as long as the page holds the element: player handle -> WeakRef. A use
  // of the element or an event of its player makes it live again; a sweep
  // closes the players of elements the page let go.
  const LOOSE = new SafeMap();
  const WeakRefOf = G.WeakRef, derefOf = G.WeakRef.prototype.deref;
  function looseElement(h) {
    const ref = LOOSE.get(h);
    return ref ? ReflectApply(derefOf, ref, []) : undefined;
  }
  // The element of a player handle, held again if it was loose.
  function elementOf(h) {
    const el = LIVE.get(h);
    if (el) return el;
    const loose = looseElement(h);
    if (loose) hold(loose, st(loose));
    return loose;
  }
  function hold(el, s) {
    if (!s.h || !LOOSE.has(s.h)) return;
    LOOSE.delete(s.h);
    LIVE.set(s.h, el);
  }
  function loosen(el, s) {
    LIVE.delete(s.h);
    LOOSE.set(s.h, new WeakRefOf(el));
  }
  let connectedList = [];
  function st(el) {
    if (!el[ST]) {
      defineProp(el, ST, { value: {
        h: 0, token: 0, network: EMPTY, ready: 0, paused: true, ended: false, seeking: false, ownSeek: false,
        err: null, volume: 1, muted: N.hasAttr(el[ID], "muted"), rate: 1, defaultRate: 1, pitch: true,
        autoplaying: true, pending: [], pausing: [], src: "", srcAttr: undefined, loop: null, wasConnected: false,
        pos: 0, dur: NaN, vw: 0, vh: 0, played: 0, candidates: null, candidate: null, deferred: null,
        dropped: false, silent: false, meta: false, progressed: false, mse: null, msDur: false, srcObject: null, named: null,
        playingSent: false, dataSent: false, seekNo: 0, playQueued: false,
      } });
    }
    return el[ST];
  }
  const isVideo = el => el instanceof G.HTMLVideoElement;
  const attrOf = (el, name) => N.attr(el[ID], name);
  function resolved(text) {
    const t = text.trim();
    if (t === "") return "";
    const r = N.resolve(t);
    return r === undefined ? t : r;
  }
  function queue(fn) { addTimer(fn, 0, [], false); }
  function queueFire(target, type) { queue(() => fire(target, type)); }
  const loadError = () => domErr("AbortError", "The play() request was interrupted by a new load request." + LINK);
  const pauseError = () => domErr("AbortError", "The play() request was interrupted by a call to pause()." + LINK);
  const noSourceError = () => domErr("NotSupportedError", "Failed to load because no supported source was found.");
  // Settles every pending play() promise: now, or in a task.
  function settle(s, list, fn, later) {
    const taken = s[list].splice(0);
    if (taken.length === 0) return;
    const run = () => { for (const p of taken) fn(p); };
    if (later) queue(run); else run();
  }
  function rejectPending(s, make) { settle(s, "pending", p => p.reject(make()), true); }
  function resolvePending(s) { settle(s, "pending", p => p.resolve(undefined), true); }
  // The runner of the script tests may turn the autoplay rule off.
  const autoplayFree = P.autoplayFree === true;
  function playbackAllowed(s) { return s.muted || hasBeenActive || autoplayFree; }

  // "playing" once per start of playback (or after a wait), whether the
  // element's ready state or the player reports it first.
  // While the "play" of a play() call is still queued, "playing" follows it
  // in a task of its own.
  function notifyPlaying(el, s) {
    s.playingSent = true;
    const announce = () => {
      if (typeof hooks.textTracksUpdate === "function") hooks.textTracksUpdate(el);
      // The promises are taken before "playing": a pause() in its handler
      // cannot reject them.
      resolvePending(s);
      fire(el, "playing");
    };
    if (!s.playQueued) return announce();
    const token = s.token;
    queue(() => { if (s.token === token) announce(); });
  }
  // The element starts playing by itself once it can play through.
  function autoplay(el, s) {
    if (s.autoplaying && s.paused && N.hasAttr(el[ID], "autoplay") && playbackAllowed(s)) {
      Object.assign(s, { paused: false, autoplaying: false, ended: false, playingSent: false });
      fire(el, "play");
      N.mdPlay(s.h, true);
      notifyPlaying(el, s);
    }
  }
  // Raises the ready state of an element playing a MediaSource to `want`
  // with the events of each step passed: "loadeddata" the first time it has
  // data, "canplay" (and "playing" when it is not paused) on reaching
  // HAVE_FUTURE_DATA, "canplaythrough" on HAVE_ENOUGH_DATA. With `queued`
  // the state changes at once and the events come in a task of their own.
  function raiseReady(el, s, want, queued) {
    const was = s.ready;
    if (want <= was || was < 1 || s.seeking) return;
    s.ready = want;
    const token = s.token;
    const steps = () => {
      if (s.token !== token) return;
      if (was < 2 && !s.dataSent) {
        s.dataSent = true;
        fire(el, "loadeddata");
      }
      if (was < 3 && want >= 3) {
        fire(el, "canplay");
        if (!s.paused && !s.playingSent) notifyPlaying(el, s);
      }
      if (want === 4) {
        autoplay(el, s);
        fire(el, "canplaythrough");
      }
    };
    if (queued) queue(steps);
    else steps();
  }
  function position(s) {
    refresh(s);
    return s.pos;
  }
  function refresh(s) {
    if (!s.h) return;
    const a = N.mdState(s.h);
    if (a.length === 0) return;
    s.pos = a[0];
    if (s.pos > s.played) s.played = s.pos;
    if (s.ready >= 1) {
      s.dur = a[1];
      if (a[6]) { s.vw = a[6]; s.vh = a[7]; }
    }
  }
  function closePlayer(s) {
    if (!s.h) return;
    N.mdClose(s.h);
    LIVE.delete(s.h);
    LOOSE.delete(s.h);
    s.h = 0;
    settle(s, "pausing", p => p.reject(pauseError()), false);
  }

  // ---- loading ----
  function load(el) {
    const s = st(el);
    if (typeof hooks.textTracksSync === "function") hooks.textTracksSync(el);
    s.token++;
    if (s.network === LOADING || s.network === IDLE) queueFire(el, "abort");
    if (s.mse) MSE().detach(el, s);
    if (s.network !== EMPTY) {
      queueFire(el, "emptied");
      closePlayer(s);
      rejectPending(s, loadError);
      Object.assign(s, { ready: 0, paused: true, seeking: false, pos: 0, dur: NaN, vw: 0, vh: 0, dataSent: false });
    }
    Object.assign(s, { rate: s.defaultRate, err: null, autoplaying: true, ended: false, played: 0, dropped: false,
      silent: false, meta: false, progressed: false, deferred: null, src: "" });
    const src = attrOf(el, "src");
    s.srcAttr = src === undefined ? null : src;
    s.named = src !== undefined && /^\s*blob:/i.test(src) && MSE() ? [resolved(src), MSE().lookup(resolved(src))] : null;
    selectResource(el, s);
  }
  function sourceChildren(el) {
    return Array.from(el.children).filter(c => c.localName === "source");
  }
  function selectResource(el, s) {
    s.network = NO_SOURCE;
    const token = s.token;
    queue(() => {
      if (s.token !== token) return;
      if (s.srcObject) return openObject(el, s, s.srcObject);
      const src = attrOf(el, "src");
      if (src !== undefined) {
        s.candidates = [{ url: resolved(src), source: null, empty: src.trim() === "" }];
      } else {
        s.candidates = sourceChildren(el).filter(c => N.hasAttr(c[ID], "src"))
          .map(c => ({ url: resolved(attrOf(c, "src")), type: attrOf(c, "type") || "", source: c }));
      }
      if (s.candidates.length === 0) {
        s.network = EMPTY;
        return;
      }
      s.network = LOADING;
      queueFire(el, "loadstart");
      tryNext(el, s);
    });
  }
  function preload(el) {
    const v = attrOf(el, "preload");
    if (v === undefined) return "metadata";
    const lower = v.toLowerCase();
    if (lower === "none" || lower === "metadata") return lower;
    return lower === "auto" || lower === "" ? "auto" : "metadata";
  }
  function tryNext(el, s) {
    while (s.candidates && s.candidates.length) {
      const c = s.candidates.shift();
      if (c.source && ((c.type && N.mdCanPlay(c.type) === "") || c.url === "")) {
        queueFire(c.source, "error");
        continue;
      }
      s.candidate = c;
      s.src = c.url;
      if (c.empty) {
        const token = s.token;
        queue(() => { if (s.token === token) fail(el, s, 4, "MEDIA_ELEMENT_ERROR: Empty src attribute"); });
        return;
      }
      const names = MSE() && /^blob:/i.test(c.url) && MSE().isSource(s.named && s.named[0] === c.url ?
        s.named[1] : MSE().lookup(c.url));
      // A MediaSource attaches whatever the preload hint says: the page feeds it.
      if (!names && preload(el) === "none" && !N.hasAttr(el[ID], "autoplay") && s.paused) {
        s.deferred = c.url;
        s.network = IDLE;
        queueFire(el, "suspend");
        return;
      }
      return openUrl(el, s, c.url);
    }
    s.src = "";
    s.network = NO_SOURCE;
  }
  // A media provider object: a MediaSource attaches, a Blob plays its bytes.
  function openObject(el, s, obj) {
    s.network = LOADING;
    queueFire(el, "loadstart");
    s.candidate = null;
    if (MSE() && MSE().attachObject(el, s, obj)) return;
    const token = s.token;
    obj.arrayBuffer().then(b => bind(el, s, token, N.mdOpenBytes(el[ID], new Uint8Array(b))),
      e => bind(el, s, token, N.mdFail(el[ID], "MEDIA_ELEMENT_ERROR: " + ((e && e.message) || "load failed"))));
  }
  function openUrl(el, s, url) {
    s.deferred = null;
    const token = s.token;
    if (/^blob:/i.test(url) && MSE()) {
      const src = attrOf(el, "src");
      const known = s.named && s.named[0] === url ? s.named[1] : undefined;
      if (MSE().attachUrl(el, s, url, known) || (src !== undefined && MSE().attachUrl(el, s, src.trim()))) return;
    }
    if (!s.silent && !s.progressed) {
      s.progressed = true;
      queue(() => {
        if (s.token !== token) return;
        fire(el, "progress");
        s.network = IDLE;
        fire(el, "suspend");
      });
    }
    const id = el[ID];
    if (/^(data|blob):/i.test(url)) {
      const failed = e => bind(el, s, token, N.mdFail(id, "MEDIA_ELEMENT_ERROR: " + ((e && e.message) || "load failed")));
      G.fetch(url).then(r => r.arrayBuffer()).then(b => bind(el, s, token, N.mdOpenBytes(id, new Uint8Array(b))), failed);
    } else {
      bind(el, s, token, N.mdOpen(id, url, N.attr(id, "crossorigin")));
    }
  }
  function bind(el, s, token, h) {
    if (s.token !== token) {
      N.mdClose(h);
      return;
    }
    s.h = h;
    s.seekNo = 0;
    LIVE.set(h, el);
    if (s.volume !== 1) N.mdVolume(h, s.volume);
    if (s.muted) N.mdMuted(h, true);
    if ((s.rate !== 1 || !s.pitch) && s.rate !== 0) N.mdRate(h, s.rate, s.pitch);
    s.loop = N.hasAttr(el[ID], "loop");
    if (s.loop) N.mdLoop(h, true);
    if (s.pos > 0) s.seekNo = N.mdSeek(h, s.pos);
    if (!s.paused) N.mdPlay(h, true);
  }
  function fail(el, s, code, message) {
    closePlayer(s);
    const c = s.candidate;
    if (c && c.source && s.ready === 0) {
      fire(c.source, "error");
      tryNext(el, s);
      return;
    }
    s.err = new MediaError(TOK, code, message);
    if (s.ready === 0 && s.mse) queue(() => { if (s.mse) MSE().detach(el, s); });
    s.network = s.ready === 0 ? NO_SOURCE : IDLE;
    s.silent = false;
    fire(el, "error");
    rejectPending(s, code === 4 ? noSourceError : () => domErr("AbortError", message));
    if (!s.paused) {
      s.paused = true;
      queueFire(el, "pause");
    }
  }
  function reopen(el, s) {
    if (s.h || !s.dropped) return;
    if (s.mse) {
      s.dropped = false;
      return MSE().reopenPlayer(el, s);
    }
    if (!s.src) return;
    s.dropped = false;
    s.silent = true;
    openUrl(el, s, s.src);
  }

  // ---- player events ----
  // Each event is handled in a task of its own, after the tasks the element
  // queued before it: a player that fails at once (no backend) reports its
  // error after the load's "loadstart", "progress" and "suspend". A handle
  // closed meanwhile drops its events.
  hooks.mediaEvent = function (h, type, code, message) {
    if (LIVE.has(h) || LOOSE.has(h)) queue(() => playerEvent(h, type, code, message));
  };
  function playerEvent(h, type, code, message) {
    const el = elementOf(h);
    if (!el) return;
    const s = st(el);
    const show = t => { if (!s.silent) fire(el, t); };
    switch (type) {
      case "durationchange":
      case "resize": {
        if (!s.meta || (s.mse && type === "durationchange")) return;
        const [w, h] = [s.vw, s.vh];
        refresh(s);
        if (type === "resize" && (!isVideo(el) || (s.mse && w === s.vw && h === s.vh))) return;
        return show(type);
      }
      case "loadedmetadata":
        if (s.mse) return;
        s.meta = true;
        s.ready = Math.max(s.ready, 1);
        refresh(s);
        show("durationchange");
        if (isVideo(el) && s.vw) show("resize");
        return show("loadedmetadata");
      case "loadeddata":
      case "canplay":
        // From a MediaSource the buffered ranges at the position say how far
        // the element is ready.
        if (s.mse) return raiseReady(el, s, MSE().readyAt(s, position(s)));
        if (type === "loadeddata") {
          s.ready = Math.max(s.ready, 2);
          return show(type);
        }
        s.ready = Math.max(s.ready, 3);
        show(type);
        // Enough data with playback under way: the element is playing now.
        if (!s.paused && !s.playingSent) notifyPlaying(el, s);
        return;
      case "canplaythrough":
        if (s.mse) return raiseReady(el, s, MSE().readyAt(s, position(s)));
        s.ready = 4;
        if (s.silent) {
          s.silent = false;
          return;
        }
        autoplay(el, s);
        return fire(el, type);
      case "playing":
        // From a MediaSource the element plays once it has future data at
        // its position, not while it seeks.
        if (s.paused || s.playingSent || (s.mse && (s.seeking || s.ready < 3))) return;
        return notifyPlaying(el, s);
      case "waiting":
        if (s.ready > 2) s.ready = 2;
        s.playingSent = false;
        return fire(el, type);
      case "pause":
        refresh(s);
        if (!s.paused) {
          s.paused = true;
          rejectPending(s, pauseError);
        }
        fire(el, "timeupdate");
        fire(el, "pause");
        return settle(s, "pausing", p => p.reject(pauseError()), false);
      case "seeked":
        // A seek that completed before the next one in a row was taken:
        // only the last seek is announced.
        if (code !== s.seekNo) return;
        refresh(s);
        if (!s.ownSeek) fire(el, "seeking");
        s.ownSeek = false;
        s.seeking = false;
        if (typeof hooks.textTracksJump === "function") hooks.textTracksJump(el);
        // The player found the data for the new position: the element has
        // at least the current frame before "seeked", and the rest of what
        // is buffered there after it.
        const was = s.ready;
        const want = s.mse ? Math.max(2, MSE().readyAt(s, s.pos)) : s.ready;
        if (s.mse) s.ready = Math.max(s.ready, 2);
        fire(el, "timeupdate");
        fire(el, "seeked");
        if (s.mse) {
          s.ready = was;
          raiseReady(el, s, want);
        }
        return;
      case "timeupdate":
        refresh(s);
        return fire(el, type);
      case "ended":
        refresh(s);
        s.ended = true;
        s.paused = true;
        return fire(el, "ended");
      case "error":
        return fail(el, s, s.ready === 0 ? 4 : code || 3, message);
    }
  }

  // ---- elements entering and leaving the document ----
  // Removed from its document (and not put back by the end of the script):
  // the autoplay attribute no longer starts it.
  hooks.mediaRemoved = function (el) {
    queue(() => { if (!N.conn(el[ID])) st(el).autoplaying = false; });
  };
  const docQsa = G.Document.prototype.querySelectorAll;
  hooks.mediaSweep = function (changed) {
    if (changed) connectedList = Array.from(ReflectApply(docQsa, G.document, ["video, audio"]));
    for (const h of Array.from(LOOSE.keys())) {
      if (looseElement(h)) continue;
      N.mdClose(h);
      LOOSE.delete(h);
    }
    const seen = new SafeSet();
    for (const el of connectedList.concat(Array.from(LIVE.values()))) {
      if (seen.has(el)) continue;
      seen.add(el);
      sweepOne(el, changed);
    }
    if (typeof hooks.textTracksTick === "function") hooks.textTracksTick(changed);
  };
  function hasSource(el) { return sourceChildren(el).length > 0; }
  function sweepOne(el, changed) {
    const s = st(el);
    if (N.conn(el[ID])) {
      s.wasConnected = true;
      const src = attrOf(el, "src");
      const now = src === undefined ? null : src;
      if (s.srcAttr === undefined) {
        if (now !== null || (s.network === EMPTY && hasSource(el))) load(el);
        else s.srcAttr = null;
      } else if (now !== s.srcAttr) {
        if (now !== null) load(el);
        else s.srcAttr = null;
      } else if (changed && now === null && s.network === EMPTY && hasSource(el)) {
        load(el);
      }
      const loop = N.hasAttr(el[ID], "loop");
      if (s.h && loop !== s.loop) {
        s.loop = loop;
        N.mdLoop(s.h, loop);
      }
      return;
    }
    if (!s.h) return;
    if (s.wasConnected) {
      s.wasConnected = false;
      refresh(s);
      if (!s.paused) {
        s.paused = true;
        rejectPending(s, pauseError);
        queueFire(el, "timeupdate");
        queueFire(el, "pause");
      }
      closePlayer(s);
      s.dropped = true;
    } else if (s.err) {
      closePlayer(s);
    } else if (s.paused && !s.seeking && s.ready === 4) {
      // Never in the document, paused and loaded: the player stays for as
      // long as the page holds the element (a thumbnail maker seeks it and
      // draws it later).
      refresh(s);
      loosen(el, s);
    }
  }

  // ---- the element members ----
  function play(el) {
    const s = st(el);
    if (s.err && s.err.code === 4) return Promise.reject(noSourceError());
    if (!playbackAllowed(s)) {
      return Promise.reject(domErr("NotAllowedError", "play() failed because the user didn't interact with the " +
        "document first." + LINK));
    }
    let record;
    const promise = new Promise((resolve, reject) => { record = { resolve, reject }; });
    s.pending.push(record);
    if (s.network === EMPTY) load(el);
    if (s.deferred) openUrl(el, s, s.deferred);
    else reopen(el, s);
    if (s.ended && !s.loop) {
      s.ended = false;
      ownSeek(el, s, 0);
    }
    s.autoplaying = false;
    if (s.paused) {
      s.paused = false;
      s.ended = false;
      s.playingSent = false;
      s.playQueued = true;
      queue(() => {
        s.playQueued = false;
        fire(el, "play");
      });
      if (s.ready <= 2) queueFire(el, "waiting");
      if (s.h) N.mdPlay(s.h, true);
    } else if (s.ready >= 3) {
      resolvePending(s);
    }
    return promise;
  }
  function pause(el) {
    const s = st(el);
    if (s.network === EMPTY) load(el);
    s.autoplaying = false;
    if (s.paused) return;
    s.paused = true;
    const installed = s.h && N.mdState(s.h)[8] === 1;
    if (s.h) N.mdPlay(s.h, false);
    if (installed) {
      s.pausing.push(...s.pending.splice(0));
    } else {
      queueFire(el, "timeupdate");
      queueFire(el, "pause");
      rejectPending(s, pauseError);
    }
  }
  function ownSeek(el, s, t) {
    s.seeking = true;
    s.ownSeek = true;
    s.pos = t;
    queueFire(el, "seeking");
    if (s.h) s.seekNo = N.mdSeek(s.h, t);
  }
  // The seek a page asks for by setting currentTime, also made when a
  // MediaSource's duration drops below the position.
  function seekTo(el, s, t) {
    if (s.ready === 0) {
      s.pos = t;
      if (s.h) s.seekNo = N.mdSeek(s.h, t);
      return;
    }
    if (s.mse) {
      const r = MSE().seekable(s);
      if (r.length) t = Math.min(Math.max(t, r[0]), r[1]);
      if (s.ready > 1 && !MSE().inBuffered(s, t)) s.ready = 1;
    } else if (Number.isFinite(s.dur)) {
      t = Math.min(t, s.dur);
    }
    s.ended = false;
    s.seeking = true;
    s.ownSeek = true;
    s.pos = t;
    queueFire(el, "seeking");
    if (!s.h && s.dropped) reopen(el, s);
    else if (s.h) s.seekNo = N.mdSeek(s.h, t);
  }
  function nonFinite(what) {
    return new TypeError(`Failed to set the '${what}' property on 'HTMLMediaElement': The provided double value is non-finite.`);
  }
  function checkRate(what, v) {
    v = Number(v);
    if (!Number.isFinite(v)) throw nonFinite(what);
    if (v !== 0 && (v < 0.0625 || v > 16)) {
      throw domErr("NotSupportedError", `Failed to set the '${what}' property on 'HTMLMediaElement': The provided ` +
        `playback rate (${v}) is not in the supported playback range.`);
    }
    return v;
  }
  const ranges = flat => new TimeRanges(TOK, flat);
  const members = {
    load() { load(this); },
    canPlayType(type) { return N.mdCanPlay(String(type)); },
    play() { return play(this); },
    pause() { pause(this); },
    fastSeek(t) { this.currentTime = t; },
    get paused() { return st(this).paused; },
    get seeking() { return st(this).seeking; },
    get readyState() { return st(this).ready; },
    get networkState() { return st(this).network; },
    get error() { return st(this).err; },
    get currentSrc() { return st(this).src; },
    get ended() { return st(this).ended && !N.hasAttr(this[ID], "loop"); },
    get currentTime() {
      const s = st(this);
      if (s.ready === 0 && !s.h) return s.pos;
      refresh(s);
      return s.pos;
    },
    set currentTime(v) {
      v = Number(v);
      if (!Number.isFinite(v)) throw nonFinite("currentTime");
      seekTo(this, st(this), Math.max(0, v));
    },
    get duration() {
      const s = st(this);
      if (s.mse) return s.ready >= 1 || s.msDur ? MSE().duration(s) : NaN;
      if (s.ready < 1) return NaN;
      refresh(s);
      return s.dur;
    },
    get volume() { return st(this).volume; },
    set volume(v) {
      v = Number(v);
      if (!Number.isFinite(v)) throw nonFinite("volume");
      if (v < 0 || v > 1) {
        throw domErr("IndexSizeError", "Failed to set the 'volume' property on 'HTMLMediaElement': The volume " +
          `provided (${v}) is outside the range [0, 1].`);
      }
      const s = st(this);
      if (v === s.volume) return;
      s.volume = v;
      if (s.h) N.mdVolume(s.h, v);
      queueFire(this, "volumechange");
    },
    get muted() { return st(this).muted; },
    set muted(v) {
      v = !!v;
      const s = st(this);
      if (v === s.muted) return;
      s.muted = v;
      if (s.h) N.mdMuted(s.h, v);
      queueFire(this, "volumechange");
      if (!v && !s.paused && !playbackAllowed(s)) pause(this);
    },
    get defaultMuted() { return N.hasAttr(this[ID], "muted"); },
    set defaultMuted(v) { if (v) this.setAttribute("muted", ""); else this.removeAttribute("muted"); },
    get playbackRate() { return st(this).rate; },
    set playbackRate(v) {
      v = checkRate("playbackRate", v);
      const s = st(this);
      if (v === s.rate) return;
      s.rate = v;
      if (s.h && v !== 0) N.mdRate(s.h, v, s.pitch);
      queueFire(this, "ratechange");
    },
    get defaultPlaybackRate() { return st(this).defaultRate; },
    set defaultPlaybackRate(v) {
      v = checkRate("defaultPlaybackRate", v);
      const s = st(this);
      if (v === s.defaultRate) return;
      s.defaultRate = v;
      queueFire(this, "ratechange");
    },
    get preservesPitch() { return st(this).pitch; },
    set preservesPitch(v) {
      const s = st(this);
      if (s.pitch === !!v) return;
      s.pitch = !!v;
      if (s.h && s.rate !== 0) N.mdRate(s.h, s.rate, s.pitch);
    },
    get preload() { return preload(this); },
    set preload(v) { this.setAttribute("preload", String(v)); },
    get src() {
      const v = attrOf(this, "src");
      return v === undefined ? "" : resolved(v) || v.trim();
    },
    set src(v) {
      this.setAttribute("src", String(v));
      load(this);
    },
    get buffered() {
      const s = st(this);
      return ranges(s.mse ? MSE().buffered(s) : s.h ? N.mdBuffered(s.h) : []);
    },
    get seekable() {
      const s = st(this);
      if (s.mse) return ranges(MSE().seekable(s));
      return ranges(s.ready >= 1 && Number.isFinite(s.dur) ? [0, s.dur] : []);
    },
    get played() { const s = st(this); return ranges(s.played > 0 ? [0, s.played] : []); },
    get srcObject() { return st(this).srcObject; },
    set srcObject(v) {
      if (v === undefined) v = null;
      if (v !== null && !(v instanceof G.Blob) && !(MSE() && MSE().isSource(v))) {
        throw new TypeError("Failed to set the 'srcObject' property on 'HTMLMediaElement': The provided value is " +
          "not of type 'MediaProvider'.");
      }
      st(this).srcObject = v;
      load(this);
    },
  };
  const MP = G.HTMLMediaElement.prototype;
  for (const [k, d] of Object.entries(Object.getOwnPropertyDescriptors(members))) {
    defineProp(MP, k, Object.assign(d, { enumerable: true, configurable: true },
      "value" in d ? { writable: true } : {}));
  }
  defineProps(G.HTMLVideoElement.prototype, {
    videoWidth: { get() { const s = st(this); return s.ready >= 1 ? s.vw : 0; }, enumerable: true, configurable: true },
    videoHeight: { get() { const s = st(this); return s.ready >= 1 ? s.vh : 0; }, enumerable: true, configurable: true },
    getVideoPlaybackQuality: { value() {
      const s = st(this);
      const a = s.h ? N.mdState(s.h) : [];
      return new VideoPlaybackQuality(TOK, a.length > 9 ? a[9] : 0);
    }, writable: true, enumerable: true, configurable: true },
  });

  // The current video frame for the canvas as [1, image id, width, height]
  // (the caller frees the image), or null before the element has one.
  hooks.mediaSnap = function (el) {
    const s = st(el);
    if (!s.h || s.ready < 2) return null;
    const id = N.mdSnap(s.h);
    if (id < 0) return null;
    const size = N.cvImgSize(id);
    return [1, id, size[0] | 0, size[1] | 0];
  };

  // ---- activation and native controls ----
  function controlsClick(el, o) {
    const r = el.getBoundingClientRect();
    const x = o.x - r.left, y = o.y - r.top, w = r.width, h = r.height;
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const toggle = () => { if (el.paused) el.play().catch(() => {}); else el.pause(); };
    const video = isVideo(el);
    if (video && y < Math.max(0, h - 36)) return toggle();
    if (x < 40) return toggle();
    if (x >= w - 40) {
      el.muted = !el.muted;
      return;
    }
    const fullscreen = video && w >= 160;
    if (fullscreen && x >= w - 80 && x < w - 40) {
      const doc = G.document;
      const done = doc.fullscreenElement === el ? doc.exitFullscreen() : el.requestFullscreen();
      if (done && done.catch) done.catch(() => {});
      return;
    }
    const left = 40 + (w >= 240 ? 96 : 0) + 8, right = w - 48 - (fullscreen ? 40 : 0);
    const d = el.duration;
    if (right - left >= 20 && x >= left - 4 && x <= right + 4 && Number.isFinite(d) && d > 0) {
      el.currentTime = Math.min(1, Math.max(0, (x - left) / (right - left))) * d;
    }
  }
  const prelude = hooks.ui;
  if (typeof prelude === "function") {
    hooks.ui = function (id, kind, o) {
      if (ACTIVATING.has(kind) && !(kind === "keydown" && o && o.key === "Escape")) {
        hasBeenActive = true;
        lastActivation = N.now();
      }
      const prevented = prelude(id, kind, o);
      if (kind === "click" && !prevented && o && (o.button | 0) === 0 && id > 0) {
        const el = Array.from(LIVE.values()).concat(connectedList).find(e => e[ID] === id);
        if (el && N.hasAttr(id, "controls")) controlsClick(el, o);
      }
      return prevented;
    };
  }

  // What the MediaSource classes (media_source.js) use of the elements; they
  // add `mse`, the attach, detach and range steps the element calls.
  const MEDIA_INTERNALS = { st, queue, queueFire, failElement: fail, openPlayer: bind, ranges, isVideo, raiseReady, position,
    seekTo, mse: null };
  function MSE() { return MEDIA_INTERNALS.mse; }
  P.mediaElements = MEDIA_INTERNALS;

  expose("UserActivation", UserActivation);
  expose("MediaError", MediaError);
  expose("TimeRanges", TimeRanges);
  expose("VideoPlaybackQuality", VideoPlaybackQuality);
}
