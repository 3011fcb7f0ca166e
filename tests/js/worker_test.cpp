// Dedicated workers on threads of their own: messages both ways, transfers,
// termination of a busy worker, errors, closing, the worker global scope,
// bounds on the number of workers and the teardown of a page that has some.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "image/budget.h"
#include "image/image.h"
#include "js/fake_host.h"
#include "js/ports.h"
#include "js/webgl_registry.h"
#include "js/worker_table.h"
#include "webgl/sys.h"

using js_test::Page;
using js_test::wait_for;
using namespace std::chrono_literals;

namespace {

// A data: URL running `script` (percent-encoded, so any text goes).
std::string data_worker(std::string_view script) {
  std::string out = "data:text/javascript,";
  for (unsigned char c : script) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// A script line creating `w` on a data: worker running `script`.
std::string start(std::string_view script) { return "const w = new Worker('" + data_worker(script) + "');"; }

uint32_t live_threads(Page& p) {
  return p.engine->realm().workers ? p.engine->realm().workers->live_threads->load() : 0;
}

// Waits until the page's worker threads have all ended.
bool threads_end(Page& p, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (live_threads(p) != 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Waits for the worker threads of earlier tests to end; true when none is left.
bool no_worker_threads() {
  auto end = std::chrono::steady_clock::now() + 10s;
  while (js::worker::threads_running() != 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
  return js::worker::threads_running() == 0;
}

TEST(Workers, MessagesGoBothWays) {
  Page p;
  const std::pair<std::string, std::string> cases[] = {
      // Echo.
      // An undefined message arrives as undefined both ways, not as null.
      {start("onmessage = e => { postMessage(typeof e.data); postMessage(undefined) }") +
           "const got = []; w.onmessage = e => { got.push(e.data === undefined ? 'undefined' : 'text ' + e.data);"
           " if (got.length === 2) out = got.join() }; w.postMessage(undefined)",
       "text undefined,undefined"},
      {start("onmessage = e => postMessage('echo ' + e.data)") + "w.onmessage = e => out = e.data; w.postMessage('hi')",
       "echo hi"},
      // A computation with a structured answer.
      {start("onmessage = e => { let s = 0; for (let i = 1; i <= e.data; i++) s += i;"
             " postMessage({sum: s, when: new Date(5), set: new Set([1, 2])}) }") +
           "w.onmessage = e => out = e.data.sum + ' ' + e.data.when.getTime() + ' ' + e.data.set.size;"
           "w.postMessage(1000000)",
       "500000500000 5 2"},
      // An ArrayBuffer transferred there and back: each side loses it as it sends.
      {start("onmessage = e => { const b = e.data; const v = new Uint8Array(b); v[0] += 1;"
             " postMessage(b, [b]); postMessage(b.byteLength) }") +
           "const b = new Uint8Array([41, 2, 3]).buffer; const got = [];"
           "w.onmessage = e => { got.push(e.data); if (got.length === 2) out = sent + ' ' +"
           " new Uint8Array(got[0]).join() + ' ' + got[1] }; w.postMessage(b, [b]); const sent = b.byteLength",
       "0 42,2,3 0"},
      // Messages keep their order, and the scope sees what the worker has.
      {start("const seen = []; onmessage = e => { seen.push(e.data); if (seen.length === 3) postMessage(seen.join() +"
             " ' ' + typeof window + ' ' + typeof document + ' ' + typeof indexedDB + ' ' +"
             " typeof requestAnimationFrame + ' ' + (self === globalThis) + ' ' + Object.prototype.toString.call(self)"
             " + ' ' + Object.hasOwn(self, Symbol.toStringTag) + ' ' + name + ' ' + location.protocol + ' ' + origin) }") +
           "w.onmessage = e => out = e.data; w.postMessage(1); w.postMessage(2); w.postMessage(3)",
       "1,2,3 undefined undefined undefined function true [object DedicatedWorkerGlobalScope] false  data: null"},
      // Its location, self and origin cannot be assigned.
      {start("const was = self; try { self = 1; location = 'https://example.test/x'; origin = 2 } catch (e) {}"
             " postMessage([self === was, location.href.slice(0, 5), origin].join())") +
           "w.onmessage = e => out = e.data",
       "true,data:,null"},
      // Geometry values arrive as their own interfaces and come back so.
      {start("const tag = x => Object.prototype.toString.call(x); onmessage = e => { const [m, p, r, q, m3] = e.data;"
             " postMessage([[tag(m), m.is2D, m.f, tag(p), JSON.stringify(p), tag(r), r.bottom, tag(q),"
             " JSON.stringify(q.getBounds()), m3.is2D].join(' '), e.data]) }") +
           "const tag = x => Object.prototype.toString.call(x);"
           "w.onmessage = e => { const [m, p, r, q, m3] = e.data[1]; out = e.data[0] + ' | ' + [tag(m), m.toString(),"
           " tag(p), p.w, tag(r), r.width, tag(q), q.p3.y, m3.is2D, m3.m33].join(' ') };"
           "w.postMessage([new DOMMatrixReadOnly([1, 2, 3, 4, 5, 6]), new DOMPointReadOnly(1, 2, 3, 4),"
           " new DOMRect(1, 2, 3, 4), DOMQuad.fromRect({x: 1, y: 2, width: 3, height: 4}), new DOMMatrix().scale(1, 1, 2)])",
       "[object DOMMatrixReadOnly] true 6 [object DOMPointReadOnly] {\"x\":1,\"y\":2,\"z\":3,\"w\":4} [object DOMRect] 6"
       " [object DOMQuad] {\"x\":1,\"y\":2,\"width\":3,\"height\":4,\"top\":2,\"right\":4,\"bottom\":6,\"left\":1}"
       " false | [object DOMMatrixReadOnly] matrix(1, 2, 3, 4, 5, 6) [object DOMPointReadOnly] 4 [object DOMRect] 3"
       " [object DOMQuad] 6 false 2"},
      // Timers and promises run in the worker's own event loop.
      {start("setTimeout(() => Promise.resolve(7).then(v => postMessage('timer ' + v)), 20)") +
           "w.onmessage = e => out = e.data",
       "timer 7"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(wait_for(p, code), want) << code;
}

// A worker is a secure context when its owner is one, and so are the
// workers it starts.
TEST(Workers, SecureContextIsTheOwners) {
  const std::string nested = "const inner = new Worker(URL.createObjectURL(new Blob([\"postMessage(isSecureContext)\"])));"
                             "inner.onmessage = e => postMessage(isSecureContext + \" \" + e.data);";
  const std::string code = "const w = new Worker(URL.createObjectURL(new Blob(['" + nested + "'])));"
                           "w.onmessage = e => out = isSecureContext + ' ' + e.data";
  for (const auto& [url, want] : {std::pair{"https://a.test/p", "true true true"},
                                  {"http://a.test/p", "false false false"},
                                  {"http://localhost:8/p", "true true true"}}) {
    Page p("<p>", url);
    EXPECT_EQ(wait_for(p, code), want) << url;
  }
}

// Workers compile patterns of the emoji properties of strings on their
// own threads, four at once, and match as the page does.
TEST(Workers, EmojiPropertiesOfStringsMatchOnWorkerThreads) {
  Page p;
  const std::string worker = data_worker(
      "postMessage(/^\\p{RGI_Emoji}+$/v.test('\\u{1F600}\\u{1F44D}\\u{1F3FD}') + ' ' +"
      " '\\u{1F468}\\u200D\\u{1F469}\\u200D\\u{1F467}'.match(/[\\p{RGI_Emoji_ZWJ_Sequence}--\\q{x}]/v)[0].length)");
  EXPECT_EQ(wait_for(p, "const got = []; for (let i = 0; i < 4; i++) new Worker('" + worker +
                            "').onmessage = e => { got.push(e.data); if (got.length === 4) out = got.join('|') }"),
            "true 8|true 8|true 8|true 8");
}

TEST(Workers, TransferredBuffersMoveWithoutACopy) {
  // A buffer transferred to a worker and back, or through a message port,
  // comes home in the very block it left in, with what the worker wrote.
  Page p;
  p.run("var a = new Uint8Array(1 << 16).fill(1).buffer;");
  const void* block = p.buffer_bytes("a");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(wait_for(p, start("onmessage = e => { const v = new Uint8Array(e.data.b); v[9] = 5;"
                              " postMessage({b: e.data.b}, [e.data.b]); postMessage(e.data.b.byteLength) }") +
                            "const got = []; w.onmessage = e => { got.push(e.data); if (got.length === 2) {"
                            " globalThis.back = got[0].b; out = a.byteLength + ' ' + back.byteLength + ' ' +"
                            " new Uint8Array(back)[9] + ' ' + got[1] } }; w.postMessage({b: a}, [a])"),
            "0 65536 5 0");
  EXPECT_EQ(p.buffer_bytes("back"), block);
  EXPECT_EQ(wait_for(p, "const c = new MessageChannel(); c.port2.onmessage = e => { globalThis.there = e.data;"
                        " out = back.byteLength + ' ' + there.byteLength }; c.port1.postMessage(back, [back])"),
            "0 65536");
  EXPECT_EQ(p.buffer_bytes("there"), block);
}

TEST(Workers, ATransferTooLargeForTheWorkersHeapFailsThere) {
  // A worker whose heap cannot take a transferred buffer's bytes refuses
  // them as it refuses a copy: the message is a "messageerror" there, the
  // sender's buffer is gone all the same, and the worker goes on.
  Page p;
  p.engine->realm().worker_memory_limit = 16 << 20;
  EXPECT_EQ(wait_for(p, start("onmessage = e => postMessage('echo ' + e.data); onmessageerror = e =>"
                              " postMessage(e.type + ' ' + e.data)") +
                            "const a = new Uint8Array(24 << 20).fill(3).buffer; const got = []; w.onmessage = e => {"
                            " got.push(e.data); if (got.length === 2) out = a.byteLength + ', ' + got.join(', ') };"
                            " w.postMessage(a, [a]); w.postMessage(5)"),
            "0, messageerror null, echo 5");
}

TEST(Workers, CopiesPassingTheReceiversLimitFailThere) {
  // What a worker sends is rebuilt in the page's heap and counted there: a
  // copy that would take the page past its limit is a "messageerror", the
  // copies kept stay within the limit, and after some are let go the next
  // arrive again.
  Page p("<!doctype html><body>", "https://example.test/page.html", js::ScriptLimits{.memory_limit = 64 << 20});
  EXPECT_EQ(wait_for(p, start("onmessage = e => { const a = new Uint8Array(8 << 20).fill(e.data);"
                              " for (let i = 0; i < 16; i++) postMessage(a); postMessage('sent') }") +
                            "globalThis.worker = w; globalThis.kept = []; let errors = 0; w.onmessageerror = () => errors++;"
                            " w.onmessage = e => { if (e.data === 'sent') out = (kept.length + errors) + ' ' +"
                            " (kept.length < 8) + ' ' + (errors > 8) + ' ' + kept.every(v => v.length === 8 << 20 &&"
                            " v[12345] === 7); else kept.push(e.data) }; w.postMessage(7)"),
            "16 true true true");
  EXPECT_EQ(wait_for(p, "kept = null; worker.onmessage = e => { if (e.data !== 'sent') kept = (kept || 0) + 1; else"
                        " out = kept }; worker.postMessage(1)"),
            "16");
}

// The built-in modules set up on first use leave the global object as they
// listed it: reading every global (which sets all of them up) changes neither
// the names, nor their order, nor which of them for-in shows, in a window or
// in a worker.
TEST(Workers, ModulesSetUpOnFirstUseKeepTheGlobalsAsListed) {
  const std::string check =
      "const names = () => Object.getOwnPropertyNames(self).join();"
      "const shown = () => { const e = []; for (const k in self) e.push(k); return e.join() };"
      "const listed = names(), listedShown = shown();"
      "for (const k of Object.getOwnPropertyNames(self)) { try { self[k] } catch (e) {} }"
      "const r = [names() === listed, shown() === listedShown, typeof ReadableStream, typeof WebAssembly].join();";
  Page p;
  EXPECT_EQ(p.eval("{" + check + "r}"), "true,true,function,object");
  EXPECT_EQ(wait_for(p, start(check + "postMessage(r)") + "w.onmessage = e => out = e.data"),
            "true,true,function,object");
}

TEST(Workers, NamesSourcesAndImportedScripts) {
  Page p;
  p.host->answer_fetches = true;
  p.host->files["https://example.test/lib.js"] = {200, "var fromLib = 'lib';"};
  p.host->files["https://example.test/w.js"] = {200, "importScripts('lib.js'); postMessage(fromLib + ' ' + name + ' ' +"
                                                     " location.href)"};
  p.host->files["https://example.test/bad.js"] = {200, "try { importScripts('lib.js', 'missing.js') } catch (e) {"
                                                       " postMessage(e.name + ' ' + typeof fromLib) }"};
  const std::pair<std::string, std::string> cases[] = {
      {"const w = new Worker('w.js', {name: 'one'}); w.onmessage = e => out = e.data",
       "lib one https://example.test/w.js"},
      // One script that fails to load means none runs.
      {"const w = new Worker('bad.js'); w.onmessage = e => out = e.data", "NetworkError undefined"},
      // A script the server does not have: the worker fails to start.
      {"const w = new Worker('gone.js'); w.onerror = e => out = e.type + ' ' + (e instanceof ErrorEvent)", "error false"},
      // A blob worker reads its blob as its source, and the owner's blobs by URL.
      {"const u = URL.createObjectURL(new Blob(['blob contents'], {type: 'text/plain'}));"
       "const w = new Worker(URL.createObjectURL(new Blob(['fetch(' + JSON.stringify(u) + ').then(r => r.text())"
       ".then(t => postMessage(t))'])));"
       "w.onmessage = e => out = e.data",
       "blob contents"},
      // A permission request a worker makes is answered.
      {start("navigator.geolocation.getCurrentPosition(() => postMessage('located'),"
             " e => postMessage(e.code + ' ' + e.message))") +
           "w.onmessage = e => out = e.data",
       "1 User denied Geolocation"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(wait_for(p, code), want) << code;
  bool failure_logged = false;
  for (const std::string& line : p.log()) {
    failure_logged |= line == "3 Failed to load worker script https://example.test/gone.js: HTTP 404";
  }
  EXPECT_TRUE(failure_logged);
}

// A worker's script and the scripts it imports run only with a type that
// allows it, as Chromium: classic workers refuse media types and, under
// nosniff, all but JavaScript; module workers and importScripts() take
// JavaScript alone.
TEST(Workers, DeclaredTypesThatMayNotRun) {
  Page p;
  p.host->answer_fetches = true;
  const std::string base = "https://example.test/";
  p.host->files[base + "w.txt"] = {200, "postMessage('ran')"};
  p.host->files[base + "w.png"] = {200, "postMessage('ran')"};
  p.host->headers[base + "w.png"] = {{"Content-Type", "image/png"}};
  p.host->files[base + "sniffless.js"] = {200, "postMessage('ran')"};
  p.host->headers[base + "sniffless.js"] = {{"Content-Type", "text/plain"}, {"X-Content-Type-Options", "nosniff"}};
  p.host->files[base + "lib.txt"] = {200, "var fromLib = 1;"};
  p.host->files[base + "imports.js"] = {200, "try { importScripts('lib.txt'); postMessage('imported') }"
                                             " catch (e) { postMessage(e.name + ' ' + typeof fromLib) }"};
  const std::pair<std::string, std::string> cases[] = {
      {"new Worker('w.txt')", "ran"},
      {"new Worker('w.png')", "error"},
      {"new Worker('sniffless.js')", "error"},
      {"new Worker('w.txt', {type: 'module'})", "error"},
      {"new Worker('imports.js')", "NetworkError undefined"},
  };
  for (const auto& [make, want] : cases) {
    EXPECT_EQ(wait_for(p, "const w = " + make + "; w.onmessage = e => out = e.data; w.onerror = e => out = e.type"),
              want)
        << make;
  }
}

TEST(Workers, UncaughtErrorsReachOnerror) {
  Page p;
  std::string code = start("postMessage('up');\n\nnull.x = 1;\n") +
                     "w.onerror = e => { out = e.message + ' | ' + e.lineno + ' | ' + e.filename.slice(0, 5);"
                     " e.preventDefault() }";
  EXPECT_EQ(wait_for(p, code), "Uncaught TypeError: cannot set property 'x' of null | 3 | data:");
  // A cancelled error stays out of the console; the worker keeps running.
  for (const std::string& line : p.log()) EXPECT_EQ(line.find("Uncaught"), std::string::npos) << line;
  code = start("onmessage = () => { throw new RangeError('late') }; postMessage('ready')") +
         "w.onmessage = () => w.postMessage(1); w.onerror = e => out = e.message";
  EXPECT_EQ(wait_for(p, code), "Uncaught RangeError: late");
  // An error thrown by the worker's own error handler reaches the Worker too.
  code = start("onerror = () => { throw new Error('in handler') }; throw new Error('first')") +
         "const got = []; w.onerror = e => { e.preventDefault(); got.push(e.message);"
         " if (got.length === 2) out = got.sort().join(' | ') }";
  EXPECT_EQ(wait_for(p, code), "Uncaught Error: first | Uncaught Error: in handler");
  // Not cancelled at the Worker, the error is the page's: its window hears it, with the worker's place.
  code = start("\nthrow new Error('unheard')") +
         "w.onerror = () => {}; addEventListener('error', e => { e.preventDefault();"
         " out = e.message + ' ' + e.lineno + ' ' + (e.error === null) }, {once: true})";
  EXPECT_EQ(wait_for(p, code), "Uncaught Error: unheard 2 true");
}

TEST(Workers, TerminateStopsABusyWorkerAtOnce) {
  Page p;
  std::string code = start("postMessage('looping'); for (;;) {}") +
                     "w.onmessage = e => { w.terminate(); w.terminate(); out = e.data }";
  EXPECT_EQ(wait_for(p, code), "looping");
  auto stopped = std::chrono::steady_clock::now();
  EXPECT_TRUE(threads_end(p, 2s));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
  // A terminated worker's messages are dropped, and its object hears nothing.
  code = start("postMessage(1); postMessage(2); for (;;) {}") +
         "let n = 0; w.onmessage = () => { if (n++ === 0) { w.terminate(); setTimeout(() => out = 'heard ' + n, 200) } }";
  EXPECT_EQ(wait_for(p, code), "heard 1");
  EXPECT_TRUE(threads_end(p, 2s));
}

// Workers compute for as long as their work takes: the page's runaway limit
// guards the page's thread, which a worker never holds.
TEST(Workers, RunPastThePagesScriptLimit) {
  js::ScriptLimits limits;
  limits.script_time_limit = 200ms;
  Page p("<!doctype html><body>", "https://example.test/page.html", limits);
  std::string code = start("const end = Date.now() + 800; while (Date.now() < end) {} postMessage('done')") +
                     "w.onmessage = e => out = e.data";
  EXPECT_EQ(wait_for(p, code, 5s), "done");
  for (const std::string& line : p.log()) EXPECT_EQ(line.find("Script stopped"), std::string::npos) << line;
}

// A worker whose heap is used up stops, and its Worker hears of it.
TEST(Workers, AWorkerOutOfMemoryFiresError) {
  Page p;
  p.engine->realm().worker_memory_limit = uint64_t(32) << 20;
  std::string code = start("postMessage('up'); const keep = []; for (;;) keep.push(new Array(65536).fill(1.5))") +
                     "w.onerror = e => out = 'error ' + e.type";
  EXPECT_EQ(wait_for(p, code), "error error");
}

// A URL whose toString makes a worker of the same URL recurses until the
// engine's stack overflows, at once, and the overflow is what the page gets.
TEST(Workers, AURLMakingWorkersInItsToStringOverflowsTheStack) {
  js::ScriptLimits limits;
  limits.script_time_limit = 3s;
  Page p("<!doctype html><body>", "https://example.test/page.html", limits);
  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(p.eval("const foo = {toString() { new Worker(foo) }};"
                   "try { new Worker(foo); 'made' } catch (e) { ['RangeError', 'InternalError'].includes(e.name) }"),
            "true");
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
  EXPECT_EQ(live_threads(p), 0u);
}

TEST(Workers, AWorkerClosesItself) {
  Page p;
  std::string code = start("postMessage(1); postMessage(2); close(); postMessage(3); console.log('after close');"
                           " Promise.resolve().then(() => postMessage(4)); onmessage = () => postMessage('late')") +
                     "const got = []; w.onmessage = e => { got.push(e.data); w.postMessage('x');"
                     " if (got.length === 4) setTimeout(() => out = got.join(), 200) };";
  EXPECT_EQ(wait_for(p, code), "1,2,3,4");
  EXPECT_TRUE(threads_end(p, 2s));
  bool forwarded = false;
  for (const std::string& line : p.log()) forwarded |= line == "0 after close";
  EXPECT_TRUE(forwarded);
  // The closed worker left the table.
  EXPECT_TRUE(p.engine->realm().workers->table.empty());
}

TEST(Workers, NestedWorkersAndTheirBounds) {
  Page p;
  // A worker's worker answers through its parent.
  std::string inner = data_worker("postMessage('inner ' + self.name)");
  std::string code = start("const v = new Worker('" + inner + "', {name: 'deep'}); v.onmessage = e =>"
                           " postMessage(e.data)") +
                     "w.onmessage = e => out = e.data";
  EXPECT_EQ(wait_for(p, code), "inner deep");
  // Depth 3 starts no further worker.
  std::string level4 = data_worker("postMessage('too deep')");
  std::string level3 = data_worker("try { new Worker('" + level4 + "'); postMessage('started') } catch (e) {"
                                   " postMessage(e.name + ': ' + e.message) }");
  std::string level2 = data_worker("new Worker('" + level3 + "').onmessage = e => postMessage(e.data)");
  code = start("new Worker('" + level2 + "').onmessage = e => postMessage(e.data)") + "w.onmessage = e => out = e.data";
  EXPECT_EQ(wait_for(p, code), "NotSupportedError: Failed to construct 'Worker': workers are nested too deeply.");
}

// A worker's pictures decoded from bytes take their room from the page
// realm's image budget, not from one of their own: 32 workers would
// otherwise hold 32 budgets. Here the page holds three of the three and a
// half MiB, and the worker's one-MiB bitmap is refused.
TEST(Workers, DecodedPicturesShareThePagesImageBudget) {
  Page p;
  p.engine->realm().image_budget = std::make_shared<image::ImageBudget>(uint64_t(7) << 19);
  JSContext* ctx = p.engine->realm().context;
  js::Value global(ctx, JS_GetGlobalObject(ctx));
  JS_SetPropertyStr(ctx, global.get(), "N", JS_DupValue(ctx, p.engine->realm().natives));
  const std::string bmp =
      "const bmp = new Uint8Array(54 + 512 * 512 * 3), v = new DataView(bmp.buffer);"
      "bmp[0] = 66; bmp[1] = 77; v.setUint32(2, bmp.length, true); v.setUint32(10, 54, true);"
      "v.setUint32(14, 40, true); v.setInt32(18, 512, true); v.setInt32(22, 512, true);"
      "v.setUint16(26, 1, true); v.setUint16(28, 24, true);";
  p.run(bmp + "var held = [1, 2, 3].map(() => N.imgDecode('', bmp));");
  ASSERT_EQ(p.eval("held.map(id => id >= 0).join()"), "true,true,true");
  EXPECT_EQ(wait_for(p, "{" + start(bmp + "createImageBitmap(new Blob([bmp])).then(b => postMessage(b.width),"
                                          " e => postMessage(e.name))") +
                            "w.onmessage = e => out = e.data }"),
            "InvalidStateError");
  p.run("N.cvFree(held[0])");
  EXPECT_EQ(wait_for(p, "{" + start(bmp + "createImageBitmap(new Blob([bmp])).then(b => postMessage(b.width),"
                                          " e => postMessage(e.name))") +
                            "w.onmessage = e => out = e.data }"),
            "512");
}

// A worker makes bitmaps of the sources it has; each keeps its size and
// pixels, and one sent to the page stays readable there.
TEST(Workers, CreateImageBitmapTakesTheSourcesAWorkerHas) {
  Page p;
  const std::string setup =
      "const probe = b => { const x = new OffscreenCanvas(b.width, b.height).getContext('2d');"
      " x.drawImage(b, 0, 0); return b.width + 'x' + b.height + ' ' + Array.from(x.getImageData(0, 0, 1, 1).data); };"
      "const oc = new OffscreenCanvas(5, 4), g = oc.getContext('2d'); g.fillStyle = 'blue'; g.fillRect(0, 0, 5, 4);"
      "g.fillStyle = 'red'; g.fillRect(1, 1, 1, 1); const id = new ImageData(3, 2); id.data.fill(200);";
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"createImageBitmap(id)", "3x2 200,200,200,200"},
      {"createImageBitmap(oc)", "5x4 0,0,255,255"},
      {"createImageBitmap(oc, 1, 1, 2, 2)", "2x2 255,0,0,255"},
      {"createImageBitmap(oc).then(b => createImageBitmap(b, 1, 1, 1, 1))", "1x1 255,0,0,255"},
      {"oc.convertToBlob().then(createImageBitmap)", "5x4 0,0,255,255"},
      {"createImageBitmap({})", "TypeError"},
  };
  for (const auto& [make, want] : cases) {
    const std::string worker = setup + "Promise.resolve().then(() => " + std::string(make) +
                               ").then(b => postMessage(probe(b)), e => postMessage(e.name))";
    EXPECT_EQ(wait_for(p, start(worker) + "w.onmessage = e => out = e.data"), want) << make;
  }
  EXPECT_EQ(wait_for(p, start(setup + "createImageBitmap(oc, 1, 1, 1, 1).then(b => postMessage(b, [b]))") +
                            "w.onmessage = e => { const x = document.createElement('canvas').getContext('2d');"
                            " x.drawImage(e.data, 0, 0); out = String(x.getImageData(0, 0, 1, 1).data) }"),
            "255,0,0,255");
}

// A bitmap of another origin's picture cannot reach a worker, copied or moved.
TEST(Workers, BitmapsOfAnotherOriginAreNotSent) {
  Page p("<!doctype html><body><img id=foreign src='https://other.test/a.png'>");
  auto picture = std::make_shared<image::Image>();
  picture->width = picture->height = 1;
  picture->pixels.assign(1, 0xFF0000FFu);
  p.host->images["https://other.test/a.png"] = picture;
  EXPECT_EQ(wait_for(p, start("onmessage = e => postMessage('arrived')") +
                            "createImageBitmap(document.getElementById('foreign')).then(b => {"
                            " const why = f => { try { f(); return 'sent' } catch (e) { return e.name + ' ' + e.message } };"
                            " out = [why(() => w.postMessage(b)), why(() => w.postMessage({b}, [b])), b.width].join() })"),
            "DataCloneError Non-origin-clean ImageBitmap cannot be cloned.,"
            "DataCloneError Non-origin-clean ImageBitmap cannot be transferred.,1");
}

// A worker's canvases (OffscreenCanvas) take their pixels from the page
// realm's canvas budget, not from one of their own: 32 workers would
// otherwise hold 32 budgets. With room for two 100 x 100 surfaces and one
// held by the page, the worker's first canvas gets its pixels and its second
// none; a canvas made smaller gives its bytes back, and so does a worker
// that ends, also one stopped while it makes and resizes canvases.
TEST(Workers, CanvasesShareThePagesCanvasBudget) {
  constexpr uint64_t kSurface = 100 * 100 * 4;
  Page p;
  auto budget = std::make_shared<image::SurfaceBudget>(2 * kSurface);
  p.engine->realm().canvas_budget = budget;
  // Draws on a new 100 x 100 canvas, kept, and answers its last pixel's alpha.
  const std::string drawn =
      "const kept = []; function drawn() { const c = new OffscreenCanvas(100, 100); kept.push(c);"
      "  const g = c.getContext('2d'); g.fillRect(0, 0, 100, 100); return g.getImageData(99, 99, 1, 1).data[3] }";
  p.run(drawn + "var w = new Worker('" + data_worker(drawn + "onmessage = () => postMessage(drawn())") + "');");
  const std::string ask = "w.onmessage = e => out = e.data; w.postMessage(0)";
  EXPECT_EQ(p.eval("drawn()"), "255");
  EXPECT_EQ(wait_for(p, ask), "255");
  EXPECT_EQ(wait_for(p, ask), "0");
  EXPECT_EQ(budget->held(), 2 * kSurface);
  p.run("kept[0].width = 0");
  EXPECT_EQ(wait_for(p, ask), "255");
  EXPECT_EQ(budget->held(), 2 * kSurface);
  p.run("w.terminate()");
  ASSERT_TRUE(threads_end(p, 10s));
  EXPECT_EQ(budget->held(), 0u);
  EXPECT_EQ(p.eval("[drawn(), drawn(), drawn()].join()"), "255,255,0");
  p.run("kept.forEach(c => c.width = 0)");
  EXPECT_EQ(budget->held(), 0u);

  // Stopped at some point of making, resizing and dropping canvases, the
  // worker leaves none of its bytes held.
  const std::string churn =
      "const mine = new OffscreenCanvas(1, 1); mine.getContext('2d'); const made = [];"
      "for (let i = 0; ; ++i) {"
      "  mine.width = 50 + i % 51;"
      "  const c = new OffscreenCanvas(60, 60); c.getContext('2d'); made.push(c);"
      "  if (made.length > 3) made.shift().width = 0;"
      "  if (i === 200) postMessage('busy');"
      "}";
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(wait_for(p, start(churn) + "w.onmessage = e => { out = e.data; w.terminate() }"), "busy");
    ASSERT_TRUE(threads_end(p, 10s));
    EXPECT_EQ(budget->held(), 0u) << "round " << round;
  }
}

// A worker's WebGL contexts (OffscreenCanvas) hold their bytes in the WebGL
// memory of the page that started it, not in one of their own: with all but
// 2 MiB of it held elsewhere, the worker's 4 MiB texture is out of memory,
// and fits once those bytes are given back; the worker's go back when it ends.
TEST(Workers, WebGLContextsShareThePagesWebGLBudget) {
  if (!webgl::sys::gl_available()) GTEST_SKIP() << "no OpenGL: " << webgl::sys::init_error();
  Page p;
  webgl::MemoryBudget budget = js::webgl_registry(p.engine->realm()).memory_budget;
  const uint64_t elsewhere = webgl::kMemoryLimit - (uint64_t(2) << 20);
  ASSERT_TRUE(budget.exchange(0, elsewhere, webgl::kMemoryLimit));
  const std::string texture =
      "const c = new OffscreenCanvas(1, 1), g = c.getContext('webgl', {antialias: false}), t = g.createTexture();"
      "g.bindTexture(g.TEXTURE_2D, t); onmessage = () => {"
      "  g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, 1024, 1024, 0, g.RGBA, g.UNSIGNED_BYTE, null);"
      "  postMessage(g.getError()) }";
  p.run("var w = new Worker('" + data_worker(texture) + "');");
  const std::string ask = "w.onmessage = e => out = e.data; w.postMessage(0)";
  EXPECT_EQ(wait_for(p, ask), "1285") << "OUT_OF_MEMORY";
  budget.give_back(elsewhere);
  EXPECT_EQ(wait_for(p, ask), "0");
  EXPECT_GE(*budget, uint64_t(4) << 20);
  p.run("w.terminate()");
  ASSERT_TRUE(threads_end(p, 10s));
  EXPECT_EQ(*budget, 0u);
}

TEST(Workers, APageRunsAtMost32) {
  Page p;
  std::string idle = data_worker("onmessage = () => {}");
  p.run("var ws = []; for (let i = 0; i < 32; i++) ws.push(new Worker('" + idle + "'));");
  EXPECT_EQ(p.eval("try { new Worker('" + idle + "'); 'started' } catch (e) { e.name + ': ' + e.message }"),
            "QuotaExceededError: Failed to construct 'Worker': a page may run at most 32 workers at once.");
  EXPECT_EQ(p.eval("ws[0].terminate(); ws.push(new Worker('" + idle + "')); ws.length"), "33");
  // The refused start took no id.
  EXPECT_EQ(p.engine->realm().next_worker_id, 33u);
}

TEST(Workers, NestedWorkersCannotMultiplyThreads) {
  // A page's 32 workers, each asking for 2 more: the browser's bound on
  // worker threads holds for nested workers too. The workers ask only once
  // all 32 have started, so that none of their own workers takes the place
  // of one of the page's.
  ASSERT_TRUE(no_worker_threads());
  Page p;
  std::string inner = data_worker("onmessage = () => {}");
  std::string outer = data_worker("onmessage = () => { const got = []; for (let i = 0; i < 2; i++) { try { new Worker('" +
                                  inner + "'); got.push('ok') } catch (e) { got.push(e.name) } } postMessage(got.join()) }");
  std::string code = "var answers = [], all = []; for (let i = 0; i < 32; i++) { const w = new Worker('" + outer +
                     "'); all.push(w); w.onmessage = e => { answers.push(e.data); if (answers.length === 32) out = 'done' } }"
                     " for (const w of all) w.postMessage('go');";
  EXPECT_EQ(wait_for(p, code, 30s), "done") << ::testing::PrintToString(p.log());
  EXPECT_LE(js::worker::threads_running(), js::worker::kMaxWorkerThreads);
  EXPECT_EQ(p.eval("answers.join().split(',').filter(a => a === 'ok').length"),
            std::to_string(js::worker::kMaxWorkerThreads - 32));
  EXPECT_EQ(p.eval("answers.some(a => a.includes('QuotaExceededError'))"), "true");
}

TEST(MessagePorts, ChannelsInOneRealm) {
  Page p;
  const std::pair<std::string, std::string> cases[] = {
      // A clone arrives on a later turn: a change after the call is not seen.
      {"const c = new MessageChannel(); const x = {n: 1}; let sync = true;"
       "c.port2.onmessage = e => out = e.data.n + ' ' + sync + ' ' + (e.target === c.port2) + ' ' + e.ports.length;"
       "c.port1.postMessage(x); x.n = 2; sync = false",
       "1 false true 0"},
      // A listener alone does not start the port; start() delivers what waited, in order.
      {"const c = new MessageChannel(); const got = []; c.port2.addEventListener('message', e => got.push(e.data));"
       "c.port1.postMessage('a'); c.port1.postMessage('b');"
       "setTimeout(() => { const before = got.length; c.port2.start();"
       " setTimeout(() => out = before + ' ' + got.join(), 20) }, 20)",
       "0 a,b"},
      // Both ways.
      {"const c = new MessageChannel(); c.port1.onmessage = e => out = e.data;"
       "c.port2.onmessage = e => c.port2.postMessage(e.data + ' back'); c.port1.postMessage('there')",
       "there back"},
      // Closing the receiving end drops what waited; closing the sending end does not.
      {"const c = new MessageChannel(), d = new MessageChannel(); const got = [];"
       "c.port2.onmessage = e => got.push('c'); d.port2.onmessage = e => got.push('d');"
       "c.port1.postMessage(1); c.port2.close(); d.port1.postMessage(1); d.port1.close();"
       "c.port2.postMessage(2); setTimeout(() => out = got.join() || 'none', 30)",
       "d"},
      // A port travels in a message: in the event's ports and in the data, one object.
      {"const a = new MessageChannel(), b = new MessageChannel();"
       "a.port2.onmessage = e => { const q = e.ports[0]; q.onmessage = f => out = f.data + ' ' +"
       " (e.data.p === q) + ' ' + Object.isFrozen(e.ports); q.postMessage('ping') };"
       "b.port1.onmessage = e => b.port1.postMessage(e.data + ' pong');"
       "a.port1.postMessage({p: b.port2}, [b.port2])",
       "ping pong true true"},
      // structuredClone hands back a new port, still entangled.
      {"const c = new MessageChannel(); const q = structuredClone(c.port2, {transfer: [c.port2]});"
       "q.onmessage = e => out = e.data + ' ' + (q !== c.port2) + ' ' + (q instanceof MessagePort);"
       "c.port1.postMessage('cloned')",
       "cloned true true"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(wait_for(p, code), want) << code;
}

TEST(MessagePorts, RefusedSends) {
  Page p;
  p.run("var c = new MessageChannel(), d = new MessageChannel();"
        "var tryPost = (f) => { try { f(); return 'sent' } catch (e) { return e.name + ': ' + e.message } };");
  const std::pair<std::string, std::string> cases[] = {
      {"tryPost(() => c.port1.postMessage(() => 1))", "DataCloneError: () => 1 could not be cloned."},
      {"tryPost(() => c.port1.postMessage(d.port1))",
       "DataCloneError: A MessagePort could not be cloned because it was not transferred."},
      {"tryPost(() => c.port1.postMessage(0, [c.port1]))", "DataCloneError: Port at index 0 contains the source port."},
      {"tryPost(() => c.port1.postMessage(0, [c.port2]))", "DataCloneError: Port at index 0 contains the target port."},
      {"tryPost(() => c.port1.postMessage(0, [d.port1, d.port1]))",
       "DataCloneError: MessagePort at index 1 is a duplicate of an earlier MessagePort."},
      {"tryPost(() => { const e = new MessageChannel(); c.port1.postMessage(0, [e.port1]);"
       " c.port1.postMessage(0, [e.port1]) })",
       "DataCloneError: Port at index 0 is already neutered."},
      {"tryPost(() => new MessagePort())", "TypeError: Illegal constructor"},
      // A refused send takes nothing away: the port still works.
      {"tryPost(() => c.port1.postMessage(() => 1, [d.port1])); tryPost(() => d.port1.postMessage('still'))", "sent"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(p.eval(code), want) << code;
}

TEST(MessagePorts, PortsCrossThreads) {
  Page p;
  const std::pair<std::string, std::string> cases[] = {
      // A port sent to a worker: the worker answers through it.
      {start("onmessage = e => { const q = e.ports[0]; q.onmessage = f => q.postMessage(f.data * 2) }") +
           "const c = new MessageChannel(); w.postMessage('port', [c.port2]);"
           "c.port1.onmessage = e => out = 'doubled ' + e.data; c.port1.postMessage(21)",
       "doubled 42"},
      // A worker makes a channel and sends the page one end.
      {start("const c = new MessageChannel(); c.port1.onmessage = e => c.port1.postMessage('worker got ' + e.data);"
             " postMessage({port: c.port2}, [c.port2])") +
           "w.onmessage = e => { const q = e.data.port; q.onmessage = f => out = f.data + ' ' + (e.ports[0] === q);"
           " q.postMessage('hi') }",
       "worker got hi true"},
      // Two workers talk through a channel the page made, without the page.
      {"const a = new Worker('" + data_worker("onmessage = e => { e.ports[0].postMessage('from a') }") + "');"
       "const b = new Worker('" + data_worker("onmessage = e => { const q = e.ports[0];"
                                              " q.onmessage = f => postMessage('b heard ' + f.data) }") + "');"
       "const c = new MessageChannel(); b.postMessage(0, [c.port2]); a.postMessage(0, [c.port1]);"
       "b.onmessage = e => out = e.data",
       "b heard from a"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(wait_for(p, code), want) << code;
}

TEST(MessagePorts, QueuedMessagesAreBounded) {
  Page p;
  p.engine->realm().message_queue_limit = 1 << 20;
  const std::string post_until_refused =
      "const chunk = 'x'.repeat(65536); let n = 0, refused = 'never';"
      "for (; n < 40; n++) { try { SEND(chunk) } catch (e) { refused = e.name + ' at ' + n + ': ' + e.message; break } }";
  auto with = [&](const std::string& send) {
    std::string code = post_until_refused;
    code.replace(code.find("SEND"), 4, send);
    return code;
  };
  // To a worker busy in a loop, which takes nothing.
  EXPECT_EQ(wait_for(p, start("for (;;) {}") + with("w.postMessage") + "; w.terminate(); out = refused"),
            "DataCloneError at 15: The messages waiting for this worker would hold more than 1048576 bytes.");
  // At a port nobody started; the refused message takes nothing away.
  EXPECT_EQ(wait_for(p, "const c = new MessageChannel();" + with("c.port1.postMessage") +
                            "; c.port2.onmessage = () => {}; out = refused"),
            "DataCloneError at 15: The messages waiting at this port would hold more than 1048576 bytes.");
  // From a worker to a page that does not pump meanwhile.
  p.run("var got = []; " + start(with("postMessage") + "; postMessage(refused)") +
        "w.onmessage = e => { got.push(e.data); if (typeof e.data === 'string' && e.data.length < 1000) out = e.data }");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(wait_for(p, ""), "DataCloneError at 15: The messages waiting for this worker's owner would hold more than "
                             "1048576 bytes.");
}

TEST(MessagePorts, ATornDownRealmClosesItsPorts) {
  size_t before = js::ports::count();
  {
    Page p;
    p.run("var keep = []; for (let i = 0; i < 10; i++) keep.push(new MessageChannel());");
    EXPECT_EQ(js::ports::count(), before + 20);
  }
  EXPECT_EQ(js::ports::count(), before);
}

TEST(Workers, PageTeardownStopsItsWorkers) {
  ASSERT_TRUE(no_worker_threads());
  auto page = std::make_unique<Page>();
  std::string busy = data_worker("postMessage('busy'); for (;;) {}");
  std::string idle = data_worker("onmessage = () => {}");
  EXPECT_EQ(wait_for(*page, "const a = new Worker('" + busy + "'); const b = new Worker('" + idle +
                                "'); a.onmessage = e => out = e.data"),
            "busy");
  auto started = std::chrono::steady_clock::now();
  page.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
  auto end = std::chrono::steady_clock::now() + 2s;
  while (js::worker::threads_running() > 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(js::worker::threads_running(), 0u);
}

// All workers of the browser draw on one WebAssembly budget: while a worker of
// one page holds 768 MiB, a worker of another page cannot make 512 MiB more,
// and it can once the first worker has ended.
TEST(Workers, WorkersShareOneWebAssemblyBudget) {
  ASSERT_TRUE(no_worker_threads());
  const std::string make = "onmessage = () => { try { self.held = new WebAssembly.Memory({initial: %}); "
                           "postMessage('holds ' + held.buffer.byteLength) } catch (e) { postMessage(e.constructor.name + "
                           "': ' + e.message) } }";
  auto worker = [&](std::string pages) {
    std::string code = make;
    code.replace(code.find('%'), 1, pages);
    return "var w = new Worker('" + data_worker(code) + "'); var ask = () => { out = '(pending)'; w.postMessage(0) };"
           "w.onmessage = e => out = e.data; ask();";
  };
  Page first, second;
  EXPECT_EQ(wait_for(first, worker("12288")), "holds 805306368");
  EXPECT_EQ(wait_for(second, worker("8192")),
            "RangeError: WebAssembly.Memory(): could not allocate memory (over the page's wasm memory budget)");
  first.run("w.terminate()");
  ASSERT_TRUE(threads_end(first, 10s));
  EXPECT_EQ(wait_for(second, "ask()"), "holds 536870912");
}

// A worker thread slow to stop, as one inside a long native call is: it
// hears the Terminate and only `delay` later does its thread end.
js::worker::WorkerHandle slow_to_stop(const std::shared_ptr<js::worker::Activity>& activity,
                                      std::chrono::milliseconds delay) {
  js::worker::WorkerHandle h{std::make_shared<js::worker::Inbox>(), std::make_shared<js::worker::DoneChannel>(),
                             std::make_shared<std::atomic<bool>>(false), activity,
                             std::make_shared<js::worker::QueueBytes>(1024), {}};
  auto thread = base::spawn_thread("slow-worker", 0, [inbox = h.inbox, done = h.done, delay] {
    for (;;) {
      auto message = inbox->recv();
      if (!message || std::holds_alternative<js::worker::to_worker::Terminate>(*message)) break;
    }
    std::this_thread::sleep_for(delay);
    inbox->close();
    done->close();
  });
  EXPECT_TRUE(thread.has_value());
  if (thread) h.thread = std::move(*thread);
  return h;
}

// Tables torn down together (a page's frames, every tab at exit) stop all
// their workers first and wait for them once: five tables whose workers each
// take 1.5 s to stop end in about 1.5 s, not 7.5 s in turn.
TEST(Workers, TablesTornDownTogetherWaitOnce) {
  auto activity = std::make_shared<js::worker::Activity>(0);
  std::vector<std::unique_ptr<js::worker::WorkerTable>> tables;
  std::vector<std::shared_ptr<js::worker::DoneChannel>> ends;
  for (int i = 0; i < 5; ++i) {
    tables.push_back(std::make_unique<js::worker::WorkerTable>(activity));
    js::worker::WorkerHandle h = slow_to_stop(activity, 1500ms);
    ends.push_back(h.done);
    tables.back()->table.emplace(1, std::move(h));
  }
  auto started = std::chrono::steady_clock::now();
  {
    js::worker::TeardownBatch together;
    for (auto& t : tables) t->terminate_all();
    // The waiting is the batch's: none of it happened yet.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  }
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 1s);
  EXPECT_LT(waited, 4s);
  // Every thread ended within the wait, so each was joined, not left running.
  for (auto& done : ends) EXPECT_TRUE(done->is_closed());
}

}  // namespace
