// Parsing a sheet piece by piece against parsing it whole: seeded sheets of
// the rules and the texts that change how a text splits (strings, comments,
// url(), escapes, stray and unclosed blocks, @import after other rules),
// edited at seeded places with the pieces kept between the edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cascade_fixture.h"
#include "css/parser.h"
#include "css/serialize.h"
#include "css/sheet_text.h"

namespace css {
namespace {

std::string keep_url(std::string_view s) { return "R:" + std::string(s); }

template <class T>
const T* as(const CssRule& r) {
  return std::get_if<T>(&r.v);
}

// A picture of a rule list's shape: kinds, nesting, selector and
// declaration counts, media texts and layer names.
void picture(const RuleList& rules, std::string& out) {
  for (const CssRule& r : rules) {
    if (auto* s = as<StyleRule>(r)) {
      out += "S" + std::to_string(s->selectors.size()) + "/" + std::to_string(s->declarations->size()) + " ";
    } else if (auto* m = as<MediaRule>(r)) {
      out += "M" + std::to_string(m->queries.queries.size()) + "[";
      picture(m->rules, out);
      out += "] ";
    } else if (auto* c = as<ContainerRule>(r)) {
      out += "C[";
      picture(c->rules, out);
      out += "] ";
    } else if (auto* l = as<LayerBlockRule>(r)) {
      out += "L" + l->name.value_or("-") + "[";
      picture(l->rules, out);
      out += "] ";
    } else if (auto* st = as<LayerStatementRule>(r)) {
      out += "LS";
      for (const std::string& n : st->names) out += "," + n;
      out += " ";
    } else if (auto* p = as<PropertyRule>(r)) {
      out += "P" + p->name + " ";
    }
  }
}

std::string picture(const Stylesheet& sheet) {
  std::string out;
  picture(sheet.rules, out);
  out += "| imports";
  for (const ImportRule& i : sheet.imports) out += " " + i.url + (i.layered ? "+layer" : "");
  out += " | faces " + std::to_string(sheet.font_faces.size()) + "/" + std::to_string(sheet.font_face_media.size());
  out += " | keyframes";
  for (const KeyframesEntry& k : sheet.keyframes) out += " " + *k.rule->name + "@" + std::to_string(k.media.size());
  out += " | pages " + std::to_string(sheet.pages.size());
  out += sheet.uses_container_units ? " | cq" : "";
  return out;
}

// A custom property's value along the chain as text ("-" when unset).
std::string custom_text(const ComputedStyle& s, const std::string& name) {
  auto v = CustomProperties::get(s.custom_properties.get(), name);
  if (!v) return "-";
  std::string out;
  serialize_component_values(*v, out);
  return out;
}

template <class T>
bool same_shared(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
  return a == b || (a && b && *a == *b);
}

// Equal styles, the shared values the fixture's sheets set compared by
// value (two parses make equal values in distinct objects).
bool same_style(const ComputedStyle& a, const ComputedStyle& b) {
  if (!same_shared(a.background_image, b.background_image) || !same_shared(a.content_text, b.content_text) ||
      custom_text(a, "--x") != custom_text(b, "--x")) {
    return false;
  }
  ComputedStyle c = b;
  c.background_image = a.background_image;
  c.content_text = a.content_text;
  c.custom_properties = a.custom_properties;
  return a == c;
}

// Texts a sheet is made of; %d is a seeded number.
constexpr const char* kFragments[] = {
    ".a%d { color: rgb(%d, 0, 0); margin-left: %dpx }",
    "#e%d > .a%d { padding: 1px }",
    "div.a%d, .a%d + span { font-weight: bold !important }",
    "@media (min-width: 100px) { .a%d { color: blue } }",
    "@media (max-width: 10px) { .a%d { color: green } }",
    "@supports (display: grid) { .a%d { font-size: 20px } }",
    "@layer l%d { .a%d { color: red } }",
    "@layer l%d, l1;",
    "@import url(x%d.css);",
    "@import 'y%d.css' layer;",
    "@charset \"utf-8\";",
    "@font-face { font-family: f%d; src: url(a}b%d.woff); unicode-range: U+0-7F }",
    "@keyframes k%d { from { opacity: 0 } to { opacity: 1 } }",
    "@media print { @keyframes k%d { to { opacity: 0.5 } } }",
    "@page { margin: 1in }",
    ".a%d::after { content: \"}{\\\"\" }",
    "/* } { */",
    ".a\\7d%d { color: red }",
    ".a%d\\{ { color: red }",
    "}",
    ")",
    ".a%d { width: 10cqw }",
    "@container (min-width: 1px) { .a%d { color: teal } }",
    ".a%d { color: red; .a%d & { color: blue } }",
    "div",
    "\"open string\n",
    ".a%d { background: url(a{b%d) }",
    ".a%d { background: url( 'c}' ) }",
    "<!-- .a%d { color: olive } -->",
    "@property --p%d { syntax: '*'; inherits: false; initial-value: 1 }",
    ".a%d { --x: { a: b }; color: var(--x, red) }",
    "[data-k=\"}%d\"] { color: navy }",
    ".a%d { color: red",
    "@media (min-width: 1px) { .a%d { (",
    "/* open comment",
};

uint32_t next(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 8;
}

std::string fragment(uint32_t& seed) {
  std::string text = kFragments[next(seed) % std::size(kFragments)];
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
      out += std::to_string(next(seed) % 8);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The open ones end a sheet: they would take what follows them along.
bool leaves_open(const std::string& text) { return !sheet_end(text).close.empty(); }

std::string joined(const std::vector<std::string>& parts, uint32_t& seed) {
  std::string text;
  for (const std::string& p : parts) text += (next(seed) % 3 == 0 ? "" : "\n") + p;
  return text;
}

TEST(SheetPieces, EditedSheetsParseAsWhole) {
  const char* markup =
      "<div id=e0 class='a0 a1'><span id=s0 class=a2 data-k='}3'>x</span><p id=p0 class='a3 a4'>y</p></div>"
      "<div id=e1 class='a5'><div id=d1 class='a6 a7'><span id=s1 class='a1 a7'>z</span></div></div>"
      "<span id=s2 class='a0 a}3 a{2'>w</span>";
  auto styled = cascade_test::style(markup);
  const std::vector<std::string> ids = {"e0", "s0", "p0", "e1", "d1", "s1", "s2"};
  UrlResolver resolver = keep_url;
  uint32_t seed = 7;
  int split = 0;
  for (int round = 0; round < 12; ++round) {
    SheetPieces pieces;
    std::vector<std::string> parts;
    for (int step = 0; step < 40; ++step) {
      // Mostly closed rules put in or taken out anywhere, now and then an
      // open text at the end.
      if (!parts.empty() && next(seed) % 4 == 0) {
        parts.erase(parts.begin() + next(seed) % parts.size());
      } else {
        std::string f = fragment(seed);
        if (leaves_open(f) && next(seed) % 3 != 0) continue;
        parts.insert(parts.begin() + next(seed) % (parts.size() + 1), f);
      }
      const std::string text = joined(parts, seed);
      const Stylesheet whole = parse_stylesheet(text, resolver);
      const Stylesheet read = parse_stylesheet_in_pieces(text, resolver, pieces);
      pieces.sweep();
      std::vector<size_t> ends;
      sheet_end(text, &ends);
      split += ends.size() > 1;
      ASSERT_EQ(picture(read), picture(whole)) << text;
      css::StyleSet a, b;
      a.ua_sheet = b.ua_sheet = ua_stylesheet();
      a.author_sheets.push_back(std::make_shared<const Stylesheet>(whole));
      b.author_sheets.push_back(std::make_shared<const Stylesheet>(read));
      DocumentStyles out_a, out_b;
      style_document(out_a, a, styled->doc, cascade_test::default_env(), resolver);
      style_document(out_b, b, styled->doc, cascade_test::default_env(), resolver);
      for (const std::string& id : ids) {
        const dom::NodeId n = styled->node(id);
        ASSERT_TRUE(out_a.styles[n] && out_b.styles[n]);
        ASSERT_TRUE(same_style(*out_a.styles[n], *out_b.styles[n])) << "#" << id << " in " << text;
      }
    }
  }
  // The texts did split, most of them in many pieces.
  EXPECT_GT(split, 300);
}

// The text piece i of a split was parsed from.
std::string_view piece_text(const PieceSplit& split, size_t i) {
  const size_t from = i == 0 ? 0 : split.ends[i - 1];
  return std::string_view(split.text).substr(from, i < split.ends.size() ? split.ends[i] - from : std::string::npos);
}

// A sheet edited at seeded byte places (in rules, strings, comments, url()
// and escapes alike: put in a text, take a run out, change a run, a byte
// or the numbers of several rules) and
// read each time with the split of its text before: the split is the one a
// fresh reading finds, and the sheet and styles those of the whole parse.
TEST(SheetPieces, EditsReadWithTheLastSplitParseAsWhole) {
  const char* markup =
      "<div id=e0 class='a0 a1'><span id=s0 class=a2>x</span><p id=p0 class='a3 a4'>y</p></div>"
      "<div id=e1 class='a5 a6 a7'>z</div>";
  auto styled = cascade_test::style(markup);
  const std::vector<std::string> ids = {"e0", "s0", "p0", "e1"};
  UrlResolver resolver = keep_url;
  uint32_t seed = 11;
  size_t reused = 0, pieces_seen = 0;
  for (int round = 0; round < 16; ++round) {
    SheetPieces pieces;
    PieceSplit split;
    std::string text;
    for (int i = 0; i < 20; ++i) text += "\n" + fragment(seed);
    for (int step = 0; step < 40; ++step) {
      const size_t at = next(seed) % (text.size() + 1);
      const size_t run = std::min<size_t>(text.size() - at, next(seed) % 24);
      constexpr std::string_view kBytes = "{}();:\"'/*\\ a\n@";
      switch (next(seed) % 6) {
        case 0: text.insert(at, (next(seed) % 2 ? "\n" : "") + fragment(seed)); break;
        case 1: text.erase(at, run); break;
        case 2: text.replace(at, run, fragment(seed).substr(0, run + 1)); break;
        case 3: {
          // The same length: the rule ends after the change stay where
          // they were.
          std::string with = fragment(seed);
          with.resize(run, ' ');
          text.replace(at, run, with);
          break;
        }
        case 4:
          if (at < text.size()) text[at] = kBytes[next(seed) % kBytes.size()];
          break;
        default:
          // Numbers changed over several rules: the same rule ends, other
          // texts between them.
          for (size_t i = at; i < std::min(text.size(), at + 4 * run); ++i) {
            if (text[i] >= '0' && text[i] <= '8') ++text[i];
          }
          break;
      }
      const PieceSplit before = split;
      const Stylesheet read = parse_stylesheet_in_pieces(text, resolver, pieces, &split);
      pieces.sweep();
      std::vector<size_t> ends;
      sheet_end(text, &ends);
      ASSERT_EQ(split.ends, ends) << text;
      ASSERT_EQ(split.text, text);
      ASSERT_EQ(split.pieces.size(), ends.size() + (ends.empty() || ends.back() != text.size() ? 1 : 0)) << text;
      // A piece taken over is one of the same text.
      for (size_t i = 0; i < split.pieces.size(); ++i) {
        auto was = std::find(before.pieces.begin(), before.pieces.end(), split.pieces[i]);
        if (was == before.pieces.end()) continue;
        ++reused;
        ASSERT_EQ(piece_text(before, was - before.pieces.begin()), piece_text(split, i)) << text;
      }
      pieces_seen += split.pieces.size();
      const Stylesheet whole = parse_stylesheet(text, resolver);
      ASSERT_EQ(picture(read), picture(whole)) << text;
      css::StyleSet a, b;
      a.ua_sheet = b.ua_sheet = ua_stylesheet();
      a.author_sheets.push_back(std::make_shared<const Stylesheet>(whole));
      b.author_sheets.push_back(std::make_shared<const Stylesheet>(read));
      DocumentStyles out_a, out_b;
      style_document(out_a, a, styled->doc, cascade_test::default_env(), resolver);
      style_document(out_b, b, styled->doc, cascade_test::default_env(), resolver);
      for (const std::string& id : ids) {
        const dom::NodeId n = styled->node(id);
        ASSERT_TRUE(out_a.styles[n] && out_b.styles[n]);
        ASSERT_TRUE(same_style(*out_a.styles[n], *out_b.styles[n])) << "#" << id << " in " << text;
      }
    }
  }
  // Most pieces came over from the split before.
  EXPECT_GT(reused * 2, pieces_seen);
}

// The places a text splits at: only after the "}" that closes a top-level
// block, never inside strings, comments, url() or escapes.
TEST(SheetPieces, SplitsAfterTopLevelBlocksOnly) {
  struct Case {
    const char* text;
    std::vector<size_t> ends;
  } cases[] = {
      {"a{}b{}", {3, 6}},
      {"a{ \"}\" }b{}", {8, 11}},
      {"a{ /*}*/ }", {10}},
      {"a{ x: url(})}", {13}},
      {"a{ x: url( '}' )}", {17}},
      {"a\\{ }b{}", {8}},
      {"} a{}", {5}},
      {"a{ ( } ) }", {10}},
      {"@media x { a { } } b", {18}},
      {"a{ \"open\n} b{}", {10, 14}},
      {"a{", {}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> ends;
    sheet_end(c.text, &ends);
    EXPECT_EQ(ends, c.ends) << c.text;
  }
}

}  // namespace
}  // namespace css
