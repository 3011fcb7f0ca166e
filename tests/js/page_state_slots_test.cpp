// Requests (XMLHttpRequest), file readers, the performance and reporting
// observers, media query lists, the scroll offsets of elements and the
// adopted sheets and content type of documents and shadow roots keep their
// state where no page can list or write it: they have no own keys by any
// listing or copy, writing the names of state they once kept changes nothing
// their members answer, their fields are accessors of the prototypes, and
// their members refuse other objects and proxies of real ones.
#include <gtest/gtest.h>

#include <string>

#include "fake_host.h"
#include "slot_shape.h"

namespace js_test {
namespace {

struct StatePage : Page {
  StatePage() {
    host->files["https://example.test/a.txt"] = {200, "alpha"};
    host->files["https://example.test/b.json"] = {200, "{\"k\":[1,2]}"};
    host->answer_fetches = true;
    run(kSlotShape);
    run(kSlotWalk);
  }
};

struct Kind {
  const char* what;
  const char* make;
};

// Each kind of object, in the states a page puts it in, shows no state.
TEST(PageStateSlots, ObjectsShowNoStateByAnyListing) {
  StatePage p;
  p.run("var done = new XMLHttpRequest(); done.responseType = 'json'; done.open('GET', '/b.json', false);"
        "done.setRequestHeader('x-a', '1'); done.send(); done.response;"
        "var flying = new XMLHttpRequest(); flying.open('POST', '/a.txt'); flying.timeout = 9; flying.send('x');"
        "var reading = new FileReader(); reading.readAsText(new Blob(['abc']));"
        "var read = new FileReader(); read.readAsArrayBuffer(new Blob(['abc']));"
        "var list = matchMedia('(max-width: 1px)'); list.addListener(() => {});"
        "var scrolled = document.createElement('div'); scrolled.scrollTop = 5; scrolled.scrollLeft = 7;"
        "var xml = new DOMParser().parseFromString('<r/>', 'image/svg+xml'); xml.adoptedStyleSheets = [];"
        "var root = document.createElement('div').attachShadow({ mode: 'open' });"
        "root.adoptedStyleSheets = [new CSSStyleSheet()];"
        "document.adoptedStyleSheets;");
  p.engine->pump(false);
  ASSERT_EQ(p.eval("read.readyState"), "2");
  const Kind kinds[] = {
      {"request", "new XMLHttpRequest()"},
      {"opened request", "(() => { const x = new XMLHttpRequest(); x.open('GET', '/a.txt'); return x; })()"},
      {"request done", "done"},
      {"request in flight", "flying"},
      {"request's upload", "flying.upload"},
      {"reader", "new FileReader()"},
      {"reader reading", "reading"},
      {"reader done", "read"},
      {"performance observer", "new PerformanceObserver(() => {})"},
      {"reporting observer", "new ReportingObserver(() => {})"},
      {"media query list", "matchMedia('(min-width: 1px)')"},
      {"watched media query list", "list"},
      {"scrolled element", "scrolled"},
      {"xml document", "xml"},
      {"shadow root", "root"},
      {"document", "document"},
  };
  for (const Kind& k : kinds) EXPECT_EQ(p.eval(std::string("shape(") + k.make + ")"), "") << k.what;
}

// The fields are accessors of the prototypes, as Chromium has them; the
// settable ones convert as Chromium's do, and the others ignore writes.
TEST(PageStateSlots, FieldsAreAccessorsOfThePrototypes) {
  StatePage p;
  EXPECT_EQ(p.eval("const kinds = d => !d ? 'none' : (d.get ? 'get' : '') + (d.set ? 'set' : '') +"
                   "  (d.enumerable ? 'E' : '') + (d.configurable ? 'C' : '') + ('value' in d ? 'V' : '');"
                   "const of = (C, names) => names.split(' ').map(n =>"
                   "  n + ':' + kinds(Object.getOwnPropertyDescriptor(C.prototype, n))).join(' ');"
                   "[of(XMLHttpRequest, 'readyState timeout withCredentials upload responseType status'),"
                   " of(FileReader, 'readyState result error'), of(MediaQueryList, 'media matches')].join(' | ')"),
            "readyState:getEC timeout:getsetEC withCredentials:getsetEC upload:getEC responseType:getsetEC "
            "status:getEC | readyState:getEC result:getEC error:getEC | media:getEC matches:getEC");
  // Writes that Chromium answers so: timeouts are unsigned 32-bit integers.
  EXPECT_EQ(p.eval("const x = new XMLHttpRequest(), got = [];"
                   "for (const v of ['abc', -1, 1.7, 2 ** 32 + 5, '12', null]) { x.timeout = v; got.push(x.timeout); }"
                   "x.withCredentials = 'yes'; got.push(x.withCredentials); x.withCredentials = 0;"
                   "got.push(x.withCredentials, x.upload === x.upload); got.join()"),
            "0,4294967295,1,5,12,0,true,false,true");
  EXPECT_EQ(p.eval("const r = new FileReader(); r.readyState = 1; r.result = 'forged'; r.error = 5;"
                   "const m = matchMedia('(max-width: 1px)'); m.media = 'forged'; m.matches = false;"
                   "[r.readyState, r.result, r.error, m.media, m.matches].join()"),
            "0,,,(max-width: 1px),true");
  EXPECT_EQ(p.eval("(() => { 'use strict'; try { new FileReader().readyState = 2; return 'written'; }"
                   " catch (e) { return e.name; } })()"),
            "TypeError");
}

// The kinds of object of the seeded walks (see kSlotWalk). A request's
// steps open, send (synchronously or not, to a file, a missing file or a
// blob) and abort it, and read every field; `settle` waits for a request in
// flight and answers the events it fired. A reader's steps start reads of
// the kinds, abort and read the fields; its `settle` waits for the read.
constexpr std::string_view kWalks = R"(
  const BLOB = URL.createObjectURL(new Blob(['{"b":1}'], { type: 'application/json' }));
  const URLS = ['https://example.test/a.txt', '/b.json', 'missing.txt', BLOB];
  const BLOBS = [new Blob(['text']), new Blob([new Uint8Array([0, 200, 65])], { type: 'x/y' }), new File(['f'], 'n')];
  const SHEETS = [new CSSStyleSheet(), new CSSStyleSheet(), new CSSStyleSheet()];
  const tick = () => new Promise(r => setTimeout(r, 1));
  // Notes each event of o in o.log.
  const logged = (o, types) => {
    o.log = [];
    for (const t of types) o.addEventListener(t, () => o.log.push(t === 'readystatechange' ? 'rs' + o.readyState : t));
    return o;
  };
  const shown = v => v instanceof ArrayBuffer ? 'buffer ' + v.byteLength : v;
  async function settle(o, busy) {
    let n = 0;
    while (busy(o) && n < 200) { await tick(); n++; }
    return (busy(o) ? 'still busy ' : '') + o.log.splice(0).join(' ');
  }
  // A request's fields, each as it answers or throws.
  const fields = x => [() => x.readyState, () => x.status, () => x.statusText, () => x.responseURL,
                       () => x.responseText, () => shown(x.response), () => x.responseXML && x.responseXML.nodeName,
                       () => x.getAllResponseHeaders(), () => x.getResponseHeader('content-type'), () => x.timeout,
                       () => x.withCredentials, () => x.upload instanceof XMLHttpRequestUpload]
    .map(f => { try { return text(f()); } catch (e) { return e.name; } }).join('|');
  const opening = () => [['GET', 'POST'][int(2)], URLS[int(URLS.length)], int(3) !== 0];
  const sending = x => { x.send(int(2) ? null : 'body ' + int(9)); x.flying = x.readyState === 1; };
  const KINDS = {
    request: {
      make: () => {
        const x = logged(new XMLHttpRequest(), ['readystatechange', 'loadstart', 'progress', 'load', 'error', 'abort',
                                                'timeout', 'loadend']);
        x.addEventListener('loadend', () => { x.flying = false; });
        return x;
      },
      names: ['_headers', '_resHeaders', '_bytes', '_text', '_resp', '_xml', '_status', '_statusText', '_responseURL',
              '_send', '_readyState', '_responseType', '_seq', '_netId', '_method', '_url', '_async', '_mime'],
      others: () => {
        const other = new XMLHttpRequest();
        other.open('GET', '/a.txt', false);
        other.send();
        return [2, 3, 4, 5, 'POST', 'https://example.test/b.json', BLOB, ['content-type', 'text/forged'],
                new Uint8Array([70, 79, 82, 71, 69, 68]), 'forged', 'json', 'document', other, 'text/xml'];
      },
      steps: [fields, x => { x.flying = false; x.open(...opening()); },
              x => { x.flying = false; x.open(...opening()); sending(x); }, sending, x => x.abort(),
              x => x.setRequestHeader('x-h', 'v' + int(9)),
              x => { x.responseType = ['', 'text', 'json', 'arraybuffer', 'document'][int(5)]; },
              x => x.overrideMimeType(['text/plain', 'application/json', 'text/xml'][int(3)]),
              x => { x.timeout = int(2) * 100000; }, x => settle(x, x => x.flying), x => settle(x, x => x.flying)],
    },
    reader: {
      make: () => logged(new FileReader(), ['loadstart', 'progress', 'load', 'error', 'abort', 'loadend']),
      names: ['_read', 'readyState', 'result', 'error'],
      others: () => [() => {}, 1, 2, new ArrayBuffer(3), 'forged', new DOMException('forged')],
      steps: [r => r.readyState, r => shown(r.result), r => r.error,
              r => r.readAsText(BLOBS[int(3)]), r => r.readAsDataURL(BLOBS[int(3)]),
              r => r.readAsArrayBuffer(BLOBS[int(3)]), r => r.readAsBinaryString(BLOBS[int(3)]), r => r.abort(),
              r => settle(r, r => r.readyState === 1)],
    },
    scroll: {
      make: () => document.createElement('div'),
      names: ['_st', '_sl'], others: () => [5, 'lies', -3, NaN],
      steps: [e => e.scrollTop, e => e.scrollLeft, e => { e.scrollTop = int(90) - 10; },
              e => { e.scrollLeft = int(40); }, e => e.scrollTop + e.scrollLeft],
    },
    xmlDocument: {
      make: () => new DOMParser().parseFromString('<r/>', 'application/xml'),
      names: ['_ct', '_adopted'], others: () => ['text/html', 'image/svg+xml', SHEETS.slice(1), [SHEETS[0]]],
      steps: [d => d.contentType, d => d.adoptedStyleSheets.length, d => { d.adoptedStyleSheets = SHEETS.slice(int(3)); },
              d => SHEETS.indexOf(d.adoptedStyleSheets[0])],
    },
    shadowRoot: {
      make: () => document.createElement('div').attachShadow({ mode: 'open' }),
      names: ['_sheets'], others: () => [SHEETS.slice(1), [SHEETS[2]], document.adoptedStyleSheets],
      steps: [r => r.adoptedStyleSheets.length, r => { r.adoptedStyleSheets = SHEETS.slice(int(3)); },
              r => r.adoptedStyleSheets.push(SHEETS[int(3)]), r => SHEETS.indexOf(r.adoptedStyleSheets[0])],
    },
  };
)";

TEST(PageStateSlots, WritingOldNamesChangesNoAnswer) {
  StatePage p;
  p.run(kWalks);
  for (const char* kind : {"request", "reader", "scroll", "xmlDocument", "shadowRoot"}) {
    for (int seed : {1, 7, 99, 2027}) {
      EXPECT_EQ(wait_for(p, "walk(KINDS, '" + std::string(kind) + "', " + std::to_string(seed) +
                                ", 40).then(r => { out = r; }, e => { out = 'walk failed: ' + e; });",
                         std::chrono::seconds(30)),
                "")
          << kind << " seed " << seed;
    }
  }
}

// The main document has no twin: writing its old names changes neither its
// adopted sheets nor its content type.
TEST(PageStateSlots, WritingTheDocumentsOldNamesChangesNothing) {
  StatePage p;
  EXPECT_EQ(p.eval("const s = new CSSStyleSheet(); document.adoptedStyleSheets = [s];"
                   "document._adopted = []; document._ct = 'text/forged';"
                   "[document.adoptedStyleSheets.length, document.adoptedStyleSheets[0] === s,"
                   " document.contentType].join()"),
            "1,true,text/html");
}

// A media query list tells its listeners of a change of its answer only:
// writing the answer it last told or its query changes nothing, run after
// run of the media check, against an untouched twin.
TEST(PageStateSlots, MediaQueryListsTellOnlyRealChanges) {
  StatePage p;
  p.run("var lists = ['(max-width: 1px)', '(min-width: 1px)'].map(q => [0, 1].map(() => {"
        "  const l = matchMedia(q); l.told = 0; l.addListener(() => l.told++); return l; }));"
        "function mqTamper() {"
        "  for (const [a] of lists) if (int(2)) tamper(a, ['_last', 'media'], [!a.matches, '(min-width: 1px)']);"
        "}"
        "function mqDiffers() { return lists.some(([a, b]) => a.told !== b.told || a.media !== b.media ||"
        "  a.matches !== b.matches); }");
  for (int seed : {1, 7, 99, 2027}) {
    p.run("seed = " + std::to_string(seed));
    for (int i = 0; i < 30; ++i) {
      p.run("mqTamper()");
      p.engine->call_hook_int("checkMedia", 0);
      ASSERT_EQ(p.eval("mqDiffers()"), "false") << "seed " << seed << " at " << i;
    }
  }
  EXPECT_EQ(p.eval("lists.map(([a, b]) => a.told + b.told).join()"), "0,0");
}

// No clone copies these objects (nor mutation observers, whose state sat
// under private keys already): structured clone refuses them as Chromium
// does.
TEST(PageStateSlots, ClonesRefuseTheObjects) {
  StatePage p;
  const Kind kinds[] = {
      {"XMLHttpRequest", "new XMLHttpRequest()"},
      {"XMLHttpRequestUpload", "new XMLHttpRequest().upload"},
      {"FileReader", "new FileReader()"},
      {"PerformanceObserver", "new PerformanceObserver(() => {})"},
      {"ReportingObserver", "new ReportingObserver(() => {})"},
      {"MediaQueryList", "matchMedia('(min-width: 1px)')"},
      {"MutationObserver", "new MutationObserver(() => {})"},
  };
  for (const Kind& k : kinds) {
    for (const char* wrap : {"x", "({ inner: [x] })"}) {
      EXPECT_EQ(p.eval("(() => { const x = " + std::string(k.make) + "; try { structuredClone(" + wrap +
                       "); return 'copied'; } catch (e) { return e.name + ' ' + e.message; } })()"),
                "DataCloneError " + std::string(k.what) + " object could not be cloned.")
          << k.what << " in " << wrap;
    }
  }
}

// A member called on another object, or on a proxy of a real one, throws
// Chromium's TypeError; the object itself answers.
TEST(PageStateSlots, MembersRefuseOtherObjectsAndProxies) {
  StatePage p;
  p.run("var blob = new Blob(['abc']);");
  struct Member {
    const char* make;
    const char* use;
    const char* want;
  };
  const Member members[] = {
      {"new XMLHttpRequest()", "Reflect.get(XMLHttpRequest.prototype, 'readyState', o)", "0"},
      {"new XMLHttpRequest()", "Reflect.get(XMLHttpRequest.prototype, 'timeout', o)", "0"},
      {"new XMLHttpRequest()", "typeof Reflect.get(XMLHttpRequest.prototype, 'upload', o)", "object"},
      {"new XMLHttpRequest()", "XMLHttpRequest.prototype.open.call(o, 'GET', '/a.txt')", "undefined"},
      {"new XMLHttpRequest()", "XMLHttpRequest.prototype.abort.call(o)", "undefined"},
      {"new XMLHttpRequest()", "XMLHttpRequest.prototype.getAllResponseHeaders.call(o)", ""},
      {"(() => { const x = new XMLHttpRequest(); x.open('GET', '/a.txt', false); x.send(); return x; })()",
       "Reflect.get(XMLHttpRequest.prototype, 'responseText', o)", "alpha"},
      {"new FileReader()", "Reflect.get(FileReader.prototype, 'readyState', o)", "0"},
      {"new FileReader()", "FileReader.prototype.readAsText.call(o, blob)", "undefined"},
      {"new FileReader()", "FileReader.prototype.abort.call(o)", "undefined"},
      {"new PerformanceObserver(() => {})", "PerformanceObserver.prototype.takeRecords.call(o).length", "0"},
      {"new ReportingObserver(() => {})", "ReportingObserver.prototype.disconnect.call(o)", "undefined"},
      {"new MutationObserver(() => {})", "MutationObserver.prototype.observe.call(o, document.body, { childList: true })",
       "undefined"},
      {"new MutationObserver(() => {})", "MutationObserver.prototype.disconnect.call(o)", "undefined"},
      {"new MutationObserver(() => {})", "MutationObserver.prototype.takeRecords.call(o).length", "0"},
      {"matchMedia('(max-width: 1px)')", "Reflect.get(MediaQueryList.prototype, 'matches', o)", "true"},
      {"matchMedia('(max-width: 1px)')", "Reflect.get(MediaQueryList.prototype, 'media', o)", "(max-width: 1px)"},
      {"matchMedia('(max-width: 1px)')", "MediaQueryList.prototype.addListener.call(o, () => {})", "undefined"},
      {"new Blob(['abc'])", "Reflect.get(Blob.prototype, 'size', o)", "3"},
      {"new Blob(['abc'])", "new FileReader().readAsText(o)", "undefined"},
  };
  for (const Member& m : members) {
    const std::string use =
        "(() => { try { return String(" + std::string(m.use) + "); } catch (e) { return e.name; } })()";
    EXPECT_EQ(p.eval("var o = " + std::string(m.make) + "; " + use), m.want) << m.use;
    EXPECT_EQ(p.eval("var o = new Proxy(" + std::string(m.make) + ", {}); " + use), "TypeError") << m.use;
    EXPECT_EQ(p.eval("var o = Object.create(Object.getPrototypeOf(" + std::string(m.make) + ")); " + use),
              "TypeError")
        << m.use;
  }
}

}  // namespace
}  // namespace js_test
