// Box-tree construction: the box of every element by its display, anonymous
// inline boxes, and the collection of inline content into shaped items.
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "base/utf.h"
#include "font/installed.h"
#include "layout/bidi.h"
#include "layout/layout.h"
#include "layout/line_breaks.h"
#include "layout/sizing.h"
#include "layout/tab_stops.h"
#include "layout/table.h"

namespace layout {

namespace {

constexpr uint32_t kMaxBuildDepth = 600;

enum Display : uint8_t {
  kNone = 0, kBlock = 1, kInline = 2, kInlineBlock = 3, kFlex = 4, kInlineFlex = 5, kGrid = 6, kInlineGrid = 7,
  kListItem = 8, kTable = 9, kInlineTable = 10, kTableCell = 15, kContents = 19
};
constexpr uint8_t kPositionAbsolute = 2, kPositionFixed = 3;

bool is_element_named(const dom::Document& doc, NodeId node, std::string_view name) {
  return doc.node(node).data.is_element_named(name);
}

// Inline-level: an inline display that neither floats nor is taken out of flow.
bool is_inline_level(const css::ComputedStyle& s) {
  return sizing::is_inline_display(s.display) && s.css_float == 0 && s.position != kPositionAbsolute &&
         s.position != kPositionFixed;
}

bool is_html_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

const css::SharedStyle* style_of(const css::DocumentStyles& styles, NodeId node) {
  if (node >= styles.styles.size() || !styles.styles[node]) return nullptr;
  return &styles.styles[node];
}

// Collapses white space as white-space normal and nowrap do, or pre-line
// (which keeps line feeds, dropping the spaces before them), from `in` into
// `o`; returns the end of what it wrote. `space_before`: a space here would
// collapse away.
template <bool kPreLine>
char* collapse_spaces(std::string_view in, char* const begin, bool& space_before) {
  char* o = begin;
  for (char c : in) {
    if (kPreLine && c == '\n') {
      while (o > begin && o[-1] == ' ') --o;
      *o++ = '\n';
      space_before = true;
    } else if (is_html_space(c)) {
      if (!space_before) {
        *o++ = ' ';
        space_before = true;
      }
    } else {
      *o++ = c;
      space_before = false;
    }
  }
  return o;
}

// Collapses or preserves white space by the white-space code into `out`;
// updates the collector's line-start state. The text is written through a
// pointer into room made for all of it at once: collapsing only shortens it.
// Preserved tabs stay, to advance to their stops where lines place them.
void apply_white_space(std::string_view in, uint8_t white_space, bool& at_line_start, std::string& out) {
  if (white_space == 1 || white_space == 3) {
    out.resize(in.size());
    char* o = out.data();
    for (char c : in) {
      if (c != '\r') *o++ = c;
    }
    out.resize(size_t(o - out.data()));
    at_line_start = !out.empty() && out.back() == '\n';
    return;
  }
  out.resize(in.size());
  bool space_before = at_line_start;
  char* end = white_space == 4 ? collapse_spaces<true>(in, out.data(), space_before)
                               : collapse_spaces<false>(in, out.data(), space_before);
  out.resize(size_t(end - out.data()));
  at_line_start = space_before;
}

// An inside bullet is written as the character that looks like it.
std::string bullet_text(MarkerBullet bullet) {
  switch (bullet) {
    case MarkerBullet::Circle: return "\u25E6";
    case MarkerBullet::Square: return "\u25AA";
    default: return "\u2022";
  }
}

bool is_letter(char32_t c) { return (c < 0x80 && std::isalpha(int(c))) || u_isalpha(UChar32(c)); }

std::string transform_text(const std::string& in, uint8_t transform) {
  if (transform == 0) return in;
  std::u16string src = base::utf8_to_utf16(in);
  std::u16string dst(src.size() * 3 + 8, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  if (transform == 1 || transform == 2) {
    auto fn = transform == 1 ? u_strToUpper : u_strToLower;
    int32_t n = fn(reinterpret_cast<UChar*>(dst.data()), int32_t(dst.size()),
                   reinterpret_cast<const UChar*>(src.data()), int32_t(src.size()), "", &err);
    if (U_FAILURE(err)) return in;
    dst.resize(size_t(n));
    return base::utf16_to_utf8(dst);
  }
  // capitalize: the first letter of each word, a word starting after white space.
  std::string out;
  bool word_start = true;
  size_t i = 0;
  while (i < in.size()) {
    size_t start = i;
    char32_t c = base::next_utf8(in, i);
    if (u_isUWhiteSpace(UChar32(c))) {
      word_start = true;
      out.append(in, start, i - start);
    } else if (word_start && is_letter(c)) {
      word_start = false;
      std::u16string one = base::utf8_to_utf16(in.substr(start, i - start));
      std::u16string up(8, u'\0');
      err = U_ZERO_ERROR;
      int32_t n = u_strToUpper(reinterpret_cast<UChar*>(up.data()), int32_t(up.size()),
                               reinterpret_cast<const UChar*>(one.data()), int32_t(one.size()), "", &err);
      if (U_FAILURE(err)) {
        out.append(in, start, i - start);
      } else {
        up.resize(size_t(n));
        out += base::utf16_to_utf8(up);
      }
    } else {
      out.append(in, start, i - start);
    }
  }
  return out;
}

constexpr char32_t kIdeographicSpace = 0x3000;

// Capitals standing in for small ones: font-variant-caps drawn without the
// face's own small capitals (the shaper does not apply font features) sets
// the characters it makes small in capitals at this share of the font size.
// Which characters: for small-caps and petite-caps those that change when
// upper-cased; for all-small-caps and all-petite-caps every character; for
// unicase those that do not change (capitals, digits, punctuation), the
// small letters keeping their size. titling-caps changes nothing.
bool caps_small(uint8_t caps, char32_t c) {
  bool changes = u_hasBinaryProperty(UChar32(c), UCHAR_CHANGES_WHEN_UPPERCASED);
  switch (caps) {
    case css::kSmallCaps: case css::kPetiteCaps: return changes;
    case css::kAllSmallCaps: case css::kAllPetiteCaps: return true;
    case css::kUnicase: return !changes;
    default: return false;
  }
}

bool synthesises_caps(uint8_t caps) { return caps != css::kCapsNormal && caps != css::kTitlingCaps; }

// Calls f(text, small) for each run of `in` whose characters are all small
// or all not (a combining mark goes with the character before it), the
// small runs upper-cased.
template <class F>
void for_each_caps_run(std::string_view in, uint8_t caps, F&& f) {
  size_t start = 0, i = 0;
  bool small = false;
  std::string upper;
  auto flush = [&](size_t end) {
    if (end == start) return;
    std::string_view run = in.substr(start, end - start);
    if (!small) return f(run, false);
    upper = transform_text(std::string(run), 1);
    f(std::string_view(upper), true);
  };
  while (i < in.size()) {
    size_t at = i;
    char32_t c = base::next_utf8(in, i);
    if (at > start && (u_getCombiningClass(UChar32(c)) != 0 || c == 0x200D)) continue;
    bool s = caps_small(caps, c);
    if (at == 0) small = s;
    if (s != small) {
      flush(at);
      start = at, small = s;
    }
  }
  flush(in.size());
}

// What cutting text into pieces remembers of the text before the next
// character: its last character that is not a combining mark and the one
// before that, both 0 at the start and after spaces. ASCII pairs are read
// from their table inline; only other characters are looked up.
struct PairScan {
  char32_t before_before = 0, before = 0;
  // The class of `before` once looked up (kUnknown until then): text
  // outside ASCII looks each character's class up once.
  static constexpr uint8_t kUnknown = 255;
  uint8_t before_class = kUnknown;

  // Starts after text that ended as `end` (what text in the inline box
  // before ended with): a hyphen starting this text breaks before a digit
  // only after a letter or digit there.
  explicit PairScan(TextEnd end) : before_before(end.before_before), before(end.before) {}

  // Whether a line may break before the ASCII byte `b`, which then is the
  // last character.
  bool breaks_before_ascii(char32_t b) {
    bool breaks = before < 0x80 ? ascii_may_break(before_before, before, b)
                                : classes_break(before_before, before, class_before(), b, break_class(b));
    before_before = before;
    before = b;
    before_class = kUnknown;
    return breaks;
  }
  // Whether a line may break before the character `c` (not ASCII), which
  // then is the last character unless it combines with the one before.
  bool breaks_before(char32_t c) {
    uint8_t k = break_class(c);
    if (before != 0 && is_combining_class(k)) return false;
    bool breaks = before != 0 && classes_break(before_before, before, class_before(), c, k);
    before_before = before;
    before = c;
    before_class = k;
    return breaks;
  }
  void after_spaces() {
    before_before = before = 0;
    before_class = kUnknown;
  }

 private:
  uint8_t class_before() {
    if (before_class == kUnknown) before_class = break_class(before);
    return before_class;
  }
};

// Ends the piece of `text` from `start` at `pos`, when it holds any byte, and
// starts the next there. A function rather than a lambda holding references,
// so that the cutting loops keep their positions in registers.
inline void end_piece(std::vector<std::string_view>& pieces, const char* text, size_t& start, size_t pos) {
  if (pos > start) pieces.push_back(std::string_view(text + start, pos - start));
  start = pos;
}

// Cuts a segment into pieces at break opportunities, into `pieces`: a piece
// is a word and the spaces after it, and a word breaks where a line may
// break between two of its characters (see may_break_between) and, when
// `soft_hyphens`, after a soft hyphen; `before` is how the text before the
// segment ended. Where white space is kept (`kept_spaces`), an ideographic
// space is a piece of its own, as preserved spaces break on either side.
// ASCII bytes are read as they are: only other bytes are decoded.
void cut_pieces(std::string_view seg, bool soft_hyphens, bool kept_spaces, TextEnd before,
                std::vector<std::string_view>& pieces) {
  pieces.clear();
  const size_t n = seg.size();
  size_t start = 0, i = 0;
  PairScan scan(before);
  while (i < n) {
    while (i < n && seg[i] != ' ') {
      auto b = static_cast<unsigned char>(seg[i]);
      if (b < 0x80) {
        if (scan.breaks_before_ascii(b)) end_piece(pieces, seg.data(), start, i);
        ++i;
        continue;
      }
      size_t at = i;
      char32_t c = base::next_utf8(seg, i);
      bool alone = c == kIdeographicSpace && kept_spaces;
      if (scan.breaks_before(c) || alone) end_piece(pieces, seg.data(), start, at);
      if ((c == kSoftHyphenChar && soft_hyphens) || alone) end_piece(pieces, seg.data(), start, i);
    }
    while (i < n && seg[i] == ' ') ++i;
    end_piece(pieces, seg.data(), start, i);
    scan.after_spaces();
  }
}

// Collapses white space as white-space normal does, from `in` into `out`,
// and cuts what it writes into pieces as cut_pieces would, into `pieces`,
// in the same pass. Each byte written is the byte read (a space for any
// white space): the bytes a character is decoded from are read from `in`
// as they stand in `out`.
void collapse_and_cut(std::string_view in, bool soft_hyphens, TextEnd before, bool& at_line_start, std::string& out,
                      std::vector<std::string_view>& pieces) {
  pieces.clear();
  out.resize(in.size());
  char* const begin = out.data();
  char* o = begin;
  bool space_before = at_line_start;
  size_t start = 0;
  PairScan scan(before);
  for (size_t i = 0; i < in.size();) {
    auto b = static_cast<unsigned char>(in[i]);
    if (is_html_space(char(b))) {
      ++i;
      if (!space_before) {
        *o++ = ' ';
        space_before = true;
      }
      continue;
    }
    size_t at = size_t(o - begin);
    if (space_before) {
      if (at > start) end_piece(pieces, begin, start, at);
      scan.after_spaces();
    }
    space_before = false;
    if (b < 0x80) {
      if (scan.breaks_before_ascii(b)) end_piece(pieces, begin, start, at);
      *o++ = char(b);
      ++i;
      continue;
    }
    size_t from = i;
    char32_t c = base::next_utf8(in, i);
    std::memcpy(o, in.data() + from, i - from);
    o += i - from;
    if (scan.breaks_before(c)) end_piece(pieces, begin, start, at);
    if (c == kSoftHyphenChar && soft_hyphens) end_piece(pieces, begin, start, size_t(o - begin));
  }
  end_piece(pieces, begin, start, size_t(o - begin));
  out.resize(size_t(o - begin));
  at_line_start = space_before;
}

}  // namespace

// same_font_style (below) compares every field this reads.
text::FontStyle font_style_of(const css::ComputedStyle& s) {
  text::FontStyle f;
  f.families = s.font_family;
  f.generic = s.font_family_flag;
  f.weight = s.font_weight;
  f.style_kind = s.font_style.kind;
  f.oblique_angle = s.font_style.angle;
  f.stretch = s.font_stretch;
  f.size = s.font_size;
  f.optical_sizing = s.font_optical_sizing;
  if (s.font_variation_settings) {
    auto v = std::make_shared<std::vector<std::pair<uint32_t, float>>>();
    for (const auto& setting : *s.font_variation_settings) v->emplace_back(setting.tag, setting.value);
    f.variation_settings = std::move(v);
  }
  f.line_height_kind = s.line_height.kind;
  f.line_height = s.line_height.value;
  f.letter_spacing = s.letter_spacing;
  f.word_spacing = s.word_spacing;
  f.white_space = s.white_space;
  f.kerning = s.font_kerning != css::kKerningNone;
  f.ligatures = s.font_variant_ligatures;
  if (s.font_feature_settings && !s.font_feature_settings->empty()) {
    // CSS keeps a tag's first character in the low byte, fonts in the high one.
    auto v = std::make_shared<text::FeatureSettings>();
    for (const auto& setting : *s.font_feature_settings) v->emplace_back(__builtin_bswap32(setting.tag), setting.value);
    f.feature_settings = std::move(v);
  }
  if (s.lang) f.language = uint8_t(font::face_language(*s.lang));
  return f;
}

css::FontUnitSizes TextFontMetrics::font_units(const css::ComputedStyle& style) const {
  text::FontStyle fs = font_style_of(style);
  text::FaceId face = text_.face_for_style(fs);
  auto [ex, ch, ic, cap] = text_.font_unit_fractions(face).at(style.font_size);
  fs.line_height_kind = 0;
  return {ex, ch, ic, cap, text_.line_height(fs, face)};
}

uint16_t parse_span(std::optional<std::string_view> value) {
  if (!value) return 1;
  std::string_view v = *value;
  while (!v.empty() && is_html_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_html_space(v.back())) v.remove_suffix(1);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) return 1;
  while (v.size() > 1 && v.front() == '0') v.remove_prefix(1);
  if (v.size() > 4) return 1000;
  unsigned n = 0;
  std::from_chars(v.data(), v.data() + v.size(), n);
  if (n == 0) return 1;
  return uint16_t(std::min(n, 1000u));
}

css::ComputedStyle anonymous_style(const css::ComputedStyle& p) {
  css::ComputedStyle s;
  s.display = kBlock;
  s.color = p.color;
  s.font_family = p.font_family;
  s.font_family_flag = p.font_family_flag;
  s.lang = p.lang;
  s.font_size = p.font_size;
  s.font_stretch = p.font_stretch;
  s.font_style = p.font_style;
  s.font_weight = p.font_weight;
  s.font_variation_settings = p.font_variation_settings;
  s.font_optical_sizing = p.font_optical_sizing;
  s.line_height = p.line_height;
  s.letter_spacing = p.letter_spacing;
  s.word_spacing = p.word_spacing;
  s.text_align = p.text_align;
  s.text_indent = p.text_indent;
  s.text_transform = p.text_transform;
  s.white_space = p.white_space;
  s.word_break = p.word_break;
  s.border_collapse = p.border_collapse;
  s.border_spacing = p.border_spacing;
  s.border_spacing_y = p.border_spacing_y;
  s.list_style_type = p.list_style_type;
  s.list_style_position = p.list_style_position;
  s.cursor = p.cursor;
  s.visibility = p.visibility;
  s.orphans = p.orphans;
  s.tab_size = p.tab_size, s.tab_size_px = p.tab_size_px;
  s.text_align_last = p.text_align_last;
  s.widows = p.widows;
  s.direction = p.direction;
  s.font_kerning = p.font_kerning;
  s.font_variant_caps = p.font_variant_caps;
  s.font_variant_ligatures = p.font_variant_ligatures;
  s.font_feature_settings = p.font_feature_settings;
  return s;
}

css::ComputedStyle small_caps_of(const css::ComputedStyle& s) {
  css::ComputedStyle out = css::ComputedStyle::clone(s);
  out.font_size = std::round(s.font_size * kSmallCapsScale);
  return out;
}

css::SharedStyle BuildContext::small_caps_style(const css::SharedStyle& style) {
  auto [it, added] = small_caps_styles.try_emplace(style.get());
  if (added) it->second = std::make_shared<const css::ComputedStyle>(small_caps_of(*style));
  return it->second;
}

css::SharedStyle BuildContext::anonymous_style(const css::SharedStyle& parent) {
  auto [it, added] = anonymous_styles.try_emplace(parent.get());
  if (added) it->second = std::make_shared<const css::ComputedStyle>(layout::anonymous_style(*parent));
  return it->second;
}

InheritedInfo inherited_info(const dom::Document& document, NodeId node, const css::ComputedStyle& style,
                             const InheritedInfo& parent) {
  InheritedInfo info = parent;
  const dom::ElementData* e = document.element(node);
  std::string_view name = e ? std::string_view(e->name) : std::string_view();
  if ((name == "a" || name == "area") && dom::has_attribute(e->attrs, "href")) info.link = node;
  if (style.text_decoration_line != 0) {
    info.decoration_lines |= style.text_decoration_line;
    info.decoration_color = style.text_decoration_color.present ? style.text_decoration_color.color : style.color;
  }
  return info;
}

bool passes_same_down(const css::ComputedStyle& a, const css::ComputedStyle& b) {
  if (a.text_decoration_line != b.text_decoration_line) return false;
  if (a.text_decoration_line == 0) return true;
  auto colour = [](const css::ComputedStyle& s) {
    return s.text_decoration_color.present ? s.text_decoration_color.color : s.color;
  };
  return colour(a) == colour(b);
}

std::vector<NodeId> child_node_ids(const dom::Document& document, std::optional<NodeId> first_child) {
  std::vector<NodeId> out;
  for (auto c = first_child; c; c = document.node(*c).next_sibling) out.push_back(*c);
  return out;
}

ComposedChildren::ComposedChildren(const dom::Document& document, const css::DocumentStyles& styles, NodeId node) {
  first_.document_ = last_.document_ = &document;
  auto it = styles.flat_children.empty() ? styles.flat_children.end() : styles.flat_children.find(node);
  if (it != styles.flat_children.end()) {
    if (it->second.empty()) return;
    first_.kept_ = it->second.data();
    last_.kept_ = it->second.data() + it->second.size();
  } else {
    first_.node_ = document.node(node).first_child;
  }
}

ComposedChildren composed_children(const dom::Document& document, const css::DocumentStyles& styles, NodeId node) {
  return ComposedChildren(document, styles, node);
}

InlineCollector BuildContext::collector() {
  InlineCollector c;
  if (!spare_items.empty()) {
    c.items = std::move(spare_items.back());
    spare_items.pop_back();
  }
  return c;
}

void BuildContext::recycle(InlineCollector& collector) {
  collector.items.clear();
  spare_items.push_back(std::move(collector.items));
}

std::vector<LayoutBox> BuildContext::children_room() {
  if (spare_children.empty()) return {};
  std::vector<LayoutBox> room = std::move(spare_children.back());
  spare_children.pop_back();
  return room;
}

std::vector<LayoutBox> BuildContext::take_children(std::vector<LayoutBox>& room) {
  std::vector<LayoutBox> children(std::make_move_iterator(room.begin()), std::make_move_iterator(room.end()));
  room.clear();
  spare_children.push_back(std::move(room));
  return children;
}

namespace {

// How many items a run must hold before take_items keeps its vector.
constexpr size_t kManyItems = 4096;

// The collected items moved into a new inline layout, in a vector of just
// their number; the collector starts a run afresh. Many items that fill
// their vector keep it: a copy would double, for a moment, the memory of a
// long text (make_room_for_lines makes such vectors).

std::unique_ptr<InlineLayout> take_items(InlineCollector& collector) {
  auto layout = std::make_unique<InlineLayout>();
  std::vector<InlineItem>& items = collector.items;
  if (items.size() >= kManyItems && items.capacity() == items.size()) {
    layout->items = std::exchange(items, {});
  } else {
    layout->items.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  }
  collector.items.clear();
  collector.has_content = false;
  collector.holds_empty_element = false;
  collector.at_line_start = true;
  return layout;
}

}  // namespace

void flush_inline(BuildContext& cx, InlineCollector& collector, const css::SharedStyle& parent_style,
                  std::optional<NodeId> node, std::optional<NodeId> link, std::vector<LayoutBox>& children) {
  if (collector.has_content || collector.holds_empty_element) {
    // Elements open since before a block that split them go on in this
    // run: their boxes open again at its start, outermost first.
    size_t at = 0;
    for (const InlineCollector::OpenBox& o : collector.open_boxes) {
      if (o.opened_at == collector.flushes) break;
      collector.items.emplace(collector.items.begin() + std::ptrdiff_t(at++),
                              InlineStart{o.style, o.element, std::nullopt, true});
    }
    LayoutBox box;
    box.kind = BoxKind::Inline;
    const bool phantom = !collector.has_content;
    box.inline_layout = take_items(collector);
    box.inline_layout->phantom = phantom;
    box.node = node;
    box.link = link;
    box.style = cx.anonymous_style(parent_style);
    box.anonymous = true;
    children.push_back(std::move(box));
  } else {
    // A run with nothing to put on a line makes no lines: its floats become
    // blocks' siblings.
    for (InlineItem& item : collector.items) {
      auto* a = std::get_if<AtomicItem>(&item);
      if (a && a->box->style->css_float != 0) children.push_back(std::move(*a->box));
    }
  }
  collector.items.clear();
  collector.has_content = false;
  collector.holds_empty_element = false;
  collector.at_line_start = true;
  ++collector.flushes;
}

namespace {

// Whether font_style_of makes the same font style of both: it compares every
// field font_style_of reads (lists by identity, numbers bit for bit).
bool same_font_style(const css::ComputedStyle& a, const css::ComputedStyle& b) {
  auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  return a.font_family == b.font_family && a.font_family_flag == b.font_family_flag &&
         a.font_weight == b.font_weight && a.font_style == b.font_style && bits(a.font_stretch) == bits(b.font_stretch) &&
         bits(a.font_size) == bits(b.font_size) && a.font_optical_sizing == b.font_optical_sizing &&
         a.font_variation_settings == b.font_variation_settings && a.line_height.kind == b.line_height.kind &&
         bits(a.line_height.value) == bits(b.line_height.value) && bits(a.letter_spacing) == bits(b.letter_spacing) &&
         bits(a.word_spacing) == bits(b.word_spacing) && a.white_space == b.white_space &&
         a.font_kerning == b.font_kerning && a.font_variant_ligatures == b.font_variant_ligatures &&
         a.font_feature_settings == b.font_feature_settings &&
         (a.lang == b.lang || (a.lang && b.lang && *a.lang == *b.lang));
}

// A hash of every field same_font_style compares.
uint64_t font_style_hash(const css::ComputedStyle& s) {
  auto bits = [](float v) { return uint64_t(std::bit_cast<uint32_t>(v)); };
  uint64_t h = 0;
  auto mix = [&h](uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  };
  mix(reinterpret_cast<uintptr_t>(s.font_family.get()));
  mix(reinterpret_cast<uintptr_t>(s.font_variation_settings.get()));
  mix(uint64_t(s.font_family_flag) | uint64_t(s.font_weight) << 8 | uint64_t(s.font_style.kind) << 24 |
      uint64_t(uint16_t(s.font_style.angle)) << 40 | uint64_t(s.font_optical_sizing) << 56);
  mix(bits(s.font_stretch) | bits(s.font_size) << 32);
  mix(uint64_t(s.line_height.kind) | bits(s.line_height.value) << 32);
  mix(bits(s.letter_spacing) | bits(s.word_spacing) << 32);
  mix(s.white_space | uint64_t(s.font_kerning) << 8 | uint64_t(s.font_variant_ligatures) << 16);
  mix(reinterpret_cast<uintptr_t>(s.font_feature_settings.get()));
  if (s.lang) mix(std::hash<std::string>()(*s.lang));
  return h;
}

}  // namespace

const BuildContext::TextFace& BuildContext::text_face_for(const css::SharedStyle& style) {
  uint64_t address = reinterpret_cast<uintptr_t>(style.get());
  FaceMemo& memo = face_memos[(address * 0x9E3779B97F4A7C15ull) >> (64 - kFaceMemoBits)];
  if (memo.style == style) return *memo.face;
  const TextFace& f = find_text_face(style);
  memo.style = style;
  memo.face = &f;
  return f;
}

const BuildContext::TextFace& BuildContext::find_text_face(const css::SharedStyle& style) {
  uint64_t hash = font_style_hash(*style);
  auto [first, last] = text_faces_by_font.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (same_font_style(*it->second->style, *style)) return *it->second;
  TextFace& f = text_faces.emplace_back();
  f.font = font_style_of(*style);
  f.face = text_context.face_for_style(f.font);
  // Korean text takes the glyphs its fonts give the language (their spaces
  // are wider than the Chinese and Japanese ones), as in Chromium.
  if (f.font.language == uint8_t(font::FaceLanguage::kKorean))
    f.face = text_context.language_face(f.face, 0x4B4F5220 /* 'KOR ' */).value_or(f.face);
  f.style = style;
  text_faces_by_font.emplace(hash, &f);
  return f;
}

void BuildContext::note_pseudo_elements() {
  pseudo_elements_made = true;
  for (const auto* map : {&styles.before, &styles.after}) {
    for (const auto& [n, style] : *map) {
      if (n / 64 >= pseudo_elements.size()) pseudo_elements.resize(n / 64 + 1, 0);
      pseudo_elements[n / 64] |= uint64_t(1) << (n % 64);
    }
  }
}

std::string_view BuildContext::keep_text(std::string_view text, size_t pieces, TextItem& item) {
  constexpr size_t kChars = 32 << 10;
  constexpr size_t kPieces = 1 << 10;
  if (!store || store->chars.capacity() - store->chars.size() < text.size() ||
      store->pieces.capacity() - store->pieces.size() < pieces) {
    store = std::make_shared<TextStore>();
    store->chars.reserve(std::max(kChars, text.size()));
    store->pieces.reserve(std::max(kPieces, pieces));
  }
  size_t at = store->chars.size();
  store->chars.append(text);
  item.store = store;
  return std::string_view(store->chars.data() + at, text.size());
}

namespace {

// The pieces the measuring just appended to the store, viewed by `item`.
// Pieces are shaped one by one, so a word cut after a soft hyphen would
// lose the kerning between the letters either side of it, which the word
// keeps when no line breaks there: each such piece's width takes it in
// (its glyphs, shared with other pieces of the same text, stay as they are).
void kern_across_soft_hyphens(text::TextContext& tc, text::FaceId face, float size, std::span<text::TextPiece> pieces) {
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    std::string_view a = pieces[i].text, b = pieces[i + 1].text;
    if (!ends_in_soft_hyphen(a) || a.size() <= kSoftHyphen.size() || b.empty()) continue;
    size_t last = a.size() - kSoftHyphen.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(a[last]) & 0xC0) == 0x80) --last;
    size_t next = 0;
    base::next_utf8(b, next);
    std::string_view before = a.substr(last), after = b.substr(0, next);
    std::string pair = std::string(before) + std::string(after);
    pieces[i].width += tc.measure(face, size, pair) - tc.measure(face, size, before) - tc.measure(face, size, after);
  }
}

// Pieces are cut after the spaces that end them, so the kerning between
// such a space and the first letter of the next piece (space and A in
// Arial) would be lost where no line breaks: the space's width takes it in.
void kern_across_spaces(text::TextContext& tc, float size, std::span<text::TextPiece> pieces) {
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    text::TextPiece& p = pieces[i];
    if (p.trailing_space_width <= 0 || p.glyphs().empty() || pieces[i + 1].glyphs().empty()) continue;
    float k = tc.kerning_between(p.glyphs().back(), pieces[i + 1].glyphs().front(), size);
    p.width += k;
    p.trailing_space_width += k;
  }
}

// Whether an inline box's start (or end) edge takes room: a margin, border
// or padding there keeps the text on either side apart.
bool has_edge(const css::ComputedStyle& s, int side) {
  auto px = [](const css::LengthPercentage& v) { return v.kind == css::LengthPercentage::Auto ? 0.0f : v.a; };
  return px(s.margin[side]) != 0 || s.border_width[side] != 0 || px(s.padding[side]) != 0;
}

// Whether an element's text is shaped apart from the text around it: its
// unicode-bidi isolates it (the default sheet's blocks, bdi, bdo and any
// element with a dir attribute) or embeds it at a level of its own.
bool isolates(const dom::Document& doc, const css::DocumentStyles& styles, NodeId id) {
  if (!doc.node(id).data.element()) return false;
  const css::SharedStyle* style = style_of(styles, id);
  return style && (*style)->unicode_bidi != css::kBidiNormal;
}

// Whether an isolating element is (or holds) one of the two nodes and not
// the other.
bool isolated_apart(const dom::Document& doc, const css::DocumentStyles& styles, NodeId a, NodeId b) {
  std::vector<NodeId> from_a;
  for (std::optional<NodeId> at = a; at; at = doc.node(*at).parent) from_a.push_back(*at);
  for (std::optional<NodeId> at = b; at; at = doc.node(*at).parent) {
    auto common = std::find(from_a.begin(), from_a.end(), *at);
    if (common != from_a.end()) {
      return std::any_of(from_a.begin(), common, [&](NodeId id) { return isolates(doc, styles, id); });
    }
    if (isolates(doc, styles, *at)) return true;
  }
  return false;
}

// The text item before items[end] with only inline box boundaries that
// take no room between (its index in `at`); none past anything else.
const TextItem* joined_text_before(const std::vector<InlineItem>& items, size_t end, size_t& at) {
  for (at = end; at-- > 0;) {
    if (const auto* start = std::get_if<InlineStart>(&items[at])) {
      if (has_edge(*start->style, sizing::kLeft)) return nullptr;
    } else if (const auto* close = std::get_if<InlineEnd>(&items[at])) {
      if (has_edge(*close->style, sizing::kRight)) return nullptr;
    } else {
      return std::get_if<TextItem>(&items[at]);
    }
  }
  return nullptr;
}

// An item of one collapsible space (between two elements, say).
bool lone_space(const TextItem& t) {
  return t.pieces.size() == 1 && t.pieces[0].trailing_spaces_hang && !t.pieces[0].text.empty() &&
         t.pieces[0].text.find_first_not_of(' ') == std::string_view::npos;
}

// The kerning between the last letter of `before` and the first of `next`,
// kept in the last piece of `before` when both are one run to the shaper.
void kern_pair(BuildContext& cx, const TextItem& before, const TextItem& next) {
  if (before.face != next.face || before.style->font_size != next.style->font_size ||
      before.style->letter_spacing != 0 || next.style->letter_spacing != 0 || before.pieces.empty() ||
      before.pieces.back().glyphs().empty() || next.pieces.empty() || next.pieces.front().glyphs().empty()) {
    return;
  }
  auto& last = const_cast<text::TextPiece&>(before.pieces.back());
  float k = cx.text_context.kerning_between(last.glyphs().back(), next.pieces.front().glyphs().front(),
                                            next.style->font_size);
  if (k == 0) return;
  const size_t nodes = cx.document.nodes.size();
  if (before.node && next.node && *before.node < nodes && *next.node < nodes &&
      isolated_apart(cx.document, cx.styles, *before.node, *next.node)) {
    return;
  }
  last.width += k;
  if (last.trailing_space_width > 0) last.trailing_space_width += k;
}

// Text on either side of inline box boundaries is shaped as one run when it
// keeps its face and size and the boxes take no room there and isolate
// nothing (as Chromium does): the kerning between the last letter of one
// element's text and the first of the next stays, in the earlier text's last
// piece ("RSA" before a space is as wide as in "RSA x"). A lone space waits
// for the text after it: where its line ends it goes, with its kerning. The
// pieces lie in a store this build made.
void kern_with_text_before(BuildContext& cx, const InlineCollector& collector, const TextItem& next) {
  if (lone_space(next)) return;
  size_t at = 0, space_at = 0;
  const TextItem* before = joined_text_before(collector.items, collector.items.size(), at);
  if (!before) return;
  if (lone_space(*before)) {
    if (const TextItem* first = joined_text_before(collector.items, at, space_at)) kern_pair(cx, *first, *before);
  }
  kern_pair(cx, *before, next);
}

void view_pieces(BuildContext& cx, TextItem& item, size_t first) {
  item.pieces = std::span<const text::TextPiece>(cx.store->pieces.data() + first, cx.store->pieces.size() - first);
}

}  // namespace

namespace {

// Text of many lines makes an item of each line that is not empty and one
// of each line feed: room for just that many when they are more than the
// collector would reach by doubling, which would leave up to half unused.
void make_room_for_lines(InlineCollector& collector, std::string_view text) {
  if (text.size() < kManyItems) return;
  size_t items = 1;
  for (size_t at = 0, lf; (lf = text.find('\n', at)) != std::string_view::npos; at = lf + 1) items += lf > at ? 2 : 1;
  if (text.back() == '\n') --items;  // no item after the last line feed
  size_t needed = collector.items.size() + items;
  if (needed >= kManyItems && needed > 2 * collector.items.capacity()) collector.items.reserve(needed);
}

}  // namespace

namespace {

// Cuts every preserved tab out of the pieces into a piece of its own.
void cut_out_tabs(std::vector<std::string_view>& pieces) {
  std::vector<std::string_view> out;
  for (std::string_view p : pieces) {
    size_t from = 0;
    for (size_t tab; (tab = p.find('\t', from)) != std::string_view::npos; from = tab + 1) {
      if (tab > from) out.push_back(p.substr(from, tab - from));
      out.push_back(p.substr(tab, 1));
    }
    if (from < p.size()) out.push_back(p.substr(from));
  }
  pieces = std::move(out);
}

// Measures the pieces, those between tabs as text is; a tab piece draws
// nothing and takes its width where a line places it.
void measure_pieces_and_tabs(text::TextContext& tc, text::FaceId face, float size, const text::FontStyle& fs,
                             std::span<const std::string_view> pieces, std::vector<text::TextPiece>& out) {
  size_t run = 0;
  for (size_t i = 0; i <= pieces.size(); ++i) {
    if (i < pieces.size() && pieces[i] != "\t") continue;
    if (i > run) text::measure_text_pieces(tc, face, size, fs, pieces.subspan(run, i - run), out);
    if (i < pieces.size()) {
      text::TextPiece& tab = out.emplace_back();
      tab.shared_glyphs = tab_glyphs(face);
      tab.text = pieces[i];
      tab.trailing_spaces_hang = fs.white_space == 1 ? 0 : 1;
    }
    run = i + 1;
  }
}

// How the text collected last ends, when only inline box edges and empty
// elements came after it: the pair the next text's first characters make
// with it.
TextEnd text_before(const InlineCollector& collector) {
  for (auto it = collector.items.rbegin(); it != collector.items.rend(); ++it) {
    if (std::holds_alternative<InlineStart>(*it) || std::holds_alternative<InlineEnd>(*it)) continue;
    const auto* t = std::get_if<TextItem>(&*it);
    if (!t || t->line_break != 0 || t->pieces.empty()) return {};
    if (!t->pieces.back().text.empty()) return text_end(t->pieces.back().text);
  }
  return {};
}

// The text items of collected text `rest` (its white space applied) in
// `style`: one for each part between line feeds; `small_caps` when they
// are capitals standing in for small ones.
void collect_segments(BuildContext& cx, InlineCollector& collector, std::string_view rest,
                      const css::SharedStyle& style, std::optional<NodeId> node, const InheritedInfo& inherited,
                      std::optional<NodeId> source, bool cut_already, TextEnd before, bool small_caps = false,
                      std::optional<text::FaceId> own_face = std::nullopt) {
  const bool soft_hyphens = style->hyphens != css::kHyphensNone;
  const BuildContext::TextFace& tf = cx.text_face_for(style);
  const text::FontStyle& fs = tf.font;
  text::FaceId face = own_face.value_or(tf.face);
  text::TextContext& tc = cx.text_context;
  while (true) {
    size_t lf = rest.find('\n');
    std::string_view seg = rest.substr(0, lf);
    if (!seg.empty()) {
      TextItem item;
      item.node = node;
      item.source = source;
      item.link = inherited.link;
      item.pointer_target = inherited.pointer_target;
      item.style = style;
      item.small_caps = small_caps;
      item.face = face;
      item.decoration_color = inherited.decoration_color;
      item.decoration_lines = uint8_t(inherited.decoration_lines | style->text_decoration_line);
      bool tabs = !cut_already && seg.find('\t') != std::string_view::npos;
      if ((style->white_space == 1 || style->white_space == 2) && !tabs) {
        seg = cx.keep_text(seg, 1, item);
        size_t first = cx.store->pieces.size();
        text::measure_text_piece(tc, face, style->font_size, fs, seg, cx.store->pieces);
        view_pieces(cx, item, first);
      } else {
        // The pieces are cut before the text is kept, which tells how many
        // the store must make room for; they then view the kept copy.
        if (style->white_space == 1) {
          cx.pieces.assign(1, seg);
        } else if (!cut_already) {
          cut_pieces(seg, soft_hyphens, style->white_space == 3, before, cx.pieces);
        }
        if (tabs) cut_out_tabs(cx.pieces);
        std::string_view kept = cx.keep_text(seg, cx.pieces.size(), item);
        for (std::string_view& piece : cx.pieces) piece = kept.substr(size_t(piece.data() - seg.data()), piece.size());
        seg = kept;
        size_t first = cx.store->pieces.size();
        if (tabs) {
          measure_pieces_and_tabs(tc, face, style->font_size, fs, cx.pieces, cx.store->pieces);
        } else {
          text::measure_text_pieces(tc, face, style->font_size, fs, cx.pieces, cx.store->pieces);
        }
        if (tc.face(face).kerning) kern_across_spaces(tc, style->font_size, std::span(cx.store->pieces).subspan(first));
        if (soft_hyphens && seg.find(kSoftHyphen) != std::string_view::npos) {
          kern_across_soft_hyphens(tc, face, style->font_size, std::span(cx.store->pieces).subspan(first));
        }
        view_pieces(cx, item, first);
      }
      // Spaces that white-space keeps are content even alone.
      bool kept_spaces = style->white_space == 1 || style->white_space == 3;
      if (kept_spaces || seg.find_first_not_of(' ') != std::string_view::npos) collector.has_content = true;
      kern_with_text_before(cx, collector, item);
      collector.items.emplace_back(std::move(item));
    }
    if (lf == std::string_view::npos) break;
    collector.items.emplace_back(LineBreakItem{});
    collector.has_content = true;
    rest = rest.substr(lf + 1);
    before = {};
  }
}

}  // namespace

void collect_text(BuildContext& cx, InlineCollector& collector, std::string_view input,
                  const css::SharedStyle& style, std::optional<NodeId> node, const InheritedInfo& inherited,
                  std::optional<NodeId> source) {
  // Text in white-space normal, not transformed, is collapsed and cut into
  // pieces in one pass; it holds no line feed, so it is one segment.
  // Small capitals come from the face's own glyphs where it has them, as
  // in Chromium (petite capitals from its small ones); else capitals stand
  // in for them at a smaller size.
  std::optional<text::FaceId> own_caps;
  const uint8_t kind = style->font_variant_caps;
  if (synthesises_caps(kind) && kind != css::kUnicase) {
    const bool capitals_too = kind == css::kAllSmallCaps || kind == css::kAllPetiteCaps;
    own_caps = cx.text_context.small_caps_face(cx.text_face_for(style).face, capitals_too ? 2 : 1);
  }
  const bool caps = synthesises_caps(kind) && !own_caps;
  const bool cut_already = style->white_space == 0 && style->text_transform == 0 && !caps;
  const bool soft_hyphens = style->hyphens != css::kHyphensNone;
  TextEnd before = text_before(collector);
  if (cut_already) {
    collapse_and_cut(input, soft_hyphens, before, collector.at_line_start, cx.written, cx.pieces);
  } else {
    apply_white_space(input, style->white_space, collector.at_line_start, cx.written);
  }
  if (cx.written.empty()) return;
  std::string transformed;
  std::string_view rest = cx.written;
  if (style->text_transform != 0) {
    transformed = transform_text(cx.written, style->text_transform);
    rest = transformed;
  }
  make_room_for_lines(collector, rest);
  if (!caps) return collect_segments(cx, collector, rest, style, node, inherited, source, cut_already, before, false, own_caps);
  for_each_caps_run(rest, style->font_variant_caps, [&](std::string_view run, bool small) {
    collect_segments(cx, collector, run, small ? cx.small_caps_style(style) : style, node, inherited, source, false,
                     text_before(collector), small);
  });
}


namespace {

// An empty text item that makes an empty inline element take part in lines.
TextItem empty_text_item(BuildContext& cx, NodeId node, const css::SharedStyle& style, const InheritedInfo& info) {
  TextItem item;
  cx.keep_text({}, 1, item);
  size_t first = cx.store->pieces.size();
  cx.store->pieces.emplace_back().trailing_spaces_hang = 1;
  view_pieces(cx, item, first);
  item.node = node;
  item.link = info.link;
  item.style = style;
  item.face = cx.text_face_for(style).face;
  return item;
}

bool differs_from_parent(const css::ComputedStyle& s, const css::ComputedStyle& p) {
  bool lh_differs = s.line_height.kind != p.line_height.kind ||
                    (s.line_height.kind != 0 && s.line_height.value != p.line_height.value);
  bool family_differs = s.font_family != p.font_family &&
                        !(s.font_family && p.font_family && *s.font_family == *p.font_family);
  // vertical-align other than baseline moves it off the baseline (top
  // and bottom to the edges of the line or of a box so aligned).
  return s.font_size != p.font_size || lh_differs || family_differs || s.vertical_align_kind != 0;
}

// Whether an inline element's margin, border or padding on a side of the
// line's axis (1 right, 3 left) takes room: a line holding only that edge
// of an element with no content still counts as a line.
bool has_side_edge(const css::ComputedStyle& s, int side) {
  auto nonzero = [](const css::LengthPercentage& v) { return !(v.kind == v.Px && v.a == 0); };
  return s.border_width[size_t(side)] > 0 || nonzero(s.padding[size_t(side)]) || nonzero(s.margin[size_t(side)]);
}

}  // namespace

bool is_decorated(const css::ComputedStyle& s) {
  bool border = std::any_of(s.border_width.begin(), s.border_width.end(), [](float w) { return w > 0; });
  bool padding = std::any_of(s.padding.begin(), s.padding.end(),
                             [](const css::LengthPercentage& p) { return !(p.kind == p.Px && p.a == 0); });
  auto nonzero = [](const css::LengthPercentage& m) { return !(m.kind == m.Px && m.a == 0); };
  bool relative_offset = s.position == 1 && std::any_of(s.inset.begin(), s.inset.end(), [](const auto& v) {
                           return v.kind != css::LengthPercentage::Auto;
                         });
  return s.background_color.a != 0 || s.background_gradient || border || padding || nonzero(s.margin[1]) ||
         nonzero(s.margin[3]) || relative_offset;
}

namespace {

// Whether an inline element stands apart from the inline element around it
// on the lines: it is moved off the baseline, has margins, or its font has
// another height about the baseline. The element around it then gets a box
// of its own there, spanning its own font, as one holding atomic inline
// boxes does.
bool stands_apart(BuildContext& cx, NodeId child, const css::SharedStyle& own, const css::SharedStyle& around) {
  const css::ComputedStyle &c = *own, &p = *around;
  if (c.display != kInline || !is_inline_level(c) || is_element_named(cx.document, child, "br")) return false;
  auto nonzero = [](const css::LengthPercentage& m) { return !(m.kind == m.Px && m.a == 0); };
  if (c.vertical_align_kind != 0 || std::any_of(c.margin.begin(), c.margin.end(), nonzero)) return true;
  bool same_font = c.font_size == p.font_size && c.font_weight == p.font_weight && c.font_style == p.font_style &&
                   (c.font_family == p.font_family || (c.font_family && p.font_family && *c.font_family == *p.font_family));
  if (same_font) return false;
  text::TextContext& tc = cx.text_context;
  return tc.ascent_descent(cx.text_face_for(own).face, c.font_size) !=
         tc.ascent_descent(cx.text_face_for(around).face, p.font_size);
}

// Whether the element's inline ::before or ::after content stands apart
// from the element, as an inline child would.
bool pseudo_stands_apart(BuildContext& cx, NodeId element, const css::SharedStyle& style) {
  for (const auto* map : {&cx.styles.before, &cx.styles.after}) {
    auto it = map->find(element);
    if (it != map->end() && it->second && stands_apart(cx, element, it->second, style)) return true;
  }
  return false;
}

// A run of table parts outside a table, with the white space between
// them, waiting for the anonymous table that holds it.
struct TablePartRun {
  std::vector<NodeId> nodes;
  size_t parts = 0;

  // Takes `child` (an element of style `s`, or text when null) into the
  // run when it belongs there: a table part; once the run has one, white
  // space and elements that make no box. Tells whether it did.
  bool take(const dom::Document& doc, NodeId child, const css::ComputedStyle* s) {
    if (s && is_table_part(*s) && !in_top_layer(doc, child)) {
      nodes.push_back(child);
      ++parts;
      return true;
    }
    if (parts == 0) return false;
    if (s) return s->display == kNone;
    const dom::TextData* t = doc.node(child).data.text();
    if (!t || !std::all_of(t->text.begin(), t->text.end(), [](char c) { return is_html_space(c); })) return false;
    nodes.push_back(child);
    return true;
  }
  // The run's nodes up to its last part; the run is empty after.
  std::vector<NodeId> close(const dom::Document& doc) {
    while (!nodes.empty() && !doc.node(nodes.back()).data.is_element()) nodes.pop_back();
    parts = 0;
    return std::exchange(nodes, {});
  }
};

void pseudo_content(BuildContext& cx, NodeId element, bool before, InlineCollector& collector,
                    std::vector<LayoutBox>& children, const css::SharedStyle& parent_style, const InheritedInfo& info);

// The ::before or ::after content of an element, told absent from a bit
// before any call.
inline void generated_content(BuildContext& cx, NodeId element, bool before, InlineCollector& collector,
                              std::vector<LayoutBox>& children, const css::SharedStyle& parent_style,
                              const InheritedInfo& info) {
  if (cx.may_have_pseudo(element)) pseudo_content(cx, element, before, collector, children, parent_style, info);
}

}  // namespace

// The style a fieldset or its rendered legend is laid out in when its own
// display would put it on a line: a fieldset there is an inline block, and
// the legend, which stands on the fieldset's border, a block. None for any
// other element.
css::SharedStyle form_box_style(const BuildContext& cx, NodeId element, const css::ComputedStyle& s) {
  uint8_t display = s.display;
  if (display != kInline && display != kInlineBlock && display != kInlineFlex && display != kInlineGrid) return {};
  const dom::ElementData* e = cx.document.element(element);
  if (!e) return {};
  uint8_t used = display;
  if (e->name == "fieldset") {
    if (display == kInline) used = kInlineBlock;
  } else if (e->name == "legend" && is_inline_level(s)) {
    dom::NodeLink parent = cx.document.node(element).parent;
    if (!parent || !is_element_named(cx.document, *parent, "fieldset")) return {};
    for (auto c = cx.document.node(*parent).first_child; c && *c != element; c = cx.document.node(*c).next_sibling) {
      const css::SharedStyle* cs = is_element_named(cx.document, *c, "legend") ? style_of(cx.styles, *c) : nullptr;
      if (cs && (*cs)->display != kNone && (*cs)->css_float == 0 && !sizing::is_out_of_flow(**cs)) return {};
    }
    used = display == kInlineFlex ? kFlex : display == kInlineGrid ? kGrid : kBlock;
  }
  if (used == display) return {};
  css::ComputedStyle boxed = css::ComputedStyle::clone(s);
  boxed.display = used;
  return std::make_shared<const css::ComputedStyle>(std::move(boxed));
}

void collect_inline(BuildContext& cx, NodeId element, const css::SharedStyle& style,
                    const css::SharedStyle& parent_style, const InheritedInfo& parent_info,
                    InlineCollector& collector, std::vector<LayoutBox>& children) {
  const css::ComputedStyle& s = *style;
  if (s.display == kNone || in_top_layer(cx.document, element)) return;
  if (s.display == kContents) {
    InheritedInfo info = inherited_info(cx.document, element, s, parent_info);
    collect_children(cx, element, parent_style, info, collector, children);
    return;
  }
  if (css::SharedStyle boxed = form_box_style(cx, element, s)) {
    collect_inline(cx, element, boxed, parent_style, parent_info, collector, children);
    return;
  }
  if (is_element_named(cx.document, element, "br")) {
    // The break keeps a place on its line, in the font of the text around
    // it (its own font sizes nothing): an empty item holds it.
    const css::SharedStyle* around = nullptr;
    if (dom::NodeLink parent = cx.document.node(element).parent) around = style_of(cx.styles, *parent);
    TextItem mark = empty_text_item(cx, element, around ? *around : style, parent_info);
    mark.line_break = around && around->get() == parent_style.get() ? kBreakInBlock : kBreakInElement;
    collector.items.emplace_back(std::move(mark));
    collector.items.emplace_back(LineBreakItem{sizing::clear_sides(s, parent_style->direction)});
    collector.has_content = true;
    collector.at_line_start = true;
    return;
  }
  if (is_element_named(cx.document, element, "wbr")) {
    // A word break opportunity: a zero-width space, which lines may break
    // after as after any such space. It holds a line of its own as text
    // does, but the element gets no box: the space lies in its parent.
    bool at_line_start = collector.at_line_start;
    const size_t items = collector.items.size();
    collect_text(cx, collector, kZeroWidthSpace, style, cx.document.node(element).parent, parent_info);
    if (collector.items.size() > items)
      if (auto* t = std::get_if<TextItem>(&collector.items.back())) t->word_break = true;
    collector.at_line_start = at_line_start;
    return;
  }
  // An absolutely positioned box after content of the line stays in it,
  // taking no room there: its static position is where it stands. So does
  // one that was inline before it was taken out of flow wherever it is met:
  // it stands where the line's alignment puts it, on a line of no height
  // when nothing else is there. A float in a run goes in it too (line
  // layout places it beside the line it is met on, or below), which a run
  // without content hands back as a block's sibling.
  bool out_of_flow = s.position == kPositionAbsolute || s.position == kPositionFixed;
  bool inline_origin = out_of_flow && sizing::is_inline_display(s.original_display);
  bool in_run = collector.has_content || !collector.items.empty();
  if (((collector.has_content && out_of_flow) || inline_origin || (in_run && s.css_float != 0)) &&
      !in_top_layer(cx.document, element)) {
    collector.items.emplace_back(AtomicItem{std::make_unique<LayoutBox>(build_box(cx, element, style, parent_info))});
    if (inline_origin && !collector.has_content) collector.holds_empty_element = true;
    return;
  }
  if (!is_inline_level(s)) {
    flush_inline(cx, collector, parent_style, cx.document.node(element).parent, parent_info.link, children);
    children.push_back(build_box(cx, element, style, parent_info));
    return;
  }
  ReplacedAnswer replaced = replaced_content(cx, element);
  if (std::holds_alternative<RendersNothing>(replaced)) return;
  if (s.display != kInline || std::holds_alternative<ReplacedContent>(replaced) ||
      std::holds_alternative<ImageFallback>(replaced)) {
    collector.items.emplace_back(AtomicItem{std::make_unique<LayoutBox>(build_box(cx, element, style, parent_info))});
    if (s.position != kPositionAbsolute && s.position != kPositionFixed && s.css_float == 0) ++collector.atomics;
    collector.has_content = true;
    collector.at_line_start = false;  // a space after the box separates it from what follows
    return;
  }
  InheritedInfo info = inherited_info(cx.document, element, s, parent_info);
  if (!s.pointer_events_none()) info.pointer_target = PointerTarget{element, info.link};
  bool decorated = is_decorated(s);
  // An element that embeds, isolates or overrides its text's direction
  // opens and closes a box on the lines, where reordering them starts and
  // ends its level; a positioned one, whose pieces are the containing
  // block of the absolutely positioned boxes inside it, does too, and so
  // does one that wraps otherwise than its parent, which decides whether
  // the line may break between its children's texts.
  bool pair = decorated || differs_from_parent(s, *parent_style) || s.unicode_bidi != css::kBidiNormal ||
              s.position == 1 || s.position == 4 || s.white_space != parent_style->white_space;
  // Its start edge, though nothing follows it before a block splits it,
  // gives the run before the block a line.
  const int start = s.direction == 1 ? 1 : 3;
  if (pair) {
    collector.items.emplace_back(InlineStart{style, element});
    collector.open_boxes.push_back({style, element, collector.flushes});
    if (has_side_edge(s, start)) collector.has_content = true;
  }
  const bool opened = pair;
  size_t mark = collector.items.size();
  uint32_t atomics = collector.atomics, flushes = collector.flushes;
  bool apart = false;
  ++cx.depth;
  if (cx.depth < kMaxBuildDepth) {
    generated_content(cx, element, true, collector, children, parent_style, info);
    // Table parts inside an inline (a cell, a row, ...) gather, with the
    // white space between them, into a run that an anonymous inline table
    // holds on the line.
    TablePartRun run;
    auto close_run = [&] {
      if (run.parts == 0) return;
      std::vector<NodeId> nodes = run.close(cx.document);
      collector.items.emplace_back(
          AtomicItem{std::make_unique<LayoutBox>(anonymous_table(cx, nodes, element, style, info, true))});
      ++collector.atomics;
      collector.has_content = true;
      collector.at_line_start = false;
    };
    for (NodeId child : composed_children(cx.document, cx.styles, element)) {
      const dom::NodeData& data = cx.document.node(child).data;
      if (data.is_element()) {
        if (const css::SharedStyle* cs = style_of(cx.styles, child)) {
          if (run.take(cx.document, child, cs->get())) continue;
          close_run();
          apart = apart || (!pair && stands_apart(cx, child, *cs, style));
          collect_inline(cx, child, *cs, parent_style, info, collector, children);
        }
      } else if (const dom::TextData* t = data.text()) {
        if (run.take(cx.document, child, nullptr)) continue;
        close_run();
        collect_text(cx, collector, t->text, style, element, info, child);
      }
    }
    close_run();
    generated_content(cx, element, false, collector, children, parent_style, info);
    apart = apart || (!pair && cx.may_have_pseudo(element) && pseudo_stands_apart(cx, element, style));
  }
  --cx.depth;
  // An element holding nothing but floats and positioned boxes is empty on
  // the line too: it lies where they were met, though a run with nothing
  // else still makes no line for it.
  auto placed_apart = [](const InlineItem& i) {
    const auto* a = std::get_if<AtomicItem>(&i);
    return a && (sizing::is_out_of_flow(*a->box->style) || a->box->style->css_float != 0);
  };
  // After a block split it, the run before the block took the items from
  // `mark` with it: fewer may be left than that.
  const bool split_here = collector.flushes != flushes;
  const bool after_mark = collector.items.size() > mark;
  const auto held = collector.items.begin() + std::ptrdiff_t(std::min(mark, collector.items.size()));
  const bool empty = collector.items.size() == mark;
  if (empty || (after_mark && std::all_of(held, collector.items.end(), placed_apart))) {
    collector.items.emplace_back(empty_text_item(cx, element, style, info));
    if (empty) collector.holds_empty_element = true;
  } else if (!split_here && after_mark && std::all_of(held, collector.items.end(), [](const InlineItem& i) {
               return std::holds_alternative<LineBreakItem>(i);
             })) {
    // One holding only preserved line breaks keeps a place where the first
    // one ends its line.
    collector.items.emplace(held, empty_text_item(cx, element, style, info));
  }
  // An element holding atomic inline boxes, or inline boxes standing apart,
  // gets a box of its own on the lines: its fragments there span its font's
  // ascent and descent, whatever the boxes inside stick out.
  if (!pair && (collector.atomics != atomics || apart) && collector.flushes == flushes) {
    collector.items.emplace(collector.items.begin() + std::ptrdiff_t(mark), InlineStart{style, element});
    pair = true;
  }
  // Split by a block, the element goes on in the run that follows it,
  // whose items are all its own: its box, which opened in the run before
  // the block, opens again there (its background and end edges are drawn
  // there, its atomic boxes sit in it), without its start edges.
  auto atomic = [](const InlineItem& i) { return std::holds_alternative<AtomicItem>(i); };
  if (opened) collector.open_boxes.pop_back();
  if (split_here && (pair || std::any_of(collector.items.begin(), collector.items.end(), atomic))) {
    collector.items.emplace(collector.items.begin(), InlineStart{style, element, std::nullopt, true});
    pair = true;
  }
  // Its end edge gives the run it ends in a line; a background or edges
  // above and below alone give an empty element none.
  if (pair) {
    collector.items.emplace_back(InlineEnd{style});
    if (has_side_edge(s, 4 - start)) collector.has_content = true;
  }
}

namespace {

InlineCollector generated_items(BuildContext& cx, const css::SharedStyle& style, const std::string& content,
                                NodeId owner, const InheritedInfo& info) {
  InlineCollector c;
  if (style->content_image) {
    // The first image of the content list, as an inline picture at its natural size.
    auto image = std::make_unique<LayoutBox>();
    image->node = owner;
    image->link = info.link;
    image->kind = BoxKind::Image;
    image->replaced = std::make_unique<ReplacedContent>(ImageContent{*style->content_image, std::nullopt});
    image->style = cx.anonymous_style(style);
    image->generated = true;
    c.items.emplace_back(AtomicItem{std::move(image)});
    c.has_content = true;
  }
  if (content.empty() || cx.generated_text_left == 0) return c;
  if (content.size() <= cx.generated_text_left) {
    cx.generated_text_left -= content.size();
    collect_text(cx, c, content, style, owner, info);
  } else {
    std::string cut = base::truncate_utf8(content, cx.generated_text_left);
    cx.generated_text_left = 0;
    if (!cut.empty()) collect_text(cx, c, cut, style, owner, info);
  }
  return c;
}

LayoutBox generated_block(BuildContext& cx, NodeId element, const css::SharedStyle& style,
                          std::optional<NodeId> link, const InheritedInfo& info) {
  LayoutBox box;
  box.node = element;
  box.link = link;
  box.style = style;
  box.generated = true;
  InlineCollector items = generated_items(cx, style, style->content_text ? *style->content_text : "", element, info);
  if (!items.items.empty()) {
    box.kind = BoxKind::Inline;
    box.inline_layout = std::make_unique<InlineLayout>();
    box.inline_layout->items = std::move(items.items);
  }
  return box;
}

void pseudo_content(BuildContext& cx, NodeId element, bool before, InlineCollector& collector,
                    std::vector<LayoutBox>& children, const css::SharedStyle& parent_style, const InheritedInfo& info) {
  const auto& map = before ? cx.styles.before : cx.styles.after;
  auto it = map.find(element);
  if (it == map.end() || !it->second || it->second->display == kNone) return;
  const css::SharedStyle& style = it->second;
  std::string content = style->content_text ? *style->content_text : "";
  if ((collector.has_content || !collector.items.empty()) && style->css_float != 0) {
    collector.items.emplace_back(
        AtomicItem{std::make_unique<LayoutBox>(generated_block(cx, element, style, std::nullopt, info))});
    return;
  }
  if (!is_inline_level(*style)) {
    flush_inline(cx, collector, parent_style, element, info.link, children);
    children.push_back(generated_block(cx, element, style, std::nullopt, info));
    return;
  }
  if (style->display == kInlineBlock) {
    collector.items.emplace_back(
        AtomicItem{std::make_unique<LayoutBox>(generated_block(cx, element, style, std::nullopt, info))});
    collector.has_content = true;
    collector.at_line_start = false;
    return;
  }
  if (content.empty() && !style->content_image) return;
  // The content gets a box of its own on the lines as an inline element
  // would: for its padding, borders, margins and background, or when its
  // font or vertical alignment differs from the element's.
  const css::SharedStyle* owner = style_of(cx.styles, element);
  bool pair = is_decorated(*style) || (owner && differs_from_parent(*style, **owner));
  if (pair) collector.items.emplace_back(InlineStart{style, std::nullopt, element});
  InlineCollector items = generated_items(cx, style, content, element, info);
  if (!items.items.empty()) collector.has_content = true;
  for (auto& item : items.items) collector.items.push_back(std::move(item));
  if (pair) collector.items.emplace_back(InlineEnd{style});
}

// The style of the box an image that failed to load shows in: on a line,
// an inline block as wide and tall as what it holds (its width, height and
// ratio are the picture's, which it does not show); elsewhere a block of
// its display and size. Either clips what it holds and lays out its own
// floats.
css::SharedStyle fallback_style(const css::SharedStyle& style) {
  css::ComputedStyle s = css::ComputedStyle::clone(*style);
  if (s.display == kInline) {
    s.display = kInlineBlock;
    s.width = s.height = css::LengthPercentage{};
    s.aspect_ratio_kind = 0;
  }
  s.display_flow_root = true;
  s.overflow_x = s.overflow_y = 2;
  s.replaced = false;
  return std::make_shared<const css::ComputedStyle>(std::move(s));
}

// The broken-image sign: a 16 px square floating at the start of the box.
LayoutBox broken_image_sign(BuildContext& cx, const css::SharedStyle& style) {
  css::ComputedStyle s = css::ComputedStyle::clone(*cx.anonymous_style(style));
  s.display = kBlock;
  s.css_float = 1;
  s.width = s.height = css::LengthPercentage::px(16);
  s.replaced = true;
  LayoutBox sign;
  sign.kind = BoxKind::Image;
  sign.replaced = std::make_unique<ReplacedContent>(ImageContent{std::nullopt, std::nullopt, std::nullopt, true});
  sign.style = std::make_shared<const css::ComputedStyle>(std::move(s));
  sign.anonymous = true;
  return sign;
}

// Fills the box of an image that failed to load: the sign, then the text.
void fill_image_fallback(BuildContext& cx, LayoutBox& box, NodeId node, const std::string& text, bool sign,
                         const InheritedInfo& info) {
  InlineCollector collector = cx.collector();
  std::vector<LayoutBox> children = cx.children_room();
  if (sign) collector.items.emplace_back(AtomicItem{std::make_unique<LayoutBox>(broken_image_sign(cx, box.style))});
  if (!text.empty()) collect_text(cx, collector, text, box.style, node, info);
  flush_inline(cx, collector, box.style, node, info.link, children);
  cx.recycle(collector);
  box.kind = BoxKind::Block;
  if (children.size() == 1 && children[0].anonymous && children[0].kind == BoxKind::Inline) {
    box.kind = BoxKind::Inline;
    box.inline_layout = std::move(children[0].inline_layout);
    children.clear();
  }
  box.children = cx.take_children(children);
}

bool is_closed_details(const dom::Document& doc, NodeId node) {
  const dom::ElementData* e = doc.element(node);
  return e && e->name == "details" && !dom::has_attribute(e->attrs, "open");
}

// The first summary child of a details element, which stands for it while closed.
std::optional<NodeId> details_summary(const BuildContext& cx, NodeId details) {
  for (NodeId child : composed_children(cx.document, cx.styles, details)) {
    if (is_element_named(cx.document, child, "summary")) return child;
  }
  return std::nullopt;
}

// A closed details element holds, after its summary, the box the rest of
// its content is laid out in, for scripts to measure: a formatting context
// of its own (so the summary's bottom margin stays inside the details, as
// in other browsers), which counts as empty and shows nothing it holds.
LayoutBox hidden_details_slot(BuildContext& cx, NodeId details, const css::SharedStyle& style,
                              const InheritedInfo& info, std::optional<NodeId> summary) {
  css::ComputedStyle slot = *cx.anonymous_style(style);
  slot.display_flow_root = true;
  LayoutBox box;
  box.style = std::make_shared<const css::ComputedStyle>(std::move(slot));
  box.anonymous = true;
  box.independent = true;
  box.details_slot = true;
  InlineCollector collector = cx.collector();
  std::vector<LayoutBox> children = cx.children_room();
  collect_children(cx, details, style, info, collector, children, summary);
  flush_inline(cx, collector, style, details, info.link, children);
  cx.recycle(collector);
  box.children = cx.take_children(children);
  return box;
}

constexpr uint8_t kListDisclosureOpen = 9, kListDisclosureClosed = 10;

// The width an inside bullet or disclosure triangle takes on its line with
// the gap after it, as other browsers draw them: a bullet is a shape sized
// by the font's ascent and followed by an em less a pixel, a triangle and
// its gap are 0.66 em and 0.4 em; none for a marker of text, which is its
// text's advance.
std::optional<float> inside_symbol_width(BuildContext& cx, const css::ComputedStyle& s, const ListMarker& marker) {
  float fs = s.font_size;
  if (marker.bullet != MarkerBullet::Text) {
    text::FaceId face = cx.text_context.face_for_style(font_style_of(s));
    int ascent = int(cx.text_context.ascent_descent(face, fs).first);
    return float((2 * ascent / 3 + 1) / 2 + 2) + fs - 1;
  }
  if (s.list_style_type == kListDisclosureOpen || s.list_style_type == kListDisclosureClosed) {
    return sizing::to_layout_unit(fs * 0.66f) + sizing::to_layout_unit(fs * 0.4f);
  }
  return std::nullopt;
}

// An inside marker's text on the first line; a symbol's is held in an
// inline box whose end margin makes up the width it is drawn in.
void collect_inside_marker(BuildContext& cx, InlineCollector& collector, const std::string& text,
                           std::optional<float> width, const css::SharedStyle& style, NodeId node,
                           const InheritedInfo& info) {
  const std::string& marker_text = text;
  css::SharedStyle boxed;
  if (width) {
    // The box takes only what the item's text inherits, not its own edges.
    text::FaceId face = cx.text_context.face_for_style(font_style_of(*style));
    css::ComputedStyle s = *cx.anonymous_style(style);
    // The symbol and the space after it take the item's spacing too.
    float advance = cx.text_context.measure(face, style->font_size, marker_text) + 2 * style->letter_spacing +
                    style->word_spacing;
    s.margin[sizing::kRight] = css::LengthPercentage::px(*width - advance);
    boxed = std::make_shared<const css::ComputedStyle>(std::move(s));
    collector.items.emplace_back(InlineStart{boxed, std::nullopt, node});
  }
  size_t first = collector.items.size();
  collect_text(cx, collector, marker_text, style, node, info);
  for (size_t i = first; i < collector.items.size(); ++i) {
    if (auto* t = std::get_if<TextItem>(&collector.items[i])) t->symbol = true;
  }
  if (boxed) collector.items.emplace_back(InlineEnd{boxed});
  collector.at_line_start = true;
}

// Whether a box holds the lines of inline content between blocks.
bool anonymous_lines(const LayoutBox& box) { return box.anonymous && box.kind == BoxKind::Inline && box.inline_layout; }

// Marks a fieldset's box, and among its children the box of its rendered
// legend: the first legend child neither floated nor absolutely positioned.
// The legend stands out of the flow, so the inline content on either side
// of it shares its lines.
void mark_rendered_legend(const BuildContext& cx, LayoutBox& fieldset) {
  fieldset.fieldset = true;
  std::optional<size_t> found;
  for (size_t i = 0; i < fieldset.children.size(); ++i) {
    LayoutBox& child = fieldset.children[i];
    // A box kept from an earlier build may have been the legend then.
    child.rendered_legend = false;
    if (found || child.anonymous || !child.node || !is_element_named(cx.document, *child.node, "legend")) continue;
    if (child.style->css_float != 0 || sizing::is_out_of_flow(*child.style)) continue;
    child.rendered_legend = true;
    found = i;
  }
  std::vector<LayoutBox>& kids = fieldset.children;
  if (!found || *found == 0 || *found + 1 >= kids.size()) return;
  LayoutBox& before = kids[*found - 1];
  LayoutBox& after = kids[*found + 1];
  if (!anonymous_lines(before) || !anonymous_lines(after)) return;
  InlineLayout& lines = *before.inline_layout;
  std::vector<InlineItem>& more = after.inline_layout->items;
  lines.items.insert(lines.items.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  lines.phantom = lines.phantom && after.inline_layout->phantom;
  lines.right_to_left_text = -1;
  kids.erase(kids.begin() + std::ptrdiff_t(*found + 1));
}

void fill_block_container(BuildContext& cx, LayoutBox& box, NodeId node, const css::SharedStyle& style,
                          const InheritedInfo& info) {
  const css::ComputedStyle& s = *style;
  std::optional<std::string> inside_marker;
  std::optional<float> inside_width;
  // A ::marker rule may give the marker a style, content, or none at all.
  const css::SharedStyle& marker_style = s.marker_style ? s.marker_style : style;
  bool marked = marker_style->content_text || s.list_style_type != 0;
  if (s.display == kListItem && marked && !marker_style->content_none) {
    ListMarker marker = list_marker(cx.document, cx.styles, node, style, &cx.list_counts);
    if (s.list_style_position == 0) {
      // An outside marker is drawn as one string, in the item's direction.
      if (s.direction == 1 && marker.bullet == MarkerBullet::Text) marker.text = bidi::visual_text(marker.text, 1);
      box.marker = std::make_unique<ListMarker>(std::move(marker));
    } else {
      inside_width = inside_symbol_width(cx, *marker_style, marker);
      inside_marker = marker.bullet == MarkerBullet::Text ? std::move(marker.text) : bullet_text(marker.bullet);
      if (!marker.from_content) *inside_marker += ' ';
    }
  }
  InlineCollector collector = cx.collector();
  std::vector<LayoutBox> children = cx.children_room();
  if (inside_marker) collect_inside_marker(cx, collector, *inside_marker, inside_width, marker_style, node, info);
  generated_content(cx, node, true, collector, children, style, info);
  // A closed details element shows its summary alone; the rest goes in its
  // hidden slot below.
  const bool closed_details = box.kind == BoxKind::Block && is_closed_details(cx.document, node);
  std::optional<NodeId> summary = closed_details ? details_summary(cx, node) : std::nullopt;
  if (!closed_details) {
    collect_children(cx, node, style, info, collector, children);
  } else if (const css::SharedStyle* cs = summary ? style_of(cx.styles, *summary) : nullptr) {
    collect_inline(cx, *summary, *cs, style, info, collector, children);
  }
  generated_content(cx, node, false, collector, children, style, info);
  if (closed_details) {
    flush_inline(cx, collector, style, node, info.link, children);
    children.push_back(hidden_details_slot(cx, node, style, info, summary));
  }
  if (box.kind == BoxKind::Block && children.empty() && collector.has_content) {
    // Nothing but inline content: the block holds the lines itself rather
    // than one anonymous box holding them.
    box.kind = BoxKind::Inline;
    box.inline_layout = take_items(collector);
  }
  flush_inline(cx, collector, style, node, info.link, children);
  cx.recycle(collector);
  if (box.kind == BoxKind::Block && children.size() == 1 && children[0].anonymous &&
      children[0].kind == BoxKind::Inline) {
    box.kind = BoxKind::Inline;
    box.inline_layout = std::move(children[0].inline_layout);
    children.clear();
    // The marker of a list item stands on its first line.
    if (box.marker) box.inline_layout->phantom = false;
  }
  box.children = cx.take_children(children);
}

void flex_grid_entries(BuildContext& cx, NodeId owner, const css::SharedStyle& owner_style,
                       const InheritedInfo& info, InlineCollector& collector, std::vector<LayoutBox>& items);

void append_flex_grid_child(BuildContext& cx, NodeId child, NodeId owner, const css::SharedStyle& owner_style,
                            const InheritedInfo& info, InlineCollector& collector, std::vector<LayoutBox>& items) {
  const dom::NodeData& data = cx.document.node(child).data;
  if (const dom::TextData* t = data.text()) {
    if (std::any_of(t->text.begin(), t->text.end(), [](char c) { return !is_html_space(c); })) {
      collect_text(cx, collector, t->text, owner_style, owner, info, child);
    }
    return;
  }
  if (!data.is_element()) return;
  const css::SharedStyle* cs = style_of(cx.styles, child);
  if (!cs || (*cs)->display == kNone || in_top_layer(cx.document, child)) return;
  if ((*cs)->display == kContents) {
    InlineCollector nested_run = cx.collector();
    std::vector<LayoutBox> nested;
    flex_grid_entries(cx, child, *cs, info, nested_run, nested);
    flush_inline(cx, nested_run, *cs, child, info.link, nested);
    cx.recycle(nested_run);
    flush_inline(cx, collector, owner_style, owner, info.link, items);
    for (auto& b : nested) items.push_back(std::move(b));
    return;
  }
  flush_inline(cx, collector, owner_style, owner, info.link, items);
  items.push_back(build_box(cx, child, *cs, info));
}

void append_pseudo_item(BuildContext& cx, const std::unordered_map<NodeId, css::SharedStyle>& map, NodeId owner,
                        const InheritedInfo& info, std::vector<LayoutBox>& items) {
  if (!cx.may_have_pseudo(owner)) return;
  auto it = map.find(owner);
  if (it == map.end() || !it->second || it->second->display == kNone) return;
  LayoutBox box = generated_block(cx, owner, it->second, info.link, info);
  box.independent = true;
  items.push_back(std::move(box));
}

void flex_grid_entries(BuildContext& cx, NodeId owner, const css::SharedStyle& owner_style,
                       const InheritedInfo& info, InlineCollector& collector, std::vector<LayoutBox>& items) {
  append_pseudo_item(cx, cx.styles.before, owner, info, items);
  // A closed details element's items are its summary and its hidden slot.
  const bool closed_details = is_closed_details(cx.document, owner);
  std::optional<NodeId> summary = closed_details ? details_summary(cx, owner) : std::nullopt;
  for (NodeId child : composed_children(cx.document, cx.styles, owner)) {
    if (closed_details && child != summary) continue;
    append_flex_grid_child(cx, child, owner, owner_style, info, collector, items);
  }
  // Trailing text becomes its item before ::after, keeping document order.
  flush_inline(cx, collector, owner_style, owner, info.link, items);
  if (closed_details) items.push_back(hidden_details_slot(cx, owner, owner_style, info, summary));
  append_pseudo_item(cx, cx.styles.after, owner, info, items);
}

}  // namespace

void collect_children(BuildContext& cx, NodeId node, const css::SharedStyle& parent_style,
                      const InheritedInfo& inherited, InlineCollector& collector, std::vector<LayoutBox>& children,
                      std::optional<NodeId> except) {
  // Table parts outside a table (a cell, a row, ...) gather, with the white
  // space between them, into a run that an anonymous table holds.
  TablePartRun run;
  auto close_run = [&] {
    if (run.parts == 0) return;
    std::vector<NodeId> nodes = run.close(cx.document);
    flush_inline(cx, collector, parent_style, node, inherited.link, children);
    children.push_back(anonymous_table(cx, nodes, node, parent_style, inherited));
  };
  for (NodeId child : composed_children(cx.document, cx.styles, node)) {
    if (child == except) continue;
    const dom::NodeData& data = cx.document.node(child).data;
    if (data.is_element()) {
      const css::SharedStyle* cs = style_of(cx.styles, child);
      if (!cs) continue;
      if (run.take(cx.document, child, cs->get())) continue;
      close_run();
      collect_inline(cx, child, *cs, parent_style, inherited, collector, children);
    } else if (const dom::TextData* t = data.text()) {
      if (run.take(cx.document, child, nullptr)) continue;
      close_run();
      const css::SharedStyle* own = style_of(cx.styles, child);
      const css::SharedStyle* st = own ? own : style_of(cx.styles, node);
      if (st) collect_text(cx, collector, t->text, *st, node, inherited, child);
    }
  }
  close_run();
}

std::vector<LayoutBox> flex_grid_children(BuildContext& cx, NodeId node, const css::SharedStyle& style,
                                          const InheritedInfo& inherited) {
  InlineCollector collector = cx.collector();
  std::vector<LayoutBox> items = cx.children_room();
  flex_grid_entries(cx, node, style, inherited, collector, items);
  flush_inline(cx, collector, style, node, inherited.link, items);
  cx.recycle(collector);
  // Each item lays its contents out on its own: it holds its floats and
  // shares no margins with them.
  for (LayoutBox& item : items) item.independent = true;
  return cx.take_children(items);
}

LayoutBox build_box(BuildContext& cx, NodeId node, const css::SharedStyle& style, const InheritedInfo& inherited) {
  InheritedInfo info = inherited_info(cx.document, node, *style, inherited);
  // A box is hit itself where the text inside it takes no pointer events.
  info.pointer_target.reset();
  if (cx.kept) {
    if (auto it = cx.kept->find(node); it != cx.kept->end()) {
      LayoutBox box = std::move(it->second);
      cx.kept->erase(it);
      if (box.style == style && box.link == info.link) {
        box.independent = false;  // as built: the caller sets it
        return box;
      }
    }
  }
  ++cx.depth;
  LayoutBox box;
  box.node = node;
  box.style = style;
  ReplacedAnswer replaced = replaced_content(cx, node);
  if (auto* content = std::get_if<ReplacedContent>(&replaced)) {
    box.link = info.link;
    box.kind = BoxKind(content->index());
    box.replaced = std::make_unique<ReplacedContent>(std::move(*content));
  } else if (auto* fallback = std::get_if<ImageFallback>(&replaced)) {
    box.link = info.link;
    box.style = fallback_style(style);
    fill_image_fallback(cx, box, node, fallback->text, fallback->sign, info);
  } else if (cx.depth > kMaxBuildDepth) {
    box.kind = BoxKind::Block;
  } else {
    box.link = info.link;
    switch (style->display) {
      case kFlex:
      case kInlineFlex:
        box.kind = BoxKind::Flex;
        box.children = flex_grid_children(cx, node, style, info);
        break;
      case kGrid:
      case kInlineGrid:
        box.kind = BoxKind::Grid;
        box.children = flex_grid_children(cx, node, style, info);
        break;
      case kTable:
      case kInlineTable:
        box.kind = BoxKind::Table;
        box.children = table_children(cx, node, style, info);
        if (style->border_collapse == 1) collapse_table_borders(box, table_columns(cx.document, cx.styles, node));
        box.column_boxes = table_column_boxes(cx.document, cx.styles, node);
        break;
      default:
        box.kind = style->display == kTableCell ? BoxKind::Cell : BoxKind::Block;
        fill_block_container(cx, box, node, style, info);
        break;
    }
  }
  --cx.depth;
  const dom::ElementData* e = cx.document.element(node);
  std::string_view name = e ? std::string_view(e->name) : std::string_view();
  if (name == "fieldset" && box.kind >= BoxKind::Block && box.kind <= BoxKind::Grid) mark_rendered_legend(cx, box);
  if (name == "td" || name == "th") {
    box.colspan = parse_span(e->get_attribute("colspan"));
    box.rowspan = parse_span(e->get_attribute("rowspan"));
  }
  return box;
}

bool build_appended_boxes(BuildContext& cx, const css::ComputedStyle& parent_style, BoxKind kind,
                          const InheritedInfo& info, std::span<const NodeId> children, std::vector<LayoutBox>& out) {
  for (NodeId child : children) {
    const dom::NodeData& data = cx.document.node(child).data;
    if (const dom::TextData* t = data.text()) {
      // Blank text makes no box between the items of a flex or grid
      // container or the rows of a group, nor between blocks where spaces
      // collapse (normal, nowrap).
      if (!std::all_of(t->text.begin(), t->text.end(), is_html_space)) return false;
      if (kind == BoxKind::Block && parent_style.white_space != 0 && parent_style.white_space != 2) return false;
      continue;
    }
    if (!data.is_element()) continue;
    const css::SharedStyle* cs = style_of(cx.styles, child);
    if (!cs) return false;
    const css::ComputedStyle& s = **cs;
    if (s.display == kNone) continue;
    if (s.display == kContents || in_top_layer(cx.document, child)) return false;
    if (kind == BoxKind::RowGroup) {
      if (s.display != 14 || sizing::is_out_of_flow(s)) return false;
      out.push_back(build_row(cx, child, *cs, info));
    } else if (kind == BoxKind::Block) {
      // Inline-level boxes, and boxes taken out of flow that were inline,
      // stand in a line of an anonymous box.
      const bool inline_origin = sizing::is_out_of_flow(s) && sizing::is_inline_display(s.original_display);
      if (is_inline_level(s) || is_table_part(s) || inline_origin) return false;
      out.push_back(build_box(cx, child, *cs, info));
    } else {
      out.push_back(build_box(cx, child, *cs, info));
      out.back().independent = true;
    }
  }
  return true;
}

void build_cell_contents(BuildContext& cx, LayoutBox& cell, NodeId element, const css::SharedStyle& style,
                         const InheritedInfo& inherited) {
  InheritedInfo info = inherited_info(cx.document, element, *style, inherited);
  info.pointer_target.reset();
  ++cx.depth;
  LayoutBox fresh;
  fresh.kind = BoxKind::Cell;
  fresh.node = element;
  fresh.style = style;
  fill_block_container(cx, fresh, element, style, info);
  --cx.depth;
  cell.children = std::move(fresh.children);
  cell.inline_layout = std::move(fresh.inline_layout);
  cell.marker = std::move(fresh.marker);
}

namespace {

// A top layer box's style: positioned against the viewport or the initial
// containing block and above every z-index of the page; the last in the
// tree of the equals paints on top.
css::SharedStyle top_layer_style(const css::ComputedStyle& given) {
  auto s = std::make_shared<css::ComputedStyle>(css::ComputedStyle::clone(given));
  if (s->position != kPositionAbsolute && s->position != kPositionFixed) s->position = kPositionAbsolute;
  if (s->display == kContents) s->display = kBlock;
  s->z_index = std::numeric_limits<int32_t>::max();
  return s;
}

// The backdrop of a modal dialog: a box over the whole viewport, faintly
// darkening the page under it.
css::SharedStyle backdrop_style() {
  static const css::SharedStyle style = [] {
    auto s = std::make_shared<css::ComputedStyle>(css::ComputedStyle::clone(css::initial_style()));
    s->display = kBlock;
    s->position = kPositionFixed;
    s->inset.fill(css::LengthPercentage::px(0));
    s->background_color = css::Color{0, 0, 0, 26};
    return top_layer_style(*s);
  }();
  return style;
}

}  // namespace

void append_top_layer(BuildContext& cx, LayoutBox& root) {
  const dom::Document& doc = cx.document;
  if (doc.top_layer.empty()) return;
  if (root.kind == BoxKind::Inline) {
    // The root's lines move into an anonymous block beside the new boxes.
    LayoutBox lines;
    lines.kind = BoxKind::Inline;
    lines.anonymous = true;
    lines.node = root.node;
    lines.style = cx.anonymous_style(root.style);
    lines.inline_layout = std::move(root.inline_layout);
    root.kind = BoxKind::Block;
    root.children.push_back(std::move(lines));
  } else if (root.kind != BoxKind::Block) {
    return;
  }
  for (const dom::Document::TopLayerEntry& entry : doc.top_layer) {
    if (entry.node >= doc.nodes.size() || !doc.node(entry.node).data.is_element() ||
        !doc.is_connected(entry.node))
      continue;
    const css::SharedStyle* cs = style_of(cx.styles, entry.node);
    if (!cs || (*cs)->display == kNone) continue;
    if (entry.modal) {
      LayoutBox backdrop;
      backdrop.kind = BoxKind::Block;
      backdrop.node = entry.node;
      backdrop.generated = true;
      backdrop.independent = true;
      backdrop.style = backdrop_style();
      root.children.push_back(std::move(backdrop));
    }
    LayoutBox box = build_box(cx, entry.node, top_layer_style(**cs), InheritedInfo{});
    box.independent = true;
    root.children.push_back(std::move(box));
  }
}

}  // namespace layout
