// Strings built by appends (s += piece, s = s + piece, template literals,
// concat) grow in place where nothing else sees them: the same text as the
// pieces joined, and copies taken along the way keep the text they had.
#include <gtest/gtest.h>

#include "engine_case.h"

namespace {

// Seeded pieces of each width (ASCII, Latin-1, two-byte, surrogate pairs,
// numbers, empty) appended in each way a page writes it to strings of
// varied lengths, past the length where strings become ropes; every few
// steps a copy is taken (a variable, an array element, a closure's
// variable, the string itself appended), and at the end each copy must
// still be the prefix it was, and each string the pieces joined.
TEST(StringAppends, GrowInPlaceOnlyWhereNothingElseSeesThem) {
  std::string src = qjstest::seeded(7) + R"JS(
var PIECES = ['a', 'of', 'the ', '', 'caf\u00e9', '\u00ff\u00e0', '\u0436\u0443\u043a', '\u4e2d', '\ud83d\ude00',
  '\ud83d', '\ude00x', '<li id="', '">', '</li>'];
var piece = () => rnd(5) ? pick(PIECES) : rnd(3) ? String(rnd(100000)) : pick(PIECES).repeat(1 + rnd(300));
var bad = [], copies = 0;
for (var round = 0; round < 60; round++) {
  var n = 1 + rnd(round < 30 ? 200 : 4000), way = round % 6, parts = [], kept = [];
  var s = rnd(2) ? '' : pick(PIECES), start = s, holder = { s: '' }, seen = () => holder.s;
  for (var i = 0; i < n; i++) {
    var p = piece(), q = rnd(2) ? p : rnd(100);
    if (way === 0) s += p;
    else if (way === 1) s = s + p;
    else if (way === 2) s += `<b title="${p}">${q}</b>`, p = '<b title="' + p + '">' + q + '</b>';
    else if (way === 3) s = s.concat(p, q), p = p + q;
    else if (way === 4) s += p + q, p = p + q;
    else { s += parts.length ? parts[parts.length - 1] : p; p = parts.length ? parts[parts.length - 1] : p; }
    parts.push(p);
    if (rnd(50) === 0) kept.push([s, start + parts.join('')]);
    if (rnd(200) === 0) holder.s = s;
    if (i === n >> 1 && rnd(4) === 0) { s += s; parts.push(start + parts.join('')); }
  }
  var whole = start + parts.join('');
  if (s !== whole || s.length !== whole.length) bad.push('round ' + round + ' way ' + way);
  for (var [k, text] of kept) { copies++; if (k !== text) bad.push('copy in round ' + round); }
  if (holder.s && !whole.startsWith(seen())) bad.push('held in round ' + round);
}
// a string too long to make leaves the variable as it was
var big = 'x'.repeat(1 << 29), t = big, caught = '';
try { t += big; } catch (e) { caught = e.name; }
bad.push(caught, t === big);
bad.join(';') + ' ' + copies;
)JS";
  EXPECT_EQ(qjstest::run(src), "InternalError;true 1385");
}

// Strings of seeded pieces of each width (bytes, two-byte units some of
// them below 256, halves of surrogate pairs) built long by appends,
// templates, prepends and concat, then read whole by slice, join,
// replace, split, padEnd, JSON, case mapping, normalize and String.raw:
// the code units of every result, against the answers of the unpatched
// engine and of Chromium.
TEST(StringAppends, JoinedPiecesKeepEveryUnit) {
  EXPECT_EQ(qjstest::run(qjstest::seeded(11) + R"JS(
// pieces of each width, the two-byte ones holding units below 256 too
var PIECES = ['a', 'of ', '', 'caf\u00e9', '\u00ff', '\u0436\u0443\u043a', '\u4e2d\u6587', '\ud83d\ude00', '\ud83d', '\ude00',
  '\u0100', 'x\u00e9\u4e2d'.slice(0, 2), '\u4e2d\u00e9'.slice(1), '<li id="', '">'];
var digest = 0, n = 0;
var mix = s => { digest = (digest * 31 + s.length) | 0; for (var i = 0; i < s.length; i++) digest = (digest * 31 + s.charCodeAt(i)) | 0; n++; };
var piece = () => rnd(6) ? pick(PIECES) : rnd(2) ? String(rnd(1e6)) : pick(PIECES).repeat(1 + rnd(200));
for (var round = 0; round < 80; round++) {
  var count = 1 + rnd(pick([10, 300, 5000])), way = round % 5, s = rnd(2) ? '' : pick(PIECES), parts = [];
  for (var i = 0; i < count; i++) {
    var p = piece();
    parts.push(p);
    if (way === 0) s += p;
    else if (way === 1) s += `<b title="${p}">${i}</b>`;
    else if (way === 2) s = p + s;
    else if (way === 3) s = s.concat(p, i);
    else s = (rnd(2) ? s + p : p + s);
  }
  mix(s);
  // the ropes joined by the calls that read them whole
  mix(s.slice(rnd(s.length + 1))); mix(parts.join(pick(['', ',', '\u4e2d']))); mix(s.replace(/\u00e9|\u4e2d/g, '$&$&'));
  mix(s.split(pick(['a', '\u4e2d', '\ud83d'])).join('+')); mix(s.padEnd(s.length + rnd(9), '\u0436e')); mix(JSON.stringify(s));
  mix(s.toUpperCase()); mix(s.normalize('NFC')); mix(String.raw({ raw: parts.slice(0, 50) }, ...parts.slice(50, 99)));
}
n + ' ' + digest;
)JS"),
            "800 -1752352413");
}

}  // namespace
