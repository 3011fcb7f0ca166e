// Selector matching against a small fixture document: every combinator and
// supported pseudo-class, :is/:where/:not/:has, nesting and shadow scoping.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "css/pointer_state.h"
#include "css/selector.h"
#include "dom/dom.h"
#include "html/html.h"

namespace css {
namespace {

using dom::Document;
using dom::NodeId;

NodeId add(Document& d, NodeId parent, const char* name, std::vector<dom::Attribute> attrs = {}) {
  NodeId id = d.create_element(name, std::move(attrs));
  d.append_child(parent, id);
  return id;
}

// html > head, body; every element of interest carries an id.
Document fixture() {
  Document d;
  NodeId html = add(d, 0, "html", {{"lang", "en-GB"}});
  add(d, html, "head");
  NodeId body = add(d, html, "body", {{"id", "body"}, {"class", "Main"}});
  NodeId div = add(d, body, "div", {{"id", "d1"}, {"class", "a x"}});
  NodeId p1 = add(d, div, "p", {{"id", "p1"}, {"class", "x"}});
  d.append_text(p1, "text");
  NodeId p2 = add(d, div, "p", {{"id", "p2"}});
  d.append_child(p2, d.create_comment("c"));
  d.append_child(p2, d.create_text(""));
  add(d, div, "span", {{"id", "s1"}, {"class", "x y"}});
  NodeId p3 = add(d, div, "p", {{"id", "p3"}, {"class", "x"}});
  d.append_text(p3, " ");
  NodeId ul = add(d, body, "ul", {{"id", "list"}});
  add(d, ul, "li", {{"id", "l1"}});
  add(d, ul, "li", {{"id", "l2"}, {"class", "x"}});
  d.append_text(ul, "between");
  add(d, ul, "li", {{"id", "l3"}});
  add(d, ul, "li", {{"id", "l4"}, {"class", "x"}});
  add(d, ul, "li", {{"id", "l5"}});
  NodeId form = add(d, body, "form", {{"id", "f"}});
  add(d, form, "input", {{"id", "i1"}, {"type", "CheckBox"}, {"checked", ""}});
  add(d, form, "input", {{"id", "i2"}, {"type", "text"}, {"checked", ""}, {"placeholder", "p"}});
  add(d, form, "input", {{"id", "i3"}, {"placeholder", "q"}, {"value", ""}});
  add(d, form, "input", {{"id", "i4"}, {"disabled", ""}, {"readonly", ""}});
  NodeId sel = add(d, form, "select", {{"id", "sel"}, {"required", ""}});
  add(d, sel, "option", {{"id", "o1"}, {"selected", ""}});
  add(d, form, "textarea", {{"id", "ta"}, {"placeholder", "t"}});
  add(d, body, "a", {{"id", "link"}, {"href", "x"}});
  add(d, body, "a", {{"id", "nolink"}});
  add(d, body, "div", {{"id", "ce"}, {"contenteditable", ""}});
  add(d, body, "div", {{"id", "cf"}, {"contenteditable", "false"}});
  NodeId section = add(d, body, "section", {{"dir", "RTL"}});
  NodeId rtl1 = add(d, section, "div", {{"id", "rtl1"}, {"dir", "auto"}});
  add(d, rtl1, "span", {{"id", "rtl2"}});
  NodeId nolangp = add(d, body, "div", {{"lang", ""}});
  add(d, nolangp, "span", {{"id", "nolang"}});
  add(d, body, "details", {{"id", "det"}, {"open", ""}});
  NodeId has1 = add(d, body, "div", {{"id", "has1"}});
  NodeId has1c = add(d, has1, "div", {{"id", "has1c"}});
  add(d, has1c, "i", {{"class", "z"}});
  add(d, body, "div", {{"id", "attr"}, {"data-v", "en-US"}, {"Title", "Hello World"}, {"data-u", "\xC3\xA9t\xC3\xA9"},
                      {"Id2", "x"}, {"id2", "y"}});
  return d;
}

// The ids of the elements the selector matches, in document order.
std::string matching_ids(const Document& d, std::string_view text) {
  auto list = parse_selector_text(text);
  if (!list) return "<invalid>";
  MatchContext ctx = MatchContext::build(d);
  std::string out;
  for (NodeId n = 0; n < d.nodes.size(); ++n) {
    const dom::ElementData* e = d.element(n);
    if (!e || !e->id || !list_matches(*list, n, ctx)) continue;
    if (!out.empty()) out += ' ';
    out += *e->id;
  }
  return out;
}

TEST(SelectorMatch, FixtureTable) {
  const Document d = fixture();
  struct Case { const char* selector; const char* ids; };
  const Case cases[] = {
      // Types, ids, classes, combinators.
      {"p", "p1 p2 p3"},
      {"#p2", "p2"},
      {".x", "d1 p1 s1 p3 l2 l4"},
      {"div .x", "p1 s1 p3"},
      {"body > .x", "d1"},
      {"div > p.x", "p1 p3"},
      {"p + span", "s1"},
      {"p ~ p", "p2 p3"},
      {"p ~ .y", "s1"},
      {"li + li + li", "l3 l4 l5"},
      {"html p + span", "s1"},
      {"ul li.x ~ li", "l3 l4 l5"},
      {"#d1 p:not(.x)", "p2"},
      // Structural pseudo-classes; text between elements does not count.
      {":root", ""},
      {"li:first-child", "l1"},
      {"li:last-child", "l5"},
      {"option:only-child", "o1"},
      {"p:first-of-type", "p1"},
      {"p:last-of-type", "p3"},
      {"span:only-of-type", "s1 rtl2 nolang"},
      {"p:empty", "p2"},
      {"li:nth-child(2n+1)", "l1 l3 l5"},
      {"li:nth-child(-n+2)", "l1 l2"},
      {"li:nth-last-child(2)", "l4"},
      {"li:nth-child(2n of .x)", "l4"},
      {"li:nth-last-child(1 of .x)", "l4"},
      {"li:nth-child(odd of .x)", "l2"},
      {"p:nth-of-type(2)", "p2"},
      {"p:nth-last-of-type(1)", "p3"},
      // Form and link state read from attributes.
      {":link", "link"},
      {":any-link", "link"},
      {":checked", "i1 o1"},
      {":disabled", "i4"},
      {"input:enabled", "i1 i2 i3"},
      {":required", "sel"},
      {"input:optional", "i1 i2 i3 i4"},
      {"#f :read-write", "i2 i3 ta"},
      {"#f :read-only", "i1 i4 sel o1"},
      {"div:read-write", "ce"},
      {"#cf:read-only, #d1:read-only", "d1 cf"},
      {":placeholder-shown", "i2 i3 ta"},
      {":open", "det"},
      {":fullscreen", ""},
      // Language and direction inherit through ancestors.
      {"p:lang(en)", "p1 p2 p3"},
      {"p:lang(en-gb)", "p1 p2 p3"},
      {"p:lang(fr, EN)", "p1 p2 p3"},
      {"span:lang(en)", "s1 rtl2"},
      {"span:lang('*')", "s1 rtl2 nolang"},
      {"#rtl1:dir(rtl), #rtl2:dir(rtl)", "rtl1 rtl2"},
      {"p:dir(ltr)", "p1 p2 p3"},
      // Attributes.
      {"[data-v|=en]", "attr"},
      {"[data-v|=EN]", ""},
      {"[data-v|=EN i]", "attr"},
      {"[title~=World]", "attr"},
      {"[title~='Hello World']", ""},
      {"[title~='']", ""},
      {"[title^=Hell]", "attr"},
      {"[title$=rld]", "attr"},
      {"[title*='o W']", "attr"},
      {"[title*='O w' i]", "attr"},
      {"[title^='']", ""},
      {"[data-u^='\xC3']", ""},
      {"[data-u$='\xC3\xA9']", "attr"},
      {"[id2=x]", ""},
      {"[id2=y]", "attr"},
      {"[ID2=y]", "attr"},
      {"[TITLE]", "attr"},
      {"[type=checkbox]", "i1"},
      {"[type=checkbox s]", ""},
      // :is/:where/:not/:has.
      {":is(p, li).x", "p1 p3 l2 l4"},
      {":where(#p1, #p2)", "p1 p2"},
      {":is(1px, #p1)", "p1"},
      {":is()", ""},
      {"p:not(#p1, #p3)", "p2"},
      {"div:has(> p)", "d1"},
      {"div:has(.z)", "has1 has1c"},
      {"div:has(> .z)", "has1c"},
      {"div:has(> div > .z)", "has1"},
      {"p:has(+ span)", "p2"},
      {"p:has(+ p)", "p1"},
      {"span:has(~ p)", "s1"},
      {"li:has(~ .x)", "l1 l2 l3"},
      {"li:has(+ .x)", "l1 l3"},
      {"ul:has(li:nth-child(5))", "list"},
      {":has(:is(:has(p)))", ""},
      // State pseudo-classes never match, but under :not() they exclude nothing.
      {"p:visited", ""},
      {"p:not(:visited)", "p1 p2 p3"},
      {"p:is(:visited, .x)", "p1 p3"},
      // Nothing is under the pointer.
      {"p:hover", ""},
      {"p:not(:active)", "p1 p2 p3"},
      // Arguments holding an unsupported pseudo-element never match.
      {"p:where(::-webkit-foo)", ""},
      // A pseudo-element is dropped from a forgiving list and makes any other
      // argument list invalid.
      {"p:is(::marker)", ""},
      {"p:is(#p1, ::marker)", "p1"},
      {"p:not(:is(::marker))", "p1 p2 p3"},
      {"p:not(::marker)", "<invalid>"},
      {"p:has(::marker)", "<invalid>"},
      {"p:not(:has(::marker))", "<invalid>"},
      // Whole selectors that can never match, or target a pseudo-element.
      {"p::before", ""},
      {"p::marker", ""},
      {":defined#p1", "p1"},
      // Quirks off: ids and classes are case-sensitive.
      {"#P1", ""},
      {".main", ""},
      {".Main", "body"},
  };
  for (const Case& c : cases) EXPECT_EQ(matching_ids(d, c.selector), c.ids) << c.selector;
}

// :hover matches the element under the pointer with its ancestors in the
// flat tree (a slotted element's slot, a shadow tree's host) and the
// controls of the labels among them; :active the chain of the pressed
// element. Each set notes the elements that entered or left the chain. In
// quirks mode a compound of nothing but :hover matches links only.
TEST(SelectorMatch, PointerStatesFollowTheChainOfTheElementPointedAt) {
  Document d = html::parse_document(
      "<!doctype html><div id=menu><ul id=list><li id=one><a id=link href=x><b id=b>x</b></a></li>"
      "<li id=two>y</li></ul></div><label id=lab for=field><span id=ls>name</span></label>"
      "<input id=field><label id=wrap><input id=inner type=checkbox></label><div id=host><i id=slotted>s</i></div>");
  NodeId host = *d.get_element_by_id("host");
  NodeId root = std::get<NodeId>(d.attach_shadow(host, false));
  NodeId box = d.create_element("div", {{"id", "box"}});
  d.append_child(root, box);
  d.append_child(box, d.create_element("slot", {}));
  auto id = [&](const char* name) { return *d.get_element_by_id(name); };
  auto hovered = [&] { return matching_ids(d, ":hover"); };
  auto noted = [&] {
    std::vector<NodeId> out;
    for (const dom::ChangeLog::Entry& e : d.changes.entries) {
      if (e.kind == dom::ChangeLog::Kind::Pointer) out.push_back(e.node);
    }
    std::sort(out.begin(), out.end());
    d.changes.clear();
    return out;
  };
  EXPECT_TRUE(set_pointer_state(d, PointerState::Hover, d.node(id("b")).first_child));
  EXPECT_EQ(hovered(), "menu list one link b");
  EXPECT_EQ(noted().size(), 7u);  // with html and body
  EXPECT_EQ(matching_ids(d, "li:hover > a, ul:hover > #two, :not(:hover)#two"), "link two");
  EXPECT_FALSE(set_pointer_state(d, PointerState::Hover, id("b")));
  EXPECT_TRUE(noted().empty());
  // From one item to the next: only the items and what lies in the first change.
  EXPECT_TRUE(set_pointer_state(d, PointerState::Hover, id("two")));
  EXPECT_EQ(noted(), (std::vector<NodeId>{id("one"), id("link"), id("b"), id("two")}));
  EXPECT_EQ(hovered(), "menu list two");
  set_pointer_state(d, PointerState::Hover, id("ls"));
  EXPECT_EQ(hovered(), "lab ls field");
  set_pointer_state(d, PointerState::Hover, id("wrap"));
  EXPECT_EQ(hovered(), "wrap inner");
  set_pointer_state(d, PointerState::Hover, id("slotted"));
  EXPECT_EQ(hovered(), "host slotted box");  // the slot too
  EXPECT_EQ(pointer_chain(d, id("slotted")).size(), 6u);
  set_pointer_state(d, PointerState::Active, id("ls"));
  EXPECT_EQ(matching_ids(d, ":active"), "lab ls field");
  EXPECT_EQ(matching_ids(d, ":hover:active"), "");
  set_pointer_state(d, PointerState::Hover, std::nullopt);
  EXPECT_EQ(hovered(), "");
  EXPECT_EQ(matching_ids(d, "#menu:not(:hover)"), "menu");
  set_pointer_state(d, PointerState::Hover, id("b"));
  d.quirks = true;
  EXPECT_EQ(hovered(), "link");
  EXPECT_EQ(matching_ids(d, "*:hover"), "link");
  EXPECT_EQ(matching_ids(d, "li:hover, :hover.never, :is(:hover)#menu"), "menu one");
}

// :required holds for a required select, textarea or input of a type that
// takes a value from the user (not hidden, range, color or the buttons);
// :optional for the other inputs, selects, textareas and buttons, as in
// Chromium; an output is neither.
TEST(SelectorMatch, RequiredAppliesToControlsThatTakeAValue) {
  Document d;
  NodeId html = add(d, 0, "html");
  NodeId form = add(d, html, "form");
  const char* types[] = {"text", "EMAIL", "checkbox", "file", "hidden", "range", "color", "submit", "image"};
  int n = 0;
  for (const char* type : types) add(d, form, "input", {{"id", "i" + std::to_string(n++)}, {"type", type}, {"required", ""}});
  add(d, form, "input", {{"id", "plain"}, {"required", ""}});
  add(d, form, "input", {{"id", "free"}});
  add(d, form, "textarea", {{"id", "ta"}, {"required", ""}, {"readonly", ""}});
  add(d, form, "select", {{"id", "sel"}});
  add(d, form, "button", {{"id", "btn"}, {"required", ""}});
  add(d, form, "output", {{"id", "out"}, {"required", ""}});
  EXPECT_EQ(matching_ids(d, ":required"), "i0 i1 i2 i3 plain ta");
  EXPECT_EQ(matching_ids(d, ":optional"), "i4 i5 i6 i7 i8 free sel btn");
}

// The disabled state of each control and group as another engine answers
// it for the same markup: a disabled fieldset disables what it holds but
// its first legend child (unless an outer one holds that too); an option
// takes its optgroup's and its select's state, an optgroup its select's;
// the elements the state does not apply to are neither; a control's
// disabled state makes it read-only. Each id's letters: D :disabled, E
// :enabled, R :read-only, W :read-write.
TEST(SelectorMatch, DisabledFieldsetsSelectsAndGroups) {
  const Document d = html::parse_document(
      "<!doctype html><fieldset id=f1 disabled><legend id=lg1><input id=a></legend>"
      "<legend id=lg2><input id=b></legend><input id=c>"
      "<fieldset id=f2><legend><input id=d></legend><input id=e></fieldset>"
      "<select id=s><optgroup id=og disabled><option id=o1>x</option></optgroup><option id=o2>y</option></select>"
      "<textarea id=t></textarea><button id=btn>b</button><input id=ro type=text><output id=out></output>"
      "<div><input id=deep></div></fieldset>"
      "<fieldset id=f3><legend><fieldset id=f4 disabled><legend><input id=g></legend><input id=h></fieldset>"
      "</legend></fieldset>"
      "<fieldset disabled id=f5><div><legend><input id=i></legend></div></fieldset>"
      "<fieldset disabled id=f6><input id=j><legend><input id=k></legend></fieldset>"
      "<select id=s2><optgroup disabled><option id=o3>x</option></optgroup></select>"
      "<select id=s4 disabled><option id=o4>x</option><optgroup id=og4><option id=o5>y</option></optgroup></select>"
      "<datalist id=dl><option id=o6>z</option></datalist>"
      "<fieldset disabled><datalist><option id=o7>z</option></datalist><optgroup id=og7><option id=o8></option>"
      "</optgroup><option id=o9></option><div id=dv></div><a id=lnk href=x>l</a><input id=hid type=hidden>"
      "<input id=cb type=checkbox><div contenteditable id=ce>x</div><input id=ro2 readonly></fieldset>");
  const char* expected =
      "f1:DR lg1:R a:EW lg2:R b:DR c:DR f2:DR d:DR e:DR s:DR og:DR o1:DR o2:DR t:DR btn:DR ro:DR out:R deep:DR "
      "f3:ER f4:DR g:EW h:DR f5:DR i:DR f6:DR j:DR k:EW s2:ER o3:DR s4:DR o4:DR og4:DR o5:DR dl:R o6:ER "
      "o7:ER og7:ER o8:ER o9:ER dv:R lnk:R hid:DR cb:DR ce:W ro2:DR";
  const char* pseudo[] = {":disabled", ":enabled", ":read-only", ":read-write"};
  auto lists = std::vector<SelectorList>();
  for (const char* p : pseudo) lists.push_back(*parse_selector_text(p));
  MatchContext ctx = MatchContext::build(d);
  std::string got;
  for (NodeId n = 0; n < d.nodes.size(); ++n) {
    const dom::ElementData* e = d.element(n);
    if (!e || !e->id) continue;
    got += (got.empty() ? "" : " ") + *e->id + ":";
    for (size_t i = 0; i < lists.size(); ++i) {
      if (list_matches(lists[i], n, ctx)) got += "DERW"[i];
    }
  }
  EXPECT_EQ(got, expected);
}

// The edge pseudo-classes look past text and comments beside an element,
// and answer for the tree as it is now when one context serves across
// changes (as the DOM's selector methods keep one).
TEST(SelectorMatch, EdgeChildrenSkipTextAndFollowChanges) {
  Document d;
  NodeId html = add(d, 0, "html");
  NodeId ul = add(d, html, "ul");
  d.append_text(ul, "before");
  d.append_child(ul, d.create_comment("c"));
  NodeId a = add(d, ul, "li");
  d.append_child(ul, d.create_comment("c"));
  NodeId b = add(d, ul, "li");
  d.append_text(ul, "after");
  NodeId lone = add(d, b, "b");
  d.append_text(b, "tail");
  MatchContext ctx = MatchContext::lazy(d);
  auto m = [&](const char* sel, NodeId n) { return list_matches(*parse_selector_text(sel), n, ctx); };
  struct Case { const char* selector; bool a, b, lone; };
  const Case before[] = {
      {":first-child", true, false, true},
      {":last-child", false, true, true},
      {":only-child", false, false, true},
      {":nth-child(2)", false, true, false},
      {":nth-last-child(1)", false, true, true},
  };
  for (const Case& c : before) {
    EXPECT_EQ(m(c.selector, a), c.a) << c.selector;
    EXPECT_EQ(m(c.selector, b), c.b) << c.selector;
    EXPECT_EQ(m(c.selector, lone), c.lone) << c.selector;
  }
  // A new last item and a sibling for the lone child.
  add(d, ul, "li");
  NodeId first = d.create_element("i", {});
  d.insert_before(b, first, lone);
  const Case after[] = {
      {":first-child", true, false, false},
      {":last-child", false, false, true},
      {":only-child", false, false, false},
      {":nth-child(2)", false, true, true},
      {":nth-last-child(1)", false, false, true},
  };
  for (const Case& c : after) {
    EXPECT_EQ(m(c.selector, a), c.a) << c.selector << " after";
    EXPECT_EQ(m(c.selector, b), c.b) << c.selector << " after";
    EXPECT_EQ(m(c.selector, lone), c.lone) << c.selector << " after";
  }
}

// The positions of the type pseudo-classes among siblings of mixed names
// with text and comments between them, against a count in the test, in a
// context built for the whole document and in one that serves on across
// changes to the children.
TEST(SelectorMatch, NthOfTypeCountsSameNameSiblings) {
  static constexpr const char* kNames[] = {"p", "i", "b", "x-a"};
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    Document d;
    NodeId html = add(d, 0, "html");
    NodeId parent = add(d, html, "div");
    auto fill = [&](size_t n) {
      for (size_t k = 0; k < n; ++k) {
        if (rng() % 5 == 0) d.append_text(parent, "t");
        if (rng() % 7 == 0) d.append_child(parent, d.create_comment("c"));
        add(d, parent, kNames[rng() % 4]);
      }
    };
    fill(1 + rng() % 40);
    MatchContext kept = MatchContext::lazy(d);
    for (int round = 0; round < 2; ++round) {
      std::vector<NodeId> kids;
      for (auto c = d.nodes[parent].first_child; c; c = d.nodes[*c].next_sibling)
        if (d.element(*c)) kids.push_back(*c);
      int a = int(rng() % 5) - 2, b = int(rng() % 7) - 1;
      std::string formula = std::to_string(a) + "n+" + std::to_string(b);
      for (bool last : {false, true}) {
        std::string text = std::string(last ? ":nth-last-of-type(" : ":nth-of-type(") + formula + ")";
        auto list = parse_selector_text(text);
        ASSERT_TRUE(list) << text;
        MatchContext built = MatchContext::build(d);
        for (size_t k = 0; k < kids.size(); ++k) {
          int64_t p = 0;
          for (size_t j = 0; j < kids.size(); ++j) {
            bool counted = last ? j >= k : j <= k;
            if (counted && d.element(kids[j])->name == d.element(kids[k])->name) ++p;
          }
          bool want = a == 0 ? p == b : (p - b) % a == 0 && (p - b) / a >= 0;
          std::string what = text + " seed " + std::to_string(seed) + " child " + std::to_string(k);
          EXPECT_EQ(list_matches(*list, kids[k], built), want) << what;
          EXPECT_EQ(list_matches(*list, kids[k], kept), want) << what << " (kept context)";
        }
      }
      // New children before and after the old ones.
      NodeId front = d.create_element(kNames[rng() % 4], {});
      d.insert_before(parent, front, d.nodes[parent].first_child);
      fill(1 + rng() % 10);
    }
  }
}

// The edge type pseudo-classes among siblings of many names, some in long
// runs of names of their own, against a look at every sibling.
TEST(SelectorMatch, EdgeOfTypeAmongManyNames) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    Document d;
    NodeId html = add(d, 0, "html");
    NodeId parent = add(d, html, "div");
    std::vector<std::string> names;
    size_t n = 50 + rng() % 300;
    for (size_t k = 0; k < n; ++k) {
      names.push_back(rng() % 4 == 0 ? "p" : "x-" + std::to_string(rng() % (20 + seed * 40)));
      if (rng() % 6 == 0) d.append_text(parent, "t");
      add(d, parent, names.back().c_str());
    }
    std::vector<NodeId> kids;
    for (auto c = d.nodes[parent].first_child; c; c = d.nodes[*c].next_sibling)
      if (d.element(*c)) kids.push_back(*c);
    MatchContext ctx = MatchContext::build(d);
    auto first = parse_selector_text(":first-of-type"), last = parse_selector_text(":last-of-type"),
         only = parse_selector_text(":only-of-type");
    for (size_t k = 0; k < n; ++k) {
      bool before = std::find(names.begin(), names.begin() + long(k), names[k]) != names.begin() + long(k);
      bool after = std::find(names.begin() + long(k) + 1, names.end(), names[k]) != names.end();
      std::string what = "seed " + std::to_string(seed) + " child " + std::to_string(k);
      EXPECT_EQ(list_matches(*first, kids[k], ctx), !before) << what;
      EXPECT_EQ(list_matches(*last, kids[k], ctx), !after) << what;
      EXPECT_EQ(list_matches(*only, kids[k], ctx), !before && !after) << what;
    }
  }
}

// Many siblings of one name: each position is found once for the parent,
// not by counting the siblings before each one.
TEST(SelectorMatch, NthOfTypeAmongManySiblings) {
  constexpr size_t kCount = 300000;
  Document d;
  NodeId html = add(d, 0, "html");
  NodeId parent = add(d, html, "div");
  for (size_t k = 0; k < kCount; ++k) add(d, parent, k % 3 == 0 ? "i" : "p");
  auto list = parse_selector_text("p:nth-of-type(1000n+7), i:nth-last-of-type(1000n+1)");
  ASSERT_TRUE(list);
  MatchContext ctx = MatchContext::build(d);
  size_t matched = 0, position = 0, p_seen = 0, i_seen = 0;
  size_t i_total = (kCount + 2) / 3;
  for (auto c = d.nodes[parent].first_child; c; c = d.nodes[*c].next_sibling, ++position) {
    bool is_i = position % 3 == 0;
    size_t at = is_i ? ++i_seen : ++p_seen;
    bool want = is_i ? (i_total - at + 1) % 1000 == 1 : at % 1000 == 7;
    bool got = list_matches(*list, *c, ctx);
    if (got != want) ADD_FAILURE() << "position " << position;
    matched += got;
  }
  EXPECT_EQ(matched, 200 + 100);
  // Siblings each of a name of its own: each is the first and last of its
  // type, which no nearby sibling tells.
  NodeId names = add(d, html, "section");
  for (size_t k = 0; k < kCount; ++k) add(d, names, ("x-" + std::to_string(k)).c_str());
  auto edges = parse_selector_text(":first-of-type:last-of-type");
  ASSERT_TRUE(edges);
  MatchContext again = MatchContext::build(d);
  size_t edge_count = 0;
  for (auto c = d.nodes[names].first_child; c; c = d.nodes[*c].next_sibling) edge_count += list_matches(*edges, *c, again);
  EXPECT_EQ(edge_count, kCount);
}

TEST(SelectorMatch, RootAndQuirks) {
  Document d = fixture();
  MatchContext ctx = MatchContext::build(d);
  NodeId html = *d.document_element();
  auto root = parse_selector_text(":root:first-child");
  EXPECT_TRUE(list_matches(*root, html, ctx));
  d.quirks = true;
  EXPECT_EQ(matching_ids(d, "#P1"), "p1");
  EXPECT_EQ(matching_ids(d, ".main"), "body");
  // Attribute values follow only the selector's case flag.
  EXPECT_EQ(matching_ids(d, "[title=hello\\ world]"), "");
}

TEST(SelectorMatch, ScopeIsTheGivenElementOrTheRoot) {
  Document d = fixture();
  MatchContext ctx = MatchContext::build(d);
  NodeId html = *d.document_element();
  NodeId div = *d.get_element_by_id("d1");
  auto scope = parse_selector_text(":scope > p");
  auto alone = parse_selector_text(":scope");
  EXPECT_TRUE(list_matches(*alone, html, ctx));
  EXPECT_FALSE(list_matches(*scope, *d.get_element_by_id("p1"), ctx));
  ctx.scope_element = div;
  EXPECT_TRUE(list_matches(*scope, *d.get_element_by_id("p1"), ctx));
  EXPECT_FALSE(list_matches(*alone, html, ctx));
  // The document element of a document held by a "#document" element is a root too.
  NodeId holder = d.create_element("#document", {});
  NodeId inner = add(d, holder, "html");
  ctx = MatchContext::build(d);
  EXPECT_TRUE(list_matches(*parse_selector_text(":root"), inner, ctx));
}

TEST(SelectorMatch, BacktrackingOverAncestors) {
  // a + b c: when the nearest b's previous sibling is not a, another b
  // further out is tried.
  Document d;
  NodeId html = add(d, 0, "html");
  add(d, html, "a");
  NodeId b_out = add(d, html, "b");
  add(d, b_out, "x");
  NodeId b_in = add(d, b_out, "b");
  NodeId c = add(d, b_in, "c", {{"id", "c"}});
  MatchContext ctx = MatchContext::build(d);
  EXPECT_TRUE((*parse_selector_text("a + b c"))[0]->matches(c, ctx));
  EXPECT_FALSE((*parse_selector_text("a + b > c"))[0]->matches(c, ctx));
  EXPECT_TRUE((*parse_selector_text("a ~ b > b > c"))[0]->matches(c, ctx));
}

TEST(SelectorMatch, NestedSelectorsMatchLikeTheirExpansion) {
  Document d = fixture();
  MatchContext ctx = MatchContext::build(d);
  auto parents = parse_selector_text("#d1, ul");
  ComponentValues v = parse_component_values("> .x");
  auto nested = parse_selector_list(v, &*parents);
  ASSERT_TRUE(nested);
  std::string ids;
  for (NodeId n = 0; n < d.nodes.size(); ++n)
    if (d.element(n) && d.element(n)->id && list_matches(*nested, n, ctx)) ids += *d.element(n)->id + " ";
  EXPECT_EQ(ids, "p1 s1 p3 l2 l4 ");
}

TEST(SelectorMatch, ShadowScope) {
  Document d;
  NodeId html = add(d, 0, "html");
  NodeId host = add(d, html, "x-host", {{"class", "h"}});
  NodeId light = add(d, host, "span", {{"class", "l"}});
  NodeId shadow = std::get<NodeId>(d.attach_shadow(host, false));
  NodeId wrap = add(d, shadow, "div", {{"class", "w"}});
  NodeId slot = add(d, wrap, "slot");
  NodeId inner = add(d, wrap, "p");
  MatchContext ctx = MatchContext::build(d);
  ShadowScope scope;
  scope.host = host;
  scope.shadow_root = shadow;
  scope.tree_key = 7;
  scope.slot_assignments[light] = {{slot, 7}};

  auto m = [&](const char* sel, NodeId n, const ShadowScope* s) {
    return (*parse_selector_text(sel))[0]->matches(n, ctx, s);
  };
  EXPECT_TRUE(m(":host", host, &scope));
  EXPECT_TRUE(m(":host(.h)", host, &scope));
  EXPECT_FALSE(m(":host(.other)", host, &scope));
  EXPECT_FALSE(m(":host", host, nullptr));
  EXPECT_TRUE(m(":host-context(html)", host, &scope));
  EXPECT_TRUE(m(":host p", inner, &scope));
  EXPECT_TRUE(m(".w > p", inner, &scope));
  EXPECT_FALSE(m("html p", inner, &scope));  // matching never leaves the host
  EXPECT_TRUE(m("::slotted(.l)", light, &scope));
  EXPECT_TRUE(m(".w ::slotted(span)", light, &scope));
  EXPECT_FALSE(m("::slotted(.l)", light, nullptr));
  scope.tree_key = 8;
  EXPECT_FALSE(m("::slotted(.l)", light, &scope));
}

}  // namespace
}  // namespace css
