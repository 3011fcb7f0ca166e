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
  const { PrivateSymbol } = P.builtins;
  const { expose, addTimer, fire, hooks, ownKeys, descriptor, rethrow } = P;
  const TOK = PrivateSymbol("larkspan.webgl");
  // The internal slots. A context: its native handle, its canvas, whether
  // it is WebGL 2, its attributes, the objects it handed out by name, the
  // deleted ones containers still hold (and their count at the last sweep),
  // its extensions, the state of its loss and restoration, its two colour
  // spaces. An object: its context, its name, whether it is gone and
  // whether its deletion waits for it to be no longer in use. Records of
  // the info classes and the context event: their fields in order.
  const HANDLE = PrivateSymbol("webgl.handle"), CANVAS = PrivateSymbol("webgl.canvas");
  const V2 = PrivateSymbol("webgl.v2"), ATTRIBUTES = PrivateSymbol("webgl.attributes");
  const OBJECTS = PrivateSymbol("webgl.objects"), HELD = PrivateSymbol("webgl.held");
  const HELD_SWEPT = PrivateSymbol("webgl.heldSwept"), EXTENSIONS = PrivateSymbol("webgl.extensions");
  const LOST = PrivateSymbol("webgl.lost"), RESTORABLE = PrivateSymbol("webgl.restorable");
  const LOST_ERROR = PrivateSymbol("webgl.lostError"), LOST_PENDING = PrivateSymbol("webgl.lostPending");
  const RESTORING = PrivateSymbol("webgl.restoring");
  const BUFFER_SPACE = PrivateSymbol("webgl.bufferSpace"), UNPACK_SPACE = PrivateSymbol("webgl.unpackSpace");
  const OWNER = PrivateSymbol("webgl.owner"), NAME = PrivateSymbol("webgl.name");
  const GONE = PrivateSymbol("webgl.gone"), PENDING = PrivateSymbol("webgl.pending");
  const FIELDS = PrivateSymbol("webgl.fields");
  function fieldsOf(x) {
    const f = x !== null && typeof x === "object" ? x[FIELDS] : undefined;
    if (f === undefined) throw new TypeError("Illegal invocation");
    return f;
  }
  const illegal = () => { throw new TypeError("Illegal constructor"); };

  // ---- object classes ----
  class WebGLObject {
    constructor(tok, cx, id) {
      if (tok !== TOK) illegal();
      defineProp(this, OWNER, { value: cx });
      defineProp(this, NAME, { value: id });
      defineProp(this, GONE, { value: false, writable: true });
      defineProp(this, PENDING, { value: false, writable: true });
    }
  }
  const sub = name => ({ [name]: class extends WebGLObject {} })[name];
  const WebGLBuffer = sub("WebGLBuffer"), WebGLTexture = sub("WebGLTexture"), WebGLProgram = sub("WebGLProgram");
  const WebGLShader = sub("WebGLShader"), WebGLFramebuffer = sub("WebGLFramebuffer");
  const WebGLRenderbuffer = sub("WebGLRenderbuffer"), WebGLVertexArrayObject = sub("WebGLVertexArrayObject");
  const WebGLQuery = sub("WebGLQuery"), WebGLSampler = sub("WebGLSampler"), WebGLSync = sub("WebGLSync");
  const WebGLTransformFeedback = sub("WebGLTransformFeedback");
  // The vertex arrays of OES_vertex_array_object; not a global.
  const WebGLVertexArrayObjectOES = sub("WebGLVertexArrayObjectOES");
  class WebGLUniformLocation {
    constructor(tok, cx, id) {
      if (tok !== TOK) illegal();
      defineProp(this, OWNER, { value: cx });
      defineProp(this, NAME, { value: id });
    }
  }
  class WebGLActiveInfo {
    constructor(tok, name, size, type) {
      if (tok !== TOK) illegal();
      defineProp(this, FIELDS, { value: [name, size, type] });
    }
    get name() { return fieldsOf(this)[0]; }
    get size() { return fieldsOf(this)[1]; }
    get type() { return fieldsOf(this)[2]; }
  }
  class WebGLShaderPrecisionFormat {
    constructor(tok, rangeMin, rangeMax, precision) {
      if (tok !== TOK) illegal();
      defineProp(this, FIELDS, { value: [rangeMin, rangeMax, precision] });
    }
    get rangeMin() { return fieldsOf(this)[0]; }
    get rangeMax() { return fieldsOf(this)[1]; }
    get precision() { return fieldsOf(this)[2]; }
  }
  class WebGLContextEvent extends P.Event {
    constructor(type, init) {
      super(type, init);
      const m = init && init.statusMessage;
      defineProp(this, FIELDS, { value: [m === null || m === undefined ? "" : String(m)] });
    }
    get statusMessage() { return fieldsOf(this)[0]; }
  }

  // ---- context classes ----
  // The shared members are a mixin copied onto both prototypes: each class
  // inherits from Object directly, as the interface definitions say.
  class WebGLRenderingContext {
    constructor() { illegal(); }
  }
  class WebGL2RenderingContext {
    constructor() { illegal(); }
  }
  const define = (target, name, value) =>
    defineProp(target, name, { value, enumerable: true, writable: false, configurable: false });
  const defineAll = (classes, table) => {
    for (let i = 0; i < classes.length; i++) N.defineConstants(table, classes[i], classes[i].prototype);
  };
  defineAll([WebGLRenderingContext, WebGL2RenderingContext], N.glConstants(1));
  defineAll([WebGL2RenderingContext], N.glConstants(2));
  define(WebGL2RenderingContext, "TIMEOUT_IGNORED", -1);
  define(WebGL2RenderingContext.prototype, "TIMEOUT_IGNORED", -1);

  // canvas element id (an OffscreenCanvas: the object itself) -> context object
  const GLC = new SafeMap();
  const keyOf = canvas => (canvas[P.ID] !== undefined ? canvas[P.ID] : canvas);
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
    const fields = [[HANDLE, h, true], [CANVAS, canvas, false], [V2, v2, false], [ATTRIBUTES, attrs, false],
      [OBJECTS, new SafeMap(), false], [HELD, new SafeMap(), false], [HELD_SWEPT, 0, true],
      [EXTENSIONS, new SafeMap(), false], [LOST, false, true], [RESTORABLE, false, true], [LOST_ERROR, false, true],
      [LOST_PENDING, 0, true], [RESTORING, false, true], [BUFFER_SPACE, "srgb", true], [UNPACK_SPACE, "srgb", true]];
    for (let i = 0; i < fields.length; i++) {
      defineProp(cx, fields[i][0], { value: fields[i][1], writable: fields[i][2] });
    }
  }

  // An error of the extension's own calls while the context is lost, which
  // getError reports after CONTEXT_LOST_WEBGL (the backend is gone).
  function lostError(cx, code) {
    if (!cx[LOST_PENDING]) cx[LOST_PENDING] = code;
  }
  function loseContext(cx, byPage) {
    if (cx[LOST]) {
      if (byPage) lostError(cx, 0x502);
      return;
    }
    N.glLose(cx[HANDLE]);
    cx[LOST] = true;
    cx[LOST_ERROR] = false;
    cx[LOST_PENDING] = 0;
    cx[RESTORABLE] = byPage;
    addTimer(() => {
      const e = fire(cx[CANVAS], "webglcontextlost", { cancelable: true, statusMessage: "" }, WebGLContextEvent);
      cx[RESTORABLE] = byPage && e.defaultPrevented;
    }, 0, [], false);
  }

  // A canvas element or an OffscreenCanvas; the latter has no node, so its
  // context is made for none (-1).
  function getContext(el, type, attrs) {
    const v2 = type === "webgl2";
    const key = keyOf(el);
    if (GLC.has(key)) {
      const cx = GLC.get(key);
      return cx[V2] === v2 ? cx : null;
    }
    const a = attrsFrom(attrs);
    const h = N.glCreateContext(typeof key === "number" ? key : -1, v2 ? 2 : 1, el.width, el.height, a);
    if (h === 0) return null;
    const cx = Object.create((v2 ? WebGL2RenderingContext : WebGLRenderingContext).prototype);
    init(cx, el, h, v2, a);
    GLC.set(key, cx);
    BY_HANDLE.set(h, cx);
    for (const gone of N.glTakeEvicted()) {
      if (BY_HANDLE.has(gone)) loseContext(BY_HANDLE.get(gone), false);
    }
    return cx;
  }

  // ---- argument routines ----
  const isViewOf = ArrayBuffer.isView, ArrayBufferC = ArrayBuffer;
  const F32A = Float32Array, I32A = Int32Array, U32A = Uint32Array, trunc = Math.trunc;
  const KINDS = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
    Float32Array, Float64Array];
  if (typeof BigInt64Array === "function") KINDS.push(BigInt64Array, BigUint64Array);
  const kindOf = v => {
    const i = KINDS.indexOf(v.constructor);
    return i < 0 ? 11 : i;
  };
  const typeErr = what => { throw new TypeError(`Failed to execute: parameter is not of type '${what}'.`); };
  // No compressed format is offered: a call with its arguments records
  // INVALID_ENUM; one missing arguments throws first.
  function compressed(cx, args, count) {
    if (args.length < count) {
      throw new TypeError(`Failed to execute: ${count} arguments required, but only ${args.length} present.`);
    }
    if (args[count - 1] === null) typeErr("ArrayBufferView");
    N.glErr(cx[HANDLE], 0x500);
  }
  // Thrown by oid for an object of another context, after recording
  // INVALID_OPERATION; the method it ends answers nothing.
  const FOREIGN = PrivateSymbol("foreign");
  function oid(o, C, cx) {
    if (o === null || o === undefined) return 0;
    if (!(o instanceof C)) typeErr(C.name);
    if (o[OWNER] !== cx) {
      N.glErr(cx[HANDLE], 0x502);
      throw FOREIGN;
    }
    return o[NAME];
  }
  // A parameter that may not be null: null and undefined are type errors,
  // and a program or shader this context deleted records INVALID_VALUE.
  function req(o, C, cx) {
    if (o === null || o === undefined) typeErr(C.name);
    const id = oid(o, C, cx);
    if (o[PENDING] && !o[GONE] && !N.glIs(cx[HANDLE], C === WebGLProgram ? 2 : 1, id)) {
      o[GONE] = true;
      cx[OBJECTS].delete(id);
    }
    if (o[GONE] && (C === WebGLProgram || C === WebGLShader)) {
      N.glErr(cx[HANDLE], 0x501);
      throw FOREIGN;
    }
    return id;
  }
  // A location of another context ends the call as oid's objects do.
  function loc(l, cx) {
    if (l === null || l === undefined) return 0;
    if (!(l instanceof WebGLUniformLocation)) typeErr("WebGLUniformLocation");
    if (l[OWNER] !== cx) {
      N.glErr(cx[HANDLE], 0x502);
      throw FOREIGN;
    }
    return l[NAME];
  }
  const isView = v => v !== null && v !== undefined && isViewOf(v);
  // The byte range [buffer, byte offset, byte length] of len elements of v
  // from element so (len 0: to the end), or null when it leaves the view.
  function range(v, so, len) {
    const bpe = v.BYTES_PER_ELEMENT || 1;
    so >>>= 0;
    len >>>= 0;
    const n = trunc(v.byteLength / bpe);
    if (so > n || (len !== 0 && so + len > n)) return null;
    return [v.buffer, v.byteOffset + so * bpe, (len || n - so) * bpe];
  }
  const F32 = v => (v instanceof F32A ? v : new F32A(v));
  const I32 = v => (v instanceof I32A ? v : new I32A(v));
  const U32 = v => (v instanceof U32A ? v : new U32A(v));
  // Elements so .. so + len of v (len 0: to the end), or null when they
  // leave it.
  function part(v, so, len) {
    if (so === 0 && len === 0) return v;
    if (so > v.length || (len !== 0 && so + len > v.length)) return null;
    return v.subarray(so, len ? so + len : v.length);
  }
  const u32s = list => {
    const out = [];
    for (let i = 0; i < list.length; i++) out[i] = list[i] >>> 0;
    return out;
  };
  const strs = list => {
    const out = [];
    for (let i = 0; i < list.length; i++) out[i] = String(list[i]);
    return out;
  };
  const nums = (list, from) => {
    const out = [];
    for (let i = from; i < list.length; i++) out[out.length] = +list[i];
    return out;
  };
  const isSharedBuffer = v => typeof SharedArrayBuffer === "function" && v instanceof SharedArrayBuffer;
  const arrayOf = v => (v !== null && typeof v === "object" && typeof v.length === "number" ? v : Array.from(v));

  // ---- the methods of both context classes ----
  const FRONT_AND_BACK = 0x0408;
  const methods = {
    // render state
    activeTexture(t) { N.glS(this[HANDLE], 1, t); },
    blendEquation(m) { N.glS(this[HANDLE], 2, m, m); },
    blendEquationSeparate(a, b) { N.glS(this[HANDLE], 2, a, b); },
    blendFunc(s, d) { N.glS(this[HANDLE], 3, s, d, s, d); },
    blendFuncSeparate(a, b, c, d) { N.glS(this[HANDLE], 3, a, b, c, d); },
    clearStencil(s) { N.glS(this[HANDLE], 4, s); },
    colorMask(r, g, b, a) { N.glS(this[HANDLE], 5, r ? 1 : 0, g ? 1 : 0, b ? 1 : 0, a ? 1 : 0); },
    cullFace(m) { N.glS(this[HANDLE], 6, m); },
    depthFunc(f) { N.glS(this[HANDLE], 7, f); },
    depthMask(m) { N.glS(this[HANDLE], 8, m ? 1 : 0); },
    disable(cap) { N.glS(this[HANDLE], 9, cap); },
    enable(cap) { N.glS(this[HANDLE], 10, cap); },
    frontFace(m) { N.glS(this[HANDLE], 11, m); },
    hint(t, m) { N.glS(this[HANDLE], 12, t, m); },
    pixelStorei(p, v) { N.glS(this[HANDLE], 13, p, typeof v === "boolean" ? (v ? 1 : 0) : v); },
    scissor(x, y, w, h) { N.glS(this[HANDLE], 14, x, y, w, h); },
    stencilFunc(f, r, m) { N.glS(this[HANDLE], 15, FRONT_AND_BACK, f, r, m); },
    stencilFuncSeparate(face, f, r, m) { N.glS(this[HANDLE], 15, face, f, r, m); },
    stencilMask(m) { N.glS(this[HANDLE], 16, FRONT_AND_BACK, m); },
    stencilMaskSeparate(face, m) { N.glS(this[HANDLE], 16, face, m); },
    stencilOp(a, b, c) { N.glS(this[HANDLE], 17, FRONT_AND_BACK, a, b, c); },
    stencilOpSeparate(face, a, b, c) { N.glS(this[HANDLE], 17, face, a, b, c); },
    viewport(x, y, w, h) { N.glS(this[HANDLE], 18, x, y, w, h); },
    flush() { N.glS(this[HANDLE], 19); },
    finish() { N.glS(this[HANDLE], 20); },
    clear(m) { N.glS(this[HANDLE], 21, m); },
    generateMipmap(t) { N.glS(this[HANDLE], 22, t); },
    renderbufferStorage(t, f, w, h) { N.glS(this[HANDLE], 23, t, 0, f, w, h); },
    blendColor(r, g, b, a) { N.glF4(this[HANDLE], 0, r, g, b, a); },
    clearColor(r, g, b, a) { N.glF4(this[HANDLE], 1, r, g, b, a); },
    clearDepth(d) { N.glF4(this[HANDLE], 2, d, 0, 0, 0); },
    depthRange(n, f) { N.glF4(this[HANDLE], 3, n, f, 0, 0); },
    lineWidth(w) { N.glF4(this[HANDLE], 4, w, 0, 0, 0); },
    polygonOffset(f, u) { N.glF4(this[HANDLE], 5, f, u, 0, 0); },
    sampleCoverage(v, i) { N.glF4(this[HANDLE], 6, v, i ? 1 : 0, 0, 0); },
    isEnabled(cap) { return N.glIsEnabled(this[HANDLE], cap); },

    // objects
    createBuffer() { return wrap(this, WebGLBuffer, N.glCreate(this[HANDLE], 0)); },
    createProgram() { return wrap(this, WebGLProgram, N.glCreate(this[HANDLE], 1)); },
    createTexture() { return wrap(this, WebGLTexture, N.glCreate(this[HANDLE], 2)); },
    createFramebuffer() { return wrap(this, WebGLFramebuffer, N.glCreate(this[HANDLE], 3)); },
    createRenderbuffer() { return wrap(this, WebGLRenderbuffer, N.glCreate(this[HANDLE], 4)); },
    createShader(t) { return wrap(this, WebGLShader, N.glCreateShader(this[HANDLE], t)); },
    deleteBuffer(o) { del(this, o, WebGLBuffer, 0); },
    deleteShader(o) { del(this, o, WebGLShader, 1); },
    deleteProgram(o) { del(this, o, WebGLProgram, 2); },
    deleteTexture(o) { del(this, o, WebGLTexture, 3); },
    deleteFramebuffer(o) { del(this, o, WebGLFramebuffer, 4); },
    deleteRenderbuffer(o) { del(this, o, WebGLRenderbuffer, 5); },
    isBuffer(o) { return is(this, o, WebGLBuffer, 0); },
    isShader(o) { return is(this, o, WebGLShader, 1); },
    isProgram(o) { return is(this, o, WebGLProgram, 2); },
    isTexture(o) { return is(this, o, WebGLTexture, 3); },
    isFramebuffer(o) { return is(this, o, WebGLFramebuffer, 4); },
    isRenderbuffer(o) { return is(this, o, WebGLRenderbuffer, 5); },
    bindBuffer(t, b) { N.glBind(this[HANDLE], 0, t, oid(b, WebGLBuffer, this)); },
    bindTexture(t, x) { N.glBind(this[HANDLE], 1, t, oid(x, WebGLTexture, this)); },
    bindFramebuffer(t, f) { N.glBind(this[HANDLE], 2, t, oid(f, WebGLFramebuffer, this)); },
    bindRenderbuffer(t, r) { N.glBind(this[HANDLE], 3, t, oid(r, WebGLRenderbuffer, this)); },

    // shaders and programs
    shaderSource(s, src) { N.glShaderSource(this[HANDLE], req(s, WebGLShader, this), String(src)); },
    getShaderSource(s) { return str(N.glShaderStr(this[HANDLE], 0, req(s, WebGLShader, this))); },
    compileShader(s) { N.glProg(this[HANDLE], 0, req(s, WebGLShader, this), 0); },
    getShaderParameter(s, p) { return N.glShaderParam(this[HANDLE], req(s, WebGLShader, this), p); },
    getShaderInfoLog(s) { return str(N.glShaderStr(this[HANDLE], 1, req(s, WebGLShader, this))); },
    getShaderPrecisionFormat(t, p) {
      const r = N.glPrecision(this[HANDLE], t, p);
      return r ? new WebGLShaderPrecisionFormat(TOK, r[0], r[1], r[2]) : null;
    },
    attachShader(p, s) { N.glProg(this[HANDLE], 1, req(p, WebGLProgram, this), req(s, WebGLShader, this)); },
    detachShader(p, s) { N.glProg(this[HANDLE], 2, req(p, WebGLProgram, this), req(s, WebGLShader, this)); },
    linkProgram(p) { N.glProg(this[HANDLE], 3, req(p, WebGLProgram, this), 0); },
    useProgram(p) { N.glProg(this[HANDLE], 4, oid(p, WebGLProgram, this), 0); },
    validateProgram(p) { N.glProg(this[HANDLE], 5, req(p, WebGLProgram, this), 0); },
    getProgramParameter(p, n) { return N.glProgramParam(this[HANDLE], req(p, WebGLProgram, this), n); },
    getProgramInfoLog(p) { return str(N.glShaderStr(this[HANDLE], 2, req(p, WebGLProgram, this))); },
    getAttachedShaders(p) {
      const ids = N.glAttached(this[HANDLE], req(p, WebGLProgram, this));
      if (!ids) return null;
      const out = [];
      for (let i = 0; i < ids.length; i++) {
        const o = this[OBJECTS].get(ids[i] >>> 0);
        if (o) out[out.length] = o;
      }
      return out;
    },
    bindAttribLocation(p, i, name) { N.glNamed(this[HANDLE], 0, req(p, WebGLProgram, this), String(name), i); },
    getAttribLocation(p, name) {
      const id = req(p, WebGLProgram, this);
      return this[LOST] ? -1 : N.glNamed(this[HANDLE], 1, id, String(name), 0);
    },
    getUniformLocation(p, name) {
      const id = N.glNamed(this[HANDLE], 2, req(p, WebGLProgram, this), String(name), 0);
      return id > 0 ? new WebGLUniformLocation(TOK, this, id) : null;
    },
    getActiveAttrib(p, i) { return info(N.glActive(this[HANDLE], 0, req(p, WebGLProgram, this), i)); },
    getActiveUniform(p, i) { return info(N.glActive(this[HANDLE], 1, req(p, WebGLProgram, this), i)); },
    getUniform(p, l) {
      const id = req(p, WebGLProgram, this);
      if (l === null || l === undefined) typeErr("WebGLUniformLocation");
      return N.glGetUniform(this[HANDLE], id, loc(l, this));
    },

    // uniforms
    uniform1f(l, x) { N.glUniform(this[HANDLE], 1, loc(l, this), x, 0, 0, 0); },
    uniform2f(l, x, y) { N.glUniform(this[HANDLE], 2, loc(l, this), x, y, 0, 0); },
    uniform3f(l, x, y, z) { N.glUniform(this[HANDLE], 3, loc(l, this), x, y, z, 0); },
    uniform4f(l, x, y, z, w) { N.glUniform(this[HANDLE], 4, loc(l, this), x, y, z, w); },
    uniform1i(l, x) { N.glUniform(this[HANDLE], 11, loc(l, this), x, 0, 0, 0); },
    uniform2i(l, x, y) { N.glUniform(this[HANDLE], 12, loc(l, this), x, y, 0, 0); },
    uniform3i(l, x, y, z) { N.glUniform(this[HANDLE], 13, loc(l, this), x, y, z, 0); },
    uniform4i(l, x, y, z, w) { N.glUniform(this[HANDLE], 14, loc(l, this), x, y, z, w); },
    uniform1fv(l, v, so, len) { uv(this, 0, 1, l, v, so, len); },
    uniform2fv(l, v, so, len) { uv(this, 0, 2, l, v, so, len); },
    uniform3fv(l, v, so, len) { uv(this, 0, 3, l, v, so, len); },
    uniform4fv(l, v, so, len) { uv(this, 0, 4, l, v, so, len); },
    uniform1iv(l, v, so, len) { uv(this, 1, 1, l, v, so, len); },
    uniform2iv(l, v, so, len) { uv(this, 1, 2, l, v, so, len); },
    uniform3iv(l, v, so, len) { uv(this, 1, 3, l, v, so, len); },
    uniform4iv(l, v, so, len) { uv(this, 1, 4, l, v, so, len); },
    uniformMatrix2fv(l, t, v, so, len) { um(this, 2, 2, l, t, v, so, len); },
    uniformMatrix3fv(l, t, v, so, len) { um(this, 3, 3, l, t, v, so, len); },
    uniformMatrix4fv(l, t, v, so, len) { um(this, 4, 4, l, t, v, so, len); },

    // buffers
    bufferData(t, data, usage, so, len) {
      const h = this[HANDLE];
      if (data === undefined || typeof data === "number") {
        const size = trunc(+data);
        N.glBufferData(h, t, null, 0, size || 0, usage);
      } else if (data === null) {
        N.glBufferData(h, t, null, 0, -1, usage);
      } else if (data instanceof ArrayBufferC || isSharedBuffer(data)) {
        N.glBufferData(h, t, data, 0, data.byteLength, usage);
      } else if (!isView(data)) {
        // Anything else picks the overload that takes a size.
        N.glBufferData(h, t, null, 0, trunc(+data) || 0, usage);
      } else {
        const r = range(data, so, len);
        if (!r) return N.glErr(h, 0x501);
        N.glBufferData(h, t, r[0], r[1], r[2], usage);
      }
    },
    bufferSubData(t, off, data, so, len) {
      const h = this[HANDLE];
      if (data instanceof ArrayBufferC || isSharedBuffer(data)) {
        N.glBufferSubData(h, t, off, data, 0, data.byteLength);
      } else if (!isView(data)) {
        typeErr("BufferSource");
      } else {
        const r = range(data, so, len);
        if (!r) return N.glErr(h, 0x501);
        N.glBufferSubData(h, t, off, r[0], r[1], r[2]);
      }
    },
    getBufferParameter(t, p) { return N.glBufferParam(this[HANDLE], t, p); },

    // vertex attributes and draws
    enableVertexAttribArray(i) { N.glAttribEnable(this[HANDLE], i, true); },
    disableVertexAttribArray(i) { N.glAttribEnable(this[HANDLE], i, false); },
    vertexAttribPointer(i, size, type, norm, stride, off) {
      N.glAttribPointer(this[HANDLE], i, size, type, norm ? 1 : 0, stride, off);
    },
    vertexAttrib1f(i, x) { N.glAttrib4(this[HANDLE], 0, i, x, 0, 0, 1); },
    vertexAttrib2f(i, x, y) { N.glAttrib4(this[HANDLE], 0, i, x, y, 0, 1); },
    vertexAttrib3f(i, x, y, z) { N.glAttrib4(this[HANDLE], 0, i, x, y, z, 1); },
    vertexAttrib4f(i, x, y, z, w) { N.glAttrib4(this[HANDLE], 0, i, x, y, z, w); },
    vertexAttrib1fv(i, v) { av(this, i, v, 1); },
    vertexAttrib2fv(i, v) { av(this, i, v, 2); },
    vertexAttrib3fv(i, v) { av(this, i, v, 3); },
    vertexAttrib4fv(i, v) { av(this, i, v, 4); },
    getVertexAttrib(i, p) { return val(this, N.glVertexAttrib(this[HANDLE], i, p)); },
    getVertexAttribOffset(i, p) { return N.glAttribOffset(this[HANDLE], i, p); },
    drawArrays(m, f, n) { N.glDrawArrays(this[HANDLE], m, f, n, 1, false); },
    drawElements(m, n, t, o) { N.glDrawElements(this[HANDLE], m, n, t, o, 1, false); },

    // textures
    texParameteri(t, p, v) { N.glTexParam(this[HANDLE], t, p, v, false); },
    texParameterf(t, p, v) { N.glTexParam(this[HANDLE], t, p, v, true); },
    getTexParameter(t, p) { return N.glGetTexParam(this[HANDLE], t, p); },
    copyTexImage2D(t, l, f, x, y, w, h, b) { N.glCopyTex(this[HANDLE], [0, +t, +l, +f, +x, +y, +w, +h, +b]); },
    copyTexSubImage2D(t, l, xo, yo, x, y, w, h) {
      N.glCopyTex(this[HANDLE], [1, +t, +l, +xo, +yo, 0, +x, +y, +w, +h]);
    },
    compressedTexImage2D(...a) { compressed(this, a, 7); },
    compressedTexSubImage2D(...a) { compressed(this, a, 8); },
    // The short forms take a picture, never null.
    texImage2D(t, l, ifmt, a, b, c, d, e, f, g) {
      if (arguments.length <= 6) {
        if (c === null) typeErr("TexImageSource");
        return tex(this, 0, [t, l, ifmt, 0, 0, 0, -1, -1, 1, 0, a, b], c, 0);
      }
      return tex(this, 0, [t, l, ifmt, 0, 0, 0, a, b, 1, c, d, e], f, g);
    },
    texSubImage2D(t, l, x, y, a, b, c, d, e, f) {
      if (arguments.length <= 7) {
        if (c === null) typeErr("TexImageSource");
        return tex(this, 1, [t, l, 0, x, y, 0, -1, -1, 1, 0, a, b], c, 0);
      }
      return tex(this, 1, [t, l, 0, x, y, 0, a, b, 1, 0, c, d], e, f);
    },

    // framebuffers, renderbuffers and readback
    getRenderbufferParameter(t, p) { return N.glFbParam(this[HANDLE], 1, t, 0, p); },
    framebufferTexture2D(t, a, tt, tex, l) {
      N.glFbAttach(this[HANDLE], 0, t, a, tt, oid(tex, WebGLTexture, this), [+l, 0]);
    },
    framebufferRenderbuffer(t, a, rt, r) {
      N.glFbAttach(this[HANDLE], 1, t, a, rt, oid(r, WebGLRenderbuffer, this), [0, 0]);
    },
    checkFramebufferStatus(t) { return this[LOST] ? 0x8CDD : N.glCheckFb(this[HANDLE], t); },
    getFramebufferAttachmentParameter(t, a, p) { return val(this, N.glFbParam(this[HANDLE], 0, t, a, p)); },
    readPixels(x, y, w, h, format, type, dst, off) {
      if (this[LOST]) return;
      if (typeof dst === "number") {
        if (!this[V2]) typeErr("ArrayBufferView");
        return N.glReadPixels(this[HANDLE], [+x, +y, +w, +h, +format, +type, 11, dst], null, 0, 0);
      }
      // The destination is nullable: null records INVALID_VALUE.
      if (dst === null) return N.glErr(this[HANDLE], 0x501);
      if (!isView(dst)) typeErr("ArrayBufferView");
      const r = range(dst, off, 0);
      if (!r) return N.glErr(this[HANDLE], 0x501);
      N.glReadPixels(this[HANDLE], [+x, +y, +w, +h, +format, +type, kindOf(dst), -1], r[0], r[1], r[2]);
    },
    getExtension(name) {
      if (this[LOST]) return null;
      const canonical = N.glEnableExt(this[HANDLE], String(name));
      if (canonical === undefined) return null;
      let ext = this[EXTENSIONS].get(canonical);
      if (!ext) {
        ext = makeExtension(this, canonical);
        this[EXTENSIONS].set(canonical, ext);
      }
      return ext;
    },
  };

  // ---- the methods of WebGL2RenderingContext only ----
  const methods2 = {
    renderbufferStorageMultisample(t, s, f, w, h) { N.glS(this[HANDLE], 23, t, s, f, w, h); },
    vertexAttribDivisor(i, d) { N.glS(this[HANDLE], 24, i, d); },
    readBuffer(s) { N.glS(this[HANDLE], 25, s); },
    beginTransformFeedback(m) { N.glS(this[HANDLE], 26, m); },
    endTransformFeedback() { N.glS(this[HANDLE], 27); },
    pauseTransformFeedback() { N.glS(this[HANDLE], 28); },
    resumeTransformFeedback() { N.glS(this[HANDLE], 29); },

    createVertexArray() { return wrap(this, WebGLVertexArrayObject, N.glCreate(this[HANDLE], 5)); },
    createQuery() { return wrap(this, WebGLQuery, N.glCreate(this[HANDLE], 6)); },
    createSampler() { return wrap(this, WebGLSampler, N.glCreate(this[HANDLE], 7)); },
    createTransformFeedback() { return wrap(this, WebGLTransformFeedback, N.glCreate(this[HANDLE], 8)); },
    deleteVertexArray(o) { del(this, o, WebGLVertexArrayObject, 6); },
    deleteQuery(o) { del(this, o, WebGLQuery, 7); },
    deleteSampler(o) { del(this, o, WebGLSampler, 8); },
    deleteSync(o) { del(this, o, WebGLSync, 9); },
    deleteTransformFeedback(o) { del(this, o, WebGLTransformFeedback, 10); },
    isVertexArray(o) { return is(this, o, WebGLVertexArrayObject, 6); },
    isQuery(o) { return is(this, o, WebGLQuery, 7); },
    isSampler(o) { return is(this, o, WebGLSampler, 8); },
    isSync(o) { return is(this, o, WebGLSync, 9); },
    isTransformFeedback(o) { return is(this, o, WebGLTransformFeedback, 10); },
    bindVertexArray(v) { N.glBind(this[HANDLE], 4, 0, oid(v, WebGLVertexArrayObject, this)); },
    bindSampler(u, s) { N.glBind(this[HANDLE], 5, u, oid(s, WebGLSampler, this)); },
    bindTransformFeedback(t, x) { N.glBind(this[HANDLE], 6, t, oid(x, WebGLTransformFeedback, this)); },

    getFragDataLocation(p, name) {
      const id = req(p, WebGLProgram, this);
      return this[LOST] ? -1 : N.glNamed(this[HANDLE], 3, id, String(name), 0);
    },
    getUniformBlockIndex(p, name) {
      return N.glNamed(this[HANDLE], 4, req(p, WebGLProgram, this), String(name), 0) >>> 0;
    },
    getTransformFeedbackVarying(p, i) { return info(N.glActive(this[HANDLE], 2, req(p, WebGLProgram, this), i)); },
    getActiveUniformBlockName(p, i) { return N.glBlockName(this[HANDLE], req(p, WebGLProgram, this), i); },
    getActiveUniformBlockParameter(p, i, n) { return N.glBlockParam(this[HANDLE], req(p, WebGLProgram, this), i, n); },
    uniformBlockBinding(p, i, b) { N.glBlockBinding(this[HANDLE], req(p, WebGLProgram, this), i, b); },
    getUniformIndices(p, names) {
      const r = N.glUniformIndices(this[HANDLE], req(p, WebGLProgram, this), strs(arrayOf(names)));
      return Array.isArray(r) ? u32s(r) : r;
    },
    getActiveUniforms(p, idx, n) {
      return N.glActiveUniforms(this[HANDLE], req(p, WebGLProgram, this), u32s(arrayOf(idx)), n);
    },
    transformFeedbackVaryings(p, names, mode) {
      N.glTfVaryings(this[HANDLE], req(p, WebGLProgram, this), strs(arrayOf(names)), mode);
    },

    uniform1ui(l, x) { N.glUniform(this[HANDLE], 21, loc(l, this), x >>> 0, 0, 0, 0); },
    uniform2ui(l, x, y) { N.glUniform(this[HANDLE], 22, loc(l, this), x >>> 0, y >>> 0, 0, 0); },
    uniform3ui(l, x, y, z) { N.glUniform(this[HANDLE], 23, loc(l, this), x >>> 0, y >>> 0, z >>> 0, 0); },
    uniform4ui(l, x, y, z, w) { N.glUniform(this[HANDLE], 24, loc(l, this), x >>> 0, y >>> 0, z >>> 0, w >>> 0); },
    uniform1uiv(l, v, so, len) { uv(this, 2, 1, l, v, so, len); },
    uniform2uiv(l, v, so, len) { uv(this, 2, 2, l, v, so, len); },
    uniform3uiv(l, v, so, len) { uv(this, 2, 3, l, v, so, len); },
    uniform4uiv(l, v, so, len) { uv(this, 2, 4, l, v, so, len); },
    uniformMatrix2x3fv(l, t, v, so, len) { um(this, 2, 3, l, t, v, so, len); },
    uniformMatrix3x2fv(l, t, v, so, len) { um(this, 3, 2, l, t, v, so, len); },
    uniformMatrix2x4fv(l, t, v, so, len) { um(this, 2, 4, l, t, v, so, len); },
    uniformMatrix4x2fv(l, t, v, so, len) { um(this, 4, 2, l, t, v, so, len); },
    uniformMatrix3x4fv(l, t, v, so, len) { um(this, 3, 4, l, t, v, so, len); },
    uniformMatrix4x3fv(l, t, v, so, len) { um(this, 4, 3, l, t, v, so, len); },

    copyBufferSubData(r, w, ro, wo, n) { N.glCopyBuffer(this[HANDLE], r, w, ro, wo, n); },
    getBufferSubData(t, so, dst, dstOff, len) {
      if (!isView(dst)) typeErr("ArrayBufferView");
      const r = range(dst, dstOff, len);
      if (!r) return N.glErr(this[HANDLE], 0x501);
      N.glGetBufferSubData(this[HANDLE], t, so, r[0], r[1], r[2]);
    },
    bindBufferBase(t, i, b) { N.glBindRange(this[HANDLE], t, i, oid(b, WebGLBuffer, this), 0, -1); },
    bindBufferRange(t, i, b, o, s) { N.glBindRange(this[HANDLE], t, i, oid(b, WebGLBuffer, this), o, s); },
    getIndexedParameter(t, i) { return val(this, N.glIndexed(this[HANDLE], t, i)); },

    vertexAttribIPointer(i, size, type, stride, off) {
      N.glAttribPointer(this[HANDLE], i, size, type, 2, stride, off);
    },
    vertexAttribI4i(i, x, y, z, w) { N.glAttrib4(this[HANDLE], 1, i, x, y, z, w); },
    vertexAttribI4iv(i, v) {
      if (v === null || typeof v !== "object") typeErr("Int32Array");
      if (v.length < 4) return N.glErr(this[HANDLE], 0x501);
      N.glAttrib4(this[HANDLE], 1, i, v[0], v[1], v[2], v[3]);
    },
    vertexAttribI4ui(i, x, y, z, w) { N.glAttrib4(this[HANDLE], 2, i, x >>> 0, y >>> 0, z >>> 0, w >>> 0); },
    vertexAttribI4uiv(i, v) {
      if (v === null || typeof v !== "object") typeErr("Uint32Array");
      if (v.length < 4) return N.glErr(this[HANDLE], 0x501);
      N.glAttrib4(this[HANDLE], 2, i, v[0] >>> 0, v[1] >>> 0, v[2] >>> 0, v[3] >>> 0);
    },
    drawArraysInstanced(m, f, n, c) { N.glDrawArrays(this[HANDLE], m, f, n, c, true); },
    drawElementsInstanced(m, n, t, o, c) { N.glDrawElements(this[HANDLE], m, n, t, o, c, true); },
    drawRangeElements(m, s, e, n, t, o) { N.glDrawRange(this[HANDLE], m, s, e, n, t, o); },

    texStorage2D(t, levels, f, w, h) { N.glTexStorage(this[HANDLE], t, levels, f, [+w, +h, 1], false); },
    texStorage3D(t, levels, f, w, h, d) { N.glTexStorage(this[HANDLE], t, levels, f, [+w, +h, +d], true); },
    texImage3D(t, l, ifmt, w, h, d, border, format, type, src, so) {
      return tex(this, 2, [t, l, ifmt, 0, 0, 0, w, h, d, border, format, type], src, so);
    },
    texSubImage3D(t, l, x, y, z, w, h, d, format, type, src, so) {
      return tex(this, 3, [t, l, 0, x, y, z, w, h, d, 0, format, type], src, so);
    },
    copyTexSubImage3D(t, l, xo, yo, zo, x, y, w, h) {
      N.glCopyTex(this[HANDLE], [2, +t, +l, +xo, +yo, +zo, +x, +y, +w, +h]);
    },
    compressedTexImage3D(...a) { compressed(this, a, 8); },
    compressedTexSubImage3D(...a) { compressed(this, a, 10); },

    framebufferTextureLayer(t, a, tex, l, layer) {
      N.glFbAttach(this[HANDLE], 2, t, a, 0, oid(tex, WebGLTexture, this), [+l, +layer]);
    },
    getInternalformatParameter(t, f, p) { return N.glFbParam(this[HANDLE], 2, t, f, p); },
    blitFramebuffer(a, b, c, d, e, f, g, h, m, fl) {
      N.glBlit(this[HANDLE], [+a, +b, +c, +d, +e, +f, +g, +h, +m, +fl]);
    },
    invalidateFramebuffer(t, a) { N.glInvalidate(this[HANDLE], t, u32s(arrayOf(a))); },
    invalidateSubFramebuffer(t, a, x, y, w, h) {
      if ((w | 0) < 0 || (h | 0) < 0) return N.glErr(this[HANDLE], 0x501);
      N.glInvalidate(this[HANDLE], t, u32s(arrayOf(a)));
    },
    drawBuffers(b) { N.glDrawBuffers(this[HANDLE], u32s(arrayOf(b))); },
    clearBufferfv(b, d, v, so) { N.glClearBuffer(this[HANDLE], 0, b, d, nums(arrayOf(v), so >>> 0)); },
    clearBufferiv(b, d, v, so) { N.glClearBuffer(this[HANDLE], 1, b, d, nums(arrayOf(v), so >>> 0)); },
    clearBufferuiv(b, d, v, so) { N.glClearBuffer(this[HANDLE], 2, b, d, u32s(nums(arrayOf(v), so >>> 0))); },
    clearBufferfi(b, d, depth, stencil) { N.glClearBuffer(this[HANDLE], 3, b, d, [+depth, stencil | 0]); },

    getQuery(t, p) { return val(this, N.glQueryGet(this[HANDLE], 0, t, p)); },
    getQueryParameter(q, p) { return N.glQueryGet(this[HANDLE], 1, req(q, WebGLQuery, this), p); },
    beginQuery(t, q) { N.glQuery(this[HANDLE], 0, t, req(q, WebGLQuery, this)); },
    endQuery(t) { N.glQuery(this[HANDLE], 1, t, 0); },
    samplerParameteri(s, p, v) { N.glSamplerParam(this[HANDLE], req(s, WebGLSampler, this), p, v, false); },
    samplerParameterf(s, p, v) { N.glSamplerParam(this[HANDLE], req(s, WebGLSampler, this), p, v, true); },
    getSamplerParameter(s, p) { return N.glQueryGet(this[HANDLE], 2, req(s, WebGLSampler, this), p); },
    fenceSync(c, f) { return wrap(this, WebGLSync, N.glFence(this[HANDLE], c, f)); },
    clientWaitSync(y, f, t) { return N.glWaitSync(this[HANDLE], 0, req(y, WebGLSync, this), f, +t); },
    waitSync(y, f, t) { N.glWaitSync(this[HANDLE], 1, req(y, WebGLSync, this), f, +t); },
    getSyncParameter(y, p) { return N.glQueryGet(this[HANDLE], 3, req(y, WebGLSync, this), p); },
  };

  // The methods above that take WebGL objects: an object of another context
  // ends them after recording INVALID_OPERATION, answering what a refused
  // call answers.
  const TAKES_OBJECTS = ["bindBuffer", "bindTexture", "bindFramebuffer", "bindRenderbuffer", "shaderSource",
    "getShaderSource", "compileShader", "getShaderParameter", "getShaderInfoLog", "attachShader", "detachShader",
    "linkProgram", "useProgram", "validateProgram", "getProgramParameter", "getProgramInfoLog",
    "getAttachedShaders", "bindAttribLocation", "getAttribLocation", "getUniformLocation", "getActiveAttrib",
    "getActiveUniform", "getUniform", "framebufferTexture2D", "framebufferRenderbuffer", "deleteBuffer",
    "deleteShader", "deleteProgram", "deleteTexture", "deleteFramebuffer", "deleteRenderbuffer",
    "deleteVertexArray", "deleteQuery", "deleteSampler", "deleteSync", "deleteTransformFeedback",
    "bindVertexArray", "bindSampler", "bindTransformFeedback", "getFragDataLocation", "getUniformBlockIndex",
    "getTransformFeedbackVarying", "getActiveUniformBlockName", "getActiveUniformBlockParameter",
    "uniformBlockBinding", "getUniformIndices", "getActiveUniforms", "transformFeedbackVaryings",
    "bindBufferBase", "bindBufferRange", "framebufferTextureLayer", "getQueryParameter", "beginQuery",
    "samplerParameteri", "samplerParameterf", "getSamplerParameter", "clientWaitSync", "waitSync",
    "getSyncParameter"];
  const refusedAnswer = name => (name === "clientWaitSync" ? 0x911D :
    name === "getUniformBlockIndex" ? 0xFFFFFFFF : name === "getAttribLocation" || name === "getFragDataLocation"
      ? -1 : name.startsWith("get") ? null : undefined);
  // The uniform setters take locations, which belong to a context too.
  const OBJECT_TAKERS = new SafeSet(TAKES_OBJECTS);
  const takesForeign = name => OBJECT_TAKERS.has(name) ||
    (name.startsWith("uniform") && name !== "uniformBlockBinding");
  function refusingForeign(table) {
    const names = ownKeys(table);
    for (let i = 0; i < names.length; i++) {
      const name = names[i];
      const f = table[name];
      if (typeof f !== "function" || !takesForeign(name)) continue;
      const answer = refusedAnswer(name);
      table[name] = {
        [name](...a) {
          try {
            return ReflectApply(f, this, a);
          } catch (e) {
            if (e === FOREIGN) return answer;
            throw e;
          }
        },
      }[name];
    }
  }
  refusingForeign(methods);
  refusingForeign(methods2);

  // ---- context loss and extension objects ----
  function restoreContext(cx) {
    if (!cx[LOST]) return N.glErr(cx[HANDLE], 0x502);
    // Only a loss the page asked for, and kept by preventing the event's
    // default, can be undone.
    if (!cx[RESTORABLE]) return lostError(cx, 0x502);
    // A second call before the restore happened changes nothing.
    if (cx[RESTORING]) return;
    cx[RESTORING] = true;
    addTimer(() => {
      cx[RESTORING] = false;
      const el = cx[CANVAS];
      const key = keyOf(el);
      const h = N.glCreateContext(typeof key === "number" ? key : -1, cx[V2] ? 2 : 1, el.width, el.height,
        cx[ATTRIBUTES]);
      if (h === 0) return;
      BY_HANDLE.delete(cx[HANDLE]);
      N.glFree(cx[HANDLE]);
      cx[HANDLE] = h;
      BY_HANDLE.set(h, cx);
      cx[OBJECTS].clear();
      cx[HELD].clear();
      // Extensions are off again, each with a new object once asked for;
      // WEBGL_lose_context, which did the restoring, keeps its object.
      const lose = cx[EXTENSIONS].get("WEBGL_lose_context");
      cx[EXTENSIONS].clear();
      if (lose && N.glEnableExt(h, "WEBGL_lose_context") !== undefined) cx[EXTENSIONS].set("WEBGL_lose_context", lose);
      cx[LOST] = false;
      cx[LOST_ERROR] = false;
      fire(el, "webglcontextrestored", { statusMessage: "" }, WebGLContextEvent);
    }, 0, [], false);
  }
  const EXT_CONSTANTS = {
    EXT_texture_filter_anisotropic: { TEXTURE_MAX_ANISOTROPY_EXT: 0x84FE, MAX_TEXTURE_MAX_ANISOTROPY_EXT: 0x84FF },
    EXT_color_buffer_half_float: { RGBA16F_EXT: 0x881A, RGB16F_EXT: 0x881B,
      FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE_EXT: 0x8211, UNSIGNED_NORMALIZED_EXT: 0x8C17 },
    WEBGL_color_buffer_float: { RGBA32F_EXT: 0x8814, FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE_EXT: 0x8211,
      UNSIGNED_NORMALIZED_EXT: 0x8C17 },
    OES_texture_half_float: { HALF_FLOAT_OES: 0x8D61 },
    OES_standard_derivatives: { FRAGMENT_SHADER_DERIVATIVE_HINT_OES: 0x8B8B },
    EXT_blend_minmax: { MIN_EXT: 0x8007, MAX_EXT: 0x8008 },
    WEBGL_depth_texture: { UNSIGNED_INT_24_8_WEBGL: 0x84FA },
    EXT_sRGB: { SRGB_EXT: 0x8C40, SRGB_ALPHA_EXT: 0x8C42, SRGB8_ALPHA8_EXT: 0x8C43,
      FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING_EXT: 0x8210 },
    ANGLE_instanced_arrays: { VERTEX_ATTRIB_ARRAY_DIVISOR_ANGLE: 0x88FE },
    KHR_parallel_shader_compile: { COMPLETION_STATUS_KHR: 0x91B1 },
    WEBGL_debug_renderer_info: { UNMASKED_VENDOR_WEBGL: 0x9245, UNMASKED_RENDERER_WEBGL: 0x9246 },
    OES_vertex_array_object: { VERTEX_ARRAY_BINDING_OES: 0x85B5 },
    WEBGL_draw_buffers: { MAX_COLOR_ATTACHMENTS_WEBGL: 0x8CDF, MAX_DRAW_BUFFERS_WEBGL: 0x8824 },
  };
  for (let i = 0; i < 16; i++) {
    EXT_CONSTANTS.WEBGL_draw_buffers[`COLOR_ATTACHMENT${i}_WEBGL`] = 0x8CE0 + i;
    EXT_CONSTANTS.WEBGL_draw_buffers[`DRAW_BUFFER${i}_WEBGL`] = 0x8825 + i;
  }
  // The functions of an extension object read the context's handle when
  // called, so they keep working after a restore.
  const extFunctions = (cx, name) => {
    switch (name) {
      case "WEBGL_lose_context":
        return { loseContext() { loseContext(cx, true); }, restoreContext() { restoreContext(cx); } };
      case "ANGLE_instanced_arrays":
        return {
          drawArraysInstancedANGLE(m, f, n, c) { N.glDrawArrays(cx[HANDLE], m, f, n, c, true); },
          drawElementsInstancedANGLE(m, n, t, o, c) { N.glDrawElements(cx[HANDLE], m, n, t, o, c, true); },
          vertexAttribDivisorANGLE(i, d) { N.glS(cx[HANDLE], 24, i, d); },
        };
      case "OES_vertex_array_object":
        return {
          createVertexArrayOES() { return wrap(cx, WebGLVertexArrayObjectOES, N.glCreate(cx[HANDLE], 5)); },
          deleteVertexArrayOES(v) {
            try {
              del(cx, v, WebGLVertexArrayObjectOES, 6);
            } catch (e) {
              if (e !== FOREIGN) throw e;
            }
          },
          isVertexArrayOES(v) { return is(cx, v, WebGLVertexArrayObjectOES, 6); },
          bindVertexArrayOES(v) {
            try {
              N.glBind(cx[HANDLE], 4, 0, oid(v, WebGLVertexArrayObjectOES, cx));
            } catch (e) {
              if (e !== FOREIGN) throw e;
            }
          },
        };
      case "WEBGL_debug_shaders":
        return {
          getTranslatedShaderSource(s) {
            try {
              return str(N.glShaderStr(cx[HANDLE], 0, req(s, WebGLShader, cx)));
            } catch (e) {
              if (e !== FOREIGN) throw e;
              return null;
            }
          },
        };
      case "WEBGL_draw_buffers":
        return { drawBuffersWEBGL(b) { N.glDrawBuffers(cx[HANDLE], u32s(arrayOf(b))); } };
    }
    return null;
  };
  function makeExtension(cx, name) {
    const ext = Object.create(null);
    const constants = EXT_CONSTANTS[name];
    if (constants) {
      const keys = ownKeys(constants);
      for (let i = 0; i < keys.length; i++) define(ext, keys[i], constants[keys[i]]);
    }
    const fns = extFunctions(cx, name);
    if (fns) {
      const keys = ownKeys(fns);
      for (let i = 0; i < keys.length; i++) ext[keys[i]] = fns[keys[i]];
    }
    return ext;
  }

  // ---- members of every context ----
  const ATTR_NAMES = [];
  for (let i = 0; i < ATTRS.length; i++) ATTR_NAMES[i] = ATTRS[i][0];
  const members = {
    get canvas() { return this[CANVAS]; },
    get drawingBufferWidth() { return N.glDbSize(this[HANDLE], 0); },
    get drawingBufferHeight() { return N.glDbSize(this[HANDLE], 1); },
    get drawingBufferColorSpace() { return this[BUFFER_SPACE]; },
    set drawingBufferColorSpace(v) { if (v === "srgb" || v === "display-p3") this[BUFFER_SPACE] = v; },
    get unpackColorSpace() { return this[UNPACK_SPACE]; },
    set unpackColorSpace(v) { if (v === "srgb" || v === "display-p3") this[UNPACK_SPACE] = v; },
    getContextAttributes() {
      if (this[LOST]) return null;
      const a = N.glAttrs(this[HANDLE]);
      const out = {};
      ATTR_NAMES.forEach((k, i) => { out[k] = !!a[i]; });
      out.powerPreference = "default";
      out.xrCompatible = false;
      return out;
    },
    isContextLost() { return this[LOST]; },
    makeXRCompatible() { return Promise.resolve(undefined); },
    getSupportedExtensions() { return this[LOST] ? null : N.glExtensions(this[HANDLE]); },
    getError() {
      if (this[LOST]) {
        if (!this[LOST_ERROR]) {
          this[LOST_ERROR] = true;
          return 0x9242;
        }
        const code = this[LOST_PENDING];
        this[LOST_PENDING] = 0;
        return code;
      }
      const code = N.glGetError(this[HANDLE]);
      // The driver or the watchdog lost the context since the last frame:
      // the page learns it now rather than at the next present.
      if (code === 0x9242) {
        loseContext(this, false);
        this[LOST_ERROR] = true;
      }
      return code;
    },
    getParameter(p) { return val(this, N.glGetParameter(this[HANDLE], p)); },
  };
  const OBJ_KINDS = [WebGLBuffer, WebGLTexture, WebGLFramebuffer, WebGLRenderbuffer, WebGLProgram,
    WebGLVertexArrayObject, WebGLSampler, WebGLTransformFeedback, WebGLQuery];
  // Internal routines of a context, kept off the prototypes so that
  // scripts never see them among the members.
  function wrap(cx, C, id) {
    // A lost context still hands out objects, which no call accepts.
    if (id === 0) return cx[LOST] && C !== WebGLSync ? new C(TOK, cx, 0) : null;
    const o = new C(TOK, cx, id);
    cx[OBJECTS].set(id, o);
    return o;
  }
  function val(cx, v) {
    if (v === null || typeof v !== "object" || !("__o" in v)) return v;
    if (cx[OBJECTS].has(v.id)) return cx[OBJECTS].get(v.id);
    const C = OBJ_KINDS[v.__o];
    return C ? wrap(cx, C, v.id) : null;
  }
  function del(cx, o, C, kind) {
    const id = oid(o, C, cx);
    if (id === 0) return;
    N.glDelete(cx[HANDLE], kind, id);
    // A program in use or a shader a program holds lives on after its
    // deletion; req asks again once it may be gone.
    if (N.glIs(cx[HANDLE], kind, id)) {
      o[PENDING] = true;
      return;
    }
    o[GONE] = true;
    // A buffer, texture or renderbuffer that a container not bound still
    // holds keeps its object, which the container's queries answer.
    if (N.glIs(cx[HANDLE], kind, id, 1)) cx[HELD].set(id, kind);
    else cx[OBJECTS].delete(id);
    if (cx[HELD].size > 2 * cx[HELD_SWEPT] + 64) sweepHeld(cx);
  }
  // Forgets the deleted objects that nothing holds any more; run when their
  // count doubles, so the list stays within twice the live ones.
  function sweepHeld(cx) {
    cx[HELD].forEach((kind, id) => {
      if (N.glIs(cx[HANDLE], kind, id, 1)) return;
      cx[HELD].delete(id);
      cx[OBJECTS].delete(id);
    });
    cx[HELD_SWEPT] = cx[HELD].size;
  }
  // An object of another class or context is no object of this one.
  function is(cx, o, C, kind) { return o instanceof C && o[OWNER] === cx && N.glIs(cx[HANDLE], kind, o[NAME]); }
  function info(r) { return r ? new WebGLActiveInfo(TOK, r[0], r[1], r[2]) : null; }
  function str(s) { return s === undefined ? null : s; }
  function uv(cx, kind, n, l, v, so, len) {
    const id = loc(l, cx);
    if (id === 0) return;
    if (v === null || typeof v !== "object") typeErr(kind === 0 ? "Float32Array" : kind === 1 ? "Int32Array" : "Uint32Array");
    const a = part(kind === 0 ? F32(v) : kind === 1 ? I32(v) : U32(v), so >>> 0, len >>> 0);
    if (!a) return N.glErr(cx[HANDLE], 0x501);
    N.glUniformv(cx[HANDLE], kind, n, id, a.buffer, a.byteOffset, a.byteLength);
  }
  function um(cx, c, r, l, t, v, so, len) {
    const id = loc(l, cx);
    if (id === 0) return;
    if (v === null || typeof v !== "object") typeErr("Float32Array");
    const a = part(F32(v), so >>> 0, len >>> 0);
    if (!a) return N.glErr(cx[HANDLE], 0x501);
    N.glUniformMat(cx[HANDLE], c * 10 + r, id, !!t, a.buffer, a.byteOffset, a.byteLength);
  }
  // vertexAttrib1fv .. 4fv: the components the name carries, the rest
  // (0, 0, 1) by default; a shorter array records INVALID_VALUE.
  function av(cx, i, v, n) {
    if (v === null || typeof v !== "object") typeErr("Float32Array");
    if (v.length < n) return N.glErr(cx[HANDLE], 0x501);
    N.glAttrib4(cx[HANDLE], 0, i, v[0], n > 1 ? v[1] : 0, n > 2 ? v[2] : 0, n > 3 ? v[3] : 1);
  }
  // The texture uploads: the sixteen numbers of glTex and the pixel source.
  function tex(cx, op, list, src, so) {
    if (cx[LOST]) return;
    const h = cx[HANDLE];
    const n = [];
    for (let i = 0; i < 12; i++) n[i] = +list[i];
    n[12] = 0; n[13] = 0; n[14] = 11; n[15] = 0;
    // Pictures are sRGB: the backend turns them into a Display P3 unpack space.
    const p3 = cx[UNPACK_SPACE] === "display-p3" ? 4 : 0;
    const bitmap = P.bitmapState(src);
    if (bitmap) {
      n[15] = (bitmap.pm ? 3 : 1) | p3;
      const d = bitmap.rgba;
      if (d && bitmap.img >= 0) {
        n[12] = bitmap.w;
        n[13] = bitmap.h;
        return N.glTex(h, op, n, 4, d.buffer, d.byteOffset, d.byteLength);
      }
    }
    if (src === undefined) typeErr("ArrayBufferView");
    if (src === null) return N.glTex(h, op, n, 0, null, 0, 0);
    if (typeof src === "number") {
      if (!cx[V2]) typeErr("ArrayBufferView");
      return N.glTex(h, op, n, 2, null, src, 0);
    }
    if (isView(src)) {
      const r = range(src, so, 0);
      if (!r) return N.glErr(h, 0x501);
      n[14] = kindOf(src);
      return N.glTex(h, op, n, 1, r[0], r[1], r[2]);
    }
    n[15] |= p3;
    const ImageDataClass = globalThis.ImageData;
    if (typeof ImageDataClass === "function" && src instanceof ImageDataClass) {
      const d = src.data;
      n[12] = src.width;
      n[13] = src.height;
      return N.glTex(h, op, n, 4, d.buffer, d.byteOffset, d.byteLength);
    }
    const other = src !== null && typeof src === "object" ? GLC.get(keyOf(src)) : undefined;
    if (other && other[CANVAS] === src) return N.glTex(h, op, n, 5, null, other[HANDLE], 0);
    let s;
    try {
      s = P.imgSrc(src, false);
    } catch (e) {
      typeErr("TexImageSource");
    }
    if (!s) return;
    if (s[0] !== 0) return texImage(h, op, n, s[1]);
    const id = N.cvSnap(s[1]);
    if (id < 0) return;
    try {
      texImage(h, op, n, id);
    } finally {
      N.cvFree(id);
    }
  }
  // An upload of a realm image: one the page may not read throws the
  // native's SecurityError as a DOMException.
  function texImage(h, op, n, id) {
    try {
      N.glTex(h, op, n, 3, null, id, 0);
    } catch (e) {
      rethrow(e);
    }
  }
  // Each interface's attributes have accessor functions of their own (a
  // page can tell shared ones apart by marking one); `fresh` makes them.
  const freshGetter = (k, g) => descriptor({ get [k]() { return ReflectApply(g, this, []); } }, k).get;
  const freshSetter = (k, f) => descriptor({ set [k](v) { ReflectApply(f, this, [v]); } }, k).set;
  const copy = (to, from, flags, fresh) => {
    const keys = ownKeys(from);
    for (let i = 0; i < keys.length; i++) {
      const d = descriptor(from, keys[i]);
      d.enumerable = flags.enumerable;
      d.configurable = flags.configurable;
      if (hasOwn(d, "value")) d.writable = flags.writable;
      if (fresh && d.get) d.get = freshGetter(keys[i], d.get);
      if (fresh && d.set) d.set = freshSetter(keys[i], d.set);
      defineProp(to, keys[i], d);
    }
  };
  const PUBLIC = { enumerable: true, configurable: true, writable: true };
  // Indexed, not iterated: the page may have replaced the array iterator.
  const PROTOS = [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype];
  for (let i = 0; i < PROTOS.length; i++) {
    copy(PROTOS[i], members, PUBLIC, i > 0);
    copy(PROTOS[i], methods, PUBLIC);
  }
  copy(WebGL2RenderingContext.prototype, methods2, PUBLIC);

  // ---- the prelude's canvas hooks and context loss ----
  P.setWebGL({
    get: getContext,
    has: id => GLC.has(id),
    resize(id) {
      const cx = GLC.get(id);
      if (cx && !cx[LOST]) N.glResize(cx[HANDLE], cx[CANVAS].width, cx[CANVAS].height);
    },
    snapshot(id) {
      const cx = GLC.get(id);
      return cx ? N.glSnapshot(cx[HANDLE]) : -1;
    },
    // OffscreenCanvas.transferToImageBitmap: the drawing buffer becomes an
    // image and the context goes on with a cleared one of the same size.
    transfer(id) {
      const cx = GLC.get(id);
      if (!cx || cx[LOST]) return -1;
      const snap = N.glSnapshot(cx[HANDLE]);
      N.glResize(cx[HANDLE], cx[CANVAS].width, cx[CANVAS].height);
      return snap;
    },
    png(id) {
      const cx = GLC.get(id);
      return cx ? N.glPngUrl(cx[HANDLE]) : "data:,";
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
  for (let i = 0; i < exposed.length; i++) {
    defineProp(exposed[i].prototype, Symbol.toStringTag, { value: exposed[i].name, configurable: true });
    expose(exposed[i].name, exposed[i]);
  }
}
