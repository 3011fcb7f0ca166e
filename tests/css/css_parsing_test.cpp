// The shared CSS syntax conformance suites, run through this program's
// tokenizer, component-value tree, rule splitting and An+B parser. Each case
// is turned into the suites' JSON form and compared.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/utf.h"
#include "css/component_value.h"
#include "css/declaration.h"
#include "css/parser.h"
#include "css/selector.h"
#include "support/testdata.h"

namespace css {
namespace {

using nlohmann::json;

std::string utf8(char32_t c) {
  std::string s;
  base::append_utf8(s, c);
  return s;
}

// The suites write numbers by their written representation; only the value
// is compared here (this tokenizer keeps no representation).
json number_json(const char* kind, const Token& t, bool integer) {
  double v = t.value;
  // The second slot stays empty to hold the place of the written representation. normalise()
  // addresses these slots by index, so their order must stay kind, representation, value, type.
  json j = json::array({kind, "", v, integer ? "integer" : "number"});
  return j;
}

// Declared ahead because list_json() and to_json() call each other for nested values.
json to_json(const ComponentValue& v);

json list_json(ValueSlice values) {
  json out = json::array();
  for (const ComponentValue& v : values) out.push_back(to_json(v));
  return out;
}

// A matched closer is used up in ending its container, so a closer token met here matched nothing
// and is written as an error, as the suites expect.
json token_json(const Token& t) {
  switch (t.kind) {
    case TokenKind::Ident: return json::array({"ident", t.text});
    case TokenKind::Function: return json::array({"function", t.text});
    case TokenKind::AtKeyword: return json::array({"at-keyword", t.text});
    // The token's flag depends on its kind: for a hash it tells an id from an unrestricted one,
    // for a number below it marks an integer.
    case TokenKind::Hash: return json::array({"hash", t.text, t.flag ? "id" : "unrestricted"});
    case TokenKind::String: return json::array({"string", t.text});
    case TokenKind::BadString: return json::array({"error", "bad-string"});
    case TokenKind::Url: return json::array({"url", t.text});
    case TokenKind::BadUrl: return json::array({"error", "bad-url"});
    case TokenKind::Delim: return utf8(t.delim);
    case TokenKind::Number: return number_json("number", t, t.flag);
    case TokenKind::Percentage: return number_json("percentage", t, false);
    case TokenKind::Dimension: {
      // The unit goes in a fifth slot, after the four that all numeric kinds share.
      json j = number_json("dimension", t, false);
      j.push_back(t.text);
      return j;
    }
    case TokenKind::Whitespace: return " ";
    case TokenKind::Cdo: return "<!--";
    case TokenKind::Cdc: return "-->";
    case TokenKind::Colon: return ":";
    case TokenKind::Semicolon: return ";";
    case TokenKind::Comma: return ",";
    case TokenKind::OpenSquare: return "[";
    case TokenKind::CloseSquare: return json::array({"error", "]"});
    case TokenKind::OpenParen: return "(";
    case TokenKind::CloseParen: return json::array({"error", ")"});
    case TokenKind::OpenCurly: return "{";
    case TokenKind::CloseCurly: return json::array({"error", "}"});
  }
  return nullptr;
}

// A value is a token, a function or a block. The last branch uses the block without a check, so a
// fourth alternative would need its own branch before it.
json to_json(const ComponentValue& v) {
  if (const Token* t = v.token()) return token_json(*t);
  if (const Function* f = v.function()) {
    json j = json::array({"function", f->name});
    for (const ComponentValue& a : f->args) j.push_back(to_json(a));
    return j;
  }
  const Block* b = v.block();
  const char* kind = b->bracket == '(' ? "()" : b->bracket == '[' ? "[]" : "{}";
  json j = json::array({kind});
  for (const ComponentValue& c : b->contents) j.push_back(to_json(c));
  return j;
}

// The suites' expected values carry things this program does not keep: the
// written representation of numbers, and "error" markers for end of input
// inside a string, url or block. Normalise both sides the same way.
json normalise(const json& j) {
  if (j.is_array()) {
    if (j.size() == 2 && j[0] == "error" && j[1].is_string()) {
      const std::string e = j[1];
      // Null stands for "remove this" only between this call and the loop of the enclosing array,
      // which leaves the element out.
      if (e.rfind("eof-in-", 0) == 0) return nullptr;  // marker only, dropped below
    }
    json out = json::array();
    for (size_t i = 0; i < j.size(); ++i) {
      json n = normalise(j[i]);
      // Drops an element only if it became null here. A null already in the input is kept, since
      // it means something: ["at-rule", name, prelude, null] is an at-rule without a block.
      if (n.is_null() && !j[i].is_null()) continue;
      out.push_back(n);
    }
    // Runs after the children are normalised, and tells numeric tokens from other arrays by their
    // first slot and length.
    if (out.size() >= 4 && out[0].is_string() &&
        (out[0] == "number" || out[0] == "percentage" || out[0] == "dimension")) {
      // Only numbers keep their integer flag here.
      out[1] = "";
      // Both sides are narrowed to float before comparing. A suite's 0.1 read as a double differs
      // from a float 0.1 widened to double (about 0.1000000015); after the round trip they are
      // equal.
      out[2] = static_cast<double>(static_cast<float>(out[2].get<double>()));
      if (out[0] != "number") out[3] = "";
    }
    return out;
  }
  return j;
}

// A file that cannot be opened reads as empty input, on which json::parse throws, so a missing
// suite file cannot pass as a suite without cases.
json load(const std::filesystem::path& p) {
  std::ifstream in(p);
  return json::parse(in);
}

std::string case_id(const std::string& suite, size_t index) { return suite + "#" + std::to_string(index); }

std::map<std::string, std::string> expected_differences() {
  return testsupport::load_expected_differences(testsupport::source_path("tests/css/css_parsing_expected.tsv"));
}

// A suite is one flat array alternating input and expected value, hence the step of two; a last
// input without an expected value is skipped. Cases are numbered by pair, so the input at index 4
// is "name#2". Results go to the tally under these ids, which shift if cases are inserted earlier
// in a suite.
template <class Fn>
void run_suite(const std::string& name, Fn fn) {
  LARKSPAN_SUITE_DIR(dir, "css-parsing-tests");
  json cases = load(dir / (name + ".json"));
  testsupport::Tally tally(name, expected_differences());
  for (size_t i = 0; i + 1 < cases.size(); i += 2) {
    json got = normalise(fn(cases[i]));
    json want = normalise(cases[i + 1]);
    tally.record(case_id(name, i / 2), got == want,
                 "input " + cases[i].dump() + "\n  got  " + got.dump() + "\n  want " + want.dump());
  }
}

ComponentValues values_of(const json& input) { return parse_component_values(input.get<std::string>()); }

TEST(CssParsingTests, ComponentValueList) {
  run_suite("component_value_list", [](const json& in) { return list_json(values_of(in)); });
}

TEST(CssParsingTests, OneComponentValue) {
  run_suite("one_component_value", [](const json& in) -> json {
    ComponentValues v = values_of(in);
    ValueSlice t = trim_whitespace(v);
    // Emptiness is checked before t[0] is read, and whitespace around the single value does not
    // count as extra input.
    if (t.empty()) return json::array({"error", "empty"});
    if (t.size() > 1) return json::array({"error", "extra-input"});
    return to_json(t[0]);
  });
}

TEST(CssParsingTests, AnPlusB) {
  // The return type is spelled out because nullptr and a json array would otherwise deduce two
  // different types. A failed parse becomes null; 2n+1 becomes [2, 1].
  run_suite("An+B", [](const json& in) -> json {
    ComponentValues v = values_of(in);
    auto r = parse_an_plus_b(v);
    if (!r) return nullptr;
    return json::array({r->first, r->second});
  });
}

json error(const char* what) { return json::array({"error", what}); }

json rule_json(const RawRule& r) {
  json block = r.block ? list_json(r.block->contents) : json(nullptr);
  // At-rules are handled before the block check, because "@x;" is valid without a block and gets
  // null in its place, while a qualified rule without one is an error.
  if (r.at_rule) return json::array({"at-rule", std::string(r.name), list_json(r.prelude), block});
  if (!r.block) return error("invalid");
  return json::array({"qualified rule", list_json(r.prelude), block});
}

// A rule list as the sheet parser splits it; a qualified rule without a
// block ends the list.
json rules_json(ValueSlice values, bool top_level) {
  json out = json::array();
  // next_raw_rule() moves pos past each rule it returns, and the loop ends when it returns
  // nothing.
  size_t pos = 0;
  while (auto r = next_raw_rule(values, pos, top_level)) out.push_back(rule_json(*r));
  return out;
}

json declaration_json(ValueSlice values) {
  // The importance mark is split off the value and reported as a separate boolean, so it does not
  // show up in the value list.
  auto d = split_declaration(values);
  if (!d) return error("invalid");
  return json::array({"declaration", std::string(d->name), list_json(d->value), d->important});
}

TEST(CssParsingTests, DeclarationList) {
  run_suite("declaration_list", [](const json& in) {
    ComponentValues v = values_of(in);
    json out = json::array();
    size_t pos = 0;
    while (auto item = next_block_item(v, pos)) {
      if (item->kind == RawBlockItem::Kind::AtRule) {
        json block = item->block ? list_json(item->block->contents) : json(nullptr);
        out.push_back(json::array({"at-rule", std::string(item->name), list_json(item->values), block}));
      } else if (item->kind == RawBlockItem::Kind::NestedRule) {
        out.push_back(json::array({"qualified rule", list_json(item->values), list_json(item->block->contents)}));
      } else {
        out.push_back(declaration_json(item->values));
      }
    }
    return out;
  });
}

TEST(CssParsingTests, OneDeclaration) {
  run_suite("one_declaration", [](const json& in) {
    ComponentValues v = values_of(in);
    if (trim_whitespace(v).empty()) return error("empty");
    return declaration_json(v);
  });
}

TEST(CssParsingTests, OneRule) {
  run_suite("one_rule", [](const json& in) {
    ComponentValues v = values_of(in);
    size_t pos = 0;
    auto r = next_raw_rule(v, pos, false);
    if (!r) return error("empty");
    // Whitespace after the first rule is allowed; anything else makes the whole input an error,
    // even if that first rule was good.
    if (pos < v.size() && !trim_whitespace(ValueSlice(v).subspan(pos)).empty()) return error("extra-input");
    return rule_json(*r);
  });
}

TEST(CssParsingTests, RuleList) {
  run_suite("rule_list", [](const json& in) { return rules_json(values_of(in), false); });
}

TEST(CssParsingTests, Stylesheet) {
  run_suite("stylesheet", [](const json& in) { return rules_json(values_of(in), true); });
}

// Style sheets reach the parser as UTF-8 text: the bytes are read as UTF-8
// (malformed sequences become U+FFFD), whatever the labels say.
TEST(CssParsingTests, StylesheetBytes) {
  run_suite("stylesheet_bytes", [](const json& in) {
    std::string bytes;
    size_t pos = 0;
    // The suite stores each byte as one code point from U+0000 to U+00FF. Decoding the JSON string
    // and narrowing each code point restores the bytes: 0xE9 is held as U+00E9, two bytes in
    // UTF-8, and comes back as the single byte 0xE9.
    const std::string latin1 = in["css_bytes"];
    while (pos < latin1.size()) bytes.push_back(char(base::next_utf8(latin1, pos)));
    ComponentValues v = parse_component_values(bytes);
    // The encoding is always given as "utf-8", so a case that expects another one counts as a
    // difference in the tally.
    return json::array({rules_json(v, true), "utf-8"});
  });
}

}  // namespace
}  // namespace css
