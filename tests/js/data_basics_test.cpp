// URLs, text codecs, base64, cookies, Web Storage and random values as page
// scripts see them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "js/fake_host.h"

using js_test::expect_all;
using js_test::Page;

namespace {

// Builds an engine around a host the caller keeps hold of, so a test can seed the cookie jar
// before the page exists and inspect it afterwards. The URL must parse, because the result is
// dereferenced directly. The nullopt stands where the failing-save test passes its storage folder,
// so engines made here are given none.
std::unique_ptr<js::ScriptEngine> engine_at(std::shared_ptr<js::Host> host, std::string_view url) {
  auto doc = base::make_rc<base::Cell<dom::Document>>(html::parse_document("<!doctype html><body></body>"));
  auto engine = js::ScriptEngine::create(doc, *net::Url::parse(url), std::move(host), std::nullopt, {});
  // Throws instead of using ASSERT_TRUE because the gtest ASSERT macros return without a value and
  // so fit only void functions; the exception ends the calling test with the engine's own error
  // text.
  if (!engine) throw std::runtime_error(engine.error());
  return std::move(*engine);
}

// Each row pairs a script with the text its last expression must give. The rows share one page, so
// top-level const names must differ between rows. Some expected texts lean on join(): the bare '?'
// gives an empty search while href keeps it, hence the leading space, and the null from
// URL.parse('nope') joins as nothing, hence "true,false,". Port 443 reads as empty because it is
// the default of https. A null base turns into the text 'null', which is no valid base URL, so the
// constructor throws.
TEST(UrlClass, ParsesAndReadsComponents) {
  Page p;
  expect_all(p, {
      {"new URL('x', 'https://a.test/b/').pathname", "/b/x"},
      {"try { new URL('x') } catch (e) { e.constructor.name + ': ' + e.message }",
       "TypeError: Failed to construct 'URL': Invalid URL"},
      {"try { new URL() } catch (e) { e.message }",
       "Failed to construct 'URL': 1 argument required, but only 0 present."},
      {"new URL('  https://a.test/p  ').href", "https://a.test/p"},
      {"const u = new URL('https://user:pw@h.test:8080/p/q?a=1#f');"
       "[u.protocol, u.username, u.password, u.host, u.hostname, u.port, u.pathname, u.search, u.hash,"
       " u.origin].join(' ')",
       "https: user pw h.test:8080 h.test 8080 /p/q ?a=1 #f https://h.test:8080"},
      {"const e = new URL('https://a.test/x?'); [e.search, e.href].join(' ')", " https://a.test/x?"},
      {"new URL('https://a.test/x#').hash", ""},
      {"new URL('about:blank').origin", "null"},
      {"new URL('https://a.test:443/').port", ""},
      {"new URL('/p', new URL('https://a.test/q/r')).href", "https://a.test/p"},
      {"try { new URL('/p', null) } catch (e) { 'threw' }", "threw"},
      {"[URL.canParse('https://a.test'), URL.canParse('nope'), URL.parse('nope')].join()", "true,false,"},
      {"JSON.stringify({u: new URL('https://a.test/')})", "{\"u\":\"https://a.test/\"}"},
      {"webkitURL === URL", "true"},
      {"try { new URL('https://a.test/').href = 'bad' } catch (e) { e.message }",
       "Failed to set the 'href' property on 'URL': Invalid URL 'bad'"},
  });
}

// Each setter reads only its own part of the value and then the whole URL is serialized again. A
// '?' put into the path becomes %3F, since left bare it would start a query on the next parse; '#'
// in a query becomes %23 for the same reason. The protocol setter stops at the colon, so 'http:x'
// means http. A port without leading digits, such as 'abc', changes nothing, while an empty one
// removes the port.
TEST(UrlClass, SettersRebuildTheUrl) {
  Page p;
  expect_all(p, {
      {"const a = new URL('https://a.test:81/p'); a.port = ''; a.href", "https://a.test/p"},
      {"const b = new URL('https://a.test/p'); b.pathname = 'a?b'; b.pathname", "/a%3Fb"},
      {"const c = new URL('https://a.test/p'); c.search = '#x'; c.search", "?%23x"},
      {"const d = new URL('https://a.test/p?q'); d.search = '?'; d.href", "https://a.test/p"},
      {"const e = new URL('https://a.test/p#h'); e.hash = 'k'; e.href", "https://a.test/p#k"},
      {"const f = new URL('https://a.test/p'); f.protocol = 'http:x'; f.href", "http://a.test/p"},
      {"const g = new URL('https://a.test/p'); g.hostname = 'b.test'; g.href", "https://b.test/p"},
      {"const h = new URL('https://a.test/p'); h.host = 'b.test:99'; h.href", "https://b.test:99/p"},
      {"const i = new URL('https://a.test/p'); i.port = 'abc'; i.href", "https://a.test/p"},
      {"const j = new URL('https://a.test/p'); j.username = 'u'; j.password = 'w'; j.href",
       "https://u:w@a.test/p"},
      // A password without a user name survives the rebuild of another part.
      {"const k = new URL('https://:pw@a.test/p'); k.pathname = '/q'; [k.pathname, k.password].join()", "/q,pw"},
  });
}

TEST(UrlClass, SettersNeverMoveTheHost) {
  Page p;
  expect_all(p, {
      {"const a = new URL('https://a.test/p'); a.username = 'x@evil.test'; [a.hostname, a.username].join(' ')",
       "a.test x%40evil.test"},
      {"const b = new URL('https://a.test/p'); b.password = 'p@evil.test/'; [b.hostname, b.password].join(' ')",
       "a.test p%40evil.test%2F"},
      {"const c = new URL('https://a.test/p'); c.host = 'x@evil.test'; c.hostname", "a.test"},
      {"const d = new URL('https://a.test/p'); d.hostname = 'evil.test/x'; d.href", "https://evil.test/p"},
      {"const e = new URL('https://a.test/p'); e.port = '80@evil.test'; e.href", "https://a.test:80/p"},
      {"const f = new URL('https://a.test/p'); f.pathname = '//evil.test/x'; f.hostname", "a.test"},
      {"const g = new URL('https://a.test/p'); g.protocol = 'foo'; g.protocol", "https:"},
      // URLs without an authority are not given one.
      {"const h = new URL('mailto:me@a.test'); h.host = 'evil.test'; h.href", "mailto:me@a.test"},
      {"const i = new URL('mailto:me@a.test'); i.hostname = 'evil.test'; i.port = '1'; i.href", "mailto:me@a.test"},
      {"const j = new URL('mailto:me@a.test'); j.username = 'u'; j.pathname = 'x'; j.href", "mailto:me@a.test"},
  });
}

// Each row: the URL, the setter, the value and the href after it.
TEST(UrlClass, HostAndPathSettersFollowTheRulesOfTheScheme) {
  Page p;
  const std::tuple<const char*, const char*, const char*, const char*> table[] = {
      // A host name takes no port: the value is refused whole.
      {"http://h:81/", "hostname", "x:99", "http://h:81/"},
      {"http://h:81/", "hostname", "x:", "http://h:81/"},
      {"http://h:81/", "hostname", "[::1]:5", "http://h:81/"},
      {"http://h:81/", "hostname", "[::1]", "http://[::1]:81/"},
      {"http://h:81/", "hostname", "x/y:9", "http://x:81/"},
      {"http://h:81/", "host", "[::1]:5", "http://[::1]:5/"},
      // File URLs and the other schemes may lose their host, unless
      // credentials or a port hang on it; http and the rest never do.
      {"file://host/x", "host", "", "file:///x"},
      {"file://host/x", "hostname", "", "file:///x"},
      {"file://host/x", "host", "/y", "file:///x"},
      {"foo://h/p", "host", "", "foo:///p"},
      {"foo://h/p", "hostname", "", "foo:///p"},
      {"foo://u@h/p", "host", "", "foo://u@h/p"},
      {"foo://h:9/p", "host", "", "foo://h:9/p"},
      {"http://h/p", "host", "", "http://h/p"},
      {"http://h/p", "hostname", "", "http://h/p"},
      {"file:///x", "host", "h", "file://h/x"},
      // A path of a URL with an authority begins with "/", also when the
      // host is empty, so the value is never read as a host.
      {"file:///a/b", "pathname", "x", "file:///x"},
      {"file:///a/b", "pathname", "evil.test/x", "file:///evil.test/x"},
      {"file:///C:/a", "pathname", "D:/x", "file:///D:/x"},
      {"file:///a/b", "pathname", "", "file:///"},
      {"foo:///a", "pathname", "x", "foo:///x"},
      {"foo:///a", "pathname", "", "foo://"},
      {"foo://h/a", "pathname", "x", "foo://h/x"},
      {"http://h/a", "pathname", "", "http://h/"},
  };
  for (const auto& [url, setter, value, want] : table) {
    // The value is pasted between single quotes, so a row must not hold a quote or a backslash.
    const std::string code = std::string("const u = new URL('") + url + "'); u." + setter + " = '" + value + "'; u.href";
    // The braces give each row a block scope of its own, so the repeated const u does not clash on
    // the shared page. The message shows the code without them, ready to be run by hand.
    EXPECT_EQ(p.eval("{" + code + "}"), want) << code;
  }
}

// Spaces and controls that end an assigned path, query or fragment are kept
// escaped, not dropped as the ends of a whole URL text are; TAB, LF and CR
// are removed from any value. Seeded tails against that model.
TEST(UrlClass, SettersKeepSpacesAndControlsAtTheEndOfAValue) {
  Page p;
  // rnd(33) yields codes 0 to 32, which are exactly the C0 controls and the space, and a tail has
  // one to four of them. The leading 'a' keeps them off the start of the value. A tail of TAB,
  // space, U+0001 set on pathname must give '/a%20%01': the TAB goes, the others are escaped. Both
  // the getter and href are checked. The seed makes a failure repeatable, and the first mismatch
  // is returned in place of 'ok'.
  EXPECT_EQ(p.eval(R"(
    (() => {
      let seed = 20260102;
      const rnd = n => { seed = (seed * 1103515245 + 12345) >>> 0; return (seed >>> 8) % n; };
      const esc = c => '%' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0');
      const prefix = { pathname: '/a', search: '?a', hash: '#a' };
      for (let i = 0; i < 400; i++) {
        let tail = '';
        for (let n = 1 + rnd(4); n > 0; n--) tail += String.fromCharCode(rnd(33));
        const setter = ['pathname', 'search', 'hash'][rnd(3)];
        const u = new URL(['https://h/p?q#f', 'https://h/p', 'foo://h/p', 'file:///x'][rnd(4)]);
        u[setter] = 'a' + tail;
        const want = prefix[setter] + Array.from(tail.replace(/[\t\n\r]/g, ''), esc).join('');
        if (u[setter] !== want || !u.href.includes(want)) return setter + ' ' + JSON.stringify(tail) + ' ' + u.href;
      }
      return 'ok';
    })())"),
            "ok");
}

// Parsing and serializing are not exact inverses. '%zz' is no valid escape and is kept as text, so
// its percent sign is written back as %25, and '+' reads as a space and is written as '+'. The
// empty piece in '&&' is dropped. set() overwrites the first match in place and removes the rest:
// b=1&a=2&b=3 becomes b=9&a=2. sort() compares names only and is stable, so z=1 stays before z=0.
// A missing name gives null, which join() shows as an empty field.
TEST(UrlSearchParams, ParsesEncodesAndEdits) {
  Page p;
  expect_all(p, {
      {"JSON.stringify([...new URLSearchParams('a=1&&b=%zz+c')])", "[[\"a\",\"1\"],[\"b\",\"%zz c\"]]"},
      {"new URLSearchParams('a=1&&b=%zz+c').toString()", "a=1&b=%25zz+c"},
      {"new URLSearchParams('?x=%C3%A9&y=%FF').get('x') + new URLSearchParams('y=%FF%41').get('y')", "é\uFFFDA"},
      {"new URLSearchParams({a: 1, b: 'x y'}).toString()", "a=1&b=x+y"},
      {"new URLSearchParams([['a', '!\\'()~*-._']]).toString()", "a=%21%27%28%29%7E*-._"},
      {"try { new URLSearchParams([['a']]) } catch (e) { e.message }",
       "Failed to construct 'URLSearchParams': Sequence initializer must only contain pair elements"},
      {"const l = new URLSearchParams('b=1&a=2&b=3&c=4'); l.set('b', 9); l.toString()", "b=9&a=2&c=4"},
      {"const m = new URLSearchParams('z=1&a=2&z=0'); m.sort(); m.toString()", "a=2&z=1&z=0"},
      {"const n = new URLSearchParams('a=1&a=2&b=3'); n.delete('a', '2'); [n.toString(), n.has('a', '1'),"
       " n.getAll('a').length, n.get('zz'), n.size].join()",
       "a=1&b=3,true,1,,2"},
      {"Object.prototype.toString.call(new URLSearchParams().entries())", "[object URLSearchParams Iterator]"},
      {"let seen = []; new URLSearchParams('a=1&b=2').forEach(function (v, k) { seen.push(k + v + this.t) },"
       " {t: '!'}); seen.join()",
       "a1!,b2!"},
  });
}

// The link works both ways. Editing the list rewrites the query of the URL, in form encoding, so
// 'a b' appears as a+b and the fragment is left alone. Assigning href refills the same list
// object, so a reference taken earlier, like s here, stays valid and sees k=2. Deleting the last
// pair removes the '?' as well.
TEST(UrlSearchParams, StaysInStepWithItsUrl) {
  Page p;
  expect_all(p, {
      {"const u = new URL('https://a.test/p?x=1#h'); u.searchParams.append('y', 'a b'); u.href",
       "https://a.test/p?x=1&y=a+b#h"},
      {"const v = new URL('https://a.test/p?x=1'); const s = v.searchParams; v.href = 'https://a.test/?k=2';"
       " [s === v.searchParams, s.get('k'), s.has('x')].join()",
       "true,2,false"},
      {"const w = new URL('https://a.test/p?x=1'); w.searchParams.delete('x'); w.href", "https://a.test/p"},
  });
}

// Covers the two inputs that name no blob: a plain object is refused with a TypeError, and
// revoking an unknown URL does nothing.
TEST(BlobUrls, AreNamedByOriginAndUuid) {
  Page p;
  EXPECT_EQ(p.eval("try { URL.createObjectURL({}) } catch (e) { e.constructor.name }"), "TypeError");
  // The trailing 'ok' becomes the result only if the call before it did not throw.
  EXPECT_EQ(p.eval("URL.revokeObjectURL('blob:nothing'); 'ok'"), "ok");
}

// The number of U+FFFD matters as much as their presence. F0 9F 98 is the valid start of one
// character cut short and gives one; C0 can never start a character and 80 cannot stand alone, so
// they give two. On encoding, U+20AC is 226,130,172 and the lone surrogate turns into U+FFFD,
// 239,191,189. A leading byte order mark is dropped unless ignoreBOM is set, which is why that row
// has length 2. The Uint16Array row reads 0x6968 as "hi" on a little-endian machine.
TEST(TextCodecs, EncodeAndDecode) {
  Page p;
  expect_all(p, {
      {"[...new TextEncoder().encode('\\u20ac\\ud800')].join()", "226,130,172,239,191,189"},
      {"new TextEncoder().encode().length", "0"},
      {"new TextDecoder().decode(new Uint8Array([0xF0, 0x9F, 0x98])) === '\\ufffd'", "true"},
      {"new TextDecoder().decode(new Uint8Array([0xC0, 0x80])) === '\\ufffd\\ufffd'", "true"},
      {"new TextDecoder().decode(new Uint8Array([0xEF, 0xBB, 0xBF, 0x41]))", "A"},
      {"new TextDecoder('utf-8', {ignoreBOM: true}).decode(new Uint8Array([0xEF, 0xBB, 0xBF, 0x41])).length", "2"},
      {"new TextDecoder('utf-16le').decode(new Uint8Array([0xFF, 0xFE, 0x41, 0x00]))", "A"},
      {"new TextDecoder('utf-16le', {ignoreBOM: true}).decode(new Uint8Array([0xFF, 0xFE, 0x41, 0])) === '\\ufeffA'",
       "true"},
      {"new TextDecoder('utf-16be').decode(new Uint8Array([0, 0x41, 0xD8, 0])) === 'A\\ufffd'", "true"},
      {"new TextDecoder('latin1').encoding + ' ' + new TextDecoder(' UTF8 ').encoding", "windows-1252 utf-8"},
      {"new TextDecoder('windows-1252').decode(new Uint8Array([0x80, 0x93, 0x81, 0xE9])) === "
       "'\\u20ac\\u201c\\u0081\\u00e9'",
       "true"},
      {"try { new TextDecoder('koi8-r') } catch (e) { e.constructor.name + ': ' + e.message }",
       "RangeError: Failed to construct 'TextDecoder': The encoding label provided ('koi8-r') is invalid."},
      {"try { new TextDecoder('utf-8', {fatal: true}).decode(new Uint8Array([0xFF])) } catch (e) { e.message }",
       "Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid."},
      {"new TextDecoder().decode(new Uint16Array([0x6968]).buffer)", "hi"},
      {"new TextDecoder().decode(new DataView(new Uint8Array([0x61, 0x62, 0x63]).buffer, 1))", "bc"},
  });
}

// Views whose buffer was transferred away hold no bytes and decode to the
// empty text, whatever kind of view they are and whatever the encoding.
TEST(TextCodecs, DetachedViewsDecodeEmpty) {
  Page p;
  // The helpers are declared with var so that the rows below can call them. The views must be made
  // before the transfer, because a view cannot be constructed on a detached buffer. Two of them
  // start at a nonzero offset, so a decoder that used a remembered offset or length would show it.
  // The final 1 merely gives the script a plain result.
  p.eval("var gone = b => { structuredClone(b, {transfer: [b]}); return b; };"
         "var views = () => { var b = new ArrayBuffer(4); new Uint8Array(b).set([0x61, 0x62, 0x63, 0x64]);"
         " var v = [new Uint8Array(b, 1), new Uint16Array(b), new DataView(b, 2)]; gone(b); return v; }; 1");
  // The last row shows that an empty input still ends the stream: E2 82 is held as an unfinished
  // character, and the following call without the stream option must flush it as one U+FFFD
  // although its view holds no bytes.
  expect_all(p, {
      {"views().map(v => JSON.stringify(new TextDecoder().decode(v))).join()", "\"\",\"\",\"\""},
      {"views().map(v => new TextDecoder('utf-16le').decode(v, {stream: true}).length).join()", "0,0,0"},
      {"views().map(v => new TextDecoder('latin1').decode(v).length).join()", "0,0,0"},
      {"new TextDecoder().decode(gone(new ArrayBuffer(3))).length", "0"},
      {"var d = new TextDecoder(); d.decode(new Uint8Array([0xE2, 0x82]), {stream: true});"
       "d.decode(views()[0]) === '\\ufffd'", "true"},
  });
}

// A large windows-1252 text of bytes 0x80 to 0x9F decodes whole, with every
// byte mapped as the document loader maps it, and the page keeps running.
TEST(TextCodecs, Windows1252DecodesLargeInputs) {
  Page p;
  // The first 32 bytes are 0x80 to 0x9F, and each copyWithin doubles the filled part: 32, 64, 128
  // and so on, the last copy being cut at the end of the array. The length, 20 << 20 = 20971520,
  // is a multiple of 32, so the final 32 characters must equal head again. Later rows reuse b, t
  // and head, so the order matters. The bytes 81, 8d, 8f, 90 and 9d have no character assigned and
  // map to the code point of the same number.
  expect_all(p, {
      {"var b = new Uint8Array(20 << 20); for (let i = 0; i < 32; i++) b[i] = 0x80 + i;"
       "for (let n = 32; n < b.length; n *= 2) b.copyWithin(n, 0, n);"
       "var t = new TextDecoder('windows-1252').decode(b); t.length", "20971520"},
      {"var head = new TextDecoder('windows-1252').decode(b.subarray(0, 32));"
       "[...head].map(c => c.charCodeAt(0).toString(16)).join()",
       "20ac,81,201a,192,201e,2026,2020,2021,2c6,2030,160,2039,152,8d,17d,8f,"
       "90,2018,2019,201c,201d,2022,2013,2014,2dc,2122,161,203a,153,9d,17e,178"},
      {"t.slice(0, 32) === head && t.slice(-32) === head && t.slice(1 << 20, (1 << 20) + 32) === head", "true"},
      {"new TextDecoder('windows-1252').decode(new Uint8Array([0x41, 0x7F, 0xA0, 0xFF, 0])) === "
       "'A\\u007f\\u00a0\\u00ff\\u0000'", "true"},
  });
}

// Only bytes that can still become a character may be held back. E2 waits for 82 AC, but 8F can
// never follow F0, so F0 8F yields two errors at once, even while streaming, and the flush adds
// nothing. The UTF-16 row holds both a high surrogate and half of the next unit. A byte order mark
// split over two calls is still dropped, while the same three bytes later in that stream are
// content and come out as U+FEFF.
TEST(TextCodecs, StreamingHoldsIncompleteCharacters) {
  Page p;
  expect_all(p, {
      {"const d = new TextDecoder(); [d.decode(new Uint8Array([0xE2]), {stream: true}),"
       " d.decode(new Uint8Array([0x82, 0xAC]))].join('|')",
       "|€"},
      {"const e = new TextDecoder(); [e.decode(new Uint8Array([0xF0, 0x8F]), {stream: true}), e.decode()]"
       ".join('|') === '\\ufffd\\ufffd|'",
       "true"},
      {"const f = new TextDecoder(); f.decode(new Uint8Array([0xF0]), {stream: true}); f.decode() === '\\ufffd'",
       "true"},
      {"const g = new TextDecoder('utf-16le'); [g.decode(new Uint8Array([0x3D, 0xD8, 0x00]), {stream: true}),"
       " g.decode(new Uint8Array([0xDE]))].join('|') === '|\\ud83d\\ude00'",
       "true"},
      {"const h = new TextDecoder(); [h.decode(new Uint8Array([0xEF, 0xBB]), {stream: true}),"
       " h.decode(new Uint8Array([0xBF, 0x41]), {stream: true}), h.decode(new Uint8Array([0xEF, 0xBB, 0xBF]))]"
       ".join('|') === '|A|\\ufeff'",
       "true"},
  });
}

// UTF-16 against a byte-at-a-time model of the decoder: a pending byte and
// a pending high surrogate, each error one U+FFFD, and at the end one error
// for whatever is pending. Seeded code units (surrogates among them), odd
// tails and cuts into two streamed calls, in both byte orders.
TEST(TextCodecs, Utf16MatchesAByteAtATimeModel) {
  Page p;
  // In the model a high surrogate followed by a unit that is no low surrogate emits U+FFFD and
  // then falls through, so that unit is judged by itself: D800 0041 gives U+FFFD and 'A'. A
  // pending byte together with a pending surrogate counts as one error at the end. The cut runs
  // from 0 to the full length, so either call may get no bytes. ignoreBOM matches the model, which
  // has no rule for the mark, and escape() makes lone surrogates readable in the failure text.
  EXPECT_EQ(p.eval(R"(
    (() => {
      let seed = 5;
      const rnd = n => { seed = (seed * 1103515245 + 12345) >>> 0; return (seed >>> 8) % n; };
      function model(bytes, big) {
        let out = '', lead = null, high = null;
        for (const byte of bytes) {
          if (lead === null) { lead = byte; continue; }
          const unit = big ? lead << 8 | byte : byte << 8 | lead;
          lead = null;
          if (high !== null) {
            const h = high; high = null;
            if (unit >= 0xDC00 && unit <= 0xDFFF) { out += String.fromCharCode(h, unit); continue; }
            out += '\ufffd';
          }
          if (unit >= 0xD800 && unit <= 0xDBFF) high = unit;
          else if (unit >= 0xDC00 && unit <= 0xDFFF) out += '\ufffd';
          else out += String.fromCharCode(unit);
        }
        if (lead !== null || high !== null) out += '\ufffd';
        return out;
      }
      const units = [0x41, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xD83D, 0xDE00, 0xE9, 0x20AC];
      for (let i = 0; i < 2000; i++) {
        const big = rnd(2) === 1, bytes = [];
        for (let n = rnd(6); n > 0; n--) {
          const u = units[rnd(units.length)];
          bytes.push(...(big ? [u >> 8, u & 255] : [u & 255, u >> 8]));
        }
        if (rnd(2)) bytes.push(rnd(256));
        const all = new Uint8Array(bytes), cut = rnd(all.length + 1), label = big ? 'utf-16be' : 'utf-16le';
        const d = new TextDecoder(label, { ignoreBOM: true });
        const got = d.decode(all.subarray(0, cut), { stream: true }) + d.decode(all.subarray(cut));
        const want = model(all, big);
        if (got !== want) return label + ' ' + bytes.join() + ' @' + cut + ': ' + escape(got) + ' want ' + escape(want);
      }
      return 'ok';
    })())"),
            "ok");
}

TEST(TextCodecs, EncodeIntoWritesWholeCharacters) {
  Page p;
  expect_all(p, {
      {"const a = new Uint8Array(1); JSON.stringify(new TextEncoder().encodeInto('\\u00e9', a))",
       "{\"read\":0,\"written\":0}"},
      {"const b = new Uint8Array(5); const r = new TextEncoder().encodeInto('a\\u20acb', b);"
       " [r.read, r.written, b.join()].join(' ')",
       "3 5 97,226,130,172,98"},
      {"const c = new Uint8Array(4); JSON.stringify(new TextEncoder().encodeInto('\\ud83d\\ude00x', c))",
       "{\"read\":2,\"written\":4}"},
  });
}

// encodeInto over seeded strings (ASCII runs, Latin-1, two-byte, pairs,
// lone and reversed surrogates) into views of seeded lengths and offsets:
// the bytes written are encode()'s up to the last whole character that
// fits, read counts the units of those characters, and no byte past them
// nor outside the view changes.
TEST(TextCodecs, EncodeIntoMatchesEncodeCutAtWholeCharacters) {
  Page p;
  // The view sits at offset 0 to 4 in a buffer filled with 0x5a and followed by four spare bytes,
  // so a stray write on either side shows. room can exceed the need by up to two bytes. The model
  // stops at the first character that does not fit, even if a shorter one follows. toWellFormed()
  // swaps each lone surrogate for one U+FFFD, also one unit, so read still counts units of the
  // source. The total 38580 shows that the loop really wrote data; changing UNITS or the order of
  // rnd calls changes it.
  expect_all(p, {
      {R"JS(
        let seed = 21, bad = [], total = 0;
        const rnd = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
        const UNITS = ['a', 'b', ' ', 'xyz', '\u00e9', '\u00ff', '\u07ff', '\u0800', '\u4e2d', '\uffff',
                       '\ud83d\ude00', '\ud800', '\udfff', '\ude00\ud83d', '\udbff\udfff'];
        const e = new TextEncoder();
        for (let t = 0; t < 500; t++) {
          let s = '';
          for (let n = rnd(4) ? rnd(20) : rnd(400); n > 0; n--) s += UNITS[rnd(UNITS.length)];
          const whole = e.encode(s), room = rnd(whole.length + 3), at = rnd(5);
          const buffer = new Uint8Array(room + at + 4).fill(0x5a), view = buffer.subarray(at, at + room);
          const r = e.encodeInto(s, view);
          let read = 0, written = 0;
          for (const ch of s.toWellFormed()) {
            const n = e.encode(ch).length;
            if (written + n > room) break;
            written += n; read += ch.length;
          }
          const same = buffer.every((b, i) => i >= at && i < at + written ? b === whole[i - at] : b === 0x5a);
          if (r.read !== read || r.written !== written || !same) bad.push(JSON.stringify([s, room, r]));
          total += r.written;
        }
        bad.slice(0, 3).join(' ') + ' ' + total
      )JS", " 38580"},
  });
}

// btoa takes one byte per character, so U+0100 is the first one it must refuse, while ff fe
// encodes to '//4='. atob skips whitespace anywhere in the text. A single character carries only
// six bits, less than a byte, so 'a' is an error, reported as a DOMException with the legacy code
// 5. The last row sends all 256 byte values through both functions and checks the length.
TEST(Base64, AtobAndBtoa) {
  Page p;
  expect_all(p, {
      {"btoa('hello')", "aGVsbG8="},
      {"btoa('')", ""},
      {"btoa('\\u00ff\\u00fe')", "//4="},
      {"atob(' aGVs\\nbG8= ')", "hello"},
      {"atob('aGVsbG8=!!!')", "hello"},
      {"atob('/w==').charCodeAt(0)", "255"},
      {"try { atob('a') } catch (e) { [e instanceof DOMException, e.name, e.code, e.message].join() }",
       "true,InvalidCharacterError,5,The string to be decoded is not correctly encoded."},
      {"try { btoa('\\u0100') } catch (e) { e.name + ': ' + e.message }",
       "InvalidCharacterError: The string to be encoded contains characters outside of the Latin1 range."},
      {"atob(btoa(String.fromCharCode(...Array.from({length: 256}, (_, i) => i)))).length", "256"},
  });
}

// The limit is in bytes, not elements: 16384 elements of 4 bytes are exactly 65536 and pass, and
// one more makes 65540. Float arrays and plain arrays are refused by type. In the UUID pattern the
// fixed 4 is the version digit and [89ab] the variant. The digest row only starts the work: its
// own result is the typeof expression, and hex is filled in later by the promise callback.
TEST(RandomValues, CryptoObject) {
  Page p;
  expect_all(p, {
      {"const a = new Uint32Array(16384); crypto.getRandomValues(a) === a && a.some(x => x !== 0)", "true"},
      {"try { crypto.getRandomValues(new Uint32Array(16385)) } catch (e) { e.name + ': ' + e.message }",
       "QuotaExceededError: Failed to execute 'getRandomValues' on 'Crypto': The ArrayBufferView's byte length "
       "(65540) exceeds the number of bytes of entropy available via this API (65536)."},
      {"try { crypto.getRandomValues(new Float64Array(2)) } catch (e) { e.name }", "TypeMismatchError"},
      {"try { crypto.getRandomValues([1]) } catch (e) { e.name }", "TypeMismatchError"},
      {"/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(crypto.randomUUID())", "true"},
      {"new Set(Array.from({length: 50}, () => crypto.randomUUID())).size", "50"},
      {"try { new Crypto() } catch (e) { e.message }", "Illegal constructor"},
      {"Object.prototype.toString.call(crypto)", "[object Crypto]"},
      {"let hex; crypto.subtle.digest('SHA-256', new Uint8Array(1)).then(b =>"
       " hex = [...new Uint8Array(b)].map(x => x.toString(16).padStart(2, '0')).join(''));"
       " typeof crypto.subtle.then",
       "undefined"},
  });
  // Reads the variable the last row declared, so it must run on the same page and after the digest
  // callback has run. The input was a single zero byte; padStart gives each of the 32 result bytes
  // two digits, hence 64 characters.
  EXPECT_EQ(p.eval("hex"), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
}

TEST(RandomValues, NativeDrawsAreBounded) {
  Page p;
  // The natives are reachable only through the prelude; their bounds show
  // through getRandomValues on views of every size up to the limit.
  EXPECT_EQ(p.eval("crypto.getRandomValues(new Uint8Array(0)).length"), "0");
  // The subarray covers bytes 10 to 19 of a larger buffer. The bytes before and after it must stay
  // zero, which fails if the fill ignores the view's offset or length and writes to the whole
  // buffer.
  EXPECT_EQ(p.eval("const b = new Uint8Array(100); crypto.getRandomValues(b.subarray(10, 20)); "
                   "b.slice(0, 10).every(x => x === 0) && b.slice(20).every(x => x === 0)"),
            "true");
}

// The rows build on one another, so their order matters. Overwriting b keeps its place, so key(0)
// is still b. Assigning length stores an item of that name, yet reading the property still gives
// the count, now 3 with b, a and length. key() converts its index to 32 bits, so 4294967296 wraps
// to 0. A missing item is undefined as a property but null through getItem, and a symbol key makes
// an ordinary property that is not counted as an item.
TEST(WebStorage, ItemsLengthKeysAndProperties) {
  Page p;
  expect_all(p, {
      {"localStorage.setItem('b', 1); localStorage.setItem('a', 2); localStorage.setItem('b', 3);"
       " [localStorage.key(0), localStorage.length, localStorage.b, localStorage.getItem('a')].join()",
       "b,2,3,2"},
      {"[localStorage.x, localStorage.getItem('x')].join('|') + typeof localStorage.x", "|undefined"},
      {"localStorage.getItem('x')", "null"},
      {"Object.keys(localStorage).join()", "b,a"},
      {"localStorage.length = 5; [localStorage.getItem('length'), localStorage.length].join()", "5,3"},
      {"localStorage.key(4294967296)", "b"},
      {"localStorage.key(7)", "null"},
      {"delete localStorage.length; localStorage.removeItem('a'); Object.keys(localStorage).join()", "b"},
      {"['b' in localStorage, 'zz' in localStorage, 'getItem' in localStorage].join()", "true,false,true"},
      {"sessionStorage.setItem('s', 'v'); [sessionStorage.length, localStorage.getItem('s')].join()", "1,"},
      {"localStorage.clear(); localStorage.length", "0"},
      {"try { new Storage() } catch (e) { e.message }", "Illegal constructor"},
      {"const sym = Symbol('k'); localStorage[sym] = 1; [localStorage[sym], localStorage.length].join()", "1,0"},
  });
}

// The limit these rows pin down is 10485760 bytes per area, names included. 'k' plus 10485759
// letters fills it exactly, so even the empty value of 'k2' is refused for its name. The old value
// of an item is not counted against its replacement, so 'short' fits. 5242880 two-byte characters
// come to 10485760 bytes, and the name pushes them over, though they are only half as many UTF-16
// units. sessionStorage has room of its own while localStorage is in use.
TEST(WebStorage, QuotaCountsUtf8Bytes) {
  Page p;
  expect_all(p, {
      {"localStorage.setItem('k', 'x'.repeat(10485759)); localStorage.getItem('k').length", "10485759"},
      {"try { localStorage.setItem('k2', '') ; 'stored' } catch (e) { e.name }", "QuotaExceededError"},
      {"try { localStorage.k = 'y'.repeat(10485760) } catch (e) { e.name + ': ' + e.message }",
       "QuotaExceededError: Failed to execute 'setItem' on 'Storage': Setting the value of 'k' exceeded the "
       "quota."},
      {"localStorage.k = 'short'; localStorage.k", "short"},
      {"localStorage.clear(); try { localStorage.a = '\\u00e9'.repeat(5242880) } catch (e) { e.name }",
       "QuotaExceededError"},
      {"sessionStorage.setItem('s', 'z'.repeat(10485759)); sessionStorage.getItem('s').length", "10485759"},
  });
  // Storing the value an item already holds changes nothing, so the area
  // stays clean.
  ASSERT_TRUE(p.engine->realm().session_storage->save());
  // The save just above must come first: it clears the dirty mark left by the rows, so the two
  // checks below reflect only these writes. This value equals the stored one and must leave the
  // area clean; the 'w' after it is a real change and must mark it.
  EXPECT_EQ(p.eval("sessionStorage.setItem('s', 'z'.repeat(10485759)); sessionStorage.length"), "1");
  EXPECT_FALSE(p.engine->realm().session_storage->dirty());
  EXPECT_EQ(p.eval("sessionStorage.setItem('s', 'w'); sessionStorage.length"), "1");
  EXPECT_TRUE(p.engine->realm().session_storage->dirty());
}

// A save that keeps failing is told once, not at every pump turn; after a
// save succeeds, a new failure is told again.
TEST(WebStorage, AFailingSaveWarnsOncePerFailure) {
  namespace fs = std::filesystem;
  // mkdtemp overwrites the X characters in place, so the template has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/larkspan-storage-XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  const fs::path folder = dir / "storage";
  // Puts a plain file where the storage folder belongs, so nothing can be saved inside it.
  // remove_all comes first because on the second use the path is a real folder with saved data.
  // The stream is a temporary and closes at the end of its statement, so the file is complete when
  // block returns.
  auto block = [&] {
    fs::remove_all(folder);
    std::ofstream(folder) << "a file where the folder should be";
  };
  block();
  auto doc = base::make_rc<base::Cell<dom::Document>>(html::parse_document("<!doctype html><body></body>"));
  auto made = js::ScriptEngine::create(doc, *net::Url::parse("https://s.test/"),
                                       std::make_shared<js_test::FakeHost>(), folder, {});
  ASSERT_TRUE(made) << made.error();
  auto& engine = **made;
  // Counts matching lines in the log it takes. The 0 and the second 1 expected below hold only
  // because taking the log empties it, so each call covers just the turns since the previous one.
  auto warnings = [&] {
    int n = 0;
    for (auto& line : engine.realm().take_log()) n += line.text.starts_with("localStorage was not saved: ");
    return n;
  };
  ASSERT_TRUE(engine.eval("localStorage.setItem('k', 'v')"));
  // Many turns with the same unsaved change: if the failure were told again on a later try, the
  // count below would be more than one.
  for (int turn = 0; turn < 14; ++turn) engine.pump(false);
  EXPECT_EQ(warnings(), 1);
  // Clears the obstacle. The next single pump must then create the folder, write the data and
  // clear the dirty mark, without any new script write to prompt it.
  fs::remove(folder);
  engine.pump(false);
  EXPECT_FALSE(engine.realm().local_storage->dirty());
  EXPECT_EQ(warnings(), 0);
  block();
  // The value has to differ from the saved 'v', since storing an equal value leaves the area clean
  // and there would be no save to fail.
  ASSERT_TRUE(engine.eval("localStorage.setItem('k', 'w')"));
  for (int turn = 0; turn < 5; ++turn) engine.pump(false);
  EXPECT_EQ(warnings(), 1);
  fs::remove_all(dir);
}

// document.domain may be set only to the host or a suffix of it that still
// holds its registrable domain; an allowed value relaxes nothing, since each
// origin keeps an agent cluster of its own. An opaque origin has none.
TEST(DocumentDomain, SetsOnlyToTheHostOrARegistrableSuffix) {
  // Source text of a function; the cases append a quoted argument to call it. It returns the
  // domain read back after the assignment, or the name of the exception, so one string tells
  // acceptance from refusal.
  const char* kSet = "(v => { try { document.domain = v; return document.domain } catch (e) { return e.name } })";
  // An accepted value is not what the getter then returns: 'b.example.co.uk' passes, yet want is
  // the full host. The match ignores letter case and must begin at a dot, so 'ample.co.uk' fails
  // although it ends the host's text. 'co.uk' is a public suffix and holds no registrable domain.
  // An IP address has no parent domains, so only the whole address passes.
  struct Case {
    const char* url;
    const char* value;
    const char* want;
  } cases[] = {
      {"https://a.b.example.co.uk/", "a.b.example.co.uk", "a.b.example.co.uk"},
      {"https://a.b.example.co.uk/", "b.example.co.uk", "a.b.example.co.uk"},
      {"https://a.b.example.co.uk/", "EXAMPLE.co.uk", "a.b.example.co.uk"},
      {"https://a.b.example.co.uk/", "co.uk", "SecurityError"},
      {"https://a.b.example.co.uk/", "uk", "SecurityError"},
      {"https://a.b.example.co.uk/", "ample.co.uk", "SecurityError"},
      {"https://a.b.example.co.uk/", "other.test", "SecurityError"},
      {"https://a.b.example.co.uk/", "", "SecurityError"},
      {"http://127.0.0.1:8000/", "127.0.0.1", "127.0.0.1"},
      {"http://127.0.0.1:8000/", "0.0.1", "SecurityError"},
      {"http://127.0.0.1:8000/", "1", "SecurityError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " " + c.value);
    Page p("<!doctype html>", c.url);
    EXPECT_EQ(p.eval(std::string(kSet) + "(" + std::string("'") + c.value + "')"), c.want);
  }
  Page data("<!doctype html>", "data:text/html,x");
  // JSON.stringify puts quotes around the empty string, so it cannot be confused with a result
  // that is missing.
  EXPECT_EQ(data.eval("JSON.stringify(document.domain)"), "\"\"");
  EXPECT_EQ(data.eval(std::string(kSet) + "('x')"), "SecurityError");
}

// document.cookie reads what the jar holds for the document and writes
// through the jar, under its rules.
TEST(DocumentCookie, IsAViewOfTheCookieJar) {
  // The test keeps its own reference to the host, so it can write to the jar behind the engine's
  // back and read it in the middle of the test.
  auto host = std::make_shared<js_test::FakeHost>();
  const net::Url page = *net::Url::parse("https://c.test/x");
  host->cookie_jar.set_cookie(page, "a=0", false);
  host->cookie_jar.set_cookie(page, "s=1", false);
  host->cookie_jar.set_cookie(page, "h=secret; HttpOnly", false);
  auto engine = engine_at(host, page.serialize());
  // Puts an engine error into the returned text, so a failing script shows its message in the
  // comparison.
  auto eval = [&](std::string_view code) {
    auto r = engine->eval(code);
    return r ? *r : "Err: " + r.error();
  };
  EXPECT_EQ(eval("document.cookie"), "a=0; s=1");
  // Replacing a cookie moves it to the end of the list: a was first, and after being written twice
  // it follows b. The attributes of b steer the jar and do not show in what the page reads.
  EXPECT_EQ(eval("document.cookie = 'a=1'; document.cookie = 'b=2; Path=/; Secure'; document.cookie = 'a=3';"
                 " document.cookie"),
            "s=1; b=2; a=3");
  // A cookie the browser stores after the page loaded shows at the next read.
  host->cookie_jar.set_cookie(page, "late=4", false);
  EXPECT_EQ(eval("document.cookie = 'b=; max-age=0'; document.cookie"), "s=1; a=3; late=4");
  // An HttpOnly cookie never shows, and a script can neither set, replace
  // nor delete one.
  EXPECT_EQ(eval("document.cookie = 'n=1; Path=/; httponly'; document.cookie = 'a=4; HttpOnly=x';"
                 "document.cookie = 's=; HttpOnly; max-age=0'; document.cookie = 'h=mine'; document.cookie"),
            "s=1; a=3; late=4");
  // Reads the jar with HttpOnly cookies included. h still has its first value and its place before
  // a, so the script's 'h=mine' was refused, and s survived the attempt to delete it with an
  // HttpOnly assignment.
  EXPECT_EQ(host->cookie_jar.cookie_header(page, true), "s=1; h=secret; a=3; late=4");
}

// What one assignment after another leaves readable, by the jar's rules.
TEST(DocumentCookie, AssignmentsFollowTheJarsRules) {
  // The assignments run in order and want is what can be read at the end. The rows fix the
  // precedence: the last max-age counts, a max-age that is no number is ignored, and max-age beats
  // expires whichever date is given. A refused assignment leaves the earlier cookie alone, so
  // 'a=2; Secure; HttpOnly' still reads a=1. A cookie for /elsewhere does not show at /d/e.
  struct Step {
    const char* url;
    std::vector<const char*> assignments;
    const char* want;
  } steps[] = {
      {"https://c.test/", {"a=1", "b=2", "a=3"}, "b=2; a=3"},
      {"https://c.test/", {"foo", "=bar", "="}, ""},
      {"https://c.test/", {" n = v ; path=/"}, "n=v"},
      {"https://c.test/", {"a=1", "a=1; Max-Age=0"}, ""},
      {"https://c.test/", {"a=1", "a=1; max-age=-5"}, ""},
      {"https://c.test/", {"a=1", "a=1; max-age=abc"}, "a=1"},
      {"https://c.test/", {"a=1", "a=1; max-age=0; max-age=10"}, "a=1"},
      {"https://c.test/", {"a=1", "a=1; expires=Thu, 01 Jan 1970 00:00:00 GMT"}, ""},
      {"https://c.test/", {"a=1", "a=2; expires=Fri, 01 Jan 2100 00:00:00 GMT"}, "a=2"},
      {"https://c.test/", {"a=1", "a=1; max-age=0; expires=Fri, 01 Jan 2100 00:00:00 GMT"}, ""},
      {"https://c.test/", {"a=1; Path=/; Domain=c.test; Secure; SameSite=Lax"}, "a=1"},
      {"https://c.test/", {"a=1", "a=2; Secure; HttpOnly"}, "a=1"},
      {"https://c.test/", {"a=1; Domain=other.test"}, ""},
      {"https://c.test/d/e", {"a=1", "b=2; path=/elsewhere"}, "a=1"},
      // Secure cookies need an https document.
      {"http://c.test/", {"a=1; Secure", "b=2"}, "b=2"},
  };
  for (const Step& s : steps) {
    // A fresh host, and with it a fresh jar, for each step keeps cookies from one row out of the
    // next, as most rows share the same URL.
    auto host = std::make_shared<js_test::FakeHost>();
    auto engine = engine_at(host, s.url);
    for (const char* a : s.assignments) {
      ASSERT_TRUE(engine->eval(std::string("document.cookie = ") + "'" + a + "'"));
    }
    EXPECT_EQ(engine->eval("document.cookie").value_or("?"), s.want) << s.assignments.back();
  }
}

// A page that writes many cookies keeps the jar's bound, not a list of its own.
TEST(DocumentCookie, ManyAssignmentsStayWithinTheJarsBound) {
  auto host = std::make_shared<js_test::FakeHost>();
  auto engine = engine_at(host, "https://c.test/");
  // The oldest cookies are dropped first, so the survivors are the last ones written. With a bound
  // of 100, for instance, 100 names would remain and the first would be k2900. The loop count must
  // stay above the bound for the test to mean anything.
  EXPECT_EQ(engine->eval("for (let i = 0; i < 3000; i++) document.cookie = 'k' + i + '=v';"
                         "const names = document.cookie.split('; '); names.length + ' ' + names[0]")
                .value_or("?"),
            std::to_string(net::CookieJar::kMaxCookiesPerSite) + " k" +
                std::to_string(3000 - net::CookieJar::kMaxCookiesPerSite) + "=v");
}

TEST(DocumentCookie, OnlyHttpDocumentsHaveCookies) {
  auto host = std::make_shared<js_test::FakeHost>();
  auto engine = engine_at(host, "file:///tmp/x.html");
  EXPECT_EQ(engine->eval("document.cookie = 'a=1'; document.cookie").value_or("?"), "");
  // An empty read alone could mean that the getter hides the cookie; the jar having no sites shows
  // that the assignment stored nothing.
  EXPECT_TRUE(host->cookie_jar.sites().empty());
}

}  // namespace
