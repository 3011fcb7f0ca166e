#include <gtest/gtest.h>

#include "cascade_fixture.h"
#include "css/builtin/sheet_fields.h"

using namespace cascade_test;

namespace {

size_t style_rule_count(const css::Stylesheet& sheet) {
  size_t n = 0;
  for (const auto& r : sheet.rules) n += std::holds_alternative<css::StyleRule>(r.v);
  return n;
}

TEST(BuiltinSheets, RuleCounts) {
  EXPECT_EQ(style_rule_count(*css::ua_stylesheet()), 97u);
  EXPECT_EQ(css::ua_stylesheet()->rules.size(), 97u);
  EXPECT_EQ(style_rule_count(*css::quirks_stylesheet()), 4u);
  EXPECT_EQ(css::quirks_stylesheet()->rules.size(), 4u);
  EXPECT_EQ(css::ua_stylesheet(), css::ua_stylesheet());  // parsed once, shared
  for (const auto& r : css::ua_stylesheet()->rules) {
    for (const auto& d : *std::get<css::StyleRule>(r.v).declarations) EXPECT_FALSE(d.important);
  }
}

// One document holding an element for every rule of both sheets.
constexpr const char* kEveryRule = R"(<html><head><title>t</title></head><body>
<div hidden>x</div><dialog>d</dialog><dialog open>o</dialog><dialog open id=modal>m</dialog>
<div popover>p</div><dialog popover id=shown>s</dialog>
<bdo>b</bdo><pre dir=auto>a</pre><p dir=rtl>r</p><p dir=ltr>l</p>
<details><summary>s</summary><p>hidden content</p></details><details open><summary>o</summary></details><slot></slot>
<ruby>r<rt>t</rt></ruby><ul><li>l<ul><li>m<ul><li>n</li></ul></li></ul></li></ul>
<ol><li><menu><li>x</li></menu></li></ol>
<h1>1</h1><h2>2</h2><h3>3</h3><h4>4</h4><h5>5</h5><h6>6</h6><p>p</p><blockquote>b</blockquote>
<dl><dd>dd</dd></dl><address>a</address><center>c</center><hr><fieldset><legend>l</legend></fieldset>
<pre>p</pre><code>c</code><textarea>t</textarea><textarea disabled>t</textarea><em>e</em><b>b</b><u>u</u><s>s</s>
<abbr title=t>a</abbr><small>s</small><big>b</big><sub>s</sub><sup>s</sup><mark>m</mark><nobr>n</nobr>
<q>q</q><a href="http://example.com/">a</a>
<table><caption>c</caption><colgroup><col></colgroup><thead><tr><th>h</th></tr></thead>
<tbody><tr><td>d</td></tr></tbody><tfoot><tr><td>f</td></tr></tfoot></table>
<form></form><img align=left><img align=right><video></video><iframe></iframe><select></select><select multiple><optgroup><option>o</optgroup></select><select size=1></select><button>b</button>
<input><input type=hidden><input type=button><input type=checkbox><input type=radio><input type=image><input type=color>
<input type=range><input type=file><input type=week><audio></audio><math display=block><semantics><mi>x</mi><annotation>x</annotation></semantics></math>
<progress></progress><br clear=left><br clear=RIGHT><br clear=all></body></html>)";

TEST(BuiltinSheets, EveryRuleIsReachable) {
  dom::Document doc = html::parse_document(kEveryRule);
  // A row directly inside a table can only come from the DOM, not the parser.
  dom::NodeId table = *doc.first_element_named("table");
  dom::NodeId row = doc.create_element("tr", {});
  doc.append_child(table, row);
  doc.quirks = true;
  // The focus ring's rule needs an element that shows its focus.
  doc.focused_element = doc.first_element_named("button");
  doc.focus_visible = true;
  // The top layer's rules need a modal dialog and a dialog shown as a popover.
  doc.top_layer = {{*doc.get_element_by_id("modal"), true}, {*doc.get_element_by_id("shown"), false}};
  css::MatchContext ctx = css::MatchContext::build(doc);
  auto reached = [&](const css::StyleRule& rule) {
    for (dom::NodeId n = 0; n < doc.nodes.size(); ++n) {
      if (!doc.element(n)) continue;
      for (const auto& sel : rule.selectors) {
        if (!sel->never_matches && sel->matches(n, ctx)) return true;
      }
    }
    return false;
  };
  const auto& rules = css::ua_stylesheet()->rules;
  for (size_t i = 0; i < rules.size(); ++i) {
    // Rule 61 is a:visited, which never matches (see Cascade.VisitedNeverMatches).
    if (i == 60) continue;
    EXPECT_TRUE(reached(std::get<css::StyleRule>(rules[i].v))) << "default rule " << i + 1;
  }
  for (const auto& r : css::quirks_stylesheet()->rules) EXPECT_TRUE(reached(std::get<css::StyleRule>(r.v)));
}

// The sheets the program carries are the ones their texts parse to, rule by
// rule and field by field, and they style every element as the parsed ones do.
TEST(BuiltinSheets, CarriedFormsEqualParsesOfTheirTexts) {
  const css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  struct Case {
    const char* name;
    std::shared_ptr<const css::Stylesheet> carried;
    std::string_view text;
  } cases[] = {
      {"default", css::ua_stylesheet(), css::ua_sheet_text()},
      {"quirks", css::quirks_stylesheet(), css::quirks_sheet_text()},
      {"quirky margins", css::quirky_margin_stylesheet(), css::quirky_margin_sheet_text()},
  };
  for (const Case& c : cases) {
    const css::Stylesheet parsed = css::parse_stylesheet(c.text, keep);
    ASSERT_EQ(c.carried->rules.size(), parsed.rules.size()) << c.name;
    for (size_t i = 0; i < parsed.rules.size(); ++i) {
      EXPECT_TRUE(css::plain::equal(c.carried->rules[i], parsed.rules[i])) << c.name << " rule " << i + 1;
    }
    EXPECT_TRUE(css::plain::equal(*c.carried, parsed)) << c.name;
  }
  auto styled = [&](std::shared_ptr<const css::Stylesheet> ua, bool quirks) {
    auto s = std::make_unique<Styled>();
    s->doc = html::parse_document(kEveryRule);
    s->doc.quirks = quirks;
    s->doc.focused_element = s->doc.first_element_named("button");
    s->doc.focus_visible = true;
    s->set.ua_sheet = std::move(ua);
    css::style_document(s->out, s->set, s->doc, default_env(), keep);
    return s;
  };
  for (bool quirks : {false, true}) {
    auto carried = styled(css::ua_stylesheet(), quirks);
    auto parsed = styled(std::make_shared<const css::Stylesheet>(css::parse_stylesheet(css::ua_sheet_text(), keep)),
                         quirks);
    size_t elements = 0;
    for (dom::NodeId n = 0; n < carried->doc.nodes.size(); ++n) {
      if (!carried->doc.element(n)) continue;
      ASSERT_EQ(bool(carried->out.styles[n]), bool(parsed->out.styles[n])) << n;
      if (!carried->out.styles[n]) continue;
      ++elements;
      // The family lists of the sheets are shared with the styles: equal lists count as one.
      css::ComputedStyle a = *carried->out.styles[n], b = *parsed->out.styles[n];
      if (a.font_family && b.font_family && *a.font_family == *b.font_family) b.font_family = a.font_family;
      if (a.font_family_written && b.font_family_written && *a.font_family_written == *b.font_family_written) {
        b.font_family_written = a.font_family_written;
      }
      EXPECT_TRUE(a == b) << "element " << n << " quirks " << quirks;
    }
    EXPECT_GT(elements, 80u);
  }
}

TEST(BuiltinSheets, IndexPositionsFollowTheSheets) {
  auto set_rules = [](bool quirks) {
    std::vector<css::IndexSheet> sheets{{0, &css::ua_stylesheet()->rules}};
    if (quirks) sheets.push_back({0, &css::quirks_stylesheet()->rules});
    return css::StyleIndex::build(sheets, default_env(), quirks);
  };
  auto max_position = [](const css::StyleIndex& index) {
    uint32_t m = 0;
    for (const auto& e : index.rules) m = std::max(m, uint32_t(e.normal_low));
    return m;
  };
  EXPECT_EQ(max_position(set_rules(false)), 97u);
  EXPECT_EQ(max_position(set_rules(true)), 101u);
}

// In quirks mode the cascade marks the margin sides that come from the
// built-in rows a quirks-mode body or cell drops at its edges (bit 1 top,
// 4 bottom); any later value of the side, the author's, a nested list's or
// an inherited one, takes the mark away or brings its own.
TEST(BuiltinSheets, QuirkyMarginSidesAreMarked) {
  struct Case {
    const char* id;
    uint8_t quirks, standards;
  } cases[] = {
      {"p", 1 | 4, 0},  {"h1", 1, 0},    {"h6", 1, 0},      {"ul", 1, 0},      {"inner", 0, 0},
      {"dl", 1, 0},     {"bq", 1, 0},    {"pre", 1 | 4, 0}, {"fig", 0, 0},     {"hr", 0, 0},
      {"author", 4, 0}, {"revert", 1 | 4, 0}, {"inherit", 1 | 4, 0}, {"div", 0, 0},
  };
  const std::string body =
      "<body><p id=p>x</p><h1 id=h1>x</h1><h6 id=h6>x</h6><ul id=ul><li><ul id=inner><li>y</ul></ul>"
      "<dl id=dl><dt>t</dl><blockquote id=bq>b</blockquote><pre id=pre>p</pre><figure id=fig>f</figure><hr id=hr>"
      "<p id=author style='margin-top: 0'>a</p><p id=revert style='margin-top: 3px; margin-top: revert'>r</p>"
      "<p><span id=inherit style='display: block; margin: inherit'>i</span></p><div id=div>d</div></body>";
  for (bool quirks : {true, false}) {
    auto s = style((quirks ? "<html>" : "<!DOCTYPE html><html>") + body + "</html>");
    for (const Case& c : cases) {
      EXPECT_EQ(s->of(c.id).quirky_margins, quirks ? c.quirks : c.standards) << c.id << " quirks " << quirks;
    }
  }
}

TEST(BuiltinSheets, DefaultPresentation) {
  auto s = style("<!DOCTYPE html><body id=body><h1 id=h1>x</h1><ul><li id=li>y<ul id=inner><li>z</li></ul></li></ul>"
                 "<b id=b>bold</b><pre id=pre>p</pre><input id=cb type=CHECKBOX>"
                 "<dl id=outer><dt>t</dt><dd><dl id=toc><dt>u</dt></dl></dd></dl><ul><li><dl id=in_list></dl></ul>"
                 "<button id=btn></button><input id=go type=Submit><select id=sel><option id=opt>o</option></select><input id=rd type=radio>"
                 "<input id=txt><textarea id=ta></textarea>"
                 "</body>");
  EXPECT_EQ(s->of("body").margin[0], css::LengthPercentage::px(8));
  EXPECT_EQ(s->of("h1").font_size, 32.0f);
  EXPECT_EQ(s->of("h1").font_weight, 700);
  EXPECT_EQ(s->of("h1").margin[0], css::LengthPercentage::px(32 * 0.67f));
  EXPECT_EQ(s->of("li").display, 8);
  // Options are blocks, as scripts reading their display expect.
  EXPECT_EQ(s->of("opt").display, s->of("h1").display);
  EXPECT_EQ(s->of("inner").list_style_type, 2);
  EXPECT_EQ(s->of("inner").margin[0], css::LengthPercentage::px(0));
  // Definition lists nest like the other lists (tables of contents are
  // dl inside dd): no margins once inside one.
  EXPECT_EQ(s->of("outer").margin[0], css::LengthPercentage::px(16));
  EXPECT_EQ(s->of("toc").margin[0], css::LengthPercentage::px(0));
  EXPECT_EQ(s->of("toc").margin[2], css::LengthPercentage::px(0));
  EXPECT_EQ(s->of("in_list").margin[2], css::LengthPercentage::px(0));
  // A width set on a button, a drop-down or a check box is its whole width,
  // as in other browsers; text fields keep content-box.
  for (const char* id : {"btn", "go", "sel", "cb", "rd"}) EXPECT_EQ(s->of(id).box_sizing, 1) << id;
  for (const char* id : {"txt", "ta"}) EXPECT_EQ(s->of(id).box_sizing, 0) << id;
  EXPECT_EQ(s->of("b").font_weight, 700);
  EXPECT_EQ(s->of("pre").white_space, 1);
  EXPECT_FLOAT_EQ(s->of("pre").font_size, 13.0f);
  // A check box's 13 px are its drawn size, not a width an aspect-ratio or
  // appearance: none would have to undo; a radio button sits 5 px in.
  EXPECT_EQ(s->of("cb").width.kind, css::LengthPercentage::Auto);
  EXPECT_EQ(s->of("rd").margin[3], css::LengthPercentage::px(5));
  EXPECT_EQ(s->of("rd").margin[2], css::LengthPercentage::px(0));
}

}  // namespace
