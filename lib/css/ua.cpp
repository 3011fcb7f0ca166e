/*
 * Holds the built-in style sheets as text and turns an element's presentational attributes into
 * CSS declarations. note_quirky_margin_sheet records where the parsed quirky margin declarations
 * lie in memory, and is_quirky_margin then recognises them by address. For hints,
 * presentational_hint_text collects declarations as text in a Hints object, and
 * presentational_hints sends that text through parse_declaration_block. Small value parsers stand
 * in between and return nullopt when an attribute gives no hint. In the collected text a later
 * declaration overrides an earlier one of the same property, so the order in which the hint
 * functions run matters.
 */
#include "css/ua.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "base/utf.h"
#include "css/tokenizer.h"
#include "dom/dom.h"

namespace css {

namespace {

// Many rules here depend on specificity or inheritance. input[type=hidden i] stays hidden although
// the later input rule sets inline-block, because its selector is more specific. The nested list
// rule likewise beats the plain ul and ol margins. Cells and rows inherit vertical-align, so a
// value on a row or row group reaches the cells; "table > tr" sets middle itself because such a
// row has no row group to inherit it from.
constexpr std::string_view kDefaultSheet = R"(
html, address, blockquote, body, center, dialog, div, figure, figcaption, footer, form, header, hr,
legend, listing, main, p, plaintext, pre, search, xmp, article, aside, h1, h2, h3, h4, h5, h6, hgroup,
nav, section, dir, dd, dl, dt, menu, ol, ul, fieldset, details, summary, optgroup, frameset, frame { display: block; }
head, script, style, template, title, meta, link, base, area, datalist, param, noembed, noframes, rp,
input[type=hidden i], audio:not([controls]) { display: none; }
[hidden] { display: none; }
dialog:not([open]) { display: none; }
dialog { margin: auto; border: solid; padding: 1em; background-color: white; color: black; }
dialog:modal { position: fixed; inset: 0; width: fit-content; height: fit-content; overflow: auto; }
[popover] { position: fixed; inset: 0; width: fit-content; height: fit-content; margin: auto; border: solid;
  padding: 0.25em; overflow: auto; color: black; background-color: white; }
[popover]:not(:popover-open):not(dialog[open]) { display: none; }
dialog:popover-open { display: block; }
details > summary:first-of-type { display: list-item; list-style: inside disclosure-closed; }
details[open] > summary:first-of-type { list-style-type: disclosure-open; }
slot { display: contents; }
ruby { display: ruby; }
math[display=block i] { display: block; text-align: center; }
annotation, annotation-xml { display: none; }
rt { font-size: 50%; }
li { display: list-item; }
address, article, aside, bdi, blockquote, caption, center, dd, dir, div, dl, dt, figcaption, figure, footer,
form, h1, h2, h3, h4, h5, h6, header, hgroup, hr, legend, li, listing, main, menu, nav, ol, output, p, plaintext,
pre, search, section, summary, table, tbody, td, tfoot, th, thead, tr, ul, xmp, [dir] { unicode-bidi: isolate; }
bdo, bdo[dir] { unicode-bidi: isolate-override; }
textarea[dir=auto i], pre[dir=auto i] { unicode-bidi: plaintext; }
[dir=rtl i] { direction: rtl; }
[dir=ltr i] { direction: ltr; }
body { margin: 8px; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { font-size: 1em; margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }
p, dl, multicol { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin: 1em 40px; }
dd { margin-inline-start: 40px; }
address { font-style: italic; }
center { text-align: -webkit-center; }
hr { color: gray; border-style: inset; border-width: 1px; margin: 0.5em auto; overflow: hidden; }
fieldset { margin-left: 2px; margin-right: 2px; padding: 0.35em 0.75em 0.625em; border: 2px groove #c0c0c0;
  min-inline-size: min-content; }
legend { padding-left: 2px; padding-right: 2px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ul, ol, menu, dir { margin-top: 1em; margin-bottom: 1em; padding-inline-start: 40px; }
:is(ul, ol, dl, menu, dir) :is(ul, ol, dl, menu, dir) { margin-top: 0; margin-bottom: 0; }
:is(ul, ol, menu, dir) :is(ul, menu, dir) { list-style-type: circle; }
:is(ul, ol, menu, dir) :is(ul, ol, menu, dir) :is(ul, menu, dir) { list-style-type: square; }
pre, listing, xmp, plaintext { margin-top: 1em; margin-bottom: 1em; white-space: pre; }
pre, code, kbd, samp, tt, listing, xmp, plaintext { font-family: monospace; }
textarea { white-space: pre-wrap; }
cite, dfn, em, i, var { font-style: italic; }
b, strong { font-weight: bolder; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
abbr[title], acronym[title] { text-decoration: underline; }
small { font-size: smaller; }
big { font-size: larger; }
sub { vertical-align: sub; font-size: smaller; }
sup { vertical-align: super; font-size: smaller; }
mark { background-color: yellow; color: black; }
nobr { white-space: nowrap; }
q::before { content: open-quote; }
q::after { content: close-quote; }
a:link { color: #0000EE; text-decoration: underline; cursor: pointer; }
a:visited { color: #551A8B; }
table { display: table; border-spacing: 2px; border-collapse: separate; box-sizing: border-box; text-indent: 0; }
caption { display: table-caption; text-align: center; }
colgroup { display: table-column-group; }
col { display: table-column; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
table > tr { vertical-align: middle; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
input, button, select, textarea, meter, progress, marquee { display: inline-block; }
progress { vertical-align: -0.2em; box-sizing: border-box; }
video { object-fit: contain; }
iframe { border: 2px inset; }
input, textarea, select, button { font-size: 13.333333px; font-family: Arial; font-weight: normal;
  font-style: normal; line-height: normal; letter-spacing: normal; word-spacing: normal; text-transform: none;
  text-indent: 0; text-align: left; color: black; margin: 0; }
input { border: 2px inset #767676; padding: 1px 2px; background-color: white; cursor: text; }
textarea { border: 1px solid #767676; padding: 2px; background-color: white; overflow: auto; font-family: monospace; cursor: text; }
select { border: 1px solid #767676; padding: 0; background-color: white; border-radius: 0; box-sizing: border-box; }
button, input[type=button i], input[type=submit i], input[type=reset i] { background-color: #efefef; border: 2px outset ButtonBorder; padding: 1px 6px; text-align: center; cursor: default;
  box-sizing: border-box; }
input[type=checkbox i], input[type=radio i] { margin: 3px 3px 3px 4px; padding: 0; border: none; background-color: transparent; cursor: default;
  box-sizing: border-box; }
input[type=radio i] { margin: 3px 3px 0 5px; }
input[type=image i], input[type=file i] { border: none; padding: 0; background-color: transparent; }
input[type=file i] { white-space: pre; cursor: default; }
input[type=date i], input[type=time i], input[type=datetime-local i], input[type=month i], input[type=week i] {
  font-family: monospace; padding: 0; padding-inline-start: 1px; cursor: default; }
input[type=color i] { box-sizing: border-box; width: 50px; height: 27px; border: 1px solid #767676;
  border-radius: 2px; padding: 1px 2px; background-color: #efefef; cursor: default; }
input[type=range i] { box-sizing: border-box; width: 129px; height: 16px; margin: 2px; padding: 0;
  border: none; background-color: transparent; cursor: default; }
select[multiple], select[size] { vertical-align: text-bottom; }
option { display: block; padding: 0 2px 1px 2px; }
optgroup option { padding-left: 20px; }
select[size="0"]:not([multiple]), select[size="1"]:not([multiple]), select[size=""]:not([multiple]) { vertical-align: baseline; }
input:disabled, textarea:disabled, select:disabled, button:disabled { color: #6d6d6d; }
:focus-visible { outline: 2px solid #1a73e8; outline-offset: 1px; }
br[clear=left i] { clear: left; }
br[clear=right i] { clear: right; }
br[clear=all i], br[clear=both i] { clear: both; }
)";

// The table rule sets inherited text properties back to their initial values, so that the font
// size, weight, alignment and white-space of the surrounding content don't pass into a table.
constexpr std::string_view kQuirksSheet = R"(
table { font-weight: initial; font-style: initial; font-size: initial; line-height: initial; white-space: initial; text-align: initial; }
img[align=left i] { margin-right: 3px; }
img[align=right i] { margin-left: 3px; }
form { margin-bottom: 1em; }
)";

// The top and bottom margins of the default sheet that a quirks-mode body or
// table cell drops where they meet its content edge (block layout reads the
// margin bits the cascade sets for them). They restate the default sheet's
// values, so that only where the margins come from changes; rules of the
// default sheet that win over them (the nested lists) keep theirs.
constexpr std::string_view kQuirkyMarginSheet = R"(
p { margin-top: 1em; margin-bottom: 1em; }
h1 { margin-top: 0.67em; }
h2 { margin-top: 0.83em; }
h3 { margin-top: 1em; }
h4 { margin-top: 1.33em; }
h5 { margin-top: 1.67em; }
h6 { margin-top: 2.33em; }
ul, ol, menu, dir, dl, blockquote { margin-top: 1em; }
pre, listing, xmp, plaintext { margin-top: 1em; margin-bottom: 1em; }
)";

// The quirky margin sheet's declaration lists, each as the span of its
// entries (the cascade hands out pointers into these very lists); none until
// the sheet is made.
using DeclarationSpans = std::vector<std::pair<const DeclaredValue*, const DeclaredValue*>>;
// Null until note_quirky_margin_sheet has run, and is_quirky_margin answers false for everything
// until then. Being an atomic pointer, it can be read from other threads without a lock.
std::atomic<const DeclarationSpans*> g_quirky_lists{nullptr};

}  // namespace

// Keeps raw pointers into the declaration lists of `sheet`, so those lists must neither be freed
// nor reallocated while is_quirky_margin can still be called.
void note_quirky_margin_sheet(const Stylesheet& sheet) {
  // A function-local static is initialised once, by the first call. A later call with another
  // sheet stores the same spans again and doesn't look at its argument.
  static const DeclarationSpans spans = [&sheet] {
    DeclarationSpans out;
    for (const CssRule& rule : sheet.rules) {
      if (const auto* style = std::get_if<StyleRule>(&rule.v)) {
        const DeclarationList& list = *style->declarations;
        // The span is half open: the second pointer is one past the last entry. An empty list
        // gives a span that matches nothing.
        out.emplace_back(list.data(), list.data() + list.size());
      }
    }
    return out;
  }();
  // The release store pairs with the acquire load in is_quirky_margin: a thread that sees the
  // pointer also sees the finished spans.
  g_quirky_lists.store(&spans, std::memory_order_release);
}

// Tests identity, not value: a declaration counts when its address lies inside one of the recorded
// lists. A copy of a quirky declaration, or an equal one from another sheet, gives false, so
// callers must pass a reference to the original entry.
bool is_quirky_margin(const Declaration& declaration) {
  const DeclarationSpans* lists = g_quirky_lists.load(std::memory_order_acquire);
  if (!lists) return false;
  // The lists hold DeclaredValue entries while the argument is a Declaration, so the comparison is
  // done on byte addresses. That way an object stored inside an entry also falls in the range.
  const auto* at = reinterpret_cast<const char*>(&declaration);
  for (const auto& [first, end] : *lists) {
    if (at >= reinterpret_cast<const char*>(first) && at < reinterpret_cast<const char*>(end)) return true;
  }
  return false;
}

std::string_view ua_sheet_text() { return kDefaultSheet; }
std::string_view quirky_margin_sheet_text() { return kQuirkyMarginSheet; }

// Compares names exactly, so they must come in lower case. Only the name is looked at, which means
// an svg element counts whatever its namespace.
bool is_replaced_element(std::string_view name) {
  // Told apart by length first: most names are none of these.
  switch (name.size()) {
    case 3: return name == "img" || name == "svg";
    case 5: return name == "video" || name == "audio" || name == "embed";
    case 6: return name == "canvas" || name == "iframe" || name == "object";
    default: return false;
  }
}
std::string_view quirks_sheet_text() { return kQuirksSheet; }

// Splits on semicolons after the text has become component values, so a semicolon inside a quoted
// string or a function such as url() doesn't end the declaration. Declarations are appended in
// source order.
DeclarationList parse_declaration_block(std::string_view text, const UrlResolver& resolver) {
  DeclarationList out;
  ComponentValues values = parse_component_values(text);
  for (ValueSlice raw : split_semicolons(values)) {
    ValueSlice piece = trim_whitespace(raw);
    // Empty pieces, such as the one after the final semicolon that Hints::add writes, and pieces
    // that don't begin with an identifier are skipped; the rest of the block is still parsed.
    if (!piece.empty() && piece[0].is_token(TokenKind::Ident)) parse_declaration(piece, resolver, out);
  }
  return out;
}

// ---- attribute value parsers ----

namespace {

// Turns UTF-8 into code points without validating it: the lead byte alone decides the length. For
// the bytes C3 A9 the lead gives n = 2 and 0x03, and 0x03 << 6 | 0x29 is U+00E9.
std::u32string decode(std::string_view s) {
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    int n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
    // The bound on s.size() stops the read when the text ends in the middle of a sequence; the
    // code point is then built from the bytes that are there.
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (s[i + k] & 0x3f);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Returns a view into `s`, not a copy, so the result lives only as long as the attribute text
// behind it. Text made up of white space alone gives an empty view.
std::string_view trim(std::string_view s) {
  std::u32string cps = decode(s);
  // Byte positions of the first and last non-space code points.
  size_t b = 0, e = s.size(), pos = 0;
  bool seen = false;
  for (char32_t cp : cps) {
    // decode doesn't keep byte positions, so each code point's length is worked out again from its
    // value. For a space, U+00E9 and a space (four bytes), b becomes 1 and e becomes 3, which
    // leaves the two bytes in the middle.
    size_t len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (!base::is_unicode_white_space(cp)) {
      if (!seen) b = pos, seen = true;
      e = pos + len;
    }
    pos += len;
  }
  return seen ? s.substr(b, e - b) : std::string_view();
}

// Setting bit 0x20 folds A to F onto a to f, so one range test covers both cases.
bool is_hex(char32_t c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// Requires a character that is_hex accepts. 'C' folds to 'c' and gives 2 + 10 = 12.
int hex_value(char32_t c) { return c <= '9' ? int(c - '0') : int((c | 0x20) - 'a' + 10); }

// Drops the alpha channel. The buffer holds exactly the hash sign, six digits and the terminating
// null.
std::string hex_color(Color c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

}  // namespace

// Reads a colour attribute leniently. Empty text, "transparent" and a lone hash sign give nullopt;
// after the named and plain hex forms have been tried, anything else still yields some opaque
// colour. For example "chucknorris" becomes c00c0000000, is padded to twelve digits, splits into
// c00c, 0000 and 0000, and ends as the colour (192, 0, 0).
std::optional<Color> parse_legacy_color(std::string_view value) {
  std::string_view v = trim(value);
  if (v.empty() || eq_ignore_ascii_case(v, "transparent")) return std::nullopt;
  if (auto named = named_color(ascii_lower(v))) return named;
  std::string_view digits = v.substr(v[0] == '#' ? 1 : 0);
  if (digits.empty()) return std::nullopt;
  if (digits.size() == 3 || digits.size() == 6) {
    // A three or six byte value that isn't valid hex falls through to the lenient path below.
    if (auto c = parse_hex_color(digits)) return c;
  }
  std::u32string cps = decode(digits);
  // The cut comes before the padding, so the longest text is 128 digits padded to 129, or 43 for
  // each channel.
  if (cps.size() > 128) cps.resize(128);
  // Runs on code points rather than bytes, so a two-byte character such as U+00E9 turns into one
  // zero and not two.
  for (char32_t& c : cps) if (!is_hex(c)) c = '0';
  while (cps.empty() || cps.size() % 3 != 0) cps.push_back('0');
  const size_t n = cps.size() / 3;
  uint8_t channel[3];
  for (int i = 0; i < 3; ++i) {
    std::u32string part = cps.substr(i * n, n);
    // Of a long channel only the last eight digits take part; the first two that remain after
    // zeros are stripped become its value.
    if (part.size() > 8) part = part.substr(part.size() - 8);
    while (part.size() > 2 && part[0] == '0') part.erase(0, 1);
    // A channel has a single digit when the whole text had three digits or fewer after padding:
    // "f" becomes f00 and gives the channels 15, 0 and 0.
    channel[i] = uint8_t(part.size() == 1 ? hex_value(part[0]) : hex_value(part[0]) * 16 + hex_value(part[1]));
  }
  return Color{channel[0], channel[1], channel[2], 255};
}

// Reads the leading digits and ignores what follows, so "12px" gives 12. A sign isn't accepted:
// "-5" gives nullopt, and font_hints strips the sign itself before it calls this.
std::optional<int64_t> parse_hint_integer(std::string_view value) {
  std::string_view v = trim(value);
  size_t n = 0;
  while (n < v.size() && v[n] >= '0' && v[n] <= '9') ++n;
  if (n == 0) return std::nullopt;
  int64_t out = 0;
  auto r = std::from_chars(v.data(), v.data() + n, out);
  // More digits than an int64_t can hold are reported as an error and give no hint.
  if (r.ec != std::errc()) return std::nullopt;
  // The cap turns 250000 into 100000 and keeps the small sums the callers do with the result far
  // from overflow.
  return std::min<int64_t>(out, 100000);
}

// Parses a length attribute into CSS text: "12.5%" gives "12.5%", and "12" as well as "12abc" give
// "12px". Text without a leading digit, such as ".5" or "-3", gives nullopt. With zero_allowed
// false a zero is dropped too, as if the attribute weren't there.
std::optional<std::string> parse_hint_dimension(std::string_view value, bool zero_allowed) {
  size_t i = 0;
  while (i < value.size() && base::is_unicode_white_space(char32_t(value[i]))) ++i;
  size_t start = i;
  while (i < value.size() && ((value[i] >= '0' && value[i] <= '9') || value[i] == '.')) ++i;
  // The run may hold several dots. Trailing ones are removed below, so "12." reads as 12, whereas
  // "1.2.3" is refused because from_chars stops before the end of the run.
  std::string_view run = value.substr(start, i - start);
  if (run.empty() || run[0] == '.') return std::nullopt;
  while (!run.empty() && run.back() == '.') run.remove_suffix(1);
  float number = 0;
  auto r = std::from_chars(run.data(), run.data() + run.size(), number);
  if (r.ec != std::errc() || r.ptr != run.data() + run.size() || !std::isfinite(number)) return std::nullopt;
  if (!zero_allowed && number == 0) return std::nullopt;
  char buf[64];
  // Fixed notation keeps exponents out of the CSS text. The largest float needs 39 digits and fits
  // the buffer; a tiny value with more decimals than the buffer holds fails here and gives no
  // hint.
  auto w = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed);
  if (w.ec != std::errc()) return std::nullopt;
  std::string out(buf, w.ptr);
  // `i` still points just past the whole run, including dots that were removed, so "12.%" is a
  // percentage.
  out += (i < value.size() && value[i] == '%') ? "%" : "px";
  return out;
}

// Makes a double-quoted CSS string out of attribute text; background_hint and font_hints use it to
// put free text into a declaration.
std::string quote_css_string(std::string_view text) {
  // Every control character is written as a hex escape, so no byte of the
  // value can end the string or the declaration.
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c == '\r' || c == '\n') {
      // An escaped line break would need its own hex form; here it's written as a space, because a
      // raw one would end the CSS string early.
      out += ' ';
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      // The space after the digits ends the escape. Without it a following hex digit would be read
      // as part of the number: byte 1 and then "a" must come out as "\1 a", not "\1a".
      std::snprintf(buf, sizeof buf, "\\%x ", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// ---- presentational hints ----

namespace {

// Collects the hints of one element as "property:value;" text. It holds a reference to the element
// data, which must outlive it, and add writes the value as it stands, without quoting.
struct Hints {
  const dom::ElementData& e;
  std::string text;

  std::optional<std::string_view> attr(std::string_view name) const { return e.get_attribute(name); }
  bool is(std::initializer_list<std::string_view> names) const {
    for (auto n : names) if (e.name == n) return true;
    return false;
  }
  void add(std::string_view property, std::string_view value) {
    text.append(property).append(":").append(value).append(";");
  }
  // A missing attribute or one the parser refuses adds nothing, which leaves the sheet's value in
  // force. dimension and integer_px work the same way.
  void color(std::string_view property, std::string_view attribute) {
    if (auto v = attr(attribute)) if (auto c = parse_legacy_color(*v)) add(property, hex_color(*c));
  }
  void dimension(std::string_view property, std::string_view attribute, bool zero_allowed) {
    if (auto v = attr(attribute)) if (auto d = parse_hint_dimension(*v, zero_allowed)) add(property, *d);
  }
  // The suffix can carry more than a unit: last_hints passes "px solid" for an image's border, so
  // border="2" becomes "border:2px solid;".
  void integer_px(std::initializer_list<std::string_view> properties, std::string_view attribute,
                  std::string_view suffix = "px") {
    if (auto v = attr(attribute)) {
      if (auto n = parse_hint_integer(*v)) for (auto p : properties) add(p, std::to_string(*n) + std::string(suffix));
    }
  }
};

// Image inputs take width, height and ratio hints like an img, which is why
// presentational_hint_text asks for them separately.
bool is_image_input(const dom::ElementData& e) {
  auto t = e.get_attribute("type");
  return e.name == "input" && t && eq_ignore_ascii_case(*t, "image");
}

// An attribute of white space alone adds nothing. Otherwise the untrimmed value goes into the
// quoted url().
void background_hint(Hints& h) {
  if (auto v = h.attr("background"); v && !trim(*v).empty()) h.add("background-image", "url(" + quote_css_string(*v) + ")");
}

// The single-side attributes come after marginwidth and marginheight so that they win. With
// marginwidth="10" and leftmargin="0" the left margin is 0px and the right one 10px. Zero is
// allowed here so that a page can remove the sheet's 8px body margin.
void body_hints(Hints& h) {
  h.color("color", "text");
  background_hint(h);
  h.dimension("margin-left", "marginwidth", true);
  h.dimension("margin-right", "marginwidth", true);
  h.dimension("margin-left", "leftmargin", true);
  h.dimension("margin-right", "rightmargin", true);
  h.dimension("margin-top", "marginheight", true);
  h.dimension("margin-bottom", "marginheight", true);
  h.dimension("margin-top", "topmargin", true);
  h.dimension("margin-bottom", "bottommargin", true);
}

void font_hints(Hints& h) {
  h.color("color", "color");
  if (auto face = h.attr("face")) {
    std::string joined;
    size_t start = 0;
    // The test is <= so that a trailing comma, which leaves start equal to the size, is handled by
    // the same path: the piece is empty and is skipped.
    while (start <= face->size()) {
      size_t comma = face->find(',', start);
      std::string_view piece = trim(face->substr(start, comma == std::string_view::npos ? face->npos : comma - start));
      // Each name is quoted by itself, so a name with spaces stays one family and the commas
      // between the names stay separators.
      if (!piece.empty()) joined += (joined.empty() ? "" : ",") + quote_css_string(piece);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    if (!joined.empty()) h.add("font-family", joined);
  }
  if (auto size = h.attr("size")) {
    std::string_view v = trim(*size);
    int sign = 0;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) sign = v[0] == '+' ? 1 : -1, v.remove_prefix(1);
    if (auto n = parse_hint_integer(v)) {
      // A signed size is relative to 3 and an unsigned one is absolute. "+1" gives 4 and so 18px,
      // "-2" gives 1 and so 10px; "0" is clamped to 1 and "+7" makes 10, clamped to 7 and so 48px.
      int64_t s = sign == 0 ? *n : 3 + sign * *n;
      static const int kPx[] = {10, 13, 16, 18, 24, 32, 48};
      h.add("font-size", std::to_string(kPx[std::clamp<int64_t>(s, 1, 7) - 1]) + "px");
    }
  }
}

// The svg element's pointer-events attribute, which its box is hit by; a
// keyword alone, so the attribute adds no other declaration.
void svg_pointer_events(Hints& h) {
  auto raw = h.attr("pointer-events");
  if (!raw) return;
  std::string_view v = trim(*raw);
  // Letters and hyphens only, so a value with a semicolon or colon is dropped as a whole.
  bool word = !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
  if (word) h.add("pointer-events", v);
}

// Whether the element is SVG's foreignObject: one so named whose nearest
// svg element or foreignObject above it is an svg element of SVG's.
bool is_svg_foreign_object(const dom::Document& doc, dom::NodeId node, const dom::ElementData& e) {
  if (e.name != "foreignobject" && e.name != "foreignObject") return false;
  // The walk starts at the parent, and the nearest svg or foreignObject decides. Meeting another
  // foreignObject first gives false, since the content in between is no longer direct SVG content.
  for (auto at = doc.node(node).parent; at; at = doc.node(*at).parent) {
    const dom::ElementData* up = doc.element(*at);
    if (!up) continue;
    if (up->name == "svg") return !doc.is_html_svg(*at);
    if (up->name == "foreignobject" || up->name == "foreignObject") return false;
  }
  return false;
}

// Declared ahead of its definition because foreign_object_hints calls it.
void paint_hints(Hints& h);

// A foreignObject clips its content to its rectangle, as SVG's own sheet
// has it, unless its overflow attribute (a keyword alone) says otherwise.
std::string foreign_object_hints(const dom::ElementData& e) {
  Hints h{e, {}};
  // Written first so that a valid overflow attribute, added after it, overrides it.
  h.add("overflow", "hidden");
  if (auto raw = h.attr("overflow")) {
    std::string_view v = trim(*raw);
    bool word =
        !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
    if (word) h.add("overflow", v);
  }
  paint_hints(h);
  return std::move(h.text);
}

// The attribute and the CSS property share one name, passed as `property`. A plain number of zero
// or more gets "px", so "100" becomes 100px, while a value with a unit, such as "50%" or "10em",
// is passed on as it is.
void svg_size(Hints& h, std::string_view property) {
  auto raw = h.attr(property);
  if (!raw) return;
  std::string_view v = trim(*raw);
  if (v.empty()) return;
  float f = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), f);
  if (r.ec == std::errc() && r.ptr == v.data() + v.size() && std::isfinite(f) && f >= 0) {
    h.add(property, std::string(v) + "px");
    return;
  }
  // Reached by values that aren't plain non-negative numbers. The allowed characters leave out
  // parentheses, semicolons and spaces, so calc() or a second declaration doesn't get through.
  for (char c : v) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
              c == '-' || c == '%';
    if (!ok) return;
  }
  // Requiring a digit or dot in front drops keywords such as "auto" and negative sizes such as
  // "-5".
  if ((v[0] >= '0' && v[0] <= '9') || v[0] == '.') h.add(property, v);
}

// The same attribute means different things by element: text alignment in blocks and table parts,
// margins on hr, a float or margins on table, and a float or vertical alignment on img and the
// like. Values are compared in lower case, and a word outside the lists adds nothing.
void align_hints(Hints& h) {
  auto raw = h.attr("align");
  if (!raw) return;
  std::string v = ascii_lower(trim(*raw));
  auto any = [&](std::initializer_list<std::string_view> words) {
    for (auto w : words) if (v == w) return true;
    return false;
  };
  if (h.is({"p", "h1", "h2", "h3", "h4", "h5", "h6", "div", "td", "th", "tr", "thead", "tbody", "tfoot", "legend", "caption"})) {
    if (any({"left", "right", "justify"})) h.add("text-align", v);
    else if (any({"center", "middle", "absmiddle"})) h.add("text-align", h.is({"legend", "caption"}) ? "center" : "-webkit-center");
  } else if (h.is({"hr"})) {
    // Alignment of a rule is done with auto margins: the side that is auto takes up the free
    // space, and both sides auto centre it.
    if (v == "left") h.add("margin-left", "0"), h.add("margin-right", "auto");
    if (v == "right") h.add("margin-left", "auto"), h.add("margin-right", "0");
    if (v == "center") h.add("margin-left", "auto"), h.add("margin-right", "auto");
  } else if (h.is({"table"})) {
    if (any({"left", "right"})) h.add("float", v);
    if (any({"center", "middle"})) h.add("margin-left", "auto"), h.add("margin-right", "auto");
  } else if (h.is({"img", "embed", "input", "object", "iframe", "applet"})) {
    if (any({"left", "right"})) h.add("float", v);
    else if (v == "top") h.add("vertical-align", "top");
    else if (any({"middle", "center", "absmiddle"})) h.add("vertical-align", "middle");
    else if (any({"bottom", "baseline"})) h.add("vertical-align", "baseline");
    else if (v == "texttop") h.add("vertical-align", "text-top");
    else if (v == "absbottom") h.add("vertical-align", "bottom");
  }
}

// Width and height attributes in pixels give an image, video or canvas the ratio
// they describe until its picture gives its own ("auto W / H"), so that a
// picture still loading, or one that failed, keeps the room it will take.
void attribute_ratio(Hints& h) {
  // Both attributes must parse as pixels; a percentage on either side gives no ratio. width="640"
  // height="360" gives "auto 640 / 360".
  auto w = h.attr("width"), ht = h.attr("height");
  if (!w || !ht) return;
  auto dw = parse_hint_dimension(*w, true), dh = parse_hint_dimension(*ht, true);
  if (!dw || !dh || !dw->ends_with("px") || !dh->ends_with("px")) return;
  // The views point into dw and dh, so the unit can be cut off without a copy.
  std::string_view a(*dw), b(*dh);
  a.remove_suffix(2), b.remove_suffix(2);
  h.add("aspect-ratio", std::string("auto ").append(a).append(" / ").append(b));
}

// A cell's border and padding come from attributes of its table, not its own. That is why cells
// bypass the attribute test in presentational_hint_text.
void table_cell_hints(Hints& h, const dom::Document& doc, dom::NodeId node) {
  std::optional<dom::NodeId> at = doc.node(node).parent;
  // Row, row group and table are three steps up, and the limit of four allows one more. The
  // nearest table ends the walk, so an outer table's attributes don't reach the cells of a nested
  // one.
  for (int i = 0; i < 4 && at; ++i, at = doc.node(*at).parent) {
    const dom::ElementData* t = doc.element(*at);
    if (!t) return;
    if (t->name != "table") continue;
    if (auto b = t->get_attribute("border")) {
      auto n = parse_hint_integer(*b);
      // Only a border that reads as 0 leaves the cells without one. border="" doesn't parse and
      // still gives them the 1px line, whose width doesn't depend on the number.
      if (!n || *n != 0) h.add("border", "1px inset gray");
    }
    if (auto p = t->get_attribute("cellpadding")) {
      if (auto n = parse_hint_integer(*p)) h.add("padding", std::to_string(*n) + "px");
    }
    return;
  }
}

void list_type(Hints& h) {
  auto raw = h.attr("type");
  if (!raw) return;
  std::string_view v = trim(*raw);
  for (std::string_view k : {"square", "circle", "none", "disc"}) {
    // The words match in any case, whereas the one-letter types below are compared exactly,
    // because "a" and "A" or "i" and "I" select different markers.
    if (eq_ignore_ascii_case(v, k)) return h.add("list-style-type", k);
  }
  if (v == "1") h.add("list-style-type", "decimal");
  if (v == "a") h.add("list-style-type", "lower-alpha");
  if (v == "A") h.add("list-style-type", "upper-alpha");
  if (v == "i") h.add("list-style-type", "lower-roman");
  if (v == "I") h.add("list-style-type", "upper-roman");
}

// Runs after align_hints, so where both set a property, such as the margins, the value from here
// wins.
void last_hints(Hints& h, const dom::Document& doc, dom::NodeId node) {
  if (h.is({"td", "th"})) {
    table_cell_hints(h, doc, node);
    if (h.attr("nowrap")) h.add("white-space", "nowrap");
  }
  if (h.is({"hr"})) {
    if (auto v = h.attr("color")) {
      if (auto c = parse_legacy_color(*v)) {
        h.add("border-color", hex_color(*c)), h.add("background-color", hex_color(*c)), h.add("border-style", "solid");
      }
    }
    if (h.attr("noshade")) {
      h.add("border-style", "solid");
      // Gray is used only when there is no color attribute, so the colour added above isn't
      // overwritten.
      if (!h.attr("color")) h.add("border-color", "gray"), h.add("background-color", "gray");
    }
    if (auto v = h.attr("size")) {
      if (auto n = parse_hint_integer(*v)) {
        // The sheet gives hr a 1px border at the top and bottom, and these count towards the size.
        // size="10" sets a height of 8px, 10 with the borders. For 0 or 1 the bottom border is
        // removed, which leaves a single 1px line.
        if (*n < 2) h.add("border-bottom-width", "0");
        else h.add("height", std::to_string(*n - 2) + "px");
      }
    }
  }
  if (h.is({"ol", "ul", "li"})) list_type(h);
  if (h.is({"table"})) {
    if (auto v = h.attr("border")) {
      // A border attribute without a readable number, as in border="", counts as 1, while
      // border="0" adds nothing.
      int64_t n = parse_hint_integer(*v).value_or(1);
      if (n > 0) h.add("border-width", std::to_string(n) + "px"), h.add("border-style", "outset"), h.add("border-color", "gray");
    }
    h.integer_px({"border-spacing"}, "cellspacing");
  }
  if (h.is({"iframe"})) {
    if (auto v = h.attr("frameborder"); v && (trim(*v) == "0" || eq_ignore_ascii_case(trim(*v), "no"))) h.add("border", "none");
  }
  if (h.is({"img", "object"})) {
    h.integer_px({"border"}, "border", "px solid");
    h.integer_px({"margin-left", "margin-right"}, "hspace");
    h.integer_px({"margin-top", "margin-bottom"}, "vspace");
  }
}

// Whether an attribute is one the hints above read of the element they are
// for: an element with none of them (and no table cell, whose hints come from
// its table) has no hints.
bool is_hint_attribute(std::string_view name) {
  // Must name the attributes that the hint functions read, since presentational_hint_text returns
  // early for an element with none of them; a new hint attribute missing here would have no
  // effect. cellpadding, link and overflow aren't listed because cells, links and foreignObject
  // elements don't depend on this test.
  auto any = [&](std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
      if (name == n) return true;
    }
    return false;
  };
  // By the first letter, so that the common names (class, href, id, style,
  // title) end on a comparison or two of lengths.
  switch (name.empty() ? 0 : name[0]) {
    case 'a': return name == "align";
    case 'b': return any({"background", "bgcolor", "border", "bottommargin"});
    case 'c': return any({"color", "cellspacing"});
    case 'd': return name == "dir";  // dir=auto takes its direction from the text
    case 'f': return any({"face", "fill", "frameborder"});
    case 'h': return any({"height", "hspace"});
    case 'l': return name == "leftmargin";
    case 'm': return any({"marginheight", "marginwidth"});
    case 'n': return any({"noshade", "nowrap"});
    case 'p': return name == "pointer-events";
    case 'r': return name == "rightmargin";
    case 's': return any({"size", "stroke"});
    case 't': return any({"text", "topmargin", "type"});
    case 'v': return any({"valign", "vspace"});
    case 'w': return name == "width";
    default: return false;
  }
}

// The elements with hints of their own: every name the hints below ask for.
bool has_named_hints(std::string_view name) {
  // An element not in this set gets at most link colour, direction and paint hints, so a new
  // element-specific hint also needs its name here. The views refer to string literals, which last
  // as long as the program.
  static const std::unordered_set<std::string_view> kNames = {
      "body", "marquee", "table", "thead", "tbody", "tfoot", "tr", "td", "th", "font", "col", "colgroup",
      "hr", "img", "video", "embed", "iframe", "canvas", "object", "applet", "input", "svg", "p", "h1", "h2",
      "h3", "h4", "h5", "h6", "div", "legend", "caption", "ol", "ul", "li"};
  return kNames.contains(name);
}

// What :link matches: a and area elements with an href.
bool is_link(const dom::ElementData& e) {
  return (e.name == "a" || e.name == "area") && e.get_attribute("href");
}

// The colour the body's link attribute gives unvisited links, where the
// sheet's link colour would be: a rule of the page's on the link still wins.
void body_link_hint(Hints& h, const dom::Document& doc) {
  auto body = doc.body();
  const dom::ElementData* b = body ? doc.element(*body) : nullptr;
  // A document without a body, or a body without a link attribute, adds nothing and leaves the
  // sheet's link colour.
  if (!b || !b->get_attribute("link")) return;
  // A second Hints object reads the attribute from the body, and its text is then appended to the
  // link's own.
  Hints of_body{*b, {}};
  of_body.color("color", "link");
  h.text += of_body.text;
}

void paint_hints(Hints& h) {
  for (std::string_view paint : {"fill", "stroke"}) {
    if (auto v = h.attr(paint); v && v->find("var(") != std::string_view::npos) h.add(paint, *v);
  }
}

}  // namespace

// Tells whether direction has to be worked out from the text. An explicit ltr or rtl turns this
// off even for bdi, while a bdi with no dir, or with an unknown value, is still automatic.
bool auto_directional(const dom::ElementData& e) {
  // Every element is asked: the names are told apart by their lengths first.
  for (const dom::Attribute& a : e.attrs) {
    if (a.name.size() != 3 || a.name != "dir") continue;
    if (eq_ignore_ascii_case(a.value, "auto")) return true;
    if (eq_ignore_ascii_case(a.value, "ltr") || eq_ignore_ascii_case(a.value, "rtl")) return false;
    break;
  }
  return e.name.size() == 3 && e.name == "bdi";
}

namespace {

// The direction of the first strong character of UTF-8 text: 0 left to
// right, 1 right to left, 2 none.
uint8_t first_strong_direction(std::string_view text) {
  // The loop has no step of its own: next_utf8 moves `at` past the character it reads.
  for (size_t at = 0; at < text.size();) {
    char32_t c = base::next_utf8(text, at);
    // In ASCII only the letters are strong, so digits, spaces and punctuation are passed over
    // without asking ICU.
    if (c < 0x80 && !((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) continue;
    switch (u_charDirection(UChar32(c))) {
      case U_LEFT_TO_RIGHT: return 0;
      case U_RIGHT_TO_LEFT:
      // Arabic letters have a class apart from other right-to-left letters such as Hebrew, so both
      // must be tested.
      case U_RIGHT_TO_LEFT_ARABIC: return 1;
      default: break;
    }
  }
  return 2;
}

// The direction an auto-directional element takes from its text: that of
// the first strong character of its text in tree order, leaving out what
// has a direction of its own (bdi, elements with a dir of theirs) and text
// that is no content (script, style, textarea); a form field's value for
// a text field. Left to right when no character is strong.
bool auto_direction_is_rtl(const dom::Document& doc, dom::NodeId node, const dom::ElementData& e) {
  // An input has no text children, so its value attribute is read instead. A missing value counts
  // as empty text and gives left to right.
  if (e.name == "input") return first_strong_direction(e.get_attribute("value").value_or("")) == 1;
  const bool field = e.name == "textarea";
  std::vector<dom::NodeId> stack;
  // Children are pushed from last to first so that the first one is popped first. This makes the
  // stack yield nodes in tree order without recursion, whatever the depth.
  for (auto c = doc.node(node).last_child; c; c = doc.node(*c).prev_sibling) stack.push_back(*c);
  while (!stack.empty()) {
    const dom::Node& n = doc.node(stack.back());
    stack.pop_back();
    if (const dom::TextData* t = n.data.text()) {
      // The first text node with a strong character settles the answer; one with only digits or
      // spaces lets the search go on.
      if (uint8_t d = first_strong_direction(t->text); d != 2) return d == 1;
      continue;
    }
    const dom::ElementData* child = n.data.element();
    // For a textarea only its direct text children are read, so elements inside it aren't entered.
    if (!child || field) continue;
    auto v = child->get_attribute("dir");
    const bool own_direction = v && (eq_ignore_ascii_case(*v, "auto") || eq_ignore_ascii_case(*v, "ltr") ||
                                     eq_ignore_ascii_case(*v, "rtl"));
    // Skipping the element here also skips everything below it, because its children aren't
    // pushed.
    if (own_direction || child->name == "bdi" || child->name == "script" || child->name == "style" ||
        child->name == "textarea") {
      continue;
    }
    for (auto c = n.last_child; c; c = doc.node(*c).prev_sibling) stack.push_back(*c);
  }
  return false;
}

}  // namespace

// Special cases return first: a node that is no element, an svg made as HTML, and a foreignObject.
// What remains is built up in a fixed order, with alignment and the last hints near the end so
// that they override earlier ones.
std::string presentational_hint_text(const dom::Document& doc, dom::NodeId node) {
  const dom::ElementData* e = doc.element(node);
  if (!e) return {};
  // An svg element a script made as an HTML element is an unknown HTML
  // element: an inline box (the sheet's svg rule is for SVG's svg), with
  // none of the hints of SVG's.
  if (e->name == "svg" && doc.is_html_svg(node)) return "display:inline;";
  if (is_svg_foreign_object(doc, node, *e)) return foreign_object_hints(*e);
  const bool link = is_link(*e);
  // The quick way out for elements without a hint attribute. Cells, bdi and links must go on
  // regardless, because their hints can come from the table, the text or the body.
  if (e->name != "td" && e->name != "th" && e->name != "bdi" && !link &&
      std::none_of(e->attrs.begin(), e->attrs.end(),
                   [](const dom::Attribute& a) { return is_hint_attribute(a.name); })) {
    return {};
  }
  const bool auto_dir = auto_directional(*e);
  Hints h{*e, {}};
  if (link) body_link_hint(h, doc);
  // Both results are written out, so an auto-directional element doesn't inherit the direction of
  // its parent.
  if (auto_dir) h.add("direction", auto_direction_is_rtl(doc, node, *e) ? "rtl" : "ltr");
  // Most elements (spans, links, code) have none but the paint ones.
  if (!has_named_hints(e->name)) {
    paint_hints(h);
    return std::move(h.text);
  }
  if (h.is({"body", "marquee", "table", "thead", "tbody", "tfoot", "tr", "td", "th"})) h.color("background-color", "bgcolor");
  if (h.is({"body"})) body_hints(h);
  if (h.is({"font"})) font_hints(h);
  if (h.is({"table", "thead", "tbody", "tfoot", "tr", "td", "th"})) background_hint(h);
  const bool image_input = is_image_input(*e);
  // Zero is ignored for table parts but kept for images, frames and the like: width="0" on a td
  // adds nothing, on an img it gives 0px.
  if (h.is({"td", "th", "col", "colgroup", "table"})) h.dimension("width", "width", false);
  else if (image_input || h.is({"hr", "img", "video", "embed", "iframe", "object", "applet", "marquee"})) h.dimension("width", "width", true);
  if (h.is({"td", "th", "tr", "table"})) h.dimension("height", "height", false);
  else if (image_input || h.is({"img", "video", "embed", "iframe", "object", "applet", "marquee"})) h.dimension("height", "height", true);
  // A canvas gets only the ratio from its attributes here, with no width or height declaration.
  if (image_input || h.is({"img", "video", "canvas"})) attribute_ratio(h);
  if (h.is({"svg"})) svg_size(h, "width"), svg_size(h, "height"), svg_pointer_events(h);
  align_hints(h);
  paint_hints(h);
  if (h.is({"td", "th", "tr", "col", "colgroup", "thead", "tbody", "tfoot"})) {
    if (auto raw = h.attr("valign")) {
      std::string v = ascii_lower(trim(*raw));
      if (v == "top" || v == "middle" || v == "bottom" || v == "baseline") h.add("vertical-align", v);
      // "center" isn't a vertical-align keyword in CSS, so it's mapped to "middle".
      if (v == "center") h.add("vertical-align", "middle");
    }
  }
  last_hints(h, doc, node);
  return std::move(h.text);
}

// Returns an empty list without running the parser when the element has no hints. The resolver is
// passed on for URLs, such as the url() of a background attribute.
DeclarationList presentational_hints(const dom::Document& doc, dom::NodeId node, const UrlResolver& resolver) {
  std::string text = presentational_hint_text(doc, node);
  if (text.empty()) return {};
  return parse_declaration_block(text, resolver);
}

}  // namespace css
