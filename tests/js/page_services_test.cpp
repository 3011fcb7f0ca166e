// The page services scripts see: hit testing, location and history over the
// navigation natives, navigator, screen and media query lists, performance
// marks and measures, structuredClone, and the intersection and resize
// observers.
#include <gtest/gtest.h>

#include <thread>

#include "js/exec.h"
#include "js/styled_host.h"

namespace {

using js_test::StyledHost;
using Strings = std::vector<std::string>;

// Puts a script engine over a parsed document and a host that records what the engine asks of it,
// then checks page services from both sides. A test sets host fields such as rects, viewport or
// scroll, runs script through run() or eval(), lets time pass with tick(), and compares the
// script's answers, the drained log and the host's records. Top-level names stay visible from one
// run() or eval() to the next, and many tests build on that. The engine is declared last, so it is
// destroyed first, while the host and the document it was created with still exist.
struct ServicePage {
  base::RcCell<dom::Document> document;
  std::shared_ptr<StyledHost> host;
  std::unique_ptr<js::ScriptEngine> engine;

  explicit ServicePage(std::string_view html = "<body></body>", std::string_view url = "https://a.test/dir/page") {
    document = base::make_rc<base::Cell<dom::Document>>(html::parse_document(html));
    host = std::make_shared<StyledHost>(document);
    auto e = js::ScriptEngine::create(document, *net::Url::parse(url), host, std::nullopt, {});
    // Throwing here ends the test with the engine's own message; going on would move from a result
    // that holds no engine.
    if (!e) throw std::runtime_error(e.error());
    engine = std::move(*e);
  }
  // A failed script comes back as text starting with "Err: ", so a comparison that fails shows the
  // engine's error in its output instead of the test reading a missing value.
  std::string eval(std::string_view code) {
    auto r = engine->eval(code);
    return r ? *r : "Err: " + r.error();
  }
  // Runs code as a classic script with both guards alive until it returns. No result comes back,
  // so tests look at effects through log(), the host or a later eval().
  void run(std::string_view code) {
    js::Entered entered(engine->realm());
    js::Armed armed(engine->realm());
    js::exec::run_classic(engine->realm(), code, "https://a.test/dir/page", std::nullopt, true);
  }
  // Takes the lines out of the realm: each call gives what was logged since the one before, and a
  // test that skips a call finds the older lines in its next comparison.
  Strings log() {
    Strings out;
    for (auto& line : engine->realm().take_log()) out.push_back(line.text);
    return out;
  }
  // The lookup is dereferenced unchecked, so the element has to exist in the document at the time
  // of the call.
  dom::NodeId id(std::string_view element) { return *document->borrow()->get_element_by_id(element); }
  // Runs due timers, then a frame when the page wants one.
  void tick() {
    // The short sleep lets timers set with no delay fall due before the pump looks for them.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // wants_frame() is read before the pump starts, so a frame first wanted by work inside this
    // pump is left to a later tick.
    engine->pump(engine->wants_frame());
  }
};

// ---- hit testing ----

TEST(PageQueries, HitTestingFlushesLayoutWithoutSpendingTheScriptBudget) {
  ServicePage p("<div id=a></div><span id=b></span>");
  // The host's list runs from the topmost element down: b comes first, so elementFromPoint gives b
  // and elementsFromPoint gives b, then a.
  p.host->hits = {p.id("b"), p.id("a")};
  p.host->flush_delay = std::chrono::milliseconds(20);
  js::RealmState& realm = p.engine->realm();
  js::Entered entered(realm);
  // A known deadline is set and copied so that the query's effect on it can be measured. The flush
  // is made to last 20 ms, and the deadline must end up at least that much later: time spent in
  // layout is given back to the script.
  realm.deadline = js::Clock::now() + std::chrono::seconds(1);
  auto deadline = *realm.deadline;
  EXPECT_EQ(p.eval("document.elementFromPoint(5, 5).id"), "b");
  EXPECT_EQ(p.host->flushes, std::vector<bool>{true});
  EXPECT_GE(*realm.deadline - deadline, std::chrono::milliseconds(20));
  p.host->flush_delay = {};
  // The x coordinate is passed as a string to show that it is converted to a number.
  EXPECT_EQ(p.eval("document.elementsFromPoint('5', 5).map(e => e.id).join()"), "b,a");
  // The host's hits still name both elements, so the null here and the empty list below come from
  // the coordinates, not from a lack of candidates.
  EXPECT_EQ(p.eval("document.elementFromPoint(-1, 5)"), "null");
  EXPECT_EQ(p.eval("document.elementsFromPoint(900, 5).length"), "0");
}

// ---- location ----

TEST(Location, FragmentsStayInTheDocumentAndOtherTargetsGoToTheBrowser) {
  ServicePage p("<p id=x>x</p>");
  // Without this call the document would count as still loading, and the hash move below would
  // replace the single entry, leaving a history length of 1 instead of 2.
  p.engine->flush_images();  // the document has loaded
  p.run("addEventListener('hashchange', e => console.log('hashchange ' + e.oldURL + ' ' + e.newURL));"
        "addEventListener('popstate', e => console.log('popstate ' + e.state + ' ' + location.hash));"
        "location.hash = 'x'; console.log('set'); location.hash = 'x';");
  // The second move goes to the URL the document is at: it replaces the
  // entry and fires nothing.
  EXPECT_EQ(p.eval("history.length + ' ' + location.href"), "2 https://a.test/dir/page#x");
  p.tick();
  // popstate is logged before 'set', so it fires inside the assignment to location.hash, while
  // hashchange comes with the tick. There is one of each, although the hash was assigned twice.
  EXPECT_EQ(p.log(), (Strings{"popstate null #x", "set", "hashchange https://a.test/dir/page https://a.test/dir/page#x"}));
  // An empty hash is still a move within the document: it leaves a bare '#' on the URL and adds a
  // third entry.
  p.run("location.hash = ''");
  EXPECT_EQ(p.eval("location.href"), "https://a.test/dir/page#");
  EXPECT_EQ(p.engine->realm().url.serialize(), "https://a.test/dir/page#");
  EXPECT_TRUE(p.host->navigations.empty());

  // Each target resolves against the current URL, page#, because a navigation handed to the host
  // does not change it. Setting pathname or search therefore keeps the bare '#', and the query
  // lands on /dir/page, not on the /p requested just before.
  p.run("location.href = 'other?q#f'; location.replace('/r'); location.reload(); location.pathname = '/p';"
        "location.search = 'k=1'; location.assign('javascript:console.log(%22ran%22)')");
  using Nav = std::pair<std::string, bool>;
  // The flag is true when the current entry is to be replaced, as replace() and reload() ask, and
  // false for a new entry. Six calls leave five records, since the javascript: URL runs in the
  // page and never reaches the host.
  EXPECT_EQ(p.host->navigations, (std::vector<Nav>{{"https://a.test/dir/other?q#f", false},
                                                   {"https://a.test/r", true},
                                                   {"https://a.test/dir/page#", true},
                                                   {"https://a.test/p#", false},
                                                   {"https://a.test/dir/page?k=1#", false}}));
  // No hashchange appears for the cleared hash, because no tick has run since it was set.
  EXPECT_EQ(p.log(), (Strings{"popstate null ", "ran"}));
  // An error thrown by a javascript: URL does not reach the code that assigned it, so the script
  // goes on to read the length. The 3 entries are the first page, #x and the bare '#'.
  EXPECT_EQ(p.eval("location.href = 'javascript:throw new Error(\"boom\")'; history.length"), "3");
  EXPECT_EQ(p.eval("try { location.assign('http://[bad'); } catch (e) { e.name + ': ' + e.message }"),
            "SyntaxError: Failed to execute 'assign' on 'Location': 'http://[bad' is not a valid URL.");
  EXPECT_EQ(p.eval("try { new Location() } catch (e) { e.message }"), "Illegal constructor");
}

// A document still loading keeps one entry: its moves and navigations take
// that entry's place.
TEST(Location, NavigationsBeforeTheLoadReplaceTheEntry) {
  ServicePage p("<p id=x>x</p>");
  // flush_images() has not been called here, so the document is still loading.
  p.run("location.hash = 'x'; location.href = 'other'");
  EXPECT_EQ(p.eval("history.length + ' ' + location.hash"), "1 #x");
  using Nav = std::pair<std::string, bool>;
  // The same assignment to href asks for a new entry once the document has loaded; here the flag
  // says replace.
  EXPECT_EQ(p.host->navigations, (std::vector<Nav>{{"https://a.test/dir/other", true}}));
}

// ---- history ----

TEST(History, EntriesOfOneDocumentAndStepsBeyondThem) {
  ServicePage p;
  // pushState adds entries even in a document that has not finished loading: the first entry and
  // two pushes make 3.
  p.run("addEventListener('popstate', e => console.log('popstate ' + JSON.stringify(e.state) + ' ' + location.href));"
        "history.pushState({n: 1}, '', 'one'); history.pushState({n: 2}, '', '/two?x');");
  EXPECT_EQ(p.eval("history.length + ' ' + history.state.n + ' ' + location.href"), "3 2 https://a.test/two?x");
  EXPECT_EQ(p.host->url_changes, (Strings{"https://a.test/dir/one", "https://a.test/two?x"}));
  // Later requests resolve against the pushed URL.
  EXPECT_EQ(p.engine->realm().url.serialize(), "https://a.test/two?x");
  p.run("history.back()");
  p.tick();
  EXPECT_EQ(p.log(), Strings{"popstate {\"n\":1} https://a.test/dir/one"});
  // The current entry is the second of three. Going back 5 uses up the one entry before it and
  // passes the remaining -4 to the host; going forward 3 uses up the one after it and passes 2. A
  // step of 0 reloads, which is a replacing navigation to the current URL.
  p.run("history.go(-5); history.go(3); history.go(0)");
  EXPECT_EQ(p.host->history_steps, (std::vector<int32_t>{-4, 2}));
  EXPECT_EQ(p.host->navigations, (std::vector<std::pair<std::string, bool>>{{"https://a.test/dir/one", true}}));

  // A pushed entry drops the entries after the current one; null keeps the URL.
  p.run("history.pushState('s', '', null)");
  // The push from the second of three entries drops the third and takes its place, so the length
  // is still 3.
  EXPECT_EQ(p.eval("history.length + ' ' + location.href + ' ' + history.state"), "3 https://a.test/dir/one s");
  EXPECT_EQ(p.eval("try { history.replaceState(null, '', 'https://b.test/') } catch (e) { e.name + ': ' + e.message }"),
            "SecurityError: Failed to execute 'pushState' on 'History': A history state object with URL "
            "'https://b.test/' cannot be created in a document with origin 'https://a.test' and URL "
            "'https://a.test/dir/one'.");
  // A function cannot be cloned as state, so the push throws without adding an entry.
  EXPECT_EQ(p.eval("try { history.pushState(() => 1, '') } catch (e) { e.name } history.length"), "3");
  // The value must match exactly: 'MANUAL' is ignored without an error and the mode stays 'auto'.
  EXPECT_EQ(p.eval("history.scrollRestoration = 'MANUAL'; const a = history.scrollRestoration;"
                   "history.scrollRestoration = 'manual'; a + ' ' + history.scrollRestoration"),
            "auto manual");
}

// A pushed URL keeps the document's scheme, credentials, host and port; a
// URL that is not http or https keeps its path too, so only the query and
// the fragment may change.
TEST(History, PushedUrlsKeepWhatTheOriginAndCredentialsAre) {
  struct Case {
    std::string_view page, pushed, want;  // want: the URL after, or the error's name
  };
  // Credentials must match in both directions, so adding a user and leaving one out are both
  // refused. Port 443 is the default for https and disappears in parsing, which makes it equal to
  // no port, while 444 is a different origin.
  const Case table[] = {
      {"https://a.test/dir/page", "https://user@a.test/x", "SecurityError"},
      {"https://a.test/dir/page", "https://:pw@a.test/x", "SecurityError"},
      {"https://u@a.test/dir/page", "/x", "https://u@a.test/x"},
      {"https://u@a.test/dir/page", "https://a.test/x", "SecurityError"},
      {"https://a.test/dir/page", "https://a.test:443/x", "https://a.test/x"},
      {"https://a.test/dir/page", "https://a.test:444/x", "SecurityError"},
      {"https://a.test/dir/page", "http://a.test/x", "SecurityError"},
      {"file:///home/u/a.html", "file:///etc/passwd", "SecurityError"},
      {"file:///home/u/a.html", "?q#f", "file:///home/u/a.html?q#f"},
      {"data:text/html,a", "data:text/html,b", "SecurityError"},
      {"data:text/html,a", "data:text/html,a#f", "data:text/html,a#f"},
  };
  for (const Case& c : table) {
    // Every case gets its own page, because a push that succeeds changes the URL the next one
    // would be checked against.
    ServicePage p("<body></body>", c.page);
    EXPECT_EQ(p.eval("try { history.pushState(null, '', '" + std::string(c.pushed) +
                     "'); location.href } catch (e) { e.name }"),
              c.want)
        << c.page << " " << c.pushed;
  }
}

TEST(History, NativesDropWhatDoesNotResolve) {
  js_test::NativePage p("<body></body>");
  // Calls the natives directly, below the checks of the page's own location and history objects.
  // The two URLs do not parse without a base, so both calls are dropped; the history step and the
  // print pass through.
  p.run("N.urlChanged('relative'); N.navigate('http://[x', false); N.historyGo(-2); N.print(); N.focusChanged(1e6)");
  // No node has the id 1000000, so the host is told that nothing has focus.
  EXPECT_EQ(p.host->focus_changes, std::vector<std::optional<dom::NodeId>>{std::nullopt});
  EXPECT_TRUE(p.host->url_changes.empty());
  EXPECT_TRUE(p.host->navigations.empty());
  EXPECT_EQ(p.host->history_steps, std::vector<int32_t>{-2});
  EXPECT_EQ(p.host->prints, 1);
  EXPECT_EQ(p.engine->realm().url.serialize(), "https://example.test/page.html");
  // Leaving out the second argument throws; it is not read as false.
  EXPECT_EQ(p.eval("try { N.navigate('x') } catch (e) { 'throws' }"), "throws");
}

// ---- navigator, screen, media query lists ----

TEST(Navigator, ScreenFollowsTheViewportAndMediaListsWatchOnlyWithListeners) {
  ServicePage p;
  EXPECT_EQ(p.eval("navigator.languages.join() + ' ' + navigator.appVersion.startsWith('Mozilla') + ' ' +"
                   "navigator.userAgentData.brands[0].brand + ' ' + (navigator.hardwareConcurrency > 0)"),
            "en-US,en false Larkspan true");
  // The screen is never reported smaller than 1280x800: a 1000x700 viewport still gives that size,
  // while 1600x900 is reported as it is.
  p.host->viewport = {1000, 700};
  EXPECT_EQ(p.eval("screen.width + 'x' + screen.height"), "1280x800");
  p.host->viewport = {1600, 900};
  EXPECT_EQ(p.eval("screen.width + 'x' + screen.availHeight"), "1600x900");

  p.run("const only = matchMedia('(min-width: 1000px)'); only.onchange = () => console.log('onchange');"
        "const list = matchMedia('(min-width: 1000px)');"
        "list.addListener(e => console.log(e.type + ' ' + e.media + ' ' + e.matches));");
  p.host->viewport = {800, 600};
  // The list was made at a width of 1600, where the query matches. At 800 the first check reports
  // false, the second finds no change and stays silent, and the check at 1200 reports true: three
  // checks, two events.
  p.engine->call_hook_int("checkMedia", 0);
  p.engine->call_hook_int("checkMedia", 0);
  p.host->viewport = {1200, 600};
  p.engine->call_hook_int("checkMedia", 0);
  EXPECT_EQ(p.log(), (Strings{"change (min-width: 1000px) false", "change (min-width: 1000px) true"}));
  EXPECT_EQ(p.eval("navigator.sendBeacon('/b', new Uint16Array(2))"), "true");
}

// ---- performance ----

TEST(Performance, MarksMeasuresAndTheirLists) {
  ServicePage p;
  // A name stands for its latest mark, so 'a' means 7, not 5: m1 starts at 7 and lasts 20 - 7 =
  // 13, and m2 lasts 30 - 20 = 10. m1 is measured twice, which leaves two entries that later
  // counts include.
  EXPECT_EQ(p.eval("const m = performance.mark('a', {startTime: 5, detail: {k: 1}});"
                   "performance.mark('a', {startTime: 7}); performance.mark('b', {startTime: 20});"
                   "[m.detail.k, performance.measure('m1', 'a', 'b').startTime, performance.measure('m1', 'a', 'b').duration,"
                   " performance.measure('m2', {start: 'b', end: 30}).duration].join()"),
            "1,7,13,10");
  // A point no mark names throws, as does a mark named after a timing field.
  for (const char* call : {"performance.measure('m3', 'nowhere')", "performance.mark('navigationStart')"}) {
    EXPECT_EQ(p.eval("try { " + std::string(call) + "; 'made' } catch (e) { e.name }"), "SyntaxError") << call;
  }
  // 'navigationStart' serves as a point at time 0, so measuring from it to 'b' gives 20.
  EXPECT_EQ(p.eval("performance.measure('m4', {start: 5, duration: 3}).duration + ' ' +"
                   "performance.measure('m5', 'navigationStart', 'b').duration"),
            "3 20");
  // The 8 entries are three marks (5, 7, 20) and five measures: m1 twice at 7, m2 at 20, m4 at 5
  // and m5 at 0. The calls that threw left nothing behind, and the list is sorted by start time.
  // Asking for 'm1' among marks finds none, since both are measures.
  EXPECT_EQ(p.eval("performance.getEntriesByName('a').length + ' ' + performance.getEntriesByName('m1', 'mark').length"
                   "+ ' ' + performance.getEntries().length + ' ' + (m instanceof PerformanceMark) + ' ' +"
                   "performance.getEntries().map(e => e.startTime).join()"),
            "2 0 8 true 0,5,5,7,7,7,20,20");
  EXPECT_EQ(p.eval("performance.clearMarks('a'); performance.clearMeasures();"
                   "performance.getEntries().map(e => e.name).join()"),
            "b");
  EXPECT_EQ(p.eval("const n = performance.getEntriesByType('navigation'); n.length + ' ' + n[0].name"),
            "1 https://a.test/dir/page");
  // The second operand is returned only when the comparison holds, so the single "0" proves both
  // parts.
  EXPECT_EQ(p.eval("performance.timing.navigationStart === performance.timeOrigin && performance.timing.redirectEnd"),
            "0");
  // The two clocks are read one after the other, so they are allowed to differ by less than 50 ms.
  EXPECT_EQ(p.eval("Math.abs(performance.timeOrigin + performance.now() - Date.now()) < 50"), "true");
  // The timing and navigation records serialise through toJSON, to their
  // fields without the navigation constants; the page is never isolated.
  EXPECT_EQ(p.eval("var j = JSON.parse(JSON.stringify(performance));"
                   "[typeof performance.timing.toJSON, j.timing.redirectEnd, j.timing.navigationStart === j.timeOrigin,"
                   " Object.keys(performance.navigation.toJSON()).join('+'), 'toJSON' in j.timing].join()"),
            "function,0,true,type+redirectCount,false");
  EXPECT_EQ(p.eval("crossOriginIsolated + ' ' + typeof Object.getOwnPropertyDescriptor(window, 'crossOriginIsolated').get"),
            "false function");
}

// Marks and measures reach the observers of their types in a later task, by
// start time; buffered observations get the marks made before them.
TEST(Performance, ObserversHearTheirEntryTypes) {
  ServicePage p;
  // Entries are logged by the second letter of their type, 'a' for mark and 'e' for measure. The
  // unknown type 'bogus' is ignored beside valid ones. takeRecords() empties the queue of the last
  // observer, so its callback has nothing to report and 'taken' is never logged.
  p.run("const seen = (tag) => (list, o) => console.log(tag + ' ' + list.getEntries().map(e => e.entryType[1] + ':' +"
        "  e.name).join() + ' ' + list.getEntriesByType('mark').length + ' ' + (o instanceof PerformanceObserver));"
        "performance.mark('before', {startTime: 5});"
        "new PerformanceObserver(seen('both')).observe({entryTypes: ['mark', 'measure', 'bogus']});"
        "new PerformanceObserver(seen('buffered')).observe({type: 'mark', buffered: true});"
        "const kept = new PerformanceObserver(seen('taken')); kept.observe({type: 'measure'});"
        "performance.mark('m1', {startTime: 10}); performance.mark('m2', {startTime: 20});"
        "performance.measure('me', 'm1', 'm2'); console.log('sync ' + kept.takeRecords().length);");
  p.tick();
  // The measure was made last but starts at 10, where m1 is, so it sorts ahead of m2 at 20. The
  // first observer did not ask for buffered entries and does not see 'before'.
  EXPECT_EQ(p.log(), (Strings{"sync 1", "both a:m1,e:me,a:m2 2 true", "buffered a:before,a:m1,a:m2 3 true"}));
  // observe() takes either type or entryTypes: giving neither and giving both are refused alike.
  for (const char* args : {"{}", "{type: 'mark', entryTypes: ['mark']}"}) {
    EXPECT_EQ(p.eval("try { new PerformanceObserver(() => {}).observe(" + std::string(args) + "); 'ok' } catch (e) {"
                     " e.name }"),
              "TypeError")
        << args;
  }
}

// ---- structuredClone ----

TEST(StructuredClone, CopiesDeeplyKeepsSharingAndRefusesWhatCannotBeCopied) {
  ServicePage p("<p id=x></p>");
  // The typed array views the second of two 16-bit elements. Its clone reads 2 at index 0 but has
  // a 4-byte buffer, so the whole buffer is copied, not the viewed part. The cycle through self
  // and the map reached by two names must come out as one object each.
  EXPECT_EQ(p.eval("const o = {d: new Date(5), r: /a/gi, m: new Map([[1, 'x']]), s: new Set([2]),"
                   " u: new Uint16Array([1, 2]).subarray(1), e: new RangeError('bad'), b: new Blob(['x']), w: new String('w')};"
                   "o.self = o; o.again = o.m; const c = structuredClone(o);"
                   "[c.self === c, c.again === c.m, c.m !== o.m, c.d.getTime(), c.r.flags, c.m.get(1), c.s.has(2),"
                   " c.u.constructor.name, c.u[0], c.u.buffer.byteLength, c.e instanceof RangeError, c.e.message,"
                   " c.b !== o.b && c.b instanceof Blob, typeof c.w, String(c.w)].join()"),
            "true,true,true,5,gi,x,true,Uint16Array,2,4,true,bad,true,object,w");
  // The hole at index 1 stays a hole and does not become an own property holding undefined.
  EXPECT_EQ(p.eval("String(structuredClone([1, , 3]).hasOwnProperty(1))"), "false");
  // The message quotes the function's source in full, however long it is.
  EXPECT_EQ(p.eval("try { structuredClone({f: function longFunctionNameThatGoesOnAndOnAndOn() {}}) }"
                   " catch (e) { e.name + ': ' + e.message }"),
            "DataCloneError: function longFunctionNameThatGoesOnAndOnAndOn() {} could not be cloned.");
  EXPECT_EQ(p.eval("try { structuredClone([document.getElementById('x')]) } catch (e) { e.message }"),
            "HTMLParagraphElement object could not be cloned.");
  EXPECT_EQ(p.eval("try { structuredClone(Symbol('s')) } catch (e) { e.message }"), "Symbol(s) could not be cloned.");
}

// ---- intersection and resize observers ----

struct ObserverPage : ServicePage {
  ObserverPage()
      : ServicePage("<div id=top></div><div id=edge></div><div id=dot></div><div id=half></div>"
                    "<div id=gone style='display:none'><span id=inner></span></div><p id=boxed><span id=empty></span></p>") {
    // The boxes are laid out around a viewport of 800x600: 'top' lies inside it, 'edge' starts
    // exactly at its bottom, 'dot' has no area, and 'half' runs from 550 to 650 with 50 pixels in
    // view. 'inner' and 'empty' get no rect; the first sits in a hidden parent, the second in one
    // that has a box.
    host->viewport = {800, 600};
    host->rects[id("top")] = {0, 0, 100, 100};
    host->rects[id("edge")] = {0, 600, 100, 50};
    host->rects[id("dot")] = {10, 10, 0, 0};
    host->rects[id("half")] = {0, 550, 100, 100};
    host->rects[id("boxed")] = {20, 30, 200, 40};
  }
};

TEST(IntersectionObserver, ReportsRatiosThresholdCrossingsAndHiddenTargets) {
  ObserverPage p;
  // The thresholds are given out of order on purpose, and 'top' is observed a second time, which
  // must not produce a second entry.
  p.run("const show = r => [r.x, r.y, r.width, r.height].join(' ');"
        "const io = new IntersectionObserver(list => { for (const e of list) console.log(e.target.id + ' ' +"
        "  e.isIntersecting + ' ' + e.intersectionRatio + ' [' + show(e.boundingClientRect) + '] [' +"
        "  show(e.intersectionRect) + ']') }, {threshold: [1, 0, 0.5]});"
        "for (const id of ['top', 'edge', 'dot', 'half', 'inner', 'empty']) io.observe(document.getElementById(id));"
        "io.observe(document.getElementById('top'));");
  EXPECT_TRUE(p.engine->wants_frame());
  p.tick();
  // Touching the root's edge counts as intersecting with ratio 0. A target without area that lies
  // inside has ratio 1, as there is nothing to divide by. 'empty' is reported at its parent's
  // corner, 20 30, while 'inner' has no box at all and does not intersect.
  EXPECT_EQ(p.log(), (Strings{"top true 1 [0 0 100 100] [0 0 100 100]", "edge true 0 [0 600 100 50] [0 600 100 0]",
                              "dot true 1 [10 10 0 0] [10 10 0 0]", "half true 0.5 [0 550 100 100] [0 550 100 50]",
                              "inner false 0 [0 0 0 0] [0 0 0 0]", "empty true 1 [20 30 0 0] [20 30 0 0]"}));
  EXPECT_FALSE(p.engine->wants_frame());
  // 0.6 to 0.7 visible stays below the next threshold; scrolling half out of view crosses one.
  p.host->rects[p.id("half")] = {0, 540, 100, 100};
  // Changing a rect goes together with a new generation, which marks the layout as changed. The
  // scroll further down needs no such step to make the engine want a frame.
  ++p.host->generation;
  p.tick();
  p.host->rects[p.id("half")] = {0, 530, 100, 100};
  ++p.host->generation;
  p.tick();
  EXPECT_TRUE(p.log().empty());
  p.host->scroll = {0, 300};
  EXPECT_TRUE(p.engine->wants_frame());
  p.tick();
  // Scrolling by 300 moves every box up by that much: 'half' goes from 530 to 230 and is in full
  // view, while 'top' now ends at -200 and is out. 'inner' did not intersect before and still does
  // not, so five entries come for six targets.
  EXPECT_EQ(p.log(), (Strings{"top false 0 [0 -300 100 100] [0 0 0 0]", "edge true 1 [0 300 100 50] [0 300 100 50]",
                              "dot false 0 [10 -290 0 0] [0 0 0 0]", "half true 1 [0 230 100 100] [0 230 100 100]",
                              "empty false 0 [20 -270 0 0] [0 0 0 0]"}));
}

TEST(IntersectionObserver, OptionsAndFailingCallbacks) {
  ObserverPage p;
  // Margins expand as in the CSS shorthand: two values repeat for bottom and left, and with three
  // the left one copies the right. A bare 0 becomes 0px, although other numbers without a unit are
  // refused below.
  EXPECT_EQ(p.eval("new IntersectionObserver(() => {}, {rootMargin: ' 10px  5% '}).rootMargin"), "10px 5% 10px 5%");
  EXPECT_EQ(p.eval("new IntersectionObserver(() => {}, {rootMargin: '0 -1.5px .5%'}).rootMargin"), "0px -1.5px 0.5% -1.5px");
  // An empty threshold list is read as the single threshold 0.
  EXPECT_EQ(p.eval("String(new IntersectionObserver(() => {}, {threshold: []}).thresholds)"), "0");
  const std::pair<const char*, const char*> refused[] = {
      {"() => {}, {rootMargin: '10'}", "SyntaxError"},  {"() => {}, {rootMargin: '1em'}", "SyntaxError"},
      {"() => {}, {rootMargin: '1px 2px 3px 4px 5px'}", "SyntaxError"}, {"() => {}, {rootMargin: ''}", "SyntaxError"},
      {"() => {}, {threshold: [0, 1.5]}", "RangeError"}, {"() => {}, {threshold: NaN}", "RangeError"},
      {"1", "TypeError"}};
  for (const auto& [args, name] : refused) {
    EXPECT_EQ(p.eval("try { new IntersectionObserver(" + std::string(args) + "); 'made' } catch (e) { e.name }"), name)
        << args;
  }
  // A root margin grows the root: the target just below the viewport now intersects.
  p.run("new IntersectionObserver(() => { throw new Error('first') }).observe(document.getElementById('top'));"
        "new IntersectionObserver(l => console.log('margin ' + l[0].isIntersecting + ' ' + l[0].rootBounds.height),"
        "  {rootMargin: '0px 0px 10%'}).observe(document.getElementById('edge'));");
  p.tick();
  Strings log = p.log();
  ASSERT_EQ(log.size(), 2u);
  // The first observer's callback throws; its error is logged and the second observer is still
  // called.
  EXPECT_NE(log[0].find("first"), std::string::npos);
  // The bottom margin is 10% of the root's height: 600 + 60 = 660, which takes in the target that
  // starts at 600.
  EXPECT_EQ(log[1], "margin true 660");
}

TEST(ResizeObserver, ReportsTheFirstSizeOnceAndThenChanges) {
  ObserverPage p;
  // Logs the width from contentRect and the height from borderBoxSize, so both are covered. 'dot'
  // is observed twice and must be listed once, in its first place.
  p.run("const ro = new ResizeObserver((list, o) => console.log(list.map(e => e.target.id + ' ' +"
        "  e.contentRect.width + 'x' + e.borderBoxSize[0].blockSize).join(', ') + ' ' + (o === ro)));"
        "ro.observe(document.getElementById('dot')); ro.observe(document.getElementById('top'));"
        "ro.observe(document.getElementById('gone')); ro.observe(document.getElementById('dot'));");
  p.tick();
  // The first report comes even for sizes of 0x0, whether the element has an empty box or is not
  // displayed, and all targets share one callback.
  EXPECT_EQ(p.log(), Strings{"dot 0x0, top 100x100, gone 0x0 true"});
  p.tick();
  EXPECT_TRUE(p.log().empty());
  p.host->rects[p.id("top")] = {0, 0, 100, 120};
  // 'dot' moves without changing its size, so the report below names 'top' alone.
  p.host->rects[p.id("dot")] = {50, 50, 0, 0};
  ++p.host->generation;
  EXPECT_TRUE(p.engine->wants_frame());
  p.tick();
  EXPECT_EQ(p.log(), Strings{"top 100x120 true"});
  p.run("ro.unobserve(document.getElementById('top')); ro.disconnect()");
  // With every target dropped, a new layout no longer makes the engine want a frame.
  ++p.host->generation;
  EXPECT_FALSE(p.engine->wants_frame());
  EXPECT_EQ(p.eval("try { new ResizeObserver(1) } catch (e) { e.message }"),
            "Failed to construct 'ResizeObserver': The callback provided as parameter 1 is not a function.");
}


// ---- script loading ----

TEST(ScriptLoading, SyncScriptsOfWrittenMarkupWriteAtTheirElementAndFailuresFireError) {
  js_test::Page p("<!doctype html><body><p id=end></p></body>");
  p.host->files["https://example.test/w.js"] = {200, "document.write('<i id=w></i>')"};
  p.host->files["https://example.test/x.js"] = {404, "console.log('never')"};
  p.run("document.write('<script src=w.js></script><script src=x.js onerror=\"console.log(`error`)\"></script>')");
  // The element written by w.js stands directly after the script that wrote it, not at the end of
  // the body, so its previous sibling is that script.
  EXPECT_EQ(p.eval("const w = document.getElementById('w'); w.previousSibling.src + ' ' + w.parentNode.tagName"),
            "https://example.test/w.js BODY");
  // The body that came with the 404 is not run, or 'never' would be logged; the script's error
  // handler runs instead.
  EXPECT_EQ(p.log(), std::vector<std::string>{"0 error"});
  js_test::NativePage n("<body></body>");
  n.host->files["https://example.test/c.js"] = {200, "console.log('ran')"};
  n.run("N.loadScript(0, 'c.js', false, true, false); N.loadScript(0, 'http://[', false, true, false)");
  // The second load has a URL that does not parse. It neither throws nor logs, so the one line
  // comes from c.js.
  EXPECT_EQ(n.log(), std::vector<std::string>{"0 ran"});
  // The fourth argument must be a real boolean: 1 throws and is not converted.
  EXPECT_EQ(n.eval("try { N.loadScript(0, 'c.js', false, 1, false) } catch (e) { 'throws' }"), "throws");
}


TEST(ScriptLoading, InlineClassicScriptsTakeAnyIdAndRunWithoutElementWhenItNamesNoNode) {
  js_test::NativePage p("<body></body>");
  // The loop covers ids that need conversion or are out of range. -5 and 1e12 name no node, so the
  // script runs with currentScript null. NaN becomes 0, the document itself, and 2.7 is cut to 2,
  // the HEAD element that the parser adds after HTML.
  p.run("const seen = [];"
        "for (const id of [-5, 1e12, NaN, 2.7]) N.evalClassic(id, 'seen.push(String(document.currentScript && "
        "document.currentScript.nodeName))', 'https://example.test/', false);");
  EXPECT_EQ(p.eval("seen.join()"), "null,null,#document,HEAD");
  // The fourth argument is required here too; leaving it out throws before 'x' could run.
  EXPECT_EQ(p.eval("try { N.evalClassic(0, 'x', 'u') } catch (e) { 'throws' }"), "throws");
}

}  // namespace
