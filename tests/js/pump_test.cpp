#include <gtest/gtest.h>

#include <thread>

#include "js/exec.h"
#include "js/fake_host.h"

using js_test::Page;
using namespace std::chrono_literals;

TEST(Timers, DelaysThatAreNotPositiveRunAtTheFirstPump) {
  Page p;
  p.run("setTimeout(() => console.log('neg'), -5); setTimeout(() => console.log('abc'), 'abc');"
        "setTimeout(() => console.log('nan'), NaN); setTimeout(() => console.log('later'), 60000)");
  p.engine->pump(false);
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 neg", "0 abc", "0 nan"}));
}

TEST(Timers, InfiniteHugeAndNaNDelaysNeverOverflowTheWait) {
  Page p;
  p.run("setTimeout(() => console.log('ran'), Infinity)");
  // An infinite delay is clamped to the longest kept one: far off, never overflowing.
  auto due = p.engine->next_timer_due();
  ASSERT_TRUE(due);
  EXPECT_GE(*due, std::chrono::nanoseconds(23h));
  EXPECT_LE(*due, std::chrono::nanoseconds(24h));
  p.engine->pump(false);
  EXPECT_TRUE(p.log().empty());
  Page q;
  q.run("setTimeout(() => {}, 1e300)");
  ASSERT_TRUE(q.engine->next_timer_due());
  EXPECT_LE(*q.engine->next_timer_due(), std::chrono::nanoseconds(24h));
  Page none;
  EXPECT_FALSE(none.engine->next_timer_due());
}

TEST(Timers, IntervalsRunOncePerPumpAndNewTimersWait) {
  Page p;
  p.run("let n = 0; const iv = setInterval(() => { n++; setTimeout(() => console.log('inner'), 0) }, 0)");
  p.engine->pump(false);
  EXPECT_EQ(p.eval("n"), "1");
  EXPECT_TRUE(p.log().empty());
  std::this_thread::sleep_for(2ms);
  p.engine->pump(false);
  EXPECT_EQ(p.eval("n"), "2");
  EXPECT_EQ(p.log(), std::vector<std::string>{"0 inner"});
  p.run("clearInterval(iv)");
}

TEST(Timers, TiesRunInCreationOrderAndClearWorksAcrossKinds) {
  Page p;
  p.run("const a = setTimeout(() => console.log('a'), 0); setTimeout(() => console.log('b'), 0);"
        "clearInterval(a); setTimeout(() => console.log('c'), 0);"
        "Promise.resolve().then(() => console.log('job'))");
  EXPECT_EQ(p.log(), std::vector<std::string>{"0 job"});
  p.engine->pump(false);
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 b", "0 c"}));
}

TEST(Timers, AtMostTenThousandCallbacksPerPump) {
  Page p;
  p.run("let ran = 0; for (let i = 0; i < 10001; i++) setTimeout(() => ran++, 0)");
  p.engine->pump(false);
  EXPECT_EQ(p.eval("ran"), "10000");
  p.engine->pump(false);
  EXPECT_EQ(p.eval("ran"), "10001");
}

TEST(Timers, PendingTimersAreBoundedAndRoomReturnsAsTheyRun) {
  Page p;
  p.run("var made = 0, error = '';"
        "try { for (let i = 0; i < 1000000; i++) { setTimeout(() => {}, 0); made++; } } catch (e) { error = String(e); }");
  EXPECT_EQ(p.eval("made"), "100000");
  EXPECT_EQ(p.eval("error"),
            "RangeError: Failed to execute 'setTimeout' on 'Window': 100000 timers are already pending");
  for (const char* kind : {"setInterval(() => {}, 5)", "requestIdleCallback(() => {})"}) {
    EXPECT_EQ(p.eval(std::string("try { ") + kind + "; 'made' } catch (e) { e.name }"), "RangeError") << kind;
  }
  p.engine->pump(false);
  EXPECT_EQ(p.eval("typeof setTimeout(() => {}, 0)"), "number");
}

TEST(Timers, JobsOfOneTimerRunBeforeTheNext) {
  Page p;
  p.run("setTimeout(() => { console.log('t1'); Promise.resolve().then(() => console.log('j1')) }, 0);"
        "setTimeout(() => console.log('t2'), 0)");
  p.engine->pump(false);
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 t1", "0 j1", "0 t2"}));
}

TEST(Timers, RunawayTimerDoesNotStopTheNextOne) {
  js::ScriptLimits limits;
  limits.script_time_limit = 150ms;
  Page p("<p>", "https://example.test/", limits);
  p.run("setTimeout(() => { for (;;) {} }, 0); setTimeout(() => console.log('second'), 0)");
  p.engine->pump(false);
  auto log = p.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].substr(0, 37), "3 Script stopped: it ran longer than ");
  EXPECT_EQ(log[1], "0 second");
}

// Each runaway unit gets a fresh budget, but a page whose work keeps running
// away is ended after the third stop close together: nothing of it runs any
// more, so it cannot hold the browser one budget after another. Two stops
// leave the page running.
TEST(Timers, PageWhoseWorkKeepsRunningAwayIsEnded) {
  struct Case {
    int spinning;
    std::vector<std::string> want;
  } cases[] = {
      {2, {"stop", "stop", "0 after", "0 later"}},
      {5, {"stop", "stop", "stop", "3 Scripts of this page were ended: runaway script protection stopped them 3 "
                                   "times within 1.2 s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spinning);
    js::ScriptLimits limits;
    limits.script_time_limit = 100ms;
    Page p("<p>", "https://example.test/", limits);
    p.run("for (let i = 0; i < " + std::to_string(c.spinning) +
          "; i++) setTimeout(() => { for (;;) {} }, 0); setTimeout(() => console.log('after'), 0)");
    p.engine->pump(false);
    p.run("console.log('later')");
    p.engine->pump(false);
    std::vector<std::string> log;
    for (const std::string& line : p.log()) {
      log.push_back(line.starts_with("3 Script stopped: it ran longer than 0.1 s") ? "stop" : line);
    }
    EXPECT_EQ(log, c.want);
  }
}

TEST(Timers, DeepRecursionEndsWithAnErrorNotACrash) {
  Page p;
  p.run("function f() { return f() + 1 } setTimeout(f, 0)");
  p.engine->pump(false);
  auto log = p.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].substr(0, 33), "3 Uncaught InternalError: stack o");
}

TEST(Frames, AnimationFramesRunWhenDueAndAgainOnlyWhenAsked) {
  Page p;
  EXPECT_FALSE(p.engine->wants_frame());
  p.run("requestAnimationFrame(t => { console.log(typeof t); requestAnimationFrame(() => console.log('next')) })");
  EXPECT_TRUE(p.engine->wants_frame());
  p.engine->pump(false);
  EXPECT_TRUE(p.log().empty());
  p.engine->pump(true);
  EXPECT_EQ(p.log(), std::vector<std::string>{"0 number"});
  p.engine->pump(true);
  EXPECT_EQ(p.log(), std::vector<std::string>{"0 next"});
  EXPECT_FALSE(p.engine->wants_frame());
}

// A frame runs the callbacks requested before it began, less those cancelled
// before their turn, even by an earlier callback of the same frame; what its
// callbacks request waits for the next frame, and cancelling that as well
// leaves no frame asked for.
TEST(Frames, ACallbackCancelledDuringTheFrameNeverRuns) {
  Page p;
  p.run("const ids = {}, log = s => console.log(s);"
        "ids.a = requestAnimationFrame(() => { log('a'); cancelAnimationFrame(ids.c);"
        "  ids.d = requestAnimationFrame(() => { log('d'); cancelAnimationFrame(ids.f) }) });"
        "ids.b = requestAnimationFrame(() => { log('b'); cancelAnimationFrame(ids.a); cancelAnimationFrame(ids.b) });"
        "ids.c = requestAnimationFrame(() => log('c'));"
        "ids.e = requestAnimationFrame(() => { log('e'); ids.f = requestAnimationFrame(() => log('f')) });");
  p.engine->pump(true);
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 a", "0 b", "0 e"}));
  EXPECT_TRUE(p.engine->wants_frame());
  p.engine->pump(true);
  EXPECT_EQ(p.log(), std::vector<std::string>{"0 d"});
  EXPECT_FALSE(p.engine->wants_frame()) << "the loop cancelled from inside a frame asks for no more";
  p.engine->pump(true);
  EXPECT_TRUE(p.log().empty());
}

TEST(Readiness, ScriptsRunAtTheirPointsOfTheSequence) {
  Page p;
  js::ReadyScripts scripts;
  auto src = [](std::string s) { return js::ScriptSource{std::move(s), std::nullopt, std::nullopt, false, false}; };
  scripts.parser.push_back(src("console.log('parser', document.readyState);"
                               "document.addEventListener('readystatechange', () => console.log('rs', document.readyState));"
                               "document.addEventListener('DOMContentLoaded', () => console.log('dcl'));"
                               "addEventListener('load', () => console.log('load'));"
                               "addEventListener('pageshow', () => console.log('pageshow'))"));
  scripts.async.push_back(src("console.log('async', document.readyState)"));
  scripts.deferred.push_back(src("console.log('deferred', document.readyState)"));
  p.engine->set_ready_state(scripts, "https://example.test/page.html");
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 parser loading", "0 async loading", "0 rs interactive",
                                               "0 deferred interactive", "0 dcl"}));
  p.engine->load_pending_since = js::Clock::now();
  EXPECT_EQ(p.engine->next_timer_due(), std::chrono::nanoseconds(16ms));
  p.host->pending_images = true;
  EXPECT_EQ(p.engine->pump(false), std::chrono::nanoseconds(16ms));
  EXPECT_TRUE(p.log().empty());
  p.host->pending_images = false;
  EXPECT_EQ(p.engine->pump(false), std::nullopt);
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 rs complete", "0 load", "0 pageshow"}));
}

// The page's parser scripts, inline, in tree order, as the loader lists them.
js::ReadyScripts parser_scripts(const dom::Document& doc) {
  js::ReadyScripts scripts;
  for (auto n = doc.node(0).first_child; n; n = doc.next_in_tree_order(*n, 0)) {
    if (!doc.node(*n).data.is_element_named("script")) continue;
    scripts.parser.push_back({doc.text_content(*n), std::nullopt, *n, false, false});
  }
  return scripts;
}

// Each script the parser meets sees only the markup before it, as Chromium
// shows these pages: the later nodes come in after it, each told to the
// observers and custom elements as it lands (a custom element's children
// come after its connectedCallback), after what the script appended or
// wrote; a script that takes its parent out leaves the markup after it to
// the parent, and a script there never runs.
TEST(Readiness, ParserScriptsSeeOnlyTheMarkupBeforeThem) {
  const std::string names =
      "<script>function nm(n) { return n ? n.id || n.nodeName : 'null'; }"
      "function kids(n) { return [].map.call(n.childNodes, nm).join(); }</script>";
  struct Case {
    const char* body;
    std::vector<std::string> want;
  } cases[] = {
      {"<div id=a></div><script>console.log(nm(document.body.lastChild), document.scripts.length,"
       " document.getElementsByTagName('div').length, document.getElementById('b'),"
       " nm(document.currentScript.nextSibling));"
       " var s = document.scripts; var n = document.createElement('ins'); n.id = 'ins';"
       " s[s.length - 1].parentNode.insertBefore(n, s[s.length - 1]);"
       " document.body.appendChild(document.createElement('hr'));</script>"
       "<div id=b></div><script>document.write('<i id=w></i>'); console.log(kids(document.body))</script>"
       "<p id=c></p>",
       {"0 SCRIPT 2 1 null null", "0 a,ins,SCRIPT,HR,b,SCRIPT,w", "0 end a,ins,SCRIPT,HR,b,SCRIPT,w,c"}},
      {"<script>new MutationObserver(rs => rs.forEach(r => console.log('rec', nm(r.target),"
       " [].map.call(r.addedNodes, nm).join(), nm(r.previousSibling)))).observe(document,"
       " {childList: true, subtree: true});"
       "customElements.define('x-a', class extends HTMLElement { connectedCallback() {"
       " console.log('conn', this.id, this.childNodes.length, nm(this.parentNode)); } });</script>"
       "<x-a id=x1><x-a id=x2></x-a></x-a><script>console.log('mid')</script><p id=p></p>",
       {"0 conn x1 0 BODY", "0 rec BODY x1 SCRIPT", "0 conn x2 0 x1", "0 rec x1 x2 null", "0 rec BODY SCRIPT x1",
        "0 rec SCRIPT #text null", "0 mid", "0 rec BODY p SCRIPT", "0 end SCRIPT,x1,SCRIPT,p"}},
      {"<div id=d><script>window.held = d; d.remove(); console.log('removed')</script><p id=p1></p>"
       "<script>console.log('never')</script></div><p id=p2></p>",
       {"0 removed", "0 end p2 SCRIPT,p1,SCRIPT"}},
      // Nodes made and dropped by the thousand sweep the arena meanwhile.
      {"<script>for (var i = 0; i < 30000; i++) document.createElement('div').append('x')</script>"
       "<ul id=u><li>1</li><li>2</li></ul><script>for (var i = 0; i < 30000; i++)"
       " document.body.appendChild(document.createElement('div')).remove(); console.log(u.textContent)</script>"
       "<p id=v>3</p>",
       {"0 12", "0 end SCRIPT,u,SCRIPT,v"}},
  };
  for (const Case& c : cases) {
    Page p("<!doctype html><html><head>" + names + "</head><body>" + c.body + "</body></html>");
    js::ReadyScripts scripts = parser_scripts(*p.document->borrow());
    p.engine->set_ready_state(scripts, "https://example.test/page.html");
    p.run("console.log('end', kids(document.body), window.held ? kids(held) : '')");
    std::vector<std::string> log = p.log();
    if (!log.empty() && log.back().ends_with(' ')) log.back().pop_back();
    EXPECT_EQ(log, c.want) << c.body;
  }
}

TEST(Modules, ImportMapsInlineModulesAndFetchedImports) {
  Page p;
  p.host->files["https://cdn.test/lib/util.js"] = {200, "export const twice = x => 2 * x;"};
  // A CDN shares its modules with every origin, as modules of another origin must be.
  p.host->headers["https://cdn.test/lib/util.js"] = {{"Content-Type", "text/javascript"},
                                                     {"Access-Control-Allow-Origin", "*"}};
  p.host->files["https://example.test/data.json"] = {200, "{\"n\": 21}"};
  p.engine->set_import_map(R"({"imports": {"lib/": "https://cdn.test/lib/"}})");
  js::ReadyScripts scripts;
  scripts.deferred.push_back({"import { twice } from 'lib/util.js';\n"
                              "import data from './data.json' with { type: 'json' };\n"
                              "console.log(twice(data.n), import.meta.url);",
                              std::nullopt, std::nullopt, false, true});
  p.engine->set_ready_state(scripts, "https://example.test/page.html");
  EXPECT_EQ(p.log(), std::vector<std::string>{"0 42 https://example.test/page.html"});
}

// A script a page inserts runs only with a type that allows it: classic
// ones refuse media types and, under nosniff, all but JavaScript; module
// ones take JavaScript alone. Each refused one fires error and is told.
TEST(Scripts, InsertedScriptsOfTypesThatMayNotRun) {
  Page p;
  p.host->answer_fetches = true;
  const std::string base = "https://example.test/";
  for (const char* name : {"a.png", "b.js", "c.txt", "d.txt", "e.js"}) p.host->files[base + name] = {200, "ran++"};
  p.host->headers[base + "a.png"] = {{"Content-Type", "image/png"}};
  p.host->headers[base + "b.js"] = {{"Content-Type", "text/plain"}, {"X-Content-Type-Options", "nosniff"}};
  p.host->headers[base + "e.js"] = {{"Content-Type", "text/javascript"}, {"X-Content-Type-Options", "nosniff"}};
  p.run("var ran = 0;");
  struct Case {
    const char* name;
    bool module;
    const char* want;
  } cases[] = {
      {"a.png", false, "error 0"}, {"b.js", false, "error 0"}, {"c.txt", false, "load 1"},
      {"e.js", false, "load 1"},   {"d.txt", true, "error 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(js_test::wait_for(p, std::string("ran = 0; const s = document.createElement('script');") +
                                       (c.module ? "s.type = 'module';" : "") + "s.src = '" + c.name +
                                       "'; s.onload = s.onerror = e => out = e.type + ' ' + ran;"
                                       "document.body.appendChild(s)"),
              c.want)
        << c.name;
  }
  int told = 0;
  for (const std::string& line : p.log()) told += line.starts_with("3 Refused to execute script from") ||
                                                  line.starts_with("3 Failed to load module script");
  EXPECT_EQ(told, 3);
}

TEST(Modules, AJsonModuleIsParsedNeverEvaluated) {
  Page p;
  p.host->files["https://example.test/evil.json"] = {200, "console.log('evaluated')"};
  p.host->files["https://example.test/plain.json"] = {200, "{\"a\": 1}"};
  p.run("import('./plain.json').then(() => console.log('plain imported'), e => console.log(e.name))");
  p.engine->add_module_source("https://example.test/m.js",
                              "import x from './evil.json' with { type: 'json' }; console.log('module ran');");
  {
    js::Entered entered(p.engine->realm());
    js::Armed armed(p.engine->realm());
    js::exec::run_module(p.engine->realm(), "https://example.test/m.js", std::nullopt);
  }
  auto log = p.log();
  ASSERT_EQ(log.size(), 3u);
  // Without the attribute a JSON answer is no script: its type refuses it.
  EXPECT_EQ(log[0].substr(0, 36), "3 Failed to load module script: Expe");
  EXPECT_EQ(log[1], "0 ReferenceError");
  EXPECT_EQ(log[2].substr(0, 23), "3 Uncaught SyntaxError:");
}

// The options of import() are read at once: type "json" loads the JSON
// module the static form loads, and options or attributes of the wrong
// kind, another type or another attribute reject the import with a
// TypeError (a throwing getter with what it threw); an import of JSON
// without the type, or of a script with it, is refused by the answer's
// type. The grammar takes a trailing comma, and not three arguments.
TEST(Modules, DynamicImportsTakeImportAttributes) {
  Page p;
  p.host->files["https://example.test/data.json"] = {200, "{\"a\": [1, 2]}"};
  p.host->files["https://example.test/plain.js"] = {200, "export const v = 7;"};
  p.host->files["https://example.test/other.js"] = {200, "export const v = 8;"};
  p.host->headers["https://example.test/data.json"] = {{"Content-Type", "application/json"}};
  p.host->headers["https://example.test/plain.js"] = {{"Content-Type", "text/javascript"}};
  p.host->headers["https://example.test/other.js"] = {{"Content-Type", "text/javascript"}};
  struct Case {
    const char* call;
    const char* want;
  } cases[] = {
      {"import('./data.json', { with: { type: 'json' } })", "ok {\"a\":[1,2]}"},
      {"import('./data.json', { with: { type: 'json' } }).then(a => import('./data.json', { with: { type: 'json' } })"
       ".then(b => ({ default: a === b })))",
       "ok true"},
      {"import('./plain.js', { with: {} },)", "ok 7"},
      {"import('./plain.js', undefined)", "ok 7"},
      {"import('./plain.js', { assert: { type: 'json' } })", "ok 7"},
      {"import('./data.json')", "rejected TypeError"},
      {"import('./other.js', { with: { type: 'json' } })", "rejected"},
      {"import('./plain.js', 5)", "rejected TypeError"},
      {"import('./plain.js', { with: 5 })", "rejected TypeError"},
      {"import('./plain.js', { with: { type: 1 } })", "rejected TypeError"},
      {"import('./plain.js', { with: { type: 'css' } })", "rejected TypeError"},
      {"import('./plain.js', { with: { other: 'x' } })", "rejected TypeError"},
      {"import('./plain.js', { get with() { throw new RangeError('getter'); } })", "rejected RangeError"},
  };
  for (const Case& c : cases) {
    std::string got = js_test::wait_for(
        p, std::string(c.call) + ".then(ns => out = 'ok ' + JSON.stringify(ns.default !== undefined ? ns.default : ns.v),"
                                 " e => out = 'rejected' + (e instanceof TypeError || e instanceof RangeError ? ' ' + e.name : ''))");
    EXPECT_EQ(got, c.want) << c.call;
  }
  for (const char* bad : {"import()", "import('./plain.js', {}, 3)", "import('./plain.js',,)", "new import('./plain.js')"}) {
    EXPECT_EQ(p.eval(std::string("try { eval(\"") + bad + "\"); 'parsed' } catch (e) { e.name }"), "SyntaxError") << bad;
  }
}

// A module the runaway guard stops rejects its evaluation's promise with the
// stop: the console has the guard's line once, and the page no error event.
TEST(Modules, ARunawayModuleIsReportedOnceAsTheStop) {
  js::ScriptLimits limits;
  limits.script_time_limit = 150ms;
  Page p("<p>", "https://example.test/", limits);
  p.run("addEventListener('error', () => console.log('error event'))");
  p.engine->add_module_source("https://example.test/m.js", "console.log('before'); for (;;) {}");
  {
    js::Entered entered(p.engine->realm());
    js::Armed armed(p.engine->realm());
    js::exec::run_module(p.engine->realm(), "https://example.test/m.js", std::nullopt);
  }
  p.engine->pump(false);
  auto log = p.log();
  ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[0], "0 before");
  EXPECT_EQ(log[1].substr(0, 37), "3 Script stopped: it ran longer than ");
}

TEST(Modules, BareSpecifiersOutsideTheMapFail) {
  Page p;
  p.run("import('lib/x.js').catch(e => console.log(e.message))");
  EXPECT_EQ(p.log(), std::vector<std::string>{
                         "0 Failed to resolve module specifier \"lib/x.js\". Relative references must start with "
                         "\"/\", \"./\", or \"../\"."});
}

TEST(Modules, SynchronousFetchesAreBoundedByTheRunawayBudget) {
  js::ScriptLimits limits;
  limits.script_time_limit = 300ms;
  Page p("<p>", "https://example.test/", limits);
  p.host->files["https://example.test/a.js"] = {200, "export default 1"};
  p.run("import('./a.js').then(() => console.log('loaded'))");
  EXPECT_EQ(p.log(), std::vector<std::string>{"0 loaded"});
  EXPECT_GT(p.host->last_timeout.count(), 0);
  EXPECT_LE(p.host->last_timeout, 300ms);
  // A server that never answers: the fetch gives up when the budget is spent,
  // and the time it took counts, so the script that follows is stopped.
  p.host->fetch_delay = 60s;
  auto start = js::Clock::now();
  p.run("import('./slow.js').then(() => console.log('ok'), e => { console.log(e.message); for (;;) {} })");
  EXPECT_LT(js::Clock::now() - start, 3s);
  auto log = p.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "0 could not load module 'https://example.test/slow.js': timed out");
  EXPECT_EQ(log[1].substr(0, 37), "3 Script stopped: it ran longer than ");
}
