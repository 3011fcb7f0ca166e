// JSON.parse of the texts pages fetch (lists of records, names read from the
// text, numbers of every form) against a reader written in script.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine_case.h"

namespace {

struct Engine : qjstest::Engine {
  Engine() { JS_SetMemoryLimit(rt, 256 << 20); }
  // A global script's completion value as a string, or "THROW " and its error.
  std::string run(const char* src) { return qjstest::completion_text(*this, src); }
};

// In script: a seeded generator, a reader of the JSON grammar made of plain
// steps (members defined one at a time, numbers by Number(), escapes by
// String.fromCharCode), a dump of a value that tells apart -0, prototypes,
// member flags, key order and array lengths, and seeded texts: lists of
// records that share a layout (some with a member missing, one more, the
// same names in another order, a name twice), names that are indices,
// "__proto__", empty, escaped (\u0061 is "a"), Latin-1 and two-byte, blanks
// of every kind around names and colons, numbers of every form (-0, 0e5,
// 19 and 20 digits, halfway cases, out of range) and strings with escapes.
const char* const kSetup = R"js(
var seed = 11;
var rnd = n => {
  seed = (seed + 0x6d2b79f5) | 0;
  var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
  z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
  return ((z ^ (z >>> 14)) >>> 0) % n;
};
var pick = a => a[rnd(a.length)];
var ESC = { '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t' };
function reference(t) {
  var i = 0;
  var fail = () => { throw new SyntaxError('at ' + i); };
  var ws = () => { while (i < t.length && ' \t\n\r'.indexOf(t[i]) >= 0) i++; };
  var str = () => {
    var s = '';
    for (i++;;) {
      var c = t[i++];
      if (c === undefined || c < ' ') fail();
      if (c === '"') return s;
      if (c !== '\\') { s += c; continue; }
      c = t[i++];
      if (c === 'u') {
        var h = t.slice(i, i + 4);
        if (!/^[0-9a-fA-F]{4}$/.test(h)) fail();
        s += String.fromCharCode(parseInt(h, 16));
        i += 4;
      } else if (ESC.hasOwnProperty(c)) {
        s += ESC[c];
      } else {
        fail();
      }
    }
  };
  var val = () => {
    ws();
    var c = t[i];
    if (c === '{' || c === '[') {
      var o = c === '{' ? {} : [], close = c === '{' ? '}' : ']', n = 0;
      i++; ws();
      if (t[i] === close) { i++; return o; }
      for (;;) {
        var k = n++;
        if (close === '}') { ws(); if (t[i] !== '"') fail(); k = str(); ws(); if (t[i++] !== ':') fail(); }
        Object.defineProperty(o, k, { value: val(), writable: true, enumerable: true, configurable: true });
        ws();
        c = t[i++];
        if (c === close) return o;
        if (c !== ',') fail();
      }
    }
    if (c === '"') return str();
    var m = /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?/.exec(t.slice(i, i + 500));
    if (m && !/[0-9]/.test(t[i + m[0].length] || '')) { i += m[0].length; return Number(m[0]); }
    for (var [w, v] of [['true', true], ['false', false], ['null', null]])
      if (t.startsWith(w, i)) { i += w.length; return v; }
    fail();
  };
  var v = val();
  ws();
  if (i < t.length) fail();
  return v;
}
function dump(v) {
  if (typeof v === 'number') return Object.is(v, -0) ? '-0' : String(v);
  if (typeof v === 'string') return JSON.stringify(v);
  if (v === null || typeof v !== 'object') return String(v);
  var a = Array.isArray(v), mark = Object.getPrototypeOf(v) === (a ? Array.prototype : Object.prototype) &&
    Object.isExtensible(v) ? '' : '!';
  if (a) return mark + '[' + v.length + ':' + Array.from(v, dump).join(',') + ']';
  return mark + '{' + Reflect.ownKeys(v).map(k => {
    var d = Object.getOwnPropertyDescriptor(v, k);
    return JSON.stringify(k) + (d.writable && d.enumerable && d.configurable ? ':' : '!:') + dump(d.value);
  }).join(',') + '}';
}
var NUMS = ['0', '-0', '0.0', '-0.0', '0e5', '0E-5', '-0e+0', '1e400', '-1e400', '1e-400', '123456789012345678',
  '1234567890123456789', '12345678901234567890', '9999999999999999999', '0.1234567890123456789',
  '0.12345678901234567890', '0.000000000000000000001234567890123456789', '9007199254740993', '9007199254740992.5',
  '2.2250738585072011e-308', '2.2250738585072014e-308', '4.9e-324', '2.4703282292062327e-324',
  '2.4703282292062328e-324', '1.7976931348623157e308', '1.7976931348623159e308', '1E+2', '1e-2', '100e-2', '1e0000000000020',
  '2147483647', '2147483648', '-2147483648', '-2147483649', '1.5', '-1.5e3', '7e22', '7e23', '8.988465674311579e307',
  '0.000001', '1e21', '123.456e-7', '5e-324', '3.0000000000000004', '0.30000000000000004', '1.00000000000000011102230246251565404'];
var NAMES = ['a', 'b', 'id', 'name', '0', '1', '10', '-1', '01', '4294967294', '4294967295', '1.5', '__proto__', '',
  'a b', '\\u0061', 'q\\"', 'x\\ny', '\\u00e9', '\u00e9', '\u4e2d', '\\ud83d\\ude00', 'length', 'constructor', 'toString'];
var BLANKS = ['', '', ' ', '\n', '\t', '\r\n', '  \r'];
var STRS = ['""', '"s"', '"\u00e9x"', '"\\u00e9x"', '"\u4e2d\\n"', '"a\\\\b\\/c\\"d"', '"\\ud83d\\ude00\\ud83d"', '"\\b\\f\\r\\t"'];
var blank = () => pick(BLANKS);
function text(d, layout) {
  var k = rnd(10);
  if (d > 4 || k < 3) return pick(rnd(2) ? NUMS : STRS.concat(['true', 'false', 'null']));
  if (k < 5) return '[' + Array.from({ length: rnd(5) }, () => blank() + text(d + 1) + blank()).join(',') + ']';
  var names = layout || Array.from({ length: rnd(6) }, () => pick(NAMES));
  return '{' + blank() + names.map(n => '"' + n + '"' + blank() + ':' + blank() + text(d + 1)).join(',' + blank()) + blank() + '}';
}
function records(n) {
  var layout = Array.from({ length: 1 + rnd(6) }, () => pick(NAMES)), out = [];
  for (var i = 0; i < n; i++) {
    var l = layout.slice(), k = rnd(8);
    if (k === 0) l.pop(); else if (k === 1) l.push(pick(NAMES)); else if (k === 2) l.reverse(); else if (k === 3) l.push(l[0]);
    out.push(text(3, l));
  }
  return '[' + out.join(',') + ']';
}
var same = t => {
  var want, got;
  try { want = dump(reference(t)); } catch (e) { want = e.name; }
  try { got = dump(JSON.parse(t)); } catch (e) { got = e.name; }
  return got === want ? '' : t + '\n  gives ' + got + '\n  wants ' + want;
};
)js";

// What JSON.parse reads is what the plain steps build, member for member,
// for seeded texts: whole lists of records, lone values, and the same texts
// cut short or with a character dropped (the SyntaxError of both).
TEST(JsonParse, ReadsWhatPlainStepsBuild) {
  Engine e;
  ASSERT_EQ(e.run(kSetup), "undefined");
  EXPECT_EQ(e.run(R"js(
    var wrong = [];
    for (var t = 0; t < 3000 && wrong.length < 3; t++) {
      var s = t % 3 === 0 ? records(1 + rnd(30)) : '[' + text(0) + ',' + text(0) + ']';
      if (t % 5 === 1) s = s.slice(0, rnd(s.length));
      else if (t % 5 === 2) { var at = rnd(s.length); s = s.slice(0, at) + s.slice(at + 1); }
      var w = same(s);
      if (w) wrong.push(w);
    }
    for (var n of NUMS) { var w = same(n) || same('[' + n + ']') || same('{"n":' + n + '}'); if (w) wrong.push(w); }
    wrong.join('\n') || 'same';
  )js"),
            "same");
}

// Strings of escapes read as the plain steps read them: seeded strings of
// every escape (hex digits of both cases, surrogates paired, lone and
// reversed, \u0000), Latin-1, two-byte and astral characters as they are
// (the first and last of each length of their UTF-8, lone surrogates),
// runs of plain text, from one unit to thousands, as values and names;
// and the same strings with a fault put at a seeded place (an escape JSON
// has not, a short \u, a control character, the end of the text), each
// the SyntaxError of both. Broken strings that have escapes and other
// characters before their fault keep the message and place they always
// had.
TEST(JsonParse, StringsOfEscapesReadWhatPlainStepsBuild) {
  Engine e;
  ASSERT_EQ(e.run(kSetup), "undefined");
  EXPECT_EQ(e.run(R"js(
    var PIECES = ['\\"', '\\\\', '\\/', '\\b', '\\f', '\\n', '\\r', '\\t', '\\u0041', '\\u00E9', '\\u00ff', '\\u0100', '\\u4e2D',
      '\\ud83d\\ude00', '\\ude00\\ud83d', '\\ud800', '\\udfff', '\\u0000', '\\u001f', '\\u2028', 'x', 'plain words ',
      '\u00e9', '\u00ff', '\u0100', '\u4e2d', '\ud83d\ude00', '\ud800', '\u2028', '\x7f', '\u0080', '\u07ff', '\u0800',
      '\uffff', '\udfff', '\udbff\udfff'];
    var FAULTS = ['\\x41', '\\v', '\\0', '\\u12', '\\u12g4', '\\U0041', "\\'", '\n', '\t', '\u0001', '\\', ''];
    var wrong = [];
    for (var t = 0; t < 4000 && wrong.length < 3; t++) {
      var parts = [], n = rnd(4) === 0 ? rnd(600) : rnd(12);
      for (var k = 0; k < n; k++) parts.push(PIECES[rnd(rnd(3) ? 22 : PIECES.length)]);
      if (t % 4 === 3) parts.splice(rnd(parts.length + 1), 0, FAULTS[rnd(FAULTS.length)]);
      var q = '"' + parts.join('') + (t % 9 === 8 ? '' : '"');
      var w = same('[' + q + ']') || same('{' + q + ':' + q + '}');
      if (w) wrong.push(w);
    }
    var broken = ['["\\u00e9\\n\\x41"]', '["\u00e9\u4e2d\\u12g4"]', '["a\\tb\u0001c"]', '{"\\u0041\u00e9\\v":1}',
      '["\ud83d\ude00\\u00e9', '["\\u00e9\\\'"]', '["\u00e9\\', '["\\u4e2d\\ud800x\\U0041"]'];
    for (var b of broken) {
      try { JSON.parse(b); wrong.push(b + ' read'); } catch (e) { wrong.push(e.message + ' at ' + e.lineNumber + ':' + e.columnNumber); }
    }
    wrong.join('\n');
  )js"),
            "malformed escape sequence in string literal at 1:11\n"
            "malformed escape sequence in string literal at 1:5\n"
            "invalid character in a JSON string at 1:7\n"
            "malformed escape sequence in string literal at 1:10\n"
            "unexpected end of string at 1:2\n"
            "malformed escape sequence in string literal at 1:9\n"
            "malformed escape sequence in string literal at 1:4\n"
            "malformed escape sequence in string literal at 1:16");
}

// Objects read with one layout are objects of their own: changing, adding,
// deleting or freezing the members of one leaves the others of the list,
// and those read after, as they were read; a name given twice keeps its
// first place and its last value.
TEST(JsonParse, RecordsOfOneLayoutStayApart) {
  Engine e;
  EXPECT_EQ(e.run(R"js(
    var text = '[' + Array.from({ length: 6 }, (_, i) => '{"id":' + i + ',"name":"n' + i + '","tags":["t"]}').join(',') + ']';
    var r = JSON.parse(text);
    r[0].id = 'x'; delete r[1].name; r[2].extra = 1; Object.freeze(r[3]); Object.defineProperty(r[4], 'id', { get: () => 7 });
    r[5].tags.push('u');
    var again = JSON.parse(text), show = o => Object.keys(o).map(k => k + '=' + o[k]).join(' ');
    [r.map(show).join(' | '), again.map(show).join(' | '), Object.isFrozen(again[3]),
     show(JSON.parse('{"a":1,"b":2,"a":3}')), show(JSON.parse('{"b":1,"a":2,"b":3,"a":4,"c":5}'))].join('\n');
  )js"),
            "id=x name=n0 tags=t | id=1 tags=t | id=2 name=n2 tags=t extra=1 | id=3 name=n3 tags=t | "
            "id=7 name=n4 tags=t | id=5 name=n5 tags=t,u\n"
            "id=0 name=n0 tags=t | id=1 name=n1 tags=t | id=2 name=n2 tags=t | id=3 name=n3 tags=t | "
            "id=4 name=n4 tags=t | id=5 name=n5 tags=t\n"
            "false\n"
            "a=3 b=2\n"
            "b=3 a=4 c=5");
}

// Broken texts around the names of members (blanks, a missing colon or
// value, a control character, an escape, the end of the text) fail with the
// error, message and place they always had.
TEST(JsonParse, BrokenNamesFailWhereTheyAlways) {
  Engine e;
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {R"({"a" :1,"b"\n:\t2})", R"({"a":1,"b":2})"},
      {R"({"a":})", "SyntaxError: unexpected token: '}' at 1:6"},
      {R"({"a"})", "SyntaxError: expecting ':' at 1:5"},
      {R"({"a" 1})", "SyntaxError: expecting ':' at 1:6"},
      {R"({"a":1,"b"})", "SyntaxError: expecting ':' at 1:11"},
      {R"({"a":1,"b" 2})", "SyntaxError: expecting ':' at 1:12"},
      {R"({"a":1, "b":})", "SyntaxError: unexpected token: '}' at 1:13"},
      {R"({"a\u0000":1})", "SyntaxError: invalid character in a JSON string at 1:4"},
      {R"({"a\\u0000":1})", R"({"a\u0000":1})"},
      {R"({"a\\x":1})", "SyntaxError: malformed escape sequence in string literal at 1:4"},
      {R"({ "a":1 ,})", "SyntaxError: expecting property name at 1:10"},
      {R"({"a":1,,"b":2})", "SyntaxError: expecting property name at 1:8"},
      {R"({"a":1 "b":2})", "SyntaxError: expecting '}' at 1:8"},
      {R"({"a":[1,2})", "SyntaxError: expecting ']' at 1:10"},
      {R"({"a":{"b":1])", "SyntaxError: expecting '}' at 1:12"},
      {R"([{"a":1},{"a":2,"b":3},{"a":}])", "SyntaxError: unexpected token: '}' at 1:29"},
      {R"({"a"\n:\n-})", "SyntaxError: unexpected token: '-' at 3:1"},
      {R"({"a":01})", "SyntaxError: unexpected token: '0' at 1:6"},
      {R"({"a":1.})", "SyntaxError: invalid number literal at 1:6"},
      {R"({"a":1e+})", "SyntaxError: invalid number literal at 1:6"},
      {R"({"a":\u00e9})", "SyntaxError: unexpected character at 1:6"},
      {R"({"\u4e2d":1,"b":2 x})", "SyntaxError: expecting '}' at 1:14"},
      {R"({\n"a":1,\n"b":tru})", "SyntaxError: unexpected token: 'tru' at 3:5"},
      {R"({"a":1}x)", "SyntaxError: unexpected data at the end at 1:8"},
      {R"({"a" )", "SyntaxError: expecting ':' at 1:6"},
      {R"({"a":)", "SyntaxError: Unexpected end of JSON input at 1:6"},
      {R"({"a":1,)", "SyntaxError: expecting property name at 1:8"},
      {R"({"ab)", "SyntaxError: unexpected end of string at 1:2"},
  };
  for (const Case& c : cases) {
    const std::string src = std::string("try { JSON.stringify(JSON.parse('") + c.text +
                            "')) } catch (e) { e.name + ': ' + e.message + ' at ' + e.lineNumber + ':' + e.columnNumber }";
    EXPECT_EQ(e.run(src.c_str()), c.want) << c.text;
  }
}

// A JSON.parse that runs out of memory part way (at seeded limits: its
// members not yet in an object, the object or array it makes at a close,
// a name, a string) fails with the out-of-memory error and frees all it
// took; with the limit raised, the same text reads whole.
TEST(JsonParse, RunningOutOfMemoryFreesAllItTook) {
  Engine e;
  ASSERT_EQ(e.run(kSetup), "undefined");
  ASSERT_EQ(e.run(R"js(
    var texts = [records(3000), '[' + Array.from({ length: 400 }, () => text(0)).join(',') + ']',
                 '{' + Array.from({ length: 20000 }, (_, i) => '"k' + i + '":[' + i + ',"v\u00e9"]').join(',') + '}'];
    var whole = texts.map(t => dump(JSON.parse(t))).join('\n');
    whole.length > 0)js"),
            "true");
  const std::string whole = e.run("whole");
  uint64_t seed = 3;
  for (int round = 0; round < 36; ++round) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::string src = "JSON.parse(texts[" + std::to_string(round % 3) + "]) && 'read'";
    ASSERT_EQ(e.run(src.c_str()), "read") << round;
    JS_RunGC(e.rt);
    JSMemoryUsage before{}, after{};
    JS_ComputeMemoryUsage(e.rt, &before);
    const int64_t spare = static_cast<int64_t>((seed >> 33) % (6u << 20));
    JS_SetMemoryLimit(e.rt, static_cast<size_t>(before.malloc_size + spare));
    const std::string got = e.run(src.c_str());
    JS_SetMemoryLimit(e.rt, 256 << 20);
    JS_RunGC(e.rt);
    JS_ComputeMemoryUsage(e.rt, &after);
    EXPECT_TRUE(got == "THROW InternalError: out of memory" || got == "read") << round << " " << got;
    if (round < 3) continue;  // the first failure of each text may leave what any first failure does
    EXPECT_EQ(after.malloc_count, before.malloc_count) << round << " " << got;
    EXPECT_EQ(after.malloc_size, before.malloc_size) << round << " " << got;
  }
  EXPECT_EQ(e.run("texts.map(t => dump(JSON.parse(t))).join('\\n')"), whole);
}

// Two-byte texts, read from their units: seeded values whose strings mix
// ASCII, Latin-1, two-byte and astral characters, pairs cut in half, and
// escapes of each (\u0000, pairs, halves), strings of zero and one
// character, "__proto__" names, with a reviver or not, and one text in six
// broken by a character put anywhere (two-byte ones outside strings, a
// control character, a quote, a bad escape, a no-break space or line
// separator). The values' digest and the count of errors are the
// unpatched engine's and Chromium's; the digest of the messages is the
// unpatched engine's (Chromium words them otherwise).
TEST(JsonParse, TwoByteTextsReadAsTheirUtf8Did) {
  EXPECT_EQ(qjstest::run(qjstest::seeded(7) + R"js(
var UNITS = ['a', 'Z', '0', ' ', 'é', 'ÿ', 'ж', 'Ω', '中', '\u2028', '\uFFFF', '\uD83D\uDE00', '\uD83D', '\uDE00', '\\n', '\\"', '\\\\', '\\/', '\\u0041', '\\u00e9', '\\u0436', '\\uD83D\\uDE00', '\\uDE00', '\\u0000', '\\t', '\\b'];
var str = () => { var s = '"'; for (var n = pick([0, 1, 1, 2, 3, 8, 40]); n > 0; n--) s += pick(UNITS); return s + '"'; };
function value(d) {
  var k = rnd(d > 3 ? 3 : 6);
  if (k === 0) return str();
  if (k === 1) return pick(['0', '-0', '1e3', '-12.5', '3.14159', '1E-7', 'true', 'false', 'null', '123456789012']);
  if (k === 2) return pick(['[]', '{}', '""', '"ж"', '"é"']);
  if (k === 3) { var a = []; for (var n = rnd(5); n > 0; n--) a.push(value(d + 1)); return '[' + a.join(pick([',', ' , ', ',\n\t'])) + ']'; }
  var o = []; for (var n = rnd(5); n > 0; n--) o.push((rnd(6) ? str() : '"__proto__"') + pick([':', ' : ']) + value(d + 1)); return '{' + o.join(',') + '}';
}
var digest = 0, said = 0, errors = 0, ok = 0;
var mixs = s => { for (var i = 0; i < s.length; i++) digest = (digest * 31 + s.charCodeAt(i)) | 0; };
for (var round = 0; round < 1500; round++) {
  var text = pick([' ', '', '\n']) + value(0) + pick(['', ' ', '\r\n']);
  if (!/[^\x00-\xff]/.test(text)) text += rnd(2) ? '' : ' ';
  var bad = rnd(6) === 0;
  if (bad) {
    var at = rnd(text.length + 1);
    text = text.slice(0, at) + pick(['ж', '\u0001', '"', '\\x', '}', '\u00a0', '\u2028', '\uFEFF', ',', 'é']) + text.slice(at);
  }
  try {
    var v = JSON.parse(text, rnd(4) ? undefined : function (k, x) { return typeof x === 'string' ? x + k.length : x; });
    mixs(JSON.stringify(v)); ok++;
    if (v && typeof v === 'object' && Object.getPrototypeOf(v) !== Object.prototype && Object.getPrototypeOf(v) !== Array.prototype) mixs('proto');
  } catch (e) { errors++; mixs(e.name); for (var i = 0; i < e.message.length; i++) said = (said * 31 + e.message.charCodeAt(i)) | 0; }
}
ok + ' ' + digest + ' ' + errors + ' ' + said;
)js"),
            "1277 -313730755 223 1704107647");
}

}  // namespace
