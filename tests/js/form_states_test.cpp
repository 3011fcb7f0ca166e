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

// Answers one digit per selector of kStates, in that order, so a case can state a control's whole
// condition as seven characters. A number field with value 7 and max 5 gives 0101000: the second
// digit is :invalid and the fourth :out-of-range. The id must exist in the page, since matches is
// called on the lookup's result directly.
std::string states_of(Page& p, const std::string& id) {
  return p.eval(std::string(kStates) + ".map(s => document.getElementById('" + id +
                "').matches(s) ? 1 : 0).join('')");
}

TEST(FormStates, ControlsFormsAndFieldsetsAsBuilt) {
  // A control barred from validation matches neither :valid nor :invalid, so ro, hid and dis read
  // all zeros, and the fieldset off is valid because its one control is barred. The pattern '('
  // does not compile and is ignored. The field step is valid at 2.5 because its value attribute is
  // also its step base. r2 is invalid without being required itself, since r1's requirement holds
  // for the group.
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
  // :default marks the checked box and only the first of the two submit buttons. :indeterminate
  // covers a radio group with nothing checked and a progress bar without a value. The last digit
  // is 0 throughout, as no user has edited anything.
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
  // These are steps, not separate cases: each script runs on what the earlier ones left, so order
  // matters. The value 5 satisfies the pattern, then falls below the new minimum of 7, and that is
  // why the form is still invalid after r2 is checked. Checking c by script does not make it
  // :default, which follows the attribute. The reset empties t, which is required, so it ends
  // invalid.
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

// The validity record, willValidate, checkValidity and the form's check
// answer from the same check as :invalid: ranges, steps, groups of radio
// buttons, barred controls whose record still names what they fail.
TEST(FormStates, TheValidityRecordAgreesWithTheSelectors) {
  // Ids hint at the rule each control meets. odd has no minimum or default value, so its steps
  // count from 0 and 3 misses; based counts from 1, so 4 misses and 5 fits. A time range whose
  // minimum is later than its maximum wraps over midnight: 23:00 lies inside it, while 12:00 is
  // both under and over. week steps by 7 days from 1 January, so the 8th would fit and the 9th
  // does not.
  Page p("<!doctype html><body><form id=f>"
         "<input id=low type=number min=5><input id=high type=number max=5>"
         "<input id=odd type=number step=2><input id=based type=number min=1 step=2>"
         "<input id=even type=number min=1 step=2><input id=any type=number step=any>"
         "<input id=night type=time min=22:00 max=02:00><input id=late type=time min=22:00 max=02:00>"
         "<input id=day type=date max=2020-01-01><input id=week type=date step=7 min=2020-01-01>"
         "<input id=r1 type=radio name=g required><input id=r2 type=radio name=g><input id=r3 type=radio name=g disabled>"
         "<input id=off type=number disabled><input id=base type=number step=2 value=3><output id=out></output>"
         "<input id=t required maxlength=2></form>");
  // The default value is the step base where no minimum is.
  p.run("const set = (id, v) => { document.getElementById(id).value = v; };"
        "set('low', 3); set('high', 7); set('odd', 3); set('based', 4); set('even', 5); set('any', 2.5);"
        "set('night', '12:00'); set('late', '23:00'); set('day', '2020-02-02'); set('week', '2020-01-09');"
        "set('off', 2.5); set('base', 5); document.getElementById('out').setCustomValidity('no');");
  // valueMissing typeMismatch patternMismatch tooLong tooShort rangeUnderflow
  // rangeOverflow stepMismatch badInput customError valid, then willValidate,
  // checkValidity and :invalid.
  const std::string read =
      "(id => { const el = document.getElementById(id), v = el.validity;"
      " return ['valueMissing', 'typeMismatch', 'patternMismatch', 'tooLong', 'tooShort', 'rangeUnderflow',"
      " 'rangeOverflow', 'stepMismatch', 'badInput', 'customError', 'valid'].map(k => +v[k]).join('') +"
      " ' ' + +el.willValidate + +el.checkValidity() + +el.matches(':invalid'); })";
  struct Case {
    const char* id;
    const char* want;
  };
  // The first eleven digits are the validity flags and the last three are willValidate,
  // checkValidity and :invalid. An ordinary failure ends in 101. A barred control such as off ends
  // in 010: its record still reports the step mismatch, but the check passes and the selector does
  // not match.
  for (const Case& c : std::initializer_list<Case>{
           {"low", "00000100000 101"},  {"high", "00000010000 101"}, {"odd", "00000001000 101"},
           {"based", "00000001000 101"}, {"even", "00000000001 110"}, {"any", "00000000001 110"},
           {"night", "00000110000 101"}, {"late", "00000000001 110"}, {"day", "00000010000 101"},
           {"week", "00000001000 101"},  {"base", "00000000001 110"},
           {"r1", "10000000000 101"},   {"r2", "10000000000 101"},  {"r3", "10000000000 010"},
           {"off", "00000001000 010"},  {"out", "00000000010 010"}, {"t", "10000000000 101"},
       }) {
    // Each read calls checkValidity, which fires "invalid" at a failing control. The listener
    // below is therefore added only after this loop, so that seen holds just the events of the
    // form's own check.
    EXPECT_EQ(p.eval(read + "('" + c.id + "')"), c.want) << c.id;
  }
  // The form's check fires "invalid" at each invalid control, in order.
  EXPECT_EQ(p.eval("var seen = []; f.addEventListener('invalid', e => seen.push(e.target.id), true);"
                   "f.checkValidity() + ' ' + seen.join()"),
            "false low,high,odd,based,night,day,week,r1,r2,t");
  // Checking a button of the group meets the group's requirement for all.
  EXPECT_EQ(p.eval("r2.checked = true; ['r1', 'r2', 'r3'].map(id => " + read + "(id)).join()"),
            "00000000001 110,00000000001 110,00000000001 010");
}

TEST(FormStates, PatternsMatchTheWholeValue) {
  struct Case {
    const char* pattern;
    const char* value;
    // Empty when the pattern does not compile, which is a different answer from a value that fails
    // to match.
    std::optional<bool> want;
  };
  // The pattern a|b must not match "ab", so the alternatives have to be grouped before they are
  // tied to both ends. The pattern a)(b would become valid once put inside a group, so it must be
  // compiled on its own first. A dot has to take the emoji as one character, and the subtraction
  // in the last row has to compile and leave out the letter a.
  for (const Case& c : std::initializer_list<Case>{
           {"a|b", "ab", false},       {"a|b", "b", true},          {"[a-z]+", "abc", true},
           {"\\d{2}", "123", false},   {"(", "x", std::nullopt},    {"a)(b", "a)(b", std::nullopt},
           {"\\p{L}+", "éa", true},    {".", "😀", true},           {"[\\p{L}--a]", "a", false},
       }) {
    EXPECT_EQ(js::pattern_matches(c.pattern, c.value), c.want) << c.pattern << " " << c.value;
  }
}

}  // namespace
