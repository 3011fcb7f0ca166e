/*
 * Checks the tokenizer's lookup tables and its character reference decoding directly, without
 * running a whole tokenizer. Fixed samples pin known answers. The two exhaustive tests instead
 * take every entry of a table, derive misspelt neighbours from it, and compare the fast lookup
 * with a simple reference: a linear scan for named references, a std::map for tag names. A
 * misspelling may itself be a real name, which is why the reference decides the expected answer.
 */
#include "html/tokenizer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "html/charset.h"

namespace {

std::string decode(std::string_view in, bool attribute) {
  std::string out;
  html::decode_refs_in(in, 0, in.size(), attribute, out);
  return out;
}

TEST(NamedRefs, TableIsCompleteAndSorted) {
  EXPECT_EQ(html::NAMED_REFS.size(), 2231u);
  // Strict order between neighbours also rules out duplicate names.
  for (size_t i = 1; i < html::NAMED_REFS.size(); ++i)
    EXPECT_LT(html::NAMED_REFS[i - 1].name, html::NAMED_REFS[i].name);
  EXPECT_EQ(html::lookup_named_ref("CounterClockwiseContourIntegral;"), "\xE2\x88\xB3");
  EXPECT_EQ(html::lookup_named_ref("amp"), "&");
  // "not" is a name without a semicolon and "notin" is not; the lookup matches whole names and
  // does not fall back to a prefix.
  EXPECT_EQ(html::lookup_named_ref("notin"), std::nullopt);
}

// Every name finds its own replacement; a name cut short, lengthened or with
// its first byte changed finds what a plain search of the table finds.
TEST(NamedRefs, EveryNameIsFoundAndNearMissesAgreeWithAPlainSearch) {
  auto plain = [](std::string_view name) -> std::optional<std::string_view> {
    for (const html::NamedRef& r : html::NAMED_REFS)
      if (r.name == name) return r.replacement;
    return std::nullopt;
  };
  for (const html::NamedRef& r : html::NAMED_REFS) {
    EXPECT_EQ(html::lookup_named_ref(r.name), r.replacement) << r.name;
    std::string name(r.name);
    // Cutting "amp;" short gives "amp", which is a name too. The variant with 0xFF covers a first
    // byte outside ASCII, which is negative where char is signed.
    for (std::string miss : {name.substr(0, name.size() - 1), name + ";", name + "x", "z" + name.substr(1),
                             "\xFF" + name.substr(1)})
      EXPECT_EQ(html::lookup_named_ref(miss), plain(miss)) << miss;
  }
  EXPECT_EQ(html::lookup_named_ref(""), std::nullopt);
}

TEST(CharacterReferences, TextAndAttributeRules) {
  struct Case {
    const char* in;
    const char* text;
    const char* attribute;
  };
  // In text "&notit;" decodes its longest known prefix, "not", and keeps "it;". In an attribute, a
  // name without its semicolon stays literal when a letter, digit or "=" follows, so "&notit;" and
  // "&amp=" are unchanged there. Numeric references to zero, to surrogates or beyond 0x10FFFF give
  // U+FFFD, while 128 goes through the C1 table to the euro sign.
  for (const Case& c : std::initializer_list<Case>{
           {"&amp;", "&", "&"},
           {"&amp", "&", "&"},
           {"&ampx", "&x", "&ampx"},
           {"&amp=", "&=", "&amp="},
           {"&notin;", "\xE2\x88\x89", "\xE2\x88\x89"},
           {"&notit;", "\xC2\xAC" "it;", "&notit;"},
           {"&bogus;", "&bogus;", "&bogus;"},
           {"&", "&", "&"},
           {"&#65;&#x41;&#X41&#0065", "AAAA", "AAAA"},
           {"&#0;&#x110000;&#99999999999999999999;&#xD800;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
           {"&#128;&#x81;&#1;&#xFFFF;", "\xE2\x82\xAC\xC2\x81\x01\xEF\xBF\xBF", "\xE2\x82\xAC\xC2\x81\x01\xEF\xBF\xBF"},
           {"&#;&#x;&#xg", "&#;&#x;&#xg", "&#;&#x;&#xg"},
           {"&#", "&#", "&#"},
       }) {
    EXPECT_EQ(decode(c.in, false), c.text) << c.in;
    EXPECT_EQ(decode(c.in, true), c.attribute) << c.in;
  }
}

TEST(CharacterReferences, NeverReadPastTheLimit) {
  std::string out;
  std::string_view in = "&amp;";
  // The limit of 3 leaves only "&am" visible. The ampersand alone is written and 1 returned, so
  // decoding goes on at the "a".
  EXPECT_EQ(html::decode_char_ref(in, 0, 3, true, out), 1u) << "a cut prefix of amp stays as written";
  EXPECT_EQ(out, "&");
}

TEST(C1Replacements, MatchTheWindows1252Table) {
  EXPECT_EQ(html::C1_REPLACEMENTS[0], 0x20AC);
  // The index is the code minus 0x80, so this is the entry for 0x92.
  EXPECT_EQ(html::C1_REPLACEMENTS[0x12], 0x2019);
  EXPECT_EQ(html::C1_REPLACEMENTS[0x1F], 0x0178);
  // These five codes have no Windows-1252 character and map to themselves.
  for (uint8_t unassigned : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(html::C1_REPLACEMENTS[unassigned - 0x80], unassigned);
}

TEST(TagIds, KnownNamesInAsciiOrder) {
  // Ids start at 1 because 0 means an unknown name. The numbers are fixed here, so adding a tag in
  // the middle of the order shifts those after it and this test must follow.
  EXPECT_EQ(html::tag_id("a"), 1);
  EXPECT_EQ(html::tag_id("html"), 51);
  EXPECT_EQ(html::tag_id("p"), 82);
  EXPECT_EQ(html::tag_id("table"), 106);
  EXPECT_EQ(html::tag_id("template"), 109);
  EXPECT_EQ(html::tag_id("xmp"), 122);
  EXPECT_EQ(html::tag_id("annotation-xml"), html::tag::annotation_xml);
  // Matching is case-sensitive: a name has to be lower-cased before the lookup.
  EXPECT_EQ(html::tag_id("DIV"), 0);
  EXPECT_EQ(html::tag_id("custom-element"), 0);
  EXPECT_EQ(html::tag_id(""), 0);
}

// Every known name finds its own id, and a name one byte away from a known
// one (cut short, lengthened, one byte changed, upper-cased) finds the id of
// the name it then spells, or none.
TEST(TagIds, EveryNameAndItsNearMisses) {
  // The macro turns each (id, name) pair of the tag list into one map entry, so a tag added to the
  // list is tested without a change here.
  const std::map<std::string, html::TagId, std::less<>> known = {
#define LARKSPAN_TEST_TAG(id, name) {name, html::tag::id},
      LARKSPAN_HTML_TAGS(LARKSPAN_TEST_TAG)
#undef LARKSPAN_TEST_TAG
  };
  // kTagCount also counts the unused id 0. A name listed twice would collapse into one map entry
  // and fail this check.
  ASSERT_EQ(known.size(), size_t(html::kTagCount - 1));
  auto expected = [&](const std::string& name) {
    auto it = known.find(name);
    return it == known.end() ? html::TagId(0) : it->second;
  };
  for (const auto& [name, id] : known) {
    EXPECT_EQ(html::tag_id(name), id) << name;
    std::vector<std::string> misses = {name.substr(0, name.size() - 1), name + "a", name + "-", "x" + name};
    for (size_t i = 0; i < name.size(); ++i) {
      std::string changed = name;
      // The next character can spell another known tag, as "h1" becomes "h2".
      changed[i] = static_cast<char>(changed[i] + 1);
      misses.push_back(changed);
      // Starts from name[i] since changed[i] was already altered above. Subtracting 32 upper-cases
      // a letter; a digit or hyphen becomes a control character, which must not match either.
      changed[i] = static_cast<char>(name[i] - 32);
      misses.push_back(changed);
    }
    for (const std::string& miss : misses) EXPECT_EQ(html::tag_id(miss), expected(miss)) << miss;
  }
  // The explicit length keeps the NUL in the name; built from the literal alone, the view would
  // end at "p" and find its id.
  EXPECT_EQ(html::tag_id(std::string_view("p\0", 2)), 0);
  EXPECT_EQ(html::tag_id("annotation-xmls"), 0);
}

}  // namespace
