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
  // The script state of text tracks, their lists and cues: a cue's id,
  // times, pause flag, track, activity and serial (the order it was added),
  // a VTTCue's or VTTRegion's fields as one record, a track's kind, label,
  // language, cues with their lists, mode, owning list, media element,
  // batching flag and track element, a cue list's cues and how many index
  // properties it shows, a track list's tracks, a TrackEvent's track. The
  // members check `this` by a slot only their own kind keeps.
  const ACTIVE_CUES = PrivateSymbol("larkspan.activeCues");
  const CUE_ACTIVE = PrivateSymbol("larkspan.cueActive");
  const CUE_END = PrivateSymbol("larkspan.cueEnd");
  const CUE_FIELDS = PrivateSymbol("larkspan.cueFields");
  const CUE_ID = PrivateSymbol("larkspan.cueId");
  const CUE_PAUSE = PrivateSymbol("larkspan.cuePause");
  const CUE_SERIAL = PrivateSymbol("larkspan.cueSerial");
  const CUE_START = PrivateSymbol("larkspan.cueStart");
  const LIST_CUES = PrivateSymbol("larkspan.listCues");
  const LIST_SIZE = PrivateSymbol("larkspan.listSize");
  const LIST_TRACKS = PrivateSymbol("larkspan.listTracks");
  const TRACK_CUES = PrivateSymbol("larkspan.trackCues");
  const TRACK_CUE_LIST = PrivateSymbol("larkspan.trackCueList");
  const TRACK_ELEMENT = PrivateSymbol("larkspan.trackElement");
  const TRACK_KIND = PrivateSymbol("larkspan.trackKind");
  const TRACK_LABEL = PrivateSymbol("larkspan.trackLabel");
  const TRACK_LANGUAGE = PrivateSymbol("larkspan.trackLanguage");
  const TRACK_MEDIA = PrivateSymbol("larkspan.trackMedia");
  const TRACK_MODE = PrivateSymbol("larkspan.trackMode");
  const TRACK_OF = PrivateSymbol("larkspan.trackOf");
  const TRACK_OWNER = PrivateSymbol("larkspan.trackOwner");
  const REGION_FIELDS = PrivateSymbol("larkspan.regionFields"), EVENT_TRACK = PrivateSymbol("larkspan.eventTrack");
  refuseClones(LIST_CUES, CUE_FIELDS, REGION_FIELDS, TRACK_OF, EVENT_TRACK);
  // Shows a cue list's cues as its index properties.
  function syncCues(list) {
    syncIndices(list, list[LIST_CUES], list[LIST_SIZE]);
    list[LIST_SIZE] = list[LIST_CUES].length;
  }
  // Own index properties 0..n-1 of a live list over `arr`.
  function syncIndices(list, arr, old) {
    for (let k = arr.length; k < old; k++) delete list[k];
    arr.forEach((v, k) => defineProp(list, k, { value: v, enumerable: true, configurable: true }));
  }
  class TrackEvent extends Event {
    constructor(type, init = {}) {
      super(type, init);
      defineProp(this, EVENT_TRACK, { value: init && init.track !== undefined ? init.track : null });
    }
    get track() { return slotOf(this, EVENT_TRACK); }
  }
  class TextTrackCueList {
    constructor(tok, cues) {
      if (tok !== TRACK_STATE) illegal();
      defineProp(this, LIST_CUES, { value: cues, writable: true });
      defineProp(this, LIST_SIZE, { value: 0, writable: true });
      syncCues(this);
    }
    get length() { return slotOf(this, LIST_CUES).length; }
    getCueById(id) {
      const cues = slotOf(this, LIST_CUES);
      id = String(id);
      return id === "" ? null : cues.find(c => c[CUE_ID] === id) || null;
    }
    [Symbol.iterator]() { return slotOf(this, LIST_CUES)[Symbol.iterator](); }
    get [Symbol.toStringTag]() { return "TextTrackCueList"; }
  }
  class TextTrackList extends EventTarget {
    constructor(tok) {
      if (tok !== TRACK_STATE) illegal();
      super();
      defineProp(this, LIST_TRACKS, { value: [], writable: true });
    }
    get length() { return slotOf(this, LIST_TRACKS).length; }
    getTrackById(id) { return slotOf(this, LIST_TRACKS).find(t => trackId(t) === String(id)) || null; }
    [Symbol.iterator]() { return slotOf(this, LIST_TRACKS)[Symbol.iterator](); }
    get [Symbol.toStringTag]() { return "TextTrackList"; }
  }
  defineHandlers(TextTrackList.prototype, ["change", "addtrack", "removetrack"]);
  // Start ascending, then end descending, then the order they were added.
  let cueSerial = 0;
  function cueOrder(a, b) {
    return a[CUE_START] - b[CUE_START] || b[CUE_END] - a[CUE_END] || a[CUE_SERIAL] - b[CUE_SERIAL];
  }
  function cueTimesChanged(cue) {
    const track = cue[TRACK_OF];
    if (!track) return;
    track[TRACK_CUES].sort(cueOrder);
    syncCues(track[TRACK_CUE_LIST]);
    trackChanged(track);
  }
  class TextTrackCue extends EventTarget {
    constructor() {
      if (new.target === TextTrackCue) illegal();
      super();
      for (const [k, v] of [[CUE_ID, ""], [CUE_START, 0], [CUE_END, 0], [CUE_PAUSE, false], [TRACK_OF, null],
        [CUE_ACTIVE, false], [CUE_SERIAL, 0]]) {
        defineProp(this, k, { value: v, writable: true });
      }
    }
    get id() { return slotOf(this, CUE_ID); }
    set id(v) { slotOf(this, CUE_ID); this[CUE_ID] = String(v); }
    get startTime() { return slotOf(this, CUE_START); }
    set startTime(v) {
      slotOf(this, CUE_START);
      this[CUE_START] = finite(v, "startTime", "TextTrackCue");
      cueTimesChanged(this);
    }
    get endTime() { return slotOf(this, CUE_END); }
    set endTime(v) {
      slotOf(this, CUE_END);
      this[CUE_END] = finite(v, "endTime", "TextTrackCue");
      cueTimesChanged(this);
    }
    get pauseOnExit() { return slotOf(this, CUE_PAUSE); }
    set pauseOnExit(v) { slotOf(this, CUE_PAUSE); this[CUE_PAUSE] = !!v; }
    get track() { slotOf(this, CUE_START); return this[TRACK_OF]; }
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
      this[CUE_START] = finite(startTime, "startTime", "VTTCue");
      this[CUE_END] = finite(endTime, "endTime", "VTTCue");
      defineProp(this, CUE_FIELDS, { value: { text: String(text), region: null, vertical: "", snapToLines: true,
        line: "auto", lineAlign: "start", position: "auto", positionAlign: "auto", size: 100, align: "center" } });
    }
    get text() { return slotOf(this, CUE_FIELDS).text; }
    set text(v) { slotOf(this, CUE_FIELDS).text = String(v); }
    get region() { return slotOf(this, CUE_FIELDS).region; }
    set region(v) {
      const fields = slotOf(this, CUE_FIELDS);
      if (v !== null && !N.hasSlot(v, REGION_FIELDS)) {
        throw new TypeError("Failed to set the 'region' property on 'VTTCue': The provided value is not of type " +
          "'VTTRegion'.");
      }
      fields.region = v;
    }
    get snapToLines() { return slotOf(this, CUE_FIELDS).snapToLines; }
    set snapToLines(v) { slotOf(this, CUE_FIELDS).snapToLines = !!v; }
    get line() { return slotOf(this, CUE_FIELDS).line; }
    set line(v) {
      const fields = slotOf(this, CUE_FIELDS);
      fields.line = autoOr(v, "line");
    }
    get position() { return slotOf(this, CUE_FIELDS).position; }
    set position(v) {
      const fields = slotOf(this, CUE_FIELDS);
      v = autoOr(v, "position");
      fields.position = v === "auto" ? v : percent(v, "position", "VTTCue");
    }
    get size() { return slotOf(this, CUE_FIELDS).size; }
    set size(v) {
      const fields = slotOf(this, CUE_FIELDS);
      fields.size = percent(v, "size", "VTTCue");
    }
    getCueAsHTML() {
      const fields = slotOf(this, CUE_FIELDS);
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
      build(f, N.vttCueTree(fields.text));
      return f;
    }
  }
  for (const name of ["vertical", "lineAlign", "positionAlign", "align"]) {
    defineProp(VTTCue.prototype, name, {
      get() { return slotOf(this, CUE_FIELDS)[name]; },
      set(v) {
        const fields = slotOf(this, CUE_FIELDS);
        v = String(v);
        if (ENUMS[name].includes(v)) fields[name] = v;
      },
      enumerable: true, configurable: true,
    });
  }
  class VTTRegion {
    constructor() {
      defineProp(this, REGION_FIELDS, { value: { id: "", width: 100, lines: 3, regionAnchorX: 0, regionAnchorY: 100,
        viewportAnchorX: 0, viewportAnchorY: 100, scroll: "" } });
    }
    get id() { return slotOf(this, REGION_FIELDS).id; }
    set id(v) { slotOf(this, REGION_FIELDS).id = String(v); }
    get lines() { return slotOf(this, REGION_FIELDS).lines; }
    set lines(v) { slotOf(this, REGION_FIELDS).lines = Number(v) >>> 0; }
    get scroll() { return slotOf(this, REGION_FIELDS).scroll; }
    set scroll(v) {
      const fields = slotOf(this, REGION_FIELDS);
      v = String(v);
      if (ENUMS.scroll.includes(v)) fields.scroll = v;
    }
  }
  for (const name of ["width", "regionAnchorX", "regionAnchorY", "viewportAnchorX", "viewportAnchorY"]) {
    defineProp(VTTRegion.prototype, name, {
      get() { return slotOf(this, REGION_FIELDS)[name]; },
      set(v) {
        const fields = slotOf(this, REGION_FIELDS);
        fields[name] = percent(v, name, "VTTRegion");
      },
      enumerable: true, configurable: true,
    });
  }
  // Cues from a parsed file, with their regions.
  function cuesOfFile(parsed) {
    const regions = parsed[0].map(r => {
      const region = new VTTRegion();
      Object.assign(region[REGION_FIELDS], { id: r[0], width: r[1], lines: r[2], regionAnchorX: r[3], regionAnchorY: r[4],
        viewportAnchorX: r[5], viewportAnchorY: r[6], scroll: r[7] });
      return region;
    });
    return parsed[1].map(c => {
      const cue = new VTTCue(c[1], c[2], c[3]);
      cue[CUE_ID] = c[0];
      Object.assign(cue[CUE_FIELDS], { vertical: c[4], line: c[5], snapToLines: c[6], lineAlign: c[7], position: c[8],
        positionAlign: c[9], size: c[10], align: c[11], region: c[12] >= 0 ? regions[c[12]] : null });
      return cue;
    });
  }
  class TextTrack extends EventTarget {
    constructor(tok, kind, label, language, list, el) {
      if (tok !== TRACK_STATE) illegal();
      super();
      const cues = [], active = [];
      for (const [k, v] of [[TRACK_KIND, kind], [TRACK_LABEL, label], [TRACK_LANGUAGE, language], [TRACK_CUES, cues],
        [TRACK_CUE_LIST, new TextTrackCueList(TRACK_STATE, cues)],
        [ACTIVE_CUES, new TextTrackCueList(TRACK_STATE, active)]]) {
        defineProp(this, k, { value: v });
      }
      defineProp(this, TRACK_MODE, { value: el ? "disabled" : "hidden", writable: true });
      defineProp(this, TRACK_OWNER, { value: list, writable: true });
      defineProp(this, TRACK_MEDIA, { value: null, writable: true });
      defineProp(this, TRACK_ELEMENT, { value: el });
    }
    get kind() { return trackKind(this); }
    get label() {
      const el = slotOf(this, TRACK_ELEMENT);
      return el ? N.attr(el[ID], "label") || "" : this[TRACK_LABEL];
    }
    get language() {
      const el = slotOf(this, TRACK_ELEMENT);
      return el ? N.attr(el[ID], "srclang") || "" : this[TRACK_LANGUAGE];
    }
    get id() { return trackId(this); }
    get inBandMetadataTrackDispatchType() { slotOf(this, TRACK_ELEMENT); return ""; }
    get mode() { return slotOf(this, TRACK_MODE); }
    set mode(v) {
      slotOf(this, TRACK_MODE);
      v = String(v);
      if (!["disabled", "hidden", "showing"].includes(v)) return;
      setMode(this, v);
    }
    get cues() { return slotOf(this, TRACK_MODE) === "disabled" ? null : this[TRACK_CUE_LIST]; }
    get activeCues() { return slotOf(this, TRACK_MODE) === "disabled" ? null : this[ACTIVE_CUES]; }
    addCue(cue) {
      slotOf(this, TRACK_CUES);
      if (!N.hasSlot(cue, CUE_START)) {
        throw new TypeError("Failed to execute 'addCue' on 'TextTrack': parameter 1 is not of type 'TextTrackCue'.");
      }
      if (cue[TRACK_OF]) ReflectApply(TextTrack.prototype.removeCue, cue[TRACK_OF], [cue]);
      cue[TRACK_OF] = this;
      cue[CUE_SERIAL] = ++cueSerial;
      this[TRACK_CUES].push(cue);
      this[TRACK_CUES].sort(cueOrder);
      syncCues(this[TRACK_CUE_LIST]);
      trackChanged(this);
    }
    removeCue(cue) {
      const i = slotOf(this, TRACK_CUES).indexOf(cue);
      if (i < 0) {
        throw domErr("NotFoundError",
          "Failed to execute 'removeCue' on 'TextTrack': The specified cue is not listed in the TextTrack's list of cues.");
      }
      this[TRACK_CUES].splice(i, 1);
      syncCues(this[TRACK_CUE_LIST]);
      cue[TRACK_OF] = null;
      trackChanged(this);
    }
    get [Symbol.toStringTag]() { return "TextTrack"; }
  }
  defineHandlers(TextTrack.prototype, ["cuechange"]);
  function trackKind(t) {
    const el = slotOf(t, TRACK_ELEMENT);
    return el ? el.kind : t[TRACK_KIND];
  }
  function trackId(t) {
    const el = slotOf(t, TRACK_ELEMENT);
    return el ? N.attr(el[ID], "id") || "" : "";
  }
  function setMode(track, v) {
    if (v === track[TRACK_MODE]) return;
    track[TRACK_MODE] = v;
    const list = track[TRACK_OWNER];
    if (list) queueTask(() => list.dispatchEvent(new Event("change")));
    if (v === "disabled") clearActive(track);
    else if (track[TRACK_ELEMENT]) processTrack(track[TRACK_ELEMENT]);
    trackChanged(track);
  }
  function clearActive(track) {
    for (const c of track[TRACK_CUES]) c[CUE_ACTIVE] = false;
    track[ACTIVE_CUES][LIST_CUES].length = 0;
    syncCues(track[ACTIVE_CUES]);
  }
  // A change of a track's cues or mode: the active cues are worked out again
  // at once (a file's cues all together).
  function trackChanged(track) {
    const el = track[TRACK_MEDIA];
    if (el) timeMarchesOn(el, true);
  }
  // A file's new cues join the track as addCue would add them one by one,
  // with one sort and one update of the cue list for the whole file.
  function addFileCues(track, cues) {
    const list = track[TRACK_CUES];
    for (const cue of cues) {
      cue[TRACK_OF] = track;
      cue[CUE_SERIAL] = ++cueSerial;
      list.push(cue);
    }
    list.sort(cueOrder);
    syncCues(track[TRACK_CUE_LIST]);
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
    if (ts.track[TRACK_MODE] === "disabled" || ts.ready === 1) return;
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
    if (url === "" || !N.cspUrl("media-src", url)) return failed();  // a refused file is never requested
    // Without crossorigin only a file of the page's own origin is read,
    // whatever another origin's server shares.
    const cors = N.attr(media[ID], "crossorigin");
    const init = cors === undefined ? { mode: "same-origin" } :
      { mode: "cors", credentials: cors.toLowerCase() === "use-credentials" ? "include" : "same-origin" };
    fetch(url, init, "track").then(r => (r.ok ? r.text() : null)).then(text => {
      if (gen !== ts.gen) return;
      const parsed = text === null ? null : N.vttParse(text);
      if (!parsed) return failed();
      const track = ts.track;
      addFileCues(track, cuesOfFile(parsed));
      trackChanged(track);
      queueTask(() => {
        if (gen !== ts.gen) return;
        ts.ready = 2;
        fire(el, "load");
      });
    }).then(null, failed);  // also a file that could not be read into the page's memory
  }
  // A new src: the cues go and the file loads again.
  function trackSrcChanged(id) {
    const el = W(id);
    const ts = el[TRACK_STATE];
    if (!ts || (ts.url !== null && ts.url === el.src)) return;  // the same URL again changes nothing
    const track = ts.track;
    for (const c of track[TRACK_CUES]) c[TRACK_OF] = null;
    track[TRACK_CUES].length = 0;
    syncCues(track[TRACK_CUE_LIST]);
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
    if (wanted.length === list[LIST_TRACKS].length && wanted.every((t, k) => t === list[LIST_TRACKS][k])) return list;
    const fresh = wanted.filter(t => t[TRACK_ELEMENT] && !list[LIST_TRACKS].includes(t));
    for (const t of list[LIST_TRACKS]) {
      if (t[TRACK_ELEMENT] && !wanted.includes(t)) {
        t[TRACK_MEDIA] = null;
        clearActive(t);
      }
    }
    for (const t of wanted) {
      t[TRACK_MEDIA] = el;
      if (t[TRACK_ELEMENT]) t[TRACK_OWNER] = list;
    }
    syncIndices(list, wanted, list[LIST_TRACKS].length);
    list[LIST_TRACKS] = wanted;
    for (const t of fresh) queueTask(() => list.dispatchEvent(new TrackEvent("addtrack", { track: t })));
    if (fresh.length) queueTask(() => selectTracks(el));
    for (const t of fresh) processTrack(t[TRACK_ELEMENT]);
    return list;
  }
  // Whether a track comes from a track element with the default attribute.
  const isDefaultTrack = t => !!t[TRACK_ELEMENT] && N.hasAttr(t[TRACK_ELEMENT][ID], "default");
  // Automatic selection: the first disabled default track of each group is
  // shown unless one of the group shows already; default metadata tracks
  // become hidden.
  function selectTracks(el) {
    const tracks = syncTracks(el)[LIST_TRACKS];
    for (const kinds of [["subtitles", "captions"], ["descriptions"], ["chapters"]]) {
      const group = tracks.filter(t => kinds.includes(t.kind));
      if (group.some(t => t[TRACK_MODE] === "showing")) continue;
      const pick = group.find(t => isDefaultTrack(t) && t[TRACK_MODE] === "disabled");
      if (pick) setMode(pick, "showing");
    }
    for (const t of tracks) {
      if (t.kind === "metadata" && isDefaultTrack(t) && t[TRACK_MODE] === "disabled") {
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
    const tracks = text.list[LIST_TRACKS].filter(t => t[TRACK_MODE] !== "disabled");
    const order = new SafeMap();
    const current = [], other = [], missed = [];
    tracks.forEach((t, ti) => t[TRACK_CUES].forEach((c, ci) => {
      order.set(c, ti * 4294967296 + ci);
      if (c[CUE_START] <= now && c[CUE_END] > now) current.push(c);
      else {
        other.push(c);
        if (monotonic && c[CUE_START] >= last && c[CUE_END] <= now) missed.push(c);
      }
    }));
    if (current.every(c => c[CUE_ACTIVE]) && !other.some(c => c[CUE_ACTIVE]) && missed.length === 0) return;
    if (monotonic && get.pause && other.some(c => c[CUE_PAUSE] && (c[CUE_ACTIVE] || missed.includes(c)))) {
      ReflectApply(get.pause, el, []);
    }
    const events = [];
    for (const c of missed) events.push([c[CUE_START], "enter", c], [Math.max(c[CUE_START], c[CUE_END]), "exit", c]);
    for (const c of other) if (c[CUE_ACTIVE]) events.push([Math.max(c[CUE_START], c[CUE_END]), "exit", c]);
    for (const c of current) if (!c[CUE_ACTIVE]) events.push([c[CUE_START], "enter", c]);
    events.sort((a, b) => a[0] - b[0] || order.get(a[2]) - order.get(b[2]) ||
      (a[1] === b[1] ? 0 : a[1] === "enter" ? -1 : 1));
    for (const [, type, cue] of events) queueTask(() => fire(cue, type));
    const affected = tracks.filter(t => events.some(e => e[2][TRACK_OF] === t));
    for (const t of affected) {
      queueTask(() => {
        fire(t, "cuechange");
        if (t[TRACK_ELEMENT]) fire(t[TRACK_ELEMENT], "cuechange");
      });
    }
    for (const c of other) c[CUE_ACTIVE] = false;
    for (const c of current) c[CUE_ACTIVE] = true;
    for (const t of tracks) {
      t[ACTIVE_CUES][LIST_CUES] = t[TRACK_CUES].filter(c => c[CUE_ACTIVE]);
      syncCues(t[ACTIVE_CUES]);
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
      if (text.list[LIST_TRACKS].length && !ReflectApply(playback(el).seeking, el, [])) timeMarchesOn(el, false);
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
    for (const t of text.list[LIST_TRACKS]) clearActive(t);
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
