// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- canvas elements and ImageData ----
  // A canvas gets its 2D context from a native surface (cvNew) and its WebGL
  // context from the WebGL module (setWebGL). When neither service can make
  // one, getContext answers null, as on a machine without that kind of
  // drawing; the canvas then stays blank, and its PNG is the blank canvas of
  // its size.
  const HTMLCanvasElement = registerHTML("HTMLCanvasElement", class extends HTMLElement {}, "canvas");

  // A dimension attribute: leading white space and digits, else the default.
  function canvasDim(el, name, def) {
    const v = N.attr(el[ID], name);
    if (v === undefined) return def;
    const m = /^[\t\n\f\r ]*([0-9]+)/.exec(v);
    return m ? Math.min(Number(m[1]), 2147483647) : def;
  }
  // The element's 2D context, made on first use; null when no surface can be made.
  function canvasCtx(el) {
    const id = el[ID];
    if (CANVAS_CTX.has(id)) return CANVAS_CTX.get(id);
    const h = N.cvNew(id, el.width, el.height);
    if (h < 0) return null;
    const ctx = { _h: h, _canvas: el };
    CANVAS_CTX.set(id, ctx);
    return ctx;
  }
  function hasWebGL(id) { return !!(webglHook && webglHook.has(id)); }
  // The PNG data URL of the canvas: its WebGL drawing buffer, its 2D surface,
  // or the blank canvas of its size when it has neither.
  function canvasPngUrl(el) {
    if (hasWebGL(el[ID])) return webglHook.png(el[ID]);
    const ctx = canvasCtx(el);
    return ctx ? N.cvPngUrl(ctx._h) : N.cvBlankPngUrl(el.width, el.height);
  }
  function pngBytes(url) {
    const prefix = "data:image/png;base64,";
    return url.startsWith(prefix) ? Uint8Array.from(atob(url.slice(prefix.length)), c => c.charCodeAt(0))
      : new Uint8Array(0);
  }

  defProps(HTMLCanvasElement.prototype, {
    get width() { return canvasDim(this, "width", 300); },
    set width(v) { setAttr(this[ID], "width", String(Math.max(0, v | 0))); },
    get height() { return canvasDim(this, "height", 150); },
    set height(v) { setAttr(this[ID], "height", String(Math.max(0, v | 0))); },
    getContext(type, attributes) {
      type = String(type);
      const id = this[ID];
      if (type === "2d") return hasWebGL(id) ? null : canvasCtx(this);
      if (type === "webgl2" || type === "webgl" || type === "experimental-webgl") {
        if (CANVAS_CTX.has(id) || !webglHook) return null;
        return webglHook.get(this, type === "webgl2" ? "webgl2" : "webgl", attributes);
      }
      return null;
    },
    toDataURL() { return canvasPngUrl(this); },
    toBlob(callback) {
      if (typeof callback !== "function") {
        throw new TypeError("Failed to execute 'toBlob': The callback provided as parameter 1 is not a function.");
      }
      const blob = this.width && this.height ? new Blob([pngBytes(canvasPngUrl(this))], { type: "image/png" }) : null;
      addTimer(() => callback(blob), 0, [], false);
    },
    captureStream() { return null; },
    transferControlToOffscreen() { throw domErr("NotSupportedError"); },
  });
  canvasResizeHook = function (id) {
    if (hasWebGL(id)) webglHook.resize(id);
    const ctx = CANVAS_CTX.get(id);
    if (ctx) N.cvSize(ctx._h, ctx._canvas.width, ctx._canvas.height);
  };

  // ImageData: straight RGBA bytes of a width and height.
  class ImageData {
    constructor(a, b, c, options) {
      let width, height, data;
      if (a === null || typeof a !== "object") {
        width = a >>> 0;
        height = b >>> 0;
        if (!width || !height) throw domErr("IndexSizeError", "The source width or height is 0.");
        data = new Uint8ClampedArray(width * height * 4);
      } else {
        if (!(a instanceof Uint8ClampedArray)) throw new TypeError("ImageData data must be a Uint8ClampedArray");
        data = a;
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
      for (const [k, v] of [["width", width], ["height", height], ["data", data], ["colorSpace", "srgb"]]) {
        defineProp(this, k, { value: v, enumerable: false });
      }
    }
  }
  expose("ImageData", ImageData);
