// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- OffscreenCanvas ----
  // A canvas of no element: its 2D context draws on a surface of its own (made
  // on first use, freed when the OffscreenCanvas is collected), which scripts
  // read back as a PNG Blob or hand over as an ImageBitmap.
  class OffscreenCanvasRenderingContext2D extends CanvasRenderingContext2D {}
  class OffscreenCanvas extends EventTarget {
    constructor(...args) {
      if (args.length < 2) {
        throw new TypeError("Failed to construct 'OffscreenCanvas': 2 arguments required, but only " +
          `${args.length} present.`);
      }
      super();
      defineProp(this, OFFSCREEN, { value: true });
      defineProp(this, OFFSCREEN_WIDTH, { value: args[0] >>> 0, writable: true });
      defineProp(this, OFFSCREEN_HEIGHT, { value: args[1] >>> 0, writable: true });
      defineProp(this, OFFSCREEN_CONTEXT, { value: null, writable: true });
    }
  }
  function offscreenCtx(canvas) {
    if (canvas[OFFSCREEN_CONTEXT]) return canvas[OFFSCREEN_CONTEXT];
    const h = N.cvNew(-1, canvas[OFFSCREEN_WIDTH], canvas[OFFSCREEN_HEIGHT]);
    canvas[OFFSCREEN_CONTEXT] = new OffscreenCanvasRenderingContext2D(CTX_TOKEN, h, canvas);
    if (cvReg) cvReg.register(canvas, h);
    return canvas[OFFSCREEN_CONTEXT];
  }
  function offscreenOf(x) {
    if (x === null || typeof x !== "object" || x[OFFSCREEN] !== true) throw new TypeError("Illegal invocation");
    return x;
  }
  function offscreenWebGL(canvas) { return !!(webglHook && webglHook.has(canvas)); }
  function resizeOffscreen(canvas) {
    if (offscreenWebGL(canvas)) webglHook.resize(canvas);
    const ctx = canvas[OFFSCREEN_CONTEXT];
    if (!ctx) return;
    resetScriptState(ctx);
    N.cvSize(ctx[HANDLE], canvas[OFFSCREEN_WIDTH], canvas[OFFSCREEN_HEIGHT]);
  }
  defProps(OffscreenCanvas.prototype, {
    get width() { return offscreenOf(this)[OFFSCREEN_WIDTH]; },
    set width(v) {
      offscreenOf(this)[OFFSCREEN_WIDTH] = v >>> 0;
      resizeOffscreen(this);
    },
    get height() { return offscreenOf(this)[OFFSCREEN_HEIGHT]; },
    set height(v) {
      offscreenOf(this)[OFFSCREEN_HEIGHT] = v >>> 0;
      resizeOffscreen(this);
    },
    getContext(type, attributes) {
      offscreenOf(this);
      type = String(type);
      if (type === "2d") return offscreenWebGL(this) ? null : offscreenCtx(this);
      if (type !== "webgl" && type !== "webgl2") return null;
      if (this[OFFSCREEN_CONTEXT]) return null;
      if (!webglHook) setUpModule("webgl.js");
      if (!webglHook) return null;
      return webglHook.get(this, type, attributes);
    },
    async convertToBlob() {
      offscreenOf(this);
      if (!this[OFFSCREEN_WIDTH] || !this[OFFSCREEN_HEIGHT]) {
        throw domErr("IndexSizeError", "The canvas has no width or height.");
      }
      if (offscreenWebGL(this)) return new Blob([pngBytes(webglHook.png(this))], { type: "image/png" });
      const ctx = offscreenCtx(this);
      try {
        return new Blob([N.cvPng(ctx[HANDLE])], { type: "image/png" });
      } catch (e) { rethrow(e); }
    },
    // The pixels become a bitmap and the canvas starts blank again; the
    // drawing state (paints, transform, clip) stays as it was.
    transferToImageBitmap() {
      offscreenOf(this);
      if (offscreenWebGL(this)) {
        const snap = webglHook.transfer(this);
        return snap < 0 ? new ImageBitmap(CTX_TOKEN, -1, 0, 0) : bitmap(snap, true);
      }
      const ctx = offscreenCtx(this);
      const snap = N.cvSnap(ctx[HANDLE]);
      N.cvOp(ctx[HANDLE], 9);  // the pixels go to the bitmap, the canvas is blank
      if (snap < 0) return new ImageBitmap(CTX_TOKEN, -1, 0, 0);
      return bitmap(snap, true);
    },
  });
  // The lengths of the required arguments: width and height; the type alone
  // for getContext, whose attributes are optional.
  defineProp(OffscreenCanvas, "length", { value: 2, configurable: true });
  defineProp(OffscreenCanvas.prototype.getContext, "length", { value: 1, configurable: true });
  expose("OffscreenCanvas", OffscreenCanvas);
  expose("OffscreenCanvasRenderingContext2D", OffscreenCanvasRenderingContext2D);
