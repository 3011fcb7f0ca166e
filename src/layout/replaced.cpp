// Replaced elements and form controls: what construction takes from an
// element's name and attributes, and the used size of a replaced box.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/utf.h"
#include "css/color.h"
#include "css/component_value.h"
#include "layout/layout.h"
#include "layout/sizing.h"

namespace layout {

namespace {

constexpr float kUnlimited = std::numeric_limits<float>::infinity();

using LP = css::LengthPercentage;
enum Side { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view v) {
  while (!v.empty() && is_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_space(v.back())) v.remove_suffix(1);
  return v;
}

// A whole decimal number (an optional sign, digits, fraction, exponent);
// anything left over, or a non-finite value, is no number.
std::optional<float> parse_float(std::string_view v) {
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty() || v.front() == '+') return std::nullopt;
  float out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(out)) return std::nullopt;
  return out;
}

// The whole number an attribute starts with, as the HTML parsing rules for
// non-negative integers read it: leading white space, a + sign and the
// digits that follow, whatever comes after them; nothing without digits or
// past 2147483647.
std::optional<uint32_t> leading_integer(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n' || v.front() == '\f' ||
                        v.front() == '\r')) {
    v.remove_prefix(1);
  }
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  uint64_t n = 0;
  size_t digits = 0;
  for (; digits < v.size() && v[digits] >= '0' && v[digits] <= '9'; ++digits) {
    n = n * 10 + uint64_t(v[digits] - '0');
    if (n > 2147483647) return std::nullopt;
  }
  return digits ? std::optional<uint32_t>(uint32_t(n)) : std::nullopt;
}

// A canvas dimension attribute; the default when it reads as no number, as
// the element's width and height properties read it.
float canvas_dimension(const dom::ElementData& element, std::string_view name, float fallback) {
  auto value = element.get_attribute(name);
  auto n = value ? leading_integer(*value) : std::nullopt;
  return n ? float(*n) : fallback;
}

// An attribute limited to positive numbers (a field's size, a text area's
// columns and rows): the default when it reads as no number or as 0.
uint32_t positive_attribute(const std::vector<dom::Attribute>& attrs, std::string_view name, uint32_t fallback) {
  for (const dom::Attribute& a : attrs) {
    if (a.name != name) continue;
    auto n = leading_integer(a.value);
    return n && *n > 0 ? *n : fallback;
  }
  return fallback;
}

// ---- debug form ----

std::string debug_string(std::string_view s) {
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    char32_t c = base::next_utf8(s, i);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(c));
          out += buf;
        } else {
          base::append_utf8(out, c);
        }
    }
  }
  return out + "\"";
}

std::string optional_text(const std::optional<std::string>& v) { return v ? "Some(" + debug_string(*v) + ")" : "None"; }
const char* flag(bool v) { return v ? "true" : "false"; }

std::string float_text(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, end);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

struct DebugForm {
  std::string operator()(const ImageContent& c) const { return "Image { url: " + optional_text(c.url) + " }"; }
  std::string operator()(const InputContent& c) const {
    std::string kind;
    if (c.date != DateKind::None) {
      kind = ", date: " + std::to_string(int(c.date)) + ", detail: " + std::to_string(int(c.detail));
    }
    if (c.file) kind = ", file: true";
    return "Input { text: " + debug_string(c.text) + ", placeholder: " + flag(c.placeholder) + ", button: " +
           flag(c.button) + ", password: " + flag(c.password) + kind + " }";
  }
  std::string operator()(const CheckContent& c) const {
    return std::string("Check { checked: ") + flag(c.checked) + ", radio: " + flag(c.radio) + " }";
  }
  std::string operator()(const SelectContent& c) const { return "Select { text: " + debug_string(c.text) + " }"; }
  std::string operator()(const ColorContent& c) const { return "Color { rgb: " + std::to_string(c.rgb) + " }"; }
  std::string operator()(const RangeContent& c) const { return "Range { frac: " + float_text(c.frac) + " }"; }
  std::string operator()(const TextAreaContent& c) const {
    return "TextArea { text: " + debug_string(c.text) + ", placeholder: " + flag(c.placeholder) + " }";
  }
  std::string operator()(const MediaContent& c) const {
    return "Media { poster: " + optional_text(c.poster) + ", audio: " + flag(c.audio) + ", controls: " +
           flag(c.controls) + " }";
  }
  std::string operator()(const EmbedContent&) const { return "Embed"; }
  std::string operator()(const ProgressContent& c) const { return "Progress { frac: " + float_text(c.frac) + " }"; }
};

// ---- construction ----

std::string ascii_lower(std::string_view v) {
  std::string out(v);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// The first token of a value split at spaces and commas.
std::optional<std::string> first_token(std::string_view v) {
  size_t start = v.find_first_not_of(" ,");
  if (start == std::string_view::npos) return std::nullopt;
  size_t end = v.find_first_of(" ,", start);
  return std::string(v.substr(start, end == std::string_view::npos ? v.npos : end - start));
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// The first word (split at Unicode white space) of the srcset text before its first comma.
std::optional<std::string> first_srcset_url(std::string_view srcset) {
  std::string_view candidate = srcset.substr(0, srcset.find(','));
  size_t i = 0, start = std::string_view::npos;
  while (i < candidate.size()) {
    size_t at = i;
    bool space = is_unicode_space(base::next_utf8(candidate, i));
    if (!space && start == std::string_view::npos) start = at;
    if (space && start != std::string_view::npos) return std::string(candidate.substr(start, at - start));
  }
  if (start == std::string_view::npos) return std::nullopt;
  return std::string(candidate.substr(start));
}

ImageContent image_content(const BuildContext& cx, const std::vector<dom::Attribute>& attrs) {
  std::string src(trim(attr_string(attrs, "src")));
  bool placeholder = src.size() >= 14 && (src.starts_with("data:image/gif") || src.starts_with("data:image/svg"));
  std::optional<std::string> url;
  if (src.empty() || placeholder) {
    for (const char* name : {"data-src", "data-lazy-src", "data-original", "data-srcset"}) {
      if (auto value = dom::has_attribute(attrs, name) ? first_token(attr_string(attrs, name)) : std::nullopt) {
        url = value;
        break;
      }
    }
  }
  if (!url) {
    if (!src.empty()) {
      url = src;
    } else {
      url = first_srcset_url(attr_string(attrs, "srcset"));
    }
  }
  ImageContent c;
  if (url) c.url = cx.resolve_url ? cx.resolve_url(*url) : *url;
  if (dom::has_attribute(attrs, "crossorigin")) c.crossorigin = attr_string(attrs, "crossorigin");
  if (dom::has_attribute(attrs, "referrerpolicy")) c.referrerpolicy = attr_string(attrs, "referrerpolicy");
  return c;
}

RangeContent range_content(const std::vector<dom::Attribute>& attrs) {
  float mn = attr_f32(attrs, "min", 0), mx = attr_f32(attrs, "max", 100);
  float value = attr_f32(attrs, "value", mx < mn ? mn : mn + (mx - mn) * 0.5f);
  RangeContent c;
  if (mn < mx) c.frac = std::clamp((value - mn) / (mx - mn), 0.0f, 1.0f);
  c.min = mn;
  c.max = mx;
  return c;
}

// A progress bar's share done: value over max (1 when max is missing or not
// above zero); none without a value.
ProgressContent progress_content(const std::vector<dom::Attribute>& attrs) {
  if (!dom::has_attribute(attrs, "value")) return {};
  float mx = attr_f32(attrs, "max", 1);
  if (!(mx > 0)) mx = 1;
  return {std::clamp(attr_f32(attrs, "value", 0) / mx, 0.0f, 1.0f)};
}

// An image button: its picture, or when that failed (or it names none) the
// broken-image sign and its text: its alt, else its title, else its value,
// else "Submit". An empty alt shows nothing, and one without alt text that
// has a width and a height is a box of that size with the sign, as an img is.
ReplacedAnswer image_button_answer(const BuildContext& cx, NodeId node, const std::vector<dom::Attribute>& attrs) {
  ImageContent c;
  if (dom::has_attribute(attrs, "src")) {
    std::string src = attr_string(attrs, "src");
    c.url = cx.resolve_url ? cx.resolve_url(src) : src;
  }
  bool failed = !c.url || (cx.failed_images && cx.failed_images->contains(*c.url));
  const bool alt = dom::has_attribute(attrs, "alt");
  if (!failed || (alt && attr_string(attrs, "alt").empty())) return ReplacedContent{c};
  const css::SharedStyle* style = node < cx.styles.styles.size() ? &cx.styles.styles[node] : nullptr;
  if (!alt && style && *style && (*style)->width.kind != LP::Auto && (*style)->height.kind != LP::Auto) {
    c.broken = true;
    return ReplacedContent{c};
  }
  for (std::string_view name : {"alt", "title", "value"})
    if (dom::has_attribute(attrs, name)) return ImageFallback{attr_string(attrs, name)};
  return ImageFallback{"Submit"};
}

ReplacedAnswer input_content(const BuildContext& cx, NodeId node, const std::vector<dom::Attribute>& attrs) {
  std::string type = ascii_lower(attr_string(attrs, "type"));
  auto push_button = [&](const char* fallback) -> ReplacedContent {
    std::optional<std::string_view> value;
    for (const dom::Attribute& a : attrs) {
      if (a.name == "value") {
        value = a.value;
        break;
      }
    }
    return InputContent{value ? std::string(*value) : fallback, false, true, false};
  };
  if (type == "hidden") return RendersNothing{};
  if (type == "file") {
    InputContent c{dom::has_attribute(attrs, "multiple") ? "Choose Files" : "Choose File", false, true, false};
    c.file = true;
    return ReplacedContent{c};
  }
  if (type == "submit") return push_button("Submit");
  if (type == "reset") return push_button("Reset");
  if (type == "button") return push_button("");
  if (type == "checkbox" || type == "radio") {
    return ReplacedContent{CheckContent{dom::has_attribute(attrs, "checked"), type == "radio"}};
  }
  if (type == "color") return ReplacedContent{ColorContent{colour_input_rgb(attr_string(attrs, "value"))}};
  if (type == "range") return ReplacedContent{range_content(attrs)};
  if (type == "image") return image_button_answer(cx, node, attrs);
  InputContent c;
  c.text = attr_string(attrs, "value");
  // A date or time field shows its value's fields or their placeholders,
  // never the placeholder attribute.
  if (DateKind kind = date_kind_of(type); kind != DateKind::None) {
    c.date = kind;
    if (kind == DateKind::Time || kind == DateKind::DateTimeLocal) {
      c.detail = time_detail(c.text, attr_string(attrs, "step"));
    }
    return ReplacedContent{c};
  }
  if (c.text.empty()) {
    c.text = attr_string(attrs, "placeholder");
    c.placeholder = true;
  }
  c.password = type == "password";
  // A number field holds its default 20 characters whatever its size.
  if (type != "number") c.columns = positive_attribute(attrs, "size", 20);
  return ReplacedContent{c};
}

std::string collapsed_text(std::string_view text) {
  std::string out;
  bool pending = false;
  for (char c : text) {
    if (is_space(c)) {
      pending = !out.empty();
    } else {
      if (pending) out += ' ';
      pending = false;
      out += c;
    }
  }
  return out;
}

// What an option shows: its label attribute unless that is empty, else its
// text, white space collapsed.
std::string option_label(const dom::Document& doc, NodeId option, const dom::ElementData& e) {
  std::string label = collapsed_text(attr_string(e.attrs, "label"));
  return label.empty() ? collapsed_text(doc.text_content(option)) : label;
}

SelectContent select_content(const dom::Document& doc, NodeId select) {
  // A closed select shows its last option marked selected (a multiple one
  // its first), else its first option.
  const dom::ElementData* own = doc.element(select);
  bool multiple = own && dom::has_attribute(own->attrs, "multiple");
  std::optional<std::string> first, marked;
  std::vector<NodeId> work;
  auto push_children = [&](NodeId n) {
    std::vector<NodeId> kids = child_node_ids(doc, doc.node(n).first_child);
    work.insert(work.end(), kids.rbegin(), kids.rend());
  };
  push_children(select);
  while (!work.empty()) {
    NodeId n = work.back();
    work.pop_back();
    const dom::ElementData* e = doc.element(n);
    if (!e) continue;
    if (e->name == "option") {
      bool selected = dom::has_attribute(e->attrs, "selected");
      if (selected || !first) {
        std::string text = option_label(doc, n, *e);
        if (selected && multiple) return SelectContent{std::move(text)};
        if (selected) marked = text;
        if (!first) first = std::move(text);
      }
    }
    push_children(n);
  }
  return SelectContent{marked ? std::move(*marked) : first.value_or("")};
}

// ---- list boxes ----

// The style a list box row is drawn in: its element's, else the select's.
css::SharedStyle row_style(const BuildContext& cx, NodeId node, const css::SharedStyle& fallback) {
  if (node < cx.styles.styles.size() && cx.styles.styles[node]) return cx.styles.styles[node];
  return fallback;
}

// A row's line: line-height normal, or 1.2 em when that is more, in whole
// 64ths of a pixel (down). A tenth of a 64th is forgiven: the controls'
// font size of 13.333px stands for 13⅓, whose 1.2 em is 16 px whole.
float row_line_of(text::TextContext& text, const css::ComputedStyle& s) {
  text::FontStyle font = font_style_of(s);
  font.line_height_kind = 0;
  float line = std::fmax(text.line_height(font, text.face_for_style(font)), 1.2f * s.font_size);
  return std::floor(line * 64 + 0.1f) / 64;
}

// The rows of a list box, measured: options in tree order, each group's
// label before its options.
void fill_list_box(const BuildContext& cx, NodeId select, SelectContent& c) {
  css::SharedStyle base = row_style(cx, select, css::SharedStyle());
  auto width_of = [&](const ListRow& row) {
    text::FontStyle font = font_style_of(*row.style);
    return cx.text_context.measure(cx.text_context.face_for_style(font), row.style->font_size, row.text);
  };
  for (auto n = cx.document.next_in_tree_order(select, select); n; n = cx.document.next_in_tree_order(*n, select)) {
    const dom::ElementData* e = cx.document.element(*n);
    if (!e || (e->name != "option" && e->name != "optgroup")) continue;
    ListRow row;
    row.style = row_style(cx, *n, base);
    if (!row.style) continue;
    auto parent = cx.document.node(*n).parent;
    const dom::ElementData* up = parent ? cx.document.element(*parent) : nullptr;
    bool in_group = up && up->name == "optgroup";
    row.disabled = dom::has_attribute(e->attrs, "disabled") || (in_group && dom::has_attribute(up->attrs, "disabled"));
    // A group's label keeps 2 px either side and a pixel below; an option
    // its own padding.
    float right = 2, bottom = 1;
    if (e->name == "optgroup") {
      row.text = collapsed_text(attr_string(e->attrs, "label"));
      // A group's label is drawn bolder than the group's text.
      auto bolder = std::make_shared<css::ComputedStyle>(*row.style);
      bolder->font_weight = bolder->font_weight < 350 ? 400 : bolder->font_weight < 550 ? 700 : 900;
      row.style = std::move(bolder);
    } else {
      row.text = option_label(cx.document, *n, *e);
      row.option = *n;
      row.marked = dom::has_attribute(e->attrs, "selected");
      const auto& pad = row.style->padding;
      row.text_y = std::fmax(pad[0].resolve(0), 0.0f);
      right = std::fmax(pad[1].resolve(0), 0.0f);
      bottom = std::fmax(pad[2].resolve(0), 0.0f);
      row.text_x = std::fmax(pad[3].resolve(0), 0.0f);
    }
    c.widest_row = std::fmax(c.widest_row, std::ceil(width_of(row) * 64) / 64 + row.text_x + right);
    c.row_height = std::fmax(c.row_height, row.text_y + row_line_of(cx.text_context, *row.style) + bottom);
    c.rows.push_back(std::move(row));
  }
  if (c.rows.empty() && base) {
    // Without rows a row is as tall as the font, and a pixel.
    text::FaceId face = cx.text_context.face_for_style(font_style_of(*base));
    auto [ascent, descent] = cx.text_context.ascent_descent(face, base->font_size);
    c.row_height = std::round(ascent) + std::round(descent) + 1;
  }
}

// A drop-down is as wide as its widest option, whichever is shown, so that
// choosing another does not move what stands around it: every option
// counts (hidden and disabled ones too), in the select's font, those in a
// group after four spaces; the groups' labels do not.
float widest_option(const BuildContext& cx, NodeId select) {
  css::SharedStyle own = row_style(cx, select, css::SharedStyle());
  if (!own) return 0;
  text::FontStyle font = font_style_of(*own);
  text::FaceId face = cx.text_context.face_for_style(font);
  float widest = 0;
  for (auto n = cx.document.next_in_tree_order(select, select); n; n = cx.document.next_in_tree_order(*n, select)) {
    const dom::ElementData* e = cx.document.element(*n);
    if (!e || e->name != "option") continue;
    auto parent = cx.document.node(*n).parent;
    const dom::ElementData* up = parent ? cx.document.element(*parent) : nullptr;
    std::string text = (up && up->name == "optgroup" ? "    " : "") + option_label(cx.document, *n, *e);
    widest = std::fmax(widest, cx.text_context.measure(face, own->font_size, text));
  }
  return widest;
}

SelectContent select_box_content(const BuildContext& cx, NodeId select) {
  SelectContent c = select_content(cx.document, select);
  const dom::ElementData* e = cx.document.element(select);
  c.multiple = e && dom::has_attribute(e->attrs, "multiple");
  float size = e ? canvas_dimension(*e, "size", 0) : 0;
  if (!c.multiple && size <= 1) {
    c.widest_row = widest_option(cx, select);
    return c;
  }
  c.list_size = size >= 1 ? uint32_t(std::fmin(size, 10000)) : 4;
  fill_list_box(cx, select, c);
  return c;
}

TextAreaContent textarea_content(const dom::Document& doc, NodeId node, const std::vector<dom::Attribute>& attrs) {
  bool has_value = dom::has_attribute(attrs, "value");
  std::string value = attr_string(attrs, "value");
  if (!value.empty()) return TextAreaContent{value, false};
  if (!has_value) {
    std::string text = doc.text_content(node);
    if (!text.empty()) return TextAreaContent{text, false};
  }
  return TextAreaContent{attr_string(attrs, "placeholder"), true};
}

MediaContent media_content(const BuildContext& cx, const std::vector<dom::Attribute>& attrs, bool audio) {
  MediaContent c;
  c.audio = audio;
  c.controls = dom::has_attribute(attrs, "controls");
  if (!audio) {
    std::string poster = attr_string(attrs, "poster");
    if (!trim(poster).empty()) c.poster = cx.resolve_url ? cx.resolve_url(poster) : poster;
  }
  return c;
}

// ---- natural sizes ----

struct Natural {
  std::optional<float> width, height, ratio;
  bool ratio_only = false;
};

std::optional<std::pair<uint32_t, uint32_t>> image_entry(const LayoutContext& ctx, const std::string& url) {
  if (!ctx.image_sizes) return std::nullopt;
  auto it = ctx.image_sizes->find(url);
  if (it == ctx.image_sizes->end()) return std::nullopt;
  return it->second;
}

std::optional<float> style_ratio(const css::ComputedStyle& s) {
  if (s.aspect_ratio_kind == 0) return std::nullopt;
  return s.aspect_ratio;
}

Natural sized(float w, float h, std::optional<float> ratio) { return Natural{w, h, ratio, false}; }

Natural image_natural(const LayoutContext& ctx, const LayoutBox& b, const ImageContent& c) {
  auto entry = c.url ? image_entry(ctx, *c.url) : std::nullopt;
  if (!entry) return Natural{std::nullopt, std::nullopt, style_ratio(*b.style), false};
  auto [w, h] = *entry;
  if (w == 0 && h != 0) return Natural{std::nullopt, std::nullopt, float(h) / 65536, true};
  if (w == kNoNaturalSide || h == kNoNaturalSide) {
    // A side the picture gives no length takes the default object size's,
    // 300 x 150, as it does in every browser; such a picture has no ratio.
    auto side = [](uint32_t v, float fallback) { return v == kNoNaturalSide ? fallback : float(v); };
    return Natural{side(w, 300), side(h, 150), style_ratio(*b.style), false};
  }
  return sized(float(w), float(h), h != 0 ? std::optional(float(w) / float(h)) : style_ratio(*b.style));
}

float text_advance(LayoutContext& ctx, text::FaceId face, float size, const std::string& text) {
  std::vector<text::PositionedGlyph> glyphs;
  return ctx.text.shape(face, size, text, 0, 0, glyphs);
}

Natural media_natural(const LayoutContext& ctx, const LayoutBox& b, const MediaContent& c) {
  if (c.audio) return sized(300, 54, std::nullopt);
  std::optional<std::pair<uint32_t, uint32_t>> size;
  if (b.node) size = video_frame_size(ctx, *b.node);
  if (!size || size->first == 0 || size->second == 0) size = c.poster ? image_entry(ctx, *c.poster) : std::nullopt;
  if (!size || size->first == 0 || size->second == 0) size = std::pair<uint32_t, uint32_t>{300, 150};
  float w = float(size->first), h = float(size->second);
  return sized(w, h, w / h);
}

Natural embed_natural(const LayoutContext& ctx, const LayoutBox& b) {
  const dom::ElementData* e = b.node ? ctx.document.element(*b.node) : nullptr;
  std::string_view name = e ? std::string_view(e->name) : std::string_view();
  if (name == "svg") {
    // A drawing's width and height attributes are its natural sides, its
    // viewBox (else those sides) its ratio. With a ratio and no side it
    // fills the width it is given, as a picture with only a ratio does; a
    // side neither gives takes the default object size's, 300 x 150.
    auto w = attr_length(*e, "width"), h = attr_length(*e, "height");
    if (w && h) return sized(*w, *h, *w / std::max(*h, 1.0f));
    auto view_box = find_viewbox_attr(*e);
    auto ratio = view_box ? parse_view_box_ratio(*view_box) : std::nullopt;
    if (ratio && !(*ratio > 0 && std::isfinite(*ratio))) ratio.reset();
    if (!ratio) return Natural{w.value_or(300), h.value_or(150), std::nullopt, false};
    if (w) return sized(*w, *w / *ratio, ratio);
    if (h) return sized(*h * *ratio, *h, ratio);
    return Natural{std::nullopt, std::nullopt, ratio, true};
  }
  if (name == "canvas") {
    float w = canvas_dimension(*e, "width", 300), h = canvas_dimension(*e, "height", 150);
    return sized(w, h, w / std::max(h, 1.0f));
  }
  if (name == "iframe") return sized(300, 150, std::nullopt);
  return sized(300, 150, 2);
}

// Families whose fonts' average character width text fields do not go by
// (faces of another platform whose OS/2 figure is known to be off), as
// written as the first family: fields in them count in advances of "0"
// instead, as other browsers size them.
constexpr std::string_view kUnsizedAverageFamilies[] = {
    "#GungSeo", "#HeadLineA", "#PCMyungjo", "#PilGi", "American Typewriter", "Apple Braille", "Apple LiGothic",
    "Apple LiSung", "Apple Symbols", "AppleGothic", "AppleMyungjo", "Arial Hebrew", "Chalkboard", "Cochin",
    "Corsiva Hebrew", "Courier", "Euphemia UCAS", "Geneva", "Gill Sans", "Hei", "Helvetica", "Hoefler Text",
    "InaiMathi", "Lucida Grande", "Marker Felt", "Monaco", "Mshtakan", "New Peninim MT", "Osaka", "Raanana",
    "STHeiti", "Symbol", "Times"};

bool goes_by_average_width(const css::ComputedStyle& s) {
  const auto& names = s.font_family_written ? s.font_family_written : s.font_family;
  if (!names || names->empty()) return true;
  return std::find(std::begin(kUnsizedAverageFamilies), std::end(kUnsizedAverageFamilies), names->front()) ==
         std::end(kUnsizedAverageFamilies);
}

// What a text field's size and a text area's columns count in: the font's
// average character width, never less than that rounded to a pixel, and
// for a field the widest character (the width of the glyph bounds, to the
// pixel), which it holds once; the advance of "0" and no widest character
// for a face without the figure. The font is measured at its size to the
// hundredth of a pixel below, as faces are kept.
struct FieldChars {
  float width = 0;
  std::optional<float> widest;
};

// A face whose average character width is that of its full-width
// characters (the Chinese, Japanese and Korean faces give about twice the
// advance of "0"; Latin faces less than it) counts in advances of "0".
bool average_of_full_widths(const text::FontUnitFractions& u) { return u.ch > 0 && u.avg > u.ch * 1.7f; }

FieldChars field_chars(LayoutContext& ctx, const css::ComputedStyle& s, text::FaceId face) {
  float size = std::floor(s.font_size * 100) / 100;
  const text::FontUnitFractions& u = ctx.text.font_unit_fractions(face);
  if (!(u.avg > 0) || average_of_full_widths(u) || !goes_by_average_width(s)) return {u.ch * size, std::nullopt};
  float avg = u.avg * size;
  return {std::fmax(avg, std::round(avg)), std::round(u.bounds * size)};
}

// Character widths add up to whole pixels; a hair's breadth of float error
// is not a pixel more.
float whole_px(float v) { return std::ceil(v - 1e-4f); }

// A text area keeps room for its vertical scroll bar beside the text unless
// its overflow is hidden or clipped (it always scrolls: visible is auto for
// it), and for a horizontal one below it when that is always shown.
constexpr float kScrollbarWidth = 15;
float text_area_gutter(const css::ComputedStyle& s) {
  return s.overflow_y == 1 || s.overflow_y == 2 ? 0 : kScrollbarWidth;  // hidden, clip
}
float text_area_bottom_gutter(const css::ComputedStyle& s) { return s.overflow_x == 3 ? kScrollbarWidth : 0; }

// A date or time field holds the fields of its widest value and its
// picker icon, and is as tall as its line with a pixel above and below, or
// as the icon when that is taller.
Natural date_natural(LayoutContext& ctx, const css::ComputedStyle& s, const InputContent& c, text::FaceId f,
                     float line) {
  float fs = s.font_size;
  auto measure = [&](std::string_view t) {
    return sizing::layout_unit_above(text_advance(ctx, f, fs, std::string(t)));
  };
  DateIcon icon = date_icon(c.date, fs);
  float w = date_parts_width(c.date, c.detail, measure) + icon.gap + icon.outer();
  return sized(w, std::fmax(line + 2, icon.outer()), std::nullopt);
}

// A file chooser is 34 figures wide, whatever its button and label say, and
// as tall as the line its button and label share.
Natural file_natural(LayoutContext& ctx, const css::ComputedStyle& s, text::FaceId f) {
  float w = std::ceil(34 * text_advance(ctx, f, s.font_size, "0") - 1e-3f);
  return sized(w, file_chooser_line(ctx.text, s).height, std::nullopt);
}

Natural natural_data(LayoutContext& ctx, const LayoutBox& b) {
  const css::ComputedStyle& s = *b.style;
  float fs = s.font_size;
  text::FontStyle font = font_style_of(s);
  auto face = [&] { return ctx.text.face_for_style(font); };
  const ReplacedContent& content = *b.replaced;
  if (const auto* c = std::get_if<ImageContent>(&content)) return image_natural(ctx, b, *c);
  if (const auto* c = std::get_if<InputContent>(&content)) {
    text::FaceId f = face();
    float L = ctx.text.line_height(font, f);
    if (c->file) return file_natural(ctx, s, f);
    if (c->date != DateKind::None) return date_natural(ctx, s, *c, f, L);
    if (c->button) return sized(sizing::layout_unit_above(text_advance(ctx, f, fs, c->text)), L, std::nullopt);
    FieldChars chars = field_chars(ctx, s, f);
    float n = float(c->columns);
    float w = chars.widest ? *chars.widest + whole_px(chars.width * (n - 1)) : whole_px(chars.width * n);
    return sized(w, L, std::nullopt);
  }
  if (std::holds_alternative<CheckContent>(content)) {
    // A drawn box or mark is 13 px square, padding and borders inside that
    // unless the box sizing says otherwise; without its native look the
    // control is an empty box, sized as any other by an aspect-ratio.
    if (s.appearance == 1) return sized(0, 0, style_ratio(s));
    auto edges = [&](int a, int b) {
      if (s.box_sizing != 1) return 0.0f;
      return s.border_width[a] + s.border_width[b] + s.padding[a].resolve(0) + s.padding[b].resolve(0);
    };
    float w = std::fmax(13 - edges(kLeft, kRight), 0.0f), h = std::fmax(13 - edges(kTop, kBottom), 0.0f);
    // An aspect-ratio carries a side given in px over to the other, never
    // below the drawn size; with neither given the height follows the
    // drawn width.
    if (auto ratio = style_ratio(s); ratio && *ratio > 0) {
      if (s.width.kind == LP::Px) {
        h = std::fmax(h, s.width.a / *ratio);
      } else if (s.height.kind == LP::Px) {
        w = std::fmax(w, s.height.a * *ratio);
      } else {
        h = std::fmax(h, w / *ratio);
      }
    }
    return sized(w, h, std::nullopt);
  }
  if (const auto* c = std::get_if<SelectContent>(&content); c && c->list_size) {
    return sized(c->widest_row + kListBoxGutter, float(c->list_size) * c->row_height, std::nullopt);
  }
  if (const auto* c = std::get_if<SelectContent>(&content)) {
    // The widest option and 20 px for the arrow beside it, at any font size.
    text::FaceId f = face();
    auto [ascent, descent] = ctx.text.ascent_descent(f, fs);
    float text = std::fmax(c->widest_row, text_advance(ctx, f, fs, c->text));
    return sized(std::ceil(text) + 20, ascent + descent + 2, std::nullopt);
  }
  if (std::holds_alternative<ColorContent>(content)) return sized(44, 23, std::nullopt);
  if (std::holds_alternative<RangeContent>(content)) return sized(129, 16, std::nullopt);
  if (std::holds_alternative<ProgressContent>(content)) return sized(10 * fs, fs, std::nullopt);
  if (std::holds_alternative<TextAreaContent>(content)) {
    const dom::ElementData* e = b.node ? ctx.document.element(*b.node) : nullptr;
    uint32_t cols = e ? positive_attribute(e->attrs, "cols", 20) : 20;
    uint32_t rows = e ? positive_attribute(e->attrs, "rows", 2) : 2;
    text::FaceId f = face();
    float w = whole_px(field_chars(ctx, s, f).width * float(cols)) + text_area_gutter(s);
    float h = float(rows) * ctx.text.line_height(font, f) + text_area_bottom_gutter(s);
    return sized(w, h, std::nullopt);
  }
  if (const auto* c = std::get_if<MediaContent>(&content)) return media_natural(ctx, b, *c);
  return embed_natural(ctx, b);
}

// A width or height value; a percentage counts only when its basis resolves.
std::optional<float> size_value(const LP& v, bool resolves, float basis) {
  switch (v.kind) {
    case LP::Px:
      return v.a;
    case LP::Percent:
      if (!resolves) return std::nullopt;
      return v.resolve(basis);
    case LP::Calc:
      return v.resolve(resolves ? basis : 0);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string replaced_debug(const ReplacedContent& content) { return std::visit(DebugForm{}, content); }

text::FontStyle file_button_font(const css::ComputedStyle& style) {
  static const text::FamilyList kArial = std::make_shared<const std::vector<std::string>>(1, "arial");
  text::FontStyle f = font_style_of(style);
  f.families = kArial;
  f.generic = 0;  // sans-serif
  return f;
}

// The button stands on the label's baseline with its padding and border
// above and below its text: the line reaches from the higher top to the
// lower bottom of the two.
FileChooserLine file_chooser_line(text::TextContext& text, const css::ComputedStyle& style) {
  text::FontStyle label_font = font_style_of(style), button_font = file_button_font(style);
  label_font.line_height_kind = button_font.line_height_kind = 0;
  auto half = [&](const text::FontStyle& font) {
    text::FaceId face = text.face_for_style(font);
    auto [ascent, descent] = text.ascent_descent(face, style.font_size);
    float leading = (text.line_height(font, face) - ascent - descent) / 2;
    return std::pair{ascent + leading, descent + leading};
  };
  auto [label_up, label_down] = half(label_font);
  auto [button_up, button_down] = half(button_font);
  float edge = kFileButtonEdges / 2;
  float up = std::fmax(label_up, button_up + edge), down = std::fmax(label_down, button_down + edge);
  return {up, up + down, up - button_up - edge, button_up + button_down + 2 * edge};
}

std::string attr_string(const std::vector<dom::Attribute>& attrs, std::string_view name) {
  for (const dom::Attribute& a : attrs) {
    if (a.name == name) return a.value;
  }
  return {};
}

float attr_f32(const std::vector<dom::Attribute>& attrs, std::string_view name, float fallback) {
  for (const dom::Attribute& a : attrs) {
    if (a.name == name) return parse_float(trim(a.value)).value_or(fallback);
  }
  return fallback;
}

std::optional<uint32_t> parse_hex_rgb(std::string_view text) {
  text = trim(text);
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  uint32_t rgb = 0;
  for (char c : text.substr(1)) {
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = uint32_t(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = uint32_t(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = uint32_t(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    rgb = rgb * 16 + d;
  }
  return rgb;
}

uint32_t colour_input_rgb(std::string_view text) {
  if (auto hex = parse_hex_rgb(text)) return *hex;
  const css::ComponentValue* found = nullptr;
  css::ComponentValues values = css::parse_component_values(text);
  for (const css::ComponentValue& v : values) {
    if (v.is_whitespace()) continue;
    if (found) return 0;
    found = &v;
  }
  auto colour = found ? css::parse_color(*found) : std::nullopt;
  if (!colour) return 0;
  css::Color c = colour->or_black();
  return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// An embed element naming an SVG picture (by its type, or a src path ending
// in ".svg") shows the picture like an image.
std::optional<ImageContent> svg_embed(const BuildContext& cx, const std::vector<dom::Attribute>& attrs) {
  std::string src(trim(attr_string(attrs, "src")));
  if (src.empty()) return std::nullopt;
  std::string type = ascii_lower(trim(attr_string(attrs, "type")));
  std::string path = ascii_lower(src.substr(0, src.find_first_of("?#")));
  if (type != "image/svg+xml" && !(type.empty() && path.ends_with(".svg"))) return std::nullopt;
  ImageContent c;
  c.url = cx.resolve_url ? cx.resolve_url(src) : src;
  return c;
}

// What an image shows when its picture failed to load, or when it names no
// picture but has an alt text: with text to show (its alt, else its title)
// or no alt at all, a box holding the broken-image sign and the text; with
// no text but a width and a height (or a ratio), a box of that size with
// the sign; with an empty alt and less than that, an empty box (on a line,
// of no size whatever its width); otherwise the empty image.
ReplacedAnswer image_answer(const BuildContext& cx, NodeId node, const dom::ElementData& e) {
  ImageContent c = image_content(cx, e.attrs);
  bool failed = c.url && cx.failed_images && cx.failed_images->contains(*c.url);
  if (!failed && c.url) return ReplacedContent{std::move(c)};
  auto alt = e.get_attribute("alt");
  std::string text(alt ? *alt : e.get_attribute("title").value_or(""));
  if (!text.empty()) return ImageFallback{std::move(text)};
  const css::SharedStyle* style = node < cx.styles.styles.size() ? &cx.styles.styles[node] : nullptr;
  bool sized = style && *style && (*style)->width.kind != LP::Auto &&
               ((*style)->height.kind != LP::Auto || (*style)->aspect_ratio_kind != 0);
  c.broken = failed || sized;
  if (failed && !sized && !alt) return ImageFallback{};
  // An empty src fails as a picture that does not load does.
  if (!sized && alt && (failed || (!c.url && e.get_attribute("src")))) return ImageFallback{"", false};
  return ReplacedContent{std::move(c)};
}

ReplacedAnswer replaced_content(const BuildContext& cx, NodeId node) {
  const dom::ElementData* e = cx.document.element(node);
  if (!e) return std::monostate{};
  // Compared as views, each name is told apart by its length before any
  // byte is read: most elements are none of these.
  std::string_view n = e->name;
  if (n == "img") return image_answer(cx, node, *e);
  if (n == "embed") {
    if (auto picture = svg_embed(cx, e->attrs)) return ReplacedContent{*picture};
  }
  // An svg element a script made as an HTML element is an ordinary one. A
  // math element is ordinary too: its content shows as inline text.
  if ((n == "svg" && !cx.document.is_html_svg(node)) || n == "embed" || n == "iframe" ||
      n == "canvas" || n == "object") {
    return ReplacedContent{EmbedContent{}};
  }
  if (n == "input") return input_content(cx, node, e->attrs);
  if (n == "video" || n == "audio") return ReplacedContent{media_content(cx, e->attrs, n == "audio")};
  if (n == "select") return ReplacedContent{select_box_content(cx, node)};
  if (n == "textarea") return ReplacedContent{textarea_content(cx.document, node, e->attrs)};
  if (n == "progress") return ReplacedContent{progress_content(e->attrs)};
  return std::monostate{};
}

Rect list_box_rows_area(const LayoutBox& box) {
  const Sides& b = box.border;
  const Sides& p = box.padding;
  return {box.rect.x + b[kLeft] + p[kLeft], box.rect.y + b[kTop] + p[kTop],
          std::fmax(box.rect.w - b[kLeft] - b[kRight] - p[kLeft] - p[kRight] - kListBoxGutter, 0.0f),
          std::fmax(box.rect.h - b[kTop] - b[kBottom] - p[kTop] - p[kBottom], 0.0f)};
}

float list_box_max_scroll(const LayoutBox& box, const SelectContent& select) {
  return std::fmax(float(select.rows.size()) * select.row_height - list_box_rows_area(box).h, 0.0f);
}

std::optional<size_t> list_box_row_at(const LayoutBox& box, const SelectContent& select, float x, float y,
                                      float scroll) {
  Rect area = list_box_rows_area(box);
  if (select.row_height <= 0 || x < area.x - box.padding[kLeft] || x >= area.x + area.w + box.padding[kRight]) {
    return std::nullopt;
  }
  if (y < area.y - box.padding[kTop] || y >= area.y + area.h + box.padding[kBottom]) return std::nullopt;
  float k = std::floor((y - area.y + scroll) / select.row_height);
  if (k < 0 || k >= float(select.rows.size())) return std::nullopt;
  return size_t(k);
}

std::optional<std::pair<uint32_t, uint32_t>> video_frame_size(const LayoutContext& ctx, NodeId node) {
  return image_entry(ctx, "larkspan-media:" + std::to_string(node));
}

std::optional<float> attr_length(const dom::ElementData& element, std::string_view name) {
  auto value = element.get_attribute(name);
  if (!value) return std::nullopt;
  std::string_view v = trim(*value);
  if (v.ends_with("px")) v.remove_suffix(2);
  return parse_float(v);
}

std::optional<float> parse_view_box_ratio(std::string_view value) {
  std::vector<float> numbers;
  size_t i = 0;
  while (i <= value.size()) {
    size_t end = value.find_first_of(", ", i);
    if (end == std::string_view::npos) end = value.size();
    if (auto n = parse_float(value.substr(i, end - i))) numbers.push_back(*n);
    i = end + 1;
  }
  if (numbers.size() != 4 || !(numbers[3] > 0)) return std::nullopt;
  return numbers[2] / numbers[3];
}

std::optional<std::string_view> find_viewbox_attr(const dom::ElementData& element) {
  if (auto v = element.get_attribute("viewBox")) return v;
  for (const dom::Attribute& a : element.attrs) {
    if (a.name == "viewbox") return std::string_view(a.value);
  }
  return std::nullopt;
}

void measure_control_line(LayoutBox& b, LayoutContext& ctx) {
  float* ascent = nullptr;
  float* descent = nullptr;
  bool file = false;
  if (auto* c = std::get_if<InputContent>(b.replaced.get())) {
    ascent = &c->text_ascent, descent = &c->text_descent, file = c->file;
  } else if (auto* c = std::get_if<SelectContent>(b.replaced.get())) {
    ascent = &c->text_ascent, descent = &c->text_descent;
  } else {
    return;
  }
  if (file) {
    // A file chooser's line holds its button and its label.
    FileChooserLine line = file_chooser_line(ctx.text, *b.style);
    *ascent = line.baseline;
    *descent = line.height - line.baseline;
    return;
  }
  text::FontStyle font = font_style_of(*b.style);
  std::tie(*ascent, *descent) = ctx.text.ascent_descent(ctx.text.face_for_style(font), b.style->font_size);
}

bool fills_by_ratio(const LayoutBox& b, LayoutContext& ctx) {
  return (b.kind == BoxKind::Image || b.kind == BoxKind::Embed) && natural_data(ctx, b).ratio_only;
}

std::pair<float, float> replaced_size(const LayoutBox& b, LayoutContext& ctx, bool width_resolves,
                                      float available_width, bool height_resolves, float available_height,
                                      std::optional<float> used_width, std::optional<float> used_height,
                                      bool width_limits) {
  const css::ComputedStyle& s = *b.style;
  bool border_box = s.box_sizing == 1;
  float eh = s.border_width[kLeft] + s.border_width[kRight];
  float ev = s.border_width[kTop] + s.border_width[kBottom];
  // Paddings are percentages of the width in both directions, so the vertical
  // ones count whenever the width's basis is known; leaving them out with an
  // unknown height basis would squash the content by the padding.
  if (width_resolves) {
    eh += s.padding[kLeft].resolve(available_width) + s.padding[kRight].resolve(available_width);
    ev += s.padding[kTop].resolve(available_width) + s.padding[kBottom].resolve(available_width);
  }
  auto content_size = [border_box](std::optional<float> v, float edges) -> std::optional<float> {
    if (v && border_box) return std::max(*v - edges, 0.0f);
    return v;
  };
  auto horizontal = [&](const LP& v) { return content_size(size_value(v, width_resolves, available_width), eh); };
  auto vertical = [&](const LP& v) { return content_size(size_value(v, height_resolves, available_height), ev); };

  std::optional<float> given_w = horizontal(s.width), given_h = vertical(s.height);
  if (used_width) given_w = std::max(*used_width - eh, 0.0f);
  if (used_height) given_h = std::max(*used_height - ev, 0.0f);
  Natural nat = natural_data(ctx, b);
  // A zero, negative or infinite ratio would make infinite or negative sizes: none.
  float ratio = nat.ratio.value_or(0);
  bool has_ratio = ratio > 0 && std::isfinite(ratio);
  float w = 0, h = 0;
  if (!given_w && !given_h) {
    if (nat.width && nat.height) {
      w = *nat.width;
      h = *nat.height;
    } else if (nat.ratio_only && (b.kind == BoxKind::Image || b.kind == BoxKind::Embed)) {
      Sides m = resolve_sides(s.margin, available_width);
      w = width_resolves ? std::max(available_width - m[kLeft] - m[kRight] - eh, 0.0f) : 0;
      h = w / std::max(ratio, 0.001f);
    } else if (b.kind == BoxKind::Embed && has_ratio) {
      h = s.font_size;
      w = ratio * s.font_size;
    }
  } else if (given_w && !given_h) {
    w = *given_w;
    h = has_ratio ? w / ratio : nat.height.value_or(0);
  } else if (given_h && !given_w) {
    h = *given_h;
    w = has_ratio ? ratio * h : nat.width.value_or(0);
  } else {
    w = *given_w;
    h = *given_h;
  }
  // The content-box limits of each side; a maximum below the minimum is the minimum.
  auto limits = [](std::optional<float> lo, std::optional<float> hi) {
    float mn = std::max(lo.value_or(0), 0.0f);
    return std::pair<float, float>{mn, std::fmax(hi.value_or(kUnlimited), mn)};
  };
  bool none_max_w = s.max_width.kind == LP::Auto || s.max_width.kind == css::kMarkerKind;
  bool none_max_h = s.max_height.kind == LP::Auto || s.max_height.kind == css::kMarkerKind;
  auto [min_w, max_w] = width_limits ? limits(horizontal(s.min_width), none_max_w ? std::nullopt : horizontal(s.max_width))
                                     : std::pair<float, float>{0, kUnlimited};
  auto [min_h, max_h] = limits(vertical(s.min_height), none_max_h ? std::nullopt : vertical(s.max_height));
  auto clamp = [](float v, float lo, float hi) { return std::fmax(std::fmin(v, hi), lo); };
  if (has_ratio && !(given_w && given_h)) {
    // The side that follows the ratio follows the other's limits too: with
    // neither side given, the height's limits carried over by the ratio
    // bound the width first, the width's own then, and the height follows
    // the width (a 60 x 30 picture with a min-height of 100px is 200 x 100).
    // A side the limits leave alone keeps its length, not one worked back
    // from the ratio (7 / (7 / 10) need not be 10).
    const float w0 = w, h0 = h;
    if (given_h) {
      h = clamp(h, min_h, max_h);
      w = clamp(h == h0 ? w : h * ratio, min_w, max_w);
    } else {
      if (!given_w) w = clamp(w, min_h * ratio, std::fmax(max_h * ratio, min_h * ratio));
      w = clamp(w, min_w, max_w);
      h = clamp(w == w0 ? h : w / ratio, min_h, max_h);
    }
  } else {
    w = clamp(w, min_w, max_w);
    h = clamp(h, min_h, max_h);
  }
  return {eh + std::max(w, 0.0f), ev + std::max(h, 0.0f)};
}

}  // namespace layout
