// Arbitrary sequences of WebGL calls with arbitrary arguments, made from
// script on the contexts of a page (WebGL 1 or 2, now and then a second
// context whose objects are foreign to the first) over the machine's OpenGL
// driver. The bytes choose each method of the context or of an enabled
// extension and each argument: numbers, enumerations, objects made earlier,
// typed arrays, strings (shader sources among them), images and nonsense.
// No call may crash, a call may throw only a TypeError, and getError reports
// only error codes WebGL has. With LARKSPAN_FUZZ_DRIVER_ERRORS=1 the driver
// must also hold no error of its own after any call: every fault a page can
// cause is then one the backend found itself rather than the driver.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "js/exec.h"
#include "js/fake_host.h"
#include "js/webgl_registry.h"
#include "webgl/sys.h"

namespace {

// The driver of one input, defined once in the page: `run(bytes, check, trace)`.
constexpr std::string_view kDriver = R"JS(
globalThis.run = (function () {
  const VS1 = "attribute vec4 pos; attribute vec2 uv; uniform mat4 m; uniform vec4 tint; varying vec2 v;" +
    "void main() { v = uv; gl_Position = m * pos + tint; gl_PointSize = 2.0; }";
  const FS1 = "precision mediump float; uniform sampler2D tex; uniform vec4 tint; varying vec2 v;" +
    "void main() { gl_FragColor = texture2D(tex, v) + tint; }";
  const VS2 = "#version 300 es\nin vec4 pos; in ivec2 iv; uniform Block { vec4 a; mat2 b; }; out vec4 c;" +
    "flat out ivec2 f; uniform uvec2 ucount;\n" +
    "void main() { c = a + vec4(b[0], float(ucount.x), 1.0); f = iv; gl_Position = pos; }";
  const FS2 = "#version 300 es\nprecision highp float; precision highp isampler2D; in vec4 c; flat in ivec2 f;" +
    "uniform isampler2D it; uniform sampler2DArray arr;\n" +
    "layout(location = 0) out vec4 o; layout(location = 1) out vec4 p;\n" +
    "void main() { o = c + vec4(texelFetch(it, f, 0)) + texture(arr, vec3(c.xy, 0.0)); p = c; }";
  const TFVS = "#version 300 es\nin float x; out float y; void main() { y = x * 2.0; gl_Position = vec4(x); }";
  const TFFS = "#version 300 es\nprecision mediump float; out vec4 o; void main() { o = vec4(1.0); }";
  const STRINGS = [VS1, FS1, VS2, FS2, TFVS, TFFS, "", "void main() {", "pos", "uv", "m", "tint", "tex", "Block",
    "a", "b", "ucount", "it", "arr", "y", "x", "m[0]", "gl_Position", "webgl_x", "_webgl", "\u00e9", "o", "p",
    "WEBGL_lose_context", "OES_vertex_array_object", "ANGLE_instanced_arrays", "WEBGL_draw_buffers",
    "OES_texture_float", "EXT_color_buffer_float", "WEBGL_depth_texture", "EXT_disjoint_timer_query_webgl2",
    "OES_standard_derivatives", "EXT_texture_filter_anisotropic", "WEBGL_debug_renderer_info", "srgb"];
  const INTS = [0, 1, 2, 3, 4, 5, 8, 15, 16, 17, 31, 32, 64, 255, 256, 1000, 1024, 4096, 16384, 65535, 65536,
    0x7fffffff, 0x80000000, 0xffffffff, -1, -2, -256, -0x80000000, 2 ** 53, 2 ** 32 + 3];
  const FLOATS = [0.5, -0.5, 1.5, NaN, Infinity, -Infinity, -0, 1e-40, 3.4e38, 1e39, 0.25, 2.5];
  const ENUMS = [];
  for (const k of Object.getOwnPropertyNames(WebGL2RenderingContext)) {
    const v = WebGL2RenderingContext[k];
    if (typeof v === "number" && ENUMS.indexOf(v) < 0) ENUMS.push(v);
  }
  ENUMS.sort((a, b) => a - b);
  // The method names of an object's prototypes (and its own), worked out
  // once for each kind of object.
  const METHODS = new Map();
  const methodsOf = o => {
    const proto = Object.getPrototypeOf(o);
    // Extensions are plain objects: their own names tell them apart.
    const key = proto === Object.prototype ? Object.getOwnPropertyNames(o).join() : proto;
    if (METHODS.has(key)) return METHODS.get(key);
    const out = [];
    for (let p = Object.getPrototypeOf(o); p && p !== Object.prototype; p = Object.getPrototypeOf(p)) {
      for (const k of Object.getOwnPropertyNames(p)) {
        if (k === "constructor" || k[0] === "_" || out.indexOf(k) >= 0) continue;
        const d = Object.getOwnPropertyDescriptor(p, k);
        if (typeof d.value === "function") out.push(k);
      }
    }
    for (const k of Object.getOwnPropertyNames(o)) {
      if (k[0] !== "_" && typeof o[k] === "function" && out.indexOf(k) < 0) out.push(k);
    }
    out.sort();
    METHODS.set(key, out);
    return out;
  };
  // An argument as the trace shows it: a symbol or a primitive as itself,
  // an object by its class (and a view with its length).
  const shown = a => {
    if (typeof a === "symbol") return "symbol";
    if (a === null || typeof a !== "object") return String(a);
    return Object.prototype.toString.call(a) + (ArrayBuffer.isView(a) ? a.length : "");
  };
  return function (bytes, check, trace) {
    let at = 0;
    const byte = () => (at < bytes.length ? bytes[at++] : 0);
    const pick = list => list[byte() % list.length];
    const flags = byte();
    const canvas = document.createElement("canvas");
    canvas.width = 1 + byte() % 48;
    canvas.height = 1 + byte() % 48;
    const attrs = { antialias: !!(flags & 2), depth: !!(flags & 4), stencil: !!(flags & 8),
      alpha: !!(flags & 16), preserveDrawingBuffer: !!(flags & 32), premultipliedAlpha: !(flags & 64) };
    const gl = canvas.getContext(flags & 1 ? "webgl2" : "webgl", attrs);
    if (!gl) return;
    const objects = [gl, canvas], locations = [null], targets = [gl];
    const other = flags & 128 ? document.createElement("canvas").getContext("webgl") : null;
    if (other) objects.push(other.createBuffer(), other.createTexture(), other.createProgram());
    const source = document.createElement("canvas");
    source.width = source.height = 3;
    const s2d = source.getContext("2d");
    s2d.fillStyle = "rgba(200, 100, 50, 0.5)";
    s2d.fillRect(0, 0, 2, 2);
    const arrays = [new Float32Array(16), new Uint8Array(64), new Uint16Array(32), new Int32Array(16),
      new Uint32Array(16), new Int8Array(8), new Int16Array(8), new Float64Array(4), new DataView(new ArrayBuffer(32)),
      new Uint8Array(0), new Uint8ClampedArray(16), new Uint8Array(48 * 48 * 16), new Float32Array(48 * 48 * 4),
      new Uint8Array(new ArrayBuffer(40), 3, 30), new ArrayBuffer(64)];
    for (let i = 0; i < arrays.length; i++) {
      const a = arrays[i];
      if (ArrayBuffer.isView(a) && !(a instanceof DataView)) a.fill(i & 1 ? 3 : 0.5);
    }
    const extras = [null, undefined, true, false, {}, [], [1, 2, 3, 4],
      [0.5, 1, -1, 2, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1],
      new ImageData(2, 2), source, { length: 3, 0: 1 }, "7", Symbol("s")];
    const arg = () => {
      const k = byte();
      switch (k % 12) {
        case 0: return INTS[(k >> 4) % INTS.length];
        case 1: case 2: return ENUMS[(byte() | (k >> 4) << 8) % ENUMS.length];
        case 3: return FLOATS[(k >> 4) % FLOATS.length];
        case 4: return objects[byte() % objects.length];
        case 5: return arrays[(k >> 4) % arrays.length];
        case 6: return STRINGS[byte() % STRINGS.length];
        case 7: return extras[(k >> 4) % extras.length];
        case 8: return locations[byte() % locations.length];
        default: return k >> 4;
      }
    };
    // A program, a buffer and a texture that can draw, made from the
    // first bytes, so that sequences reach past the first checks.
    if (byte() & 1) {
      const two = (flags & 1) && (byte() & 1);
      const p = gl.createProgram();
      for (const [type, text] of [[gl.VERTEX_SHADER, two ? VS2 : VS1], [gl.FRAGMENT_SHADER, two ? FS2 : FS1]]) {
        const sh = gl.createShader(type);
        gl.shaderSource(sh, text);
        gl.compileShader(sh);
        gl.attachShader(p, sh);
        objects.push(sh);
      }
      gl.linkProgram(p);
      gl.useProgram(p);
      objects.push(p, gl.createBuffer(), gl.createTexture());
      gl.bindBuffer(gl.ARRAY_BUFFER, objects[objects.length - 2]);
      gl.bufferData(gl.ARRAY_BUFFER, arrays[0], gl.STATIC_DRAW);
      gl.bindTexture(gl.TEXTURE_2D, objects[objects.length - 1]);
      for (const name of ["m", "tint", "tex", "ucount", "it", "arr"]) locations.push(gl.getUniformLocation(p, name));
      check("set-up");
    }
    const methodsByTarget = new Map([[gl, methodsOf(gl)]]);
    let calls = 0;
    while (at < bytes.length && calls++ < 200) {
      const head = byte();
      const target = head & 128 && targets.length > 1 ? targets[1 + byte() % (targets.length - 1)] : gl;
      const list = methodsByTarget.get(target);
      const name = list[(byte() | (head & 3) << 8) % list.length];
      const args = [];
      for (let n = (head >> 2) & 15; n > 0; n--) args.push(arg());
      if (trace) trace(name + "(" + args.map(shown).join(", ") + ")");
      let r;
      try {
        r = target[name](...args);
      } catch (e) {
        if (!(e instanceof TypeError)) throw new Error(name + " threw " + String(e));
      }
      check(name);
      if (r === null || r === undefined || typeof r !== "object") continue;
      if (r instanceof WebGLUniformLocation) locations.push(r);
      else if (ArrayBuffer.isView(r)) arrays.push(r);
      else if (name === "getExtension" && !methodsByTarget.has(r)) {
        targets.push(r);
        methodsByTarget.set(r, methodsOf(r));
      } else objects.push(r);
    }
    // Every error the calls left is read back: codes WebGL has, a lost
    // context's once.
    const CODES = [0x500, 0x501, 0x502, 0x505, 0x506, 0x9242];
    for (let i = 0, e; i < 8 && (e = gl.getError()) !== 0; i++) {
      if (CODES.indexOf(e) < 0) throw new Error("getError answered " + e);
    }
    check("getError");
  };
})();
)JS";

// Null until LLVMFuzzerInitialize builds it, which libFuzzer runs once before the first input; the
// code below dereferences it without a test. It is never deleted, so one page and its script realm
// serve every input, and whatever an input leaves in them is still there for the next.
js_test::Page* page = nullptr;
// The label the script last passed to check: a method name, or "set-up" or "getError" for those
// two stages. It is a copy, so it outlives the script string and can still be printed once the
// script has failed.
std::string last_call;
// Both switches are read from the environment once, in LLVMFuzzerInitialize, and stay fixed for
// the whole process.
bool strict_driver = false;
bool tracing = false;  // LARKSPAN_FUZZ_TRACE=1 prints every call made

// The script calls this before it makes the call, while check_driver runs after it. When a call
// crashes the process, the last line printed is therefore the call at fault, with its arguments as
// the script's shown() renders them.
JSValue trace_call(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  // QuickJS gives null when the conversion to a string fails, so the text is tested before it is
  // printed. A string it does give stays allocated until JS_FreeCString.
  const char* text = argc > 0 ? JS_ToCString(ctx, argv[0]) : nullptr;
  if (text) {
    std::fprintf(stderr, "call %s\n", text);
    JS_FreeCString(ctx, text);
  }
  return JS_UNDEFINED;
}

// Notes the call just made; in the strict mode, the driver's own error queue
// of every context must be empty (out of memory aside, which only the driver
// can know).
JSValue check_driver(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  const char* name = argc > 0 ? JS_ToCString(ctx, argv[0]) : nullptr;
  // The text must be copied before JS_FreeCString releases it. "?" stands in when there is no
  // argument or the conversion failed, since a std::string cannot be assigned from null.
  last_call = name ? name : "?";
  if (name) JS_FreeCString(ctx, name);
  js::RealmState& realm = page->engine->realm();
  // The name is recorded before this return, so failure messages can use it outside the strict
  // mode too. The test of realm.webgl guards the dereference in the loop.
  if (!strict_driver || !realm.webgl) return JS_UNDEFINED;
  // All contexts are walked, not just the one called: an input whose first byte has bit 128 set
  // also opens a second context, and an error could sit in either.
  for (auto& [id, entry] : realm.webgl->contexts) {
    webgl::WebGlContext& c = *entry.context;
    // OpenGL answers for the current context, so make_current has to succeed before the error is
    // read. The order of the tests matters: a lost context is passed over before any attempt to
    // make it current, and the function pointer is tested before it is called.
    if (c.lost || !c.make_current() || !c.gl.get_error) continue;
    // Reading an OpenGL error also clears it, so an out-of-memory code let through here is not met
    // again at the next check.
    uint32_t code = c.gl.get_error();
    // For example, if drawArrays leaves 0x0502 (invalid operation) in the driver, the line reads
    // "driver error 0x0502 left after drawArrays" with the context's id, and the abort makes
    // libFuzzer record the input as a crash. Code 0 means that no error was waiting.
    if (code != 0 && code != 0x0505) {
      std::fprintf(stderr, "driver error 0x%04x left after %s on context %u\n", code, last_call.c_str(), id);
      std::abort();
    }
  }
  return JS_UNDEFINED;
}

}  // namespace

// The order here matters: the driver's environment variables are set before the first use of
// OpenGL, OpenGL is probed before the page is made, and the page must exist before the script can
// be evaluated in it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // This asks Mesa for its software renderer. The last argument, 1, overrides a value the caller
  // has set, whereas the cache directory below passes 0 and so gives way to the caller's choice.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  const char* strict = std::getenv("LARKSPAN_FUZZ_DRIVER_ERRORS");
  // Unset or "0" means off and other values mean on, so "1" and "no" both turn the mode on. The
  // trace switch below follows the same rule.
  strict_driver = strict && std::string_view(strict) != "0";
  const char* trace = std::getenv("LARKSPAN_FUZZ_TRACE");
  tracing = trace && std::string_view(trace) != "0";
  // The driver's shader cache spares compiling the same few programs again
  // in every input.
  setenv("MESA_SHADER_CACHE_DIR", "/tmp/larkspan-webgl-fuzz-shaders", 0);
  // The script returns early when getContext yields nothing, so without OpenGL each input would
  // pass with nothing tested. Aborting here makes that visible.
  if (!webgl::sys::gl_available()) {
    std::fprintf(stderr, "no OpenGL: %s\n", webgl::sys::init_error().c_str());
    std::abort();
  }
  page = new js_test::Page("<!doctype html><body>");
  // Evaluating the script once leaves globalThis.run behind. Its constant tables and its cache of
  // method names live in the closure, so later inputs do not pay for them again.
  std::string r = page->eval(kDriver);
  // The result comes back as text, and a failure is known only by its first letters. The script's
  // last value is the run function itself, not an error.
  if (r.starts_with("Err")) {
    std::fprintf(stderr, "driver: %s\n", r.c_str());
    std::abort();
  }
  return 0;
}

// Hands the bytes to the script's run function and judges how it ends. Empty input is valid: the
// script reads 0 for each missing byte, so it makes a 1 by 1 WebGL 1 canvas, skips the set-up and
// the call loop, and only reads getError. The bytes 0x81, 50, 0 give a WebGL 2 context 3 by 1 (1 +
// 50 % 48 is 3) and a second WebGL 1 context.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  js::RealmState& realm = page->engine->realm();
  JSContext* ctx = realm.context;
  {
    // Declared first in the block, so it is destroyed last, after the value handles below it. The
    // block closes before the contexts are cleared and the collector runs, so by then no handle
    // from this input remains.
    js::Entered entered(realm);
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    js::Value run(ctx, JS_GetPropertyStr(ctx, global.get(), "run"));
    // The typed array constructor reads all three of buffer, offset, length.
    JSValue view[3] = {JS_NewArrayBufferCopy(ctx, data, size), JS_NewInt32(ctx, 0),
                       JS_NewInt64(ctx, int64_t(size))};
    // The buffer is a copy of the input, so the script never holds a pointer into libFuzzer's
    // memory. The typed array keeps its own reference to the buffer, which is why ours is released
    // only after this call; the two integers need no release.
    js::Value bytes(ctx, JS_NewTypedArray(ctx, 3, view, JS_TYPED_ARRAY_UINT8));
    JS_FreeValue(ctx, view[0]);
    js::Value check(ctx, JS_NewCFunction(ctx, check_driver, "check", 1));
    // With tracing off the script gets undefined, and its test of trace then skips building the
    // argument text as well as the printing.
    js::Value trace(ctx, tracing ? JS_NewCFunction(ctx, trace_call, "trace", 1) : JS_UNDEFINED);
    // JS_Call borrows its arguments, so the handles they come from must stay alive until it
    // returns.
    JSValueConst call_args[3] = {bytes.get(), check.get(), trace.get()};
    JSValue r = JS_Call(ctx, run.get(), JS_UNDEFINED, 3, call_args);
    // A TypeError from a WebGL method is caught in the script and does not arrive here. What does
    // arrive is another kind of exception from a method, an unknown getError code, a failure in
    // the script's own steps, or a limit being reached. The script rewraps a method's exception
    // with its text, so "out of memory" is still found when the limit was hit inside a call.
    if (JS_IsException(r)) {
      std::string text = js::exec::exception_text(ctx);
      // The script's own limits (time, memory) may end a long input.
      if (text.find("interrupted") == std::string::npos && text.find("out of memory") == std::string::npos) {
        // When a method itself threw, the script stopped before its check, so last_call names the
        // step before it and the exception text names the method at fault. If texImage2D throws a
        // RangeError after bufferData, the message says "after bufferData" and the text says
        // "texImage2D threw".
        std::fprintf(stderr, "script failed after %s: %s\n", last_call.c_str(), text.c_str());
        std::abort();
      }
    }
    JS_FreeValue(ctx, r);
  }
  // Each input starts without the contexts of the one before; their script
  // objects are collected now and then (a collection per input costs more
  // than most inputs).
  if (realm.webgl) realm.webgl->contexts.clear();
  static unsigned inputs = 0;
  // QuickJS frees most objects by reference count, and this pass is for those held in cycles. The
  // first one comes after the 32nd input. The counter may wrap without upsetting the rhythm, since
  // its range is a multiple of 32.
  if (++inputs % 32 == 0) JS_RunGC(JS_GetRuntime(ctx));
  // The page outlives the input, so its log is emptied here and the result dropped; otherwise
  // messages would pile up from one input to the next.
  page->engine->realm().take_log();
  return 0;
}
