// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- media element classes ----
  // The classes of video, audio and track elements with their reflected
  // attributes. The playback members here are placeholders: the media module
  // (media.js) replaces them on the same prototypes with the element's
  // player-backed behaviour.
  const HTMLMediaElement = registerHTML("HTMLMediaElement", class extends HTMLElement {});
  const HTMLVideoElement = registerHTML("HTMLVideoElement", class extends HTMLMediaElement {}, "video");
  const HTMLAudioElement = registerHTML("HTMLAudioElement", class extends HTMLMediaElement {}, "audio");
  const HTMLTrackElement = registerHTML("HTMLTrackElement", class extends HTMLElement {}, "track");
  const MEDIA_STATE = PrivateSymbol("larkspan.media");
  function mediaState(el) {
    if (!el[MEDIA_STATE]) {
      defineProp(el, MEDIA_STATE, { value: { paused: true, time: 0, volume: 1, muted: false, rate: 1 } });
    }
    return el[MEDIA_STATE];
  }
  const EMPTY_RANGES = { length: 0, start() { return 0; }, end() { return 0; } };
  const MEDIA_CONSTANTS = {
    NETWORK_EMPTY: 0, NETWORK_IDLE: 1, NETWORK_LOADING: 2, NETWORK_NO_SOURCE: 3,
    HAVE_NOTHING: 0, HAVE_METADATA: 1, HAVE_CURRENT_DATA: 2, HAVE_FUTURE_DATA: 3, HAVE_ENOUGH_DATA: 4,
  };
  defConstants(HTMLMediaElement, MEDIA_CONSTANTS);
  reflect(HTMLMediaElement, "bool", "autoplay loop controls");
  reflect(HTMLMediaElement, "string", "crossOrigin=crossorigin");
  defProps(HTMLMediaElement.prototype, {
    get paused() { return mediaState(this).paused; },
    get ended() { return false; },
    get currentTime() { return mediaState(this).time; },
    set currentTime(v) { v = Number(v); mediaState(this).time = Number.isNaN(v) ? 0 : v; },
    get duration() { return NaN; },
    get volume() { return mediaState(this).volume; },
    set volume(v) { mediaState(this).volume = Number(v); },
    get muted() { return mediaState(this).muted; },
    set muted(v) { mediaState(this).muted = !!v; },
    get playbackRate() { return mediaState(this).rate; },
    set playbackRate(v) { v = Number(v); mediaState(this).rate = v === 0 || Number.isNaN(v) ? 1 : v; },
    get readyState() { return 0; },
    get networkState() { return 0; },
    get buffered() { return EMPTY_RANGES; },
    get seekable() { return EMPTY_RANGES; },
    get played() { return EMPTY_RANGES; },
  });
  reflect(HTMLVideoElement, "url", "poster");
  reflect(HTMLVideoElement, "int", "width height");
  reflect(HTMLVideoElement, "bool", "playsInline=playsinline");
  defProps(HTMLVideoElement.prototype, {
    getVideoPlaybackQuality() { return { droppedVideoFrames: 0, totalVideoFrames: 0 }; },
    requestPictureInPicture() { return Promise.reject(domErr("NotSupportedError")); },
  });
  const TRACK_KINDS = ["subtitles", "captions", "descriptions", "chapters", "metadata"];
  reflect(HTMLTrackElement, "url", "src");
  reflect(HTMLTrackElement, "string", "label srclang");
  reflect(HTMLTrackElement, "bool", "default");
  defConstants(HTMLTrackElement, { NONE: 0, LOADING: 1, LOADED: 2, ERROR: 3 });
  // ---- text tracks ----
  // Tracks come from track elements and addTextTrack. A track element's
  // track is chosen by the automatic selection when it joins a media element
  // and loads its WebVTT file while it is enabled; during playback the cues
  // whose interval holds the current position become active, with enter and
  // exit events on the cues and cuechange on their tracks.
  const TRACK_STATE = PrivateSymbol("larkspan.track");
  const queueTask = fn => addTimer(fn, 0, [], false);
  const isMediaEl = el => el instanceof HTMLMediaElement;
  // Own index properties 0..n-1 of a live list over `arr`.
  function syncIndices(list, arr, old) {
    for (let k = arr.length; k < old; k++) delete list[k];
    arr.forEach((v, k) => defineProp(list, k, { value: v, enumerable: true, configurable: true }));
  }
  class TrackEvent extends Event {
    constructor(type, init = {}) {
      super(type, init);
      defineProp(this, "_track", { value: init && init.track !== undefined ? init.track : null });
    }
    get track() { return this._track; }
  }
  class TextTrackCueList {
    constructor(tok, cues) {
      if (tok !== TRACK_STATE) illegal();
      defineProp(this, "_c", { value: cues, writable: true });
      defineProp(this, "_n", { value: 0, writable: true });
      this._sync();
    }
    _sync() {
      syncIndices(this, this._c, this._n);
      this._n = this._c.length;
    }
    get length() { return this._c.length; }
    getCueById(id) {
      id = String(id);
      return id === "" ? null : this._c.find(c => c.id === id) || null;
    }
    [Symbol.iterator]() { return this._c[Symbol.iterator](); }
    get [Symbol.toStringTag]() { return "TextTrackCueList"; }
  }
  defineProp(TextTrackCueList.prototype, "_sync", { enumerable: false });
  class TextTrackList extends EventTarget {
    constructor(tok) {
      if (tok !== TRACK_STATE) illegal();
      super();
      defineProp(this, "_t", { value: [], writable: true });
    }
    get length() { return this._t.length; }
    getTrackById(id) { return this._t.find(t => t.id === String(id)) || null; }
    [Symbol.iterator]() { return this._t[Symbol.iterator](); }
    get [Symbol.toStringTag]() { return "TextTrackList"; }
  }
  defineHandlers(TextTrackList.prototype, ["change", "addtrack", "removetrack"]);
  // Start ascending, then end descending, then the order they were added.
  let cueSerial = 0;
  function cueOrder(a, b) { return a._s - b._s || b._e - a._e || a._n - b._n; }
  function cueTimesChanged(cue) {
    const track = cue._track;
    if (!track) return;
    track._cues.sort(cueOrder);
    track._cuesList._sync();
    trackChanged(track);
  }
  class TextTrackCue extends EventTarget {
    constructor() {
      if (new.target === TextTrackCue) illegal();
      super();
      for (const [k, v] of [["_id", ""], ["_s", 0], ["_e", 0], ["_p", false], ["_track", null], ["_active", false],
        ["_n", 0]]) {
        defineProp(this, k, { value: v, writable: true });
      }
    }
    get id() { return this._id; }
    set id(v) { this._id = String(v); }
    get startTime() { return this._s; }
    set startTime(v) { this._s = finite(v, "startTime", "TextTrackCue"); cueTimesChanged(this); }
    get endTime() { return this._e; }
    set endTime(v) { this._e = finite(v, "endTime", "TextTrackCue"); cueTimesChanged(this); }
    get pauseOnExit() { return this._p; }
    set pauseOnExit(v) { this._p = !!v; }
    get track() { return this._track; }
  }
  defineHandlers(TextTrackCue.prototype, ["enter", "exit"]);
  function finite(v, what, cls) {
    v = Number(v);
    if (!Number.isFinite(v)) {
      throw new TypeError(`Failed to set the '${what}' property on '${cls}': The provided double value is non-finite.`);
    }
    return v;
  }
  function percent(v, what, cls) {
    v = finite(v, what, cls);
    if (v < 0 || v > 100) {
      throw domErr("IndexSizeError", `Failed to set the '${what}' property on '${cls}': The value provided (${v}) ` +
        "is outside the range [0, 100].");
    }
    return v;
  }
  // A (double or "auto") member: "auto", or a finite number.
  function autoOr(v, what) {
    if (typeof v !== "number") {
      v = String(v);
      if (v !== "auto") {
        throw new TypeError(`Failed to set the '${what}' property on 'VTTCue': The provided value '${v}' is not a ` +
          "valid enum value of type AutoKeyword.");
      }
      return v;
    }
    return finite(v, what, "VTTCue");
  }
  const ENUMS = { vertical: ["", "rl", "lr"], lineAlign: ["start", "center", "end"],
    positionAlign: ["line-left", "center", "line-right", "auto"], align: ["start", "center", "end", "left", "right"],
    scroll: ["", "up"] };
  class VTTCue extends TextTrackCue {
    constructor(startTime, endTime, text) {
      if (arguments.length < 3) {
        throw new TypeError(`Failed to construct 'VTTCue': 3 arguments required, but only ${arguments.length} present.`);
      }
      super();
      this._s = finite(startTime, "startTime", "VTTCue");
      this._e = finite(endTime, "endTime", "VTTCue");
      defineProp(this, "_v", { value: { text: String(text), region: null, vertical: "", snapToLines: true,
        line: "auto", lineAlign: "start", position: "auto", positionAlign: "auto", size: 100, align: "center" } });
    }
    get text() { return this._v.text; }
    set text(v) { this._v.text = String(v); }
    get region() { return this._v.region; }
    set region(v) {
      if (v !== null && !(v instanceof VTTRegion)) {
        throw new TypeError("Failed to set the 'region' property on 'VTTCue': The provided value is not of type " +
          "'VTTRegion'.");
      }
      this._v.region = v;
    }
    get snapToLines() { return this._v.snapToLines; }
    set snapToLines(v) { this._v.snapToLines = !!v; }
    get line() { return this._v.line; }
    set line(v) { this._v.line = autoOr(v, "line"); }
    get position() { return this._v.position; }
    set position(v) {
      v = autoOr(v, "position");
      this._v.position = v === "auto" ? v : percent(v, "position", "VTTCue");
    }
    get size() { return this._v.size; }
    set size(v) { this._v.size = percent(v, "size", "VTTCue"); }
    getCueAsHTML() {
      const doc = G.document;
      const f = doc.createDocumentFragment();
      const build = (parent, nodes) => {
        for (const n of nodes) {
          if (typeof n === "string") {
            parent.appendChild(doc.createTextNode(n));
          } else if (n[0] === null) {
            parent.appendChild(doc.createProcessingInstruction("timestamp", n[1]));
          } else {
            const e = doc.createElement(n[0]);
            if (n[1]) e.setAttribute("class", n[1]);
            if (n[0] === "span" && n[2] !== "") e.setAttribute("title", n[2]);
            if (n[3] !== "") e.setAttribute("lang", n[3]);
            build(e, n.slice(4));
            parent.appendChild(e);
          }
        }
      };
      build(f, N.vttCueTree(this._v.text));
      return f;
    }
  }
  for (const name of ["vertical", "lineAlign", "positionAlign", "align"]) {
    defineProp(VTTCue.prototype, name, {
      get() { return this._v[name]; },
      set(v) { v = String(v); if (ENUMS[name].includes(v)) this._v[name] = v; },
      enumerable: true, configurable: true,
    });
  }
  class VTTRegion {
    constructor() {
      defineProp(this, "_v", { value: { id: "", width: 100, lines: 3, regionAnchorX: 0, regionAnchorY: 100,
        viewportAnchorX: 0, viewportAnchorY: 100, scroll: "" } });
    }
    get id() { return this._v.id; }
    set id(v) { this._v.id = String(v); }
    get lines() { return this._v.lines; }
    set lines(v) { this._v.lines = Number(v) >>> 0; }
    get scroll() { return this._v.scroll; }
    set scroll(v) { v = String(v); if (ENUMS.scroll.includes(v)) this._v.scroll = v; }
  }
  for (const name of ["width", "regionAnchorX", "regionAnchorY", "viewportAnchorX", "viewportAnchorY"]) {
    defineProp(VTTRegion.prototype, name, {
      get() { return this._v[name]; },
      set(v) { this._v[name] = percent(v, name, "VTTRegion"); },
      enumerable: true, configurable: true,
    });
  }
  // Cues from a parsed file, with their regions.
  function cuesOfFile(parsed) {
    const regions = parsed[0].map(r => {
      const region = new VTTRegion();
      Object.assign(region._v, { id: r[0], width: r[1], lines: r[2], regionAnchorX: r[3], regionAnchorY: r[4],
        viewportAnchorX: r[5], viewportAnchorY: r[6], scroll: r[7] });
      return region;
    });
    return parsed[1].map(c => {
      const cue = new VTTCue(c[1], c[2], c[3]);
      cue._id = c[0];
      Object.assign(cue._v, { vertical: c[4], line: c[5], snapToLines: c[6], lineAlign: c[7], position: c[8],
        positionAlign: c[9], size: c[10], align: c[11], region: c[12] >= 0 ? regions[c[12]] : null });
      return cue;
    });
  }
  class TextTrack extends EventTarget {
    constructor(tok, kind, label, language, list, el) {
      if (tok !== TRACK_STATE) illegal();
      super();
      const cues = [], active = [];
      for (const [k, v] of Object.entries({ _kind: kind, _label: label, _language: language, _cues: cues,
        _cuesList: new TextTrackCueList(TRACK_STATE, cues), _activeList: new TextTrackCueList(TRACK_STATE, active) })) {
        defineProp(this, k, { value: v });
      }
      defineProp(this, "_mode", { value: el ? "disabled" : "hidden", writable: true });
      defineProp(this, "_list", { value: list, writable: true });
      defineProp(this, "_media", { value: null, writable: true });
      defineProp(this, "_batch", { value: false, writable: true });
      defineProp(this, "_el", { value: el });
    }
    get kind() { return this._el ? this._el.kind : this._kind; }
    get label() { return this._el ? N.attr(this._el[ID], "label") || "" : this._label; }
    get language() { return this._el ? N.attr(this._el[ID], "srclang") || "" : this._language; }
    get id() { return this._el ? N.attr(this._el[ID], "id") || "" : ""; }
    get inBandMetadataTrackDispatchType() { return ""; }
    get mode() { return this._mode; }
    set mode(v) {
      v = String(v);
      if (!["disabled", "hidden", "showing"].includes(v)) return;
      setMode(this, v);
    }
    get cues() { return this._mode === "disabled" ? null : this._cuesList; }
    get activeCues() { return this._mode === "disabled" ? null : this._activeList; }
    addCue(cue) {
      if (!(cue instanceof TextTrackCue)) {
        throw new TypeError("Failed to execute 'addCue' on 'TextTrack': parameter 1 is not of type 'TextTrackCue'.");
      }
      if (cue._track) cue._track.removeCue(cue);
      cue._track = this;
      cue._n = ++cueSerial;
      this._cues.push(cue);
      this._cues.sort(cueOrder);
      this._cuesList._sync();
      trackChanged(this);
    }
    removeCue(cue) {
      const i = this._cues.indexOf(cue);
      if (i < 0) {
        throw domErr("NotFoundError",
          "Failed to execute 'removeCue' on 'TextTrack': The specified cue is not listed in the TextTrack's list of cues.");
      }
      this._cues.splice(i, 1);
      this._cuesList._sync();
      cue._track = null;
      trackChanged(this);
    }
    get [Symbol.toStringTag]() { return "TextTrack"; }
  }
  defineHandlers(TextTrack.prototype, ["cuechange"]);
  function setMode(track, v) {
    if (v === track._mode) return;
    track._mode = v;
    const list = track._list;
    if (list) queueTask(() => list.dispatchEvent(new Event("change")));
    if (v === "disabled") clearActive(track);
    else if (track._el) processTrack(track._el);
    trackChanged(track);
  }
  function clearActive(track) {
    for (const c of track._cues) c._active = false;
    track._activeList._c.length = 0;
    track._activeList._sync();
  }
  // A change of a track's cues or mode: the active cues are worked out again
  // at once (a file's cues all together).
  function trackChanged(track) {
    const el = track._media;
    if (el && !track._batch) timeMarchesOn(el, true);
  }

  // ---- track elements ----
  function trackOf(el) {
    if (!el[TRACK_STATE]) {
      const track = new TextTrack(TRACK_STATE, "", "", "", null, el);
      defineProp(el, TRACK_STATE, { value: { track, ready: 0, url: null, gen: 0, starting: false } });
    }
    return el[TRACK_STATE].track;
  }
  function trackParent(el) {
    const p = N.par(el[ID]);
    if (p < 0 || (N.tag(p) !== "video" && N.tag(p) !== "audio")) return null;
    return W(p);
  }
  // Loads the element's file when its track is enabled, it sits in a media
  // element and its URL differs from the one last loaded.
  // The work starts at the next stable state (a microtask), so the script
  // that enabled the track still sees its readiness unchanged.
  function processTrack(el) {
    const ts = el[TRACK_STATE];
    if (!ts || ts.starting) return;
    ts.starting = true;
    queueMicrotask(() => {
      ts.starting = false;
      startLoad(el, ts);
    });
  }
  function startLoad(el, ts) {
    if (ts.track._mode === "disabled" || ts.ready === 1) return;
    const media = trackParent(el);
    if (!media) return;
    const url = el.src;
    if (ts.url === url) return;
    ts.url = url;
    ts.ready = 1;
    const gen = ++ts.gen;
    const failed = () => queueTask(() => {
      if (gen !== ts.gen) return;
      ts.ready = 3;
      fire(el, "error");
    });
    if (url === "") return failed();
    const cors = N.attr(media[ID], "crossorigin");
    const init = cors === undefined ? {} :
      { mode: "cors", credentials: cors.toLowerCase() === "use-credentials" ? "include" : "same-origin" };
    G.fetch(url, init).then(r => (r.ok ? r.text() : null)).then(text => {
      if (gen !== ts.gen) return;
      const parsed = text === null ? null : N.vttParse(text);
      if (!parsed) return failed();
      const track = ts.track;
      track._batch = true;
      for (const cue of cuesOfFile(parsed)) track.addCue(cue);
      track._batch = false;
      trackChanged(track);
      queueTask(() => {
        if (gen !== ts.gen) return;
        ts.ready = 2;
        fire(el, "load");
      });
    }, failed);
  }
  // A new src: the cues go and the file loads again.
  function trackSrcChanged(id) {
    const el = W(id);
    const ts = el[TRACK_STATE];
    if (!ts || (ts.url !== null && ts.url === el.src)) return;  // the same URL again changes nothing
    const track = ts.track;
    for (const c of track._cues) c._track = null;
    track._cues.length = 0;
    track._cuesList._sync();
    clearActive(track);
    ts.gen++;
    if (ts.ready === 1) ts.ready = 0;
    ts.url = null;
    queueTask(() => processTrack(el));
  }

  // ---- a media element's list ----
  const TRACKED = new SafeSet();  // media elements with a text-track list
  function textState(el) {
    const state = mediaState(el);
    if (!state.text) {
      state.text = { list: new TextTrackList(TRACK_STATE), added: [], last: undefined, started: false };
      TRACKED.add(el);
    }
    return state.text;
  }
  // The element's track list: track children in order, then added tracks.
  // Tracks of new track children are announced with addtrack and go through
  // the automatic selection in a task.
  function syncTracks(el) {
    const text = textState(el);
    const { list, added } = text;
    const wanted = Array.from(el.children).filter(c => c.localName === "track").map(trackOf).concat(added);
    if (wanted.length === list._t.length && wanted.every((t, k) => t === list._t[k])) return list;
    const fresh = wanted.filter(t => t._el && !list._t.includes(t));
    for (const t of list._t) {
      if (t._el && !wanted.includes(t)) {
        t._media = null;
        clearActive(t);
      }
    }
    for (const t of wanted) {
      t._media = el;
      if (t._el) t._list = list;
    }
    syncIndices(list, wanted, list._t.length);
    list._t = wanted;
    for (const t of fresh) queueTask(() => list.dispatchEvent(new TrackEvent("addtrack", { track: t })));
    if (fresh.length) queueTask(() => selectTracks(el));
    for (const t of fresh) processTrack(t._el);
    return list;
  }
  // Automatic selection: the first disabled default track of each group is
  // shown unless one of the group shows already; default metadata tracks
  // become hidden.
  function selectTracks(el) {
    const tracks = syncTracks(el)._t;
    for (const kinds of [["subtitles", "captions"], ["descriptions"], ["chapters"]]) {
      const group = tracks.filter(t => kinds.includes(t.kind));
      if (group.some(t => t._mode === "showing")) continue;
      const pick = group.find(t => t._el && N.hasAttr(t._el[ID], "default") && t._mode === "disabled");
      if (pick) setMode(pick, "showing");
    }
    for (const t of tracks) {
      if (t.kind === "metadata" && t._el && N.hasAttr(t._el[ID], "default") && t._mode === "disabled") {
        setMode(t, "hidden");
      }
    }
  }
  // A track child came or went: the list follows in a task.
  function trackChildChanged(parentId) {
    const tag = N.tag(parentId);
    if (tag !== "video" && tag !== "audio") return;
    syncTracks(W(parentId));
  }

  // ---- cues during playback ----
  let mediaGet = null;
  function playback(el) {
    if (!mediaGet) {
      const d = name => Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, name);
      mediaGet = { time: d("currentTime").get, paused: d("paused").get, seeking: d("seeking").get,
        pause: d("pause") && d("pause").value };
    }
    return mediaGet;
  }
  // The position moved: cues whose interval holds it become active, the
  // others inactive, with enter and exit events in time order and one
  // cuechange per track that changed. `jumped` marks a seek or a change of
  // the cues themselves, which never counts cues as passed over.
  function timeMarchesOn(el, jumped) {
    const text = mediaState(el).text;
    if (!text) return;
    const get = playback(el);
    const paused = ReflectApply(get.paused, el, []);
    // Until playback starts or a seek settles the poster shows: no cue is active.
    if (!paused || jumped === "seek") text.started = true;
    if (!text.started) return;
    const now = ReflectApply(get.time, el, []);
    const last = text.last;
    const monotonic = !jumped && last !== undefined && now >= last && (!paused || now > last);
    text.last = now;
    const tracks = text.list._t.filter(t => t._mode !== "disabled");
    const order = new SafeMap();
    const current = [], other = [], missed = [];
    tracks.forEach((t, ti) => t._cues.forEach((c, ci) => {
      order.set(c, ti * 4294967296 + ci);
      if (c._s <= now && c._e > now) current.push(c);
      else {
        other.push(c);
        if (monotonic && c._s >= last && c._e <= now) missed.push(c);
      }
    }));
    if (current.every(c => c._active) && !other.some(c => c._active) && missed.length === 0) return;
    if (monotonic && get.pause && other.some(c => c._p && (c._active || missed.includes(c)))) {
      ReflectApply(get.pause, el, []);
    }
    const events = [];
    for (const c of missed) events.push([c._s, "enter", c], [Math.max(c._s, c._e), "exit", c]);
    for (const c of other) if (c._active) events.push([Math.max(c._s, c._e), "exit", c]);
    for (const c of current) if (!c._active) events.push([c._s, "enter", c]);
    events.sort((a, b) => a[0] - b[0] || order.get(a[2]) - order.get(b[2]) ||
      (a[1] === b[1] ? 0 : a[1] === "enter" ? -1 : 1));
    for (const [, type, cue] of events) queueTask(() => fire(cue, type));
    const affected = tracks.filter(t => events.some(e => e[2]._track === t));
    for (const t of affected) {
      queueTask(() => {
        fire(t, "cuechange");
        if (t._el) fire(t._el, "cuechange");
      });
    }
    for (const c of other) c._active = false;
    for (const c of current) c._active = true;
    for (const t of tracks) {
      t._activeList._c = t._cues.filter(c => c._active);
      t._activeList._sync();
    }
  }
  // Called by the media module: after every pump (the document may have
  // changed, positions moved), and when a seek settled.
  hooks.textTracksTick = function (changed) {
    if (changed) {
      for (const el of Array.from(G.document.querySelectorAll("video, audio"))) {
        if (el.querySelector(":scope > track") || TRACKED.has(el)) syncTracks(el);
      }
    }
    for (const el of TRACKED) {
      const text = mediaState(el).text;
      if (text.list._t.length && !ReflectApply(playback(el).seeking, el, [])) timeMarchesOn(el, false);
    }
  };
  // Playback starts: the cues at the position become active first.
  hooks.textTracksUpdate = function (el) {
    if (mediaState(el).text) timeMarchesOn(el, false);
  };
  // A load of the element begins: its track children join the list first;
  // the old resource's cues stop being active and the poster shows again.
  hooks.textTracksSync = function (el) {
    if (!el.querySelector(":scope > track") && !TRACKED.has(el)) return;
    const text = textState(el);
    syncTracks(el);
    text.started = false;
    text.last = undefined;
    for (const t of text.list._t) clearActive(t);
  };
  hooks.textTracksJump = function (el) {
    if (mediaState(el).text) timeMarchesOn(el, "seek");
  };
  trackChildHook = trackChildChanged;
  trackSrcHook = trackSrcChanged;

  defProps(HTMLMediaElement.prototype, {
    get textTracks() { return syncTracks(this); },
    addTextTrack(kind, label = "", language = "") {
      kind = String(kind);
      if (!TRACK_KINDS.includes(kind)) {
        throw new TypeError("Failed to execute 'addTextTrack' on 'HTMLMediaElement': The provided value '" + kind +
          "' is not a valid enum value of type TextTrackKind.");
      }
      const list = syncTracks(this);
      const track = new TextTrack(TRACK_STATE, kind, String(label), String(language), list, null);
      textState(this).added.push(track);
      syncTracks(this);
      queueTask(() => list.dispatchEvent(new TrackEvent("addtrack", { track })));
      queueTask(() => list.dispatchEvent(new Event("change")));
      return track;
    },
  });
  for (const [name, C] of Object.entries({ TrackEvent, TextTrackList, TextTrackCueList, TextTrackCue, VTTCue,
    VTTRegion, TextTrack })) {
    expose(name, C);
  }
  defProps(HTMLTrackElement.prototype, {
    get track() { return trackOf(this); },
    get kind() {
      const v = N.attr(this[ID], "kind");
      if (v === undefined) return "subtitles";
      const lower = v.replace(/[A-Z]+/g, c => c.toLowerCase());
      return TRACK_KINDS.includes(lower) ? lower : "metadata";
    },
    set kind(v) { setAttr(this[ID], "kind", String(v)); },
    get readyState() { return this[TRACK_STATE] ? this[TRACK_STATE].ready : 0; },
  });
