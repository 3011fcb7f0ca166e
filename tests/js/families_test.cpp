// The native families with tables of their own (workers, IndexedDB,
// WebAssembly, Web crypto) and the compression natives: their rows, the
// compression streams against reference vectors, and what a page sees of
// the services this build does not have.
#include <gtest/gtest.h>

#include "js/fake_host.h"
#include "js/natives_dom.h"

using js_test::Page;

namespace {

// Runs `code` (which sets `out`), pumps until promise jobs and 0 ms timers
// settle, and answers `out`.
std::string settle(Page& p, std::string_view code) {
  // Declaring out with var lets each call reset it, so an earlier result on the same page can't
  // pass for a new one. A script that never assigns it leaves '(pending)', which then shows up in
  // the failed comparison.
  p.run("var out = '(pending)';" + std::string(code));
  // The wait is a fixed five passes, not a loop until idle. A script that needs more turns than
  // that reads as '(pending)', so a longer promise or timer chain may need a higher count here.
  for (int i = 0; i < 5; ++i) p.engine->pump(false);
  // String() turns booleans, numbers and arrays into text, which is why callers compare with
  // "true" or "65536".
  return p.eval("String(out)");
}

// Joins the row names with single spaces, in table order, and checks on the way that each row has
// a function behind it. An empty table gives an empty string.
std::string names(std::span<const js::NativeSpec> rows) {
  std::string out;
  for (const auto& row : rows) {
    // EXPECT rather than ASSERT, so one null entry is reported by name and the remaining rows are
    // still checked.
    EXPECT_NE(row.entry, nullptr) << row.name;
    out += (out.empty() ? "" : " ") + std::string(row.name);
  }
  return out;
}

// Pins both the names and their order. Adding, removing, renaming or moving a row in one of these
// tables means changing the string here as well.
TEST(NativeFamilies, RowsInRegistrationOrder) {
  EXPECT_EQ(names(js::compression_natives()),
            "zDeflate zCrc32 zAdler32 zInflate zStreamNew zStreamPush zStreamEnd zStreamRead");
  // Adjacent literals join into one string, so the blank that ends a piece, as after
  // broadcastJoin, is the separator between two names and must stay.
  EXPECT_EQ(names(js::worker_natives()),
            "workerNew workerPost workerTerminate clone logError portPair portPost portStart portClose broadcastJoin "
            "broadcastPost broadcastLeave");
  EXPECT_EQ(names(js::idb_natives()),
            "ok connect close schema others notify unheard busy version deleteDb list usage quota begin tryStart "
            "commit abort setVersion createStore deleteStore renameStore createIndex deleteIndex renameIndex ser "
            "deser genKey put get getAll count delete cursor all indexKeys drain");
  EXPECT_EQ(names(js::wasm_natives()),
            "validate compile moduleImports moduleExports customSections instantiate funcInfo call memNew "
            "memBuffer memGen memGrow detach hold tableNew tableExt tableLen tableGet tableSet tableGrow globalNew "
            "globalInfo globalGet globalSet");
  EXPECT_EQ(names(js::crypto_natives()),
            "digest drop importSecret generateSecret generate import importJwk publicOf info export jwk sign "
            "verify aesGcm aesCbc aesCtr aesKw oaep pbkdf2 hkdf agree");
}

// Reads a whole stream of Uint8Array chunks into one hex string.
constexpr std::string_view kHelpers =
    "const hex = b => [...b].map(x => x.toString(16).padStart(2, '0')).join('');"
    "const unhex = h => new Uint8Array(h.match(/../g).map(x => parseInt(x, 16)));"
    "async function through(stream, chunks) {"
    "  const w = stream.writable.getWriter();"
    "  for (const c of chunks) w.write(c);"
    "  w.close().catch(() => {});"
    "  const parts = []; const r = stream.readable.getReader();"
    "  for (;;) { const { value, done } = await r.read(); if (done) break; parts.push(...value); }"
    "  return new Uint8Array(parts);"
    "}"
    "const DATA = new Uint8Array([...new TextEncoder().encode('Larkspan compresses streams. '.repeat(7)),"
    "  ...Array.from({length: 40}, (_, i) => i)]);";

// DATA is 29 characters of text taken 7 times plus the 40 bytes 0 to 39, 243 bytes in all. The
// vectors hold exactly that input, so a change to DATA in kHelpers makes them all fail.
TEST(CompressionStreams, DecompressReferenceVectors) {
  // zlib level 9, gzip with mtime 0, and raw DEFLATE, made by Python's zlib.
  const std::pair<const char*, const char*> vectors[] = {
      {"deflate",
       "78daf3492cca2e2e48cc5348cecf2d284a2d2e4e2d56282e294a4dcc2dd653f01952920c8c4ccc2cac6cec1c9c5cdc3cbc7cfc"
       "028242c222a262e2129252d232b272f20a8a4aca2aaa6aea0035f65068"},
      {"gzip",
       "1f8b0800000000000203f3492cca2e2e48cc5348cecf2d284a2d2e4e2d56282e294a4dcc2dd653f01952920c8c4ccc2cac6cec"
       "1c9c5cdc3cbc7cfc028242c222a262e2129252d232b272f20a8a4aca2aaa6aea000fcfbb28f3000000"},
      {"deflate-raw",
       "f3492cca2e2e48cc5348cecf2d284a2d2e4e2d56282e294a4dcc2dd653f01952920c8c4ccc2cac6cec1c9c5cdc3cbc7cfc0282"
       "42c222a262e2129252d232b272f20a8a4aca2aaa6aea00"},
  };
  for (const auto& [format, data] : vectors) {
    // Each format gets a page of its own because kHelpers declares top-level consts, and running
    // it twice in one global scope would be a redeclaration error.
    Page p;
    // The cut below, at 20 hex digits, makes a first chunk of 10 bytes. It has to be an even
    // number, since unhex takes digits in pairs and would drop a lone last one, losing half a byte
    // on each side.
    std::string input = data;
    // Split in two chunks: decompression joins them first.
    std::string a = input.substr(0, 20), b = input.substr(20);
    // The comparison runs inside the page, so a wrong result reads "false", while a rejected
    // stream puts its error text in out and the failure names the cause. The helper through()
    // starts its writes without awaiting them, because a write can stay pending until somebody
    // reads the other side.
    EXPECT_EQ(settle(p, std::string(kHelpers) + "through(new DecompressionStream('" + format + "'), [unhex('" + a +
                            "'), unhex('" + b + "')]).then(x => out = hex(x) === hex(DATA), e => out = String(e))"),
              "true")
        << format;
  }
}

TEST(CompressionStreams, RoundTripsInOneAndManyChunks) {
  // Both scripts below share this page: the second one uses hex and through as declared by the
  // first, so it must run after it and must not include kHelpers again.
  Page p;
  // The split input mixes the accepted chunk kinds: a typed array view, an empty one, an
  // ArrayBuffer and a DataView. The buffer of a subarray is still the whole of DATA, so slice(10,
  // 100) counts from the start of DATA, and the pieces are 10 + 0 + 90 + 143 = 243 bytes. Three
  // formats, each compressed in one chunk and in many, give the six results.
  EXPECT_EQ(settle(p, std::string(kHelpers) +
                          "(async () => { const seen = [];"
                          "  for (const f of ['gzip', 'deflate', 'deflate-raw']) {"
                          "    const one = await through(new CompressionStream(f), [DATA]);"
                          "    const many = await through(new CompressionStream(f),"
                          "      [DATA.subarray(0, 10), new Uint8Array(0), DATA.subarray(10, 100).buffer.slice(10, 100),"
                          "       new DataView(DATA.buffer, 100)]);"
                          "    for (const z of [one, many]) {"
                          "      const back = await through(new DecompressionStream(f), [z]);"
                          "      seen.push(hex(back) === hex(DATA));"
                          "    }"
                          "  }"
                          "  out = seen.join(); })().catch(e => out = String(e))"),
            "true,true,true,true,true,true");
  // Nothing written: the header, an empty final block and the empty trailer.
  EXPECT_EQ(settle(p, "Promise.all(['gzip', 'deflate', 'deflate-raw'].map(f => through(new CompressionStream(f), [])))"
                      ".then(r => out = r.map(hex).join(' '))"),
            "1f8b08000000000000ff03000000000000000000 789c030000000001 0300");
}

// A small input that inflates to 10 MB: its output comes in pieces of at
// most 64 KiB while the input is still being written, and the decoding waits
// for the reader instead of holding the whole output.
TEST(CompressionStreams, DecompressionGivesOutputInPiecesAsItIsRead) {
  // This page keeps three scripts in one global scope: the helpers, the builder of BOMB, and the
  // reader that uses it.
  Page p;
  p.run(std::string(kHelpers));
  // The builder packs bits into bytes from the lowest bit up, as DEFLATE does. put() writes a
  // plain number lowest bit first, while code() writes a Huffman code highest bit first, and
  // mixing up the two gives an invalid stream. The size is 3 + 8 + 40,000 * 13 + 7 = 520,018 bits,
  // so the last byte is only partly filled and is pushed by the final if (n). The result is 65,003
  // bytes that inflate to 1 + 40,000 * 258 = 10,320,001.
  const std::string bomb =
      "const bytes = []; let acc = 0, n = 0;"
      "const put = (v, len) => { for (let i = 0; i < len; i++) {"
      "  acc |= ((v >> i) & 1) << n; if (++n === 8) { bytes.push(acc); acc = 0; n = 0; } } };"
      "const code = (c, len) => { for (let i = len - 1; i >= 0; i--) put((c >> i) & 1, 1); };"
      // A final block of fixed codes: the literal 0, then 40,000 copies of
      // 258 bytes at distance 1, then the end of the block.
      "put(1, 1); put(1, 2); code(0x30, 8);"
      "for (let i = 0; i < 40000; i++) { code(0xC5, 8); code(0, 5); }"
      "code(0, 7); if (n) bytes.push(acc);"
      "const BOMB = new Uint8Array(bytes);";
  p.run(bomb);
  // After three reads only 196,608 of the 10,320,001 bytes have been taken, and the promise of the
  // single write must still be pending, which is the "false" in the result. That state is captured
  // in early before close() is called, so these pieces can't be the product of closing the stream.
  // The total starts from the three sizes already read. The maximum and the check for zeros cover
  // the later pieces, the latter by their first and last byte.
  EXPECT_EQ(settle(p, "(async () => {"
                      "  const ds = new DecompressionStream('deflate-raw');"
                      "  const w = ds.writable.getWriter();"
                      "  let written = false; w.write(BOMB).then(() => written = true);"
                      "  const r = ds.readable.getReader(); const sizes = [];"
                      "  for (let i = 0; i < 3; i++) sizes.push((await r.read()).value.length);"
                      "  const early = sizes.join() + ' ' + written;"
                      "  w.close();"
                      "  let total = sizes.reduce((a, b) => a + b), most = 0, zeros = true;"
                      "  for (;;) { const { value, done } = await r.read(); if (done) break;"
                      "    total += value.length; most = Math.max(most, value.length);"
                      "    zeros = zeros && value[0] === 0 && value[value.length - 1] === 0; }"
                      "  out = early + ' ' + written + ' ' + total + ' ' + most + ' ' + zeros;"
                      "})().catch(e => out = String(e))"),
            "65536,65536,65536 false true 10320001 65536 true");
}

// Calls the natives directly, without the stream classes on top, to check that a checksum can be
// carried from one chunk to the next.
TEST(CompressionStreams, ChecksumNativesContinue) {
  js_test::NativePage p("<!doctype html>");
  JSContext* ctx = p.engine->realm().context;
  // The natives go on a plain object that becomes the global Z. Installing has to come first, as n
  // gives up the object in the release() below.
  js::Value n(ctx, JS_NewObject(ctx));
  // ASSERT stops the test here, since without the natives every row of the table would fail for
  // the same reason.
  ASSERT_TRUE(js::install_compression_natives(ctx, n.get()));
  js::Value global(ctx, JS_GetGlobalObject(ctx));
  // JS_SetPropertyStr takes over the reference it is given, so release() hands the object on.
  // Passing get() would leave two owners for one reference.
  JS_SetPropertyStr(ctx, global.get(), "Z", n.release());
  // The CRC of 'abc' must equal the CRC of 'a' passed as the seed for 'bc'. The row with 0xff
  // shows that a checksum can come back negative, as a signed 32-bit number, and that such a value
  // must work as a seed too; >>> 0 gives the unsigned reading. The last two rows fix the argument
  // types: the second argument of zDeflate must be a real boolean, not 1, and a plain array
  // doesn't count as bytes.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"Z.zCrc32(0, new TextEncoder().encode('abc'))", "891568578"},
      {"Z.zCrc32(Z.zCrc32(0, new Uint8Array([97])), new Uint8Array([98, 99]))", "891568578"},
      {"const c = Z.zCrc32(0, new Uint8Array([0xff])); c < 0 && Z.zCrc32(c, new Uint8Array([1])) === "
       "Z.zCrc32(0, new Uint8Array([0xff, 1]))",
       "true"},
      {"Z.zAdler32(1, new Uint8Array(0))", "1"},
      {"Z.zAdler32(1, new TextEncoder().encode('Wikipedia')) >>> 0", "300286872"},
      {"hex(Z.zDeflate(new Uint8Array(0), true)) + ' ' + hex(Z.zDeflate(new Uint8Array(0), false))",
       "0300 000000ffff"},
      {"try { Z.zDeflate(new Uint8Array(1), 1) } catch (e) { e.constructor.name }", "TypeError"},
      {"try { Z.zCrc32(0, [1]) } catch (e) { e.constructor.name }", "TypeError"},
  };
  // The zDeflate row needs hex() from the helpers.
  p.run(std::string(kHelpers));
  // The natives answer at once, so eval is enough and nothing has to be pumped. The rows share one
  // page, so a const in one row must not reuse a name from another.
  for (const auto& [expr, want] : table) EXPECT_EQ(p.eval(expr), want) << expr;
}

TEST(CompressionStreams, InvalidDataAndArgumentsFail) {
  Page p;
  p.run(std::string(kHelpers));
  // These errors are thrown by the constructor or getter itself, before any data flows. Format
  // names are matched with case, so 'Gzip' is refused although 'gzip' is valid, and the readable
  // getter refuses a receiver that isn't a stream.
  const std::pair<std::string_view, std::string_view> sync[] = {
      {"try { new CompressionStream() } catch (e) { e.message }",
       "Failed to construct 'CompressionStream': 1 argument required, but only 0 present."},
      {"try { new DecompressionStream('Gzip') } catch (e) { e.message }",
       "Failed to construct 'DecompressionStream': Unsupported compression format: 'Gzip'"},
      {"try { new CompressionStream('br') } catch (e) { e.constructor.name }", "TypeError"},
      {"try { Object.getOwnPropertyDescriptor(CompressionStream.prototype, 'readable').get.call({}) }"
       " catch (e) { e.message }",
       "Illegal invocation"},
  };
  for (const auto& [expr, want] : sync) EXPECT_EQ(p.eval(expr), want) << expr;
  // Each failure as the stream reports it.
  const std::pair<std::string, std::string> cases[] = {
      {"'deflate', [unhex('f3480400')]", "incorrect header check"},
      {"'deflate', [unhex('789c4b040000620062'), unhex('00')]", "junk found after end of compressed data"},
      {"'deflate', [unhex('78bb')]", "need dictionary"},
      {"'gzip', [unhex('1f8b08000000000000ff4b040043beb7e801000000'), unhex('1f8b0800000000')]",
       "incorrect header check"},
      {"'gzip', [unhex('1f8b08000000000000ff4b040043beb7e801000000'), unhex('1f8b08000000000000ff4b040043beb7e801000000')]",
       "ok aa"},
      {"'gzip', [unhex('1f8b08000000000000ff4b040043beb7e901000000')]", "incorrect data check"},
      {"'gzip', [unhex('1f8b08000000000000ff4b040043beb7e802000000')]", "incorrect length check"},
      {"'deflate-raw', [unhex('ff')]", "invalid block type"},
  };
  // One page serves all cases, as the scripts built here declare nothing but out. Two complete
  // gzip members in a row decode to both contents, "ok aa", whereas a byte after the end of a
  // deflate stream is an error.
  for (const auto& [args, want] : cases) {
    // The first ", " ends the format name, which never contains one. For "'deflate-raw',
    // [unhex('ff')]" comma is 13: the first 13 characters go into the constructor call, and the
    // tail keeps its ", " and so becomes the second argument of through().
    const size_t comma = args.find(", ");
    std::string got = settle(p, "through(new DecompressionStream(" + args.substr(0, comma) + ")" + args.substr(comma) +
                                    ").then(b => out = 'ok ' + new TextDecoder().decode(b),"
                                    " e => out = e.constructor.name + ': ' + e.message)");
    // A wanted text that starts with "ok" marks a case that must decode. No error text in the
    // table may start that way, or it would be compared without its prefix.
    if (want.starts_with("ok")) {
      EXPECT_EQ(got, want) << args;
    } else {
      // The table holds just the inner reason; the error class, the common prefix and the closing
      // full stop are added here.
      EXPECT_EQ(got, "TypeError: The compressed data was not valid: " + want + ".") << args;
    }
  }
  // A string is not a buffer, so the transform refuses the chunk. The message is seen through the
  // reading side, because through() awaits nothing but its reads.
  EXPECT_EQ(settle(p, "through(new CompressionStream('gzip'), ['text']).then(() => out = 'ok',"
                      " e => out = e.message)"),
            "Failed to execute 'transform' on 'CompressionStream': The provided value is not of type "
            "'(ArrayBuffer or ArrayBufferView)'.");
}

// Calls the worker natives on a bare object W, apart from the page's Worker class, so ids and
// clone results can be checked directly.
TEST(WorkerNatives, CloneCopiesAndLogErrorWrites) {
  Page p;
  JSContext* ctx = p.engine->realm().context;
  js::Value w(ctx, JS_NewObject(ctx));
  ASSERT_TRUE(js::register_natives(ctx, w.get(), js::worker_natives()));
  js::Value global(ctx, JS_GetGlobalObject(ctx));
  JS_SetPropertyStr(ctx, global.get(), "W", w.release());
  // The rows run in order and share state. The clone keeps a cycle intact and copies the Date, and
  // a buffer in the transfer list is moved, leaving b with 0 bytes. Posting to or terminating id
  // 7, which was never given out, does nothing, yet a value that can't be cloned still throws for
  // it. workerNew must answer 1, so no row before it may create a worker, and terminating that
  // worker twice is harmless.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"const src = {a: [1, 'x'], d: new Date(5)}; src.self = src; const c = W.clone(src);"
       "c !== src && c.self === c && c.a[1] === 'x' && c.d.getTime() === 5 && c.d !== src.d",
       "true"},
      {"const b = new Uint8Array([1, 2]).buffer; const t = W.clone({b}, [b]); t.b.byteLength + ' ' + b.byteLength",
       "2 0"},
      {"try { W.clone(() => 1) } catch (e) { e.message }", "DataCloneError: () => 1 could not be cloned."},
      {"try { W.workerPost(7, Symbol()) } catch (e) { e.message.split(':')[0] }", "DataCloneError"},
      {"W.workerPost(7, {ok: 1}) + ' ' + W.workerTerminate(7)", "undefined undefined"},
      {"W.workerNew('https://example.test/w.js', false, '')", "1"},
      {"W.workerTerminate(1) + ' ' + W.workerTerminate(1)", "undefined undefined"},
      {"W.logError('worker failed here')", "undefined"},
  };
  for (const auto& [expr, want] : table) EXPECT_EQ(p.eval(expr), want) << expr;
  bool logged = false;
  // Other lines may be in the log as well; one entry with this exact text and level is enough.
  for (const auto& line : p.engine->realm().take_log()) logged |= line.level == 3 && line.text == "worker failed here";
  EXPECT_TRUE(logged);
  // One worker was created and got id 1, and the counter then reads 1: it holds the last id given
  // out, not the following one. Terminating the worker doesn't lower it, and the calls with id 7
  // don't touch it.
  EXPECT_EQ(p.engine->realm().next_worker_id, 1u);
}

// Key comparison and key ranges work without opening a database, so every row is synchronous and
// can use eval.
TEST(IndexedDbKeys, CompareAndRangesWithoutADatabase) {
  Page p;
  // The type of a key decides before its value: number, date, string, binary, array, from low to
  // high. So Infinity sorts below new Date(0), and [[]] above any bytes. Within a type, a prefix
  // sorts before the longer key, and a view compares only the bytes it covers, not its whole
  // buffer. An array that contains itself must give DataError instead of recursing without end. A
  // range with equal bounds is valid only if both are closed, and upperBound('m') includes 3,
  // because numbers sort below strings.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"indexedDB.cmp(1, '1')", "-1"},
      {"indexedDB.cmp([1], [1])", "0"},
      {"indexedDB.cmp(0, -0)", "0"},
      {"indexedDB.cmp(-Infinity, -1e308) + ' ' + indexedDB.cmp(Infinity, new Date(0))", "-1 -1"},
      {"indexedDB.cmp(new Date(5), 5)", "1"},
      {"indexedDB.cmp('', '\\0') + ' ' + indexedDB.cmp('\\0', '\\x01') + ' ' + indexedDB.cmp('a', 'aa')", "-1 -1 -1"},
      {"indexedDB.cmp('\\uffff', '\\uff00')", "1"},
      {"indexedDB.cmp(new ArrayBuffer(0), new Uint8Array([0])) + ' ' +"
       " indexedDB.cmp(new Uint8Array([0]), new Uint8Array([1]))",
       "-1 -1"},
      {"indexedDB.cmp(new Uint8Array([9, 1, 2]).subarray(1), new Uint8Array([1, 2]).buffer)", "0"},
      {"indexedDB.cmp([], [0]) + ' ' + indexedDB.cmp([1, 2], [1, 2, 0]) + ' ' + indexedDB.cmp([1, 2], [1])", "-1 -1 1"},
      {"indexedDB.cmp([[]], new Uint8Array([255]))", "1"},
      {"try { indexedDB.cmp(1) } catch (e) { e.message }",
       "Failed to execute 'cmp' on 'IDBFactory': 2 arguments required, but only 1 present."},
      {"['NaN', 'new Date(NaN)', '[1, , 2]', '{}', 'true', 'null', 'undefined', '(() => { const a = []; a.push(a);"
       " return a })()'].map(src => { try { indexedDB.cmp(eval(src), 1); return 'key' } catch (e) { return e.name }"
       " }).join()",
       "DataError,DataError,DataError,DataError,DataError,DataError,DataError,DataError"},
      {"try { indexedDB.cmp({}, 1) } catch (e) { e.message }",
       "Failed to execute 'cmp' on 'IDBFactory': The parameter is not a valid key."},
      {"const r = IDBKeyRange.bound(1, 1); r.includes(1) + ' ' + r.includes(1.5) + ' ' + r.lower + ' ' + r.upperOpen",
       "true false 1 false"},
      {"try { IDBKeyRange.bound(1, 1, true) } catch (e) { e.name + ': ' + e.message }",
       "DataError: Failed to execute 'bound' on 'IDBKeyRange': The lower key and upper key are equal and one of the "
       "bounds is open."},
      {"try { IDBKeyRange.bound(2, 1) } catch (e) { e.message }",
       "Failed to execute 'bound' on 'IDBKeyRange': The lower key is greater than the upper key."},
      {"const o = IDBKeyRange.lowerBound(5, true); o.includes(5) + ' ' + o.includes(6) + ' ' + o.upper + ' ' +"
       " o.upperOpen",
       "false true undefined true"},
      {"const u = IDBKeyRange.upperBound('m'); u.includes('a') + ' ' + u.includes('z') + ' ' + u.includes(3)",
       "true false true"},
      {"const s = IDBKeyRange.only(['a', new Date(7), 2.5, '\\0\\u0100']).lower;"
       " JSON.stringify(s) + ' ' + (s[1] instanceof Date) + ' ' + s[3].length + ' ' + s[3].charCodeAt(1)",
       "[\"a\",\"1970-01-01T00:00:00.007Z\",2.5,\"\\u0000Ā\"] true 2 256"},
      {"IDBKeyRange.only(new Uint8Array([0, 1, 0])).lower.byteLength", "3"},
      {"try { new IDBKeyRange() } catch (e) { e.message }", "Illegal constructor"},
      {"try { IDBKeyRange.only(1).includes() } catch (e) { e.message }",
       "Failed to execute 'includes' on 'IDBKeyRange': 1 argument required, but only 0 present."},
      {"Object.prototype.toString.call(IDBKeyRange.only(1))", "[object IDBKeyRange]"},
  };
  // All rows run in the same global scope, which is why the range rows use the different names r,
  // o, u and s.
  for (const auto& [expr, want] : table) EXPECT_EQ(p.eval(expr), want) << expr;
}

TEST(AbsentServices, PagesSeeTheirRefusalsAndKeepRunning) {
  Page p;
  // The SubtleCrypto methods report even a missing argument or a wrong receiver through a rejected
  // promise, so those rows use catch() on the result and not try. Constructors and indexedDB.open
  // throw directly. The worker rows attach their error handlers after construction, so the event
  // has to arrive in a later turn, and posting a function must still throw DataCloneError once the
  // worker has failed to load.
  const std::pair<std::string, std::string> cases[] = {
      {"try { indexedDB.open('db', 0) } catch (e) { out = e.message }",
       "Failed to execute 'open' on 'IDBFactory': The version provided must not be 0."},
      {"navigator.storage.estimate().then(e => out = e.quota + ' ' + e.usage + ' ' + JSON.stringify(e.usageDetails))",
       "1073741824 0 {}"},
      {"WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]))"
       ".then(m => out = (m instanceof WebAssembly.Module) + ' ' + WebAssembly.Module.exports(m).length)",
       "true 0"},
      {"WebAssembly.instantiate(new Uint8Array(8)).catch(e => out = e.name + ': ' + e.message)",
       "CompileError: WebAssembly.Module(): magic header not detected @+0"},
      {"out = new WebAssembly.Memory({initial: 1}).buffer.byteLength", "65536"},
      {"try { new WebAssembly.Memory({initial: 2, maximum: 1}) } catch (e) { out = e.message }",
       "WebAssembly.Memory(): Property 'maximum': value 1 is below the lower bound 2"},
      {"out = WebAssembly.validate(new Uint8Array(8)) + ' ' + Object.prototype.toString.call(WebAssembly)",
       "false [object WebAssembly]"},
      {"crypto.subtle.digest('sha-1', new TextEncoder().encode('abc'))"
       ".then(b => out = [...new Uint8Array(b)].map(x => x.toString(16).padStart(2, '0')).join(''))",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"crypto.subtle.digest('SHA-512', new Uint8Array(0)).then(b => out = b.byteLength)", "64"},
      {"crypto.subtle.digest('MD5', new Uint8Array(0)).catch(e => out = e.name + ': ' + e.message)",
       "NotSupportedError: Failed to execute 'digest' on 'SubtleCrypto': Algorithm: Unrecognized name"},
      {"crypto.subtle.digest('HMAC', new Uint8Array(0)).catch(e => out = e.message)",
       "Failed to execute 'digest' on 'SubtleCrypto': HMAC: Unsupported operation: digest"},
      {"crypto.subtle.digest('SHA-256').catch(e => out = e.message)",
       "Failed to execute 'digest' on 'SubtleCrypto': 2 arguments required, but only 1 present."},
      {"crypto.subtle.generateKey({name: 'AES-GCM', length: 256}, true, ['encrypt'])"
       ".then(k => out = k.type + ' ' + k.algorithm.length + ' ' + k.usages)",
       "secret 256 encrypt"},
      {"crypto.subtle.sign('HMAC', {}, new Uint8Array(1)).catch(e => out = e.message)",
       "Failed to execute 'sign' on 'SubtleCrypto': parameter 2 is not of type 'CryptoKey'."},
      {"crypto.subtle.encrypt.call({}, 'AES-GCM', {}, new Uint8Array(1)).catch(e => out = e.message)",
       "Illegal invocation"},
      {"out = Object.keys(SubtleCrypto.prototype).join()",
       "decrypt,deriveBits,deriveKey,digest,encrypt,exportKey,generateKey,importKey,sign,unwrapKey,verify,wrapKey,"
       "getPublicKey"},
      {"const started = new Worker('w.js'); out = typeof started.postMessage; started.terminate()", "function"},
      {"try { new Worker('https://other.test/w.js') } catch (e) { out = e.name }", "SecurityError"},
      {"try { new Worker('w.js', {type: 'shared'}) } catch (e) { out = e.message }",
       "Failed to construct 'Worker': The provided value 'shared' is not a valid enum value of type WorkerType."},
      {"const w = new Worker('data:text/javascript'); w.onerror = e => out = 'error ' + e.type + ' ' + e.isTrusted",
       "error error true"},
      {"const v = new Worker(URL.createObjectURL(new Blob(['1'])).replace(/.$/, 'x'));"
       "v.addEventListener('error', () => { try { v.postMessage(() => 1) } catch (e) { out = e.name } })",
       "DataCloneError"},
      {"try { new SharedWorker('s.js') } catch (e) { out = e.name + ': ' + e.message }",
       "NotSupportedError: Failed to construct 'SharedWorker': SharedWorker is not supported in this browser."},
  };
  // Each case resets out, but the page and what earlier cases started live on, so top-level names
  // such as started, w and v must stay distinct.
  for (const auto& [code, want] : cases) EXPECT_EQ(settle(p, code), want) << code;
  // The realm runs on.
  EXPECT_EQ(settle(p, "setTimeout(() => out = 'still running', 0)"), "still running");
}

TEST(AbsentServices, PlainHttpHostsGetNoSubtleCrypto) {
  // Plain http gets crypto.subtle only on a loopback host: any 127.x.x.x address, [::1], or a name
  // under localhost. The two names that merely begin with "127." guard against a check by text
  // prefix, since 127.0.0.1.example.test is an ordinary domain.
  const std::pair<std::string_view, std::string_view> pages[] = {
      {"http://example.test/", "undefined undefined"},
      {"http://127.5.5.5/", "object function"},
      {"http://[::1]/", "object function"},
      {"http://127.example.test/", "undefined undefined"},
      {"http://127.0.0.1.example.test/", "undefined undefined"},
      {"http://app.localhost/", "object function"},
      {"file:///tmp/page.html", "object function"},
  };
  for (const auto& [url, want] : pages) {
    // The URL is given when the page is built, so each address needs a page of its own.
    Page p("<!doctype html>", url);
    // typeof answers "undefined" for a name that doesn't exist, where reading CryptoKey directly
    // would throw. Both halves must agree: the subtle object and the CryptoKey class are present
    // together or absent together.
    EXPECT_EQ(p.eval("typeof crypto.subtle + ' ' + typeof CryptoKey"), want) << url;
  }
}

}  // namespace
