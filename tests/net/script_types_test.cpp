// Which declared types let an answer run as a script or apply as a sheet,
// and the console texts of the refusals.
#include "net/script_types.h"

#include <gtest/gtest.h>

namespace {

using net::DeclaredType;
using net::ScriptUse;

TEST(DeclaredType, NosniffIsTheFirstTokenInAnyCase) {
  struct Case {
    const char* value;
    bool nosniff;
  } cases[] = {{"nosniff", true}, {" NoSniff ", true}, {"nosniff, other", true}, {"other, nosniff", false},
               {"nosniffx", false}, {"", false}};
  for (const Case& c : cases) {
    net::Headers h = {{"Content-Type", "Text/Plain; charset=utf-8"}, {"x-content-type-options", c.value}};
    DeclaredType t = DeclaredType::of(h);
    EXPECT_EQ(t.nosniff, c.nosniff) << c.value;
    EXPECT_EQ(t.essence, "text/plain");
  }
  EXPECT_FALSE(DeclaredType::of({}).nosniff);
}

TEST(ScriptTypeRefusal, ByUseTypeAndNosniff) {
  struct Case {
    const char* essence;
    bool nosniff;
    ScriptUse use;
    bool refused;
  } cases[] = {
      {"text/javascript", true, ScriptUse::Classic, false}, {"text/jscript", true, ScriptUse::Module, false},
      {"text/plain", false, ScriptUse::Classic, false},     {"", false, ScriptUse::Classic, false},
      {"image/svg+xml", false, ScriptUse::Classic, true},   {"audio/ogg", false, ScriptUse::Classic, true},
      {"text/csv", false, ScriptUse::Classic, true},        {"application/json", true, ScriptUse::Classic, true},
      {"", false, ScriptUse::Module, true},                 {"text/plain", false, ScriptUse::ModuleWorker, true},
      {"", false, ScriptUse::Imported, true},               {"text/javascript1.5", false, ScriptUse::Imported, false},
  };
  for (const Case& c : cases) {
    auto why = net::script_type_refusal({c.essence, c.nosniff}, c.use, "http://a.test/s.js");
    EXPECT_EQ(why.has_value(), c.refused) << c.essence << " " << c.nosniff << " " << int(c.use);
  }
  EXPECT_EQ(net::script_type_refusal({"image/png", false}, ScriptUse::Classic, "http://a.test/s.js"),
            "Refused to execute script from 'http://a.test/s.js' because its MIME type ('image/png') is not "
            "executable.");
  EXPECT_EQ(net::script_type_refusal({"text/html", true}, ScriptUse::Classic, "http://a.test/s.js"),
            "Refused to execute script from 'http://a.test/s.js' because its MIME type ('text/html') is not "
            "executable, and strict MIME type checking is enabled.");
  EXPECT_EQ(net::script_type_refusal({"text/plain", false}, ScriptUse::Module, "http://a.test/m.js"),
            "Failed to load module script: Expected a JavaScript module script but the server responded with a "
            "MIME type of \"text/plain\". Strict MIME type checking is enforced for module scripts.");
}

TEST(SheetAndJsonTypeRefusal, OnlyTheirOwnTypes) {
  EXPECT_FALSE(net::sheet_type_refusal({"text/plain", false}, "u"));
  EXPECT_FALSE(net::sheet_type_refusal({"text/css", true}, "u"));
  EXPECT_TRUE(net::sheet_type_refusal({"text/plain", true}, "u"));
  EXPECT_TRUE(net::sheet_type_refusal({"", true}, "u"));
  for (const char* ok : {"application/json", "text/json", "application/ld+json"})
    EXPECT_FALSE(net::json_module_type_refusal({ok, false})) << ok;
  for (const char* bad : {"text/javascript", "text/plain", "", "application/jsonx"})
    EXPECT_TRUE(net::json_module_type_refusal({bad, false})) << bad;
}

}  // namespace
