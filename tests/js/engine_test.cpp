#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <span>

#include "base/thread.h"
#include "js/exec.h"
#include "js/fake_host.h"
#include "js/natives_dom.h"
#include "js/worker_thread.h"

using js_test::Page;

TEST(ScriptEngine, EvalAnswersValuesAndExceptionText) {
  Page p;
  EXPECT_EQ(p.eval("1 + 2"), "3");
  EXPECT_EQ(p.eval("undefined"), "undefined");
  EXPECT_EQ(p.eval("'a' + 'b'"), "ab");
  EXPECT_EQ(p.eval("throw new TypeError('bad')").substr(0, 19), "Err: TypeError: bad");
  EXPECT_TRUE(p.log().empty());
}

TEST(ScriptEngine, ConsoleLinesReachTheRealmLog) {
  Page p;
  p.run("console.log('a', 'b'); console.log(['a']); console.warn('w'); console.error(new Map([[1, 2]]));"
        "console.log('%d items', '42.7'); console.log('%s and %s', 'x');"
        "console.group('g'); console.log('x'); console.count(); console.groupEnd();");
  std::vector<std::string> want = {"0 a b", "0 [\"a\"]", "2 w", "3 Map(1) {1 => 2}", "0 42 items",
                                   "0 x and %s", "0 g", "0   x", "0 default: 1"};
  EXPECT_EQ(p.log(), want);
}

// console is a namespace object: an empty prototype over the object
// prototype, and a to-string tag of its own that scripts may change.
TEST(ScriptEngine, ConsoleIsANamespaceObject) {
  Page p;
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"Object.prototype.toString.call(console)", "[object console]"},
      {"Object.getOwnPropertyNames(Object.getPrototypeOf(console)).length", "0"},
      {"Object.getPrototypeOf(Object.getPrototypeOf(console)) === Object.prototype", "true"},
      {"var d = Object.getOwnPropertyDescriptor(console, Symbol.toStringTag);"
       "[d.writable, d.enumerable, d.configurable].join()",
       "false,false,true"},
      {"typeof console.log + ' ' + Object.keys(console).includes('log')", "function true"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// Interface constants are read-only, enumerable and fixed properties of the
// interface object and of its prototype, so instances read them too.
TEST(ScriptEngine, InterfaceConstantsAreOnTheInterfaceAndItsPrototype) {
  Page p;
  p.run(R"(globalThis.constantFaults = (I, instance, names) => {
    const out = [];
    for (const n of names.split(' ')) {
      const targets = I.prototype ? [I, I.prototype] : [I];
      for (const t of targets) {
        const d = Object.getOwnPropertyDescriptor(t, n);
        const where = (t === I ? '' : 'prototype.') + n;
        if (!d) { out.push(where + ' missing'); continue; }
        if (d.writable || !d.enumerable || d.configurable) out.push(where + ' descriptor');
        if (d.value !== I[n]) out.push(where + ' value');
      }
      if (instance && instance[n] !== I[n]) out.push('instance.' + n);
    }
    return out.join();
  })");
  struct Case {
    const char* interface;
    const char* instance;
    const char* names;
  } cases[] = {
      {"Event", "new Event('x')", "NONE CAPTURING_PHASE AT_TARGET BUBBLING_PHASE"},
      {"KeyboardEvent", "new KeyboardEvent('k')", "DOM_KEY_LOCATION_STANDARD DOM_KEY_LOCATION_NUMPAD"},
      {"WheelEvent", "new WheelEvent('w')", "DOM_DELTA_PIXEL DOM_DELTA_PAGE"},
      {"Node", "document.createElement('div')", "ELEMENT_NODE TEXT_NODE DOCUMENT_POSITION_CONTAINED_BY"},
      {"DOMException", "new DOMException('m', 'SyntaxError')", "INDEX_SIZE_ERR SYNTAX_ERR DATA_CLONE_ERR"},
      {"Range", "document.createRange()", "START_TO_START END_TO_START"},
      {"NodeFilter", nullptr, "FILTER_ACCEPT FILTER_SKIP SHOW_ALL SHOW_ELEMENT SHOW_NOTATION"},
      {"XMLHttpRequest", "new XMLHttpRequest()", "UNSENT OPENED HEADERS_RECEIVED LOADING DONE"},
      {"FileReader", "new FileReader()", "EMPTY LOADING DONE"},
      {"CSSRule", nullptr, "STYLE_RULE MEDIA_RULE SUPPORTS_RULE"},
      {"HTMLMediaElement", "document.createElement('video')", "NETWORK_EMPTY HAVE_ENOUGH_DATA"},
      {"HTMLTrackElement", "document.createElement('track')", "NONE ERROR"},
      {"WebGLRenderingContext", nullptr, "DEPTH_BUFFER_BIT TRIANGLES BROWSER_DEFAULT_WEBGL"},
      {"WebGL2RenderingContext", nullptr, "DEPTH_BUFFER_BIT READ_BUFFER INVALID_INDEX"},
  };
  for (const Case& c : cases) {
    std::string expr = std::string("constantFaults(") + c.interface + ", " + (c.instance ? c.instance : "null") +
                       ", '" + c.names + "')";
    EXPECT_EQ(p.eval(expr), "") << c.interface;
  }
  EXPECT_EQ(p.eval("const e = new Event('x'); e.AT_TARGET = 7; Event.AT_TARGET = 7; e.AT_TARGET + Event.AT_TARGET"),
            "4");
  // A derived interface reads them through its parent.
  EXPECT_EQ(p.eval("CustomEvent.AT_TARGET + new CustomEvent('c').BUBBLING_PHASE"), "5");
}

TEST(ScriptEngine, UncaughtErrorsGoThroughTheErrorEvent) {
  Page plain, cancelled, throwing;
  plain.run("throw 42");
  EXPECT_EQ(plain.log(), std::vector<std::string>{"3 Uncaught 42\n    at https://example.test/page.html:1:1"});
  cancelled.run("addEventListener('error', e => e.preventDefault()); throw new TypeError('quiet')");
  EXPECT_TRUE(cancelled.log().empty());
  throwing.run("addEventListener('error', e => { throw new Error('listener') }); throw new Error('outer')");
  auto log = throwing.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].substr(0, 26), "3 Uncaught Error: listener");
  EXPECT_EQ(log[1].substr(0, 23), "3 Uncaught Error: outer");
}

TEST(ScriptEngine, UnhandledRejectionsAreReportedAfterTheScript) {
  Page p;
  p.run("Promise.reject(1)");
  p.run("const q = Promise.reject(2); q.catch(() => {})");
  p.run("addEventListener('unhandledrejection', e => { e.preventDefault(); console.log('seen', e.reason) });"
        "Promise.reject(3)");
  EXPECT_EQ(p.log(), (std::vector<std::string>{"3 Uncaught (in promise) 1", "0 seen 3"}));
}

TEST(ScriptEngine, QueueMicrotaskSurvivesAReplacedPromise) {
  Page p;
  p.run("window.Promise = function() {}; queueMicrotask(() => console.log('ran'))");
  EXPECT_EQ(p.eval("try { queueMicrotask(42) } catch (e) { e.message }"),
            "Failed to execute 'queueMicrotask': parameter 1 is not of type 'Function'.");
  EXPECT_EQ(p.log(), std::vector<std::string>{"0 ran"});
}

// Members listed at realm creation and made on first use (the CSS property
// accessors of style declarations, the event handler properties of windows,
// documents and elements): the global `made` gathers the names the layer
// makes. Listing, `in`, for...in and the layer's own enumerable pass make
// none; each use makes that member once, where it was listed, even after the
// page replaced the iterators the layer would have used.
TEST(ScriptEngine, MembersAreMadeWhenAPageFirstUsesThem) {
  Page p;
  JSContext* ctx = p.engine->realm().context;
  {
    js::Entered entered(p.engine->realm());
    js::Value hooks(ctx, JS_DupValue(ctx, p.engine->realm().hooks));
    js::Value make(ctx, JS_GetPropertyStr(ctx, hooks.get(), "firstUse"));
    const char* wrap = "(make => { globalThis.made = []; return (o, k) => { made.push(k); return make(o, k); }; })";
    js::Value wrapper(ctx, JS_Eval(ctx, wrap, std::strlen(wrap), "<test>", JS_EVAL_TYPE_GLOBAL));
    JSValueConst args[] = {make.get()};
    JS_SetPropertyStr(ctx, hooks.get(), "firstUse", JS_Call(ctx, wrapper.get(), JS_UNDEFINED, 1, args));
    // The enumerable pass over an interface leaves members made on first use unread.
    js::Value natives(ctx, JS_DupValue(ctx, p.engine->realm().natives));
    js::Value pass(ctx, JS_GetPropertyStr(ctx, natives.get(), "enumerateOwn"));
    js::Value proto(ctx, JS_Eval(ctx, "CSSStyleDeclaration.prototype", 29, "<test>", JS_EVAL_TYPE_GLOBAL));
    js::Value skip(ctx, JS_NewArray(ctx));
    JSValueConst pass_args[] = {proto.get(), skip.get()};
    js::Value passed(ctx, JS_Call(ctx, pass.get(), JS_UNDEFINED, 2, pass_args));
    EXPECT_FALSE(passed.is_exception());
  }
  p.run("var P = CSSStyleDeclaration.prototype, s = document.body.style;"
        "var names = Object.getOwnPropertyNames(P).join();");
  const std::pair<std::string_view, std::string_view> steps[] = {
      {"const n = Object.getOwnPropertyNames(P); [n.indexOf('background-color') < n.indexOf('color'),"
       " n.indexOf('-webkit-transform') < n.indexOf('webkitTransform'),"
       " n.indexOf('webkitTransform') < n.indexOf('WebkitTransform')].join()", "true,true,true"},
      {"'color' in s && Object.hasOwn(P, 'fontSize')", "true"},
      {"let k = 0; for (const x in s) if (x === 'color' || x === 'cssFloat') k++; k", "2"},
      {"made.join()", ""},
      {"s.color = 'red'; s.color + ' ' + s.getPropertyValue('color')", "red red"},
      {"s.backgroundColor = 'blue'; s['background-color']", "blue"},
      {"made.join()", "color,backgroundColor,background-color"},
      {"const d = Object.getOwnPropertyDescriptor(P, 'WebkitTransform');"
       "[typeof d.get, typeof d.set, d.enumerable, d.configurable, d.get === P.__lookupGetter__('WebkitTransform')]"
       ".join()", "function,function,true,true,true"},
      {"s.color; made.length + ' ' + (Object.getOwnPropertyNames(P).join() === names)", "4 true"},
      {"made.length = 0; const h = Object.getOwnPropertyNames(HTMLElement.prototype).join();"
       "('onclick' in document.body) + ' ' + Object.hasOwn(Window.prototype, 'onload') + ' ' + made.length",
       "true true 0"},
      {"document.body.onclick = () => 1; typeof document.body.onclick + ' ' + (onload === null)", "function true"},
      {"const div = document.createElement('div'); div.setAttribute('onmouseover', 'return 5');"
       "div.onmouseover()", "5"},
      {"Array.prototype[Symbol.iterator] = function* () {}; Set.prototype[Symbol.iterator] = function* () {};"
       "document.onkeydown = () => 2; document.onkeydown()", "2"},
      {"made.join()", "onclick,onload,onmouseover,onkeydown"},
      {"Object.getOwnPropertyNames(HTMLElement.prototype).join() === h", "true"},
  };
  for (const auto& [script, result] : steps) EXPECT_EQ(p.eval(std::string(script)), result) << script;
}

// A built-in module set up on first use (WebGL): its globals are listed at
// realm creation where the module exposes them; the first use of one, or a
// canvas asking for a WebGL context, sets the module up once, leaves deleted
// globals deleted and does not lean on the builtins the page replaced.
TEST(ScriptEngine, AModuleIsSetUpWhenAPageFirstUsesIt) {
  Page p;
  p.count_module_set_ups();
  p.run("var names = Object.getOwnPropertyNames(globalThis).join(), RealEvent = Event;");
  const std::pair<std::string_view, std::string_view> steps[] = {
      {"const n = Object.getOwnPropertyNames(globalThis);"
       "[n.indexOf('WebGLRenderingContext') < n.indexOf('WebGLObject'), 'WebGLBuffer' in globalThis,"
       " Object.hasOwn(globalThis, 'WebGLContextEvent'), setUps].join()", "true,true,true,0"},
      {"let e = 0; for (const x in globalThis) if (x.startsWith('WebGL')) e++; e + ' ' + setUps", "0 0"},
      {"delete globalThis.WebGLSync; delete globalThis.WebGLQuery; globalThis.WebGLQuery = 7;"
       "names = Object.getOwnPropertyNames(globalThis).join(); setUps", "0"},
      {"Object.entries = Object.assign = Object.getOwnPropertyDescriptors = Array.prototype.map = null;"
       "Array.prototype[Symbol.iterator] = function* () {}; globalThis.Event = function () {}; typeof WebGLBuffer",
       "function"},
      {"[setUps, 'WebGLSync' in globalThis, WebGLQuery, Object.getOwnPropertyNames(globalThis).join() === names]"
       ".join()", "1,false,7,true"},
      {"Object.getPrototypeOf(WebGLContextEvent.prototype) === RealEvent.prototype &&"
       " new WebGLContextEvent('x', {statusMessage: 5}).statusMessage", "5"},
      {"const d = Object.getOwnPropertyDescriptor(globalThis, 'WebGLRenderingContext');"
       "[d.writable, d.enumerable, d.configurable, typeof d.value, setUps].join()", "true,false,true,function,1"},
      {"const k = []; for (const x in WebGLRenderingContext.prototype) k.push(x);"
       "[k.includes('getError'), k.includes('COLOR_BUFFER_BIT'), k.includes('_val'),"
       " Object.keys(WebGLActiveInfo.prototype), WebGL2RenderingContext.TIMEOUT_IGNORED, String(WebGLBuffer).includes('[native code]')].join()",
       "true,true,false,name,size,type,-1,true"},
  };
  for (const auto& [script, result] : steps) EXPECT_EQ(p.eval(std::string(script)), result) << script;

  Page q;
  q.count_module_set_ups();
  EXPECT_EQ(q.eval("const c = document.createElement('canvas'); [c.getContext('2d') !== null,"
                   " c.getContext('webgl'), setUps, typeof document.createElement('canvas').getContext('webgl'), setUps]"
                   ".join()"),
            "true,,0,object,1");
  EXPECT_EQ(q.eval("WebGLShader.name + ' ' + setUps"), "WebGLShader 1");
}

TEST(ScriptEngine, HooksAreOutOfPageReach) {
  Page p;
  EXPECT_EQ(p.eval("typeof __larkspanHooks"), "undefined");
  EXPECT_EQ(p.eval("Object.getOwnPropertyNames(globalThis).some(n => /hook/i.test(n))"), "false");
  // Redefining the realm id global changes nothing the engine relies on.
  EXPECT_EQ(p.eval("__larkspanRealm"), "0");
  EXPECT_EQ(p.eval("__larkspanRealm = 5; __larkspanRealm"), "0");
  p.run("Object.defineProperty(globalThis, '__larkspanRealm', {value: 7}); Promise.reject('still tracked')");
  EXPECT_EQ(p.log(), std::vector<std::string>{"3 Uncaught (in promise) still tracked"});
}

TEST(ScriptEngine, IllegalConstructorsAndDomExceptions) {
  Page p;
  EXPECT_EQ(p.eval("try { new Window() } catch (e) { e.constructor.name + ': ' + e.message }"),
            "TypeError: Illegal constructor");
  EXPECT_EQ(p.eval("new DOMException('x', 'NotFoundError').code"), "8");
  EXPECT_EQ(p.eval("new DOMException('x', 'Other').code"), "0");
  EXPECT_EQ(p.eval("DOMException.URL_MISMATCH_ERR"), "21");
}

TEST(ScriptEngine, ScriptsBuildDocumentContent) {
  Page p;
  p.run("const d = document.createElement('DIV'); d.id = 'x'; d.textContent = 'hello';"
        "document.body.appendChild(d);");
  auto doc = p.document->borrow();
  auto x = doc->get_element_by_id("x");
  ASSERT_TRUE(x);
  EXPECT_EQ(doc->element(*x)->name, "div");
  EXPECT_EQ(doc->text_content(*x), "hello");
  EXPECT_TRUE(p.engine->realm().dirty);
}

// Every script element in the parsed tree counts as started when the realm
// is made, wherever it stands, also when the document made script elements
// the tree does not hold (a template's).
TEST(ScriptEngine, ScriptsOfTheParsedDocumentCountAsStarted) {
  const char* pages[] = {
      "<head><script>a()</script><script src=b.js></script></head><body><p>x</p>",
      "<body><p>x</p><div><div><script>last()</script></div></div>",
      "<script>first()</script><p>x</p><svg><script>svg()</script></svg><p>y</p><script>end()</script>",
      "<template><script>kept()</script></template><p>x</p><section><script>after()</script></section>",
      "<body><p>no scripts</p>",
  };
  for (const char* html : pages) {
    Page p(html);
    std::set<dom::NodeId> in_tree;
    {
      auto doc = p.document->borrow();
      for (auto n = doc->node(0).first_child; n; n = doc->next_in_tree_order(*n, 0)) {
        if (doc->node(*n).data.is_element_named("script")) in_tree.insert(*n);
      }
    }
    EXPECT_EQ(p.engine->realm().started_scripts, in_tree) << html;
    EXPECT_EQ(in_tree.empty(), std::string_view(html).find("<script") == std::string_view::npos) << html;
  }
}

TEST(ScriptEngine, TreeCyclesAreRefusedNatively) {
  Page p;
  EXPECT_EQ(p.eval("try { document.body.appendChild(document.documentElement); 'no' } catch (e) { e.name }"),
            "HierarchyRequestError");
}

TEST(ScriptEngine, StackLimitAboveTheCheckedRangeKeepsTheCheck) {
  js::ScriptLimits limits;
  limits.max_stack_size = 1ull << 40;
  Page p("<p>", "https://example.test/", limits);
  p.run("function f(n) { return f(n + 1) + 1 } f(0)");
  auto log = p.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("stack overflow"), std::string::npos) << log[0];
}

// Page scripts recurse deep in the window's budget: a plain recursion goes
// past 2,500 levels, a recursive flood fill of a 40 x 40 grid of seeded
// walls counts the cells a loop counts, and once the budget is used up the
// overflow error is caught by the script (or logged when it is not) and
// the page runs on as deep as before.
TEST(ScriptEngine, PageScriptsRecurseDeepAndRunOnAfterTheOverflow) {
  Page p;
  p.run("var deepest = () => { var d = 0; var f = () => { d++; f(); }; try { f(); } catch (e) { return d + ' ' + "
        "e.message; } };"
        "var fill = seed => { var s = seed, w = 40, g = [], n = 0;"
        "  for (var i = 0; i < w * w; i++) { s = (s * 1103515245 + 12345) % 2147483648; g.push(s % 10 === 0 ? 1 : 0); }"
        "  var want = g.filter(c => !c).length, at = g.indexOf(0);"
        "  function go(i) { if (i < 0 || i >= w * w || g[i]) return 0; g[i] = 2;"
        "    return 1 + go(i % w ? i - 1 : -1) + go((i + 1) % w ? i + 1 : -1) + go(i - w) + go(i + w); }"
        "  var seen = go(at), st = [at], loop = 0; g = g.map(c => c === 2 ? 0 : c);"
        "  while (st.length) { var i = st.pop(); if (i < 0 || i >= w * w || g[i]) continue; g[i] = 2; loop++;"
        "    st.push(i % w ? i - 1 : -1, (i + 1) % w ? i + 1 : -1, i - w, i + w); }"
        "  return seen === loop && loop > 1000 ? 'same' : seen + ' ' + loop + ' of ' + want; };");
  const std::string first = p.eval("deepest()");
  EXPECT_GE(std::atoi(first.c_str()), 2500) << first;
  EXPECT_NE(first.find("stack overflow"), std::string::npos) << first;
  for (int seed : {1, 7, 42, 99}) EXPECT_EQ(p.eval("fill(" + std::to_string(seed) + ")"), "same") << seed;
  p.run("(function f() { f(); })()");
  auto log = p.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("stack overflow"), std::string::npos) << log[0];
  EXPECT_EQ(p.eval("deepest()"), first);
  EXPECT_EQ(p.eval("[3, 1, 2].sort().join()"), "1,2,3");
}

// An argument list of apply or spread gets the stack its thread has left,
// at most the checked range, whatever the recursion budget: on a thread of
// the window's stack with its budget, and on one of a worker's, 120,000 and
// 500,000 values reach the callee in full; ten million are a RangeError.
TEST(ScriptEngine, ArgumentListsGetTheStackTheirThreadHasLeft) {
  const char* cases[][2] = {
      {"var a = Array.from({length: 120000}, (_, i) => 65 + i % 26); a[7] = 120001;"
       "[String.fromCharCode.apply(null, a).length, Math.max(...a)].join(' ')",
       "120000 120001"},
      {"var a = Array.from({length: 500000}, (_, i) => 65 + i % 26); a[7] = 500001;"
       "[String.fromCharCode.apply(null, a).length, Math.max(...a), ((...r) => r.length)(...a)].join(' ')",
       "500000 500001 500000"},
      {"try { (function () {})(...new Array(1e7)); 'no error' } catch (e) { e.name + ': ' + e.message }",
       "RangeError: Maximum call stack size exceeded"},
  };
  struct Thread {
    const char* name;
    size_t stack;
    uint64_t budget;
  } threads[] = {
      {"window", size_t(256) << 20, js::ScriptLimits{}.max_stack_size},
      {"worker", js::worker::kThreadStack, js::worker::kEngineStack},
  };
  for (const Thread& t : threads) {
    std::vector<std::string> got;
    auto thread = base::spawn_thread(t.name, t.stack, [&] {
      js::ScriptLimits limits;
      limits.max_stack_size = t.budget;
      Page p("<p>", "https://example.test/", limits);
      for (auto& c : cases) got.push_back(p.eval(c[0]));
    });
    ASSERT_TRUE(thread) << thread.error();
    thread->join();
    ASSERT_EQ(got.size(), std::size(cases)) << t.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i][1]) << t.name << ": " << cases[i][0];
  }
}

// Page code may replace built-ins the script layer uses; the layer goes on
// working and runs none of the replacements. Each case replaces one built-in
// with a counting wrapper (or plants a field on Object.prototype), then runs
// ordinary page work: element lookup, tree changes, listeners, handlers,
// timers with arguments, animation frames, selectors and class lists.
TEST(ScriptEngine, BuiltInLayerIgnoresBuiltInsThePageReplaced) {
  auto counting = [](std::string target) {
    return "const orig = " + target + "; " + target +
           " = function (...a) { n++; return Reflect.apply(orig, this, a) };";
  };
  struct Case {
    std::string name, setup;
  } cases[] = {
      {"call", counting("Function.prototype.call")},
      {"apply", counting("Function.prototype.apply")},
      {"Map get", counting("Map.prototype.get")},
      {"Map set", counting("Map.prototype.set")},
      {"Set has", counting("Set.prototype.has")},
      {"Set add", counting("Set.prototype.add")},
      {"WeakMap get", counting("WeakMap.prototype.get")},
      {"hasOwnProperty", counting("Object.prototype.hasOwnProperty")},
      {"defineProperty", counting("Object.defineProperty")},
      {"descriptor get", "Object.prototype.get = function () { n++; return 1 };"},
      {"descriptor set", "Object.prototype.set = function () { n++ };"},
      {"descriptor value", "Object.prototype.value = 7;"},
  };
  const std::string work =
      "const d = document.createElement('div'); d.id = 'x'; document.body.appendChild(d);"
      "document.getElementById('x').addEventListener('click', function (e) { log.push('listener ' + e.type) });"
      "d.dispatchEvent(new Event('click'));"
      "const b = document.createElement('button'); document.body.appendChild(b);"
      "b.onclick = function () { log.push('handler') }; b.click();"
      "setTimeout(function (a, b) { log.push('timer ' + a + b) }, 0, 'x', 'y');"
      "requestAnimationFrame(function () { log.push('frame') });"
      "d.classList.add('c'); log.push('found ' + document.querySelector('.c').id);"
      "d.setAttribute('title', 't'); log.push('title ' + d.title);"
      "new Response(new ReadableStream({ start(c) { c.enqueue(new TextEncoder().encode('body')); c.close() } }))"
      "  .text().then(function (t) { log.push(t) });"
      "new Blob(['blob']).stream().getReader().read().then(function (r) { log.push(r.value.length) });"
      "ReadableStream.from(['from']).getReader().read().then(function (r) { log.push(r.value) });";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    p.run("var n = 0, log = []; { " + c.setup + " }");
    p.run(work);
    p.engine->pump(true);
    EXPECT_EQ(p.eval("log.join()"),
              "listener click,handler,found x,title t,body,4,from,timer xy,frame");
    EXPECT_EQ(p.eval("n"), "0") << "calls of the page's replacement";
    EXPECT_EQ(p.log(), std::vector<std::string>{});
  }
}

TEST(ScriptEngine, RunawayLoopIsStoppedWithTheRunawayLine) {
  js::ScriptLimits limits;
  limits.script_time_limit = std::chrono::milliseconds(200);
  Page p("<p>", "https://example.test/", limits);
  p.run("function spin() { for (;;) {} }\nspin()");
  auto log = p.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].substr(0, 70), "3 Script stopped: it ran longer than 0.2 s (runaway script protection)");
  EXPECT_NE(log[0].find("\n  at spin"), std::string::npos) << log[0];
  EXPECT_EQ(p.eval("1 + 1"), "2");
}

// Built-ins that walk an object up to a length the script gives (2^53 - 1
// at most) over holes, which cost no memory, stop at the time limit as a
// loop in script does; before, each froze the thread for hours.
TEST(ScriptEngine, LongBuiltInWalksStopAtTheTimeLimit) {
  const char* walks[] = {
      "Array.prototype.indexOf.call({ length: 2 ** 53 - 1 }, 1)",
      "Array.prototype.lastIndexOf.call({ length: 2 ** 53 - 1 }, 1)",
      "Array.prototype.includes.call({ length: 2 ** 53 - 1 }, 1)",
      "new Array(2 ** 32 - 1).join('')",
      "Array.prototype.reverse.call({ length: 2 ** 53 - 1 })",
      "Array.prototype.copyWithin.call({ length: 2 ** 53 - 1 }, 1)",
      "Array.prototype.unshift.call({ length: 2 ** 53 - 2 }, 1)",
      "Array.prototype.every.call({ length: 2 ** 53 - 1 }, () => false)",
      "Array.prototype.reduce.call({ length: 2 ** 53 - 1, 0: 1 }, a => a)",
      "Array.prototype.sort.call({ length: 2 ** 53 - 1 })",
      "Array.prototype.flat.call({ length: 2 ** 53 - 1 })",
      "[].concat({ length: 2 ** 53 - 2, [Symbol.isConcatSpreadable]: true })",
      "Array.prototype.values.call({ length: 2 ** 53 - 1 }).drop(2 ** 53 - 3).next()",
  };
  js::ScriptLimits limits;
  limits.script_time_limit = std::chrono::milliseconds(100);
  for (const char* walk : walks) {
    SCOPED_TRACE(walk);
    // A page whose scripts are stopped three times is ended: one page each.
    Page p("<p>", "https://example.test/", limits);
    p.run(std::string("try { ") + walk + " } finally { globalThis.reached = true }");
    auto log = p.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].substr(0, 70), "3 Script stopped: it ran longer than 0.1 s (runaway script protection)");
    EXPECT_EQ(p.eval("globalThis.reached"), "undefined") << "the stop is not catchable";
    EXPECT_EQ(p.eval("[1, 2, 3].join('')"), "123");
  }
}

TEST(ScriptEngine, LocalStorageIsLoadedAndSavedWithTheRealm) {
  auto dir = std::filesystem::temp_directory_path() / ("larkspan-js-storage-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    auto host = std::make_shared<js_test::FakeHost>();
    auto doc = base::make_rc<base::Cell<dom::Document>>(html::parse_document("<p>"));
    auto engine = js::ScriptEngine::create(doc, *net::Url::parse("https://a.test:8443/x"), host, dir, {});
    ASSERT_TRUE(engine) << engine.error();
    (*engine)->realm().local_storage->set("k", "v");
    (*engine)->pump(false);
    EXPECT_FALSE((*engine)->realm().local_storage->dirty());
  }
  auto host = std::make_shared<js_test::FakeHost>();
  auto doc = base::make_rc<base::Cell<dom::Document>>(html::parse_document("<p>"));
  auto engine = js::ScriptEngine::create(doc, *net::Url::parse("https://a.test:8443/y"), host, dir, {});
  ASSERT_TRUE(engine);
  ASSERT_TRUE((*engine)->realm().local_storage->get("k"));
  EXPECT_EQ(*(*engine)->realm().local_storage->get("k"), "v");
  EXPECT_TRUE(std::filesystem::exists(dir / "localstorage-https_a.test_8443.txt"));
  std::filesystem::remove_all(dir);
}

namespace js {
std::span<const uint8_t> builtin_bytecode(std::string_view file);
}

TEST(ScriptEngine, BuiltInModulesComeCompiledAndTracesStillNameThem) {
  for (const char* name : {"prelude.js", "streams.js", "media.js", "features.js", "webgl.js", "worker.js", "idb.js",
                           "wasm.js", "crypto.js"}) {
    EXPECT_FALSE(js::builtin_bytecode(name).empty()) << name;
  }
  EXPECT_TRUE(js::builtin_bytecode("missing.js").empty());
  Page p;
  // Page stacks leave the browser's own frames out, as built-in functions'.
  std::string stack = p.eval("try { new Event() } catch (e) { e.stack }");
  EXPECT_EQ(stack.find("larkspan:"), std::string::npos) << stack;
  EXPECT_TRUE(std::regex_search(stack, std::regex(R"(\n\s*at eval:1:7$)"))) << stack;
  // The bytecode keeps the module's file name and line table, but not the text of its functions.
  JS_SetHiddenScriptPrefix(JS_GetRuntime(p.engine->realm().context), nullptr);
  stack = p.eval("try { new Event() } catch (e) { e.stack }");
  EXPECT_TRUE(std::regex_search(stack, std::regex(R"(\n\s*at new Event \(larkspan:prelude\.js:\d+:\d+\))"))) << stack;
  EXPECT_EQ(p.eval("String(setTimeout)"), "function setTimeout() {\n    [native code]\n}");
}

// The browser's own functions print as native code, as script libraries
// expect before they use a DOM method (a selector engine that finds source
// text takes querySelectorAll for a page's replacement and matches every
// selector in script); functions of the page keep their text.
TEST(ScriptEngine, BuiltInFunctionsPrintAsNativeCode) {
  Page p;
  p.run("var looksNative = f => /^[^{]+\\{\\s*\\[native \\w/.test(Function.prototype.toString.call(f));"
        "function pageOwn(a) { return a + 1; }");
  const char* builtins[] = {
      "document.querySelectorAll",
      "document.getElementsByClassName",
      "document.documentElement.matches",
      "document.documentElement.compareDocumentPosition",
      "document.documentElement.contains",
      "Object.getOwnPropertyDescriptor(Node.prototype, 'firstChild').get",
      "Event",
      "EventTarget.prototype.addEventListener",
      "setTimeout",
      "Array.prototype.push",
  };
  for (const char* f : builtins) EXPECT_EQ(p.eval(std::string("looksNative(") + f + ")"), "true") << f;
  EXPECT_EQ(p.eval("String(pageOwn)"), "function pageOwn(a) { return a + 1; }");
  EXPECT_EQ(p.eval("looksNative(pageOwn) || looksNative(() => 1) || looksNative(class K {})"), "false");
  // Interfaces still list their members for for...in; the engine's own classes do not.
  EXPECT_EQ(p.eval("Object.keys(Node.prototype).includes('appendChild') && Object.keys(Event).includes('AT_TARGET')"),
            "true");
  EXPECT_EQ(p.eval("Object.keys(Array.prototype).length"), "0");
}

// A function with many variables finds the references its closures share
// through a table: closures over one variable see each other's writes, a
// loop's closures keep their own iteration's binding, mapped arguments alias
// their parameters, and every reference outlives the call that made it.
TEST(ScriptEngine, ClosuresOfAFunctionWithManyVariablesShareTheirVariables) {
  std::string params, locals;
  for (int i = 0; i < 80; ++i) {
    params += (i ? ", a" : "a") + std::to_string(i);
    locals += "var v" + std::to_string(i) + " = " + std::to_string(i) + ";";
  }
  Page p;
  p.run("function many(" + params + ") {" + locals +
        "  const fs = [];"
        "  for (let i = 0; i < 3; i++) { let k = i * 10; fs.push(() => k + v79); }"
        "  for (let j = 0; j < 2; j++) { const g = () => j; fs.push(g); }"
        "  const bump = () => ++v5, read = () => v5, readA = () => a70;"
        "  arguments[70] = 'moved';"
        "  const late = eval('() => v60 + a1');"
        "  return { fs, bump, read, readA, late, setA: x => { a1 = x; } };"
        "}"
        "var m = many(...Array.from({length: 80}, (_, i) => 'p' + i));");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"m.fs.map(f => f()).join()", "79,89,99,0,1"},
      {"m.bump(), m.bump(), m.read()", "7"},
      {"m.readA()", "moved"},
      {"m.late()", "60p1"},
      {"m.setA('q'), m.late()", "60q"},
      {"(function* g() { var x = 1; const f = () => x; yield f; x = 2; yield f; })().next().value()", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// Set-up puts garbage collection off while it builds the realm; once built,
// a realm whose memory limit is tight collects its cyclic garbage on the usual
// schedule again, long before the limit: cycles that die at once, and cycles
// that a window keeps alive through collections of the new objects before it
// lets them go (about 60 MiB of them in all), which only a full collection
// finds.
TEST(ScriptEngine, ATightlyLimitedRealmCollectsCyclesOnceBuilt) {
  struct Case {
    const char* name;
    const char* script;
    const char* want;
  } cases[] = {
      {"cycles that die at once",
       "let n = 0; for (let i = 0; i < 400000; i++) { const o = { i }; o.self = o; n += o.self.i % 2 } n", "200000"},
      {"cycles that outlive collections first",
       "let n = 0; const ring = new Array(10000);"
       "for (let i = 0; i < 400000; i++) { const o = { i, pad: [i, i, i, i] }; o.self = o;"
       "  const k = i % ring.length; if (ring[k]) n += ring[k].self.i % 2; ring[k] = o; } n",
       "195000"},
  };
  for (const Case& c : cases) {
    js::ScriptLimits limits;
    limits.memory_limit = uint64_t(24) << 20;
    Page p("<!doctype html><body></body>", "https://example.test/page.html", limits);
    EXPECT_EQ(p.eval(c.script), c.want) << c.name;
  }
}

// Once a realm is built its built-in layer is kept out of the collections
// the engine starts, and the first of them waits for 4 MiB more of heap
// (the page's first scripts, mostly what stays alive), or for a quarter of
// the room the memory limit leaves when that is less, and never for less
// than half the heap; a put-off of the realm's own (a sweep of dropped
// nodes) makes it due no sooner than it was, during it and after it.
TEST(ScriptEngine, TheFirstCollectionWaitsForThePagesFirstScripts) {
  constexpr size_t kMiB = size_t(1) << 20;
  const uint64_t limits_mib[] = {512, 24, 12, 6};
  for (uint64_t mib : limits_mib) {
    js::ScriptLimits limits;
    limits.memory_limit = mib << 20;
    Page p("<!doctype html><body></body>", "https://example.test/page.html", limits);
    JSRuntime* rt = JS_GetRuntime(p.engine->realm().context);
    JSMemoryUsage u;
    JS_ComputeMemoryUsage(rt, &u);
    const size_t size = u.malloc_size, due = JS_GetGCThreshold(rt);
    const size_t room = (limits.memory_limit - size) / 4;
    const size_t want = std::max(size / 2, std::min(room, 4 * kMiB));
    // What the engine allocated after its set-up ended counts in the size.
    EXPECT_LE(due, size + want) << mib << " MiB";
    EXPECT_GE(due + 64 * 1024, size + want) << mib << " MiB";
    {
      js::CollectionPutOff put_off(p.engine->realm(), /*keep=*/false);
      const size_t during = JS_GetGCThreshold(rt);
      EXPECT_GE(during, due) << mib << " MiB";
      EXPECT_GE(during, size + std::min(room, 32 * kMiB)) << mib << " MiB";
    }
    EXPECT_EQ(JS_GetGCThreshold(rt), due) << mib << " MiB";
  }
}

namespace {

// An allocator that counts the blocks the engine holds.
struct BlockCount {
  long blocks = 0;
};
void* counted_malloc(JSMallocState* s, size_t size) {
  void* p = std::malloc(size);
  if (p) ++static_cast<BlockCount*>(s->opaque)->blocks;
  return p;
}
void counted_free(JSMallocState* s, void* p) {
  if (p) --static_cast<BlockCount*>(s->opaque)->blocks;
  std::free(p);
}
void* counted_realloc(JSMallocState* s, void* p, size_t size) {
  if (!p) return size ? counted_malloc(s, size) : nullptr;
  if (size == 0) {
    counted_free(s, p);
    return nullptr;
  }
  return std::realloc(p, size);
}
size_t counted_usable_size(const void* p) { return p ? malloc_usable_size(const_cast<void*>(p)) : 0; }

}  // namespace

// Freeing a runtime gives back every block it took, atoms included, whatever
// its functions and objects named (variables, closures, properties, private
// names) and whatever symbols weak collections and references still held,
// property names among them.
TEST(ScriptEngine, AFreedRuntimeGivesBackEveryBlock) {
  static const JSMallocFunctions kCounted = {counted_malloc, counted_free, counted_realloc, counted_usable_size};
  const char* scripts[] = {
      "function f(a, b) { let c = a + b; return () => c + a; } globalThis.g = f(1, 2); g();",
      "class P { #secret = 1; static #count = 0; get s() { return this.#secret; } bump() { return ++P.#count; } }"
      "globalThis.p = new P(); p.bump(); p.s;",
      "const keys = []; const wm = new WeakMap(); for (let i = 0; i < 50; i++) { const k = Symbol('k' + i);"
      "keys.push(k); wm.set(k, { i }); } globalThis.ref = new WeakRef(keys[3]); globalThis.wm = wm;"
      "globalThis.reg = new FinalizationRegistry(() => {}); reg.register({}, 'gone');",
      "globalThis.cycle = {}; cycle.self = cycle; cycle['name' + 42] = function named() { return cycle; };",
      "const s = Symbol('key'), t = Symbol.for('shared'); const o = { [s]: 1, [t]: 2, plain: 3 };"
      "const wm = new WeakMap([[s, o]]); globalThis.held = [o, wm, new WeakRef(s)]; delete o.plain;",
      // A function with enough variables to be compiled with a name index.
      "function many() { var v0 = 0, v1 = 1, v2 = 2, v3 = 3, v4 = 4, v5 = 5, v6 = 6, v7 = 7, v8 = 8, v9 = 9, "
      "v10 = 10, v11 = 11, v12 = 12, v13 = 13, v14 = 14, v15 = 15, v16 = 16, v17 = 17, v18 = 18, v19 = 19, "
      "v20 = 20, v21 = 21, v22 = 22, v23 = 23, v24 = 24, v25 = 25, v26 = 26, v27 = 27, v28 = 28, v29 = 29, "
      "v30 = 30, v31 = 31, v32 = 32, v33 = 33, v34 = 34, v35 = 35, v36 = 36, v37 = 37, v38 = 38, v39 = 39; return v0 + v39; } many();",
      // Objects held weakly, from before and after them in the heap's order.
      "globalThis.early = new WeakRef(globalThis.a = { n: 1 }); a.self = a; globalThis.b = { n: 2 };"
      "globalThis.late = new WeakRef(b); globalThis.reg = new FinalizationRegistry(() => {});"
      "reg.register(a, 'a'); reg.register(b, 'b', b); globalThis.wm = new WeakMap([[a, b], [b, a]]);",
  };
  for (const char* script : scripts) {
    BlockCount count;
    JSRuntime* rt = JS_NewRuntime2(&kCounted, &count);
    ASSERT_NE(rt, nullptr);
    JSContext* ctx = JS_NewContext(rt);
    JSValue r = JS_Eval(ctx, script, std::strlen(script), "<test>", JS_EVAL_TYPE_GLOBAL);
    EXPECT_FALSE(JS_IsException(r)) << script;
    JS_FreeValue(ctx, r);
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
    EXPECT_EQ(count.blocks, 0) << script;
  }
}

// Sorting an array that is already in order, or in strictly reverse order,
// asks the comparison once per neighbouring pair; every other array sorts as
// before, equal keys keep their order, and a comparison that throws leaves
// the array as it was.
TEST(ScriptEngine, SortSettlesOrderedArraysWithOneComparisonPerPair) {
  Page p;
  p.run(R"(globalThis.sorted = (a, cmp) => {
    let calls = 0;
    const out = a.sort((x, y) => { calls++; return cmp(x, y); });
    return out.map(v => typeof v === 'object' && v ? v.k + v.t : String(v)).join(' ') + ' | ' + calls;
  };
  globalThis.byNum = (x, y) => x - y;
  globalThis.byKey = (x, y) => x.k - y.k;
  globalThis.range = (n, f) => Array.from({ length: n }, (_, i) => f(i));)");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"sorted([1, 2, 3, 4, 5, 6, 7, 8], byNum)", "1 2 3 4 5 6 7 8 | 7"},
      {"sorted([8, 7, 6, 5, 4, 3, 2, 1], byNum)", "1 2 3 4 5 6 7 8 | 7"},
      {"sorted(range(200, i => i), byNum).endsWith('198 199 | 199')", "true"},
      {"sorted(range(200, i => 200 - i), byNum).endsWith('199 200 | 199')", "true"},
      // Equal neighbours are in order; reversing them would not be.
      {"sorted([{k: 1, t: 'a'}, {k: 1, t: 'b'}, {k: 2, t: 'a'}, {k: 2, t: 'b'}, {k: 3, t: 'a'}], byKey)",
       "1a 1b 2a 2b 3a | 4"},
      {"sorted([{k: 3, t: 'a'}, {k: 2, t: 'a'}, {k: 2, t: 'b'}, {k: 1, t: 'a'}], byKey).split(' | ')[0]",
       "1a 2a 2b 3a"},
      {"sorted([{k: 2, t: 'a'}, {k: 1, t: 'a'}, {k: 2, t: 'b'}, {k: 1, t: 'b'}], byKey).split(' | ')[0]",
       "1a 1b 2a 2b"},
      {"sorted([3, 1, 2, 5, 4], byNum).split(' | ')[0]", "1 2 3 4 5"},
      {"sorted([1, 2, 3, 5, 4], byNum).split(' | ')[0]", "1 2 3 4 5"},
      {"sorted([5, 4, 3, 1, 2], byNum).split(' | ')[0]", "1 2 3 4 5"},
      {"var a = [2, undefined, 1, , 3]; a.sort(byNum);"
       "[a.length, 3 in a, String(a[3]), 4 in a, a.slice(0, 3).join()].join(' ')",
       "5 true undefined false 1,2,3"},
      {"[1, 2, 3].sort().join() + ' ' + ['c', 'b', 'a'].sort().join() + ' ' + [10, 9, 1].sort().join()",
       "1,2,3 a,b,c 1,10,9"},
      {"var a = [1, 2, 3, 4]; var n = 0;"
       "try { a.sort((x, y) => { if (++n === 2) throw new Error('stop'); return x - y; }); } catch (e) {}"
       "a.join() + ' ' + n",
       "1,2,3,4 2"},
      {"var a = [4, 3, 2, 1]; var n = 0;"
       "try { a.sort((x, y) => { if (++n === 3) throw new Error('stop'); return x - y; }); } catch (e) {}"
       "a.join() + ' ' + n",
       "4,3,2,1 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
  // Random arrays agree with a plain insertion sort.
  EXPECT_EQ(p.eval("var seed = 7; var rnd = () => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * 50);"
                   "var bad = 0; for (var r = 0; r < 40; r++) { var a = range(r, rnd);"
                   "var want = a.slice(); for (var i = 1; i < want.length; i++) {"
                   "for (var j = i; j > 0 && want[j - 1] > want[j]; j--) [want[j - 1], want[j]] = [want[j], want[j - 1]]; }"
                   "if (a.sort(byNum).join() !== want.join()) bad++; } bad"),
            "0");
}

// Sorts with a comparator over seeded arrays of every length to 300 and a
// few long ones: records with few distinct keys, the same objects and
// strings many times over, numbers with undefined and holes, against a
// stable insertion sort written in script; a comparator answering at
// random must still leave a permutation, and one that throws at a seeded
// call must leave the array as it was.
TEST(ScriptEngine, SortWithAComparatorIsStableAndKeepsEveryValue) {
  Page p;
  EXPECT_EQ(p.eval(R"(
    let seed = 11;
    const rnd = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
    const stable = (a, cmp) => {
      const out = [];
      for (const v of a) {
        let j = out.length;
        while (j > 0 && cmp(out[j - 1], v) > 0) j--;
        out.splice(j, 0, v);
      }
      return out;
    };
    const shared = Array.from({ length: 5 }, (_, i) => ({ k: i % 3, t: 'shared' + i }));
    const words = ['a', 'b', 'node', 'Node', '\u00e9t\u00e9', ''];
    const makers = [
      n => Array.from({ length: n }, (_, i) => ({ k: rnd(4), t: i })),
      n => Array.from({ length: n }, () => shared[rnd(shared.length)]),
      n => Array.from({ length: n }, () => words[rnd(words.length)] + (rnd(3) ? '' : rnd(5))),
      n => Array.from({ length: n }, () => rnd(9) - 4 + (rnd(4) ? 0 : 0.5)),
    ];
    const comparators = [(x, y) => x.k - y.k, (x, y) => x.k - y.k, (x, y) => x < y ? -1 : x > y ? 1 : 0, (x, y) => y - x];
    const show = a => a.map(v => typeof v === 'object' ? v.k + ':' + v.t : String(v)).join();
    const bad = [];
    const lengths = Array.from({ length: 301 }, (_, i) => i).concat([1000, 4097, 20000]);
    for (const n of lengths) {
      const m = rnd(makers.length), a = makers[m](n), cmp = comparators[m];
      const want = n > 1000 ? null : show(stable(a, cmp)), got = a.slice().sort(cmp);
      if (want !== null ? show(got) !== want : got.some((v, i) => i > 0 && cmp(got[i - 1], v) > 0))
        bad.push('order ' + m + ' ' + n);
      const key = x => typeof x === 'object' ? x.t : String(x);
      const kept = a.slice().sort(() => rnd(3) - 1).map(key).sort().join();
      if (kept !== a.map(key).sort().join()) bad.push('kept ' + m + ' ' + n);
      const before = show(a), stop = rnd(4 * n + 1);
      let calls = 0;
      try { a.sort((x, y) => { if (++calls === stop) throw 'stop'; return cmp(x, y); }); } catch (e) {}
      if (calls >= stop && show(a) !== before) bad.push('throw ' + m + ' ' + n);
    }
    bad.slice(0, 5).join('; ')
  )"),
            "");
}

// A regular expression's flags string follows its flag properties whoever
// defines them: the engine's own getters, replacements on the prototype, an
// own property, a subclass, or any object the getter is called on.
TEST(ScriptEngine, RegExpFlagsFollowTheFlagProperties) {
  Page p;
  p.run(R"(globalThis.withGetter = (name, get, f) => {
    const d = Object.getOwnPropertyDescriptor(RegExp.prototype, name);
    Object.defineProperty(RegExp.prototype, name, { get, configurable: true });
    try { return f(); } finally { Object.defineProperty(RegExp.prototype, name, d); }
  };
  globalThis.flagsOf = Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags').get;
  globalThis.getterOf = name => Object.getOwnPropertyDescriptor(RegExp.prototype, name).get;)");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"/a/dgimsuy.flags + ' ' + /a/.flags.length + ' ' + new RegExp('a', 'ig').flags", "dgimsuy 0 gi"},
      {"withGetter('global', () => true, () => /a/.flags)", "g"},
      {"withGetter('multiline', () => 0, () => /a/gm.flags)", "g"},
      {"withGetter('sticky', getterOf('global'), () => /a/g.flags)", "gy"},
      {"withGetter('global', getterOf('sticky'), () => /a/g.flags + ' ' + /a/y.flags)", " gy"},
      {"withGetter('dotAll', () => { throw new Error('read'); }, () => { try { return /a/.flags; }"
       " catch (e) { return e.message; } })",
       "read"},
      {"var r = /a/i; Object.defineProperty(r, 'sticky', { value: true }); r.flags", "iy"},
      {"var r = /a/i; r.extra = 1; r.flags", "i"},
      {"class Loud extends RegExp { get ignoreCase() { return true; } } new Loud('a', 'g').flags", "gi"},
      {"flagsOf.call({ global: 1, unicode: 'yes', hasIndices: true })", "dgu"},
      {"RegExp.prototype.flags", ""},
      {"var r = /a/g; Object.setPrototypeOf(r, { global: false, sticky: true }); flagsOf.call(r)", "y"},
      {"'aXbx'.replace(/x/gi, '-') + ' ' + 'a-b-c'.split(/-/y).length + ' ' + 'xAx'.replace(/a/i, '$&$&')",
       "a-b- 3 xAAx"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}
