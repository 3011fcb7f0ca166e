// MediaSource, SourceBuffer and SourceBufferList over the Media Source
// natives: attaching a MediaSource to a media element through its object
// URL or srcObject and detaching it, the updating flag with its events, the
// checks before an append, the append error and end-of-stream steps,
// duration changes, the MediaSource's readyState, the element's metadata once
// every SourceBuffer has had an initialization segment, and the seekable
// range. Parsing, buffered ranges, removal and eviction are native.
export default function initMediaSource(N, P) {
  "use strict";
  const E = P.mediaElements;
  if (!E || !N.msAvail()) return;
  const { defineProp, SafeMap, SafeWeakMap } = P.builtins;
  const { PrivateSymbol } = P.builtins;
  const { expose, domErr, fire, defineHandlers, blobURLs, ID } = P;
  const { st, queue, queueFire, failElement, openPlayer } = E;
  const G = globalThis;
  const TOK = PrivateSymbol("larkspan.mediaSource");
  const LIST = PrivateSymbol("larkspan.sourceBufferList");  // a SourceBufferList's entries
  const REMOVED = "This SourceBuffer has been removed from the parent media source.";
  const BUSY = "This SourceBuffer is still processing an 'appendBuffer' or 'remove' operation.";
  const NOT_OPEN = "The MediaSource's readyState is not 'open'.";
  const UPDATING = "The 'updating' attribute is true on one or more of this MediaSource's SourceBuffers.";
  const stateError = (what, cls, msg) => domErr("InvalidStateError", `Failed to ${what} on '${cls}': ${msg}`);
  const method = fn => `execute '${fn}'`;
  const property = p => `set the '${p}' property`;
  const typeError = (what, cls, msg) => new TypeError(`Failed to ${what} on '${cls}': ${msg}`);
  const msOf = new SafeWeakMap();  // MediaSource -> private state
  const sbOf = new SafeWeakMap();  // SourceBuffer -> private state

  // ---- SourceBufferList ----
  class SourceBufferList extends EventTarget {
    constructor(tok) {
      if (tok !== TOK) throw new TypeError("Illegal constructor");
      super();
      defineProp(this, LIST, { value: [], writable: true });
    }
    get length() { return P.slotOf(this, LIST).length; }
    [Symbol.iterator]() { return P.slotOf(this, LIST).slice()[Symbol.iterator](); }
  }
  defineHandlers(SourceBufferList.prototype, ["addsourcebuffer", "removesourcebuffer"]);
  defineProp(SourceBufferList.prototype, Symbol.toStringTag, { value: "SourceBufferList", configurable: true });
  // The entries become indexed own properties, replaced wholesale.
  function setList(list, entries) {
    for (let i = 0; i < list[LIST].length; i++) delete list[i];
    list[LIST] = entries;
    entries.forEach((sb, i) => defineProp(list, i, { value: sb, enumerable: true, configurable: true }));
  }

  // ---- MediaSource ----
  class MediaSource extends EventTarget {
    constructor() {
      super();
      msOf.set(this, {
        self: this, ready: "closed", el: null, h: 0, buffers: [], live: null,
        all: new SourceBufferList(TOK), active: new SourceBufferList(TOK),
      });
    }
    static isTypeSupported(type) { return N.msSupported(String(type)); }
    static get canConstructInDedicatedWorker() { return false; }
    get sourceBuffers() { return ms(this).all; }
    get activeSourceBuffers() { return ms(this).active; }
    get readyState() { return ms(this).ready; }
    get duration() {
      const m = ms(this);
      return m.ready === "closed" ? NaN : N.msDuration(m.h);
    }
    set duration(v) {
      v = Number(v);
      const m = ms(this);
      if (v < 0 || Number.isNaN(v)) {
        throw typeError(property("duration"), "MediaSource",
          `The value provided (${v}) is ${Number.isNaN(v) ? "NaN" : "negative"}.`);
      }
      if (m.ready !== "open") throw stateError(property("duration"), "MediaSource", NOT_OPEN);
      if (anyUpdating(m)) throw stateError(property("duration"), "MediaSource", UPDATING);
      if (v < N.msHighest(m.h)[1]) {
        throw stateError(property("duration"), "MediaSource", "Setting duration below highest presentation " +
          "timestamp of any buffered coded frames is disallowed. Instead, first do asynchronous " +
          "remove(newDuration, oldDuration) on all sourceBuffers, where newDuration < oldDuration.");
      }
      durationChange(m, v, true);
    }
    addSourceBuffer(type) {
      type = String(type);
      const m = ms(this);
      const what = method("addSourceBuffer");
      const unsupported = () => domErr("NotSupportedError",
        `Failed to execute 'addSourceBuffer' on 'MediaSource': The type provided ('${type}') is unsupported.`);
      const full = () => domErr("QuotaExceededError", "Failed to execute 'addSourceBuffer' on 'MediaSource': This " +
        "MediaSource has reached the limit of SourceBuffer objects it can handle. No additional SourceBuffer " +
        "objects may be added.");
      if (type === "") throw typeError(what, "MediaSource", "The type provided is empty.");
      if (!N.msSupported(type)) throw unsupported();
      if (m.ready !== "open") throw stateError(what, "MediaSource", NOT_OPEN);
      if (m.el && st(m.el).ready >= 1) throw full();
      const id = N.msAdd(m.h, type);
      if (id === -2) throw full();
      if (id < 0) throw unsupported();
      const sb = new SourceBuffer(TOK, this, id);
      m.buffers.push(sb);
      setList(m.all, m.buffers.slice());
      queueFire(m.all, "addsourcebuffer");
      return sb;
    }
    removeSourceBuffer(sb) {
      const m = ms(this);
      if (!sbOf.has(sb)) {
        throw typeError(method("removeSourceBuffer"), "MediaSource", "parameter 1 is not of type 'SourceBuffer'.");
      }
      if (!m.buffers.includes(sb)) {
        throw domErr("NotFoundError", "Failed to execute 'removeSourceBuffer' on 'MediaSource': The SourceBuffer " +
          "provided is not contained in this MediaSource.");
      }
      dropBuffer(m, sb);
    }
    endOfStream(error) {
      const m = ms(this);
      if (error !== undefined) {
        error = String(error);
        if (error !== "network" && error !== "decode") {
          throw typeError(method("endOfStream"), "MediaSource",
            `The provided value '${error}' is not a valid enum value of type EndOfStreamError.`);
        }
      }
      if (m.ready !== "open") throw stateError(method("endOfStream"), "MediaSource", NOT_OPEN);
      if (anyUpdating(m)) throw stateError(method("endOfStream"), "MediaSource", UPDATING);
      endOfStream(m, error);
    }
    setLiveSeekableRange(start, end) {
      start = Number(start);
      end = Number(end);
      const m = ms(this);
      if (m.ready !== "open") throw stateError(method("setLiveSeekableRange"), "MediaSource", NOT_OPEN);
      if (!(start >= 0 && start <= end)) {
        throw typeError(method("setLiveSeekableRange"), "MediaSource",
          `The start provided (${start}) is outside the range (0, ${end}).`);
      }
      m.live = [start, end];
    }
    clearLiveSeekableRange() {
      const m = ms(this);
      if (m.ready !== "open") throw stateError(method("clearLiveSeekableRange"), "MediaSource", NOT_OPEN);
      m.live = null;
    }
  }
  defineHandlers(MediaSource.prototype, ["sourceopen", "sourceended", "sourceclose"]);
  defineProp(MediaSource.prototype, Symbol.toStringTag, { value: "MediaSource", configurable: true });
  function ms(obj) {
    const m = msOf.get(obj);
    if (!m) throw new TypeError("Illegal invocation");
    return m;
  }
  const anyUpdating = m => m.buffers.some(sb => sbOf.get(sb).updating);

  // ---- SourceBuffer ----
  class SourceBuffer extends EventTarget {
    constructor(tok, source, id) {
      if (tok !== TOK) throw new TypeError("Illegal constructor");
      super();
      sbOf.set(this, {
        source, m: msOf.get(source), id, updating: false, removing: false, removed: false, mode: "segments",
        start: 0, end: Infinity, task: 0, active: false, flat: null, buffered: null,
      });
    }
    get mode() { return sb(this).mode; }
    set mode(v) {
      v = String(v);
      if (v !== "segments" && v !== "sequence") return;
      const b = sb(this);
      mutable(b, property("mode"));
      reopen(b.m);
      if (N.msInMedia(b.m.h, b.id)) {
        throw stateError(property("mode"), "SourceBuffer",
          "The mode may not be set while the SourceBuffer's append state is 'PARSING_MEDIA_SEGMENT'.");
      }
      b.mode = v;
      N.msMode(b.m.h, b.id, v === "sequence");
    }
    get updating() { return sb(this).updating; }
    get buffered() {
      const b = sb(this);
      if (b.removed) throw stateError("read the 'buffered' property", "SourceBuffer", REMOVED);
      // The same object while the ranges stay the same.
      const flat = N.msBuffered(b.m.h, b.id);
      if (!b.buffered || b.flat.length !== flat.length || b.flat.some((x, i) => x !== flat[i])) {
        b.flat = flat;
        b.buffered = E.ranges(flat);
      }
      return b.buffered;
    }
    get timestampOffset() {
      const b = sb(this);
      return b.removed ? 0 : N.msTso(b.m.h, b.id);
    }
    set timestampOffset(v) {
      v = Number(v);
      const b = sb(this);
      if (!Number.isFinite(v)) {
        throw typeError(property("timestampOffset"), "SourceBuffer", "The provided double value is non-finite.");
      }
      mutable(b, property("timestampOffset"));
      reopen(b.m);
      if (N.msInMedia(b.m.h, b.id)) {
        throw stateError(property("timestampOffset"), "SourceBuffer",
          "The timestamp offset may not be set while the SourceBuffer's append state is 'PARSING_MEDIA_SEGMENT'.");
      }
      N.msSetTso(b.m.h, b.id, v);
    }
    get appendWindowStart() { return sb(this).start; }
    set appendWindowStart(v) {
      v = Number(v);
      const b = sb(this);
      const what = property("appendWindowStart");
      if (!Number.isFinite(v)) throw typeError(what, "SourceBuffer", "The provided double value is non-finite.");
      mutable(b, what);
      if (v < 0 || v >= b.end) {
        throw typeError(what, "SourceBuffer", `The value provided (${v}) is ` +
          `${v < 0 ? "less than the minimum value (0)" : "greater than or equal to the appendWindowEnd value"}.`);
      }
      b.start = v;
      N.msWindow(b.m.h, b.id, b.start, b.end);
    }
    get appendWindowEnd() { return sb(this).end; }
    set appendWindowEnd(v) {
      v = Number(v);
      const b = sb(this);
      const what = property("appendWindowEnd");
      mutable(b, what);
      if (Number.isNaN(v)) throw typeError(what, "SourceBuffer", "The value provided is NaN.");
      if (v <= b.start) {
        throw typeError(what, "SourceBuffer",
          `The value provided (${v}) is less than or equal to the appendWindowStart value.`);
      }
      b.end = v;
      N.msWindow(b.m.h, b.id, b.start, b.end);
    }
    appendBuffer(data) { appendBuffer(this, sb(this), data); }
    abort() { abortBuffer(this, sb(this)); }
    changeType(type) {
      type = String(type);
      const b = sb(this);
      const what = method("changeType");
      if (type === "") throw typeError(what, "SourceBuffer", "The type provided is empty.");
      mutable(b, what);
      if (!N.msSupported(type)) {
        throw domErr("NotSupportedError", "Failed to execute 'changeType' on 'SourceBuffer': Changing to the type " +
          `provided ('${type}') is not supported.`);
      }
      reopen(b.m);
      N.msAbort(b.m.h, b.id);
      N.msWindow(b.m.h, b.id, b.start, b.end);
      N.msChangeType(b.m.h, b.id, type);
    }
    remove(start, end) { removeRange(this, sb(this), Number(start), Number(end)); }
  }
  defineHandlers(SourceBuffer.prototype, ["updatestart", "update", "updateend", "error", "abort"]);
  defineProp(SourceBuffer.prototype, Symbol.toStringTag, { value: "SourceBuffer", configurable: true });
  function sb(obj) {
    const b = sbOf.get(obj);
    if (!b) throw new TypeError("Illegal invocation");
    return b;
  }
  // The checks every mutating member starts with.
  function mutable(b, what) {
    if (b.removed) throw stateError(what, "SourceBuffer", REMOVED);
    if (b.updating) throw stateError(what, "SourceBuffer", BUSY);
  }
  function reopen(m) {
    if (m.ready !== "ended") return;
    m.ready = "open";
    N.msEnded(m.h, false);
    queueFire(m.self, "sourceopen");
  }

  // The bytes to append, copied; a detached buffer, or a view of one, has none.
  function bytesOf(data) {
    if (data instanceof ArrayBuffer || (typeof SharedArrayBuffer === "function" && data instanceof SharedArrayBuffer)) {
      return data.byteLength === 0 ? new Uint8Array(0) : new Uint8Array(data).slice();
    }
    if (ArrayBuffer.isView(data)) {
      return data.byteLength === 0 ? new Uint8Array(0) : new Uint8Array(data.buffer, data.byteOffset, data.byteLength).slice();
    }
    throw new TypeError("Failed to execute 'appendBuffer' on 'SourceBuffer': The provided value is not of type " +
      "'(ArrayBuffer or ArrayBufferView)'.");
  }
  function appendBuffer(obj, b, data) {
    const bytes = bytesOf(data);
    const what = method("appendBuffer");
    mutable(b, what);
    const el = b.m.el;
    if (el && st(el).err) throw stateError(what, "SourceBuffer", "The HTMLMediaElement.error attribute is not null.");
    reopen(b.m);
    if (!N.msPrepare(b.m.h, b.id, bytes.length, el ? el.currentTime : 0)) {
      throw domErr("QuotaExceededError", "Failed to execute 'appendBuffer' on 'SourceBuffer': The SourceBuffer is " +
        "full, and cannot free space to append additional buffers.");
    }
    b.updating = true;
    const task = ++b.task;
    queueFire(obj, "updatestart");
    queue(() => {
      if (b.task !== task || !b.updating || b.removed) return;
      const el = b.m.el;
      const reported = el ? st(el).meta : false;
      const r = N.msAppend(b.m.h, b.id, bytes);
      if (r[0] !== 0) return appendError(obj, b, N.msErr());
      if (r[1] === 1) initSegment(obj, b);
      // Frames past the duration lengthened it.
      if (reported && !Number.isNaN(r[2]) && b.m.el === el) durationGrew(el, r[2]);
      // The element has the current frame before the append ends, and can
      // play on after it ("canplay", "canplaythrough" follow "updateend").
      monitor(b.m, 2);
      b.updating = false;
      queue(() => {
        fire(obj, "update");
        fire(obj, "updateend");
        monitor(b.m, 4);
      });
    });
  }
  // The stream ends with the decode error before the events are seen, so
  // that their handlers find the source ended ("sourceended" comes after).
  function appendError(obj, b, message) {
    N.msAbort(b.m.h, b.id);
    b.updating = false;
    if (b.m.ready === "open") endOfStream(b.m, "decode", "CHUNK_DEMUXER_ERROR_APPEND_FAILED: " + message);
    fire(obj, "error");
    fire(obj, "updateend");
  }
  function removeRange(obj, b, start, end) {
    const what = method("remove");
    mutable(b, what);
    const d = N.msDuration(b.m.h);
    if (Number.isNaN(d)) throw typeError(what, "SourceBuffer", "The MediaSource's duration is NaN.");
    if (!(start >= 0) || start > d) {
      throw typeError(what, "SourceBuffer", `The start provided (${start}) is outside the range (0, ${d}).`);
    }
    if (!(end > start)) {
      throw typeError(what, "SourceBuffer",
        `The end value provided (${end}) must be greater than the start value provided (${start}).`);
    }
    reopen(b.m);
    b.updating = true;
    b.removing = true;
    const task = ++b.task;
    queueFire(obj, "updatestart");
    queue(() => {
      if (b.task !== task || b.removed) return;
      N.msRemove(b.m.h, b.id, start, end);
      b.updating = false;
      b.removing = false;
      fire(obj, "update");
      fire(obj, "updateend");
    });
  }
  function abortBuffer(obj, b) {
    const what = method("abort");
    if (b.removed) throw stateError(what, "SourceBuffer", REMOVED);
    if (b.m.ready !== "open") throw stateError(what, "SourceBuffer", "The parent media source's readyState is not 'open'.");
    if (b.removing) throw stateError(what, "SourceBuffer", "Aborting asynchronous remove() operation is disallowed.");
    if (b.updating) {
      b.task++;
      b.updating = false;
      queueFire(obj, "abort");
      queueFire(obj, "updateend");
    }
    N.msAbort(b.m.h, b.id);
    b.start = 0;
    b.end = Infinity;
  }

  // ---- the MediaSource algorithms ----
  function endOfStream(m, error, message) {
    m.ready = "ended";
    queueFire(m.self, "sourceended");
    if (error === undefined) {
      durationChange(m, N.msHighest(m.h)[0]);
      N.msEnded(m.h, true);
      monitor(m, 4);
      return;
    }
    const el = m.el;
    if (!el) return;
    const s = st(el);
    const code = s.ready === 0 ? 4 : error === "network" ? 2 : 3;
    const text = message || (error === "network" ? "MEDIA_ELEMENT_ERROR: Network error" :
      "MEDIA_ELEMENT_ERROR: Format error");
    queue(() => { if (m.el === el) failElement(el, s, code, text); });
  }
  // With `seek`, a duration below the position moves the position to the new
  // end (the page set it; the end of the stream never cuts below what the
  // player has reached).
  function durationChange(m, d, seek) {
    if (Object.is(N.msDuration(m.h), d)) return;
    N.msSetDuration(m.h, d);
    const el = m.el;
    if (!el) return;
    const s = st(el);
    s.dur = d;
    s.msDur = true;
    queueFire(el, "durationchange");
    if (seek && s.ready >= 1 && d < E.position(s)) E.seekTo(el, s, d);
  }
  function durationGrew(el, d) {
    st(el).dur = d;
    queueFire(el, "durationchange");
  }
  function refreshActive(m) { setList(m.active, m.buffers.filter(x => sbOf.get(x).active)); }
  function dropBuffer(m, obj) {
    const b = sbOf.get(obj);
    if (b.updating) {
      b.task++;
      b.updating = false;
      b.removing = false;
      queueFire(obj, "abort");
      queueFire(obj, "updateend");
    }
    if (b.active) {
      b.active = false;
      refreshActive(m);
      queueFire(m.active, "removesourcebuffer");
    }
    m.buffers = m.buffers.filter(x => x !== obj);
    setList(m.all, m.buffers.slice());
    queueFire(m.all, "removesourcebuffer");
    b.removed = true;
    if (m.h) N.msRemoveSb(m.h, b.id);
  }
  // The first initialization segment of a SourceBuffer; once every one has
  // had its own, the element reports its metadata and opens its player.
  function initSegment(obj, b) {
    const m = b.m;
    b.active = true;
    refreshActive(m);
    queueFire(m.active, "addsourcebuffer");
    const el = m.el;
    if (!el || !m.buffers.every(x => sbOf.get(x).active)) return;
    const s = st(el);
    if (s.ready !== 0 || s.h) return;
    s.ready = 1;
    s.meta = true;
    s.dur = N.msDuration(m.h);
    const size = N.msVideoSize(m.h);
    if (size.length === 2) {
      s.vw = size[0];
      s.vh = size[1];
    }
    queue(() => {
      fire(el, "durationchange");
      if (E.isVideo(el) && s.vw) fire(el, "resize");
      fire(el, "loadedmetadata");
    });
    openMsePlayer(el, s, m);
  }
  function openMsePlayer(el, s, m) { openPlayer(el, s, s.token, N.msOpen(el[ID], m.h)); }

  // ---- attaching to and detaching from media elements ----
  function attach(el, s, source) {
    const m = msOf.get(source);
    if (m.ready !== "closed") {
      const token = s.token;
      queue(() => { if (s.token === token) failElement(el, s, 4, "MEDIA_ELEMENT_ERROR: Unable to attach MediaSource"); });
      return;
    }
    m.h = N.msNew();
    m.el = el;
    m.ready = "open";
    s.mse = m;
    s.msDur = false;
    s.network = 2;
    queueFire(source, "sourceopen");
  }
  function detach(el, s) {
    const m = s.mse;
    s.mse = null;
    if (!m) return;
    for (const obj of m.buffers.slice()) dropBuffer(m, obj);
    m.ready = "closed";
    m.el = null;
    m.live = null;
    N.msClose(m.h);
    m.h = 0;
    queueFire(m.self, "sourceclose");
  }
  // The seekable range of an element playing a MediaSource.
  function seekable(s) {
    const m = s.mse;
    const d = N.msDuration(m.h);
    if (Number.isNaN(d)) return [];
    if (d !== Infinity) return [0, d];
    const buffered = N.msElBuffered(m.h);
    const last = buffered.length ? buffered[buffered.length - 1] : undefined;
    if (m.live) {
      if (!buffered.length) return m.live.slice();
      return [Math.min(m.live[0], buffered[0]), Math.max(m.live[1], last)];
    }
    return last === undefined ? [] : [0, last];
  }
  // A position counts as buffered inside a range or up to LEAD before its
  // start, as the player starts a range's first key frame that close after
  // the position.
  const LEAD = 0.5;
  // Seconds buffered ahead of the position that count as enough to play
  // through.
  const ENOUGH = 1;
  function rangeAt(r, t) {
    for (let i = 0; i + 1 < r.length; i += 2) if (r[i] - LEAD <= t && t < r[i + 1]) return i;
    return -1;
  }
  function inBuffered(s, t) { return rangeAt(N.msElBuffered(s.mse.h), t) >= 0; }
  // The ready state the buffered ranges give at position t: HAVE_METADATA
  // outside them, HAVE_FUTURE_DATA inside one, HAVE_ENOUGH_DATA with ENOUGH
  // seconds ahead or the rest of the media there. (HAVE_CURRENT_DATA is
  // where the player waits for data: its "waiting" lowers the state.)
  function readyAt(s, t) {
    const m = s.mse;
    const r = N.msElBuffered(m.h);
    const i = rangeAt(r, t);
    if (i < 0) return 1;
    const end = r[i + 1];
    const last = i + 2 === r.length;
    return (last && m.ready === "ended") || end - t >= ENOUGH || end >= N.msDuration(m.h) ? 4 : 3;
  }
  // After an append or the end of the stream: the element's ready state
  // follows what is buffered at its position, up to `most`.
  function monitor(m, most) {
    const el = m.el;
    if (!el) return;
    const s = st(el);
    if (s.ready >= 1 && s.mse === m) E.raiseReady(el, s, Math.min(most, readyAt(s, E.position(s))), true);
  }

  // Object URLs name MediaSources too; media elements look them up here.
  const URLS = new SafeMap();
  const createObjectURL = G.URL.createObjectURL;
  const revokeObjectURL = G.URL.revokeObjectURL;
  const statics = {
    createObjectURL(obj) {
      if (!msOf.has(obj)) return createObjectURL.call(this, obj);
      const origin = N.url(N.pageUrl());
      const text = "blob:" + (origin ? origin[10] : "null") + "/" + N.uuid();
      URLS.set(text, obj);
      return text;
    },
    revokeObjectURL(text) {
      URLS.delete(String(text));
      return revokeObjectURL.call(this, text);
    },
  };
  for (const k of ["createObjectURL", "revokeObjectURL"]) {
    const d = Object.getOwnPropertyDescriptor(G.URL, k);
    defineProp(G.URL, k, Object.assign(d, { value: statics[k] }));
  }
  function sourceOfUrl(url) {
    const found = URLS.get(url.split("#")[0]);
    return found !== undefined ? found : blobURLs.get(url);
  }

  E.mse = {
    // The object a URL names when the load starts: revoking the URL later
    // does not take it away from that load.
    lookup: url => sourceOfUrl(url),
    attachUrl(el, s, url, known) {
      const found = known !== undefined ? known : sourceOfUrl(url);
      if (!msOf.has(found)) return false;
      attach(el, s, found);
      return true;
    },
    attachObject(el, s, obj) {
      if (!msOf.has(obj)) return false;
      attach(el, s, obj);
      return true;
    },
    isSource: obj => msOf.has(obj),
    detach,
    seekable,
    inBuffered,
    readyAt,
    buffered: s => N.msElBuffered(s.mse.h),
    duration: s => N.msDuration(s.mse.h),
    reopenPlayer(el, s) { if (s.ready >= 1) openMsePlayer(el, s, s.mse); },
  };

  expose("MediaSource", MediaSource);
  expose("SourceBuffer", SourceBuffer);
  expose("SourceBufferList", SourceBufferList);
}
