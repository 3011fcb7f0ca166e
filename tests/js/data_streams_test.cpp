// Blob, FormData and the multipart encoder, and the stream classes: the cases
// where this realm makes its own choices (buffers kept, single-chunk bodies,
// the encoding streams' edges) and the body streams of Blob and Response.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// Runs `code` (which sets `out`), pumps once so promise jobs and 0 ms timers
// settle, and answers `out`.
std::string settle(Page& p, std::string_view code) {
  // Resetting out on every call means a promise that never settles reads back as "(pending)", not
  // as the result of an earlier call on the same page. Calls on one Page share its globals, so
  // each case picks const and let names not yet used there; redeclaring one in a later script
  // would be a SyntaxError.
  p.run("var out = '(pending)';" + std::string(code));
  p.engine->pump(false);
  // String() lets numbers, booleans and arrays be compared with one expected text.
  return p.eval("String(out)");
}

TEST(DataBlob, PartsTypesAndSlices) {
  Page p;
  // The size counts bytes: 1 for 'a', 2 for the raw pair and 1 for the number, which is turned
  // into the text "1". The pair decodes to a single character. The expected literal is split
  // before its last "1" because a hex escape would otherwise take that digit as part of itself.
  EXPECT_EQ(settle(p, "const b = new Blob(['a', new Uint8Array([0xC3, 0xA9]), 1]);"
                      "b.text().then(t => out = b.size + ' ' + t)"),
            "4 a\xC3\xA9" "1");
  // Each row is an expression and its result as text. Types come back in lower case. A negative
  // slice start counts from the end, so -2 of 4 bytes leaves 2, and an end before the start gives
  // an empty blob. The slice from 1.5 to 3.5 has size 2 whether the ends are cut to 1 and 3 or
  // rounded to 2 and 4, so that row doesn't pin the rounding. For lastModified, -2.5 becomes -2
  // (towards zero) and NaN becomes 0.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"new Blob([], {type: 'Text/Plain'}).type", "text/plain"},
      {"new Blob(['abc']).slice(0, 2, 'X').type", "x"},
      {"new Blob(['abcd']).slice(-2).size", "2"},
      {"new Blob(['abcd']).slice(3, 1).size", "0"},
      {"new Blob(['abcd']).slice(1.5, 3.5).size", "2"},
      {"Blob.length + ' ' + File.length", "0 2"},
      {"try { new Blob(null) } catch (e) { e.constructor.name }", "TypeError"},
      {"Object.prototype.toString.call(new File(['x'], 'f.txt'))", "[object File]"},
      {"new File(['x'], 'f.txt', {lastModified: 42}).lastModified", "42"},
      // A given time, 0 and null included, is kept as whole milliseconds; an absent one is now.
      {"[0, null, 1.7, -2.5, NaN, '9'].map(t => new File([], 'f', {lastModified: t}).lastModified).join()",
       "0,0,1,-2,0,9"},
      {"[new File([], 'f'), new File([], 'f', {}), new File([], 'f', {lastModified: undefined})]"
       ".map(f => Math.abs(f.lastModified - Date.now()) < 60000).join()",
       "true,true,true"},
      {"structuredClone(new File(['x'], 'f', {lastModified: 0})).lastModified", "0"},
  };
  for (const auto& [expr, want] : table) EXPECT_EQ(p.eval(expr), want) << expr;
}

TEST(DataBlob, FileReaderReadsOnALaterTaskEvenAfterAbort) {
  Page p;
  // abort() puts readyState at 2 at once, yet the read still delivers its load and loadend
  // afterwards. "sync 2" coming first in the list shows that neither event fired inside readAsText
  // or abort.
  EXPECT_EQ(settle(p, "const r = new FileReader(); const seen = [];"
                      "r.onload = () => seen.push('load ' + r.result); r.onloadend = () => { seen.push('loadend');"
                      "  out = seen.join(' ') + ' ' + r.readyState };"
                      "r.readAsText(new Blob(['hi'])); r.abort(); seen.push('sync ' + r.readyState)"),
            "sync 2 load hi loadend 2");
  // A blob with no type is labelled application/octet-stream in the data URL. The two bytes FF 00
  // fill three base64 characters, "/wA", and one "=" pads the group to four.
  EXPECT_EQ(settle(p, "const d = new FileReader(); d.onload = () => out = d.result;"
                      "d.readAsDataURL(new Blob([new Uint8Array([0xFF, 0x00])]))"),
            "data:application/octet-stream;base64,/wA=");
}

TEST(DataFormData, EntriesSetAndMultipartBytes) {
  Page p;
  // set() overwrites the first 'a' where it stands and drops the later one, so '1' and '4' give
  // way to a single '3' and the key order stays a, b, file. A Blob appended without a filename is
  // wrapped under the name "blob".
  p.run("var f = new FormData(); f.append('a', '1'); f.append('b', '2'); f.append('a', '4'); f.set('a', '3');"
        "f.append('file', new Blob(['x'], {type: 'text/plain'}));");
  EXPECT_EQ(p.eval("[...f.keys()].join() + ' ' + f.getAll('a') + ' ' + f.get('file').name"), "a,b,file 3 blob");
  // document.body is an element but not a form, so being any element is not enough for the
  // constructor.
  EXPECT_EQ(p.eval("try { new FormData(document.body) } catch (e) { e.message }"),
            "Failed to construct 'FormData': parameter 1 is not of type 'HTMLFormElement'.");
  // The multipart body a Request makes of a FormData, with raw bytes and a
  // quoted name kept as they are.
  std::string body = settle(
      p, "const g = new FormData(); g.append('q\"n', 'v'); g.append('bin', new File([new Uint8Array([0x80, 0xFF])], "
         "'b.bin'));"
         "const rq = new Request('/x', {method: 'POST', body: g});"
         "const type = rq.headers.get('content-type');"
         "rq.arrayBuffer().then(b => { const v = new Uint8Array(b); let s = '';"
         "  for (const c of v) s += c < 0x80 ? String.fromCharCode(c) : '<' + c.toString(16) + '>';"
         "  out = type + '\\n' + s })");
  // The script joined the content type and the body with a newline. The first newline is therefore
  // the split point, and later ones belong to the multipart text. The assertion stops the test
  // before npos reaches substr.
  auto nl = body.find('\n');
  ASSERT_NE(nl, std::string::npos) << body;
  std::string type = body.substr(0, nl);
  // rfind with position 0 can match only at the start, which makes this a prefix check.
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=----LarkspanFormBoundary", 0), 0u) << type;
  // 9 is the length of "boundary=".
  std::string boundary = type.substr(type.find("boundary=") + 9);
  // The fixed prefix, dashes included, is 24 characters, and 16 generated ones follow it. The size
  // is asserted before the next check searches from offset 24.
  ASSERT_EQ(boundary.size(), 24u + 16u);
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef", 24), std::string::npos) << boundary;
  // Each delimiter is "--" plus the boundary, and the last one also ends in "--". The quote in the
  // field name is written as %22 so that it can't end the quoted name early. The plain string part
  // has no Content-Type line, while the untyped file gets application/octet-stream. The script
  // printed bytes from 0x80 up as hex in angle brackets, so <80><ff> means the two raw bytes came
  // through without being re-encoded as UTF-8.
  EXPECT_EQ(body.substr(nl + 1),
            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"q%22n\"\r\n\r\nv\r\n--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"bin\"; filename=\"b.bin\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n<80><ff>\r\n--" + boundary + "--\r\n");
}

TEST(DataStreams, ConstructionErrorsAndDefaults) {
  Page p;
  // Rows that expect an error return its text from the catch block. In the highWaterMark row,
  // start runs inside the constructor, so out is already set when the && reads it: the string '3'
  // is converted to a number and, with nothing queued, desiredSize equals it.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"try { new ReadableStream({type: 'bytes'}, {size: () => 1}) } catch (e) { e.constructor.name + ': ' + e.message }",
       "RangeError: Failed to construct 'ReadableStream': Cannot create byte stream with size() defined on the strategy"},
      {"try { new ReadableStream({type: 'bytes', autoAllocateChunkSize: 0}) } catch (e) { e.message }",
       "Failed to construct 'ReadableStream': autoAllocateChunkSize must be greater than 0"},
      {"try { new ReadableStream({}, {highWaterMark: NaN}) } catch (e) { e.constructor.name }", "RangeError"},
      {"new ReadableStream({start(c) { out = c.desiredSize }}, {highWaterMark: '3'}) && out", "3"},
      {"try { new WritableStream({type: 'bytes'}) } catch (e) { e.message }",
       "Failed to construct 'WritableStream': Invalid type is specified"},
      {"try { ReadableStream.prototype.getReader.call({}) } catch (e) { e.message }",
       "Failed to execute 'getReader' on 'ReadableStream': Illegal invocation"},
      {"try { new ReadableStream({type: 'nope'}) } catch (e) { e.message }",
       "Failed to construct 'ReadableStream': The provided value 'nope' is not a valid enum value of type "
       "ReadableStreamType."},
  };
  p.run("var out;");
  for (const auto& [expr, want] : table) EXPECT_EQ(p.eval(expr), want) << expr;
}

// The tee case writes 9 into the first branch's chunk before the second branch reads, so a shared
// buffer would show up as "9,2".
TEST(DataStreams, ByteStreamsTeeAndByob) {
  Page p;
  // The second branch of a byte stream's tee gets its own copy of each chunk.
  EXPECT_EQ(settle(p, "let ctl; const s = new ReadableStream({type: 'bytes', start(c) { ctl = c }});"
                      "const [a, b] = s.tee(); const ra = a.getReader(), rb = b.getReader();"
                      "ctl.enqueue(new Uint8Array([1, 2]));"
                      "ra.read().then(x => { x.value[0] = 9; return rb.read() }).then(y => out = y.value.join())"),
            "1,2");
  // min counts elements of the view, not bytes: 3 exceeds the 2 elements of this Uint16Array even
  // though it has 4 bytes. The error arrives as a rejected promise, not as a throw from read().
  EXPECT_EQ(settle(p, "const r = new ReadableStream({type: 'bytes'}).getReader({mode: 'byob'});"
                      "r.read(new Uint16Array(2), {min: 3}).catch(e => out = e.constructor.name + ': ' + e.message)"),
            "RangeError: Failed to execute 'read' on 'ReadableStreamBYOBReader': options.min must be less than or "
            "equal to view's length");
  // One byte fills only half of a 16-bit element, so the read stays pending and closing the stream
  // then is an error. Any throw from close() is recorded synchronously, and the read's rejection
  // handler runs later as a promise job and overwrites it. The expected text has no "threw "
  // prefix, which shows that the pending read was rejected too.
  EXPECT_EQ(settle(p, "let c2; const s2 = new ReadableStream({type: 'bytes', start(c) { c2 = c }});"
                      "const r2 = s2.getReader({mode: 'byob'}); r2.read(new Uint16Array(2)).catch(e => out = e.message);"
                      "c2.byobRequest.respond(1);"
                      "try { c2.close() } catch (e) { out = 'threw ' + e.message }"),
            "Insufficient bytes to fill elements in the given buffer");
  // The first read returns the 5 bytes there are without waiting to fill all 16, and the second
  // reports the end. Each read is given a new view because a byob read takes over the buffer
  // passed to it.
  EXPECT_EQ(settle(p, "const r3 = new Blob(['hello']).stream().getReader({mode: 'byob'}); const got = [];"
                      "r3.read(new Uint8Array(16)).then(x => { got.push(x.value.length); return r3.read(new Uint8Array(4)) })"
                      ".then(x => out = got + ' ' + x.done)"),
            "5 true");
}

TEST(DataStreams, ReadAllFromBodiesAndEncodingStreams) {
  Page p;
  // A string chunk in a body stream is accepted and encoded as UTF-8, so 'ab' becomes 97,98 ahead
  // of the byte chunk.
  EXPECT_EQ(settle(p, "new Response(new ReadableStream({start(c) { c.enqueue('ab'); c.enqueue(new Uint8Array([1]));"
                      "  c.close() }})).bytes().then(b => out = Array.from(b).join())"),
            "97,98,1");
  // Strings are the exception: a number is not converted and makes the whole read fail.
  EXPECT_EQ(settle(p, "new Response(new ReadableStream({start(c) { c.enqueue(5); c.close() }})).text()"
                      ".catch(e => out = e.message)"),
            "Received non-Uint8Array chunk");
  // With a single chunk the very same array comes back, not a copy. The caller therefore shares
  // memory with whoever enqueued it, and joining chunks into a new buffer here would break the
  // identity check.
  EXPECT_EQ(settle(p, "const one = new Uint8Array([7]); new Request('/x', {method: 'POST', duplex: 'half',"
                      "  body: new ReadableStream({start(c) { c.enqueue(one); c.close() }})}).bytes()"
                      ".then(b => out = b === one)"),
            "true");
  // The high surrogate D83D is held back and yields no chunk. DE00 completes the pair, giving the
  // four bytes of U+1F600. The lone D800 is also held, and close() flushes it as the replacement
  // character, 239,191,189. That makes two chunks from three writes.
  EXPECT_EQ(settle(p, "const e = new TextEncoderStream(); const w = e.writable.getWriter(); const chunks = [];"
                      "w.write('\\uD83D'); w.write('\\uDE00'); w.write('\\uD800'); w.close();"
                      "const rd = e.readable.getReader(); (function pump() { rd.read().then(x => {"
                      "  if (x.done) { out = chunks.join('|'); return } chunks.push(Array.from(x.value).join()); pump() }) })()"),
            "240,159,152,128|239,191,189");
  // E2 82 is an incomplete sequence and is kept until AC arrives. The first read must give the
  // whole character, so the first write may not emit an empty chunk.
  EXPECT_EQ(settle(p, "const d = new TextDecoderStream(); const dw = d.writable.getWriter();"
                      "dw.write(new Uint8Array([0xE2, 0x82])); dw.write(new Uint8Array([0xAC])); dw.close();"
                      "const dr = d.readable.getReader(); dr.read().then(x => out = x.value)"),
            "\xE2\x82\xAC");
  // The pending read asks for data, which lets the write reach the transform. The failure errors
  // both sides of the stream, so the read gets its own empty catch to keep that rejection handled.
  EXPECT_EQ(settle(p, "const t = new TextDecoderStream(); t.readable.getReader().read().catch(() => {});"
                      "t.writable.getWriter().write(5).catch(e => out = e.message)"),
            "Failed to execute 'transform' on 'TextDecoderStream': The provided value is not of type '(ArrayBuffer or "
            "ArrayBufferView)'.");
}

TEST(DataStreams, WritableAndTransformEdges) {
  Page p;
  // close() is not awaited: a write is refused as soon as closing has been requested.
  EXPECT_EQ(settle(p, "const w = new WritableStream().getWriter(); w.close();"
                      "w.write('x').catch(e => out = e.message)"),
            "The stream is closing or closed and cannot be written to");
  // The write never settles, so abort() can't finish either, but its signal must fire at once with
  // the given reason so that a stuck sink can react. The abort is put off by one promise job to
  // let start complete and the write begin.
  EXPECT_EQ(settle(p, "let sig; const ws = new WritableStream({start(c) { sig = c.signal }, write() {"
                      "  return new Promise(() => {}) }});"
                      "const wr = ws.getWriter(); wr.write('a'); Promise.resolve().then(() => { wr.abort('why');"
                      "  out = sig.aborted + ' ' + sig.reason })"),
            "true why");
  EXPECT_EQ(settle(p, "const ts = new TransformStream(); const tw = ts.writable.getWriter(); tw.write('same');"
                      "ts.readable.getReader().read().then(x => out = x.value)"),
            "same");
  // terminate() ends the readable side but errors the writable one, so a writer obtained
  // afterwards finds its closed promise rejected.
  EXPECT_EQ(settle(p, "let tc; const t2 = new TransformStream({start(c) { tc = c }}); tc.terminate();"
                      "t2.writable.getWriter().closed.catch(e => out = e.message)"),
            "The transform stream has been terminated");
}

TEST(DataStreams, IterationPipesAndFrom) {
  Page p;
  // Breaking out of the loop ends the iterator, which gives up the reader's lock before out is
  // computed. The 3 is never delivered.
  EXPECT_EQ(settle(p, "const s = ReadableStream.from([1, 2, 3]); const got = [];"
                      "(async () => { for await (const x of s) { got.push(x); if (x === 2) break }"
                      "  out = got.join() + ' ' + s.locked })()"),
            "1,2 false");
  // The lock is also released when the loop ends through a stream error.
  EXPECT_EQ(settle(p, "const err = new ReadableStream({pull(c) { c.error(new Error('boom')) }});"
                      "(async () => { try { for await (const x of err) {} } catch (e) { out = e.message + ' ' + err.locked } })()"),
            "boom false");
  // preventClose leaves the sink's close() uncalled, but the pipe still releases its lock on the
  // destination once the source is done.
  EXPECT_EQ(settle(p, "const sink = []; let closed = false;"
                      "const dest = new WritableStream({write(c) { sink.push(c) }, close() { closed = true }});"
                      "ReadableStream.from(['a', 'b']).pipeTo(dest, {preventClose: true})"
                      ".then(() => out = sink.join() + ' ' + closed + ' ' + dest.locked)"),
            "a,b false false");
  // With a signal aborted beforehand the pipe rejects with the abort reason itself, here a bare
  // string and not an Error wrapping it.
  EXPECT_EQ(settle(p, "ReadableStream.from(['a']).pipeTo(new WritableStream(), {signal: AbortSignal.abort('stop')})"
                      ".catch(e => out = e)"),
            "stop");
}


// The stream classes are set up the first time a page uses one of their
// globals or a body needs a stream: listed until then where and as they will
// be, set up once, leaving what the page deleted or replaced as the page left
// it and leaning on none of the built-ins the page replaced before.
TEST(DataStreams, AreSetUpWhenAPageFirstUsesThem) {
  Page p;
  p.count_module_set_ups();
  // The built-ins are saved before a later step replaces them, so that they can be put back for
  // the final checks. The async iterator prototype has no global name and is reached by going two
  // prototypes up from an async generator's prototype object.
  p.run("var RealSymbol = Symbol, ITERATOR = Symbol.iterator, ASYNC = Symbol.asyncIterator, RealValues = Array.prototype.values,"
        " RealApply = Reflect.apply, RealCreate = Object.create, RealProto = Object.getPrototypeOf,"
        " RealDescriptor = Object.getOwnPropertyDescriptor, RealAssign = Object.assign, RealEntries = Object.entries,"
        " AsyncIteratorProto = Object.getPrototypeOf(Object.getPrototypeOf((async function* () {}).prototype)), names;");
  // The steps share one page and must run in this order. The first lists the globals and finds the
  // stream names in place, not enumerable, with setUps still 0. The second deletes one global,
  // replaces another, records the name list and disables the built-ins, still without a set-up.
  // The third merely names ReadableStream, which triggers the set-up while those built-ins are
  // broken. The last restores them, then checks that the deleted name stayed away, the 7 survived,
  // the name order is unchanged and the count is still 1.
  const std::pair<std::string_view, std::string_view> steps[] = {
      {"const n = Object.getOwnPropertyNames(globalThis), at = n.indexOf('ReadableStream'), shown = [];"
       "for (const k in globalThis) if (k.includes('Stream') || k.includes('Queuing')) shown.push(k);"
       "[n.indexOf('XMLHttpRequest') < at, at < n.indexOf('UserActivation'), n.indexOf('DecompressionStream') - at,"
       " n.indexOf('CountQueuingStrategy') - at, shown.length, setUps].join()",
       "true,true,16,12,0,0"},
      {"delete globalThis.CountQueuingStrategy; delete globalThis.TextEncoderStream; globalThis.TextEncoderStream = 7;"
       "names = Object.getOwnPropertyNames(globalThis).join();"
       "Symbol = null; Reflect.apply = Object.create = Object.getPrototypeOf = Object.getOwnPropertyDescriptor = null;"
       "Object.assign = Object.entries = null; Array.prototype[ITERATOR] = function* () {}; setUps",
       "0"},
      {"typeof ReadableStream + ' ' + setUps", "function 1"},
      {"Symbol = RealSymbol; Reflect.apply = RealApply; Object.create = RealCreate; Object.getPrototypeOf = RealProto;"
       "Object.getOwnPropertyDescriptor = RealDescriptor; Object.assign = RealAssign; Object.entries = RealEntries;"
       "Array.prototype[ITERATOR] = RealValues;"
       "const d = Object.getOwnPropertyDescriptor(globalThis, 'WritableStream'), m = [];"
       "for (const k in WritableStream.prototype) m.push(k);"
       "[typeof CountQueuingStrategy, TextEncoderStream, Object.getOwnPropertyNames(globalThis).join() === names,"
       " Object.prototype.toString.call(new ReadableStream()), Object.prototype.toString.call(new ReadableStream().values()),"
       " Object.getPrototypeOf(Object.getPrototypeOf(new ReadableStream().values())) === AsyncIteratorProto,"
       " typeof ReadableStream.prototype[ASYNC], d.writable, d.enumerable, d.configurable, m,"
       " String(TransformStream).includes('[native code]'), setUps].join()",
       "undefined,7,true,[object ReadableStream],[object ReadableStream AsyncIterator],true,function,true,false,true,"
       "locked,abort,close,getWriter,true,1"},
  };
  for (const auto& [script, result] : steps) EXPECT_EQ(p.eval(std::string(script)), result) << script;
  // Real use after the restore works and does not raise the count. A string is iterated by
  // character.
  EXPECT_EQ(settle(p, "(async () => { const got = []; for await (const x of ReadableStream.from('ab')) got.push(x);"
                      " out = got.join() + ' ' + setUps })()"),
            "a,b 1");

  // Set up by a body's stream; a body read whole needs none.
  Page q;
  // A fresh page is needed because the set-up has already happened on p.
  q.count_module_set_ups();
  // Neither reading a text body whole nor asking for bodyUsed on a Blob body may trigger the
  // set-up.
  EXPECT_EQ(settle(q, "new Response('xy').text().then(t => out = t + ' ' + new Response(new Blob(['z'])).bodyUsed + ' ' + setUps)"),
            "xy false 0");
  // Here stream() is called before the script names any stream global, so the Blob itself is what
  // needs the classes. The result must be an instance of the same ReadableStream the page sees,
  // and the later Response body reuses that set-up, keeping the count at 1.
  EXPECT_EQ(settle(q, "const s = new Blob(['ab']).stream(); const ok = s instanceof ReadableStream;"
                      "s.getReader().read().then(x => out = [ok, x.value.length, new Response('c').body instanceof"
                      " ReadableStream, setUps].join())"),
            "true,2,true,1");
}

}  // namespace
