// WebGL contexts in a real realm over the OpenGL backend: one context per
// canvas, attributes, the live-context limit, loss and restore, errors,
// drawing-buffer sizes, objects of another context, the byte ranges of
// typed arrays, the drawing buffer read back into images and PNGs, and
// uploads of pictures of other origins.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "js/webgl_values.h"
#include "media/backend.h"
#include "media/clips.h"
#include "media/player.h"
#include "webgl/context.h"
#include "webgl/sys.h"

namespace js_test {
namespace {

// The fixture the tests here build on: a page whose scripts can also reach the engine's native
// table as N and read internal slots through slot(). Pass a body to replace the two default
// canvases, a and b.
struct GlPage : Page {
  explicit GlPage(std::string_view body = "<canvas id=a></canvas><canvas id=b></canvas>")
      : Page("<!doctype html><body>" + std::string(body)) {
    JSContext* ctx = engine->realm().context;
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    // JS_SetPropertyStr consumes the reference it is given, so the table is duplicated first.
    // Without the duplicate the global would take over the realm's own reference.
    JS_SetPropertyStr(ctx, global.get(), "N", JS_DupValue(ctx, engine->realm().natives));
    // slot(o, name): the internal slot of that key's description, found
    // through the native table (no page can list or name it).
    run("globalThis.slot = (o, name) => o[N.slotKeys(o).find(k => k.description === name)]");
  }
  // Context events and promise callbacks arrive in these turns, not inside the call that caused
  // them. Tests therefore look at the state once before pumping and again afterwards, and ask for
  // more turns where several steps follow one another.
  void pump(int times = 3) {
    for (int i = 0; i < times; ++i) engine->pump(false);
  }
};

// Belongs directly in a test body, because GTEST_SKIP returns from the enclosing function and no
// further; inside a helper the test would carry on without OpenGL. It stands before the page is
// built, so a skipped test creates no context.
#define NEED_GL()                                                                      \
  if (!webgl::sys::gl_available()) GTEST_SKIP() << "no OpenGL: " << webgl::sys::init_error()

// One script and the text its last expression must give. Many scripts end in join(), which writes
// null and undefined as nothing, so a blank between two commas in an expected text stands for a
// null answer: "true,,true" is true, null, true.
struct Case {
  const char* code;
  const char* expected;
};

// Runs the cases in order in one realm. Later cases use constants, bindings and textures that
// earlier ones set up, so a case can't be moved or dropped alone. EXPECT_EQ goes on after a
// mismatch, which means one failed set-up case can make the following ones fail too; look at the
// first failure. Reading getError() also clears the error, so a case that ends with it leaves a
// clean state for the next.
void expect_all(Page& p, std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.expected) << c.code;
}

// Needs no OpenGL and so has no skip: the backend values are built by hand and just their
// conversion is checked.
TEST(WebGLValues, BackendAnswersBecomeScriptValues) {
  GlPage p;
  JSContext* ctx = p.engine->realm().context;
  js::Value global(ctx, JS_GetGlobalObject(ctx));
  // The rows sit on the edges of the conversion. 4294967295 would read as -1 if narrowed to a
  // signed 32-bit integer, and id 0x80000001 as -2147483647 instead of 2147483649. Negative zero
  // needs Object.is, since -0 === 0 holds. Vectors of numbers become typed arrays, even when
  // empty, while a vector of bools becomes a plain array. A default GlValue becomes null.
  struct Row {
    webgl::GlValue value;
    const char* code;  // run on the converted value, named v
    const char* expected;
  } rows[] = {
      {webgl::GlValue{int64_t{4294967295}}, "v", "4294967295"},
      {webgl::GlValue{int64_t{5}}, "[v, Number.isInteger(v)].join()", "5,true"},
      {webgl::GlValue{0.5}, "v", "0.5"},
      {webgl::GlValue{-0.0}, "Object.is(v, -0)", "true"},
      {webgl::GlValue{std::vector<float>{1, 2}}, "[v.constructor.name, v.length, v.buffer.byteLength, v[1]].join()",
       "Float32Array,2,8,2"},
      {webgl::GlValue{std::vector<uint32_t>{4294967295u}}, "[v.constructor.name, v[0]].join()", "Uint32Array,4294967295"},
      {webgl::GlValue{std::vector<int32_t>{}}, "[v.constructor.name, v.length].join()", "Int32Array,0"},
      {webgl::GlValue{std::vector<bool>{true, false, true, true}}, "JSON.stringify(v)", "[true,false,true,true]"},
      {webgl::GlValue{webgl::GlObject{webgl::ObjectKind::Program, 7}}, "JSON.stringify(v)", "{\"__o\":4,\"id\":7}"},
      {webgl::GlValue{webgl::GlObject{webgl::ObjectKind::Query, 0x80000001u}}, "v.id", "2147483649"},
      {webgl::GlValue{}, "String(v)", "null"},
      {webgl::GlValue{std::string("ab")}, "v", "ab"},
  };
  for (Row& row : rows) {
    // The property v is replaced for each row, so a row's code sees its own value and nothing of
    // the row before.
    JS_SetPropertyStr(ctx, global.get(), "v", js::webgl::to_js(ctx, row.value));
    EXPECT_EQ(p.eval(row.code), row.expected) << row.code;
  }
  // JSON.stringify also tells the container apart: a plain array prints as [4294967295,2], while a
  // Uint32Array would print as an object with the keys "0" and "1".
  JS_SetPropertyStr(ctx, global.get(), "v", js::u32_list_to_array(ctx, {4294967295u, 2}));
  EXPECT_EQ(p.eval("JSON.stringify(v)"), "[4294967295,2]") << "ids of 2^31 and above stay unsigned";
}

// The first kind of context asked for settles what a canvas can give. The same kind, or its
// experimental alias, answers the same object again; another kind answers null.
TEST(WebGLContexts, OnePerCanvasWithItsAttributes) {
  NEED_GL();
  GlPage p;
  // Sizes follow the canvas within limits. Width 5000 is held to 4096 and the height shrinks in
  // proportion: 100 * 4096 / 5000 = 81.92, cut to 81. Width 0 gives a buffer 1 wide, and the
  // height is back at 100 because nothing needs shrinking any more. Attribute values are converted
  // to booleans, so stencil: 1 reads back true and alpha: 0 false. An unknown colour space is
  // ignored without an exception. Extension names match in any letter case, but a trailing space
  // makes the name unknown.
  static const Case cases[] = {
      {"const a = document.getElementById('a'), g = a.getContext('webgl');"
       "[g instanceof WebGLRenderingContext, g === a.getContext('webgl'), g === a.getContext('experimental-webgl'),"
       " a.getContext('webgl2'), a.getContext('2d'), g.canvas === a].join()",
       "true,true,true,,,true"},
      {"const b = document.getElementById('b'), g2 = b.getContext('webgl2', {stencil: 1, alpha: 0});"
       "[g2 instanceof WebGL2RenderingContext, g2 instanceof WebGLRenderingContext, b.getContext('webgl')].join()",
       "true,false,"},
      {"const at = g2.getContextAttributes(); [at.alpha, at.depth, at.stencil, at.premultipliedAlpha,"
       " at.preserveDrawingBuffer, at.powerPreference, at.xrCompatible].join()",
       "false,true,true,true,false,default,false"},
      {"[g.drawingBufferWidth, g.drawingBufferHeight, g.isContextLost(), g.getError()].join()", "300,150,false,0"},
      {"a.width = 5000; a.height = 100; [g.drawingBufferWidth, g.drawingBufferHeight].join()", "4096,81"},
      {"a.width = 0; [g.drawingBufferWidth, g.drawingBufferHeight].join()", "1,100"},
      {"g.drawingBufferColorSpace = 'rec2020'; g.drawingBufferColorSpace = 'display-p3';"
       " g.unpackColorSpace = 'x'; [g.drawingBufferColorSpace, g.unpackColorSpace].join()",
       "display-p3,srgb"},
      {"typeof g.texStorage2D + typeof g2.texStorage2D + typeof g2.drawArrays", "undefinedfunctionfunction"},
      {"Array.isArray(g.getSupportedExtensions()) && g.getSupportedExtensions().includes('WEBGL_lose_context')",
       "true"},
      {"[g.getExtension('webgl_LOSE_context') === g.getExtension('WEBGL_lose_context'),"
       " g.getExtension('WEBGL_lose_context ') === null, Object.getPrototypeOf(g.getExtension('WEBGL_lose_context'))]"
       ".join()",
       "true,true,"},
  };
  expect_all(p, cases);
}

// Every extension object of both kinds of context carries its constants
// as fixed, enumerable values: the list below names the ones a page reads
// (a name the context does not support is passed over). The renderer
// constants reach getParameter, which answers the unmasked strings.
TEST(WebGLContexts, ExtensionObjectsCarryTheirConstants) {
  NEED_GL();
  GlPage p;
  // The table is declared with var and the checker as a function, so both stay global for the
  // cases below. wrongConstants passes over unsupported extensions, then reads each constant's own
  // property descriptor: the value must match and the property must be enumerable but neither
  // writable nor configurable. It answers the failing names, such as "EXT_sRGB.SRGB_EXT", or
  // "none", so a failure says which constant is off.
  p.eval(
      "var EXT_CONSTANTS = {"
      " KHR_parallel_shader_compile: {COMPLETION_STATUS_KHR: 0x91B1},"
      " WEBGL_debug_renderer_info: {UNMASKED_VENDOR_WEBGL: 0x9245, UNMASKED_RENDERER_WEBGL: 0x9246},"
      " EXT_texture_filter_anisotropic: {TEXTURE_MAX_ANISOTROPY_EXT: 0x84FE, MAX_TEXTURE_MAX_ANISOTROPY_EXT: 0x84FF},"
      " EXT_color_buffer_half_float: {RGBA16F_EXT: 0x881A, RGB16F_EXT: 0x881B,"
      "  FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE_EXT: 0x8211, UNSIGNED_NORMALIZED_EXT: 0x8C17},"
      " WEBGL_color_buffer_float: {RGBA32F_EXT: 0x8814, FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE_EXT: 0x8211,"
      "  UNSIGNED_NORMALIZED_EXT: 0x8C17},"
      " OES_texture_half_float: {HALF_FLOAT_OES: 0x8D61},"
      " OES_standard_derivatives: {FRAGMENT_SHADER_DERIVATIVE_HINT_OES: 0x8B8B},"
      " EXT_blend_minmax: {MIN_EXT: 0x8007, MAX_EXT: 0x8008},"
      " WEBGL_depth_texture: {UNSIGNED_INT_24_8_WEBGL: 0x84FA},"
      " EXT_sRGB: {SRGB_EXT: 0x8C40, SRGB_ALPHA_EXT: 0x8C42, SRGB8_ALPHA8_EXT: 0x8C43,"
      "  FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING_EXT: 0x8210},"
      " ANGLE_instanced_arrays: {VERTEX_ATTRIB_ARRAY_DIVISOR_ANGLE: 0x88FE},"
      " OES_vertex_array_object: {VERTEX_ARRAY_BINDING_OES: 0x85B5},"
      " WEBGL_draw_buffers: {MAX_COLOR_ATTACHMENTS_WEBGL: 0x8CDF, MAX_DRAW_BUFFERS_WEBGL: 0x8824,"
      "  COLOR_ATTACHMENT0_WEBGL: 0x8CE0, COLOR_ATTACHMENT15_WEBGL: 0x8CEF, DRAW_BUFFER0_WEBGL: 0x8825,"
      "  DRAW_BUFFER15_WEBGL: 0x8834},"
      "};"
      "function wrongConstants(g) {"
      "  const wrong = [];"
      "  for (const [name, constants] of Object.entries(EXT_CONSTANTS)) {"
      "    if (!g.getSupportedExtensions().includes(name)) continue;"
      "    const ext = g.getExtension(name);"
      "    for (const [key, value] of Object.entries(constants)) {"
      "      const d = ext && Object.getOwnPropertyDescriptor(ext, key);"
      "      if (!d || d.value !== value || d.writable || d.configurable || !d.enumerable) wrong.push(name + '.' + key);"
      "    }"
      "  }"
      "  return wrong.join() || 'none';"
      "}");
  // The answer "none" could also come from a context that supports none of the listed extensions.
  // The last case is stricter: it needs WEBGL_debug_renderer_info on both contexts, since a null
  // extension would throw there. It also requires the unmasked renderer string to differ from the
  // one that plain RENDERER gives.
  static const Case cases[] = {
      {"const g = document.getElementById('a').getContext('webgl'); wrongConstants(g)", "none"},
      {"const g2 = document.getElementById('b').getContext('webgl2'); wrongConstants(g2)", "none"},
      {"[g, g2].map(c => { const x = c.getExtension('WEBGL_debug_renderer_info');"
       " const r = c.getParameter(x.UNMASKED_RENDERER_WEBGL), v = c.getParameter(x.UNMASKED_VENDOR_WEBGL);"
       " return [x.UNMASKED_RENDERER_WEBGL.toString(16), typeof r, r.length > 0, r !== c.getParameter(c.RENDERER),"
       "  typeof v, v.length > 0, c.getError()].join() }).join(';')",
       "9246,string,true,true,string,true,0;9246,string,true,true,string,true,0"},
  };
  expect_all(p, cases);
}

// Sixteen contexts may live at once. The seventeenth takes one away, and a canvas outside the
// document goes before an attached one, even if the attached one is older.
TEST(WebGLContexts, TheSeventeenthContextLosesTheOldestLooseOne) {
  NEED_GL();
  GlPage p("<div id=box></div>");
  // Canvas 5 is the one left out of the box, so it is lost although canvases 0 to 4 came first.
  // The loss shows in isContextLost() at once, while its event is still waiting: lost.length is 0
  // until the page is pumped.
  static const Case cases[] = {
      {"const box = document.getElementById('box'), made = [], lost = [];"
       "for (let i = 0; i < 16; i++) { const c = document.createElement('canvas'); c.width = c.height = 4;"
       "  if (i !== 5) box.append(c); c.addEventListener('webglcontextlost', () => lost.push(i));"
       "  made.push(c.getContext('webgl')); }"
       "made.every(g => g && !g.isContextLost())",
       "true"},
      {"const extra = document.createElement('canvas'); box.append(extra); const g17 = extra.getContext('webgl');"
       "[!!g17, made[5].isContextLost(), made[0].isContextLost(), lost.length].join()",
       "true,true,false,0"},
  };
  expect_all(p, cases);
  // The whole log is compared, so the first sixteen contexts must have logged nothing. This has to
  // stand before the next context is made, which pushes out another one.
  EXPECT_EQ(p.log(), (std::vector<std::string>{"2 WARNING: Too many active WebGL contexts. Oldest context will be lost."}));
  p.pump();
  // A lost context reports 37442 once and then 0, and has no attributes to give, hence the blank
  // at the end. The list of events holds 5 alone.
  EXPECT_EQ(p.eval("[lost.join(), made[5].getError(), made[5].getError(), made[5].getContextAttributes()].join(';')"),
            "5;37442;0;");
  // Sixteen contexts are live again at this point, number 5 being gone and the extra one having
  // taken its place. All their canvases are attached, so one more drops context 0 and leaves
  // context 1 alone.
  EXPECT_EQ(p.eval("const another = document.createElement('canvas'); box.append(another);"
                   "another.getContext('webgl'); [made[0].isContextLost(), made[1].isContextLost()].join()"),
            "true,false")
      << "with every canvas attached the lowest id goes";
}

// Loss and restoration each take effect in two steps, with a pump between them. loseContext()
// marks the context lost at once and queues the event; restoreContext() works only if a listener
// cancelled that event, and then brings the context back in a later turn.
TEST(WebGLContexts, LoseAndRestoreThroughTheExtension) {
  NEED_GL();
  GlPage p;
  // Restoring a context that isn't lost records 1282. After the loss, the error 37442 is given
  // once, the extension queries answer null, and seen is still empty because the event has not
  // been delivered.
  static const Case before[] = {
      {"const a = document.getElementById('a'), g = a.getContext('webgl'), ext = g.getExtension('WEBGL_lose_context');"
       "const seen = []; a.addEventListener('webglcontextlost', e => { seen.push(e.type + ':' + e.statusMessage);"
       " e.preventDefault(); });"
       "a.addEventListener('webglcontextrestored', e => seen.push(e.type)); ext.restoreContext(); g.getError()",
       "1282"},
      {"ext.loseContext(); [g.isContextLost(), g.getError(), g.getError(), g.getSupportedExtensions(),"
       " g.getExtension('WEBGL_lose_context'), seen.length].join()",
       "true,37442,0,,,0"},
  };
  expect_all(p, before);
  // Delivers the loss event, whose listener calls preventDefault(). A restoreContext() call before
  // this point would come too early, with nothing cancelled yet.
  p.pump();
  // The call returns before the context is back: so far the list holds the loss event and no
  // restored event.
  EXPECT_EQ(p.eval("ext.restoreContext(); seen.join()"), "webglcontextlost:");
  p.pump();
  // After the second pump the context answers again with its default width of 300 and without an
  // error left over from the loss.
  EXPECT_EQ(p.eval("[seen.join(), g.isContextLost(), g.drawingBufferWidth, g.getError()].join()"),
            "webglcontextlost:,webglcontextrestored,false,300,0");

  // Canvas b has no listener, so nobody cancels its loss event. That is the one difference from
  // the sequence above.
  static const Case without_prevent[] = {
      {"const b = document.getElementById('b'), h = b.getContext('webgl'), hx = h.getExtension('WEBGL_lose_context');"
       "hx.loseContext(); h.isContextLost()",
       "true"},
  };
  expect_all(p, without_prevent);
  p.pump();
  EXPECT_EQ(p.eval("hx.restoreContext(); h.isContextLost()"), "true");
  // Checked a second time after more turns, because a restoration would show up only after a pump.
  p.pump();
  EXPECT_EQ(p.eval("h.isContextLost()"), "true") << "a loss whose event was not cancelled stays";
}

// Follows one cleared buffer through three readers: drawing into a 2D canvas, a PNG data URL, and
// a native snapshot.
TEST(WebGLContexts, ClearedDrawingBufferReachesImagesAndPngs) {
  NEED_GL();
  GlPage p("<canvas id=a width=4 height=2></canvas><canvas id=c width=4 height=2></canvas>");
  // Pixel (3, 1) is the far corner of the 4 by 2 canvas, so red there shows that the picture
  // covers the full size. The first 22 characters of the URL are exactly "data:image/png;base64,",
  // and the second comma in the expected text comes from join(). Decoding the URL again must give
  // 4x2. The natives answer an id that names nothing, 12345, with plain defaults instead of an
  // exception: -1, "data:,", 0 and an empty list.
  static const Case cases[] = {
      {"const a = document.getElementById('a'), g = a.getContext('webgl', {preserveDrawingBuffer: true});"
       "g.clearColor(1, 0, 0, 1); g.clear(g.COLOR_BUFFER_BIT); g.getError()",
       "0"},
      {"const c2 = document.getElementById('c').getContext('2d'); c2.drawImage(a, 0, 0);"
       "Array.from(c2.getImageData(3, 1, 1, 1).data).join()",
       "255,0,0,255"},
      {"const u = a.toDataURL(); [u.slice(0, 22), N.cvImgSize(N.cvImgUrl(u)).join('x')].join()",
       "data:image/png;base64,,4x2"},
      {"g.clear(0x1); g.getError()", "1281"},
      {"const s = N.glSnapshot(slot(a.getContext('webgl'), 'webgl.handle')); [s > 0, N.cvImgSize(s).join('x'), N.glSnapshot(12345)].join()",
       "true,4x2,-1"},
      {"[N.glPngUrl(12345), N.glDbSize(12345, 0), N.glAttrs(12345).length].join()", "data:,,0,0"},
  };
  expect_all(p, cases);
}

// Wrong kinds of argument throw with a message naming the expected type, while wrong ranges and
// enum values record an error for getError().
TEST(WebGLContexts, ArgumentsAreCheckedBeforeAnyNative) {
  NEED_GL();
  GlPage p;
  // No buffer is bound in this test, which OpenGL would answer with 1282, yet the range cases
  // expect 1281: the range is judged first. Offset 5 lies past the 4 elements, offset 1 with
  // length 4 needs 5 of them, and offset 9 lies past 8 bytes. In the last case structuredClone
  // transfers the ArrayBuffer away, which leaves the view with length 0, so even offset 1 is out
  // of range. A missing argument is reported by count, 7 given out of 8, before the values are
  // looked at.
  static const Case cases[] = {
      {"const g = document.getElementById('a').getContext('webgl2');"
       "try { g.bufferSubData(g.ARRAY_BUFFER, 0, [1, 2]) } catch (e) { e.message }",
       "Failed to execute: parameter is not of type 'BufferSource'."},
      {"g.bufferData(g.ARRAY_BUFFER, new Float32Array(4), g.STATIC_DRAW, 5); g.getError()", "1281"},
      {"g.bufferData(g.ARRAY_BUFFER, new Float32Array(4), g.STATIC_DRAW, 1, 4); g.getError()", "1281"},
      {"g.readPixels(0, 0, 1, 1, g.RGBA, g.UNSIGNED_BYTE, new Uint8Array(8), 9); g.getError()", "1281"},
      {"try { g.readPixels(0, 0, 1, 1, g.RGBA, g.UNSIGNED_BYTE, [0]) } catch (e) { e.message }",
       "Failed to execute: parameter is not of type 'ArrayBufferView'."},
      {"try { g.bindBuffer(g.ARRAY_BUFFER, {}) } catch (e) { e.message }",
       "Failed to execute: parameter is not of type 'WebGLBuffer'."},
      {"try { g.uniform1f({}, 1) } catch (e) { e.message }",
       "Failed to execute: parameter is not of type 'WebGLUniformLocation'."},
      {"try { g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE, undefined) } catch (e) { e.message }",
       "Failed to execute: parameter is not of type 'ArrayBufferView'."},
      {"g.compressedTexImage2D(1, 2, 3, 4, 4, 0, new Uint8Array(8)); g.getError()", "1280"},
      {"try { g.compressedTexSubImage2D(1, 2, 3, 4, 4, 0, 0) } catch (e) { e.message }",
       "Failed to execute: 8 arguments required, but only 7 present."},
      {"const ab = new ArrayBuffer(8); const v = new Uint8Array(ab); structuredClone(ab, {transfer: [ab]});"
       "g.bufferData(g.ARRAY_BUFFER, v, g.STATIC_DRAW, 1); g.getError()",
       "1281"},
  };
  expect_all(p, cases);
}

TEST(WebGLContexts, ContextIdsShareTheRealmCounterWithCanvasesAndImages) {
  NEED_GL();
  GlPage p;
  // Compares differences, not the ids themselves, since the realm may have given out others
  // before. A canvas, a context and a snapshot made one after the other must get consecutive ids.
  EXPECT_EQ(p.eval("const h1 = N.cvNew(-1, 1, 1), h2 = N.glCreateContext(-1, 1, 1, 1, []),"
                   " h3 = N.glSnapshot(h2); [h2 - h1, h3 - h2].join()"),
            "1,1");
  // While the context lives, its size is 1 by 1 and it reports eight attributes.
  EXPECT_EQ(p.eval("[N.glDbSize(h2, 0), N.glDbSize(h2, 7), N.glAttrs(h2).length].join()"), "1,1,8");
  // Freeing twice and losing a freed context are both accepted without effect. From then on the id
  // answers like one that never existed, with size 0 and error 0.
  EXPECT_EQ(p.eval("N.glFree(h2); N.glFree(h2); N.glLose(h2); [N.glDbSize(h2, 0), N.glGetError(h2)].join()"), "0,0");
  // A negative id fails while the argument is converted, so it throws, unlike an unknown positive
  // id, which gets a default answer. The -1 passed as first argument to cvNew and glCreateContext
  // above is accepted.
  EXPECT_EQ(p.eval("try { N.glDbSize(-1, 0) } catch (e) { e.message }"),
            "Error converting from js 'f64' into type 'u32': Underflow");
}

// A triangle drawn with a program, a buffer and a uniform reads back in
// the colour the uniform gave, on both versions.
TEST(WebGLDrawing, AProgramDrawsWhatItsUniformsSay) {
  NEED_GL();
  GlPage p("<canvas id=a width=8 height=8></canvas><canvas id=b width=8 height=8></canvas>");
  // The corners (-1, -1), (3, -1) and (-1, 3) make one triangle that covers the whole clip square,
  // so the pixel read at (4, 4) lies inside it. bindAttribLocation comes before linkProgram
  // because it takes effect at the next link; called later, index 0 might not be p. The pixel is
  // read in the same script as the draw, since the drawing buffer need not survive past it. The
  // size reported is 6 floats * 4 bytes = 24, and the last three answers check that queries return
  // the very objects that were bound.
  static const char* setup =
      "function draw(g) {"
      "  const vs = g.createShader(g.VERTEX_SHADER), fs = g.createShader(g.FRAGMENT_SHADER);"
      "  g.shaderSource(vs, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }');"
      "  g.shaderSource(fs, 'precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }');"
      "  g.compileShader(vs); g.compileShader(fs);"
      "  const prog = g.createProgram(); g.attachShader(prog, vs); g.attachShader(prog, fs);"
      "  g.bindAttribLocation(prog, 0, 'p'); g.linkProgram(prog); g.useProgram(prog);"
      "  const buf = g.createBuffer(); g.bindBuffer(g.ARRAY_BUFFER, buf);"
      "  g.bufferData(g.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), g.STATIC_DRAW);"
      "  g.enableVertexAttribArray(0); g.vertexAttribPointer(0, 2, g.FLOAT, false, 0, 0);"
      "  g.uniform4fv(g.getUniformLocation(prog, 'c'), new Float32Array([0, 1, 0, 1]));"
      "  g.drawArrays(g.TRIANGLES, 0, 3);"
      "  const px = new Uint8Array(4); g.readPixels(4, 4, 1, 1, g.RGBA, g.UNSIGNED_BYTE, px);"
      "  return [g.getProgramParameter(prog, g.LINK_STATUS), g.getShaderParameter(vs, g.COMPILE_STATUS),"
      "    Array.from(px).join(' '), g.getError(), g.getAttachedShaders(prog).length,"
      "    g.getBufferParameter(g.ARRAY_BUFFER, g.BUFFER_SIZE),"
      "    g.getVertexAttrib(0, g.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) === buf,"
      "    g.getParameter(g.ARRAY_BUFFER_BINDING) === buf, g.getParameter(g.CURRENT_PROGRAM) === prog].join();"
      "}";
  p.run(setup);
  EXPECT_EQ(p.eval("draw(document.getElementById('a').getContext('webgl'))"),
            "true,true,0 255 0 255,0,2,24,true,true,true");
  // Shaders without a #version line are GLSL ES 1.00, which a WebGL 2 context also compiles, so
  // the same set-up serves both canvases.
  EXPECT_EQ(p.eval("draw(document.getElementById('b').getContext('webgl2'))"),
            "true,true,0 255 0 255,0,2,24,true,true,true");
}

// An OffscreenCanvas has WebGL contexts of its own: sized by the canvas,
// its drawing buffer handed over as a bitmap, and lost like any other.
TEST(WebGLContexts, OffscreenCanvasContextsAndLoss) {
  NEED_GL();
  GlPage p;
  // The alias experimental-webgl gives null here, unlike on a canvas element. Setting the width to
  // 8 resizes the buffer and keeps the height of 4. The transfer hands the red picture to the
  // bitmap and leaves an empty buffer, so the pixel read afterwards is 0 0 0 0. The loop over g
  // checks that no enumerable name begins with an underscore. Losing an already lost context
  // records 1282, and while it is lost createBuffer() still answers an object, though isBuffer()
  // denies it.
  static const Case cases[] = {
      {"const oc = new OffscreenCanvas(4, 4), g = oc.getContext('webgl');"
       "[g instanceof WebGLRenderingContext, g.canvas === oc, oc.getContext('2d'), oc.getContext('webgl') === g,"
       " oc.getContext('webgl2'), new OffscreenCanvas(1, 1).getContext('experimental-webgl')].join()",
       "true,true,,true,,"},
      {"oc.width = 8; [g.drawingBufferWidth, g.drawingBufferHeight].join()", "8,4"},
      {"g.clearColor(1, 0, 0, 1); g.clear(g.COLOR_BUFFER_BIT); const bm = oc.transferToImageBitmap();"
       "const px = new Uint8Array(4); g.readPixels(0, 0, 1, 1, g.RGBA, g.UNSIGNED_BYTE, px);"
       "[bm.width, bm.height, Array.from(px).join(' ')].join()",
       "8,4,0 0 0 0"},
      {"const seen = []; for (const k in g) { if (k.startsWith('_')) seen.push(k); } seen.length", "0"},
      {"const ext = g.getExtension('WEBGL_lose_context'); ext.loseContext();"
       "[g.isContextLost(), g.getError(), g.getError()].join()",
       "true,37442,0"},
      {"ext.loseContext(); [g.getError(), g.getError(), g.checkFramebufferStatus(g.FRAMEBUFFER),"
       " g.createBuffer() !== null, g.isBuffer(g.createBuffer()), g.getAttribLocation(g.createProgram(), 'a')].join()",
       "1282,0,36061,true,false,-1"},
  };
  expect_all(p, cases);
}

// A bitmap made from a WebGL canvas (or handed over by an OffscreenCanvas)
// holds its own snapshot: it stays readable after the timers that free
// the canvas's temporary snapshots ran, and after the canvas is redrawn.
TEST(WebGLContexts, BitmapsKeepTheirSnapshots) {
  NEED_GL();
  GlPage p("<canvas id=a width=2 height=2></canvas>");
  // Order matters here. The element's canvas is cleared to blue and turned red only inside the
  // promise callback, when its bitmap already exists. The OffscreenCanvas hands over its green
  // bitmap synchronously, before any pump.
  p.run("const g = document.getElementById('a').getContext('webgl', {preserveDrawingBuffer: true});"
        "g.clearColor(0, 0, 1, 1); g.clear(g.COLOR_BUFFER_BIT); const out = {};"
        "createImageBitmap(document.getElementById('a')).then(b => { out.b = b;"
        "  g.clearColor(1, 0, 0, 1); g.clear(g.COLOR_BUFFER_BIT); });"
        "const oc = new OffscreenCanvas(2, 2), o = oc.getContext('webgl');"
        "o.clearColor(0, 1, 0, 1); o.clear(o.COLOR_BUFFER_BIT); out.t = oc.transferToImageBitmap();");
  // More turns than the default, to let the promise settle, the canvas be redrawn and the timers
  // run before the bitmaps are read.
  p.pump(8);
  // The second bitmap is drawn one pixel to the right, so pixel 0 comes from the first and pixel 1
  // from the second. Red at pixel 0 would mean that the bitmap followed its canvas instead of
  // keeping the blue it was made from.
  EXPECT_EQ(p.eval("const t = document.createElement('canvas').getContext('2d'); t.drawImage(out.b, 0, 0);"
                   "t.drawImage(out.t, 1, 0);"
                   "[Array.from(t.getImageData(0, 0, 1, 1).data).join(), Array.from(t.getImageData(1, 0, 1, 1).data).join()]"
                   ".join(' ')"),
            "0,0,255,255 0,255,0,255");
}

// Objects belong to the context that made them: another context refuses
// them with INVALID_OPERATION and is-queries answer false.
TEST(WebGLObjects, ObjectsOfAnotherContextAreRefused) {
  NEED_GL();
  GlPage p;
  // Each context keeps its own error: h records 1282 for each refused call while g stays at 0. A
  // texture counts as one only after its first bind, so isTexture(tex) is false at first for that
  // reason and not because h deleted it; binding it in g later succeeds and answers true, which
  // shows that h's delete did nothing. In the uniform cases both programs are built alike, and h's
  // uniform must still read 1 2 3 4 after h was asked to write 5 to 8 through g's location.
  static const Case cases[] = {
      {"const g = document.getElementById('a').getContext('webgl2'), h = document.getElementById('b').getContext('webgl2');"
       "const buf = g.createBuffer(), tex = g.createTexture(), prog = g.createProgram();"
       "g.bindBuffer(g.ARRAY_BUFFER, buf); [g.isBuffer(buf), h.isBuffer(buf), g.getError(), h.getError()].join()",
       "true,false,0,0"},
      {"h.bindBuffer(h.ARRAY_BUFFER, buf); [h.getError(), h.getParameter(h.ARRAY_BUFFER_BINDING)].join()", "1282,"},
      {"h.deleteTexture(tex); [h.getError(), g.isTexture(tex)].join()", "1282,false"},
      {"[String(h.getProgramParameter(prog, h.LINK_STATUS)), h.getError(), h.getAttribLocation(prog, 'x'),"
       " h.getError()].join()",
       "null,1282,-1,1282"},
      {"g.bindTexture(g.TEXTURE_2D, tex); [g.isTexture(tex), g.getError()].join()", "true,0"},
      {"g.deleteBuffer(buf); [g.isBuffer(buf), g.getError()].join()", "false,0"},
      // Uniform locations too: the same number names h's own uniform, yet
      // g's location sets and reads nothing there.
      {"function used(c) {"
       "  const vs = c.createShader(c.VERTEX_SHADER), fs = c.createShader(c.FRAGMENT_SHADER);"
       "  c.shaderSource(vs, 'void main() { gl_Position = vec4(0.0); }');"
       "  c.shaderSource(fs, 'precision mediump float; uniform vec4 u; void main() { gl_FragColor = u; }');"
       "  c.compileShader(vs); c.compileShader(fs); const p = c.createProgram();"
       "  c.attachShader(p, vs); c.attachShader(p, fs); c.linkProgram(p); c.useProgram(p);"
       "  return [p, c.getUniformLocation(p, 'u')];"
       "}"
       "const [gp, gu] = used(g), [hp, hu] = used(h); h.uniform4f(hu, 1, 2, 3, 4);"
       "[g.getError(), h.getError(), h.getUniform(hp, hu).join(' ')].join()",
       "0,0,1 2 3 4"},
      {"h.uniform4f(gu, 5, 6, 7, 8); const set = h.getError();"
       "h.uniform4fv(gu, [5, 6, 7, 8]); const setv = h.getError();"
       "const read = h.getUniform(hp, gu);"
       "[set, setv, String(read), h.getError(), h.getUniform(hp, hu).join(' '), g.getError()].join()",
       "1282,1282,null,1282,1 2 3 4,0"},
  };
  expect_all(p, cases);
}

// What the interface definitions decide before the backend: the context
// classes inherit from Object, parameters that may not be null throw, an
// object the context deleted records INVALID_VALUE, and bufferData takes
// anything that is not a buffer as a size.
TEST(WebGLObjects, InterfaceRulesComeBeforeTheBackend) {
  NEED_GL();
  GlPage p;
  // Null is accepted where it means unbinding, as in useProgram and bindBuffer, and throws
  // elsewhere. As a size, {} converts to NaN and gives 0 bytes, while '8' gives 8. Two elements
  // are too few for vertexAttribI4iv, which needs four. The first blit has the same framebuffer as
  // source and target, hence 1282. The second has a new target but spans 2147483647 - (-1) =
  // 2147483648, one more than a signed 32-bit integer holds, hence 1281.
  static const Case cases[] = {
      {"[Object.getPrototypeOf(WebGLRenderingContext.prototype) === Object.prototype,"
       " Object.getPrototypeOf(WebGL2RenderingContext.prototype) === Object.prototype,"
       " typeof WebGL2RenderingContext.prototype.viewport, typeof WebGLRenderingContext.prototype.bindBufferBase].join()",
       "true,true,function,undefined"},
      {"const g = document.getElementById('a').getContext('webgl2');"
       "try { g.compileShader(null) } catch (e) { e.message }",
       "Failed to execute: parameter is not of type 'WebGLShader'."},
      {"try { g.getUniform(g.createProgram(), undefined) } catch (e) { e.message }",
       "Failed to execute: parameter is not of type 'WebGLUniformLocation'."},
      {"try { g.getQueryParameter(null, g.QUERY_RESULT) } catch (e) { e.constructor.name }", "TypeError"},
      {"g.useProgram(null); g.bindBuffer(g.ARRAY_BUFFER, null); g.getError()", "0"},
      {"const gone = g.createProgram(); g.deleteProgram(gone);"
       "[g.getAttribLocation(gone, 'a'), g.getError(), String(g.getProgramParameter(gone, g.LINK_STATUS)),"
       " g.getError()].join()",
       "-1,1281,null,1281"},
      // A program deleted while in use is deleted only once it is no longer.
      {"const used = g.createProgram();"
       "for (const [t, src] of [[g.VERTEX_SHADER, 'void main() { gl_Position = vec4(0.0); }'],"
       "    [g.FRAGMENT_SHADER, 'void main() { gl_FragColor = vec4(1.0); }']]) {"
       "  const s = g.createShader(t); g.shaderSource(s, src); g.compileShader(s); g.attachShader(used, s);"
       "}"
       "g.linkProgram(used); g.useProgram(used); g.deleteProgram(used);"
       "[g.isProgram(used), g.getProgramParameter(used, g.DELETE_STATUS), g.getError(),"
       " g.getParameter(g.CURRENT_PROGRAM) === used].join()",
       "true,true,0,true"},
      {"g.useProgram(null); [g.isProgram(used), String(g.getProgramParameter(used, g.DELETE_STATUS)), g.getError()].join()",
       "false,null,1281"},
      {"g.bindBuffer(g.ARRAY_BUFFER, g.createBuffer()); g.bufferData(g.ARRAY_BUFFER, {}, g.STATIC_DRAW);"
       "const a = g.getBufferParameter(g.ARRAY_BUFFER, g.BUFFER_SIZE);"
       "g.bufferData(g.ARRAY_BUFFER, '8', g.STATIC_DRAW);"
       "[a, g.getBufferParameter(g.ARRAY_BUFFER, g.BUFFER_SIZE), g.getError()].join()",
       "0,8,0"},
      {"g.vertexAttribI4iv(0, [1, 2]); const short = g.getError();"
       "g.invalidateSubFramebuffer(g.FRAMEBUFFER, [g.COLOR_ATTACHMENT0], 0, 0, -1, 1); [short, g.getError()].join()",
       "1281,1281"},
      {"g.blitFramebuffer(0, 0, 1, 1, 0, 0, 1, 1, g.COLOR_BUFFER_BIT, g.NEAREST); const same = g.getError();"
       "g.bindFramebuffer(g.DRAW_FRAMEBUFFER, g.createFramebuffer());"
       "g.blitFramebuffer(-1, 0, 2147483647, 1, 0, 0, 1, 1, g.COLOR_BUFFER_BIT, g.NEAREST); [same, g.getError()].join()",
       "1282,1281"},
  };
  expect_all(p, cases);
}

// Object ids run over the whole unsigned range, and uniform locations have
// a count of their own.
TEST(WebGLObjects, IdsPastTwoToTheThirtyFirstWork) {
  NEED_GL();
  GlPage p;
  // Must run before the script makes its first object, which then gets id 0x80000000, that is
  // 2147483648. Treated as signed it would be -2147483648, and looking up the bound buffer would
  // no longer find the same object.
  webgl::set_next_object_id(0x80000000u);
  // The second case makes one buffer, asks five times for a uniform location, then makes another
  // buffer. The two buffer ids must differ by exactly 1; locations drawn from the object counter
  // would push them further apart. The program, whose id is also above 2^31, must still be found
  // as the current one.
  static const Case cases[] = {
      {"const g = document.getElementById('a').getContext('webgl'); const b = g.createBuffer();"
       "g.bindBuffer(g.ARRAY_BUFFER, b);"
       "[slot(b, 'webgl.name'), g.isBuffer(b), g.getParameter(g.ARRAY_BUFFER_BINDING) === b, g.getError()].join()",
       "2147483648,true,true,0"},
      {"const vs = g.createShader(g.VERTEX_SHADER), fs = g.createShader(g.FRAGMENT_SHADER);"
       "g.shaderSource(vs, 'uniform vec4 u; void main() { gl_Position = u; }');"
       "g.shaderSource(fs, 'void main() { gl_FragColor = vec4(1.0); }');"
       "g.compileShader(vs); g.compileShader(fs); const prog = g.createProgram();"
       "g.attachShader(prog, vs); g.attachShader(prog, fs); g.linkProgram(prog); g.useProgram(prog);"
       "const before = slot(g.createBuffer(), 'webgl.name');"
       "for (let i = 0; i < 5; i++) g.uniform4f(g.getUniformLocation(prog, 'u'), 1, 2, 3, 4);"
       "[slot(g.createBuffer(), 'webgl.name') - before, g.getParameter(g.CURRENT_PROGRAM) === prog, g.getError()].join()",
       "1,true,0"},
  };
  expect_all(p, cases);
}

// A buffer deleted while a vertex array not bound holds it answers as the
// same object from that vertex array; once nothing holds it, the context
// forgets its object at the next sweep of the held ones.
TEST(WebGLObjects, DeletedObjectsAnswerAsThemselvesWhileHeld) {
  NEED_GL();
  GlPage p;
  // vertexAttribPointer stores the bound buffer in the vertex array, so unbinding ARRAY_BUFFER
  // afterwards doesn't let go of it. Buffer 3 is deleted and isBuffer() says so, yet vertex array
  // 3 still answers with the same object, though binding that object anew gives 1282. Deleting the
  // first 64 vertex arrays releases their buffers. What stays held is bufs[64], deleted while
  // vaos[64] still uses it: size 1, and the name of buffer 3 is no longer known.
  static const Case cases[] = {
      {"const g = document.getElementById('a').getContext('webgl2'); const vaos = [], bufs = [];"
       "for (let i = 0; i < 65; i++) {"
       "  vaos.push(g.createVertexArray()); g.bindVertexArray(vaos[i]); bufs.push(g.createBuffer());"
       "  g.bindBuffer(g.ARRAY_BUFFER, bufs[i]); g.vertexAttribPointer(0, 4, g.FLOAT, false, 0, 0);"
       "}"
       "g.bindVertexArray(null); g.bindBuffer(g.ARRAY_BUFFER, null);"
       "for (let i = 0; i < 64; i++) g.deleteBuffer(bufs[i]);"
       "g.bindVertexArray(vaos[3]);"
       "[g.isBuffer(bufs[3]), g.getVertexAttrib(0, g.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) === bufs[3],"
       " g.getError()].join()",
       "false,true,0"},
      {"g.bindBuffer(g.ARRAY_BUFFER, bufs[3]); g.getError()", "1282"},
      {"g.bindVertexArray(null); for (let i = 0; i < 64; i++) g.deleteVertexArray(vaos[i]);"
       "g.deleteBuffer(bufs[64]); g.bindVertexArray(vaos[64]);"
       "[slot(g, 'webgl.held').size, slot(g, 'webgl.objects').has(slot(bufs[3], 'webgl.name')),"
       " g.getVertexAttrib(0, g.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) === bufs[64]].join()",
       "1,false,true"},
  };
  expect_all(p, cases);
}

// Typed arrays reach the backend only within their views: offsets and
// lengths past the view record INVALID_VALUE and touch nothing.
TEST(WebGLObjects, ViewRangesAreCheckedBeforeTheBackendReadsThem) {
  NEED_GL();
  GlPage p;
  // Offsets and lengths count elements, not bytes: 2 floats from offset 1 make a buffer of 8
  // bytes. An offset equal to the length is allowed and leaves nothing to copy, so offset 4 of 4
  // gives size 0 without an error. Offset 6 with length 3 needs 9 of 8 bytes and is refused, and
  // the buffer keeps its 8. A fractional size is cut, 16.9 to 16. A null uniform location is
  // ignored before its range is looked at, so offset 5 of 4 records nothing there. Views of shared
  // memory are accepted.
  static const Case cases[] = {
      {"const g = document.getElementById('a').getContext('webgl2'); const b = g.createBuffer();"
       "g.bindBuffer(g.ARRAY_BUFFER, b); g.bufferData(g.ARRAY_BUFFER, new Float32Array(4), g.STATIC_DRAW, 4);"
       "[g.getError(), g.getBufferParameter(g.ARRAY_BUFFER, g.BUFFER_SIZE)].join()",
       "0,0"},
      {"g.bufferData(g.ARRAY_BUFFER, new Float32Array(4), g.STATIC_DRAW, 1, 2);"
       "[g.getError(), g.getBufferParameter(g.ARRAY_BUFFER, g.BUFFER_SIZE)].join()",
       "0,8"},
      {"g.bufferSubData(g.ARRAY_BUFFER, 0, new Uint8Array(8), 6, 3);"
       "[g.getError(), g.getBufferParameter(g.ARRAY_BUFFER, g.BUFFER_SIZE)].join()",
       "1281,8"},
      {"g.bufferData(g.ARRAY_BUFFER, 16.9, g.STATIC_DRAW); g.getBufferParameter(g.ARRAY_BUFFER, g.BUFFER_SIZE)", "16"},
      {"const dst = new Float32Array(4); g.getBufferSubData(g.ARRAY_BUFFER, 0, dst, 3, 2); g.getError()", "1281"},
      {"const prog = g.createProgram(); g.uniform4fv(null, new Float32Array(4), 5); g.getError()", "0"},
      {"g.vertexAttrib4fv(0, [1, 2]); g.getError()", "1281"},
      {"g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, 1, 1, 0, g.RGBA, g.UNSIGNED_BYTE, new Uint8Array(4), 5); g.getError()",
       "1281"},
      {"const sab = new SharedArrayBuffer(16); g.bufferData(g.ARRAY_BUFFER, new Uint8Array(sab), g.STATIC_DRAW);"
       "[g.getError(), g.getBufferParameter(g.ARRAY_BUFFER, g.BUFFER_SIZE)].join()",
       "0,16"},
  };
  expect_all(p, cases);
}

// The current value of an attribute answers in the type it was set with.
TEST(WebGLObjects, CurrentVertexAttribKeepsItsType) {
  NEED_GL();
  GlPage p;
  // All the cases but the last set the same attribute, so the answer's type must follow the latest
  // call and not the first. vertexAttrib2f gives two components and the others are filled in as 0
  // and 1. Index 99 names no attribute, so the answer is null and the error 1281.
  static const Case cases[] = {
      {"const g = document.getElementById('a').getContext('webgl2'); g.vertexAttribI4i(1, -1, 2, 3, 4);"
       "const v = g.getVertexAttrib(1, g.CURRENT_VERTEX_ATTRIB); [v.constructor.name, Array.from(v).join(' ')].join()",
       "Int32Array,-1 2 3 4"},
      {"g.vertexAttribI4ui(1, 4294967295, 2, 3, 4); const u = g.getVertexAttrib(1, g.CURRENT_VERTEX_ATTRIB);"
       "[u.constructor.name, u[0]].join()",
       "Uint32Array,4294967295"},
      {"g.vertexAttrib2f(1, 0.5, 2); const f = g.getVertexAttrib(1, g.CURRENT_VERTEX_ATTRIB);"
       "[f.constructor.name, Array.from(f).join(' ')].join()",
       "Float32Array,0.5 2 0 1"},
      {"[String(g.getVertexAttrib(99, g.CURRENT_VERTEX_ATTRIB)), g.getError()].join()", "null,1281"},
  };
  expect_all(p, cases);
}

// A texture uploaded from typed arrays, ImageData and another WebGL canvas
// samples back as uploaded; a framebuffer over it reads back its texels.
TEST(WebGLTextures, UploadsFromEverySourceReadBackThroughAFramebuffer) {
  NEED_GL();
  GlPage p("<canvas id=a width=2 height=2></canvas><canvas id=src width=2 height=2></canvas>");
  // texels() attaches tex to a throwaway framebuffer, reads the 2 by 2 block and reports whether
  // the framebuffer was complete, the first texel and the error. It uses tex from the outer scope,
  // so it can be called only after the last line here has run. That line also leaves tex bound,
  // and the uploads below rely on it.
  p.run(
      "const g = document.getElementById('a').getContext('webgl');"
      "function texels() {"
      "  const fb = g.createFramebuffer(); g.bindFramebuffer(g.FRAMEBUFFER, fb);"
      "  g.framebufferTexture2D(g.FRAMEBUFFER, g.COLOR_ATTACHMENT0, g.TEXTURE_2D, tex, 0);"
      "  const px = new Uint8Array(16); g.readPixels(0, 0, 2, 2, g.RGBA, g.UNSIGNED_BYTE, px);"
      "  const status = g.checkFramebufferStatus(g.FRAMEBUFFER);"
      "  g.bindFramebuffer(g.FRAMEBUFFER, null); g.deleteFramebuffer(fb);"
      "  return [status === g.FRAMEBUFFER_COMPLETE, Array.from(px.slice(0, 4)).join(' '), g.getError()].join();"
      "}"
      "const tex = g.createTexture(); g.bindTexture(g.TEXTURE_2D, tex);");
  // Each upload replaces the whole image of the same texture, and the first texel has a different
  // colour each time, so a upload that did nothing would show the previous colour. The parameter
  // query with an unknown target must give null and 1280 without disturbing the texture.
  static const Case cases[] = {
      {"g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, 2, 2, 0, g.RGBA, g.UNSIGNED_BYTE,"
       " new Uint8Array([10, 20, 30, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])); texels()",
       "true,10 20 30 255,0"},
      {"g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE,"
       " new ImageData(new Uint8ClampedArray([200, 100, 50, 255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 255]), 2, 2));"
       " texels()",
       "true,200 100 50 255,0"},
      {"const other = document.getElementById('src').getContext('webgl', {preserveDrawingBuffer: true});"
       "other.clearColor(0, 0, 1, 1); other.clear(other.COLOR_BUFFER_BIT);"
       "g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE, document.getElementById('src')); texels()",
       "true,0 0 255 255,0"},
      {"[g.getTexParameter(g.TEXTURE_2D, g.TEXTURE_WRAP_S) === g.REPEAT, String(g.getTexParameter(0x806F, 0x2802)),"
       " g.getError()].join()",
       "true,null,1280"},
      // ImageData is straight colour: under zero alpha it survives the upload.
      {"g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE,"
       " new ImageData(new Uint8ClampedArray([200, 100, 50, 0, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 255]), 2, 2));"
       " texels()",
       "true,200 100 50 0,0"},
  };
  expect_all(p, cases);
  // So does a bitmap made from it without premultiplying, cropped and
  // flipped as asked; a premultiplied one loses it.
  p.run("const data = new ImageData(new Uint8ClampedArray([1, 2, 3, 255, 9, 8, 7, 0, 4, 5, 6, 255, 7, 7, 7, 0]), 2, 2);"
        "window.maps = {};"
        "createImageBitmap(data, 1, 0, 1, 2, {premultiplyAlpha: 'none', imageOrientation: 'flipY'})"
        ".then(b => { maps.none = b; });"
        "createImageBitmap(data, 1, 0, 1, 2, {premultiplyAlpha: 'premultiply'}).then(b => { maps.pm = b; });");
  // The bitmaps are put into maps by promise callbacks, so they exist only after these turns.
  p.pump();
  // The crop takes the right-hand column, 9 8 7 0 above 7 7 7 0. Flipping puts the lower texel
  // first, so the bitmap without premultiplying must give 7 7 7 0. The other one isn't flipped and
  // starts with 9 8 7 0, but multiplying by an alpha of 0 leaves 0 0 0 0.
  static const Case bitmaps[] = {
      {"g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE, maps.none); texels()", "true,7 7 7 0,0"},
      {"g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE, maps.pm); texels()", "true,0 0 0 0,0"},
  };
  expect_all(p, bitmaps);
}

// A page with pictures of three kinds (another origin's without CORS, another
// origin's shared through CORS, its own), 2D canvases and bitmaps made from
// them, and upload helpers that define a 1x1 texture of zeros, run an upload
// and answer its exception (or "uploaded"), the texel read back and the error.
struct OriginPage : GlPage {
  OriginPage()
      : GlPage("<canvas id=a width=1 height=1></canvas><canvas id=b width=1 height=1></canvas>"
               "<img id=foreign src='https://other.test/a.png'>"
               "<img id=shared crossorigin src='https://other.test/s.png'><img id=own src='/b.png'>") {
    // One picture serves all three addresses, so any difference between the results comes from the
    // origin and CORS, not from the pixels. The value 0xFF123456 holds alpha FF, then 12, 34 and
    // 56, which read back as 18 52 86 255.
    auto picture = std::make_shared<image::Image>();
    picture->width = picture->height = 1;
    picture->pixels.assign(1, 0xFF123456u);
    for (const char* url : {"https://other.test/a.png", "https://other.test/s.png", "https://example.test/b.png"}) {
      host->images[url] = picture;
    }
    // Marks this address as shared by its server. The image element that loads it also carries the
    // crossorigin attribute, which the foreign one lacks.
    host->shared_images.insert("https://other.test/s.png");
    // up() resets the texture to zeros before each attempt, so a refused upload reads 0 0 0 0 and
    // can't show the colour of an earlier one. The answer is built as outcome, four texel bytes,
    // error, for example "uploaded 18 52 86 255 0". read() unbinds the framebuffer, but the
    // texture stays attached to fb for callers that use it afterwards. up3d() does the same with
    // layer 0 of an array texture that it makes and deletes itself.
    run("const $ = id => document.getElementById(id);"
        "function rig(g) {"
        "  const tex = g.createTexture(), fb = g.createFramebuffer();"
        "  const read = () => { const px = new Uint8Array(4); g.readPixels(0, 0, 1, 1, g.RGBA, g.UNSIGNED_BYTE, px);"
        "    g.bindFramebuffer(g.FRAMEBUFFER, null); return Array.from(px).join(' '); };"
        "  const answer = f => { try { f(); return 'uploaded'; } catch (e) { return e.name; } };"
        "  return {"
        "    tex, fb,"
        "    up(f) {"
        "      g.bindTexture(g.TEXTURE_2D, tex);"
        "      g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, 1, 1, 0, g.RGBA, g.UNSIGNED_BYTE, new Uint8Array(4));"
        "      const a = answer(f);"
        "      g.bindFramebuffer(g.FRAMEBUFFER, fb);"
        "      g.framebufferTexture2D(g.FRAMEBUFFER, g.COLOR_ATTACHMENT0, g.TEXTURE_2D, tex, 0);"
        "      return [a, read(), g.getError()].join(' ');"
        "    },"
        "    up3d(f) {"
        "      const t = g.createTexture(); g.bindTexture(g.TEXTURE_2D_ARRAY, t);"
        "      g.texImage3D(g.TEXTURE_2D_ARRAY, 0, g.RGBA, 1, 1, 1, 0, g.RGBA, g.UNSIGNED_BYTE, new Uint8Array(4));"
        "      const a = answer(f);"
        "      g.bindFramebuffer(g.FRAMEBUFFER, fb);"
        "      g.framebufferTextureLayer(g.FRAMEBUFFER, g.COLOR_ATTACHMENT0, t, 0, 0);"
        "      const r = [a, read(), g.getError()].join(' '); g.deleteTexture(t); return r;"
        "    },"
        "  };"
        "}"
        "function drawn(img) { const c = document.createElement('canvas'); c.width = c.height = 1;"
        "  c.getContext('2d').drawImage(img, 0, 0); return c; }"
        "function offscreen(img) { const c = new OffscreenCanvas(1, 1); c.getContext('2d').drawImage(img, 0, 0);"
        "  return c; }"
        "const bitmaps = {};"
        "createImageBitmap($('foreign')).then(b => { bitmaps.foreign = b;"
        "  try { structuredClone(b); bitmaps.cloned = 'cloned'; } catch (e) { bitmaps.cloned = e.name; } });"
        "createImageBitmap(drawn($('foreign'))).then(b => { bitmaps.canvas = b; });"
        "createImageBitmap(offscreen($('foreign'))).then(b => { bitmaps.offscreen = b; });"
        "bitmaps.transferred = offscreen($('foreign')).transferToImageBitmap();"
        "createImageBitmap($('shared')).then(b => { bitmaps.shared = b; });");
    // Most of the bitmaps come from promises; pumping here means a test can use them from its
    // first line.
    pump(6);
  }
};

// Every picture source another origin did not share with the page is
// refused with SecurityError and leaves the texture as it was; a picture
// the server shared through CORS, or of the page's own origin, uploads.
TEST(WebGLOrigins, UploadsOfPicturesThePageMayNotReadThrow) {
  NEED_GL();
  OriginPage p;
  // The short form of texImage2D takes its size from the source, which is 1 by 1 for all the
  // pictures here, just like the texture that up() prepares.
  p.run("const g = $('a').getContext('webgl'), r = rig(g);"
        "const up = src => r.up(() => g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE, src))");
  // The last 0 is getError(): a refusal is an exception and records no OpenGL error. The four
  // zeros before it are the untouched texel.
  const char* refused = "SecurityError 0 0 0 0 0";
  const char* uploaded = "uploaded 18 52 86 255 0";
  // The foreign picture is tried directly, then through each kind of copy: a 2D canvas, an
  // OffscreenCanvas, and bitmaps made from them or transferred. The mark has to travel with each
  // copy. The case with two uploads in one call reads 18 52 86 255 after the SecurityError,
  // because the first upload succeeded and the refused second one left it in place.
  const Case cases[] = {
      {"up($('foreign'))", refused},
      {"up(drawn($('foreign')))", refused},
      {"up(offscreen($('foreign')))", refused},
      {"up(bitmaps.foreign)", refused},
      // No copy of a foreign bitmap is made that could be uploaded.
      {"bitmaps.cloned", "DataCloneError"},
      {"up(bitmaps.canvas)", refused},
      {"up(bitmaps.offscreen)", refused},
      {"up(bitmaps.transferred)", refused},
      {"up($('shared'))", uploaded},
      {"up($('own'))", uploaded},
      {"up(drawn($('shared')))", uploaded},
      {"up(offscreen($('own')))", uploaded},
      {"up(bitmaps.shared)", uploaded},
      // A refused picture is no reason to refuse the next, nor is its
      // texture's old content lost.
      {"r.up(() => { g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE, $('own'));"
       "  g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE, $('foreign')); })",
       "SecurityError 18 52 86 255 0"},
      {"try { g.texSubImage2D(g.TEXTURE_2D, 0, 0, 0, g.RGBA, g.UNSIGNED_BYTE, $('foreign')) }"
       " catch (e) { [e instanceof DOMException, e.code, e.message].join() }",
       "true,18,texSubImage2D: the source holds cross-origin data the page may not read."},
  };
  expect_all(p, cases);
}

// Each upload entry point that takes a picture refuses a foreign one: the
// short and long forms of texImage2D and texSubImage2D, and texImage3D and
// texSubImage3D, on both versions where they exist.
TEST(WebGLOrigins, EveryUploadEntryPointChecksTheSource) {
  NEED_GL();
  OriginPage p;
  // The calls act on whichever texture is bound, so A has to be the same target as the
  // TEXTURE_2D_ARRAY that up3d() binds. Each context needs its own rig, since textures and
  // framebuffers can't cross from one to the other.
  p.run("const g = $('a').getContext('webgl2'), r = rig(g), g1 = $('b').getContext('webgl'), r1 = rig(g1);"
        "const A = 0x8C1A, RGBA = g.RGBA, U8 = g.UNSIGNED_BYTE");
  // Pairs a call with the helper that prepares its texture: up for the 2D forms, up3d for the 3D
  // forms, which exist on the WebGL 2 context alone. To cover another entry point, add a row here;
  // it is then tried with each source below.
  struct Entry {
    const char* rig;
    const char* call;  // of a source named s
  } entries[] = {
      {"r1.up", "g1.texImage2D(g1.TEXTURE_2D, 0, RGBA, RGBA, U8, s)"},
      {"r1.up", "g1.texSubImage2D(g1.TEXTURE_2D, 0, 0, 0, RGBA, U8, s)"},
      {"r.up", "g.texImage2D(g.TEXTURE_2D, 0, RGBA, RGBA, U8, s)"},
      {"r.up", "g.texSubImage2D(g.TEXTURE_2D, 0, 0, 0, RGBA, U8, s)"},
      {"r.up", "g.texImage2D(g.TEXTURE_2D, 0, RGBA, 1, 1, 0, RGBA, U8, s)"},
      {"r.up", "g.texSubImage2D(g.TEXTURE_2D, 0, 0, 0, 1, 1, RGBA, U8, s)"},
      {"r.up3d", "g.texImage3D(A, 0, RGBA, 1, 1, 1, 0, RGBA, U8, s)"},
      {"r.up3d", "g.texSubImage3D(A, 0, 0, 0, 0, 1, 1, 1, RGBA, U8, s)"},
  };
  // The shared picture is the counterpart to the three refused ones. Without it, an entry point
  // that refused all pictures would pass.
  struct Source {
    const char* code;
    const char* expected;
  } sources[] = {
      {"$('foreign')", "SecurityError 0 0 0 0 0"},
      {"drawn($('foreign'))", "SecurityError 0 0 0 0 0"},
      {"bitmaps.foreign", "SecurityError 0 0 0 0 0"},
      {"$('shared')", "uploaded 18 52 86 255 0"},
  };
  // Eight calls with four sources make 32 checks. Each one starts from a zeroed texture, so their
  // order doesn't matter.
  for (const Entry& e : entries) {
    for (const Source& s : sources) {
      // The source is evaluated inside the function handed to the helper, for example r.up(() => {
      // const s = $('shared'); g.texSubImage2D(...); }), so the helper also catches an exception
      // from making the source and reports it by name.
      std::string code = std::string(e.rig) + "(() => { const s = " + s.code + "; " + e.call + "; })";
      EXPECT_EQ(p.eval(code), s.expected) << code;
    }
  }
}

// No path puts a foreign picture into a WebGL canvas, so every reader of
// one sees only what the page could read itself: toDataURL, readPixels,
// drawImage into a 2D canvas and an upload into another context. Shared
// pixels pass through all of them.
TEST(WebGLOrigins, AWebGLCanvasNeverPassesForeignPixelsOn) {
  NEED_GL();
  OriginPage p;
  // readers() tries to upload the source, then copies the texture onto the canvas by blitting from
  // r.fb, to which up() has just attached it. The same canvas is then read in four ways:
  // readPixels, toDataURL, drawImage followed by getImageData, and an upload into the second
  // context. The wrapper err() turns an exception into its name, so a blocked reader would show as
  // such in the answer. preserveDrawingBuffer keeps the blitted pixels for the readers.
  p.run("const a = $('a'), g = a.getContext('webgl2', {preserveDrawingBuffer: true}), r = rig(g);"
        "const g1 = $('b').getContext('webgl'), r1 = rig(g1);"
        "const err = f => { try { return f(); } catch (e) { return e.name; } };"
        "function readers(src) {"
        "  r.up(() => g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE, src));"
        "  g.bindFramebuffer(g.READ_FRAMEBUFFER, r.fb); g.bindFramebuffer(g.DRAW_FRAMEBUFFER, null);"
        "  g.blitFramebuffer(0, 0, 1, 1, 0, 0, 1, 1, g.COLOR_BUFFER_BIT, g.NEAREST);"
        "  g.bindFramebuffer(g.FRAMEBUFFER, null);"
        "  const px = new Uint8Array(4); g.readPixels(0, 0, 1, 1, g.RGBA, g.UNSIGNED_BYTE, px);"
        "  const url = err(() => a.toDataURL()).slice(0, 22);"
        "  const x = document.createElement('canvas').getContext('2d'); x.drawImage(a, 0, 0);"
        "  return [Array.from(px).join(' '), url, err(() => Array.from(x.getImageData(0, 0, 1, 1).data).join(' ')),"
        "    r1.up(() => g1.texImage2D(g1.TEXTURE_2D, 0, g1.RGBA, g1.RGBA, g1.UNSIGNED_BYTE, a))].join(', ');"
        "}");
  EXPECT_EQ(p.eval("readers($('shared'))"),
            "18 52 86 255, data:image/png;base64,, 18 52 86 255, uploaded 18 52 86 255 0");
  // The shared picture was on the canvas just before. Zeros here show that the refused upload left
  // the texture blank and that the blit then overwrote the old pixels. The canvas itself stays
  // readable: toDataURL gives a PNG and the upload from it succeeds, with nothing but zeros to
  // pass on.
  EXPECT_EQ(p.eval("readers($('foreign'))"), "0 0 0 0, data:image/png;base64,, 0 0 0 0, uploaded 0 0 0 0 0");
  EXPECT_EQ(p.eval("readers(bitmaps.canvas)"), "0 0 0 0, data:image/png;base64,, 0 0 0 0, uploaded 0 0 0 0 0");
}

// A video of another origin is refused as an upload, and so is a bitmap of
// its frame; a video of the page's own origin uploads its frame.
TEST(WebGLOrigins, AVideoOfAnotherOriginIsRefused) {
  NEED_GL();
  if (!media::testing_clips::have_ffmpeg() || !media::backend_status()) GTEST_SKIP() << "no clips or no backend";
  // Selects SDL's dummy audio driver, so playing a clip needs no sound device. It has to be set
  // before the page loads its videos.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  GlPage p("<canvas id=a width=1 height=1></canvas><video id=own muted src='https://example.test/clip.webm'></video>"
           "<video id=foreign muted src='https://other.test/clip.webm'></video>");
  std::string clip = media::testing_clips::make_clip("webm");
  // Both addresses are answered with the same local file, so the two videos differ in origin
  // alone.
  p.host->media = [clip](const net::Url&) -> base::Result<media::PlayerSource> { return media::FileSource{clip}; };
  // For a successful upload just the opacity is reported, because the exact colour depends on the
  // clip and its encoding. A refused one shows the zeros that up() wrote first. The bitmaps are
  // made once a video has its first frame, and making one of the foreign video is allowed; what is
  // refused is uploading it.
  p.run("const g = document.getElementById('a').getContext('webgl');"
        "const tex = g.createTexture(), fb = g.createFramebuffer();"
        "g.bindTexture(g.TEXTURE_2D, tex);"
        "function up(src) {"
        "  g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, 1, 1, 0, g.RGBA, g.UNSIGNED_BYTE, new Uint8Array(4));"
        "  let answer = 'uploaded';"
        "  try { g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE, src); } catch (e) { answer = e.name; }"
        "  g.bindFramebuffer(g.FRAMEBUFFER, fb);"
        "  g.framebufferTexture2D(g.FRAMEBUFFER, g.COLOR_ATTACHMENT0, g.TEXTURE_2D, tex, 0);"
        "  const px = new Uint8Array(4); g.readPixels(0, 0, 1, 1, g.RGBA, g.UNSIGNED_BYTE, px);"
        "  g.bindFramebuffer(g.FRAMEBUFFER, null);"
        "  return answer + ' ' + (px[3] === 255 ? 'opaque' : px.join(' '));"
        "}"
        "const v = id => document.getElementById(id), bitmaps = {};"
        "for (const id of ['own', 'foreign'])"
        "  v(id).addEventListener('loadeddata', () => createImageBitmap(v(id)).then(b => { bitmaps[id] = b; }));");
  // Decoding takes real time, which pumping alone doesn't pass, so the loop sleeps between turns.
  // With 1000 rounds of 10 ms it waits about 10 seconds at least before giving up.
  bool ready = false;
  for (int i = 0; i < 1000 && !ready; ++i) {
    p.pump(1);
    ready = p.eval("!!(bitmaps.own && bitmaps.foreign)") == "true";
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Stops the test here if a bitmap is missing, since the cases below would fail for the wrong
  // reason. The readyState values tell which video got stuck.
  ASSERT_TRUE(ready) << p.eval("[v('own').readyState, v('foreign').readyState].join()");
  static const Case cases[] = {
      {"up(v('own'))", "uploaded opaque"},
      {"up(bitmaps.own)", "uploaded opaque"},
      {"up(v('foreign'))", "SecurityError 0 0 0 0"},
      {"up(bitmaps.foreign)", "SecurityError 0 0 0 0"},
  };
  expect_all(p, cases);
}

// A video whose stream carries alpha uploads it: its transparent pixels
// reach the texture transparent, not black or opaque.
TEST(WebGLTextures, AVideoWithAlphaUploadsItsTransparency) {
  NEED_GL();
  if (!media::testing_clips::have_ffmpeg() || !media::backend_status()) GTEST_SKIP() << "no clips or no backend";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // 8 x 8 red, the left half fully transparent.
  std::string clip = media::testing_clips::make_clip_from(
      "alpha.webm",
      "-f lavfi -i \"color=c=red:size=8x8:rate=4:duration=1,format=rgba,geq=r=255:g=0:b=0:a='if(lt(X,4),0,255)'\" "
      "-c:v libvpx -pix_fmt yuva420p -auto-alt-ref 0");
  GlPage p("<canvas id=a width=1 height=1></canvas><video id=v muted src='https://example.test/alpha.webm'></video>");
  p.host->media = [clip](const net::Url&) -> base::Result<media::PlayerSource> { return media::FileSource{clip}; };
  // texel() uploads the current frame into a new texture and reads one pixel of row 4. The
  // framebuffer has the size of the frame, so x may go up to 7 although the canvas is 1 by 1. The
  // premultiply setting stays in force between calls and is therefore set each time. Lossy video
  // doesn't give back exactly 255 0 0, so "red" allows a margin: opaque, red above 200 and green
  // below 30.
  p.run("const g = document.getElementById('a').getContext('webgl'), v = document.getElementById('v');"
        "let ready = false; v.addEventListener('loadeddata', () => { ready = true; });"
        "function texel(x, premultiply) {"
        "  const tex = g.createTexture(), fb = g.createFramebuffer(); g.bindTexture(g.TEXTURE_2D, tex);"
        "  g.pixelStorei(g.UNPACK_PREMULTIPLY_ALPHA_WEBGL, premultiply);"
        "  g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE, v);"
        "  g.bindFramebuffer(g.FRAMEBUFFER, fb);"
        "  g.framebufferTexture2D(g.FRAMEBUFFER, g.COLOR_ATTACHMENT0, g.TEXTURE_2D, tex, 0);"
        "  const px = new Uint8Array(4); g.readPixels(x, 4, 1, 1, g.RGBA, g.UNSIGNED_BYTE, px);"
        "  g.bindFramebuffer(g.FRAMEBUFFER, null);"
        "  return px[3] === 0 ? 'transparent' : px[3] === 255 && px[0] > 200 && px[1] < 30 ? 'red' : px.join(' ');"
        "}");
  bool ready = false;
  // Waits as in the test above, but for the frame itself: the texture is filled straight from the
  // video, with no bitmap in between.
  for (int i = 0; i < 1000 && !ready; ++i) {
    p.pump(1);
    ready = p.eval("ready") == "true";
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ready) << p.eval("v.readyState");
  // Columns 1 and 6 lie well inside the two halves, away from the edge at 4, where compression can
  // mix them. Both settings of premultiplying must agree: an alpha of 0 stays 0, and full alpha
  // leaves red unchanged.
  static const Case cases[] = {
      {"[texel(1, false), texel(6, false), g.getError()].join()", "transparent,red,0"},
      {"[texel(1, true), texel(6, true), g.getError()].join()", "transparent,red,0"},
  };
  expect_all(p, cases);
}

}  // namespace
}  // namespace js_test
