// The @page pass: unqualified @page rules with size and margin descriptors.
#include "css/page.h"

#include <algorithm>

#include "css/declaration.h"

namespace css {

namespace {

// Collects the unnamed @page rules of a parsed sheet. parse_page_rules walks the value tree and
// enters @media, @supports and @layer bodies; parse_page_block then reads the declarations of a
// matching block, handing size and margin to their own parsers, which measure lengths with
// page_length. The caller's media stack is shared by the recursion: it grows by one list around an
// @media body, and each finished rule takes a copy. Rules are appended in source order, and
// nothing here reports an error.
struct Paper {
  std::string_view name;
  float width, height;  // portrait, CSS px
};

// CSS fixes 96 px to the inch and an inch is 25.4 mm, so mm(210) is about 793.7.
constexpr float mm(float v) { return v * 96.0f / 25.4f; }

// The comparison is exact, so the caller lower-cases the name first. The result points into a
// static table and stays valid after the call.
const Paper* find_paper(std::string_view name) {
  static const Paper kPapers[] = {
      {"a5", mm(148), mm(210)},    {"a4", mm(210), mm(297)},     {"a3", mm(297), mm(420)},
      {"b5", mm(176), mm(250)},    {"b4", mm(250), mm(353)},     {"jis-b5", mm(182), mm(257)},
      {"jis-b4", mm(257), mm(364)}, {"letter", 816, 1056},        {"legal", 816, 1344},
      {"ledger", 1056, 1632}};
  for (const Paper& p : kPapers)
    if (p.name == name) return &p;
  return nullptr;
}

using Values = std::vector<const ComponentValue*>;

// Two forms are read: one or two lengths, or paper and orientation keywords in either order. A
// value that fits neither yields the default Auto size.
PageSize parse_size(const Values& v) {
  PageSize auto_size;
  if (v.empty()) return auto_size;
  // A single length commits the value to the length form, so "a4 10in" is refused in the loop
  // below and never reaches the keywords.
  if (std::any_of(v.begin(), v.end(), [](const ComponentValue* x) { return page_length(*x).has_value(); })) {
    if (v.size() > 2) return auto_size;
    std::vector<float> lengths;
    for (const ComponentValue* x : v) {
      auto l = page_length(*x);
      // Zero and negative lengths are refused, since a page needs a positive extent; writing the
      // test as a negation refuses NaN too.
      if (!l || !(*l > 0)) return auto_size;
      lengths.push_back(*l);
    }
    // With one length, front and back are the same element, so "5in" gives a square of 480 by 480.
    return PageSize{PageSize::Kind::Dimensions, false, lengths[0], lengths.back()};
  }
  const Paper* paper = nullptr;
  // Stays empty until an orientation keyword is seen, which keeps "none given" apart from
  // "portrait".
  std::optional<bool> landscape;
  for (const ComponentValue* x : v) {
    const Token* t = x->token();
    if (!t || t->kind != TokenKind::Ident) return auto_size;
    std::string k = ascii_lower(t->text);
    if (k == "portrait" || k == "landscape") {
      landscape = k == "landscape";
    } else if (const Paper* p = find_paper(k)) {
      paper = p;
    } else {
      return auto_size;
    }
  }
  // The table holds portrait sizes, so landscape swaps the sides: "a4 landscape" is about 1122.5
  // wide and 793.7 high.
  if (paper) {
    if (landscape.value_or(false)) return PageSize{PageSize::Kind::Dimensions, false, paper->height, paper->width};
    return PageSize{PageSize::Kind::Dimensions, false, paper->width, paper->height};
  }
  // The value is not empty and each keyword that got this far set either paper or landscape, so
  // without a paper the optional holds a value.
  return PageSize{PageSize::Kind::Orientation, *landscape, 0, 0};
}

// Lengths are gathered before anything is written, so one unreadable value leaves the margins of
// earlier declarations as they were.
void apply_margin(const Values& v, PageRule& rule) {
  if (v.empty() || v.size() > 4) return;
  std::vector<float> l;
  for (const ComponentValue* x : v) {
    auto len = page_length(*x);
    if (!len) return;
    l.push_back(*len);
  }
  // top, right, bottom, left by the usual one-to-four rule
  float top = l[0], right = l.size() > 1 ? l[1] : top, bottom = l.size() > 2 ? l[2] : top,
        left = l.size() > 3 ? l[3] : right;
  // For "10px 20px", top and bottom become 10 while right and left become 20.
  rule.margin_top = top;
  rule.margin_right = right;
  rule.margin_bottom = bottom;
  rule.margin_left = left;
}

PageRule parse_page_block(ValueSlice block, const std::vector<MediaQueryList>& media_stack) {
  PageRule rule;
  rule.media = media_stack;
  for (ValueSlice raw : split_semicolons(block)) {
    Values part = non_whitespace(raw);
    // Beyond dropping malformed parts, this guarantees the two leading values that the begin() + 2
    // below steps over.
    if (part.size() < 2 || !part[0]->is_token(TokenKind::Ident) || !part[1]->is_token(TokenKind::Colon)) continue;
    // The value ends before "!", so the size and margin parsers don't meet the priority; without
    // one, find_if returns the end.
    auto bang = std::find_if(part.begin() + 2, part.end(), [](const ComponentValue* v) { return v->is_delim('!'); });
    Values value(part.begin() + 2, bang);
    std::string name = ascii_lower(part[0]->token()->text);
    if (name == "size") {
      rule.size = parse_size(value);
    } else if (name == "margin") {
      apply_margin(value, rule);
    } else if (name == "margin-top" || name == "margin-right" || name == "margin-bottom" || name == "margin-left") {
      auto len = value.size() == 1 ? page_length(*value[0]) : std::nullopt;
      if (!len) continue;
      if (name == "margin-top") rule.margin_top = len;
      else if (name == "margin-right") rule.margin_right = len;
      else if (name == "margin-bottom") rule.margin_bottom = len;
      else rule.margin_left = len;
    }
  }
  return rule;
}

}  // namespace

// Font- and viewport-relative units give nullopt, because no environment is available here to
// resolve them.
std::optional<float> page_length(const ComponentValue& value) {
  const Token* t = value.token();
  if (!t) return std::nullopt;
  // Zero is the one number that needs no unit.
  if (t->kind == TokenKind::Number) return t->value == 0 ? std::optional<float>(0.0f) : std::nullopt;
  if (t->kind != TokenKind::Dimension) return std::nullopt;
  const std::string& u = t->text;
  float v = t->value;
  if (u == "px") return v;
  if (u == "in") return v * 96;
  if (u == "cm") return v * 96 / 2.54f;
  if (u == "mm") return v * 96 / 25.4f;
  // A q is a quarter of a millimetre, so an inch holds 101.6 of them.
  if (u == "q") return v * 96 / 101.6f;
  if (u == "pt") return v * 96 / 72;
  if (u == "pc") return v * 16;
  return std::nullopt;
}

void parse_page_rules(ValueSlice values, std::vector<MediaQueryList>& media_stack, std::vector<PageRule>& out) {
  size_t i = 0;
  while (i < values.size()) {
    const Token* t = values[i].token();
    if (!t || t->kind != TokenKind::AtKeyword) {
      // Skip to the next at-keyword, or to just after the next {} block.
      while (i < values.size() && !values[i].is_token(TokenKind::AtKeyword)) {
        // A {} block closes the qualified rule being skipped. Its contents are not entered, so an
        // @page inside a style rule is not collected.
        bool block = values[i].is_block('{');
        ++i;
        if (block) break;
      }
      continue;
    }
    std::string name = ascii_lower(t->text);
    size_t end = i + 1;
    while (end < values.size() && !values[end].is_token(TokenKind::Semicolon) && !values[end].is_block('{')) ++end;
    ValueSlice prelude = values.subspan(i + 1, end - i - 1);
    // Moving past the terminator before the checks below keeps the loop advancing whichever branch
    // is taken.
    i = end + 1;
    if (end >= values.size() || !values[end].is_block('{')) continue;
    const ComponentValues& body = values[end].block()->contents;
    if (name == "media") {
      // The list is on the stack just while the body is walked; the matching pop keeps it from
      // applying to later siblings.
      media_stack.push_back(parse_media_query_list(prelude));
      parse_page_rules(body, media_stack, out);
      media_stack.pop_back();
    } else if (name == "supports") {
      if (eval_supports_condition(non_whitespace(prelude)) == SupportsResult::True)
        parse_page_rules(body, media_stack, out);
    } else if (name == "layer") {
      parse_page_rules(body, media_stack, out);
    } else if (name == "page") {
      // An empty prelude passes as well as a blank one, while a selector such as ":first" makes
      // the rule skipped.
      if (std::all_of(prelude.begin(), prelude.end(), [](const ComponentValue& v) { return v.is_whitespace(); }))
        out.push_back(parse_page_block(body, media_stack));
    }
  }
}

}  // namespace css
