// The form-state pseudo-classes in a page realm: what :valid, :invalid,
// :in-range, :default, :indeterminate and the rest match of controls, forms
// and fieldsets, and how a script's changes move them.
#include <gtest/gtest.h>

#include "js/control_check.h"
#include "js/fake_host.h"

using js_test::Page;

namespace {

// The pseudo-classes each case reads, in this order, as 0 and 1.
constexpr const char* kStates =
    "[':valid', ':invalid', ':in-range', ':out-of-range', ':default', ':indeterminate', ':user-invalid']";

std::string states_of(Page& p, const std::string& id) {
  return p.eval(std::string(kStates) + ".map(s => document.getElementById('" + id +
                "').matches(s) ? 1 : 0).join('')");
}

TEST(FormStates, ControlsFormsAndFieldsetsAsBuilt) {
  Page p("<!doctype html><body><form id=f><fieldset id=s>"
         "<input id=req required><input id=full required value=x><input id=num type=number min=2 max=5 value=7>"
         "<input id=inr type=number min=2 value=3><input id=step type=number value=2.5>"
         "<input id=mail type=email value=a@b><input id=bad type=email value=ab>"
         "<input id=pat pattern='\\d+' value=12><input id=unpat pattern='\\d+' value=1a><input id=broken pattern='(' value=x>"
         "<input id=uni pattern='\\p{L}+' value='é'>"
         "<input id=ro required readonly><input id=hid type=hidden required>"
         "<input id=box type=checkbox checked><input id=r1 type=radio name=g required><input id=r2 type=radio name=g>"
         "<input id=date type=date min=2020-01-01 value=2019-05-05><input id=range type=range>"
         "<button id=sub></button><button id=sub2></button><select id=sel required><option value=''>none</option></select>"
         "</fieldset><fieldset id=off disabled><input id=dis required></fieldset></form>"
         "<form id=ok><input id=lone></form><progress id=prog></progress>");
  struct Case {
    const char* id;
    const char* want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"req", "0100000"},   {"full", "1000000"},  {"num", "0101000"},  {"inr", "1010000"},
           {"step", "1000000"},  {"mail", "1000000"},  {"bad", "0100000"},  {"pat", "1000000"},
           {"unpat", "0100000"}, {"broken", "1000000"}, {"uni", "1000000"}, {"ro", "0000000"},
           {"hid", "0000000"},   {"box", "1000100"},   {"r1", "0100010"},   {"r2", "0100010"},
           {"date", "0101000"},  {"range", "1010000"}, {"sub", "1000100"},  {"sub2", "1000000"},
           {"sel", "0100000"},   {"dis", "0000000"},   {"s", "0100000"},    {"off", "1000000"},
           {"f", "0100000"},     {"ok", "1000000"},    {"prog", "0000010"},
       }) {
    EXPECT_EQ(states_of(p, c.id), c.want) << c.id;
  }
}

TEST(FormStates, ScriptChangesMoveTheMatches) {
  Page p("<!doctype html><body><form id=f><input id=t required>"
         "<input id=r1 type=radio name=g required><input id=r2 type=radio name=g><input id=c type=checkbox></form>");
  struct Case {
    const char* script;
    const char* id;
    const char* want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"t.value = 'x'", "t", "1000000"},
           {"t.setCustomValidity('no')", "t", "0100000"},
           {"t.setCustomValidity('')", "t", "1000000"},
           {"t.setAttribute('pattern', '\\\\d')", "t", "0100000"},
           {"t.value = '5'", "t", "1000000"},
           {"t.type = 'number'; t.min = 7", "t", "0101000"},
           {"r2.checked = true", "r1", "1000000"},
           {"r2.checked = true", "f", "0100000"},
           {"r1.required = false; r2.checked = false", "r1", "1000010"},
           {"c.indeterminate = true", "c", "1000010"},
           {"c.indeterminate = false; c.checked = true", "c", "1000000"},
           {"t.type = 'text'; t.removeAttribute('pattern'); t.value = 'z'", "f", "1000000"},
           {"f.reset()", "t", "0100000"},
       }) {
    p.run(c.script);
    EXPECT_EQ(states_of(p, c.id), c.want) << c.script;
  }
}

TEST(FormStates, PatternsMatchTheWholeValue) {
  struct Case {
    const char* pattern;
    const char* value;
    std::optional<bool> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a|b", "ab", false},       {"a|b", "b", true},          {"[a-z]+", "abc", true},
           {"\\d{2}", "123", false},   {"(", "x", std::nullopt},    {"a)(b", "a)(b", std::nullopt},
           {"\\p{L}+", "éa", true},    {".", "😀", true},           {"[\\p{L}--a]", "a", false},
       }) {
    EXPECT_EQ(js::pattern_matches(c.pattern, c.value), c.want) << c.pattern << " " << c.value;
  }
}

}  // namespace
