// Regular expressions: case-insensitive letters beyond Latin-1 (the forms
// the matcher compares remembered between matches) and the groups objects
// of named captures (made whole in their layout, and read by replace from
// the positions of the matches), alternations whose branches that can
// only fail are skipped, classes tested by their bits below 256, the
// search passing over characters above 255 no match starts with (in the
// forms a case-insensitive one stops at), and loops run without the steps
// their bodies make needless, loops of an alternation of a class taking
// the class's runs at once, and the legacy RegExp.$1 ... values of the
// last match.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine_case.h"

namespace {

using qjstest::run;

// Every match of a regexp in a text, at most `most`, from lastIndex 0: index,
// captures and lastIndex of each, then the final lastIndex.
const std::string kExecAll = R"js(
var execAll = (re, text, most) => {
  var out = [], m, k = 0;
  re.lastIndex = 0;
  while (k++ < most && (m = re.exec(text))) {
    out.push(m.index + ':' + JSON.stringify(Array.from(m)) + ':' + re.lastIndex);
    if (!re.global && !re.sticky) break;
    if (!m[0].length) re.lastIndex++;
  }
  return out.join(' ') + ' end ' + re.lastIndex;
};
)js";


// Seeded letters of many scripts (Latin Extended, Greek, Cyrillic,
// Armenian, Georgian, Cherokee, Glagolitic, full-width, CJK, any unit of
// the BMP), each matched against its upper and lower case, its
// neighbours, letters 1024 and 2048 away (which share the matcher's slots
// for remembered forms) and a seeded one, in a seeded order, so that the
// slots are met full of other letters. Without the u flag two letters
// match when their upper cases (a single unit, and not ASCII from beyond
// it) are the same, as toUpperCase() gives them; with it, matching is the
// same both ways round and every letter matches itself.
TEST(RegExpCase, LettersBeyondLatin1MatchByTheirCanonicalForms) {
  EXPECT_EQ(run(qjstest::seeded(21) + R"js(
    var RANGES = [[0x100, 0x24f], [0x370, 0x3ff], [0x400, 0x52f], [0x531, 0x586], [0x10a0, 0x10ff], [0x13a0, 0x13fd],
                  [0x1e00, 0x1fff], [0x2c00, 0x2c5f], [0xa640, 0xa69f], [0xff21, 0xff5a], [0x4e00, 0x4eff], [0x100, 0xffff]];
    var canon = c => { var u = c.toUpperCase(); return u.length !== 1 || (c.charCodeAt(0) >= 128 && u.charCodeAt(0) < 128) ? c : u; };
    var hex = c => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0');
    var unit = n => String.fromCharCode(n & 0xffff);
    var wrong = [];
    for (var t = 0; t < 2500 && wrong.length < 4; t++) {
      var r = RANGES[rnd(RANGES.length)], n = r[0] + rnd(r[1] - r[0] + 1), x = unit(n);
      var ys = [x, x.toUpperCase(), x.toLowerCase(), unit(n + 1), unit(n - 1), unit(n + 1024), unit(n - 2048), unit(0x100 + rnd(0xfe00))];
      var re = new RegExp('^' + hex(x) + '$', 'i'), reu = new RegExp('^' + hex(x) + '$', 'iu');
      for (var y of ys) {
        if (y.length !== 1) continue;
        var got = re.test(y), want = canon(x) === canon(y);
        if (got !== want) wrong.push(hex(x) + ' ' + hex(y) + ' ' + got);
        var there = reu.test(y), back = new RegExp('^' + hex(y) + '$', 'iu').test(x);
        if (there !== back || !reu.test(x)) wrong.push('u ' + hex(x) + ' ' + hex(y) + ' ' + there + ' ' + back);
      }
    }
    wrong.join(' | ') || 'same';
  )js"),
            "same");
}

// The groups object of exec's result is the one the d flag's results make
// member by member: for seeded expressions of 1 to 14 groups, named and
// not, some that take no part, matched over seeded texts, the names in
// the order of the groups, their pieces or undefined, a null prototype
// and plain data members; each match has a groups object of its own, and
// replace's $<name> and a replacer's last argument read the same.
TEST(RegExpGroups, NamedGroupsAreWhatTheMembersMakeOneByOne) {
  EXPECT_EQ(run(qjstest::seeded(4) + R"js(
    var PARTS = ['[a-c]', '\\d+', 'x?', '[^ ]', 'b|c', '\\w{2}'];
    var show = g => g === undefined ? 'none' : (Object.getPrototypeOf(g) === null ? '' : 'proto ') +
      Reflect.ownKeys(g).map(k => { var d = Object.getOwnPropertyDescriptor(g, k);
        return k + (d.writable && d.enumerable && d.configurable ? '=' : '!=') + d.value; }).join(',');
    var wrong = [];
    for (var t = 0; t < 400 && wrong.length < 3; t++) {
      var n = 1 + rnd(14), src = '', names = [];
      for (var i = 0; i < n; i++) {
        var name = rnd(4) ? 'g' + i + (rnd(2) ? 'é' : '') : '';
        if (name) names.push(name);
        src += '(' + (name ? '?<' + name + '>' : '') + PARTS[rnd(PARTS.length)] + ')' + (rnd(3) ? '' : '?');
      }
      var text = Array.from({ length: 30 }, () => 'abcx1 29'[rnd(8)]).join('');
      var re = new RegExp(src, 'g'), red = new RegExp(src, 'gd'), m, md, last = null;
      while ((m = re.exec(text)) && (md = red.exec(text))) {
        if (show(m.groups) !== show(md.groups)) wrong.push(src + ' ' + show(m.groups) + ' / ' + show(md.groups));
        if (m.groups && m.groups === last) wrong.push('shared ' + src);
        if (m.groups) { last = m.groups; m.groups.extra = 1; }
        if (!m[0].length) re.lastIndex = red.lastIndex = re.lastIndex + 1;
      }
      if (names.length) {
        var rep = names.map(k => '[$<' + k + '>]').join('');
        var fn = text.replace(new RegExp(src, 'g'), (...a) => names.map(k => '[' + (a[a.length - 1][k] ?? '') + ']').join(''));
        if (text.replace(new RegExp(src, 'g'), rep) !== fn) wrong.push('replace ' + src);
      }
    }
    wrong.join(' | ') || 'same';
  )js"),
            "same");
}

// replace and match with named groups on the engine's own exec, against
// the same expressions whose exec is a script calling it (so that replace
// reads each whole result and its groups object): seeded expressions of
// named groups (ASCII, Latin-1 and astral names) among unnamed ones, some
// taking no part, under g, i, u, d and y or none, seeded replacements of
// every pattern ($<name>, unknown names, $<> and a $< left open among $&,
// $`, $', $n and $$), replacers whose arguments and groups objects are all
// shown, one of which compiles the expression anew while replace runs, and
// lastIndex after each call.
TEST(RegExpGroups, ReplaceReadsNamedGroupsAsExecResultsGiveThem) {
  EXPECT_EQ(run(qjstest::seeded(9) + R"js(
    var PARTS = ['[a-c]', '\\d+', 'x?', '[^ ]', 'b|c', '\\w{2}', ''];
    var NAMES = ['a', 'year', 'é', 'gé', '\u{1d49c}', '$', '_x9'];
    var FLAGS = ['g', '', 'gi', 'gu', 'gd', 'y', 'gy', 'u'];
    var show = g => g === undefined ? 'none' : (Object.getPrototypeOf(g) === null ? '' : 'proto ') +
      Reflect.ownKeys(g).map(k => { var d = Object.getOwnPropertyDescriptor(g, k);
        return k + (d.writable && d.enumerable && d.configurable ? '=' : '!=') + d.value; }).join(',');
    var viaScript = re => { re.exec = function (s) { return RegExp.prototype.exec.call(this, s); }; return re; };
    var wrong = [];
    for (var t = 0; t < 500 && wrong.length < 3; t++) {
      var n = 1 + rnd(12), src = '', names = [];
      for (var i = 0; i < n; i++) {
        var name = rnd(3) ? NAMES[rnd(NAMES.length)] + i : '';
        if (name) names.push(name);
        src += '(' + (name ? '?<' + name + '>' : '') + PARTS[rnd(PARTS.length)] + ')' + (rnd(3) ? '' : '?');
      }
      var flags = FLAGS[rnd(FLAGS.length)];
      var text = Array.from({ length: 4 + rnd(30) }, () => 'abcxB1 29é'[rnd(10)]).join('');
      var bits = names.map(k => '$<' + k + '>').concat(['$<nope>', '$<>', '$<', '$<' + (names[0] || 'q'), '$&', '$`', "$'", '$1', '$10', '$$', '-', 'é']);
      var rep = Array.from({ length: 1 + rnd(6) }, () => bits[rnd(bits.length)]).join('');
      var cases = [
        ['string', rep],
        ['function', (...a) => { var g = a[a.length - 1]; return typeof g === 'object' ? JSON.stringify(a.slice(0, -1)) + show(g) : JSON.stringify(a); }],
      ];
      for (var [kind, r] of cases) {
        var fast = new RegExp(src, flags), slow = viaScript(new RegExp(src, flags));
        var start = rnd(3) ? 0 : rnd(text.length);
        fast.lastIndex = slow.lastIndex = start;
        var a = text.replace(fast, r), b = text.replace(slow, r);
        if (a !== b || fast.lastIndex !== slow.lastIndex)
          wrong.push(kind + ' /' + src + '/' + flags + ' ' + JSON.stringify(rep) + ' on ' + JSON.stringify(text) + ': ' + a + ' / ' + b);
      }
      if (flags.includes('g')) {
        var fast = new RegExp(src, flags), slow = viaScript(new RegExp(src, flags));
        if (JSON.stringify(text.match(fast)) !== JSON.stringify(text.match(slow))) wrong.push('match /' + src + '/' + flags);
      }
    }
    // a replacer that compiles the expression anew: the matches keep the names they had
    var re = /(?<a>\w)(?<b>\d)?/g, seen = [];
    var out = 'x1y2z'.replace(re, (...a) => { re.compile('(?<q>.)', 'g'); seen.push(show(a[a.length - 1])); return '.'; });
    if (out + ' ' + seen.join(';') !== '... a=x,b=1;a=y,b=2;a=z,b=undefined') wrong.push('compiled anew: ' + out + ' ' + seen.join(';'));
    wrong.join(' | ') || 'same';
  )js"),
            "same");
}

// Alternations, whose branches the matcher skips where they can only
// fail, against the same expressions with an empty lookahead before each
// alternative (which no branch is skipped past): seeded alternations of
// literals sharing first characters, classes, groups, captures, empty
// alternatives, quantified and nested ones, back references, under i, u,
// y and m or none, each match's index, captures and lastIndex compared
// over seeded texts.
TEST(RegExpAlternation, SkippedBranchesMatchAsBranchesTried) {
  EXPECT_EQ(run(qjstest::seeded(21) + R"js(
    var ATOMS = ['a', 'ab', 'abc', 'b', 'ba', 'c', '[ab]', '[^a]', '\\d', '(a)', '(b|c)', 'a*', 'b+', 'c?', '', '(?:ab|a)', '\\1', 'É', 'é', '\u{1F600}', '.', '^', '$', '\\b'];
    var FLAGS = ['g', 'gi', 'gu', 'y', 'gm', 'giu', ''];
    var alt = (d, guard) => Array.from({ length: 1 + rnd(6) }, () => {
      var a = Array.from({ length: rnd(4) }, () => ATOMS[rnd(ATOMS.length)]).join('');
      if (d < 2 && !rnd(4)) a += '(?:' + alt(d + 1, guard) + ')' + ['', '?', '*', '{1,2}'][rnd(4)];
      return (guard ? '(?=)' : '') + a;
    }).join('|');
    var run = (re, text) => {
      var out = [], m, k = 0;
      while (k++ < 40 && (m = re.exec(text))) {
        out.push(m.index + ':' + JSON.stringify(Array.from(m)) + ':' + re.lastIndex);
        if (!re.global && !re.sticky) break;
        if (!m[0].length) re.lastIndex++;
      }
      return out.join(' ') + ' end ' + re.lastIndex;
    };
    var wrong = [], tried = 0;
    for (var t = 0; t < 1500 && wrong.length < 3; t++) {
      var s0 = seed, src = alt(0, false);
      seed = s0;
      var guarded = alt(0, true), flags = FLAGS[rnd(FLAGS.length)], fast, slow;
      try { fast = new RegExp(src, flags); slow = new RegExp(guarded, flags); } catch (e) { continue; }
      for (var k = 0; k < 4; k++) {
        var text = Array.from({ length: rnd(24) }, () => 'aabbcÉé\n1 \u{1F600}'[rnd(12)]).join('');
        fast.lastIndex = slow.lastIndex = 0;
        var a = run(fast, text), b = run(slow, text);
        tried++;
        if (a !== b) wrong.push('/' + src + '/' + flags + ' on ' + JSON.stringify(text) + ': ' + a + ' / ' + b);
      }
    }
    wrong.join(' | ') || (tried > 4000 ? 'same' : 'few ' + tried);
  )js"),
            "same");
}

// A class takes the characters an alternation of its members takes, one
// by one, as a class's bits below 256 (the case folding applied) and its
// loops over runs must give what comparing each character gives: seeded
// classes of ranges about 128 and 256, negated, of \d, \w and \s, alone
// and in loops with and without bounds, greedy and lazy, followed by
// what they may give back to, under i, u, v, y and m, over seeded
// one-byte texts and two-byte ones with letters that fold into Latin-1
// (Kelvin sign, long s), surrogates alone and in pairs.
TEST(RegExpClass, ClassesMatchAsTheAlternationOfTheirMembers) {
  EXPECT_EQ(run(qjstest::seeded(9) + R"js(
    var hex = c => '\\u' + c.toString(16).padStart(4, '0');
    var SPACE = [[9, 13], [32, 32], [0xa0, 0xa0], [0x1680, 0x1680], [0x2000, 0x200a], [0x2028, 0x2029], [0x202f, 0x202f], [0x205f, 0x205f], [0x3000, 0x3000], [0xfeff, 0xfeff]];
    var ESCAPES = [['\\d', [[48, 57]]], ['\\w', [[48, 57], [65, 90], [95, 95], [97, 122]]], ['\\s', SPACE]];
    var POINTS = [0, 9, 10, 32, 34, 44, 45, 48, 57, 65, 75, 83, 90, 95, 97, 107, 115, 122, 127, 128, 160, 181, 192, 201, 215, 222, 223, 224, 233, 247, 254, 255, 256, 304, 305, 376, 383, 924, 956, 1046, 1078, 8490, 0xd83d, 0xde00];
    var members = () => {
      var out = [];
      for (var k = 1 + rnd(3); k > 0; k--) {
        if (!rnd(4)) { out.push(ESCAPES[rnd(3)]); continue; }
        var lo = POINTS[rnd(POINTS.length)], hi = rnd(3) ? lo + rnd(40) : lo;
        out.push([hex(lo) + (hi > lo ? '-' + hex(hi) : ''), [[lo, hi]]]);
      }
      return out;
    };
    var FLAGS = ['g', 'gi', 'gu', 'giu', 'gv', 'giv', 'y', 'iy', 'gm'];
    var QUANTS = ['', '+', '*', '?', '{2,3}', '{2,}', '+?', '*?'];
    var AFTER = ['', '', 'a', '\\u00e9', 'k', '$', '\\d', '(?=\\s)'];
    var ALPHABET = 'aAkKsS0_9 ,\n\t-\u00e9\u00c9\u00ff\u00b5\u00df\u00e0\u00a0\u0178\u017f\u212a\u0130\u0131\u0416\u0436\u03bc\u039c\ud83d\ude00\ude01\u2028\ufeff';
    var run = (re, text) => {
      var out = [], m, k = 0;
      re.lastIndex = 0;
      while (k++ < 30 && (m = re.exec(text))) {
        out.push(m.index + ':' + m[0].length + ':' + re.lastIndex);
        if (!re.global && !re.sticky) break;
        if (!m[0].length) re.lastIndex++;
      }
      return out.join(' ') + ' end ' + re.lastIndex;
    };
    var wrong = [], tried = 0;
    for (var t = 0; t < 1200 && wrong.length < 3; t++) {
      var ms = members(), neg = !rnd(3), flags = FLAGS[rnd(FLAGS.length)], q = QUANTS[rnd(QUANTS.length)], after = AFTER[rnd(AFTER.length)];
      var alts = [];
      for (var [src, ranges] of ms)
        for (var [lo, hi] of ranges)
          for (var c = lo; c <= hi; c++) alts.push(hex(c));
      var cls = '[' + (neg ? '^' : '') + ms.map(m => m[0]).join('') + ']';
      var each = neg ? '(?:(?!' + alts.join('|') + ')[^])' : '(?:' + alts.join('|') + ')';
      var fast, slow;
      try { fast = new RegExp(cls + q + after, flags); slow = new RegExp(each.replace('[^]', '(?:.|\\n|\\r|\\u2028|\\u2029)') + q + after, flags); } catch (e) { wrong.push(cls + ' ' + e); continue; }
      for (var k = 0; k < 6; k++) {
        var two = rnd(2), text = '';
        for (var n = rnd(40); n > 0; n--) text += ALPHABET[rnd(two ? ALPHABET.length : 21)];
        var a = run(fast, text), b = run(slow, text);
        tried++;
        if (a !== b) wrong.push('/' + cls + q + after + '/' + flags + ' on ' + JSON.stringify(text) + ': ' + a + ' / ' + b);
      }
    }
    wrong.join(' | ') || (tried > 6000 ? 'same' : 'few ' + tried);
  )js"),
            "same");
}

// The search passes over the characters above 255 that no match starts
// with, folded under ignore case, where it tried each of them before: a
// search must find what one that tries every position finds (the same
// expression after an empty back reference, whose first characters are
// not known). Seeded alternations of words and classes of Cyrillic, Greek,
// CJK and Latin letters, with the letters above 255 that fold into
// Latin-1 (Kelvin sign, long s, capital sharp s, Y with diaeresis) and
// surrogates, under i, u, v, y and none, over seeded two-byte texts.
TEST(RegExpSearch, PassingOverCharactersAbove255FindsWhatEachPositionFinds) {
  EXPECT_EQ(run(qjstest::seeded(5) + R"js(
    var LETTERS = '\u0436\u0416\u0443\u043a\u03b1\u0391\u03c3\u03a3\u03c2\u4e2d\u6587\u0101\u0100k\u212as\u017f\u1e9e\u00df\u0178\u00ff\u00e5\u212b\u0130i\u0131';
    var ATOMS = ['[\u0430-\u044f]', '[\u0391-\u03a9]+', '[\u4e00-\u9fff]', '\\w', '[^\u0436]', '\\ud83d', '\\ud83d\\ude00', '[\u0100-\u017f]', '.'];
    var FLAGS = ['g', 'gi', 'gu', 'giu', 'giv', 'y', 'iy', 'gm'];
    var word = () => {
      var w = '';
      for (var n = 1 + rnd(3); n > 0; n--) w += rnd(4) ? LETTERS[rnd(LETTERS.length)] : ATOMS[rnd(ATOMS.length)];
      return w;
    };
    var TEXT = LETTERS + 'ab \u00e9\u0434\u0414\u03b2\ud83d\ude00\ude01\ud83d\u2028';
    // the matches, without the empty group of the expression tried at each position
    var run = (re, text, drop) => {
      var out = [], m, k = 0;
      re.lastIndex = 0;
      while (k++ < 30 && (m = re.exec(text))) {
        var parts = Array.from(m);
        if (drop) parts.splice(1, 1);
        out.push(m.index + ':' + JSON.stringify(parts) + ':' + re.lastIndex);
        if (!re.global && !re.sticky) break;
        if (!m[0].length) re.lastIndex++;
      }
      return out.join(' ') + ' end ' + re.lastIndex;
    };
    var wrong = [], tried = 0;
    for (var t = 0; t < 1500 && wrong.length < 3; t++) {
      var alts = Array.from({ length: 1 + rnd(4) }, word), src = alts.join('|'), flags = FLAGS[rnd(FLAGS.length)];
      if (rnd(3) === 0) src = '(' + src + ')';
      var fast, slow;
      try { fast = new RegExp(src, flags); slow = new RegExp('()\\1(?:' + src + ')', flags); } catch (e) { continue; }
      for (var k = 0; k < 5; k++) {
        var text = '';
        for (var n = rnd(50); n > 0; n--) text += TEXT[rnd(TEXT.length)];
        var a = run(fast, text, false), b = run(slow, text, true);
        tried++;
        if (a !== b) wrong.push('/' + src + '/' + flags + ' on ' + JSON.stringify(text) + ': ' + a + ' / ' + b);
      }
    }
    wrong.join(' | ') || (tried > 5000 ? 'same' : 'few ' + tried);
  )js"),
            "same");
}

// The letters above 255 a case-insensitive search stops at, listed as
// they are in texts rather than folded (Cyrillic, Greek with its final
// sigma and theta forms, the narrow Cyrillic letters of U+1C80, Cherokee,
// Georgian, and the letters folding into Latin-1): seeded texts of them,
// short and long, with surrogate pairs and a lone surrogate, searched
// under i and u, global or not, and without i. The digest is the one of
// the search folding each character, and Chromium's.
TEST(RegExpSearch, CaseInsensitiveFirstLettersStopWhereTheirFormsAre) {
  EXPECT_EQ(run(qjstest::seeded(7) + R"js(
var UNITS = Array.from('abksSKzжЖукΑαΒβΓγσςΣΩωθΘϑϴᲀᲂᲃвВоОсСтТъЪѣѢꙋꙊ中文\u212A\u017F\u0178\u00FF\u1E9E\u00DF\u2126\u212B\u00E5\u00C5\u0130\u0131iI\u13A0\uAB70\u10D0\u1C90 \u00B5\u039C\u03BC') ;
UNITS.push('\uD83D\uDE00', '\uD801\uDC00', '\uD801\uDC28', '\uD800');
var PATS = ['жук|ΑΒΓ', 'ж', 'Ж', '[а-я]+', '[Α-Ω]', 'σ', 'Σ', 'ω', 'θ', 'в', 'о', 'т', 'ъ', 'ѣ', 'ꙋ', 'k', 's', 'å', 'ß', 'ÿ', 'µ', 'μ', 'i', 'ı', 'Ꭰ', 'ა', '[\u0400-\u04ff\u0370-\u03ff]', '(?:ж|ж)у', '[жΑ中]', '\u212A', '\u017F', '\u1E9E', '\u0178', '\u{10428}', 'ᲀ|ᲂ', '[ᲀ-ᲈ]'];
var digest = 0, checks = 0;
var mix = v => { digest = (digest * 31 + v) | 0; };
for (var p = 0; p < PATS.length; p++) {
  for (var flags of ['i', 'iu', 'gi', 'giu', '', 'g']) {
    var re;
    try { re = new RegExp(PATS[p], flags); } catch (e) { mix(-1); continue; }
    for (var k = 0; k < 25; k++) {
      var s = '';
      for (var j = 0, n = rnd(4) ? rnd(40) : 300 + rnd(1500); j < n; j++) s += pick(UNITS);
      if (flags.includes('g')) {
        var m, sum = 0; re.lastIndex = 0;
        while ((m = re.exec(s)) && sum < 1e6) { sum += m.index * 3 + m[0].length; if (!m[0].length) re.lastIndex++; }
        mix(sum);
      } else {
        var m = re.exec(s);
        mix(m ? m.index * 7 + m[0].length : -2);
        mix(s.search(re));
      }
      checks++;
    }
  }
}
checks + ' ' + digest;
  )js"),
            "5400 -2060819535");
}

// Loops whose body takes a character on every way through it (an
// alternation of such branches, with optional parts, lookarounds, back
// references and captures beside them) run without the check that an
// iteration moved, and loops of one character (a class, `.`, `[^]`) take
// their run in one scan, bounded by the loop's maximum: each must match
// as the same loop whose body starts with an empty group repeated
// (`(?:){1,2}`), which keeps the check and the step by step loop. Seeded
// bodies, quantified greedy and lazy, bounded or not, with what follows
// them, under g, y, i, u, m, s and none, over seeded one-byte texts
// (with \r and \n) and two-byte ones with surrogates alone and in pairs.
TEST(RegExpLoops, LoopsMatchAsLoopsCheckedAtEachStep) {
  EXPECT_EQ(run(kExecAll + qjstest::seeded(17) + R"js(
    var ATOMS = ['a', 'b', '"', ',', '.', '[^"]', '[^,]', '[a-c]', '\\w', '\\s', '[^]', '\\u00e9', '\\u0436', '\\ud83d', '[^/?#]'];
    var EXTRAS = ['', '', '(?:)', '(?=a)', '(?!b)', '(?<=a)', '\\b', '$', '\\1', 'a?', 'b*', '[ab]{0,2}', 'a+', '(b)'];
    var QUANTS = ['*', '+', '?', '{0,2}', '{1,3}', '{2,}', '{2}', '*?', '+?', '??', '{1,2}?'];
    var AFTER = ['', '', 'a', '"', ',', '$', '(?!a)', '\\1'];
    var FLAGS = ['g', 'gi', 'gu', 'y', 'gm', 'gs', 'gsu', 'giu', ''];
    var ALPHABET = 'aab"",,.\r\n b\u00e9c\u00c9\u0436\u0416\ud83d\ude00\ude01\ud83d\u2028';
    var branch = () => {
      var b = '';
      for (var n = 1 + rnd(3); n > 0; n--) b += rnd(3) ? pick(ATOMS) : pick(EXTRAS);
      return b;
    };
    var body = () => {
      if (!rnd(3)) return pick(ATOMS);
      var alts = Array.from({ length: 1 + rnd(3) }, branch);
      return '(' + (rnd(2) ? '?:' : '') + alts.join('|') + ')';
    };
    var run = (re, text) => execAll(re, text, 30);
    var wrong = [], tried = 0;
    for (var t = 0; t < 1500 && wrong.length < 3; t++) {
      var b = body(), q = pick(QUANTS), after = pick(AFTER), flags = pick(FLAGS);
      var guarded = b[0] === '(' ? b.replace(/^\((\?:)?/, m => m + '(?:){1,2}') : '(?:(?:){1,2}' + b + ')';
      var src = '(a)?' + b + q + after, slow = '(a)?' + guarded + q + after, fast;
      try { fast = new RegExp(src, flags); slow = new RegExp(slow, flags); } catch (e) { continue; }
      for (var k = 0; k < 5; k++) {
        var two = rnd(2), text = '';
        for (var n = rnd(40); n > 0; n--) text += ALPHABET[rnd(two ? ALPHABET.length : 17)];
        var x = run(fast, text), y = run(slow, text);
        tried++;
        if (x !== y) wrong.push('/' + src + '/' + flags + ' on ' + JSON.stringify(text) + ': ' + x + ' / ' + y);
      }
    }
    wrong.join(' | ') || (tried > 6000 ? 'same' : 'few ' + tried);
  )js"),
            "same");
}

// Seeded greedy loops of an alternation of two whose first branch is a
// class (`(?:[^"]|"")*"`, the quoted fields of CSV), with what may come
// before and after, captured or not, under several flags, over seeded
// one-byte texts and some two-byte ones, against the same loops whose
// body starts with `(?:){1,2}`, which the matcher runs one iteration at a
// time. A run of the class's characters that passes the loop's exit
// character, or one that takes a character past where it stops, fails it.
TEST(RegExpLoops, AlternationLoopsTakeTheirClassRunsAsIterationsDo) {
  EXPECT_EQ(run(kExecAll + qjstest::seeded(29) + R"js(
    var CLASSES = ['[^"]', '[^,]', '[a-c]', '[^a]', '\\w', '[^"\\\\]', '[^\\n"]', '[\\s\\S]', '[^b]', '[",]'];
    var OTHERS = ['""', '"', ',,', 'ab', 'a', '\\\\.', '\\\\"', 'b(a)', '\\u00e9'];
    var EXITS = ['"', ',', 'a', 'b', '$', '', '(?=,)', '\\u00e9'];
    var BEFORE = ['', '"', '(?:^|,)', '(a)?', ','];
    var FLAGS = ['g', 'y', '', 'm', 's', 'u', 'gi', 'gu'];
    var ALPHABET = 'aab"",,\\\\.c\n\u00e9bc\u0436';
    var run = (re, text) => execAll(re, text, 20);
    var wrong = [], tried = 0;
    for (var t = 0; t < 1500 && wrong.length < 3; t++) {
      var a = pick(CLASSES), b = pick(OTHERS), q = rnd(4) ? '*' : '+', e = pick(EXITS), before = pick(BEFORE), flags = pick(FLAGS);
      var cap = rnd(2) ? ['(', ')'] : ['', ''];
      var src = before + cap[0] + '(?:' + a + '|' + b + ')' + q + e + cap[1];
      var slow = before + cap[0] + '(?:(?:){1,2}(?:' + a + '|' + b + '))' + q + e + cap[1], fast;
      try { fast = new RegExp(src, flags); slow = new RegExp(slow, flags); } catch (x) { continue; }
      for (var k = 0; k < 5; k++) {
        var two = rnd(4) === 0, text = '';
        for (var n = rnd(60); n > 0; n--) text += ALPHABET[rnd(two ? ALPHABET.length : ALPHABET.length - 2)];
        var x = run(fast, text), y = run(slow, text);
        tried++;
        if (x !== y) wrong.push('/' + src + '/' + flags + ' on ' + JSON.stringify(text) + ': ' + x + ' / ' + y);
      }
    }
    wrong.join(' | ') || (tried > 6000 ? 'same' : 'few ' + tried);
  )js"),
            "same");
}

// The legacy accessors of RegExp answer from the last successful match of
// exec, test, replace (with a string, a function or nothing), split, match,
// search and matchAll, as Chromium answers them; failed matches leave them,
// RegExp.input can be written, and the last group may be past the ninth.
TEST(RegExpLegacy, StaticsFollowTheLastMatch) {
  EXPECT_EQ(run(R"js(
    var L = () => [RegExp.$1, RegExp.$2, RegExp.lastMatch, RegExp.leftContext, RegExp.rightContext, RegExp.lastParen,
                   RegExp.input].join('|');
    var o = [L()];
    /(b)(c)?/.test('abd'); o.push(L());
    /zzz/.test('nothing'); o.push(L());
    'a1b22c'.replace(/\d+/g, ''); o.push(L());
    'x-y-z'.replace(/-(.)/g, (m, g) => g.toUpperCase()); o.push(L());
    'k=v;q=w'.split(/[=;]/); o.push(L());
    'a, b ,c'.split(/\s*(,)\s*/); o.push(L());
    /(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)/.exec('abcdefghijk'); o.push(L() + '|' + RegExp.$9);
    /(\u00e9)(\u4e2d)/u.exec('x\u00e9\u4e2dy'); o.push(L());
    RegExp.input = 42; o.push(L() + '|' + RegExp.$_);
    'abc'.match(/b/g); o.push(L());
    'abcabc'.search(/c/); o.push(L());
    [...'a1a2'.matchAll(/a(\d)/g)]; o.push(L());
    RegExp.$1 = 'w'; o.push(RegExp['$&'] + RegExp['$+'] + RegExp['$`'] + RegExp["$'"] + RegExp.$1);
    var d = Object.getOwnPropertyDescriptor(RegExp, '$1');
    o.push([typeof d.get, typeof d.set, d.enumerable, d.configurable].join());
    o.join('\n');
  )js"),
            "||||||\n"
            "b||b|a|d||abd\n"
            "b||b|a|d||abd\n"
            "||22|a1b|c||a1b22c\n"
            "z||-z|x-y||z|x-y-z\n"
            "||=|k=v;q|w||k=v;q=w\n"
            ",|| ,|a, b|c|,|a, b ,c\n"
            "a|b|abcdefghijk|||k|abcdefghijk|i\n"
            "\xc3\xa9|\xe4\xb8\xad|\xc3\xa9\xe4\xb8\xad|x|y|\xe4\xb8\xad|x\xc3\xa9\xe4\xb8\xady\n"
            "\xc3\xa9|\xe4\xb8\xad|\xc3\xa9\xe4\xb8\xad|x|y|\xe4\xb8\xad|42|42\n"
            "||b|a|c||abc\n"
            "||c|ab|abc||abcabc\n"
            "2||a2|a1||2|a1a2\n"
            "a22a12\n"
            "function,function,false,true");
}

// Expressions made by code read from lasting bytes (the embedder's own
// code) leave the page's last match as it was; those the page makes in
// the same calls still set it.
TEST(RegExpLegacy, TheEmbeddersOwnExpressionsLeaveThem) {
  qjstest::Engine e;
  const char* lib = "globalThis.own = s => { /(x)/.test(s); new RegExp('(y)').exec(s); s.replace(/z/g, ''); "
                    "s.split(/,/); return s.match(/w/); };";
  JSValue fn = JS_Eval(e.ctx, lib, strlen(lib), "own.js", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
  ASSERT_FALSE(JS_IsException(fn));
  size_t size = 0;
  uint8_t* buf = JS_WriteObject(e.ctx, &size, fn, JS_WRITE_OBJ_BYTECODE);
  JS_FreeValue(e.ctx, fn);
  ASSERT_NE(buf, nullptr);
  std::string bytes(reinterpret_cast<char*>(buf), size);
  js_free(e.ctx, buf);
  JSValue read = JS_ReadObject(e.ctx, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                               JS_READ_OBJ_BYTECODE | JS_READ_OBJ_LASTING);
  ASSERT_FALSE(JS_IsException(read));
  JSValue done = JS_EvalFunction(e.ctx, read);
  ASSERT_FALSE(JS_IsException(done));
  JS_FreeValue(e.ctx, done);
  EXPECT_EQ(qjstest::completion_text(e, "/(p)(q)/.exec('opqr'); own('x,y,z,w');"
                                        "[RegExp.$1, RegExp.$2, RegExp.lastMatch, RegExp.input].join('|')"),
            "p|q|pq|opqr");
  EXPECT_EQ(qjstest::completion_text(e, "own('x' + /(k)/.exec('jkl')[1]); RegExp.$1 + RegExp.rightContext"), "kl");
}

}  // namespace
