// The properties of strings of regular expressions (\p{RGI_Emoji} under the
// `v` flag), answered from ICU's emoji data.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "js/fake_host.h"
#include "js/string_properties.h"

using js_test::Page;

namespace {

// The data lines of the Unicode emoji test file, "1F600 ; fully-qualified"
// each, joined by '|'.
std::string emoji_test_lines() {
  std::ifstream in("/usr/share/unicode/emoji/emoji-test.txt");
  EXPECT_TRUE(in) << "emoji-test.txt of the unicode-data package is missing";
  std::string line, out;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    if (line.find(';') == std::string::npos) continue;
    if (!out.empty()) out += '|';
    out += line;
  }
  return out;
}

// Checks each sequence of the emoji test file: a fully-qualified one
// matches \p{RGI_Emoji} whole (also under /i) and whole the one property
// of its kind (ZWJ, keycap, tag, flag, modifier sequence, else a basic
// emoji) and no other; one less qualified matches none. Answers the count
// of each kind and the first wrong answers. (The kinds are told as Node.js
// 20 sorts them, which agrees on every sequence.)
constexpr const char* kCheck = R"js(
var kinds = ['Basic_Emoji', 'Emoji_Keycap_Sequence', 'RGI_Emoji_Modifier_Sequence', 'RGI_Emoji_Flag_Sequence',
             'RGI_Emoji_Tag_Sequence', 'RGI_Emoji_ZWJ_Sequence'];
var whole = Object.fromEntries(kinds.concat('RGI_Emoji').map(k => [k, new RegExp('^\\p{' + k + '}$', 'v')]));
var folded = /^\p{RGI_Emoji}$/vi;
var kindOf = cps => {
  if (cps.includes(0x200D)) return 'RGI_Emoji_ZWJ_Sequence';
  if (cps.includes(0x20E3)) return 'Emoji_Keycap_Sequence';
  if (cps.some(c => c >= 0xE0020 && c <= 0xE007F)) return 'RGI_Emoji_Tag_Sequence';
  if (cps.length == 2 && cps.every(c => c >= 0x1F1E6 && c <= 0x1F1FF)) return 'RGI_Emoji_Flag_Sequence';
  if (cps.length == 2 && cps[1] >= 0x1F3FB && cps[1] <= 0x1F3FF) return 'RGI_Emoji_Modifier_Sequence';
  return 'Basic_Emoji';
};
var counts = {}, wrong = [];
for (var line of lines.split('|')) {
  var [hex, status] = line.split(';').map(x => x.trim());
  if (status == 'component') continue;
  var cps = hex.split(' ').map(h => parseInt(h, 16)), s = String.fromCodePoint(...cps);
  var kind = status == 'fully-qualified' ? kindOf(cps) : 'other';
  counts[kind] = (counts[kind] || 0) + 1;
  if (whole.RGI_Emoji.test(s) != (kind != 'other') || folded.test(s) != (kind != 'other')) wrong.push('RGI_Emoji ' + hex);
  for (var k of kinds) if (whole[k].test(s) != (k == kind)) wrong.push(k + ' ' + hex);
}
Object.keys(counts).sort().map(k => k + ' ' + counts[k]).join(', ') + ' | wrong ' + wrong.length + ' ' +
  wrong.slice(0, 5).join(', ');
)js";

}  // namespace

// Every sequence of the emoji test file (Unicode 15.0, as ICU 72) is in the
// properties of strings it belongs to and in no other.
TEST(StringProperties, EmojiTestSequencesMatchTheirProperties) {
  Page p;
  std::string lines = emoji_test_lines();
  ASSERT_FALSE(lines.empty());
  p.run("var lines = '" + lines + "';");
  EXPECT_EQ(p.eval(kCheck),
            "Basic_Emoji 1377, Emoji_Keycap_Sequence 12, RGI_Emoji_Flag_Sequence 258, "
            "RGI_Emoji_Modifier_Sequence 655, RGI_Emoji_Tag_Sequence 3, RGI_Emoji_ZWJ_Sequence 1350, other 1069 | "
            "wrong 0 ");
}

// A property of strings in a pattern: the longest sequence matches (the
// whole family, not its first person), in classes with && and --, counted
// and quantified; its complement and its use without `v` are SyntaxErrors.
// The answers are Node.js 20's.
TEST(StringProperties, PropertiesOfStringsInPatterns) {
  Page p;
  const struct {
    const char* expr;
    const char* want;
  } cases[] = {
      {"'\\u{1F468}\\u200D\\u{1F469}\\u200D\\u{1F467}'.match(/\\p{RGI_Emoji}/v)[0] == "
       "'\\u{1F468}\\u200D\\u{1F469}\\u200D\\u{1F467}'",
       "true"},
      {"'a\\u{1F44D}\\u{1F3FD}b1\\uFE0F\\u20E3'.replace(/\\p{RGI_Emoji}/gv, '.')", "a.b."},
      {"'\\u{1F1EB}\\u{1F1F7}\\u{1F1E9}'.match(/[\\p{RGI_Emoji_Flag_Sequence}\\p{Basic_Emoji}]/gv).length", "1"},
      {"[...'x\\u{1F600}\\u{1F1EB}\\u{1F1F7}\\u2764\\uFE0F'.matchAll(/\\p{RGI_Emoji}/gv)].map(m => m.index).join()",
       "1,3,7"},
      {"/^[\\p{RGI_Emoji}--\\p{RGI_Emoji_Flag_Sequence}]$/v.test('\\u{1F1EB}\\u{1F1F7}')", "false"},
      {"/^[\\p{RGI_Emoji}--\\q{\\u{1F600}}]$/v.test('\\u{1F600}') + ' ' + "
       "/^[\\p{RGI_Emoji}--\\q{\\u{1F600}}]$/v.test('\\u{1F601}')",
       "false true"},
      {"/^[\\p{RGI_Emoji}&&\\p{ASCII}]$/v.test('#') + ' ' + /^[\\p{RGI_Emoji}&&\\q{#\\uFE0F\\u20E3|a}]$/v.test("
       "'#\\uFE0F\\u20E3')",
       "false true"},
      {"/^\\p{Emoji_Keycap_Sequence}{3}$/vi.test('1\\uFE0F\\u20E32\\uFE0F\\u20E3#\\uFE0F\\u20E3')", "true"},
      {"/(?<=\\p{RGI_Emoji_Tag_Sequence})!/v.exec('\\u{1F3F4}\\u{E0067}\\u{E0062}\\u{E0065}\\u{E006E}\\u{E0067}"
       "\\u{E007F}!').index",
       "14"},
      {"['\\\\P{RGI_Emoji}', '[^\\\\p{RGI_Emoji}]', '[^[\\\\p{Basic_Emoji}]]', '[\\\\P{RGI_Emoji}]', "
       "'\\\\p{RGI_Emoji=Yes}', '\\\\p{RGI_Emoji}/u', '[\\\\p{RGI_Emoji}]/u', '\\\\p{rgi_emoji}']"
       ".map(s => { var [src, f] = s.split('/'); try { new RegExp(src, f || 'v'); return 'ok'; } "
       "catch (e) { return e.name; } }).join()",
       "SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError"},
      {"/^[^\\p{RGI_Emoji}&&\\p{L}]$/v.test('\\u{1F600}')", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// The lists are built once per process, whichever threads ask first and
// at once (workers parse their patterns on their own threads).
TEST(StringProperties, ListsAreBuiltOncePerProcessOnAnyThread) {
  std::vector<const uint32_t*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      size_t len = 0;
      bool three_tags = !js::string_properties::strings_of("RGI_Emoji_Tag_Sequence", &seen[i], &len) && len == 3 * 8;
      if (!three_tags) seen[i] = nullptr;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(std::set<const uint32_t*>(seen.begin(), seen.end()).size(), 1u);
  const uint32_t* strs = nullptr;
  size_t len = 0;
  EXPECT_EQ(js::string_properties::strings_of("Emoji", &strs, &len), -1);
}
