// Form data, URL query lists, the media objects and the stream objects keep
// their state where no page can list or write it: they have no own keys by
// any listing or copy, writing the names of state they once kept changes
// nothing their members answer, and no clone copies them.
#include <gtest/gtest.h>

#include <string>

#include "fake_host.h"
#include "slot_shape.h"

namespace js_test {
namespace {

// A page for one test, with the probe scripts already loaded. Each test builds its own, so globals
// such as o, u or KINDS left behind by one test do not reach the next. The form is there for new
// FormData(form): its text controls a and b give two entries with the values 1 and 2, filled in by
// a path other than append.
struct SlotsPage : Page {
  SlotsPage() : Page("<!doctype html><body><form id=f><input name=a value=1><input name=b value=2></form>") {
    // The tests call shape() and walk(), and neither is defined by the scripts written out here,
    // so these two have to run before a test's first eval. The steps in kWalks also call int(),
    // but that name is looked up only when a step runs, so KINDS can be declared at any later
    // point.
    run(kSlotShape);
    run(kSlotWalk);
  }
};

// One object to test, as two pieces of text. The first test uses what only as the failure message,
// but ClonesRefuseTheObjects also builds the expected error from it, so there it must be the exact
// class name.
struct Kind {
  const char* what;
  // A single JS expression, because it is pasted between the brackets of shape(...) or after
  // "const x = ". An object that takes several statements to make is therefore wrapped in a
  // function that is called at once and returns it; a bare comma expression would turn into extra
  // arguments of shape.
  const char* make;
};

// Each kind of object, made as a page makes it, shows no state.
TEST(FormMediaStreamSlots, ObjectsShowNoStateByAnyListing) {
  SlotsPage p;
  // Everything here is a var, so that the later evals can name it. The controllers reach a script
  // only as the argument of start, which runs inside the stream's constructor, so rc, bc, wc and
  // tc are set by the time this returns. The track is hidden rather than disabled because a
  // disabled track's cues are null, and t.cues[0] needs the cue added here. Appending through
  // u.searchParams makes the URL and its list do some work before they are inspected.
  p.run("var v = document.createElement('video'), t = v.addTextTrack('subtitles', 'l', 'en'); t.mode = 'hidden';"
        "t.addCue(new VTTCue(0, 1, 'x')); var u = new URL('https://example.test/a?b=1'); u.searchParams.append('c', 2);"
        "var rc, wc, tc, bc; var rs = new ReadableStream({ start(c) { rc = c; } });"
        "var bs = new ReadableStream({ type: 'bytes', start(c) { bc = c; } });"
        "var ws = new WritableStream({ start(c) { wc = c; } }), ts = new TransformStream({ start(c) { tc = c; } });"
        "var ms = new MediaSource();");
  // Many kinds appear more than once because they are built along different paths: form data by
  // append and from a form, a URL's own search params beside ones made from a string, pairs or a
  // record, a file made directly and one that form data made from a blob. A path that left a plain
  // property on its object would show only in its own row. The released reader covers the state
  // after the link to the stream is cut. Rows naming u, t, v or ms share the objects made above.
  const Kind kinds[] = {
      {"form data",
       "(() => { const f = new FormData(); f.append('a', '1'); f.append('b', new Blob(['x'])); return f; })()"},
      {"form data of a form", "new FormData(document.getElementById('f'))"},
      {"blob", "new Blob(['x'], { type: 'text/plain' })"},
      {"text decoder", "new TextDecoder('utf-16be', { fatal: true })"},
      {"file", "new File(['x'], 'n.txt', { lastModified: 5 })"},
      {"file of form data",
       "(() => { const f = new FormData(); f.append('a', new Blob(['x'])); return f.get('a'); })()"},
      {"search params", "new URLSearchParams('a=1&b=2&a=3')"},
      {"search params of pairs", "new URLSearchParams([['a', '1'], ['b', '2']])"},
      {"search params of a record", "new URLSearchParams({ a: '1' })"},
      {"url", "u"},
      {"url's search params", "u.searchParams"},
      {"cue", "new VTTCue(0, 1, 'text')"},
      {"cue on a track", "t.cues[0]"},
      {"region", "new VTTRegion()"},
      {"text track", "t"},
      {"cue list", "t.cues"},
      {"active cue list", "t.activeCues"},
      {"text track list", "v.textTracks"},
      {"time ranges", "v.buffered"},
      {"playback quality", "v.getVideoPlaybackQuality()"},
      {"media source", "ms"},
      {"source buffer list", "ms.sourceBuffers"},
      {"readable stream", "rs"},
      {"byte stream", "bs"},
      {"default reader", "new ReadableStream().getReader()"},
      {"byob reader", "new ReadableStream({ type: 'bytes' }).getReader({ mode: 'byob' })"},
      {"released reader", "(() => { const r = new ReadableStream().getReader(); r.releaseLock(); return r; })()"},
      {"stream controller", "rc"},
      {"byte stream controller", "bc"},
      {"stream iterator", "new ReadableStream()[Symbol.asyncIterator]()"},
      {"tee branch", "new ReadableStream().tee()[1]"},
      {"writable stream", "ws"},
      {"writer", "new WritableStream().getWriter()"},
      {"writable controller", "wc"},
      {"transform stream", "ts"},
      {"transform controller", "tc"},
      {"byte length strategy", "new ByteLengthQueuingStrategy({ highWaterMark: 4 })"},
      {"count strategy", "new CountQueuingStrategy({ highWaterMark: 4 })"},
      {"text encoder stream", "new TextEncoderStream()"},
      {"text decoder stream", "new TextDecoderStream()"},
      {"compression stream", "new CompressionStream('gzip')"},
      {"decompression stream", "new DecompressionStream('deflate')"},
  };
  // An empty string from shape means that nothing was found. Anything else is printed by the
  // failed expectation next to k.what, and since this is EXPECT the remaining kinds are still
  // checked in the same run.
  for (const Kind& k : kinds) EXPECT_EQ(p.eval(std::string("shape(") + k.make + ")"), "") << k.what;
  // An event's fields are its own (as the event layer keeps them), but a
  // TrackEvent's track is not among them.
  EXPECT_EQ(p.eval("const e = new TrackEvent('addtrack', { track: t });"
                   "[e.track === t, Reflect.ownKeys(e).filter(k => String(k).startsWith('_')).length].join()"),
            "true,0");
}

// Kinds of object with the names of the state they once kept, the other
// objects a page might write there, and steps that ask or change them, for
// the seeded walks of kSlotWalk.
constexpr std::string_view kWalks = R"(
  const KINDS = {
    formData: {
      make: () => { const f = new FormData(); f.append('a', '1'); f.append('b', '2'); return f; },
      names: ['_l'], others: () => [new FormData(document.getElementById('f'))],
      steps: [f => [...f], f => f.get('a'), f => f.getAll('b'), f => f.has('c'), f => f.append('c', int(9)),
              f => f.set('a', 'x' + int(9)), f => f.delete('b'), f => [...f.keys()], f => [...new URLSearchParams(f)],
              f => new Response(f).text().then(t => t.replace(/LarkspanFormBoundary[0-9a-f]+/g, '-'))],
    },
    searchParams: {
      make: () => new URLSearchParams('a=1&b=2&a=3'),
      names: ['_l', '_u'], others: () => [new URL('https://example.test/?z=9'), new URLSearchParams('q=1')],
      steps: [l => l.toString(), l => l.get('a'), l => l.getAll('a'), l => l.has('b'), l => l.size,
              l => l.append('c', int(9)), l => l.delete('a'), l => l.set('b', int(9)), l => l.sort(), l => [...l],
              l => { const out = []; l.forEach((v, k) => out.push(k + v)); return out; }],
    },
    url: {
      make: () => new URL('https://example.test/p?a=1#h'),
      names: ['_sp'], others: () => [new URLSearchParams('forged=1'), new URL('https://other.test/?x=2').searchParams],
      steps: [u => u.href, u => u.searchParams.toString(), u => u.searchParams.append('n', int(9)),
              u => { u.search = '?s=' + int(9); }, u => u.searchParams.get('s'), u => u.search,
              u => { u.href = 'https://example.test/q?k=' + int(9); }],
    },
    cue: {
      make: () => { const c = new VTTCue(1, 2, 'words'); c.id = 'c'; return c; },
      names: ['_id', '_s', '_e', '_p', '_track', '_active', '_n', '_v'],
      others: () => [new VTTCue(5, 9, 'other'), { text: 'forged', line: 3 }],
      steps: [c => c.id, c => c.startTime, c => c.endTime, c => c.text, c => c.line, c => c.position, c => c.size,
              c => c.pauseOnExit, c => c.track, c => { c.startTime = int(5); }, c => { c.text = 't' + int(9); },
              c => { c.line = int(4); }, c => c.getCueAsHTML().textContent, c => c.vertical, c => c.align],
    },
    region: {
      make: () => new VTTRegion(),
      names: ['_v'], others: () => [{ id: 'forged', lines: 9 }],
      steps: [r => r.id, r => r.lines, r => r.width, r => r.scroll, r => { r.lines = int(9); },
              r => { r.id = 'r' + int(9); }, r => r.regionAnchorX],
    },
    track: {
      make: () => {
        const t = document.createElement('video').addTextTrack('captions', 'label', 'en');
        t.mode = 'hidden';
        t.addCue(new VTTCue(0, 5, 'first'));
        return t;
      },
      names: ['_kind', '_label', '_language', '_cues', '_cuesList', '_activeList', '_mode', '_list', '_media',
              '_batch', '_el'],
      others: () => [document.createElement('video').addTextTrack('metadata'), [new VTTCue(0, 1, 'forged')],
                     document.createElement('track'), 'showing', 'disabled'],
      steps: [t => t.kind, t => t.label, t => t.language, t => t.mode, t => t.cues && t.cues.length,
              t => t.cues && [...t.cues].map(c => c.text + c.startTime), t => t.activeCues && t.activeCues.length,
              t => t.addCue(new VTTCue(int(4), 6, 'n' + int(9))),
              t => t.cues && t.cues.length && t.removeCue(t.cues[int(t.cues.length)]),
              t => { t.mode = ['hidden', 'showing', 'disabled'][int(3)]; },
              t => t.cues && t.cues.getCueById(''), t => t.cues && t.cues[0] && t.cues[0].text],
    },
    file: {
      make: () => new File(['abc'], 'a.txt', { type: 'text/plain', lastModified: 7 }),
      names: ['_type', '_name', '_modified'], others: () => ['forged', 99, new File(['z'], 'z.bin')],
      steps: [f => f.name, f => f.type, f => f.lastModified, f => f.size, f => f.text(), f => f.slice(1).type,
              f => { const d = new FormData(); d.append('f', f); return d.get('f').name; }],
    },
    decoder: {
      make: () => new TextDecoder('utf-8'),
      names: ['_enc', '_fatal', '_ignoreBOM', '_pending', '_bomDone'],
      others: () => ['windows-1252', 'utf-16le', new Uint8Array([0xE2, 0x82]), true],
      steps: [d => d.encoding, d => d.fatal, d => d.ignoreBOM,
              d => d.decode(new Uint8Array([0xEF, 0xBB, 0xBF, 0x61, 0xE2, 0x82].slice(0, 1 + int(6))),
                            { stream: true }),
              d => d.decode(new Uint8Array([0xAC, 0x62, 0xFF].slice(0, int(4)))), d => d.decode()],
    },
    ranges: {
      make: () => document.createElement('video').played,
      names: ['_r'], others: () => [[[0, 5]]],
      steps: [r => r.length, r => r.start(0), r => r.end(int(2))],
    },
    reader: {
      make: () => new ReadableStream({ start(c) { for (const x of 'abcdef') c.enqueue(x); c.close(); } }).getReader(),
      names: ['_stream', '_readRequests', '_closed'],
      others: () => [new ReadableStream({ start(c) { c.enqueue('forged'); } }),
                     new ReadableStream({ start(c) { c.enqueue('other'); } }).getReader()],
      steps: [r => r.read(), r => r.read(), r => r.read()],
    },
    stream: {
      make: () => new ReadableStream({ start(c) { for (const x of 'abcdef') c.enqueue(x); c.close(); } },
                                     { highWaterMark: 2 }),
      names: ['_state', '_reader', '_controller', '_storedError', '_disturbed'],
      others: () => [new ReadableStream().getReader(), new ReadableStream({ start(c) { c.enqueue('x'); } }),
                     'errored', 'closed'],
      steps: [s => s.locked,
              s => { const r = s.getReader(); return r.read().then(v => { r.releaseLock(); return v; }); }],
    },
    writer: {
      make: () => {
        const got = [];
        const w = new WritableStream({ write(c) { got.push(c); } }, { highWaterMark: 3 }).getWriter();
        w.got = got;
        return w;
      },
      names: ['_stream', '_ready', '_closed'],
      others: () => [new WritableStream(), new WritableStream().getWriter(), new ReadableStream()],
      steps: [w => w.desiredSize, w => w.write('c' + int(9)), w => w.ready.then(() => 'ready'), w => w.got.join()],
    },
    controller: {
      make: () => {
        let ctl;
        const s = new ReadableStream({ start(c) { ctl = c; } }, { highWaterMark: 4 });
        ctl.reader = s.getReader();
        return ctl;
      },
      names: ['_stream', '_queue', '_queueTotalSize', '_closeRequested', '_started', '_strategyHWM',
              '_pullAlgorithm', '_cancelAlgorithm', '_strategySizeAlgorithm', '_controlledDefault'],
      others: () => [new ReadableStream(), [1, 2], 99, () => 5],
      steps: [c => c.desiredSize, c => c.enqueue('e' + int(9)),
              c => Promise.race([c.reader.read(), Promise.resolve('nothing queued')])],
    },
  };
)";

TEST(FormMediaStreamSlots, WritingOldNamesChangesNoAnswer) {
  // One page serves every walk below, 13 kinds with 4 seeds each, so 52 walks. Each kind has a
  // make function, which lets a walk start from a new object however many have gone before it.
  SlotsPage p;
  // KINDS is a top-level const, so this can run once per page; a second run would be a
  // redeclaration error. Some steps are shaped to give comparable answers. The form data step
  // replaces the multipart boundary with a dash, so the answer does not depend on it. The
  // controller step races a read against a resolved promise: with a chunk queued the read comes
  // first in the race and wins, and with an empty queue the answer is 'nothing queued' instead of
  // a promise that stays pending.
  p.run(kWalks);
  // These strings must be the keys of KINDS. The list is kept by hand, so a kind added to the
  // script is not walked until its key is added here too.
  const char* kinds[] = {"formData", "searchParams", "url", "cue", "region", "track", "file", "decoder",
                         "ranges",
                         "reader", "stream", "writer", "controller"};
  for (const char* kind : kinds) {
    // Fixed seeds rather than random ones, so that a failure can be repeated from the kind and
    // seed in its message. Several are used because one sequence of steps may not write a name and
    // then ask the member that would have read it.
    for (int seed : {1, 7, 99, 2027}) {
      // A walk is asynchronous, since steps such as read(), text() and ready answer with promises.
      // Its result is therefore stored in the global out for wait_for, not returned by the eval. A
      // rejected walk also sets out, to a text starting with 'walk failed', so an exception shows
      // up as a mismatch with the empty string that carries its reason, rather than as a wait with
      // no result.
      EXPECT_EQ(wait_for(p, "walk(KINDS, '" + std::string(kind) + "', " + std::to_string(seed) +
                                ", 40).then(r => { out = r; }, e => { out = 'walk failed: ' + e; });"),
                "")
          << kind << " seed " << seed;
    }
  }
}

// No clone copies these objects: structured clone refuses them as Chromium
// does, and plain objects holding them with them.
TEST(FormMediaStreamSlots, ClonesRefuseTheObjects) {
  SlotsPage p;
  // Here the first column is the name that the error message must contain. The cue list takes
  // activeCues of a new track and falls back to the cues of a hidden one if that is null, so the
  // row does not depend on the mode a new track starts in. Headers, Response and Request are added
  // to the kinds of the first test because they must be refused in the same way.
  const Kind kinds[] = {
      {"FormData", "new FormData()"},
      {"URLSearchParams", "new URLSearchParams('a=1')"},
      {"URL", "new URL('https://example.test/')"},
      {"Headers", "new Headers({ a: 'b' })"},
      {"Response", "new Response('x')"},
      {"Request", "new Request('https://example.test/')"},
      {"ReadableStream", "new ReadableStream()"},
      {"ReadableStreamDefaultReader", "new ReadableStream().getReader()"},
      {"WritableStream", "new WritableStream()"},
      {"WritableStreamDefaultWriter", "new WritableStream().getWriter()"},
      {"TransformStream", "new TransformStream()"},
      {"CountQueuingStrategy", "new CountQueuingStrategy({ highWaterMark: 1 })"},
      {"TextDecoderStream", "new TextDecoderStream()"},
      {"TimeRanges", "document.createElement('video').buffered"},
      {"TextDecoder", "new TextDecoder()"},
      {"VTTRegion", "new VTTRegion()"},
      {"TextTrackCueList", "document.createElement('video').addTextTrack('subtitles').activeCues || "
                           "(() => { const t = document.createElement('video').addTextTrack('subtitles');"
                           " t.mode = 'hidden'; return t.cues; })()"},
  };
  for (const Kind& k : kinds) {
    // For the FormData row this gives "FormData object could not be cloned.", and the expectation
    // puts the error's name in front: "DataCloneError FormData object could not be cloned."
    const std::string refused = std::string(k.what) + " object could not be cloned.";
    // The second form puts the object inside an array inside a plain object. The clone has to
    // refuse it at depth as well, with the message naming the inner object's class and not the
    // outer one, and without handing back a partial copy.
    for (const char* wrap : {"x", "({ inner: [x] })"}) {
      // The function gives x a scope of its own, so the same const can be declared again for every
      // row. A clone that goes through returns 'copied', which reads more clearly in a failure
      // than a missing exception would.
      EXPECT_EQ(p.eval("(() => { const x = " + std::string(k.make) + "; try { structuredClone(" + wrap +
                       "); return 'copied'; } catch (e) { return e.name + ' ' + e.message; } })()"),
                "DataCloneError " + refused)
          << k.what << " in " << wrap;
    }
  }
  // Objects of page classes and plain ones still copy.
  EXPECT_EQ(p.eval("class A { constructor() { this.n = 1; } }"
                   "JSON.stringify([structuredClone(new A()), structuredClone({ a: [1, { b: 2 }] })])"),
            "[{\"n\":1},{\"a\":[1,{\"b\":2}]}]");
}

// A member called on a proxy of a real object refuses it with a TypeError,
// as Chromium's do (reading a private key through a proxy reaches the
// target, so only a check of the object itself tells them apart); the
// object itself answers.
TEST(FormMediaStreamSlots, MembersRefuseProxiesOfRealObjects) {
  SlotsPage p;
  // One member call, tried twice: on the object that make builds, where it must answer want, and
  // on a proxy of such an object, where it must throw.
  struct Member {
    const char* make;
    // Refers to the object only as the global o, so the same text serves both runs and only what o
    // holds differs.
    const char* use;
    // The answer after String(), or the name of the exception if the real object is right to throw
    // one.
    const char* want;
  };
  // Methods are taken from the class prototype and called with o as this. Accessors go through
  // Reflect.get or Reflect.set with o as the receiver, which runs the prototype's getter or setter
  // on o itself. Answers are compared as text, so append and addCue want "undefined", and a setter
  // that was run gives "true". The end(0) row wants IndexSizeError because the played ranges are
  // empty: the real object passes the kind check and fails only on the index, while the proxy must
  // stop earlier with TypeError.
  const Member members[] = {
      {"(() => { const f = new FormData(); f.append('a', '1'); return f; })()", "FormData.prototype.get.call(o, 'a')",
       "1"},
      {"new FormData()", "FormData.prototype.append.call(o, 'a', 'b')", "undefined"},
      {"new URLSearchParams('a=1')", "URLSearchParams.prototype.get.call(o, 'a')", "1"},
      {"new URLSearchParams('a=1')", "Reflect.get(URLSearchParams.prototype, 'size', o)", "1"},
      {"new URL('https://example.test/a')", "Reflect.get(URL.prototype, 'href', o)", "https://example.test/a"},
      {"new Headers({ a: 'b' })", "Headers.prototype.get.call(o, 'a')", "b"},
      {"new Response('x', { status: 201 })", "Reflect.get(Response.prototype, 'status', o)", "201"},
      {"new Request('https://example.test/r')", "Reflect.get(Request.prototype, 'url', o)", "https://example.test/r"},
      {"new ReadableStream()", "Reflect.get(ReadableStream.prototype, 'locked', o)", "false"},
      {"new ReadableStream()", "typeof ReadableStream.prototype.getReader.call(o)", "object"},
      {"new WritableStream()", "typeof WritableStream.prototype.getWriter.call(o)", "object"},
      {"new WritableStream().getWriter()", "Reflect.get(WritableStreamDefaultWriter.prototype, 'desiredSize', o)",
       "1"},
      {"new TransformStream()", "typeof Reflect.get(TransformStream.prototype, 'readable', o)", "object"},
      {"new TextDecoder('utf-16le')", "Reflect.get(TextDecoder.prototype, 'encoding', o)", "utf-16le"},
      {"new CountQueuingStrategy({ highWaterMark: 3 })",
       "Reflect.get(CountQueuingStrategy.prototype, 'highWaterMark', o)", "3"},
      {"new VTTCue(1, 2, 'x')", "Reflect.get(VTTCue.prototype, 'text', o)", "x"},
      {"new VTTCue(1, 2, 'x')", "Reflect.get(VTTCue.prototype, 'align', o)", "center"},
      {"new VTTCue(1, 2, 'x')", "VTTCue.prototype.getCueAsHTML.call(o).textContent", "x"},
      {"new VTTCue(1, 2, 'x')", "Reflect.get(TextTrackCue.prototype, 'startTime', o)", "1"},
      {"new VTTCue(1, 2, 'x')", "Reflect.get(TextTrackCue.prototype, 'track', o)", "null"},
      {"new VTTCue(1, 2, 'x')", "Reflect.set(TextTrackCue.prototype, 'id', 'n', o)", "true"},
      {"new VTTRegion()", "Reflect.get(VTTRegion.prototype, 'lines', o)", "3"},
      {"new VTTRegion()", "Reflect.get(VTTRegion.prototype, 'width', o)", "100"},
      {"document.createElement('video').played", "Reflect.get(TimeRanges.prototype, 'length', o)", "0"},
      {"document.createElement('video').played", "TimeRanges.prototype.end.call(o, 0)", "IndexSizeError"},
      {"document.createElement('video').textTracks", "Reflect.get(TextTrackList.prototype, 'length', o)", "0"},
      {"document.createElement('video').textTracks", "TextTrackList.prototype.getTrackById.call(o, 'a')", "null"},
      {"document.createElement('video').addTextTrack('subtitles', 'l')", "Reflect.get(TextTrack.prototype, 'label', o)",
       "l"},
      {"document.createElement('video').addTextTrack('subtitles')", "Reflect.get(TextTrack.prototype, 'mode', o)",
       "hidden"},
      {"document.createElement('video').addTextTrack('subtitles')",
       "TextTrack.prototype.addCue.call(o, new VTTCue(0, 1, 'c'))", "undefined"},
      {"document.createElement('video').addTextTrack('subtitles').cues",
       "Reflect.get(TextTrackCueList.prototype, 'length', o)", "0"},
      {"document.createElement('video').addTextTrack('subtitles').cues",
       "TextTrackCueList.prototype.getCueById.call(o, 'a')", "null"},
      {"new TrackEvent('addtrack')", "Reflect.get(TrackEvent.prototype, 'track', o)", "null"},
      {"document.createElement('video').getVideoPlaybackQuality()",
       "Reflect.get(VideoPlaybackQuality.prototype, 'totalVideoFrames', o)", "0"},
      {"new MediaSource().sourceBuffers", "Reflect.get(SourceBufferList.prototype, 'length', o)", "0"},
  };
  for (const Member& m : members) {
    // String() is inside the try, so an exception from the member and one from converting its
    // answer are both reported by name. For the cue's text row the real object gives "x" and the
    // proxy gives "TypeError".
    const std::string use =
        "(() => { try { return String(" + std::string(m.use) + "); } catch (e) { return e.name; } })()";
    // Declared with var because the same global is set again twice per row; const or let would
    // fail at the second declaration.
    EXPECT_EQ(p.eval("var o = " + std::string(m.make) + "; " + use), m.want) << m.use;
    // The handler is empty, so the proxy forwards each operation to a real object of the right
    // class. Prototype checks and property reads both look right through it, which leaves the
    // identity of o as the one thing a member can use to refuse it. A new object is made here, so
    // changes from the first run, such as the appended entry, do not carry over.
    EXPECT_EQ(p.eval("var o = new Proxy(" + std::string(m.make) + ", {}); " + use), "TypeError") << m.use;
  }
  // The media members know their own kind from others that keep state of
  // their own, and take no proxy of a cue or region for one.
  const char* refused[] = {
      "Reflect.get(VTTCue.prototype, 'text', new VTTRegion())",
      "Reflect.get(VTTRegion.prototype, 'lines', new VTTCue(0, 1, 'x'))",
      "Reflect.get(TextTrackCue.prototype, 'track', new TrackEvent('addtrack'))",
      "Reflect.get(TrackEvent.prototype, 'track', new VTTCue(0, 1, 'x'))",
      "Reflect.get(TextTrackList.prototype, 'length', document.createElement('video').addTextTrack('subtitles').cues)",
      "document.createElement('video').addTextTrack('subtitles').addCue(new Proxy(new VTTCue(0, 1, 'x'), {}))",
      "new VTTCue(0, 1, 'x').region = new Proxy(new VTTRegion(), {})",
      "Reflect.get(MediaError.prototype, 'code', {})",
  };
  // Each text is put in statement position, which is what lets the region row be an assignment.
  // Returning 'answered' after it separates a member that accepted the wrong object from one that
  // threw some other error, whose name would be shown instead.
  for (const char* use : refused) {
    EXPECT_EQ(p.eval("(() => { try { " + std::string(use) + "; return 'answered'; } catch (e) { return e.name; } })()"),
              "TypeError")
        << use;
  }
}

}  // namespace
}  // namespace js_test
