// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- canvas elements, the 2D context and ImageData ----
  // A canvas gets its 2D context from a native surface (cvNew) and its WebGL
  // context from the WebGL module (setWebGL). Pixels, drawing state and paths
  // live behind the context's handle; the script side keeps the gradient and
  // pattern objects last assigned as paints, the script-only properties and
  // Path2D command lists.
  const HTMLCanvasElement = registerHTML("HTMLCanvasElement", class extends HTMLElement {}, "canvas");
  const CTX_TOKEN = PrivateSymbol("canvas");
  const OFFSCREEN = PrivateSymbol("offscreen");
  // The internal slots of the contexts, paths, paints and bitmaps. A 2D
  // context: its surface handle, and a record of what the script keeps
  // (a slot read is a computed read, dearer than a named one, so a member
  // reads the record once): its canvas, the gradient or pattern last set
  // as each paint (fs, ss; which the natives read too) with the version
  // of it the surface has (fsv, ssv; -1: none yet), the stack of what
  // save() keeps here, the smoothing quality, the filter and the text
  // properties kept here.
  const HANDLE = PrivateSymbol("canvas.handle"), STATE = PrivateSymbol("canvas.state");
  // A Path2D's command list, and what the natives made of it.
  const COMMANDS = PrivateSymbol("path.commands"), PATH_CACHE = PrivateSymbol("path.cache");
  // A paint's record: a gradient's kind, geometry and stops, a pattern's
  // image, repetition and matrix, and the version of either (v), counted
  // up by each change.
  const PAINT = PrivateSymbol("canvas.paint");
  // An ImageBitmap's image id, size and ownership.
  const BITMAP = PrivateSymbol("bitmap");
  // An OffscreenCanvas's size and 2D context.
  const OFFSCREEN_WIDTH = PrivateSymbol("offscreen.width"), OFFSCREEN_HEIGHT = PrivateSymbol("offscreen.height");
  const OFFSCREEN_CONTEXT = PrivateSymbol("offscreen.context");
  N.cvKeys(HANDLE, STATE, COMMANDS, PATH_CACHE, Symbol.iterator);
  // Frees the native object of a collected script object.
  const cvReg = typeof FinalizationRegistry === "function" ? new FinalizationRegistry(id => N.cvFree(id)) : null;

  // A dimension attribute: leading white space, a + sign and digits; the
  // default when it does not begin so or the number is past 2147483647.
  function canvasDim(el, name, def) {
    const v = N.attr(el[ID], name);
    if (v === undefined) return def;
    const m = /^[\t\n\f\r ]*\+?([0-9]+)/.exec(v);
    const n = m ? Number(m[1]) : def;
    return n <= 2147483647 ? n : def;
  }
  // Setting a dimension: the value as an unsigned 32-bit integer, or the
  // default when that is past 2147483647 (as for -1).
  function setCanvasDim(el, name, v, def) {
    const n = v >>> 0;
    setAttr(el[ID], name, String(n <= 2147483647 ? n : def));
  }
  // The surface handles of canvas elements by element id, freed with the id.
  const canvasHandles = new SafeMap();
  const CTX_SLOT = PrivateSymbol("context");
  // The element's 2D context, made on first use and held by the element.
  function canvasCtx(el) {
    const id = el[ID];
    if (CANVAS_CTX.has(id)) return CANVAS_CTX.get(id);
    const h = N.cvNew(id, el.width, el.height);
    const ctx = new CanvasRenderingContext2D(CTX_TOKEN, h, el);
    defineProp(el, CTX_SLOT, { value: ctx });
    CANVAS_CTX.set(id, ctx);
    canvasHandles.set(id, h);
    return ctx;
  }
  function hasWebGL(id) { return !!(webglHook && webglHook.has(id)); }
  // The PNG data URL of the canvas: its WebGL drawing buffer, its 2D surface,
  // or, for a canvas without a context, the blank canvas of its size; a canvas
  // of no size gives "data:,". No context is made here, so a later
  // getContext may still choose WebGL.
  function canvasPngUrl(el) {
    if (hasWebGL(el[ID])) return webglHook.png(el[ID]);
    const ctx = CANVAS_CTX.get(el[ID]);
    try {
      return ctx ? N.cvPngUrl(ctx[HANDLE]) : N.cvBlankPngUrl(el.width, el.height);
    } catch (e) { rethrow(e); }
  }
  function pngBytes(url) {
    const prefix = "data:image/png;base64,";
    return url.startsWith(prefix) ? Uint8Array.from(atob(url.slice(prefix.length)), c => c.charCodeAt(0))
      : new Uint8Array(0);
  }
  function canvasPngBytes(el) {
    const ctx = CANVAS_CTX.get(el[ID]);
    if (hasWebGL(el[ID]) || !ctx) return pngBytes(canvasPngUrl(el));
    try { return N.cvPng(ctx[HANDLE]); } catch (e) { rethrow(e); }
  }

  defProps(HTMLCanvasElement.prototype, {
    get width() { return canvasDim(this, "width", 300); },
    set width(v) { setCanvasDim(this, "width", v, 300); },
    get height() { return canvasDim(this, "height", 150); },
    set height(v) { setCanvasDim(this, "height", v, 150); },
    getContext(type, attributes) {
      if (arguments.length < 1) {
        throw new TypeError("Failed to execute 'getContext' on 'HTMLCanvasElement': 1 argument required, but only 0 " +
          "present.");
      }
      type = String(type);
      const id = this[ID];
      if (type === "2d") return hasWebGL(id) ? null : canvasCtx(this);
      if (type === "webgl2" || type === "webgl" || type === "experimental-webgl") {
        if (CANVAS_CTX.has(id)) return null;
        if (!webglHook) setUpModule("webgl.js");
        if (!webglHook) return null;
        return webglHook.get(this, type === "webgl2" ? "webgl2" : "webgl", attributes);
      }
      return null;
    },
    toDataURL() { return canvasPngUrl(this); },
    toBlob(callback) {
      if (typeof callback !== "function") {
        throw new TypeError("Failed to execute 'toBlob': The callback provided as parameter 1 is not a function.");
      }
      const blob = this.width && this.height ? new Blob([canvasPngBytes(this)], { type: "image/png" }) : null;
      addTimer(() => callback(blob), 0, [], false);
    },
    captureStream() { return null; },
    transferControlToOffscreen() { throw domErr("NotSupportedError"); },
  });
  canvasResizeHook = function (id) {
    if (hasWebGL(id)) webglHook.resize(id);
    const ctx = CANVAS_CTX.get(id);
    if (ctx) {
      resetScriptState(ctx);
      const owner = ctx[STATE].canvas;
      N.cvSize(ctx[HANDLE], owner.width, owner.height);
    }
  };
  // Canvas elements that are gone (a list of ids) take their surfaces with them.
  canvasGoneHook = function (ids) {
    if (canvasHandles.size === 0) return;
    for (let k = 0; k < ids.length; k++) {
      const h = canvasHandles.get(ids[k]);
      if (h === undefined) continue;
      canvasHandles.delete(ids[k]);
      N.cvFree(h);
    }
  };

  // ---- paints, paths and the 2D context ----
  // The first `count` arguments as finite numbers.
  function finiteArgs(name, args, count) {
    const out = [];
    for (let i = 0; i < count; i++) {
      const n = Number(args[i]);
      if (!Number.isFinite(n)) {
        throw new TypeError(`Failed to execute '${name}': The provided double value is non-finite.`);
      }
      out[i] = n;
    }
    return out;
  }
  class CanvasGradient {
    constructor(token, kind, geometry) {
      if (token !== CTX_TOKEN) illegal();
      defineProp(this, PAINT, { value: { kind, geometry, stops: [], v: 0 } });
    }
    addColorStop(offset, color) {
      if (arguments.length < 2) {
        throw new TypeError("Failed to execute 'addColorStop' on 'CanvasGradient': 2 arguments required, but only " +
          `${arguments.length} present.`);
      }
      offset = Number(offset);
      if (!Number.isFinite(offset)) {
        throw new TypeError("Failed to execute 'addColorStop' on 'CanvasGradient': The provided double value is non-finite.");
      }
      if (!(offset >= 0 && offset <= 1)) {
        throw domErr("IndexSizeError", `The provided value (${offset}) is outside the range (0.0, 1.0).`);
      }
      color = String(color);
      const c = N.cvParseColor(color);
      if (!c) throw domErr("SyntaxError", `The value provided ('${color}') could not be parsed as a color.`);
      const paint = this[PAINT];
      paint.stops.push(offset, c[0], c[1], c[2], c[3]);
      paint.v++;
    }
  }
  // Pages make a gradient for each shape they fill, so each is made like a
  // kept first one (its layout, made once), and by the constructor only when
  // that cannot be done.
  let gradientModel = null;
  function newGradient(kind, geometry) {
    if (gradientModel === null) gradientModel = new CanvasGradient(CTX_TOKEN, kind, geometry);
    const made = N.newLike(gradientModel, [{ kind, geometry, stops: [], v: 0 }]);
    return made !== undefined ? made : new CanvasGradient(CTX_TOKEN, kind, geometry);
  }
  class CanvasPattern {
    constructor(token, img, rep, owned) {
      if (token !== CTX_TOKEN) illegal();
      defineProp(this, PAINT, { value: { img, rep, m: [1, 0, 0, 1, 0, 0], v: 0 } });
      if (owned && cvReg) cvReg.register(this, img);
    }
    setTransform(m) {
      const paint = this[PAINT];
      paint.m = toMatrix(m);
      paint.v++;
    }
  }
  // TextMetrics: the twelve numbers as enumerable read-only own properties.
  // A page wrapping text measures word after word, so measureText makes
  // each one like a kept first one (its layout, made once), and defines
  // them one by one only when that cannot be done.
  const METRIC_NAMES = ["width", "actualBoundingBoxLeft", "actualBoundingBoxRight", "actualBoundingBoxAscent",
    "actualBoundingBoxDescent", "fontBoundingBoxAscent", "fontBoundingBoxDescent", "emHeightAscent",
    "emHeightDescent", "hangingBaseline", "alphabeticBaseline", "ideographicBaseline"];
  const metricDescriptor = { value: 0, enumerable: true };
  class TextMetrics {
    constructor(token, values) {
      if (token !== CTX_TOKEN) illegal();
      for (let i = 0; i < METRIC_NAMES.length; i++) {
        metricDescriptor.value = values && i < values.length ? values[i] : 0;
        defineProp(this, METRIC_NAMES[i], metricDescriptor);
      }
      metricDescriptor.value = 0;
    }
  }
  let metricsModel = null;
  function newMetrics(values) {
    if (values.length === METRIC_NAMES.length) {
      if (metricsModel === null) metricsModel = new TextMetrics(CTX_TOKEN, values);
      const made = N.newLike(metricsModel, values);
      if (made !== undefined) return made;
    }
    return new TextMetrics(CTX_TOKEN, values);
  }
  // A matrix given as a DOMMatrixInit (or a DOMMatrix) as six numbers.
  function toMatrix(m) {
    if (m === null || m === undefined) return [1, 0, 0, 1, 0, 0];
    const d = DOMMatrixReadOnly.fromMatrix(m);
    return [d.a, d.b, d.c, d.d, d.e, d.f];
  }
  function radiiList(radii) {
    let list;
    if (radii === undefined) list = [0];
    else if (radii !== null && typeof radii === "object" && typeof radii[Symbol.iterator] === "function") {
      list = Array.from(radii);
    } else list = [radii];
    if (list.length < 1 || list.length > 4) {
      throw new RangeError(`${list.length} radii provided. Between one and four radii are necessary.`);
    }
    const out = [list.length];
    for (const r of list) {
      let x, y;
      if (r !== null && typeof r === "object") { x = Number(r.x || 0); y = Number(r.y || 0); }
      else { x = Number(r); y = x; }
      if (x < 0 || y < 0) throw new RangeError("Radius value is negative.");
      out.push(x, y);
    }
    return out;
  }
  function checkErr(answer, what) {
    if (answer === -1) throw domErr("IndexSizeError", `The radius provided to ${what} is negative.`);
    if (answer === -2) throw new RangeError(`Invalid radii for ${what}.`);
  }
  // Path calls with an infinite or NaN argument are ignored, before any check.
  function allFinite(n) {
    for (const v of n) if (!Number.isFinite(v)) return false;
    return true;
  }
  function negRadius(r, what) {
    if (r < 0) throw domErr("IndexSizeError", `The radius provided to ${what} is negative.`);
  }
  // The path methods of the context and of Path2D: each appends its code
  // and numbers through `append`.
  const pathMethods = append => ({
    moveTo(x, y) { append(this, 11, [+x, +y]); },
    lineTo(x, y) { append(this, 12, [+x, +y]); },
    bezierCurveTo(a, b, c, d, e, f) { append(this, 13, [+a, +b, +c, +d, +e, +f]); },
    quadraticCurveTo(a, b, c, d) { append(this, 14, [+a, +b, +c, +d]); },
    arc(x, y, r, start, end, anticlockwise = false) {
      const n = [+x, +y, +r, +start, +end, anticlockwise ? 1 : 0];
      if (!allFinite(n)) return;
      negRadius(n[2], "arc");
      append(this, 15, n);
    },
    arcTo(x1, y1, x2, y2, r) {
      const n = [+x1, +y1, +x2, +y2, +r];
      if (!allFinite(n)) return;
      negRadius(n[4], "arcTo");
      append(this, 16, n);
    },
    ellipse(x, y, rx, ry, rotation, start, end, anticlockwise = false) {
      const n = [+x, +y, +rx, +ry, +rotation, +start, +end, anticlockwise ? 1 : 0];
      if (!allFinite(n)) return;
      if (n[2] < 0 || n[3] < 0) throw domErr("IndexSizeError", "The radius provided to ellipse is negative.");
      append(this, 17, n);
    },
    rect(x, y, w, h) { append(this, 18, [+x, +y, +w, +h]); },
    roundRect(x, y, w, h, radii) {
      const n = [+x, +y, +w, +h];
      append(this, 19, n.concat(radiiList(radii)));
    },
    closePath() { append(this, 20, []); },
  });

  class Path2D {
    constructor(p) {
      let list;
      if (p instanceof Path2D) list = p[COMMANDS].slice();
      else if (p !== undefined && p !== null) list = N.cvSvg(String(p));
      else list = [];
      defineProp(this, COMMANDS, { value: list });
      // What the natives last made of the list, kept by them.
      defineProp(this, PATH_CACHE, { value: null, writable: true });
    }
    addPath(p, m) {
      if (!(p instanceof Path2D)) {
        throw new TypeError("Failed to execute 'addPath' on 'Path2D': parameter 1 is not of type 'Path2D'.");
      }
      const matrix = toMatrix(m), list = p[COMMANDS].slice(), to = this[COMMANDS];
      to.push(100, ...matrix);
      for (const n of list) to.push(n);
      to.push(101);
    }
  }
  defProps(Path2D.prototype, pathMethods((path, code, numbers) => {
    const list = path[COMMANDS];
    list.push(code);
    for (const n of numbers) list.push(n);
  }));

  // A fill rule: a value converted to a string, as an enum's is, that names one.
  function cvRule(r) {
    if (r === undefined) return 0;
    const name = typeof r === "string" ? r : `${r}`;
    if (name === "nonzero") return 0;
    if (name === "evenodd") return 1;
    throw new TypeError(`The provided value '${name}' is not a valid enum value of type CanvasFillRule.`);
  }
  const TEXT_EXTRA = { letterSpacing: "0px", wordSpacing: "0px", fontKerning: "auto", fontStretch: "normal",
    fontVariantCaps: "normal", textRendering: "auto", lang: "inherit" };
  const TEXT_EXTRA_NAMES = Object.keys(TEXT_EXTRA);
  // The keywords each enumerated text property takes; any other value is ignored.
  const TEXT_EXTRA_KEYWORDS = {
    fontKerning: ["auto", "normal", "none"],
    fontStretch: ["ultra-condensed", "extra-condensed", "condensed", "semi-condensed", "normal", "semi-expanded",
      "expanded", "extra-expanded", "ultra-expanded"],
    fontVariantCaps: ["normal", "small-caps", "all-small-caps", "petite-caps", "all-petite-caps", "unicase",
      "titling-caps"],
    textRendering: ["auto", "optimizeSpeed", "optimizeLegibility", "geometricPrecision"],
  };
  const SPACING_LENGTH = /^([+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)(px|em|rem|ex|rex|ch|rch|ic|cap|lh|rlh|pt|pc|in|cm|mm|q|vw|vh|vi|vb|vmin|vmax)$/i;
  // What a text property stores for the text given, or null when it refuses
  // it: a keyword of its list, a length with a unit (its number to six
  // significant digits, its unit in lower case), or for lang any text.
  function textExtraValue(name, text) {
    const keywords = TEXT_EXTRA_KEYWORDS[name];
    if (keywords) return keywords.includes(text) ? text : null;
    if (name !== "letterSpacing" && name !== "wordSpacing") return text;
    const m = SPACING_LENGTH.exec(text);
    if (!m) return null;
    const n = Number(Number(m[1]).toPrecision(6));
    if (!Number.isFinite(n)) return null;
    return String(n === 0 ? 0 : n) + m[2].toLowerCase();
  }
  function resetScriptState(ctx) {
    const s = ctx[STATE];
    s.fs = s.ss = null;
    s.fsv = s.ssv = -1;
    s.stack = [];
    s.quality = "low";
    s.filter = "none";
    s.extra = {};
  }
  // Sends the remembered gradient or pattern paints whose version changed.
  // Colours are already the context's own: only gradients and patterns,
  // which may have changed since, are handed over again.
  function syncPaints(ctx) {
    const s = ctx[STATE];
    if (s === undefined) return;  // no context: the call that follows refuses it
    if (s.fs) syncPaint(ctx, s, 0, s.fs);
    if (s.ss) syncPaint(ctx, s, 1, s.ss);
  }
  function syncPaint(ctx, s, target, obj) {
    const paint = obj[PAINT];
    if (paint.v === (target ? s.ssv : s.fsv)) return;
    if (target) s.ssv = paint.v; else s.fsv = paint.v;
    if (obj instanceof CanvasGradient) N.cvGrad(ctx[HANDLE], target, paint.kind, paint.geometry, paint.stops);
    else N.cvPat(ctx[HANDLE], target, paint.img, paint.rep, paint.m);
  }
  function setPaint(ctx, target, v) {
    const s = ctx[STATE];
    if (v instanceof CanvasGradient || v instanceof CanvasPattern) {
      if (target) { s.ss = v; s.ssv = -1; } else { s.fs = v; s.fsv = -1; }
      syncPaints(ctx);
    } else if (N.cvStr(ctx[HANDLE], target, String(v))) {
      if (target) s.ss = null; else s.fs = null;
    }
  }

  // The image element class, taken now: a worker's global scope has none,
  // and its createImageBitmap and drawImage still test sources against it.
  const ImageElement = G.HTMLImageElement;
  const isImageElement = x => typeof ImageElement === "function" && x instanceof ImageElement;
  // An image source as [kind, id, width, height] (kind 0 a canvas handle,
  // kind 1 an image id), or null when it has nothing to draw; a fifth entry
  // true when the image was made for the caller, who frees it. A source of
  // another realm of this origin (a same-origin frame's) is copied from
  // there, unless `ownOnly`.
  function imgSrc(source, forPattern, ownOnly) {
    if (source instanceof HTMLCanvasElement || (source && source[OFFSCREEN] === true)) {
      if (!source.width || !source.height) {
        throw domErr("InvalidStateError", "The image argument is a canvas element with a width or height of 0.");
      }
      const glKey = source instanceof HTMLCanvasElement ? source[ID] : source;
      if (hasWebGL(glKey)) {
        const snap = webglHook.snapshot ? webglHook.snapshot(glKey) : -1;
        if (snap < 0) return null;
        addTimer(() => N.cvFree(snap), 0, [], false);
        return [1, snap, source.width, source.height];
      }
      const ctx = source instanceof HTMLCanvasElement ? CANVAS_CTX.get(source[ID]) : source[OFFSCREEN_CONTEXT];
      if (ctx) return [0, ctx[HANDLE], source.width, source.height];
      // A canvas without a context is transparent black of its size.
      const blank = N.cvImgData(new Uint8Array(source.width * source.height * 4), source.width, source.height);
      if (blank < 0) return null;
      addTimer(() => N.cvFree(blank), 0, [], false);
      return [1, blank, source.width, source.height];
    }
    const Bitmap = G.ImageBitmap;
    if (typeof Bitmap === "function" && source instanceof Bitmap) {
      const b = bitmapOf(source);
      if (b.img < 0) throw domErr("InvalidStateError", "The image source is detached.");
      return [1, b.img, b.w, b.h];
    }
    if (isImageElement(source)) {
      const url = source.currentSrc || source.src;
      if (!url) return null;
      // An image the page asked for with CORS stays readable when its server allowed it.
      const id = N.cvImgUrl(url, N.hasAttr(source[ID], "crossorigin"));
      if (id < 0) return null;
      const size = N.cvImgSize(id);
      return [1, id, size[0], size[1]];
    }
    if (typeof G.SVGImageElement === "function" && source instanceof G.SVGImageElement) {
      // The picture it loaded last; nothing to draw before that.
      const url = source[IMG_FIRED];
      const id = url ? N.cvImgUrl(url, N.hasAttr(source[ID], "crossorigin")) : -1;
      if (id < 0) return null;
      const size = N.cvImgSize(id);
      return [1, id, size[0], size[1]];
    }
    if (forPattern && source instanceof ImageData) {
      const id = N.cvImgData(new Uint8Array(source.data.buffer, source.data.byteOffset, source.data.length),
        source.width, source.height);
      return id < 0 ? null : [1, id, source.width, source.height, true];
    }
    if (!ownOnly && source !== null && typeof source === "object" && source[ID] === undefined &&
        typeof N.cvForeign === "function") {
      const copy = N.cvForeign(source);
      if (Array.isArray(copy)) {
        if (forPattern) return copy.concat(true);
        addTimer(() => N.cvFree(copy[1]), 0, [], false);
        return copy;
      }
      if (copy === null) return null;
      if (copy !== undefined) throw copy;
    }
    const tag = source && typeof source === "object" ? source.tagName : undefined;
    if (tag === "VIDEO" && hooks.mediaSnap) {
      // The current frame: a pattern keeps it, a drawing or a copy frees it
      // once the task is over.
      const snap = hooks.mediaSnap(source);
      if (!snap) return null;
      if (forPattern) return snap.concat(true);
      addTimer(() => N.cvFree(snap[1]), 0, [], false);
      return snap;
    }
    if (tag === "VIDEO" || tag === "image" || (typeof G.HTMLMediaElement === "function" &&
        source instanceof G.HTMLMediaElement)) return null;
    throw new TypeError("Failed to execute 'drawImage': The provided value is not of type '(CSSImageValue or " +
      "HTMLCanvasElement or HTMLImageElement or HTMLVideoElement or ImageBitmap or OffscreenCanvas or " +
      "SVGImageElement or VideoFrame)'.");
  }

  // Another realm of this origin draws one of this realm's sources: its
  // picture here, undefined when it is none of them.
  hooks.canvasSource = source => {
    try {
      return imgSrc(source, false, true);
    } catch (e) {
      return e instanceof TypeError ? undefined : e;
    }
  };

  class CanvasRenderingContext2D {
    constructor(token, handle, owner) {
      if (token !== CTX_TOKEN) illegal();
      defineProp(this, HANDLE, { value: handle });
      defineProp(this, STATE, { value: { canvas: owner, fs: null, ss: null, fsv: -1, ssv: -1, stack: [],
        quality: "low", filter: "none", extra: {} } });
    }
  }
  const ctxProto = CanvasRenderingContext2D.prototype;
  defProps(ctxProto, pathMethods((ctx, code, numbers) => {
    checkErr(N.cvOp(ctx[HANDLE], code, ...numbers), "the path");
  }));
  defProps(ctxProto, {
    get canvas() { return this[STATE].canvas; },
    get fillStyle() { return this[STATE].fs || N.cvGetStr(this[HANDLE], 0); },
    set fillStyle(v) { setPaint(this, 0, v); },
    get strokeStyle() { return this[STATE].ss || N.cvGetStr(this[HANDLE], 1); },
    set strokeStyle(v) { setPaint(this, 1, v); },
    getContextAttributes() {
      return { alpha: true, colorSpace: "srgb", desynchronized: false, willReadFrequently: false };
    },
    isContextLost() { return false; },
    save() {
      const s = this[STATE];
      s.stack.push([s.fs, s.ss, s.quality, s.filter, s.extra]);
      N.cvOp(this[HANDLE], 0);
    },
    restore() {
      const s = this[STATE];
      if (s.stack.length) {
        // Read by index: the saved array is the prelude's own, and taking it
        // apart needs no iterator.
        const saved = s.stack.pop();
        s.fs = saved[0], s.ss = saved[1], s.quality = saved[2], s.filter = saved[3], s.extra = saved[4];
        s.fsv = s.ssv = -1;
      }
      N.cvOp(this[HANDLE], 1);
    },
    reset() {
      resetScriptState(this);
      N.cvOp(this[HANDLE], 2);
    },
    setTransform(a, b, c, d, e, f) {
      const n = arguments.length;
      if ((n === 1 && a !== undefined && a !== null && typeof a !== "object") || (n > 1 && n < 6)) {
        throw new TypeError("Failed to execute 'setTransform' on 'CanvasRenderingContext2D': parameter 1 is not of " +
          "type 'DOMMatrix2DInit'.");
      }
      const m = n <= 1 ? toMatrix(a) : [+a, +b, +c, +d, +e, +f];
      N.cvOp(this[HANDLE], 3, ...m);
    },
    transform(a, b, c, d, e, f) { N.cvOp(this[HANDLE], 4, +a, +b, +c, +d, +e, +f); },
    translate(x, y) { N.cvOp(this[HANDLE], 5, +x, +y); },
    rotate(angle) { N.cvOp(this[HANDLE], 6, +angle); },
    scale(x, y) { N.cvOp(this[HANDLE], 7, +x, +y); },
    resetTransform() { N.cvOp(this[HANDLE], 8); },
    getTransform() { return new DOMMatrix(N.cvMatrix(this[HANDLE])); },
    beginPath() { N.cvOp(this[HANDLE], 10); },
    fill(path, rule) {
      syncPaints(this);
      if (path instanceof Path2D) N.cvPath(this[HANDLE], 0, path[COMMANDS], cvRule(rule));
      else N.cvOp(this[HANDLE], 21, cvRule(path));
    },
    stroke(path) {
      syncPaints(this);
      if (path instanceof Path2D) N.cvPath(this[HANDLE], 1, path[COMMANDS], 0);
      else N.cvOp(this[HANDLE], 22);
    },
    clip(path, rule) {
      if (path instanceof Path2D) N.cvPath(this[HANDLE], 2, path[COMMANDS], cvRule(rule));
      else N.cvOp(this[HANDLE], 23, cvRule(path));
    },
    isPointInPath(a, b, c, d) {
      if (a instanceof Path2D) return N.cvPath(this[HANDLE], 3, a[COMMANDS], cvRule(d), +b, +c);
      return N.cvOp(this[HANDLE], 27, +a, +b, cvRule(c)) === 1;
    },
    isPointInStroke(a, b, c) {
      if (a instanceof Path2D) return N.cvPath(this[HANDLE], 4, a[COMMANDS], 0, +b, +c);
      return N.cvOp(this[HANDLE], 28, +a, +b) === 1;
    },
    fillRect(x, y, w, h) { syncPaints(this); N.cvOp(this[HANDLE], 24, +x, +y, +w, +h); },
    strokeRect(x, y, w, h) { syncPaints(this); N.cvOp(this[HANDLE], 25, +x, +y, +w, +h); },
    clearRect(x, y, w, h) { N.cvOp(this[HANDLE], 26, +x, +y, +w, +h); },
    drawFocusIfNeeded() {},
    scrollPathIntoView() {},
    createLinearGradient(...a) {
      return newGradient(0, finiteArgs("createLinearGradient", a, 4));
    },
    createRadialGradient(...a) {
      const n = finiteArgs("createRadialGradient", a, 6);
      if (n[2] < 0 || n[5] < 0) throw domErr("IndexSizeError", `The ${n[2] < 0 ? "r0" : "r1"} provided is less than 0.`);
      return newGradient(1, n);
    },
    createConicGradient(...a) {
      return newGradient(2, finiteArgs("createConicGradient", a, 3));
    },
    createPattern(image, repetition) {
      const rep = repetition === null ? "" : String(repetition);
      if (!["", "repeat", "repeat-x", "repeat-y", "no-repeat"].includes(rep)) {
        throw domErr("SyntaxError",
          `The provided type ('${rep}') is not one of 'repeat', 'no-repeat', 'repeat-x', or 'repeat-y'.`);
      }
      const src = imgSrc(image, true);
      if (!src) return null;
      let id = src[1], owned = src[4] === true;
      if (src[0] === 0) {
        id = N.cvSnap(src[1]);
        if (id < 0) return null;
        owned = true;
      }
      return new CanvasPattern(CTX_TOKEN, id, rep, owned);
    },
    drawImage(image, ...a) {
      if (a.length !== 2 && a.length !== 4 && a.length !== 8) {
        throw new TypeError(`Failed to execute 'drawImage': Valid arities are: [3, 5, 9], but ${a.length + 1} ` +
          "arguments provided.");
      }
      const src = imgSrc(image, false);
      if (src) N.cvDraw(this[HANDLE], src[0], src[1], ...a.map(Number));
    },
    fillText(t, x, y, maxWidth) {
      syncPaints(this);
      if (maxWidth === undefined) N.cvText(this[HANDLE], false, String(t), +x, +y);
      else N.cvText(this[HANDLE], false, String(t), +x, +y, +maxWidth);
    },
    strokeText(t, x, y, maxWidth) {
      syncPaints(this);
      if (maxWidth === undefined) N.cvText(this[HANDLE], true, String(t), +x, +y);
      else N.cvText(this[HANDLE], true, String(t), +x, +y, +maxWidth);
    },
    measureText(t) { return newMetrics(N.cvMeasure(this[HANDLE], String(t))); },
    setLineDash(list) {
      // A sequence: an iterable object (its iterator method read once); a
      // string or number is not one.
      const method = list !== null && (typeof list === "object" || typeof list === "function") ?
        list[Symbol.iterator] : undefined;
      if (typeof method !== "function") {
        throw new TypeError("Failed to execute 'setLineDash' on 'CanvasRenderingContext2D': The provided value " +
          "cannot be converted to a sequence.");
      }
      N.cvDash(this[HANDLE], Array.from({ [Symbol.iterator]: () => method.call(list) }, Number));
    },
    getLineDash() { return N.cvGetDash(this[HANDLE]); },
    createImageData(a, b) {
      if (a instanceof ImageData) return new ImageData(a.width, a.height);
      if (arguments.length < 2) {
        throw new TypeError("Failed to execute 'createImageData': parameter 1 is not of type 'ImageData'.");
      }
      if (!Number.isFinite(Number(a)) || !Number.isFinite(Number(b))) {
        throw new TypeError("Failed to execute 'createImageData': The provided double value is non-finite.");
      }
      const w = Math.abs(a | 0), h = Math.abs(b | 0);
      if (w * h * 4 > MAX_IMAGE_BYTES) throw new RangeError(IMAGE_OOM);
      return new ImageData(w, h);
    },
    getImageData(sx, sy, sw, sh) {
      let bytes;
      try {
        bytes = N.cvGetImageData(this[HANDLE], sx | 0, sy | 0, sw | 0, sh | 0);
      } catch (e) { rethrow(e); }
      const data = new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length);
      return new ImageData(data, Math.abs(sw | 0), Math.abs(sh | 0));
    },
    putImageData(data, dx, dy, ...dirty) {
      if (!(data instanceof ImageData)) {
        throw new TypeError("Failed to execute 'putImageData': parameter 1 is not of type 'ImageData'.");
      }
      const pos = [dx | 0, dy | 0];
      if (dirty.length >= 4) for (let i = 0; i < 4; i++) pos.push(dirty[i] | 0);
      const d = data.data;
      N.cvPutImageData(this[HANDLE], new Uint8Array(d.buffer, d.byteOffset, d.length), data.width, data.height, pos);
    },
    get imageSmoothingQuality() { return this[STATE].quality; },
    set imageSmoothingQuality(v) {
      if (v === "low" || v === "medium" || v === "high") this[STATE].quality = v;
    },
    get filter() { return this[STATE].filter; },
    set filter(v) { this[STATE].filter = String(v); },
    get imageSmoothingEnabled() { return N.cvOp(this[HANDLE], 47) === 1; },
    set imageSmoothingEnabled(v) { N.cvOp(this[HANDLE], 37, v ? 1 : 0); },
  });
  // Calls with fewer arguments than a method needs throw, as every browser's bindings do.
  const NEEDED = { arc: 5, arcTo: 5, bezierCurveTo: 6, clearRect: 4, createImageData: 1, createLinearGradient: 4,
    createRadialGradient: 6, createConicGradient: 3, drawImage: 1, fillRect: 4, fillText: 3, getImageData: 4,
    isPointInPath: 2, isPointInStroke: 2, lineTo: 2, measureText: 1, moveTo: 2, putImageData: 3,
    quadraticCurveTo: 4, rect: 4, roundRect: 4, rotate: 1, scale: 2, strokeRect: 4, strokeText: 3, transform: 6,
    translate: 2, ellipse: 7, createPattern: 2, setLineDash: 1 };
  function guardArity(proto, names, where, Class) {
    for (const name of names) {
      const f = proto[name], need = NEEDED[name];
      if (typeof f !== "function" || !need) continue;
      defineProp(proto, name,
        { value: N.arityGuard(f, name, need, where, Class), writable: true, configurable: true, enumerable: false });
    }
  }
  guardArity(ctxProto, Object.keys(NEEDED), "CanvasRenderingContext2D", CanvasRenderingContext2D);
  guardArity(Path2D.prototype, ["arc", "arcTo", "bezierCurveTo", "lineTo", "moveTo", "quadraticCurveTo", "rect",
    "roundRect", "ellipse"], "Path2D", Path2D);
  // The rectangles, the path members, the text calls, the style setters,
  // the number and string setters, setLineDash, the hit tests and the
  // transforms answer their plain calls natively and hand every other call
  // to the members above.
  ["fillRect", "strokeRect", "clearRect"].forEach((name, kind) => {
    defineProp(ctxProto, name,
      { value: N.cvMethod(kind, ctxProto[name], ctxProto), writable: true, configurable: true, enumerable: false });
  });
  const NATIVE_PATHS_AND_TEXT = ["moveTo", "lineTo", "bezierCurveTo", "quadraticCurveTo", "rect", "arc", "ellipse", "arcTo",
    "roundRect", "fillText", "strokeText"];
  NATIVE_PATHS_AND_TEXT.forEach((name, i) => {
    defineProp(ctxProto, name,
      { value: N.cvMethod(5 + i, ctxProto[name], ctxProto), writable: true, configurable: true, enumerable: false });
  });
  ["beginPath", "closePath", "fill", "stroke"].forEach((name, i) => {
    defineProp(ctxProto, name, { value: N.cvMethod(16 + i, ctxProto[name], ctxProto, Path2D.prototype), writable: true,
      configurable: true, enumerable: false });
  });
  ["isPointInPath", "isPointInStroke"].forEach((name, i) => {
    defineProp(ctxProto, name, { value: N.cvMethod(28 + i, ctxProto[name], ctxProto, Path2D.prototype), writable: true,
      configurable: true, enumerable: false });
  });
  defineProp(ctxProto, "drawImage", {
    value: N.cvMethod(27, ctxProto.drawImage, ctxProto, CTX_SLOT, HTMLCanvasElement.prototype), writable: true,
    configurable: true, enumerable: false,
  });
  ["translate", "rotate", "scale", "transform", "setTransform", "resetTransform"].forEach((name, i) => {
    defineProp(ctxProto, name,
      { value: N.cvMethod(30 + i, ctxProto[name], ctxProto), writable: true, configurable: true, enumerable: false });
  });
  ["fillStyle", "strokeStyle"].forEach((name, i) => {
    const d = ObjectGetDescriptor(ctxProto, name);
    defineProp(ctxProto, name, { get: d.get, set: N.cvMethod(3 + i, d.set, ctxProto), configurable: d.configurable,
      enumerable: d.enumerable });
  });
  ["globalAlpha", "lineWidth", "miterLimit", "lineDashOffset", "shadowBlur", "shadowOffsetX", "shadowOffsetY"]
    .forEach((name, i) => {
      defineProp(ctxProto, name, {
        get: named(function () { return N.cvOp(this[HANDLE], 40 + i); }, "get " + name),
        set: N.cvMethod(20 + i, named(function (v) { N.cvOp(this[HANDLE], 30 + i, +v); }, "set " + name), ctxProto),
        configurable: true, enumerable: false,
      });
    });
  ["font", "textAlign", "textBaseline", "direction", "lineCap", "lineJoin", "globalCompositeOperation",
    "shadowColor"].forEach((name, i) => {
    defineProp(ctxProto, name, {
      get: named(function () { return N.cvGetStr(this[HANDLE], 2 + i); }, "get " + name),
      set: N.cvMethod(36 + i, named(function (v) { N.cvStr(this[HANDLE], 2 + i, String(v)); }, "set " + name),
        ctxProto),
      configurable: true, enumerable: false,
    });
  });
  // setLineDash of a plain array of numbers runs natively while iterating
  // such an array runs no page code: the built-ins that iteration goes
  // through, as they are now, before any page script.
  const arrayIteratorProto = Object.getPrototypeOf([][Symbol.iterator]());
  defineProp(ctxProto, "setLineDash", {
    value: N.cvMethod(44, ctxProto.setLineDash, ctxProto,
      [Array.prototype, Array.prototype[Symbol.iterator], arrayIteratorProto, arrayIteratorProto.next]),
    writable: true, configurable: true, enumerable: false,
  });
  for (const name of Object.keys(TEXT_EXTRA)) {
    defineProp(ctxProto, name, {
      get: named(function () {
        const extra = this[STATE].extra;
        return hasOwn(extra, name) ? extra[name] : TEXT_EXTRA[name];
      }, "get " + name),
      set: named(function (v) {
        const text = textExtraValue(name, String(v));
        if (text === null) return;
        // The record is replaced, not changed, so that one kept by save() stays as it was.
        const s = this[STATE], extra = {};
        for (const k of TEXT_EXTRA_NAMES) if (hasOwn(s.extra, k)) extra[k] = s.extra[k];
        extra[name] = text;
        s.extra = extra;
      }, "set " + name),
      configurable: true, enumerable: false,
    });
  }
  // Members with several forms or with optional arguments report, as
  // bindings do, the count of arguments their shortest form requires.
  const SHORTEST_FORM = [
    [ctxProto, { fill: 0, stroke: 0, clip: 0, setTransform: 0, drawFocusIfNeeded: 1, drawImage: 3 }],
    [Path2D.prototype, { addPath: 1 }], [CanvasPattern.prototype, { setTransform: 0 }],
    [HTMLCanvasElement.prototype, { getContext: 1 }]];
  for (const [proto, lengths] of SHORTEST_FORM) {
    for (const name of Object.keys(lengths)) {
      defineProp(proto[name], "length", { value: lengths[name], configurable: true });
    }
  }
  // Path2D takes an optional path; the others cannot be made by a page and
  // take no arguments it could pass.
  for (const C of [Path2D, CanvasRenderingContext2D, CanvasGradient, CanvasPattern, TextMetrics]) {
    defineProp(C, "length", { value: 0, configurable: true });
  }
  // ---- ImageBitmap ----
  // A bitmap shows an image id (-1 once closed). Bitmaps made here own an
  // image of their own (a copy, so later drawing on the source does not
  // change it), freed when the bitmap is collected or closed; a bitmap
  // rebuilt from a clone owns the image the clone made.
  class ImageBitmap {
    constructor(token, id, width, height) {
      if (token !== CTX_TOKEN) illegal();
      // pm: made premultiplied; rgba: the straight RGBA bytes of a bitmap
      // made without premultiplying from straight pixels (ImageData), from
      // which WebGL uploads keep colour under zero alpha.
      defineProp(this, BITMAP, { value: { img: id, w: width, h: height, own: false, pm: false, rgba: null } });
    }
  }
  // The state of an ImageBitmap; anything else is a TypeError.
  function bitmapOf(x) {
    const b = x !== null && typeof x === "object" ? x[BITMAP] : undefined;
    if (b === undefined) throw new TypeError("Illegal invocation");
    return b;
  }
  defProps(ImageBitmap.prototype, {
    get width() { return bitmapOf(this).w; },
    get height() { return bitmapOf(this).h; },
    close() {
      const b = bitmapOf(this);
      if (b.img < 0) return;
      if (b.own) {
        if (cvReg) cvReg.unregister(this);
        N.cvFree(b.img);
      }
      b.img = -1;
      b.w = b.h = 0;
      b.rgba = null;
    },
  });
  // A bitmap of an image id with the image's size; an owner frees the image with itself.
  function bitmap(id, own) {
    const size = N.cvImgSize(id);
    const b = new ImageBitmap(CTX_TOKEN, id, size[0] || 0, size[1] || 0);
    if (own) {
      b[BITMAP].own = true;
      if (cvReg) cvReg.register(b, id, b);
    }
    return b;
  }
  // The area (sx, sy, sw, sh) of a drawable source copied into a new image
  // through a scratch canvas, so a picture of another origin keeps its taint.
  function copyImage(kind, id, sx, sy, sw, sh) {
    const h = N.cvNew(-1, sw, sh);
    if (N.cvOp(h, 49) !== sw || N.cvOp(h, 50) !== sh) {
      N.cvFree(h);
      throw domErr("InvalidStateError", "The ImageBitmap could not be allocated.");
    }
    N.cvDraw(h, kind, id, sx, sy, sw, sh, 0, 0, sw, sh);
    const snap = N.cvSnap(h);
    N.cvFree(h);
    if (snap < 0) throw domErr("InvalidStateError", "The ImageBitmap could not be allocated.");
    return snap;
  }
  async function bitmapSource(source) {
    if (source instanceof Blob) {
      const bytes = new Uint8Array(await source.arrayBuffer());
      const id = N.imgDecode("", bytes);
      if (id < 0) throw domErr("InvalidStateError", "The source image could not be decoded.");
      const size = N.cvImgSize(id);
      return { kind: 1, id, width: size[0], height: size[1], owned: true };
    }
    if (source instanceof ImageData) {
      const d = source.data;
      const id = N.cvImgData(new Uint8Array(d.buffer, d.byteOffset, d.length), source.width, source.height);
      if (id < 0) throw domErr("InvalidStateError", "The ImageBitmap could not be allocated.");
      return { kind: 1, id, width: source.width, height: source.height, owned: true, rgba: d };
    }
    if (isImageElement(source) && !(source.currentSrc || source.src)) {
      throw domErr("InvalidStateError", "The image element has no source.");
    }
    const src = imgSrc(source, false);
    if (!src) throw domErr("InvalidStateError", "The source has no picture to copy.");
    const rgba = source instanceof ImageBitmap ? bitmapOf(source).rgba : null;
    return { kind: src[0], id: src[1], width: src[2], height: src[3], owned: false, rgba };
  }
  // The straight RGBA bytes of the area (sx, sy, sw, sh) of straight bytes
  // w x h, upside down when asked; outside the source is transparent black.
  function straightArea(data, w, h, sx, sy, sw, sh, flip) {
    const out = new Uint8ClampedArray(sw * sh * 4);
    for (let y = 0; y < sh; y++) {
      const from = sy + y;
      if (from < 0 || from >= h) continue;
      const to = flip ? sh - 1 - y : y;
      for (let x = 0; x < sw; x++) {
        const fx = sx + x;
        if (fx < 0 || fx >= w) continue;
        const a = (from * w + fx) * 4, b = (to * sw + x) * 4;
        out[b] = data[a];
        out[b + 1] = data[a + 1];
        out[b + 2] = data[a + 2];
        out[b + 3] = data[a + 3];
      }
    }
    return out;
  }
  // The options object: the last of one or five values after the source, when it is an object.
  function bitmapOptions(a) {
    if ((a.length === 1 || a.length === 5) && a[a.length - 1] !== null && typeof a[a.length - 1] === "object") {
      return a.pop();
    }
    return {};
  }
  async function createImageBitmap(source, ...a) {
    const options = bitmapOptions(a);
    if (a.length >= 4 && a[2] !== undefined) {
      if (!(a[2] | 0)) throw new RangeError("The crop rect width is 0.");
      if (!(a[3] | 0)) throw new RangeError("The crop rect height is 0.");
    }
    const s = await bitmapSource(source);
    let sx = 0, sy = 0, sw = s.width, sh = s.height;
    if (a.length >= 4 && a[2] !== undefined) {
      sx = a[0] | 0; sy = a[1] | 0; sw = a[2] | 0; sh = a[3] | 0;
      if (sw < 0) { sx += sw; sw = -sw; }
      if (sh < 0) { sy += sh; sh = -sh; }
    }
    if (!sw || !sh) throw domErr("InvalidStateError", "The source image has no width or height.");
    // A whole decoded picture is the bitmap's own, and a whole 2D canvas
    // shares its pixels with the bitmap until it draws again (a copy drawn
    // of them would be the same pixels); anything else is copied.
    let id = s.id;
    const whole = !sx && !sy && sw === s.width && sh === s.height;
    if (!s.owned && s.kind === 0 && whole && N.cvOp(s.id, 49) === sw && N.cvOp(s.id, 50) === sh) {
      id = N.cvSnap(s.id);
      if (id < 0) throw domErr("InvalidStateError", "The ImageBitmap could not be allocated.");
    } else if (!s.owned || !whole) {
      try {
        id = copyImage(s.kind, s.id, sx, sy, sw, sh);
      } finally {
        if (s.owned) N.cvFree(s.id);
      }
    }
    if (options.imageOrientation === "flipY") {
      const flipped = N.imgFlip(id);
      N.cvFree(id);
      if (flipped < 0) throw domErr("InvalidStateError", "The ImageBitmap could not be allocated.");
      id = flipped;
    }
    const b = bitmap(id, true), state = b[BITMAP];
    state.pm = options.premultiplyAlpha === "premultiply";
    if (s.rgba && !state.pm) {
      state.rgba = straightArea(s.rgba, s.width, s.height, sx, sy, sw, sh, options.imageOrientation === "flipY");
    }
    return b;
  }
  defineProp(ImageBitmap, "length", { value: 0, configurable: true });
  expose("ImageBitmap", ImageBitmap);
  defineProp(G, "createImageBitmap", { value: createImageBitmap, writable: true, configurable: true,
    enumerable: true });

  expose("CanvasRenderingContext2D", CanvasRenderingContext2D);
  expose("CanvasGradient", CanvasGradient);
  expose("CanvasPattern", CanvasPattern);
  expose("TextMetrics", TextMetrics);
  expose("Path2D", Path2D);

  // ImageData: straight RGBA bytes of a width and height.
  const MAX_IMAGE_BYTES = 0xFFFFFFFF, IMAGE_OOM = "Out of memory at ImageData creation";
  // Zeroed bytes for width × height pixels. More bytes than a 32-bit size
  // holds exceed the range ImageData supports; an allocation that fails,
  // whether past the longest array or past the memory limit, is a RangeError.
  function zeroedImageBytes(width, height) {
    if (width * height * 4 > MAX_IMAGE_BYTES) {
      throw domErr("IndexSizeError", "The requested image size exceeds the supported range.");
    }
    try {
      return new Uint8ClampedArray(width * height * 4);
    } catch (e) {
      if (e instanceof RangeError || (e && e.name === "InternalError")) throw new RangeError(IMAGE_OOM);
      throw e;
    }
  }
  class ImageData {
    constructor(a, b, c, options) {
      let width, height, data;
      if (a === null || typeof a !== "object") {
        width = a >>> 0;
        height = b >>> 0;
        if (!width || !height) throw domErr("IndexSizeError", "The source width or height is 0.");
        data = zeroedImageBytes(width, height);
      } else {
        if (!(a instanceof Uint8ClampedArray)) throw new TypeError("ImageData data must be a Uint8ClampedArray");
        data = a;
        if (!data.length) throw domErr("InvalidStateError", "The input data has zero elements.");
        width = b >>> 0;
        const pixels = data.length / 4;
        if (!width || !data.length || data.length % 4 || pixels % width) {
          throw domErr("IndexSizeError", "The input data length is not a multiple of (4 * width).");
        }
        height = c === undefined ? pixels / width : c >>> 0;
        if (width * height * 4 !== data.length) {
          throw domErr("IndexSizeError", "The input data length is not equal to (4 * width * height).");
        }
      }
      for (const [k, v] of [["width", width], ["height", height], ["data", data], ["colorSpace", "srgb"],
        ["pixelFormat", "rgba-unorm8"]]) {
        defineProp(this, k, { value: v, enumerable: false });
      }
    }
  }
  defineProp(ImageData, "length", { value: 2, configurable: true });
  expose("ImageData", ImageData);
