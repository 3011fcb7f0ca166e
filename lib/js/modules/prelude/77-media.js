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
      Object.defineProperty(el, MEDIA_STATE, { value: { paused: true, time: 0, volume: 1, muted: false, rate: 1 } });
    }
    return el[MEDIA_STATE];
  }
  const EMPTY_RANGES = { length: 0, start() { return 0; }, end() { return 0; } };
  const MEDIA_CONSTANTS = {
    NETWORK_EMPTY: 0, NETWORK_IDLE: 1, NETWORK_LOADING: 2, NETWORK_NO_SOURCE: 3,
    HAVE_NOTHING: 0, HAVE_METADATA: 1, HAVE_CURRENT_DATA: 2, HAVE_FUTURE_DATA: 3, HAVE_ENOUGH_DATA: 4,
  };
  for (const target of [HTMLMediaElement, HTMLMediaElement.prototype]) {
    for (const [k, v] of Object.entries(MEDIA_CONSTANTS)) Object.defineProperty(target, k, { value: v, enumerable: true });
  }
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
  for (const target of [HTMLTrackElement, HTMLTrackElement.prototype]) {
    for (const [k, v] of Object.entries({ NONE: 0, LOADING: 1, LOADED: 2, ERROR: 3 })) {
      Object.defineProperty(target, k, { value: v, enumerable: true });
    }
  }
  defProps(HTMLTrackElement.prototype, {
    get kind() {
      const v = N.attr(this[ID], "kind");
      if (v === undefined) return "subtitles";
      const lower = lowerAscii(v);
      return TRACK_KINDS.includes(lower) ? lower : "metadata";
    },
    set kind(v) { setAttr(this[ID], "kind", String(v)); },
    get readyState() { return 0; },
  });
