// Windows and frames in script: the browsing-context table, frame realms in
// the page's runtime, same- and cross-origin window access, postMessage, and
// the indexed and named properties of the window.
#include <gtest/gtest.h>

#include <set>

#include "image/budget.h"
#include "js/frames.h"
#include "js/fake_host.h"
#include "js/webgl_registry.h"
#include "webgl/sys.h"

namespace {

using js_test::FakeHost;

// A host whose page makes a child frame for every iframe a script asks
// about, and which records navigations.
class FrameHost : public FakeHost {
 public:
  bool iframe_context(dom::NodeId, std::shared_ptr<void>, uint32_t) override { return true; }
  void navigate(const net::Url& url, bool replace, const net::Url&, net::ReferrerPolicy) override { navigations.emplace_back(url.serialize(), replace); }
  bool open_window(const net::Url& url) override {
    opened.push_back(url.serialize());
    return true;
  }
  std::optional<uint32_t> open_popup(const net::Url& url, std::string_view name, bool opener) override {
    opened.push_back(url.serialize() + " " + std::string(name) + (opener ? " opener" : ""));
    return opener ? 1 : 0;
  }
  std::vector<std::pair<std::string, bool>> navigations;
  std::vector<std::string> opened;
};

// A realm of its own for a frame document.
struct Frame {
  std::shared_ptr<FrameHost> host = std::make_shared<FrameHost>();
  base::RcCell<dom::Document> document;
  std::unique_ptr<js::ScriptEngine> engine;

  std::string eval(std::string_view code) {
    auto r = engine->eval(code);
    return r ? *r : "Err: " + r.error();
  }
  std::vector<std::string> log() {
    std::vector<std::string> out;
    for (auto& line : engine->realm().take_log()) out.push_back(std::to_string(line.level) + " " + line.text);
    return out;
  }
};

// A page at https://a.test/ with iframes, and realms made for its frames.
struct Frames {
  std::shared_ptr<FrameHost> host = std::make_shared<FrameHost>();
  js_test::Page page;
  std::vector<std::unique_ptr<Frame>> frames;

  explicit Frames(std::string_view body, std::string_view url = "https://a.test/top.html")
      : page(std::string("<!doctype html><body>") + std::string(body), url) {
    page.host = host;
    page.engine->realm().host = host;
  }
  // Commits a document at `url` into context `id` (the next id when 0).
  Frame& commit(uint32_t id, std::string_view url, std::optional<std::string> origin = std::nullopt,
                std::string_view body = "") {
    auto f = std::make_unique<Frame>();
    f->document = base::make_rc<base::Cell<dom::Document>>(
        html::parse_document(std::string("<!doctype html><body>") + std::string(body)));
    auto made = js::ScriptEngine::new_frame_realm(page.engine->realm().stack, id, f->document, *net::Url::parse(url),
                                                  f->host, std::nullopt, std::move(origin), false);
    EXPECT_TRUE(made) << (made ? "" : made.error());
    f->engine = std::move(*made);
    frames.push_back(std::move(f));
    return *frames.back();
  }
  js::RealmStack& table() { return *page.engine->realm().stack; }
};

TEST(Windows, ATopLevelPageIsItsOwnParentAndTop) {
  Frames f("<p>x</p>");
  EXPECT_EQ(f.page.eval("[parent, top, self, window, frames, globalThis].every(w => w === window)"), "true");
  EXPECT_EQ(f.page.eval("[frameElement, opener, length, closed, name, origin].join()"), ",,0,false,,https://a.test");
  EXPECT_EQ(f.page.eval("Object.getPrototypeOf(window) === Window.prototype && window instanceof EventTarget"),
            "true");
  EXPECT_EQ(f.page.eval("try { new Window(); 'made' } catch (e) { e.message }"), "Illegal constructor");
  EXPECT_EQ(f.page.eval("name = 7; [name, typeof name].join()"), "7,string");
  js::RealmStack& t = f.table();
  EXPECT_FALSE(js::frames::contains(t, 5));
  EXPECT_EQ(js::frames::parent_of(t, 0), std::nullopt);
  EXPECT_TRUE(js::frames::child_list(t, 0).empty());
}

TEST(Windows, ContextsGetIdsInOrderAndNeverAgain) {
  Frames f("<iframe id=a></iframe><iframe id=b></iframe><div id=d></div><template><iframe></iframe></template>");
  EXPECT_EQ(f.page.eval("length"), "2");
  EXPECT_EQ(f.page.eval("document.createElement('iframe').contentWindow"), "null") << "a detached iframe";
  js::RealmStack& t = f.table();
  auto kids = js::frames::child_list(t, 0);
  ASSERT_EQ(kids, (std::vector<uint32_t>{1, 2}));
  // Moving b before a reorders the list; removing a drops it from the list
  // while its record stays; a new iframe takes the next number.
  EXPECT_EQ(f.page.eval("document.body.insertBefore(b, a); length"), "2");
  EXPECT_EQ(js::frames::child_list(t, 0), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(f.page.eval("a.remove(); length"), "1");
  EXPECT_TRUE(js::frames::contains(t, 1));
  js::frames::remove(t, 1);
  EXPECT_EQ(f.page.eval("document.body.append(document.createElement('iframe')); length"), "2");
  EXPECT_EQ(js::frames::child_list(t, 0), (std::vector<uint32_t>{2, 3}));
}

TEST(Windows, FrameOriginsAndTheSameOriginRule) {
  Frames f("<iframe></iframe><iframe></iframe><iframe></iframe><iframe></iframe><iframe></iframe>");
  ASSERT_EQ(f.page.eval("length"), "5");
  Frame& https_port = f.commit(1, "https://a.test:8443/x");
  Frame& data = f.commit(2, "data:text/html,x");
  Frame& null1 = f.commit(3, "https://a.test/s", "null");
  Frame& file = f.commit(4, "file:///tmp/x.html");
  Frame& about = f.commit(5, "about:srcdoc", f.page.engine->realm().origin);
  EXPECT_EQ(https_port.engine->realm().origin, "https://a.test:8443");
  EXPECT_EQ(data.engine->realm().origin, "null#1");
  EXPECT_EQ(null1.engine->realm().origin, "null#2");
  EXPECT_EQ(file.engine->realm().origin, "file://");
  EXPECT_EQ(null1.eval("origin"), "null");
  // A file document's origin is opaque to its scripts, though its location names "file://".
  EXPECT_EQ(file.eval("origin + ' ' + location.origin"), "null file://");
  EXPECT_EQ(https_port.eval("origin"), "https://a.test:8443");
  EXPECT_EQ(f.page.eval("[0, 1, 2, 3, 4].map(i => { try { return frames[i].document.body.tagName } "
                        "catch (e) { return e.name } }).join()"),
            "SecurityError,SecurityError,SecurityError,SecurityError,BODY");
  EXPECT_EQ(f.page.eval("frames[4].document === document ? 'one' : frames[4].frameElement.tagName"), "IFRAME");
  EXPECT_EQ(about.eval("parent.document.querySelectorAll('iframe').length"), "5");
  EXPECT_EQ(data.eval("try { parent.document; 'read' } catch (e) { e.name }"), "SecurityError");
}

// A frame of the parent's origin gets its iframe element from the parent's
// realm; no window carries a function that wraps nodes by number (it would
// open closed shadow roots to page code), and a frame of another origin gets null.
TEST(Windows, FrameElementComesWithoutAWrapperOnAnyGlobal) {
  Frames f("<iframe id=same></iframe><iframe id=other></iframe>");
  ASSERT_EQ(f.page.eval("length"), "2");
  Frame& same = f.commit(1, "about:srcdoc", f.page.engine->realm().origin);
  Frame& other = f.commit(2, "https://b.test/x.html");
  EXPECT_EQ(same.eval("frameElement === parent.document.getElementById('same')"), "true");
  EXPECT_EQ(same.eval("frameElement === frameElement"), "true");
  EXPECT_EQ(other.eval("String(frameElement)"), "null");
  const char* wrapper_symbols =
      "Object.getOwnPropertySymbols(window).filter(s => typeof window[s] === 'function').map(String).join() + "
      "'|' + typeof window[Symbol.for('larkspan.wrapNode')]";
  EXPECT_EQ(f.page.eval(wrapper_symbols), "|undefined");
  EXPECT_EQ(same.eval(wrapper_symbols), "|undefined");
}

// A frame that fills the script heap is stopped at its share of the page's
// heap: it gets the engine's out-of-memory error, the console names it once,
// and the page and its other frames go on.
TEST(Windows, AFrameHoldsAtMostItsShareOfThePagesScriptHeap) {
  Frames f("<iframe name=greedy></iframe><iframe name=other></iframe>");
  ASSERT_EQ(f.page.eval("length"), "2");
  Frame& greedy = f.commit(1, "https://a.test/g.html");
  const char* fill = "var keep = []; try { for (;;) keep.push(new Array(100000).fill(1.5)); } catch (e) { String(e) }";
  EXPECT_EQ(greedy.eval(fill), "InternalError: out of memory");
  const js::HeapShare* share = greedy.engine->realm().heap_share;
  ASSERT_NE(share, nullptr);
  // Within a few of its 1.6 MB arrays of the share: where the fill stops
  // moves with the collector's timing, and so with whatever else the
  // realm's set-up allocates.
  EXPECT_GT(share->used, size_t{56} << 20);
  EXPECT_LE(share->used, size_t{64} << 20);
  // The last array goes, so that the scripts below have room to compile
  // whatever the realm's own set-up left.
  EXPECT_EQ(greedy.eval("keep.pop().length"), "100000");
  EXPECT_EQ(greedy.log(), std::vector<std::string>{
                              "2 frame \"greedy\" (https://a.test/g.html) ran out of script memory: a frame may hold "
                              "at most 64 MiB of its page's script heap, and all the page's frames 256 MiB together"});
  Frame& other = f.commit(2, "https://a.test/o.html");
  ASSERT_TRUE(other.engine);
  EXPECT_EQ(other.eval("new Array(1000000).fill(2).length"), "1000000");
  EXPECT_EQ(f.page.eval("new Array(10000000).fill(3).length"), "10000000");
  // Told once, however often the frame runs out again.
  EXPECT_EQ(greedy.eval("try { keep.push(new Array(1e7).fill(1)); 'kept' } catch (e) { e.message }"), "out of memory");
  EXPECT_TRUE(greedy.log().empty());
  EXPECT_EQ(greedy.eval("keep = null; new Array(1000).fill(0).length"), "1000");
}

// A frame's script runs with every amount of room left in its share of the
// heap and ends in its own error or the out-of-memory error, never a crash:
// an error whose backtrace cannot be stored stays alive while the backtrace
// is written (the out-of-memory error that took its place as the pending
// exception once freed it part-way), and a script whose compiling runs out
// of memory is refused instead of read back from missing byte code.
TEST(Windows, AnErrorWhoseBacktraceRunsOutOfMemoryIsNotFreedWhileWritten) {
  Frames f("<iframe name=tight></iframe>");
  ASSERT_EQ(f.page.eval("length"), "1");
  Frame& tight = f.commit(1, "https://a.test/t.html");
  // Stacks of every frame, so that the backtrace is long.
  ASSERT_EQ(tight.eval("Error.stackTraceLimit = Infinity;"
                       "function deep(n) { return n ? deep(n - 1) : null.x }"
                       "function raise() { try { deep(40) } catch (e) { return e.name } } raise()"),
            "TypeError");
  js::HeapShare* share = tight.engine->realm().heap_share;
  ASSERT_NE(share, nullptr);
  std::set<std::string> answers;
  for (size_t room = 0; room < 24576; room += 16) {
    // The frame's other allocations hold all but `room` bytes of its share.
    const size_t lifted = share->cap - room - std::min(share->used, share->cap - room);
    share->used += lifted;
    answers.insert(tight.eval("raise()"));
    share->used -= lifted;
  }
  answers.erase("Err: InternalError: out of memory");  // the call itself found no room
  EXPECT_EQ(answers, (std::set<std::string>{"InternalError", "TypeError"}));
  EXPECT_EQ(tight.eval("raise()"), "TypeError");
}

// The pictures a frame's scripts decode take their room from the page
// realm's image budget: a page of many frames would otherwise hold one
// budget a frame.
TEST(Windows, FramesShareThePagesImageBudget) {
  Frames f("<iframe></iframe><iframe></iframe>");
  Frame& same = f.commit(1, "https://a.test/f.html");
  Frame& other = f.commit(2, "https://b.test/f.html");
  EXPECT_EQ(same.engine->realm().image_budget, f.page.engine->realm().image_budget);
  EXPECT_EQ(other.engine->realm().image_budget, f.page.engine->realm().image_budget);
}

// The canvases of a page's frames, of its origin or another, take their
// pixels from the page realm's canvas budget. With room for one 100 x 100
// surface, which the page holds, a frame's canvas gets none until the page's
// is made smaller; the bytes of a frame's canvases go back with its realm.
TEST(Windows, FramesShareThePagesCanvasBudget) {
  constexpr uint64_t kSurface = 100 * 100 * 4;
  Frames f("<iframe></iframe><iframe></iframe>");
  auto budget = std::make_shared<image::SurfaceBudget>(kSurface);
  f.page.engine->realm().canvas_budget = budget;
  Frame& same = f.commit(1, "https://a.test/f.html");
  Frame& other = f.commit(2, "https://b.test/f.html");
  // Draws on a new 100 x 100 canvas, kept, and reads its last pixel's alpha.
  const std::string drawn =
      "{ const c = document.createElement('canvas'); c.width = c.height = 100; (self.kept ||= []).push(c);"
      "  const g = c.getContext('2d'); g.fillRect(0, 0, 100, 100); g.getImageData(99, 99, 1, 1).data[3] }";
  EXPECT_EQ(f.page.eval(drawn), "255");
  EXPECT_EQ(same.eval(drawn), "0");
  EXPECT_EQ(other.eval(drawn), "0");
  EXPECT_EQ(budget->held(), kSurface);
  // Half the page's canvas goes back, and the other origin's frame has it.
  f.page.eval("kept[0].height = 50");
  EXPECT_EQ(budget->held(), kSurface / 2);
  EXPECT_EQ(other.eval("kept[0].height = 50; { const g = kept[0].getContext('2d'); g.fillRect(0, 0, 100, 50);"
                       "  g.getImageData(99, 49, 1, 1).data[3] }"),
            "255");
  EXPECT_EQ(same.eval(drawn), "0");
  EXPECT_EQ(budget->held(), kSurface);
  // The frame's realm going gives its canvas's bytes back.
  other.engine.reset();
  EXPECT_EQ(budget->held(), kSurface / 2);
  EXPECT_EQ(same.eval("kept[1].height = 50; { const g = kept[1].getContext('2d'); g.fillRect(0, 0, 100, 50);"
                      "  g.getImageData(99, 49, 1, 1).data[3] }"),
            "255");
  EXPECT_EQ(budget->held(), kSurface);
}

// A frame whose shares have no room left for a new context does not start:
// making one there would crash the script engine.
TEST(Windows, AFrameWithoutRoomForItsContextIsRefused) {
  Frames f("<iframe name=late></iframe>");
  js::HeapShare* together = f.table().frames_share;
  ASSERT_NE(together, nullptr);
  const size_t held = together->used;
  together->used = together->cap - 4096;  // the other frames hold all but 4 KiB
  auto refused = js::ScriptEngine::new_frame_realm(f.page.engine->realm().stack, 1,
                                                   base::make_rc<base::Cell<dom::Document>>(html::parse_document("<p>")),
                                                   *net::Url::parse("https://a.test/late.html"), f.host, std::nullopt,
                                                   std::nullopt, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "frame (https://a.test/late.html): out of memory");
  together->used = held;
  Frame& later = f.commit(2, "https://a.test/later.html");
  EXPECT_EQ(later.eval("1 + 1"), "2");
}

TEST(Windows, CrossOriginWindowsShowOnlyWhatIsAllowed) {
  Frames f("<iframe name=other></iframe><iframe name=location></iframe>");
  ASSERT_EQ(f.page.eval("length"), "2");
  Frame& other = f.commit(1, "https://b.test/other.html");
  f.commit(2, "https://b.test/named.html");
  const char* blocked = "Failed to read a named property 'document' from 'Window': Blocked a frame with origin "
                        "\"https://a.test\" from accessing a cross-origin frame.";
  EXPECT_EQ(f.page.eval("try { frames[0].document } catch (e) { e.name + ': ' + e.message }"),
            std::string("SecurityError: ") + blocked);
  EXPECT_EQ(f.page.eval("typeof frames[0].postMessage"), "function");
  EXPECT_EQ(f.page.eval("try { 'document' in frames[0] } catch (e) { e.name }"), "SecurityError");
  EXPECT_EQ(f.page.eval("(frames[0] === frames[0]) + ',' + (frames[0] === other) + ',' + "
                        "(frames[0].parent === window)"),
            "true,true,true");
  EXPECT_EQ(f.page.eval("try { frames[0].location.href } catch (e) { e.message.slice(0, 58) }"),
            "Failed to read a named property 'href' from 'Location': Bl");
  EXPECT_EQ(f.page.eval("try { frames[0].x = 1 } catch (e) { e.message.slice(0, 38) }"),
            "Failed to set a named property 'x' on ");
  f.page.eval("frames[0].location.href = 'next.html'; frames[0].location = 'https://c.test/'");
  EXPECT_EQ(other.host->navigations,
            (std::vector<std::pair<std::string, bool>>{{"https://a.test/next.html", false}, {"https://c.test/", false}}));
  EXPECT_EQ(f.page.eval("try { frames[0].location = 'http://['; 'set' } catch (e) { e.name }"), "SyntaxError");
  EXPECT_EQ(f.page.eval("typeof location.href"), "string") << "a frame named like a global gets no property";
  EXPECT_EQ(f.page.eval("window.other === frames[0]"), "true");
  EXPECT_EQ(f.page.eval("other = 5; [other, Object.keys(window).includes('other')].join()"), "5,true");
}

// Another origin's window and location list the names they let through,
// each with a descriptor: accessors for the window's attributes (only
// location with a setter, only href of the location), values for the
// functions, the child frames by index, and "then" and three symbols as
// undefined values; any other name throws.
TEST(Windows, CrossOriginWindowsDescribeWhatTheyAllow) {
  Frames f("<iframe></iframe>");
  ASSERT_EQ(f.page.eval("length"), "1");
  f.commit(1, "https://b.test/other.html");
  f.page.eval("function d(o, k) { try { var x = Object.getOwnPropertyDescriptor(o, k); } catch (e) { return e.name; }"
              "  return ['value' in x ? typeof x.value : '', x.get ? x.get.name : '-', x.set ? x.set.name : '-',"
              "    x.writable, x.enumerable, x.configurable].join(' '); }"
              "var w = frames[0]; function keys(o) { return Reflect.ownKeys(o).map(String).join(); }");
  EXPECT_EQ(f.page.eval("keys(w)"),
            "window,self,location,closed,frames,length,top,opener,parent,blur,close,focus,postMessage,then,"
            "Symbol(Symbol.toStringTag),Symbol(Symbol.hasInstance),Symbol(Symbol.isConcatSpreadable)");
  EXPECT_EQ(f.page.eval("keys(w.location)"),
            "href,replace,then,Symbol(Symbol.toStringTag),Symbol(Symbol.hasInstance),"
            "Symbol(Symbol.isConcatSpreadable)");
  EXPECT_EQ(f.page.eval("Object.keys(w).length + ',' + Object.keys(w.location).length"), "0,0");
  const std::pair<const char*, const char*> cases[] = {
      {"d(w, 'closed')", " get closed -  false true"},
      {"d(w, 'location')", " get location set location  false true"},
      {"d(w, 'postMessage')", "function - - false false true"},
      {"d(w, 'then')", "undefined - - false false true"},
      {"d(w, Symbol.toStringTag)", "undefined - - false false true"},
      {"d(w, Symbol.iterator)", "SecurityError"},
      {"d(w, 'document')", "SecurityError"},
      {"d(w, '0')", "SecurityError"},
      {"d(w.location, 'href')", " - set href  false true"},
      {"d(w.location, 'replace')", "function - - false false true"},
      {"d(w.location, 'hash')", "SecurityError"},
      {"Object.getOwnPropertyDescriptor(w, 'length').get.call(w)", "0"},
      {"Object.getOwnPropertyDescriptor(w, 'length').get.call(window)", "1"},
      {"try { Object.getOwnPropertyDescriptor(w, 'closed').get.call({}) } catch (e) { e.name }", "TypeError"},
      {"w.postMessage.length + ',' + (w.close === w.close)", "1,true"},
      {"try { Object.setPrototypeOf(w, null) } catch (e) { e.name }", "SecurityError"},
      {"try { Object.preventExtensions(w.location) } catch (e) { e.name }", "SecurityError"},
      {"try { 'then' in w } catch (e) { e.name }", "SecurityError"},
      {"'href' in w.location", "true"},
      {"try { String(w) } catch (e) { e.name }", "SecurityError"},
  };
  for (const auto& [js, want] : cases) EXPECT_EQ(f.page.eval(js), want) << js;
}

TEST(Windows, PostMessageDeliversWithOriginAndSource) {
  Frames f("<iframe></iframe><iframe></iframe>");
  ASSERT_EQ(f.page.eval("length"), "2");
  Frame& same = f.commit(1, "https://a.test/same.html");
  Frame& cross = f.commit(2, "https://b.test/cross.html");
  const char* listen = "var got = []; addEventListener('message', e => got.push([e.data.n, e.origin, "
                       "e.source === parent, e.isTrusted, e.ports.length].join()))";
  same.eval(listen);
  cross.eval(listen);
  EXPECT_EQ(f.page.eval("frames[0].postMessage({n: 1}); frames[1].postMessage({n: 2}, {targetOrigin: '*'});"
                        "frames[1].postMessage({n: 3}, 'https://c.test'); frames[1].postMessage({n: 4}, 'https://b.test/p')"),
            "undefined");
  same.engine->pump(false);
  cross.engine->pump(false);
  EXPECT_EQ(same.eval("got.join(';')"), "1,https://a.test,true,true,0");
  EXPECT_EQ(cross.eval("got.join(';')"), "2,https://a.test,true,true,0;4,https://a.test,true,true,0");
  EXPECT_EQ(f.page.log(), (std::vector<std::string>{
                              "3 Failed to execute 'postMessage' on 'DOMWindow': The target origin provided "
                              "('https://c.test') does not match the recipient window's origin ('https://b.test')."}));
  EXPECT_EQ(f.page.eval("try { postMessage(() => 1, '*') } catch (e) { e.name }"), "DataCloneError");
  EXPECT_EQ(f.page.eval("try { postMessage(document.body, '*') } catch (e) { e.name }"), "DataCloneError");
  EXPECT_EQ(f.page.eval("try { postMessage(1, 'nowhere') } catch (e) { e.name }"), "SyntaxError");
  EXPECT_EQ(f.page.eval("try { postMessage() } catch (e) { e.message }"),
            "Failed to execute 'postMessage' on 'Window': 1 argument required, but only 0 present.");
  // A cycle and a transferred buffer arrive whole; the sender's buffer is detached.
  cross.eval("var a = {b: new Uint8Array([1, 2])}; a.self = a; var buf = new ArrayBuffer(4);"
             "parent.postMessage([a, buf], '*', [buf])");
  EXPECT_EQ(cross.eval("buf.byteLength"), "0");
  f.page.eval("var seen; addEventListener('message', e => seen = e)");
  f.page.engine->pump(false);
  EXPECT_EQ(f.page.eval("[seen.data[0].self === seen.data[0], seen.data[0].b[1], seen.data[1].byteLength, "
                        "seen.origin, seen.source === frames[1]].join()"),
            "true,2,4,https://b.test,true");
}

// A port that travels between windows arrives as a new port of the
// recipient's realm, whatever the sender's origin: no object of one realm
// reaches another. An object that only looks like a port does not travel.
TEST(Windows, PortsArriveAsPortsOfTheRecipientsRealm) {
  Frames f("<iframe></iframe><iframe></iframe>");
  ASSERT_EQ(f.page.eval("length"), "2");
  Frame& same = f.commit(1, "https://a.test/same.html");
  Frame& cross = f.commit(2, "https://evil.test/cross.html");
  f.page.eval("var ports = []; addEventListener('message', e => ports.push(e.ports.length + ' ' +"
              " (Object.getPrototypeOf(e.ports[0]) === MessagePort.prototype)))");
  for (Frame* fr : {&same, &cross}) {
    EXPECT_EQ(fr->eval("try { parent.postMessage('p', {targetOrigin: '*', transfer: [new MessageChannel().port1]}); 'ok' }"
                       " catch (e) { e.name + e.message }"),
              "ok");
    EXPECT_EQ(fr->eval("class MessagePort {}; try { parent.postMessage('p', {targetOrigin: '*',"
                       " transfer: [new MessagePort()]}) } catch (e) { e.name }"),
              "DataCloneError");
  }
  f.page.engine->pump(false);
  EXPECT_EQ(f.page.eval("ports.join()"), "1 true,1 true");
}

TEST(Windows, RemovedContextsLoseTheirMessagesAndTheQueueIsBounded) {
  Frames f("<iframe></iframe><iframe></iframe>");
  ASSERT_EQ(f.page.eval("length"), "2");
  f.page.eval("frames[0].postMessage(1, '*'); frames[0].postMessage(2, '*'); frames[1].postMessage(3, '*')");
  js::RealmStack& t = f.table();
  js::frames::remove(t, 1);
  ASSERT_EQ(t.messages.borrow()->size(), 1u);
  EXPECT_EQ(t.messages.borrow()->front().target, 2u);
  // The removed iframe's element is still there: it gets a new context, which
  // the window's frames answer (never the forgotten one).
  EXPECT_EQ(f.page.eval("frames[0].postMessage('kept', '*'); frames[0] !== null"), "true");
  EXPECT_EQ(t.messages.borrow()->back().target, 3u);
  EXPECT_EQ(f.page.eval("for (let i = 0; i < 10000; i++) frames[0].postMessage(i, '*')"), "undefined");
  EXPECT_EQ(t.messages.borrow()->size(), js::kMaxWindowMessages);
  EXPECT_EQ(t.messages.borrow()->front().target, 3u) << "the two oldest messages were pushed out first";
}

TEST(Windows, SandboxedFramesNavigateOnlyThemselvesAndBelow) {
  Frames f("<iframe></iframe>");
  ASSERT_EQ(f.page.eval("length"), "1");
  Frame& boxed = f.commit(1, "https://a.test/boxed.html", "null");
  boxed.engine->realm().sandboxed = true;
  EXPECT_EQ(boxed.eval("[() => parent.location = 'https://a.test/away',"
                       " () => top.location.replace('https://a.test/gone')]"
                       ".map(f => { try { f(); return 'went' } catch (e) { return e.name } }).join()"),
            "SecurityError,SecurityError");
  EXPECT_TRUE(f.host->navigations.empty());
  EXPECT_EQ(boxed.log().size(), 2u);
  boxed.engine->realm().top_navigation_allowed = true;
  boxed.eval("top.location = 'https://a.test/allowed'");
  EXPECT_EQ(f.host->navigations, (std::vector<std::pair<std::string, bool>>{{"https://a.test/allowed", false}}));
}

// A frame navigates the frames of its origin, those below one of its origin,
// and its top window.
TEST(Windows, FramesNavigateOnlyFramesBelowTheirOrigin) {
  Frames f("<iframe></iframe><iframe></iframe><iframe></iframe>");
  ASSERT_EQ(f.page.eval("length"), "3");
  Frame& one = f.commit(1, "https://b.test/one.html");
  Frame& two = f.commit(2, "https://a.test/two.html");
  Frame& three = f.commit(3, "https://b.test/three.html");
  const auto go = [](Frame& from, const char* target) {
    return from.eval(std::string("try { ") + target + ".location = 'https://c.test/'; 'went' } catch (e) { e.name }");
  };
  struct Case {
    Frame* from;
    const char* target;
    std::shared_ptr<FrameHost> navigated;  // none when refused
  };
  const Case cases[] = {
      {&one, "parent[1]", nullptr},            // a sibling of the top's origin
      {&one, "parent[2]", three.host},         // a sibling of its own origin
      {&two, "parent[0]", one.host},           // below the top, which is of its origin
      {&one, "top", f.host},                   // the top, of another origin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    for (auto* host : {f.host.get(), one.host.get(), two.host.get(), three.host.get()}) host->navigations.clear();
    EXPECT_EQ(go(*c.from, c.target), c.navigated ? "went" : "SecurityError");
    for (auto& host : {f.host, one.host, two.host, three.host}) {
      EXPECT_EQ(host->navigations.size(), host == c.navigated ? 1u : 0u);
    }
  }
  EXPECT_EQ(one.log().size(), 1u) << "the refusal is told on the console";
}

// A link a script clicks goes to the window its target names, under the
// same rule as a script's navigation; a name no frame has, or only a frame
// the link's window may not navigate, opens a window of that name.
TEST(Windows, ScriptClickedLinksGoToTheWindowTheirTargetNames) {
  Frames f("<iframe name=left></iframe><iframe name=right></iframe>");
  ASSERT_EQ(f.page.eval("length"), "2");
  const char* links = "<a id=self href=s>.</a><a id=top target=_TOP href=t>.</a><a id=up target=_parent href=p>.</a>"
                      "<a id=left target=left href=l>.</a><a id=right target=right href=r>.</a>"
                      "<a id=away target=away href=w>.</a>";
  Frame& left = f.commit(1, "https://a.test/one.html", std::nullopt, links);
  Frame& right = f.commit(2, "https://b.test/two.html", std::nullopt, links);
  using Navigations = std::vector<std::pair<std::string, bool>>;
  struct Case {
    Frame* from;
    const char* link;
    FrameHost* navigated;  // none when refused
    const char* url;
    bool replace;  // a page's own navigation replaces it while it loads
  };
  const Case cases[] = {
      {&left, "self", left.host.get(), "https://a.test/s", true},
      {&left, "top", f.host.get(), "https://a.test/t", false},
      {&left, "up", f.host.get(), "https://a.test/p", false},
      {&left, "right", right.host.get(), "https://a.test/r", false},  // below the top, of its origin
      {&right, "left", nullptr, "", false},                           // below a top of another origin: a window
      {&right, "top", f.host.get(), "https://b.test/t", false},       // the top, of another origin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    for (auto* host : {f.host.get(), left.host.get(), right.host.get()}) host->navigations.clear();
    c.from->eval(std::string("document.getElementById('") + c.link + "').click()");
    for (auto* host : {f.host.get(), left.host.get(), right.host.get()}) {
      const Navigations want = host == c.navigated ? Navigations{{c.url, c.replace}} : Navigations{};
      EXPECT_EQ(host->navigations, want);
    }
  }
  left.eval("document.getElementById('away').click()");
  EXPECT_EQ(left.host->opened, (std::vector<std::string>{"https://a.test/w away opener"}));
  EXPECT_EQ(right.host->opened, (std::vector<std::string>{"https://b.test/l left opener"}));
}

TEST(Windows, IndexedFramesStopAt64AndNamedElementsResolve) {
  std::string body = "<div id=foo-bar></div><div id=1x></div><p id=name></p>";
  for (int i = 0; i < 70; ++i) body += "<iframe></iframe>";
  Frames f(body);
  EXPECT_EQ(f.page.eval("[length, 63 in window, 64 in window, window[63] !== null].join()"), "70,true,false,true");
  EXPECT_EQ(f.page.eval("[window['foo-bar'].tagName, '1x' in window, typeof name].join()"), "DIV,false,string");
  EXPECT_EQ(f.page.eval("document.getElementById('foo-bar').remove(); window['foo-bar']"), "undefined");
}

// Before each task the window gains a property for each new element id of
// the form of an identifier (ASCII letters, digits, "_", "$" and "-", not
// first a digit or "-") that names no property yet, the first element of
// that id answering; and a browsing context for each new iframe. An id set
// or changed without any change of the tree, an element added, an iframe
// added, and a property a script deleted while its element stays all count
// at the next task.
TEST(Windows, NamedElementsAndFramesFollowTheTreeFromTaskToTask) {
  Frames f("<div id=first></div><p></p><i id=a.b></i><i id=$d></i><i id=_e-9></i><i id=\u00e9></i><i id=x\u00e9>"
           "</i><i id=9z></i><i id=top></i><b id=dup></b><u id=dup></u>");
  EXPECT_EQ(f.page.eval("[typeof first, 'second' in window, length].join()"), "object,false,0");
  EXPECT_EQ(f.page.eval("['a.b', '$d', '_e-9', '\u00e9', 'x\u00e9', '9z'].map(k => k in window).join()"),
            "false,true,true,false,false,false");
  EXPECT_EQ(f.page.eval("[top === window, dup.tagName].join()"), "true,B");
  f.page.eval("document.querySelector('p').id = 'second'");
  EXPECT_EQ(f.page.eval("window.second.tagName"), "P");
  f.page.eval("document.querySelector('p').setAttribute('id', 'third')");
  EXPECT_EQ(f.page.eval("[window.third.tagName, window.second].join()"), "P,");
  f.page.eval("const s = document.createElement('span'); s.id = 'fourth'; document.body.append(s)");
  EXPECT_EQ(f.page.eval("window.fourth.tagName"), "SPAN");
  EXPECT_EQ(f.page.eval("delete window.first; 'first' in window"), "false");
  EXPECT_EQ(f.page.eval("window.first.tagName"), "DIV");
  f.page.eval("document.body.append(document.createElement('iframe'))");
  EXPECT_EQ(f.page.eval("length"), "1");
  f.page.eval("document.body.prepend(document.createElement('iframe'))");
  EXPECT_EQ(f.page.eval("length"), "2");
}

TEST(Windows, SimplePropertiesAndFunctions) {
  Frames f("");
  EXPECT_EQ(f.page.eval("[innerWidth === outerWidth, screenX, devicePixelRatio > 0, status = 'x', status].join()"),
            "true,0,true,x,x");
  EXPECT_EQ(f.page.eval("[find('x'), getMatchedCSSRules().length].join()"), "false,0");
  // No address opens about:blank; noopener answers null.
  EXPECT_EQ(f.page.eval("[open() !== null, open('w.html', 'n') !== null, open('w.html', '', 'noopener')].join()"),
            "true,true,");
  EXPECT_EQ(f.host->opened, (std::vector<std::string>{"about:blank  opener", "https://a.test/w.html n opener",
                                                      "https://a.test/w.html "}));
  EXPECT_EQ(f.page.eval("typeof visualViewport.width + ',' + styleMedia.type"), "number,screen");
}

// Only real loopback hosts count as secure, not any host beginning "127.".
TEST(Windows, IsSecureContext) {
  struct Case {
    const char* url;
    const char* secure;
  } cases[] = {{"https://a.test/", "true"},       {"http://a.test/", "false"},
               {"http://127.0.0.1:8080/", "true"}, {"http://127.evil.test/", "false"},
               {"http://127.0.0.300/", "false"},   {"http://localhost/", "true"},
               {"http://x.localhost/", "true"},    {"http://[::1]/", "true"},
               {"file:///tmp/x.html", "true"}};
  for (const Case& c : cases) {
    js_test::Page p("<p>", c.url);
    EXPECT_EQ(p.eval("isSecureContext"), c.secure) << c.url;
  }
}

// A frame is a secure context when its own document is trustworthy and so
// is every document above it: about:blank and srcdoc frames go by their
// creator, a data: frame (whose origin is opaque) never is one.
TEST(Windows, FramesAreSecureContextsOnlyBelowSecureContexts) {
  struct Case {
    const char* top;
    const char* frame;
    bool own_origin;  // the frame takes its parent's origin (about: frames)
    const char* secure;
  } cases[] = {
      {"https://a.test/", "https://b.test/f", false, "true"},
      {"https://a.test/", "about:srcdoc", true, "true"},
      {"https://a.test/", "about:blank", true, "true"},
      {"https://a.test/", "data:text/html,x", false, "false"},
      {"https://a.test/", "http://localhost/f", false, "true"},
      {"http://a.test/", "https://b.test/f", false, "false"},
      {"http://a.test/", "about:srcdoc", true, "false"},
      {"http://127.0.0.1:8/", "about:srcdoc", true, "true"},
      {"http://localhost/", "https://b.test/f", false, "true"},
  };
  for (const Case& c : cases) {
    Frames f("<iframe></iframe><iframe></iframe>", c.top);
    ASSERT_EQ(f.page.eval("length"), "2");
    auto origin = c.own_origin ? std::optional(f.page.engine->realm().origin) : std::nullopt;
    Frame& child = f.commit(1, c.frame, origin, "<iframe></iframe>");
    EXPECT_EQ(child.eval("isSecureContext"), c.secure) << c.top << " " << c.frame;
    // An https frame inside it answers as it does.
    ASSERT_EQ(child.eval("length"), "1");
    auto below = js::frames::child_list(f.table(), 1);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(f.commit(below[0], "https://c.test/g").eval("isSecureContext"), c.secure) << c.top << " " << c.frame;
  }
}

// The page and its frames draw on one WebAssembly budget: once the page and
// three frames hold 256 MiB each, a fourth frame can neither grow a memory nor
// make one.
TEST(Windows, FramesShareThePagesWebAssemblyBudget) {
  Frames f("<iframe></iframe><iframe></iframe><iframe></iframe><iframe></iframe>");
  const char* hold = "var held = new WebAssembly.Memory({initial: 4096}); held.buffer.byteLength";
  EXPECT_EQ(f.page.eval(hold), "268435456");
  for (uint32_t id = 1; id <= 3; ++id) EXPECT_EQ(f.commit(id, "https://a.test/f").eval(hold), "268435456") << id;
  Frame& last = f.commit(4, "https://a.test/f");
  EXPECT_EQ(last.eval("var m = new WebAssembly.Memory({initial: 0});"
                      "try { m.grow(1); 'grew' } catch (e) { e.constructor.name + ': ' + e.message }"),
            "RangeError: WebAssembly.Memory.grow(): Maximum memory size exceeded");
  EXPECT_EQ(last.eval("try { new WebAssembly.Memory({initial: 1}); 'made' } catch (e) { e.constructor.name + ': ' + e.message }"),
            "RangeError: WebAssembly.Memory(): could not allocate memory (over the page's wasm memory budget)");
}

// The page and its frames draw on one WebGL memory budget: with room for
// two 4 MiB textures, the page's and a first frame's fit and a second frame's
// is refused, until the page deletes its own.
TEST(Windows, FramesShareThePagesWebGLBudget) {
  if (!webgl::sys::gl_available()) GTEST_SKIP() << "no OpenGL: " << webgl::sys::init_error();
  Frames f("<iframe></iframe><iframe></iframe>");
  const char* hold = "var c = document.createElement('canvas'); c.width = c.height = 1;"
                     "var g = c.getContext('webgl', {antialias: false}), t = g.createTexture();"
                     "g.bindTexture(g.TEXTURE_2D, t);"
                     "g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, 1024, 1024, 0, g.RGBA, g.UNSIGNED_BYTE, null); g.getError()";
  auto limit = [](js::ScriptEngine& e) { js::webgl_registry(e.realm()).memory_limit = 10 << 20; };
  limit(*f.page.engine);
  EXPECT_EQ(f.page.eval(hold), "0");
  Frame& first = f.commit(1, "https://a.test/f");
  Frame& second = f.commit(2, "https://a.test/f");
  limit(*first.engine);
  limit(*second.engine);
  EXPECT_EQ(first.eval(hold), "0");
  EXPECT_EQ(second.eval(hold), "1285") << "OUT_OF_MEMORY";
  f.page.eval("g.deleteTexture(t)");
  EXPECT_EQ(second.eval("g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, 1024, 1024, 0, g.RGBA, g.UNSIGNED_BYTE, null); g.getError()"),
            "0");
}

}  // namespace
