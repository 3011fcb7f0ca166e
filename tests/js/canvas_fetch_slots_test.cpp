// The drawing objects (2D contexts, OffscreenCanvas, Path2D, paints,
// bitmaps, WebGL contexts and objects) and the fetch objects (Request,
// Response, Headers) keep their state where no page can list or write it:
// they have no own keys by any listing or copy, writing the names of state
// they once kept changes no drawing and no body, and the fields of requests
// and responses are accessors of the prototypes that refuse other objects.
#include <gtest/gtest.h>

#include <string>

#include "fake_host.h"
#include "slot_shape.h"
#include "webgl/sys.h"

namespace js_test {
namespace {

// The writes and pixel reads of the seeded walks.
constexpr std::string_view kTamper = R"(
  const junk = others => {
    const all = [0, 1, 2, 3, 5, -1, null, true, 'red', [], [18, 0, 0, 50, 50], { x: 1 }, ...others];
    return all[int(all.length)];
  };
  // Writes junk under each name, in seeded order.
  const tamper = (o, names, others) => {
    for (const n of [...names].sort(() => int(3) - 1)) { try { o[n] = junk(others); } catch (e) {} }
  };
  const pixels = x => x.getImageData(0, 0, x.canvas.width, x.canvas.height).data.join();
)";

struct SlotsPage : Page {
  explicit SlotsPage(std::string_view body = "") : Page("<!doctype html><body>" + std::string(body)) {
    run(kSlotShape);
    run(kTamper);
  }
};

struct Kind {
  const char* what;
  const char* make;
};

// Each kind of object, made as a page makes it, shows no state.
TEST(DrawingAndFetchSlots, ObjectsShowNoStateByAnyListing) {
  SlotsPage p;
  p.run("var c = document.createElement('canvas'), x = c.getContext('2d'), oc = new OffscreenCanvas(4, 4);"
        "var bitmaps = []; createImageBitmap(c).then(b => bitmaps.push(b));"
        "createImageBitmap(new ImageData(2, 2)).then(b => bitmaps.push(b));");
  for (int i = 0; i < 4; ++i) p.engine->pump(false);
  ASSERT_EQ(p.eval("bitmaps.length"), "2");
  const Kind kinds[] = {
      {"2d context", "x"},
      {"offscreen canvas", "oc"},
      {"offscreen 2d context", "oc.getContext('2d')"},
      {"path", "new Path2D('M0 0h4v4z')"},
      {"path copy", "new Path2D(new Path2D('M0 0h4v4z'))"},
      {"path hit-tested",
       "(() => { const q = new Path2D(); q.rect(0, 0, 9, 9); x.isPointInPath(q, 1, 1); return q; })()"},
      {"linear gradient",
       "(() => { const g = x.createLinearGradient(0, 0, 1, 1); g.addColorStop(0, 'red'); return g; })()"},
      {"conic gradient", "x.createConicGradient(0, 1, 1)"},
      {"pattern", "x.createPattern(c, 'repeat')"},
      {"bitmap of a canvas", "bitmaps[0]"},
      {"bitmap of image data", "bitmaps[1]"},
      {"closed bitmap", "(() => { const b = oc.transferToImageBitmap(); b.close(); return b; })()"},
      {"response", "new Response('body', { status: 201, headers: { a: 'b' } })"},
      {"response clone", "new Response('body').clone()"},
      {"error response", "Response.error()"},
      {"json response", "Response.json({ a: 1 })"},
      {"request", "new Request('https://example.test/a', { method: 'POST', body: 'x', integrity: 'i' })"},
      {"request of a request", "new Request(new Request('https://example.test/a'), { cache: 'no-store' })"},
      {"request clone", "new Request('https://example.test/a').clone()"},
      {"headers", "new Headers({ a: 'b' })"},
      {"headers of headers", "new Headers(new Headers([['a', 'b'], ['a', 'c']]))"},
  };
  for (const Kind& k : kinds) EXPECT_EQ(p.eval(std::string("shape(") + k.make + ")"), "") << k.what;
}

TEST(DrawingAndFetchSlots, WebGLObjectsShowNoStateByAnyListing) {
  if (!webgl::sys::gl_available()) GTEST_SKIP() << "no OpenGL: " << webgl::sys::init_error();
  SlotsPage p;
  p.run("var g1 = document.createElement('canvas').getContext('webgl');"
        "var g2 = document.createElement('canvas').getContext('webgl2');");
  ASSERT_EQ(p.eval("[!!g1, !!g2].join()"), "true,true");
  const Kind kinds[] = {
      {"webgl context", "g1"},
      {"webgl2 context", "g2"},
      {"buffer", "g1.createBuffer()"},
      {"deleted buffer", "(() => { const b = g1.createBuffer(); g1.deleteBuffer(b); return b; })()"},
      {"program", "g1.createProgram()"},
      {"texture", "g2.createTexture()"},
      {"vertex array", "g2.createVertexArray()"},
      {"precision format", "g1.getShaderPrecisionFormat(g1.FRAGMENT_SHADER, g1.HIGH_FLOAT)"},
  };
  for (const Kind& k : kinds) EXPECT_EQ(p.eval(std::string("shape(") + k.make + ")"), "") << k.what;
  // The info objects and the context event answer their fields and refuse
  // other receivers; the event lists its message nowhere.
  EXPECT_EQ(p.eval("const f = g1.getShaderPrecisionFormat(g1.FRAGMENT_SHADER, g1.HIGH_FLOAT);"
                   "const get = (C, n) => Object.getOwnPropertyDescriptor(C.prototype, n).get;"
                   "const refuses = g => { try { g.call({}); return 'no'; } catch (e) { return e.name; } };"
                   "const e = new WebGLContextEvent('webglcontextlost', { statusMessage: 'm' });"
                   "[f.precision > 0, f.rangeMin > 0, refuses(get(WebGLShaderPrecisionFormat, 'precision')),"
                   " refuses(get(WebGLShaderPrecisionFormat, 'rangeMax')), e.statusMessage,"
                   " refuses(get(WebGLContextEvent, 'statusMessage')), Reflect.ownKeys(e).includes('_sm')].join()"),
            "true,true,TypeError,TypeError,m,TypeError,false");
}

// A context, path, gradient or pattern whose old state names a page wrote
// (with numbers that were other contexts' handles, other contexts, paths'
// lists) draws as a twin that was left alone, and no other canvas changes.
TEST(DrawingAndFetchSlots, WritingOldNamesChangesNoDrawing) {
  SlotsPage p;
  p.run(R"(
    const make = () => {
      const c = document.createElement('canvas');
      c.width = 24;
      c.height = 16;
      return c.getContext('2d');
    };
    const CONTEXT = ['_h', '_canvas', '_fs', '_ss', '_fsv', '_ssv', '_stack', '_quality', '_filter', '_extra', '_p'];
    function walk(s) {
      seed = s;
      const a = make(), b = make(), victim = make();
      victim.fillStyle = 'lime'; victim.fillRect(2, 2, 8, 8);
      const before = pixels(victim);
      const others = [victim, victim.canvas, b];
      const paints = side => {
        const g = side.createLinearGradient(0, 0, 24, 0); g.addColorStop(0, 'red'); g.addColorStop(1, 'blue');
        const q = side.createPattern(victim.canvas, 'repeat');
        return [g, q, 'teal', 'rgba(200, 0, 100, 0.5)'];
      };
      const pa = paints(a), pb = paints(b);
      for (let step = 0; step < 40; step++) {
        if (int(3) === 0) tamper(a, CONTEXT, others);
        const k = int(4), paint = int(4);
        if (int(4) === 0) {
          tamper(pa[0], ['_k', '_a', '_s', '_v'], others);
          tamper(pa[1], ['_img', '_rep', '_m', '_v'], others);
        }
        a.fillStyle = pa[paint]; b.fillStyle = pb[paint];
        const r = [int(24), int(16), 1 + int(12), 1 + int(10)];
        if (k === 0) { a.fillRect(...r); b.fillRect(...r); }
        else if (k === 1) {
          const qa = new Path2D(), qb = new Path2D();
          qa.rect(...r); qb.rect(...r);
          tamper(qa, ['_c', '_k', '_p'], others);
          a.fill(qa); b.fill(qb);
          if (a.isPointInPath(qa, r[0], r[1]) !== b.isPointInPath(qb, r[0], r[1])) return 'hit test differs at ' + step;
        } else if (k === 2) { a.save(); b.save(); a.rotate(0.1 * step); b.rotate(0.1 * step); }
        else {
          a.restore(); b.restore();
          a.drawImage(victim.canvas, r[0], r[1]); b.drawImage(victim.canvas, r[0], r[1]);
        }
        if (pixels(a) !== pixels(b)) return 'pixels differ at ' + step;
      }
      if (pixels(victim) !== before) return 'another canvas changed';
      return [a.canvas.width, a.fillStyle === b.fillStyle || typeof a.fillStyle === 'object',
              a.getTransform().toString() === b.getTransform().toString()].join();
    }
  )");
  for (int seed : {1, 5, 77, 2024}) {
    EXPECT_EQ(p.eval("walk(" + std::to_string(seed) + ")"), "24,true,true") << "seed " << seed;
  }
  // An OffscreenCanvas keeps its size and context whatever its old names say.
  EXPECT_EQ(p.eval("const oc = new OffscreenCanvas(3, 2), ox = oc.getContext('2d'); seed = 9;"
                   "tamper(oc, ['_w', '_ht', '_ctx'], [make(), 100]); tamper(ox, CONTEXT, [make()]);"
                   "ox.fillStyle = 'red'; ox.fillRect(0, 0, 9, 9);"
                   "[oc.width, oc.height, oc.getContext('2d') === ox, ox.canvas === oc, pixels(ox)].join(' ')"),
            "3 2 true true 255,0,0,255,255,0,0,255,255,0,0,255,255,0,0,255,255,0,0,255,255,0,0,255");
}

// Freezing, sealing or closing an object to new properties leaves the
// state the layer keeps for it writable: a Path2D is still hit-tested and
// drawn (its cache is made on first use), a context still takes its paints,
// a response's body is still read once.
TEST(DrawingAndFetchSlots, ClosedObjectsStillWork) {
  SlotsPage p;
  p.run("var x = document.createElement('canvas').getContext('2d'), got = [];"
        "const closers = [Object.freeze, Object.seal, Object.preventExtensions];");
  const Kind uses[] = {
      {"path hit test", "(() => { const q = new Path2D(); q.rect(0, 0, 4, 4); close(q);"
                        " return [x.isPointInPath(q, 1, 1), x.isPointInStroke(q, 0, 1),"
                        "   x.isPointInPath(q, 9, 9)]; })()"},
      {"path fill", "(() => { const q = new Path2D('M0 0h4v4h-4z'); close(q); x.clearRect(0, 0, 9, 9);"
                    " x.fillStyle = 'red'; x.fill(q); x.isPointInPath(q, 1, 1); x.fill(q);"
                    " return x.getImageData(1, 1, 1, 1).data; })()"},
      {"context paints", "(() => { const c = document.createElement('canvas').getContext('2d'); close(c);"
                         " const g = c.createLinearGradient(0, 0, 1, 0); close(g); g.addColorStop(0, 'blue');"
                         " c.fillStyle = g; c.fillRect(0, 0, 2, 2); c.save(); c.fillStyle = 'red'; c.restore();"
                         " return [c.fillStyle === g, c.getImageData(0, 0, 1, 1).data]; })()"},
      {"headers", "(() => { const h = new Headers({ a: 'b' }); close(h); h.append('c', 'd'); h.delete('a');"
                  " return [...h]; })()"},
  };
  const char* want[] = {"true,true,false", "255,0,0,255", "true,0,0,255,255", "c,d"};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(p.eval("var close = closers[" + std::to_string(k) + "]; String(" + uses[i].make + ")"), want[i])
          << uses[i].what << " closed " << k;
    }
  }
  p.run("for (const close of closers) { const r = new Response('abc'); close(r);"
        "  r.text().then(t => r.text().then(() => got.push('twice'), e => got.push(t + ' ' + e.name + ' ' +"
        "    r.bodyUsed)), e => got.push(e.name)); }");
  for (int i = 0; i < 6; ++i) p.engine->pump(false);
  EXPECT_EQ(p.eval("got.join()"), "abc TypeError true,abc TypeError true,abc TypeError true");
}

// A request's, a response's or a headers' old names written change neither
// the body, read once, nor the fields.
TEST(DrawingAndFetchSlots, WritingOldNamesChangesNoBody) {
  SlotsPage p;
  p.run(R"(
    var got = [];
    const BODY = ['_b', '_stream', '_used', '_h', '_s'];
    const twice = async (o, tag) => {
      const first = await o.text();
      let second;
      try { await o.text(); second = 'read again'; } catch (e) { second = e.name; }
      BODY.forEach(n => { o[n] = n === '_used' ? false : n === '_b' ? 'forged' : 0; });
      try { await o.text(); second += ' read again'; } catch (e) { second += ' ' + e.name; }
      got.push(tag + ' ' + first + ' ' + second + ' ' + o.bodyUsed);
    };
    (async () => {
      for (const s of [3, 8, 21]) {
        seed = s;
        const r = new Response('body ' + s, { status: 201, statusText: 'Made' });
        tamper(r, BODY.concat(['status', 'statusText', 'url', 'type', 'redirected', 'headers']), ['forged', 500]);
        got.push([r.status, r.statusText, r.url, r.type, r.redirected, r.headers.get('content-type'), r.ok].join());
        await twice(r, 'response');
        const q = new Request('https://example.test/' + s, { method: 'PUT', body: 'sent ' + s });
        tamper(q, BODY.concat(['url', 'method', 'headers', 'mode']), ['forged', 'GET']);
        got.push([q.url, q.method, q.mode, q.headers.get('content-type')].join());
        await twice(q, 'request');
        const h = new Headers({ a: 'b' });
        tamper(h, ['_l'], [[['x', 'y']]]);
        h._l = [['x', 'y']];
        h.append('c', 'd');
        got.push([...h].join(' ') + ' ' + h.get('x'));
      }
    })();
  )");
  for (int i = 0; i < 6; ++i) p.engine->pump(false);
  std::string want;
  for (int s : {3, 8, 21}) {
    const std::string n = std::to_string(s);
    want += "201,Made,,default,false,text/plain;charset=UTF-8,true|response body " + n +
            " TypeError TypeError true|https://example.test/" + n + ",PUT,cors,text/plain;charset=UTF-8|request sent " +
            n + " TypeError TypeError true|a,b c,d null|";
  }
  EXPECT_EQ(p.eval("got.join('|') + '|'"), want);
}

// The fields of responses and requests are enumerable, configurable getters
// of the prototype named as their field, with no setter, that throw a
// TypeError on any object but a response or a request, as Chromium's do.
TEST(DrawingAndFetchSlots, FieldsAreAccessorsThatRefuseOtherObjects) {
  SlotsPage p;
  p.run(R"(
    const fields = (C, names, real) => names.map(n => {
      const d = Object.getOwnPropertyDescriptor(C.prototype, n);
      if (!d || !d.get) return n + ':none';
      const threw = o => { try { d.get.call(o); return 'ok'; } catch (e) { return e.name; } };
      let v = d.get.call(real);
      if (v !== null && typeof v === 'object') v = Object.prototype.toString.call(v);
      return [n, d.get.name, !!d.set, d.enumerable, d.configurable, threw({}), threw(Object.create(C.prototype)),
        threw(undefined), String(v)].join(' ');
    });
  )");
  p.run("var r = new Response('x', { status: 201, statusText: 'Made' });"
        "var q = new Request('https://example.test/a?b', { method: 'post', body: 'x', mode: 'same-origin',"
        "  cache: 'no-store' });");
  const std::string refused = " false true true TypeError TypeError TypeError ";
  struct Field {
    const char* name;
    const char* value;
  };
  const Field response[] = {{"type", "default"}, {"url", ""}, {"redirected", "false"}, {"status", "201"},
                            {"ok", "true"}, {"statusText", "Made"}, {"headers", "[object Headers]"}};
  for (const Field& f : response) {
    EXPECT_EQ(p.eval(std::string("fields(Response, ['") + f.name + "'], r)[0]"),
              std::string(f.name) + " get " + f.name + refused + f.value);
  }
  const Field request[] = {{"method", "POST"}, {"url", "https://example.test/a?b"}, {"headers", "[object Headers]"},
                           {"destination", ""}, {"referrer", "about:client"}, {"referrerPolicy", ""},
                           {"mode", "same-origin"}, {"credentials", "same-origin"}, {"cache", "no-store"},
                           {"redirect", "follow"}, {"integrity", ""}, {"keepalive", "false"},
                           {"signal", "[object AbortSignal]"}};
  for (const Field& f : request) {
    EXPECT_EQ(p.eval(std::string("fields(Request, ['") + f.name + "'], q)[0]"),
              std::string(f.name) + " get " + f.name + refused + f.value);
  }
  // The bodies' members, a clone and the headers' members refuse other objects too.
  EXPECT_EQ(p.eval("const refuses = f => { try { f(); return 'no'; } catch (e) { return e.name; } };"
                   "[refuses(() => Response.prototype.clone.call({})), refuses(() => Request.prototype.clone.call({})),"
                   " refuses(() => Headers.prototype.get.call({}, 'a')),"
                   " refuses(() => Headers.prototype.append.call(Object.create(Headers.prototype), 'a', 'b')),"
                   " refuses(() => new Headers(Object.create(Headers.prototype))),"
                   " refuses(() => OffscreenCanvas.prototype.getContext.call(Object.create(OffscreenCanvas.prototype),"
                   "   '2d')),"
                   " refuses(() => Object.getOwnPropertyDescriptor(ImageBitmap.prototype, 'width').get.call({}))]"
                   " .join()"),
            "TypeError,TypeError,TypeError,TypeError,TypeError,TypeError,TypeError");
  // A field written on an instance stays the prototype's: strict code is told so.
  EXPECT_EQ(p.eval("r.status = 500; [r.status, refuses(() => { 'use strict'; r.status = 500; }),"
                   " Object.getOwnPropertyNames(r).length].join()"),
            "201,TypeError,0");
}

}  // namespace
}  // namespace js_test
