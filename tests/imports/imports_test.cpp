// Import maps, the JSON they are read with, specifier resolution and the
// module import scanner.
#include <gtest/gtest.h>

#include <chrono>

#include "js/imports/scan.h"

namespace {

const net::Url kBase = *net::Url::parse("https://a.test/app/index.html");

modules::ImportMap map_of(std::string_view text) { return modules::ImportMap::parse(text, kBase); }

TEST(Json, ReadsObjectsAndStringsAndRecognisesTheRest) {
  // The reader is lenient on purpose-built input: the unknown escape \q yields q, trailing commas
  // pass, and the text after the closing brace is left unread. The second "a" stays a separate
  // member, which is why three are counted.
  json::Reader r{R"( {"a": "x\u0041\n\q", "b": [1, tru, {"c": null},], "a": 3, } tail)", 0};
  auto v = json::parse_value(r, 0);
  ASSERT_TRUE(v);
  ASSERT_EQ(v->kind, json::Value::Kind::Object);
  ASSERT_EQ(v->members.size(), 3u);
  EXPECT_EQ(v->members[0].value.text, "xA\nq");
  // An array is only recognised, not kept: it comes back as Other, and the misspelt tru inside it
  // does not fail the parse.
  EXPECT_EQ(v->members[1].value.kind, json::Value::Kind::Other);
  EXPECT_EQ(v->members[2].key, "a");

  for (std::string_view bad : {"[1,,2]", "{\"a\" 1}", "\"open", "", "{\"a\":\"\\u12\"}", "{\"a\":\"\\uZZZZ\"}"}) {
    json::Reader b{bad, 0};
    EXPECT_FALSE(json::parse_value(b, 0)) << bad;
  }
  json::Reader surrogates{R"("\uD83D\uDE00\u+041")", 0};
  EXPECT_EQ(json::parse_value(surrogates, 0)->text, "\xEF\xBF\xBD\xEF\xBF\xBD\x41");
}

TEST(Json, NestingIsBoundedAtSixtyFourLevels) {
  // The outermost array is at depth 0, so n levels put the innermost at n - 1: 65 levels reach
  // depth 64 and pass, 66 reach 65 and fail.
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  std::string deepest = nested(65);  // the innermost array is at depth 64
  json::Reader ok{deepest, 0};
  EXPECT_TRUE(json::parse_value(ok, 0));
  std::string deep = nested(66);
  json::Reader too_deep{deep, 0};
  EXPECT_FALSE(json::parse_value(too_deep, 0));
  std::string text = "{\"imports\":" + std::string(66, '[') + "}";
  EXPECT_TRUE(map_of(text).imports.empty());
}

TEST(ImportMap, ParsesKeysAddressesAndScopes) {
  auto m = map_of(R"({"imports": {"lib/": "./vendor/lib/", "./lib/": "/x/", "ui": "https://cdn.test/ui.js",
                                  "ui": "/other.js", "n": 1, "o": {}},
                      "scopes": {"/app/": {"ui": "/scoped-ui.js"}, "/bad": 5}})");
  // URL-like keys are resolved as addresses are, so "./lib/" becomes a full URL while "lib/" stays
  // bare. Entries whose address is not a string (n, o) are dropped. The expected order runs from
  // the longest key to the shortest, and the two "ui" entries keep their source order.
  modules::SpecifierMap imports = {{"https://a.test/app/lib/", "https://a.test/x/"},
                                   {"lib/", "https://a.test/app/vendor/lib/"},
                                   {"ui", "https://cdn.test/ui.js"},
                                   {"ui", "https://a.test/other.js"}};
  EXPECT_EQ(m.imports, imports);
  // The scope "/bad" is dropped because its value is not an object.
  ASSERT_EQ(m.scopes.size(), 1u);
  EXPECT_EQ(m.scopes[0].first, "https://a.test/app/");
  // Unusable text gives an empty map, not an error the caller has to handle.
  for (std::string_view empty : {"[]", "\"s\"", "nonsense", "{\"imports\": 3}"}) {
    EXPECT_TRUE(map_of(empty).imports.empty()) << empty;
  }
}

TEST(ImportMap, MergeKeepsTheFirstMapping) {
  auto m = map_of(R"({"imports": {"a": "/1.js", "a": "/2.js"}})");
  modules::ImportMap merged;
  // Parsing keeps both "a" entries; it is the merge, even into an empty map, that reduces them to
  // the first.
  merged.merge(std::move(m));
  merged.merge(map_of(R"({"imports": {"a": "/3.js", "bb": "/b.js"}, "scopes": {"/": {}}})"));
  // "bb" arrives with the second merge yet stands ahead of the shorter "a", and /3.js loses to the
  // mapping already there.
  modules::SpecifierMap want = {{"bb", "https://a.test/b.js"}, {"a", "https://a.test/1.js"}};
  EXPECT_EQ(merged.imports, want);
  EXPECT_EQ(merged.scopes.size(), 1u);
}

TEST(ResolveSpecifier, RelativeAbsoluteBareAndMapped) {
  auto m = map_of(R"({"imports": {"lib/": "/vendor/", "x": "/x.js", "https://a.test/app/y.js": "/z.js"},
                      "scopes": {"/app/sub/": {"x": "/sub-x.js"}}})");
  // The table stores string views, so this string has to outlive it.
  const std::string base = "https://a.test/app/main.js";
  struct Case {
    // Null means that no map applies. With one, a scope counts only when the importing URL lies
    // under it: "x" gives /sub-x.js from /app/sub/m.js but /x.js from /app/main.js.
    const modules::ImportMap* map;
    std::string_view base, specifier, want;
  } cases[] = {
      {nullptr, base, "./b.js", "https://a.test/app/b.js"},
      {nullptr, base, "../c.js", "https://a.test/c.js"},
      {nullptr, base, "https://cdn.test/d.js", "https://cdn.test/d.js"},
      {&m, base, "lib/e.js", "https://a.test/vendor/e.js"},
      {&m, base, "x", "https://a.test/x.js"},
      {&m, "https://a.test/app/sub/m.js", "x", "https://a.test/sub-x.js"},
      {&m, base, "./y.js", "https://a.test/z.js"},  // URL-like keys match the resolved URL
  };
  for (const Case& c : cases) EXPECT_EQ(modules::resolve_specifier(c.map, c.base, c.specifier), c.want) << c.specifier;
  auto bare = modules::resolve_specifier(nullptr, base, "react");
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error(),
            "Failed to resolve module specifier \"react\". Relative references must start with \"/\", \"./\", or "
            "\"../\".");
}

std::vector<std::string> scan(std::string_view source, const modules::ImportMap* map = nullptr) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> list;
  modules::scan_imports(map, "https://a.test/m/main.js", source, seen, list);
  // The prefix is cut by length without being compared, so sources passed here should resolve
  // under /m/.
  for (auto& url : list) url.erase(0, std::string_view("https://a.test/m/").size());
  return list;
}

TEST(ScanImports, FindsImportsExportsAndDynamicImports) {
  using V = std::vector<std::string>;
  struct Case {
    std::string_view source;
    // Order matters in the comparison: in the last row the outer clause's URL is reported before
    // the one inside it.
    V want;
  } cases[] = {
      {"import x from './a.js'; import {b, c as d} from \"./b.js\"", {"a.js", "b.js"}},
      {"import * as n from './a.js'\nimport './side.js'", {"a.js", "side.js"}},
      {"export { a } from './e.js'; export * from './f.js'; export * as g from './g.js'; export const h = 1",
       {"e.js", "f.js", "g.js"}},
      {"import('./dyn.js'); import('./opt.js', {with: {}}); import('./no.js' + x); import.meta.url",
       {"dyn.js", "opt.js"}},
      {"const s = \"import x from './a.js'\"; // import './c.js'\n/* import './d.js' */", {}},
      {"obj.import('./x.js'); obj . import('./y.js')", {}},
      {"a = b / c; import './y.js'", {"y.js"}},
      {"return /import 'z'/; import './after.js'", {"after.js"}},
      {"const t = `${a}`; import './w.js'", {"w.js"}},
      {"const t = `a ${ {b: `c`} } d`; import './w2.js'", {"w2.js"}},
      {"import './a.js'; import './a.js'; import 'bare'", {"a.js"}},
      {"let re = /[/]import 'q'/g; import './r.js'", {"r.js"}},
      {"import x from './bad\nline.js'", {}},
      {"import x from './j.json' with { type: 'json' }", {"j.json"}},
      // Searches for "from" that pass over the same words agree with each other.
      {"import a, import b from './m.js'; export {c, import d} from './n.js'", {"m.js", "n.js"}},
      {"import {a, /x /* import b from './in.js' */} from './out.js'", {"out.js", "in.js"}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.source), c.want) << c.source;
}

TEST(ScanImports, ManyKeywordsBeforeTheEndOfAClauseTakeLinearTime) {
  std::string source;
  for (int i = 0; i < 300000; ++i) source += "import a ";
  source += "from './last.js'";
  // The clock starts after the text is built, so string building does not count towards the limit.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(scan(source), std::vector<std::string>{"last.js"});
  // Searching the rest of the text once per keyword would take minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ScanImports, UsesTheImportMapAndTheSharedSeenSet) {
  // This map has its own base, because ./ui.js must resolve under /m/ for scan to strip the
  // prefix.
  auto m = modules::ImportMap::parse(R"({"imports": {"ui": "./ui.js"}})", *net::Url::parse("https://a.test/m/"));
  EXPECT_EQ(scan("import 'ui'", &m), std::vector<std::string>{"ui.js"});
  // A URL already in the set is not listed again, and a newly found one is added, so one set can
  // serve several scans.
  std::unordered_set<std::string> seen = {"https://a.test/m/a.js"};
  std::vector<std::string> list;
  modules::scan_imports(nullptr, "https://a.test/m/main.js", "import './a.js'; import './b.js'", seen, list);
  EXPECT_EQ(list, std::vector<std::string>{"https://a.test/m/b.js"});
  EXPECT_TRUE(seen.contains("https://a.test/m/b.js"));
}

}  // namespace
