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
  const MEDIA_STATE = Symbol("larkspan.media");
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
  // Tracks come from track elements and addTextTrack only; cues are kept
  // sorted but never become active.
  const TRACK_STATE = Symbol("larkspan.track");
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
      defineProp(this, "_c", { value: cues });
    }
    get length() { return this._c.length; }
    getCueById(id) {
      id = String(id);
      return id === "" ? null : this._c.find(c => c.id === id) || null;
    }
    [Symbol.iterator]() { return this._c[Symbol.iterator](); }
    get [Symbol.toStringTag]() { return "TextTrackCueList"; }
  }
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
  function cueOrder(a, b) { return a.startTime - b.startTime || b.endTime - a.endTime; }
  class TextTrackCue extends EventTarget {
    constructor() {
      super();
      Object.assign(this, { id: "", startTime: 0, endTime: 0, pauseOnExit: false });
      defineProp(this, "_track", { value: null, writable: true });
    }
    get track() { return this._track; }
  }
  defineHandlers(TextTrackCue.prototype, ["enter", "exit"]);
  class VTTCue extends TextTrackCue {
    constructor(start, end, text) {
      if (arguments.length < 3) {
        throw new TypeError(`Failed to construct 'VTTCue': 3 arguments required, but only ${arguments.length} present.`);
      }
      super();
      Object.assign(this, { startTime: Number(start), endTime: Number(end), text: String(text), region: null,
        vertical: "", snapToLines: true, line: "auto", lineAlign: "start", position: "auto", positionAlign: "auto",
        size: 100, align: "center" });
    }
    getCueAsHTML() {
      const f = G.document.createDocumentFragment();
      f.appendChild(G.document.createTextNode(this.text));
      return f;
    }
  }
  class TextTrack extends EventTarget {
    constructor(tok, kind, label, language, list, el) {
      if (tok !== TRACK_STATE) illegal();
      super();
      const cues = [];
      for (const [k, v] of Object.entries({ kind, label, language, id: "", inBandMetadataTrackDispatchType: "",
        _cues: cues, _cuesList: new TextTrackCueList(TRACK_STATE, cues) })) {
        defineProp(this, k, { value: v, enumerable: false });
      }
      defineProp(this, "_mode", { value: "hidden", writable: true });
      defineProp(this, "_list", { value: list, writable: true });
      defineProp(this, "_el", { value: el });
    }
    get mode() { return this._mode; }
    set mode(v) {
      v = String(v);
      if (!["disabled", "hidden", "showing"].includes(v) || v === this._mode) return;
      this._mode = v;
      const list = this._list;
      if (list) addTimer(() => list.dispatchEvent(new Event("change")), 0, [], false);
      if (v !== "disabled" && this._el) loadTrack(this._el);
    }
    get cues() { return this._mode === "disabled" ? null : this._cuesList; }
    get activeCues() { return this._mode === "disabled" ? null : new TextTrackCueList(TRACK_STATE, []); }
    addCue(cue) {
      if (cue._track) cue._track.removeCue(cue);
      cue._track = this;
      this._cues.push(cue);
      const sorted = this._cues.slice().sort(cueOrder);
      this._cues.splice(0, this._cues.length, ...sorted);
    }
    removeCue(cue) {
      const i = this._cues.indexOf(cue);
      if (i < 0) {
        throw domErr("NotFoundError",
          "Failed to execute 'removeCue' on 'TextTrack': The specified cue is not listed in the TextTrack's list of cues.");
      }
      this._cues.splice(i, 1);
      cue._track = null;
    }
    get [Symbol.toStringTag]() { return "TextTrack"; }
  }
  defineHandlers(TextTrack.prototype, ["cuechange"]);

  function trackOf(el) {
    if (!el[TRACK_STATE]) {
      const track = new TextTrack(TRACK_STATE, el.kind, el.label, el.srclang, null, el);
      defineProp(el, TRACK_STATE, { value: { track, ready: 0 } });
      if (N.hasAttr(el[ID], "default")) {
        track._mode = track.kind === "metadata" ? "hidden" : "showing";
        addTimer(() => loadTrack(el), 0, [], false);
      } else {
        track._mode = "disabled";
      }
    }
    return el[TRACK_STATE].track;
  }
  function loadTrack(el) {
    const state = el[TRACK_STATE];
    if (!state || state.ready !== 0) return;
    state.ready = 1;
    const failed = () => {
      state.ready = 3;
      el.dispatchEvent(new Event("error"));
    };
    const url = el.src;
    if (!url) return addTimer(failed, 0, [], false);
    G.fetch(url).then(r => (r.ok ? r.text() : null)).then(text => {
      const cues = text === null ? null : parseVTT(text);
      if (!cues) return failed();
      for (const cue of cues) state.track.addCue(cue);
      state.ready = 2;
      el.dispatchEvent(new Event("load"));
    }, failed);
  }
  // A WebVTT time: [hours:]mm:ss.ttt, or undefined.
  function vttTime(text) {
    const m = /^(?:(\d+):)?(\d{2}):(\d{2})\.(\d{3})$/.exec(text.trim());
    return m ? Number(m[1] || 0) * 3600 + Number(m[2]) * 60 + Number(m[3]) + Number(m[4]) / 1000 : undefined;
  }
  function parseVTT(text) {
    const lines = String(text).replace(/\r\n?/g, "\n").split("\n");
    if (!/^\uFEFF?WEBVTT([ \t]|$)/.test(lines[0])) return null;
    const cues = [];
    const blank = l => l.trim() === "";
    let i = 1;
    const skipBlock = () => { while (i < lines.length && !blank(lines[i])) i++; };
    while (i < lines.length) {
      while (i < lines.length && blank(lines[i])) i++;
      if (i >= lines.length) break;
      let id = "";
      if (!lines[i].includes("-->")) {
        id = lines[i].trim();
        i++;
        if (/^(NOTE|STYLE|REGION)(\s|$)/.test(id) || i >= lines.length || !lines[i].includes("-->")) {
          skipBlock();
          continue;
        }
      }
      const timing = lines[i++];
      const at = timing.indexOf("-->");
      const rest = timing.slice(at + 3);
      const second = rest.indexOf("-->");
      const pieces = (second < 0 ? rest : rest.slice(0, second)).trim().split(/\s+/);
      const payload = [];
      while (i < lines.length && !blank(lines[i])) payload.push(lines[i++]);
      const start = vttTime(timing.slice(0, at)), end = vttTime(pieces[0] || "");
      if (start === undefined || end === undefined) continue;
      const cue = new VTTCue(start, end, payload.join("\n"));
      cue.id = id;
      for (const piece of pieces.slice(1)) {
        const colon = piece.indexOf(":");
        if (colon < 0) continue;
        const name = piece.slice(0, colon), value = piece.slice(colon + 1);
        if (name === "align" || name === "vertical") cue[name] = value;
        else if (name === "line") cue.line = value.endsWith("%") ? parseFloat(value) : Number(value);
        else if (name === "position" || name === "size") cue[name] = parseFloat(value);
      }
      cues.push(cue);
    }
    return cues;
  }
  // The element's track list: track children in order, then added tracks.
  function syncTracks(el) {
    const state = mediaState(el);
    if (!state.text) state.text = { list: new TextTrackList(TRACK_STATE), added: [] };
    const { list, added } = state.text;
    const wanted = Array.from(el.children).filter(c => c.localName === "track").map(trackOf).concat(added);
    if (wanted.length === list._t.length && wanted.every((t, k) => t === list._t[k])) return list;
    for (const t of wanted) if (t._el) t._list = list;
    for (let k = wanted.length; k < list._t.length; k++) delete list[k];
    wanted.forEach((t, k) => defineProp(list, k, { value: t, enumerable: true, configurable: true }));
    list._t = wanted;
    return list;
  }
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
      mediaState(this).text.added.push(track);
      syncTracks(this);
      addTimer(() => list.dispatchEvent(new TrackEvent("addtrack", { track })), 0, [], false);
      addTimer(() => list.dispatchEvent(new Event("change")), 0, [], false);
      return track;
    },
  });
  for (const [name, C] of Object.entries({ TrackEvent, TextTrackList, TextTrackCueList, TextTrackCue, VTTCue,
    TextTrack })) {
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
