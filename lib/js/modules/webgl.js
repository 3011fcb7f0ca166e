// WebGL contexts over the WebGL natives: the interface classes with their
// constants, the canvas hooks the prelude's canvas element calls (get, has,
// resize, snapshot, png), context loss through the hook "glLost", and the
// members every context has. A canvas asks glCreateContext for a context; an
// answer of 0 (WebGL unavailable, or creation failed) makes getContext answer
// null, with the reason in the console. The realm sets the module up the
// first time a page uses it, after the page's scripts ran: its set-up reaches
// the realm's own Event, key listing and descriptors through P, never through
// globals a page can replace.
export default function initWebGL(N, P) {
  "use strict";
  const { ReflectApply, hasOwn, defineProp, defineProps, reflectDefine, SafeMap, SafeSet, SafeWeakMap, SafeWeakSet } =
    P.builtins;
  const { expose, addTimer, fire, hooks, ownKeys, descriptor } = P;
  const TOK = Symbol("larkspan.webgl");
  const illegal = () => { throw new TypeError("Illegal constructor"); };

  // ---- object classes ----
  class WebGLObject {
    constructor(tok, cx, id) {
      if (tok !== TOK) illegal();
      defineProp(this, "_cx", { value: cx });
      defineProp(this, "_id", { value: id });
    }
  }
  const sub = name => ({ [name]: class extends WebGLObject {} })[name];
  const WebGLBuffer = sub("WebGLBuffer"), WebGLTexture = sub("WebGLTexture"), WebGLProgram = sub("WebGLProgram");
  const WebGLShader = sub("WebGLShader"), WebGLFramebuffer = sub("WebGLFramebuffer");
  const WebGLRenderbuffer = sub("WebGLRenderbuffer"), WebGLVertexArrayObject = sub("WebGLVertexArrayObject");
  const WebGLQuery = sub("WebGLQuery"), WebGLSampler = sub("WebGLSampler"), WebGLSync = sub("WebGLSync");
  const WebGLTransformFeedback = sub("WebGLTransformFeedback");
  class WebGLUniformLocation {
    constructor(tok, id) {
      if (tok !== TOK) illegal();
      defineProp(this, "_id", { value: id });
    }
  }
  class WebGLActiveInfo {
    constructor(tok, name, size, type) {
      if (tok !== TOK) illegal();
      defineProps(this, { _n: { value: name }, _s: { value: size }, _t: { value: type } });
    }
    get name() { return this._n; }
    get size() { return this._s; }
    get type() { return this._t; }
  }
  class WebGLShaderPrecisionFormat {
    constructor(tok, rangeMin, rangeMax, precision) {
      if (tok !== TOK) illegal();
      defineProps(this, { _a: { value: rangeMin }, _b: { value: rangeMax }, _p: { value: precision } });
    }
    get rangeMin() { return this._a; }
    get rangeMax() { return this._b; }
    get precision() { return this._p; }
  }
  class WebGLContextEvent extends P.Event {
    constructor(type, init) {
      super(type, init);
      const m = init && init.statusMessage;
      defineProp(this, "_sm", { value: m === null || m === undefined ? "" : String(m) });
    }
    get statusMessage() { return this._sm; }
  }

  // ---- context classes ----
  class WebGLRenderingContextBase {
    constructor() { illegal(); }
  }
  class WebGLRenderingContext extends WebGLRenderingContextBase {}
  class WebGL2RenderingContext extends WebGLRenderingContextBase {}
  const define = (target, name, value) =>
    defineProp(target, name, { value, enumerable: true, writable: false, configurable: false });
  const defineAll = (classes, table) => {
    for (let i = 0; i < classes.length; i++) N.defineConstants(table, classes[i], classes[i].prototype);
  };
  defineAll([WebGLRenderingContext, WebGL2RenderingContext], N.glConstants(1));
  defineAll([WebGL2RenderingContext], N.glConstants(2));
  define(WebGL2RenderingContext, "TIMEOUT_IGNORED", -1);
  define(WebGL2RenderingContext.prototype, "TIMEOUT_IGNORED", -1);

  const GLC = new SafeMap();        // canvas element id -> context object
  const BY_HANDLE = new SafeMap();  // native handle -> context object

  // The eight attribute booleans from a dictionary, defaults for the missing.
  const ATTRS = [["alpha", true], ["depth", true], ["stencil", false], ["antialias", true],
    ["premultipliedAlpha", true], ["preserveDrawingBuffer", false], ["failIfMajorPerformanceCaveat", false],
    ["desynchronized", false]];
  function attrsFrom(a) {
    const d = a !== null && typeof a === "object" ? a : {};
    return ATTRS.map(([k, def]) => (d[k] === undefined ? def : !!d[k]));
  }
  function init(cx, canvas, h, v2, attrs) {
    const fields = { _h: [h, true], _canvas: [canvas, false], _v2: [v2, false], _attrs: [attrs, false],
      _objs: [new SafeMap(), false], _exts: [new SafeMap(), false], _lost: [false, true], _restorable: [false, true],
      _lostErr: [false, true], _dbcs: ["srgb", true], _ucs: ["srgb", true] };
    for (const [k, [value, writable]] of Object.entries(fields)) {
      defineProp(cx, k, { value, writable, enumerable: false });
    }
  }

  function loseContext(cx, byPage) {
    if (cx._lost) return;
    N.glLose(cx._h);
    cx._lost = true;
    cx._lostErr = false;
    cx._restorable = byPage;
    addTimer(() => {
      const e = fire(cx._canvas, "webglcontextlost", { cancelable: true, statusMessage: "" }, WebGLContextEvent);
      cx._restorable = byPage && e.defaultPrevented;
    }, 0, [], false);
  }

  function getContext(el, type, attrs) {
    const v2 = type === "webgl2";
    const id = el[P.ID];
    if (GLC.has(id)) {
      const cx = GLC.get(id);
      return cx._v2 === v2 ? cx : null;
    }
    const a = attrsFrom(attrs);
    const h = N.glCreateContext(id, v2 ? 2 : 1, el.width, el.height, a);
    if (h === 0) return null;
    const cx = Object.create((v2 ? WebGL2RenderingContext : WebGLRenderingContext).prototype);
    init(cx, el, h, v2, a);
    GLC.set(id, cx);
    BY_HANDLE.set(h, cx);
    for (const gone of N.glTakeEvicted()) {
      if (BY_HANDLE.has(gone)) loseContext(BY_HANDLE.get(gone), false);
    }
    return cx;
  }

  // ---- members of every context ----
  const ATTR_NAMES = [];
  for (let i = 0; i < ATTRS.length; i++) ATTR_NAMES[i] = ATTRS[i][0];
  const members = {
    get canvas() { return this._canvas; },
    get drawingBufferWidth() { return N.glDbSize(this._h, 0); },
    get drawingBufferHeight() { return N.glDbSize(this._h, 1); },
    get drawingBufferColorSpace() { return this._dbcs; },
    set drawingBufferColorSpace(v) { if (v === "srgb" || v === "display-p3") this._dbcs = v; },
    get unpackColorSpace() { return this._ucs; },
    set unpackColorSpace(v) { if (v === "srgb" || v === "display-p3") this._ucs = v; },
    getContextAttributes() {
      if (this._lost) return null;
      const a = N.glAttrs(this._h);
      const out = {};
      ATTR_NAMES.forEach((k, i) => { out[k] = !!a[i]; });
      out.powerPreference = "default";
      out.xrCompatible = false;
      return out;
    },
    isContextLost() { return this._lost; },
    makeXRCompatible() { return Promise.resolve(undefined); },
    getSupportedExtensions() { return this._lost ? null : N.glExtensions(this._h); },
    getError() {
      if (this._lost) {
        if (this._lostErr) return 0;
        this._lostErr = true;
        return 0x9242;
      }
      return N.glGetError(this._h);
    },
    getParameter(p) { return this._val(N.glGetParameter(this._h, p)); },
  };
  const OBJ_KINDS = [WebGLBuffer, WebGLTexture, WebGLFramebuffer, WebGLRenderbuffer, WebGLProgram,
    WebGLVertexArrayObject, WebGLSampler, WebGLTransformFeedback, WebGLQuery];
  const internals = {
    _wrap(C, id) {
      if (id === 0) return null;
      const o = new C(TOK, this, id);
      this._objs.set(id, o);
      return o;
    },
    _val(v) {
      if (v === null || typeof v !== "object" || !("__o" in v)) return v;
      if (this._objs.has(v.id)) return this._objs.get(v.id);
      const C = OBJ_KINDS[v.__o];
      return C ? this._wrap(C, v.id) : null;
    },
  };
  const BP = WebGLRenderingContextBase.prototype;
  const copy = (from, flags) => {
    const keys = ownKeys(from);
    for (let i = 0; i < keys.length; i++) {
      const d = descriptor(from, keys[i]);
      d.enumerable = flags.enumerable;
      d.configurable = flags.configurable;
      if (hasOwn(d, "value")) d.writable = flags.writable;
      defineProp(BP, keys[i], d);
    }
  };
  copy(members, { enumerable: true, configurable: true, writable: true });
  copy(internals, { enumerable: false, configurable: true, writable: true });

  // ---- the prelude's canvas hooks and context loss ----
  P.setWebGL({
    get: getContext,
    has: id => GLC.has(id),
    resize(id) {
      const cx = GLC.get(id);
      if (cx && !cx._lost) N.glResize(cx._h, cx._canvas.width, cx._canvas.height);
    },
    snapshot(id) {
      const cx = GLC.get(id);
      return cx ? N.glSnapshot(cx._h) : -1;
    },
    png(id) {
      const cx = GLC.get(id);
      return cx ? N.glPngUrl(cx._h) : "data:,";
    },
  });
  hooks.glLost = function (h) {
    if (BY_HANDLE.has(h)) loseContext(BY_HANDLE.get(h), false);
  };

  // In this order the realm lists them before the set-up.
  const exposed = [WebGLRenderingContext, WebGL2RenderingContext, WebGLBuffer, WebGLTexture, WebGLProgram, WebGLShader,
    WebGLFramebuffer, WebGLRenderbuffer, WebGLVertexArrayObject, WebGLQuery, WebGLSampler, WebGLSync,
    WebGLTransformFeedback, WebGLUniformLocation, WebGLActiveInfo, WebGLShaderPrecisionFormat, WebGLContextEvent,
    WebGLObject];
  for (let i = 0; i < exposed.length; i++) expose(exposed[i].name, exposed[i]);
}
