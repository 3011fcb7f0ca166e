/*
 * Turns a computed style, together with the boxes layout made, into the text scripts read for a
 * property. A name is first changed from logical to physical, then tried as a shorthand, whose
 * longhands go through the same path again, and then offered to one group of properties after
 * another until one answers. No value means "not mine, ask the next", while an empty string is a
 * final answer: the property is known but cannot be written. Separate entries serve elements with
 * and without a box, and a predicate tells from the style whether certain properties need the used
 * box.
 */
#include "js/style/computed_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>

#include "css/serialize.h"
#include "css/transform.h"
#include "css/values_filter.h"
#include "css/values_keywords.h"

namespace js {

namespace style {

namespace {

// Fixed-point text of x with `decimals` digits, trailing zeros and point removed.
std::string fixed_trimmed(double x, int decimals) {
  // With 3 decimals, 0.5 is first "0.500" and then "0.5", and 1 is first "1.000" and then "1".
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  std::string out(buf, r.ptr);
  // Without a point the zeros carry value: trimming "100" would leave "1".
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

}  // namespace

// Goes through format_number, so noise around zero reads "0px".
std::string format_px(float x) { return format_number(x) + "px"; }

std::string format_int(int32_t n) { return std::to_string(n); }

std::string format_number(float x) {
  // Float noise about zero (a rotation by a right angle) reads as zero.
  if (std::fabs(x) < 5e-7f || std::isnan(x)) return "0";
  char buf[32];
  // Six significant digits: 33.333332 gives "33.3333", and 1234567 goes to exponent form,
  // "1.23457e+06".
  std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(x));
  return buf;
}

// Writes alpha with two decimals when those lead back to the same byte, else with three. Byte 128
// is 0.50196, rounds to 0.5, and 0.5 * 255 = 127.5 rounds to 128 again, so it reads "0.5". Byte
// 127 also rounds to 0.5 but comes back as 128, so it reads "0.498".
std::string format_color(const css::Color& c) {
  auto rgb = std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b);
  if (c.a == 255) return "rgb(" + rgb + ")";
  float a = c.a / 255.0f;
  float r2 = std::round(a * 100.0f) / 100.0f;  // halves away from zero
  float back = std::clamp(std::round(r2 * 255.0f), 0.0f, 255.0f);
  std::string alpha = fixed_trimmed(back == c.a ? r2 : a, 3);
  return "rgba(" + rgb + ", " + alpha + ")";
}

std::string format_spaced_color(const css::SpacedColor& c, const css::Color& bytes) {
  // Legacy colours are written from their bytes, in the rgb() forms.
  if (c.space == css::kLegacySpace) return format_color(bytes);
  float parts[4] = {c.c0, c.c1, c.c2, c.alpha};
  // Bits 0 to 2 of `none` mark the components and bit 3 the alpha, in the order of `parts`.
  auto part = [&](int i) { return c.none >> i & 1 ? std::string("none") : format_number(parts[i]); };
  std::string name(css::space_name(c.space));
  // Relies on the spaces from kLab to kOklch standing next to each other in the enumeration: these
  // are functions of their own name, the others go inside color().
  bool function = c.space >= css::kLab && c.space <= css::kOklch;
  std::string out = function ? name + "(" : "color(" + name + " ";
  out += part(0) + " " + part(1) + " " + part(2);
  // An alpha of 1 is left out, but one given as none is written even though its number may be 1.
  if (c.none & 8 || c.alpha != 1) out += " / " + part(3);
  return out + ")";
}

// The basis matters only in the last case: a percentage stays a percentage, while calc is
// resolved. With a = 10, b = 50 and a basis of 200 it gives 10 + 50 * 200 / 100 = "110px".
std::string format_length(const css::LengthPercentage& l, float basis) {
  switch (l.kind) {
    case css::LengthPercentage::Auto: return "auto";
    case css::LengthPercentage::Px: return format_px(l.a);
    case css::LengthPercentage::Percent: return format_number(l.a) + "%";
    default: return format_px(l.a + l.b * basis / 100.0f);
  }
}

// The index runs top, right, bottom, left, the order of the style's side arrays. What follows the
// prefix must match whole: "margin-left" gives 3, while "margin" and "margin-left-x" give nothing.
std::optional<uint8_t> side_suffix(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  static constexpr std::string_view kSides[] = {"-top", "-right", "-bottom", "-left"};
  std::string_view rest = name.substr(prefix.size());
  for (uint8_t i = 0; i < 4; ++i) {
    if (rest == kSides[i]) return i;
  }
  return std::nullopt;
}

}  // namespace style

namespace {

using css::ComputedStyle;
using css::LengthPercentage;
using Text = std::optional<std::string>;

// The table's size comes from its type, so a code past the end falls back to the first entry and
// never reads outside. The order of each table must follow the codes the style stores.
template <size_t N>
std::string keyword(const char* const (&names)[N], unsigned code) {
  return code < N ? names[code] : names[0];
}

// The shortest text that reads back as the same float, without exponent.
std::string shortest(float x) { return css::format_token_number(x); }

// An empty list gives empty text, so callers for which that means none or normal test for it
// themselves.
template <class T, class F>
std::string joined(const std::vector<T>& items, F each, std::string_view separator = ", ") {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += each(items[i]);
  }
  return out;
}

// The style keeps times in milliseconds: 250 reads "0.25s".
std::string seconds(float ms) { return style::format_number(ms / 1000.0f) + "s"; }

// The box that percentages in transforms and similar values are taken of; both stay 0 when there
// is no box.
struct Bases {
  float width = 0, height = 0;
};

// A length the layout made, on the 1/64 px grid Chromium lays out on (cut
// toward zero), so that scripts read the figures they read there.
float laid_out(float px) { return std::trunc(px * 64.0f) / 64.0f; }

// These codes are also positions in the table for position in keyword_property, so the two must
// change together.
constexpr uint8_t kStatic = 0, kRelative = 1, kAbsolute = 2, kFixed = 3, kSticky = 4;
// Positions in the name table of display(), first and last.
constexpr uint8_t kDisplayNone = 0, kDisplayContents = 19;
// In this order the opposite side is (side + 2) % 4, and odd positions are the horizontal sides.
// The inset code relies on both.
constexpr std::string_view kInsets[] = {"top", "right", "bottom", "left"};

// Whether the element is laid out at all: it has a box, or is an inline
// element on lines (display: none and contents make neither).
bool renders(const ComputedStyle& s) { return s.display != kDisplayNone && s.display != kDisplayContents; }

// A length with no percentage in it, which is its own resolved value.
bool is_length(const LengthPercentage& l) {
  // A calc() whose percentage part is 0 counts as a plain length; auto does not.
  return l.kind == LengthPercentage::Px || (l.kind == LengthPercentage::Calc && l.b == 0);
}

// Judges by kind alone, so a calc() without a percentage passes both this test and is_length.
// Where the difference matters, callers ask is_length first.
bool percent_or_calc(const LengthPercentage& l) {
  return l.kind == LengthPercentage::Percent || l.kind == LengthPercentage::Calc;
}

// A length or percentage as computed, percentages and calc() kept: nothing
// resolves them without a box.
std::string computed_length(const LengthPercentage& l) {
  // With b at 0 the basis has no effect, so 0 can be passed; this also covers auto, px and plain
  // percentages.
  if (l.kind != LengthPercentage::Calc || l.b == 0) return style::format_length(l, 0);
  if (l.a == 0) return style::format_number(l.b) + "%";
  // The sign becomes the operator and the length is written without it: a = -10, b = 50 gives
  // "calc(50% - 10px)".
  return "calc(" + style::format_number(l.b) + "% " + (l.a < 0 ? "- " : "+ ") + style::format_px(std::fabs(l.a)) + ")";
}

// A size as computed: its intrinsic keyword when it has one (content for a
// flex basis of code 4).
std::string sized_length(const LengthPercentage& l, uint8_t keyword) {
  // Code 0 means there is no keyword, so the first entry only holds the place and is never
  // returned.
  static const char* const kKeywords[] = {"", "min-content", "max-content", "fit-content", "content"};
  if (keyword != 0 && keyword < std::size(kKeywords)) return kKeywords[keyword];
  return computed_length(l);
}

// What resolves margins, paddings and insets: the element's own box where
// it has one, and whether it is laid out at all.
struct Edges {
  // A reference, not a copy: the optional must outlive this object. serialize builds one for each
  // call from its own argument.
  const std::optional<UsedBox>& used;
  bool rendered = false;
};

// A margin or padding: a length as it is, else the used value of the
// element's own box; the computed value of one without (inline, no box).
std::string edge_text(const LengthPercentage& l, const Edges& e, float used_px) {
  // Asked first, so a plain length reads as specified even where a box exists; 0 can be the basis
  // because nothing in it is relative.
  if (is_length(l)) return style::format_px(l.resolve(0));
  // Cut to the 1/64 grid: 33.34 * 64 = 2133.76 becomes 2133, and 2133 / 64 reads "33.3281px".
  if (e.used) return style::format_px(laid_out(used_px));
  return computed_length(l);
}

// An auto margin is no plain length, so it reads the used pixels where there is a box and "auto"
// where there is none. The 0 passed without a box is not read by edge_text.
std::string margin_text(const ComputedStyle& s, int side, const Edges& e) {
  return edge_text(s.margin[side], e, e.used ? e.used->margin[side] : 0);
}

std::string padding_text(const ComputedStyle& s, int side, const Edges& e) {
  // Padding has no auto in CSS, so that kind must not reach the text.
  if (s.padding[side].kind == LengthPercentage::Auto) return "0px";
  return edge_text(s.padding[side], e, e.used ? e.used->padding[side] : 0);
}

// Four sides as their shorthand: as few values as give all four.
std::string four_sides(const std::array<std::string, 4>& v) {
  // Expects top, right, bottom, left and compares the finished texts. The left side is tested
  // first, since once it differs from the right nothing can be dropped: 1px 2px 3px 2px becomes
  // "1px 2px 3px", and 1px 2px 1px 2px becomes "1px 2px".
  if (v[1] != v[3]) return v[0] + " " + v[1] + " " + v[2] + " " + v[3];
  if (v[0] != v[2]) return v[0] + " " + v[1] + " " + v[2];
  if (v[0] != v[1]) return v[0] + " " + v[1];
  return v[0];
}

// Whether the inset's text needs the containing block or the box's place.
bool inset_reads_box(const ComputedStyle& s, int side) {
  // Has to agree with inset_text: wherever that function would take its figure from the used box,
  // this one must answer true. A change to one needs the same change in the other.
  const LengthPercentage& v = s.inset[side];
  const LengthPercentage& opposite = s.inset[(side + 2) % 4];
  switch (s.position) {
    // A relative element with auto on this side shows the opposite inset negated, so a percentage
    // over there needs the block as well.
    case kRelative: return percent_or_calc(v) || (v.kind == LengthPercentage::Auto && percent_or_calc(opposite));
    case kSticky: return percent_or_calc(v);
    case kAbsolute:
    // Here auto counts too, since its text comes from where the box ended up.
    case kFixed: return !is_length(v);
    default: return false;
  }
}

// An inset: a percentage of a positioned box against its containing block;
// auto on a relatively positioned element the opposite inset negated (0
// when that is auto too), on an absolutely or fixed-positioned box where
// its box lies in the block; the computed value otherwise (static and
// sticky elements keep auto).
std::string inset_text(const ComputedStyle& s, int side, const Edges& e) {
  const LengthPercentage& v = s.inset[side];
  const LengthPercentage& opposite = s.inset[(side + 2) % 4];
  float basis = 0;
  // Right and left, the odd sides, go by the containing block's width, top and bottom by its
  // height.
  if (e.used) basis = side % 2 ? e.used->cb_width : e.used->cb_height;
  // Insets do not move a static element, so its percentages are left as computed.
  if (percent_or_calc(v) && e.used && s.position != kStatic) return style::format_px(laid_out(v.resolve(basis)));
  if (v.kind == LengthPercentage::Auto && e.rendered) {
    if (s.position == kRelative) {
      // With both sides auto nothing shifts the element.
      if (opposite.kind == LengthPercentage::Auto) return "0px";
      // With left at 10px and right at auto, right reads "-10px". An opposite percentage without a
      // used box has nothing to be taken of, so the code goes on to the computed "auto".
      if (!percent_or_calc(opposite) || e.used) return style::format_px(-opposite.resolve(basis));
    }
    if ((s.position == kAbsolute || s.position == kFixed) && e.used) {
      return style::format_px(laid_out(e.used->inset[side]));
    }
  }
  return computed_length(v);
}

Text display(const ComputedStyle& s) {
  static const char* const kNames[] = {"none", "block", "inline", "inline-block", "flex", "inline-flex", "grid",
                                       "inline-grid", "list-item", "table", "inline-table", "table-row-group",
                                       "table-header-group", "table-footer-group", "table-row", "table-cell",
                                       "table-column", "table-column-group", "table-caption", "contents"};
  // The flag outranks the display code, which then only tells a block from a list item.
  if (s.display_flow_root) return s.display == 1 ? "flow-root" : "flow-root list-item";
  return keyword(kNames, s.display);
}

Text font_style(const ComputedStyle& s) {
  if (s.font_style.kind == 0) return "normal";
  if (s.font_style.kind == 1) return "italic";
  // The angle is kept in tenths of a degree. 140 is the 14 degrees that a bare oblique stands for,
  // so the number is left out; 105 reads "oblique 10.5deg".
  if (s.font_style.angle == 140) return "oblique";
  return "oblique " + shortest(s.font_style.angle / 10.0f) + "deg";
}

Text font_family(const ComputedStyle& s) {
  // The list as written is preferred, so scripts see the author's names where the style has kept
  // them.
  const auto& names = s.font_family_written ? s.font_family_written : s.font_family;
  // No family set anywhere: the standard font, which is the serif face.
  if (!names || names->empty()) return "\"Times New Roman\"";
  return joined(*names, [](const std::string& name) {
    // Only names with a space are put in quotes.
    return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
  });
}

// The four tag bytes (first in the low byte) as text; invalid UTF-8 replaced.
std::string tag_text(uint32_t tag) {
  std::string out;
  // Takes the low byte first and always makes four characters; a byte of 0x80 or more becomes
  // U+FFFD, which is the three bytes below.
  for (int i = 0; i < 4; ++i) {
    auto byte = static_cast<unsigned char>((tag >> (8 * i)) & 0xff);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

Text font_variation_settings(const ComputedStyle& s) {
  if (!s.font_variation_settings) return "normal";
  return joined(*s.font_variation_settings, [](const css::FontVariationSetting& v) {
    // The value goes through `shortest`, so it reads back as the same float instead of being cut
    // to six digits.
    return "\"" + tag_text(v.tag) + "\" " + shortest(v.value);
  });
}

Text line_height(const ComputedStyle& s) {
  if (s.line_height.kind == 0) return "normal";
  if (s.line_height.kind == 1) return style::format_px(s.line_height.value);
  // The remaining kind is a multiple of the font size: 1.5 at a 16px font gives "24px".
  return style::format_px(s.line_height.value * s.font_size);
}

// The size of the element's content box (its border box with box-sizing:
// border-box), as laid out; the computed value for an element that has no
// box or whose box is not its own, to which width and height do not apply.
Text used_size(const ComputedStyle& s, const std::optional<LayoutRect>& rect, bool horizontal, const Edges& e) {
  const LengthPercentage& specified = horizontal ? s.width : s.height;
  // Without a box of its own the element keeps its specified size, with an intrinsic keyword
  // before the length.
  if (!rect || !rect->boxed) return sized_length(specified, horizontal ? s.width_keyword : s.height_keyword);
  // Starts from the border box. With content-box sizing, padding and border come off: 200 wide
  // with 10px padding and a 1px border on both sides gives 200 - 20 - 2 = "178px".
  float size = horizontal ? rect->width : rect->height;
  if (s.box_sizing == 0) {
    int a = horizontal ? 3 : 0, b = horizontal ? 1 : 2;  // left and right, or top and bottom
    // The paddings layout used are preferred, since a percentage in the style does not say what it
    // came to.
    if (e.used) {
      size -= e.used->padding[a] + e.used->padding[b];
    } else {
      size -= s.padding[a].resolve(rect->width) + s.padding[b].resolve(rect->width);
    }
    size -= s.border_width[a] + s.border_width[b];
  }
  // Padding and border can exceed the rectangle; the size then reads 0px and not a negative
  // length.
  return style::format_px(laid_out(std::fmax(size, 0.0f)));
}

Text four(const ComputedStyle& s, const Edges& e, bool padding) {
  std::array<std::string, 4> sides;
  // Each side is turned into text first and the shortening works on texts, so values written alike
  // merge even when they were specified differently.
  for (int i = 0; i < 4; ++i) sides[i] = padding ? padding_text(s, i, e) : margin_text(s, i, e);
  return four_sides(sides);
}

Text scale(const ComputedStyle& s) {
  // Kind 1 is the one that carries factors; with any other kind the property reads none.
  if (s.scale_kind != 1) return "none";
  if (s.scale_x == s.scale_y) return style::format_number(s.scale_x);
  return style::format_number(s.scale_x) + " " + style::format_number(s.scale_y);
}

Text translate(const ComputedStyle& s, float basis) {
  // The marker kind in the first slot says that no translate was given, which differs from a
  // translate of 0px.
  if (s.translate[0].kind == css::kMarkerKind) return "none";
  const LengthPercentage& y = s.translate[1];
  // The second value is dropped only when it is 0 in px; 0% is still written.
  if (y.kind == LengthPercentage::Px && y.a == 0) return style::format_length(s.translate[0], basis);
  return style::format_length(s.translate[0], basis) + " " + style::format_length(y, basis);
}

// A matrix3d entry written as Chromium writes numbers: six significant
// digits, in exponent form past them, never a negative zero.
std::string matrix3d_entry(double x) {
  // Negative zero compares equal to 0, so it is caught here. Unlike format_number this keeps tiny
  // values: 1e-8 reads "1e-08".
  if (x == 0) return "0";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", x);
  return buf;
}

// Whether a 4x4 leaves z and w alone: the matrix(a, b, c, d, e, f) form.
bool two_d(const css::Matrix4& m) {
  // Indexed row first, then column. The checked entries are the third and fourth rows and the
  // third column; the six left over are the ones matrix() can hold. The comparison is exact, so a
  // trace of depth keeps the matrix3d form.
  const auto& e = m.m;
  return e[2][0] == 0 && e[3][0] == 0 && e[2][1] == 0 && e[3][1] == 0 && e[0][2] == 0 && e[1][2] == 0 &&
         e[2][2] == 1 && e[3][2] == 0 && e[2][3] == 0 && e[3][3] == 1;
}

Text transform(const ComputedStyle& s, Bases b) {
  if (s.transform_is_none()) return "none";
  const css::TransformList& list = s.transform;
  if (list.three_d) {
    // The sixteen entries column by column, unless the functions compose
    // to a matrix of the plane (rotateX(0deg), translateZ(0)).
    css::Matrix4 m = list.three_d->compose(b.width, b.height);
    // A matrix of the plane falls through to the two-dimensional code below.
    if (!two_d(m)) {
      std::string out = "matrix3d(";
      // The column loop is the outer one, because CSS lists the entries column by column while the
      // array is indexed row first.
      for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
          // The opening "matrix3d(" has 9 characters, so the first entry gets no comma before it.
          if (out.size() > 9) out += ", ";
          out += matrix3d_entry(m.m[r][c]);
        }
      }
      return out + ")";
    }
  }
  // Gives only the linear part; the translation is kept apart in `list`, because its percentages
  // need the box.
  css::Matrix2 m = css::to_matrix(list.functions);
  // A turned translation can make x depend on the height, and y on the width. With
  // x_height_percent at 50 and a height of 80, 40px is added to x.
  float e = list.x.resolve(b.width) + list.x_height_percent * b.height / 100.0f;
  float f = list.y.resolve(b.height) + list.y_width_percent * b.width / 100.0f;
  std::string out = "matrix(";
  for (float v : {m.a, m.b, m.c, m.d, e, f}) {
    // The same test with the 7 characters of "matrix(".
    if (out.size() > 7) out += ", ";
    out += style::format_number(v);
  }
  return out + ")";
}

std::string gap_text(const LengthPercentage& gap) {
  // Auto is how the style holds the keyword normal for a gap, so it must not be written as "auto".
  return gap.kind == LengthPercentage::Auto ? "normal" : computed_length(gap);
}

Text gap(const ComputedStyle& s, std::string_view name) {
  std::string row = gap_text(s.row_gap), column = gap_text(s.column_gap);
  if (name == "row-gap" || name == "grid-row-gap") return row;
  if (name == "column-gap" || name == "grid-column-gap") return column;
  // Both gap shorthand names end up here: the row comes first, and the column is left out when it
  // reads the same.
  return row == column ? row : row + " " + column;
}

// auto, the ratio as two numbers, or both.
Text aspect_ratio(const ComputedStyle& s) {
  // Reads the two terms as written, not their quotient, so 16 and 9 give "16 / 9". With the auto
  // flag the text is "auto 16 / 9".
  if (!s.aspect_ratio_written) return "auto";
  std::string ratio = style::format_number(s.aspect_ratio_terms[0]) + " / " +
                      style::format_number(s.aspect_ratio_terms[1]);
  return s.aspect_ratio_auto ? "auto " + ratio : ratio;
}

Text box_shadow(const ComputedStyle& s) {
  // Each shadow puts its colour first, then four lengths even when they are 0px, and inset last.
  // Shadows are separated by commas.
  if (!s.box_shadow) return "none";
  return joined(*s.box_shadow, [](const css::Shadow& sh) {
    std::string out = style::format_color(sh.color);
    for (float v : {sh.offset_x, sh.offset_y, sh.blur, sh.spread}) out += " " + style::format_px(v);
    return sh.inset ? out + " inset" : out;
  });
}

// Filter amounts and lengths keep six significant digits, as an
// animation's steps between them show.
std::string significant_px(float v) { return style::format_number(v) + "px"; }

Text filter_text(const ComputedStyle& s) {
  // Functions are separated by spaces, not commas. Lengths get px and angles deg; the default case
  // covers the filters that take a bare amount.
  if (!s.filters) return "none";
  return joined(*s.filters, [](const css::ComputedFilter& f) {
    std::string out = std::string(css::filter_name(f.kind)) + "(";
    switch (f.kind) {
      case css::FilterKind::Blur: out += significant_px(f.radius); break;
      case css::FilterKind::HueRotate: out += style::format_number(f.amount) + "deg"; break;
      case css::FilterKind::DropShadow:
        out += style::format_color(f.color) + " " + significant_px(f.dx) + " " + significant_px(f.dy) + " " +
               significant_px(f.radius);
        break;
      default: out += style::format_number(f.amount); break;
    }
    return out + ")";
  }, " ");
}

Text text_decoration(const ComputedStyle& s) {
  std::string out;
  // The pairs stand in writing order, not in the order of their bits: 1, 4, 2. A value of 3 gives
  // "underline line-through".
  for (auto [bit, name] : {std::pair{1, "underline"}, {4, "overline"}, {2, "line-through"}}) {
    if (!(s.text_decoration_line & bit)) continue;
    if (!out.empty()) out += ' ';
    out += name;
  }
  return out.empty() ? "none" : out;
}

// Styles without lists of their own share one set of initial lists, built on first use, so the
// callers need no case for a missing one.
const css::TransitionLists& transitions(const ComputedStyle& s) {
  static const css::TransitionLists initial = css::initial_transitions();
  return s.transitions ? *s.transitions : initial;
}

const css::AnimationLists& animations(const ComputedStyle& s) {
  static const css::AnimationLists initial = css::initial_animations();
  return s.animations ? *s.animations : initial;
}

// A missing list gives an empty string. That still counts as an answer and ends the search for the
// property.
template <class T, class F>
std::string list_text(const css::SharedList<T>& list, F each) {
  return list ? joined(*list, each) : std::string();
}

std::string easing_text(const css::Easing& e) { return e.to_css(); }

// Fetches both sets of lists up front, which costs little as they are references, then picks by
// name. Each list is written in full, with its own number of items.
Text transition_or_animation(const ComputedStyle& s, std::string_view name) {
  const css::TransitionLists& t = transitions(s);
  const css::AnimationLists& a = animations(s);
  if (name == "transition-property") {
    return list_text(t.property, [](const css::TransitionProperty& p) -> std::string {
      if (p.kind == css::TransitionProperty::All) return "all";
      // A property entry without a name is written as none, so the pointer below is never null.
      if (p.kind == css::TransitionProperty::None || !p.name) return "none";
      return *p.name;
    });
  }
  if (name == "transition-duration") return list_text(t.duration, seconds);
  if (name == "transition-delay") return list_text(t.delay, seconds);
  if (name == "animation-duration") return list_text(a.duration, seconds);
  if (name == "animation-delay") return list_text(a.delay, seconds);
  if (name == "transition-timing-function") return list_text(t.timing_function, easing_text);
  if (name == "animation-timing-function") return list_text(a.timing_function, easing_text);
  if (name == "animation-name") {
    // A null or empty name stands for an animation slot with nothing in it.
    return list_text(a.name, [](const css::AnimationName& n) { return n && !n->empty() ? *n : "none"; });
  }
  if (name == "animation-iteration-count") {
    // An endless animation is stored as an infinite count.
    return list_text(a.iteration_count, [](float c) { return std::isinf(c) ? "infinite" : style::format_number(c); });
  }
  static const char* const kDirections[] = {"normal", "reverse", "alternate", "alternate-reverse"};
  static const char* const kFillModes[] = {"none", "forwards", "backwards", "both", "auto"};
  static const char* const kPlayStates[] = {"running", "paused"};
  if (name == "animation-direction") return list_text(a.direction, [](uint8_t v) { return keyword(kDirections, v); });
  if (name == "animation-fill-mode") return list_text(a.fill_mode, [](uint8_t v) { return keyword(kFillModes, v); });
  if (name == "animation-play-state") {
    return list_text(a.play_state, [](uint8_t v) { return keyword(kPlayStates, v); });
  }
  // None here lets serialize try the remaining groups.
  return std::nullopt;
}

Text custom_property(const ComputedStyle& s, std::string_view name) {
  auto value = css::CustomProperties::get(s.custom_properties.get(), std::string(name));
  // An unset custom property reads as empty text, not as none, so a name with two dashes never
  // reaches the built-in properties.
  if (!value) return "";
  std::string out;
  css::serialize_component_values(*value, out);
  // Leading and trailing whitespace is cut while the space inside is kept. Text of nothing but
  // whitespace becomes empty; without that test the substr below would start at npos.
  size_t begin = out.find_first_not_of(" \t\n\r\f");
  if (begin == std::string::npos) return "";
  return out.substr(begin, out.find_last_not_of(" \t\n\r\f") - begin + 1);
}

std::string contain_text(uint8_t bits) {
  if (bits == 0) return "none";
  // strict and content stand for whole sets of bits, so they are compared for equality before the
  // single words are listed.
  if (bits == css::kContainStrict) return "strict";
  if (bits == css::kContainContent) return "content";
  static constexpr std::pair<uint8_t, const char*> kWords[] = {{css::kContainSize, "size"},
                                                              {css::kContainInlineSize, "inline-size"},
                                                              {css::kContainLayout, "layout"},
                                                              {css::kContainStyle, "style"},
                                                              {css::kContainPaint, "paint"}};
  std::string out;
  for (const auto& [bit, word] : kWords) {
    // The words come in the order of the table, whatever order the author wrote them in.
    if (bits & bit) out += (out.empty() ? "" : " ") + std::string(word);
  }
  return out;
}

// One axis of contain-intrinsic-size; content-visibility: auto makes it
// remember the last size, which shows as auto.
std::string contain_intrinsic_text(const ComputedStyle& s, int axis) {
  // Axis 0 is the width and 1 the height. An automatic size of 100px reads "auto 100px", and one
  // without a length reads "auto none".
  const css::ContainIntrinsicSize& v = s.contain_intrinsic[axis];
  std::string size = v.has_length ? style::format_px(v.length) : "none";
  return v.is_auto || s.content_visibility == 1 ? "auto " + size : size;
}

Text containment_property(const ComputedStyle& s, std::string_view name) {
  if (name == "contain") return contain_text(s.contain);
  if (name == "content-visibility") {
    static const char* const kVisibility[] = {"visible", "auto", "hidden"};
    return keyword(kVisibility, s.content_visibility);
  }
  // The inline size is the width and the block size the height, as writing is horizontal only, so
  // both names can share an axis.
  if (name == "contain-intrinsic-width" || name == "contain-intrinsic-inline-size") return contain_intrinsic_text(s, 0);
  if (name == "contain-intrinsic-height" || name == "contain-intrinsic-block-size") return contain_intrinsic_text(s, 1);
  if (name == "contain-intrinsic-size") {
    std::string w = contain_intrinsic_text(s, 0), h = contain_intrinsic_text(s, 1);
    // One value stands for both axes when their texts agree.
    return w == h ? w : w + " " + h;
  }
  return std::nullopt;
}

// The keyword properties: each name with its table and field.
Text keyword_property(const ComputedStyle& s, std::string_view name) {
  // In these tables the position is the code kept in the style, so moving or inserting a word
  // changes what existing codes read as. New words belong where their code puts them.
  static const char* const kPosition[] = {"static", "relative", "absolute", "fixed", "sticky"};
  static const char* const kFloat[] = {"none", "left", "right", "inline-start", "inline-end"};
  static const char* const kClear[] = {"none", "left", "right", "both", "inline-start", "inline-end"};
  static const char* const kVisibility[] = {"visible", "hidden", "collapse"};
  static const char* const kBoxSizing[] = {"content-box", "border-box"};
  static const char* const kOverflow[] = {"visible", "hidden", "clip", "scroll", "auto"};
  static const char* const kContainerType[] = {"normal", "size", "inline-size"};
  static const char* const kTextTransform[] = {"none", "uppercase", "lowercase", "capitalize"};
  static const char* const kWhiteSpace[] = {"normal", "pre", "nowrap", "pre-wrap", "pre-line"};
  static const char* const kTextAlign[] = {"left", "right", "center", "justify", "-webkit-center"};
  static const char* const kCursor[] = {"auto", "default", "pointer", "text", "not-allowed"};
  static const char* const kPointerEvents[] = {"auto",    "none",    "visiblepainted", "visiblefill",
                                               "visiblestroke", "visible", "painted", "fill",
                                               "stroke",  "all",     "bounding-box"};
  static const char* const kHyphens[] = {"manual", "none", "auto"};
  static const char* const kCaptionSide[] = {"top", "bottom"};
  static const char* const kFlexDirection[] = {"row", "row-reverse", "column", "column-reverse"};
  static const char* const kFlexWrap[] = {"nowrap", "wrap", "wrap-reverse"};
  static const char* const kAppearance[] = {
      "auto",     "none",  "menulist-button", "textfield",    "button",      "checkbox",
      "listbox",  "menulist", "meter",        "progress-bar", "push-button", "radio",
      "searchfield", "slider-horizontal", "square-button", "textarea"};
  if (name == "position") return keyword(kPosition, s.position);
  if (name == "float" || name == "css-float") return keyword(kFloat, s.css_float);
  if (name == "clear") return keyword(kClear, s.clear);
  if (name == "visibility") return keyword(kVisibility, s.visibility);
  if (name == "box-sizing") return keyword(kBoxSizing, s.box_sizing);
  if (name == "overflow" || name == "overflow-x") return keyword(kOverflow, s.overflow_x);
  if (name == "overflow-y") return keyword(kOverflow, s.overflow_y);
  if (name == "container-type") return keyword(kContainerType, s.container_type);
  if (name == "text-transform") return keyword(kTextTransform, s.text_transform);
  if (name == "white-space") return keyword(kWhiteSpace, s.white_space);
  if (name == "text-align") {
    // With the logical flag, codes 0 and 1 read as start and end instead of left and right. Codes
    // from 2 up, such as center, read the same either way.
    if (s.text_align_logical && s.text_align < 2) return s.text_align == 0 ? "start" : "end";
    return keyword(kTextAlign, s.text_align);
  }
  if (name == "cursor") return keyword(kCursor, s.cursor);
  if (name == "pointer-events") return keyword(kPointerEvents, s.pointer_events);
  if (name == "hyphens") return keyword(kHyphens, s.hyphens);
  static const char* const kTextAlignLast[] = {"auto", "start", "end", "left", "right", "center", "justify"};
  if (name == "text-align-last") return keyword(kTextAlignLast, s.text_align_last);
  if (name == "caption-side") return keyword(kCaptionSide, s.caption_side);
  if (name == "flex-direction") return keyword(kFlexDirection, s.flex_direction);
  if (name == "flex-wrap") return keyword(kFlexWrap, s.flex_wrap);
  if (name == "appearance" || name == "-webkit-appearance") return keyword(kAppearance, s.appearance);
  static const char* const kBlendModes[] = {"normal",     "multiply",   "screen",    "overlay",
                                            "darken",     "lighten",    "color-dodge", "color-burn",
                                            "hard-light", "soft-light", "difference", "exclusion",
                                            "hue",        "saturation", "color",      "luminosity"};
  static const char* const kIsolation[] = {"auto", "isolate"};
  // A length is kept in px, a percentage as a fraction.
  static const char* const kVerticalAlign[] = {"baseline",    "top", "middle", "bottom", "text-top",
                                               "text-bottom", "sub", "super"};
  if (name == "vertical-align") {
    // Kinds 8 and 9 lie past the eight keywords and carry a number: 8 is px, 9 a fraction, so 0.25
    // reads "25%". They must be handled before the table, which would turn them into baseline.
    if (s.vertical_align_kind == 9) return style::format_number(s.vertical_align * 100) + "%";
    return s.vertical_align_kind == 8 ? style::format_px(s.vertical_align)
                                      : keyword(kVerticalAlign, s.vertical_align_kind);
  }
  static const char* const kDirection[] = {"ltr", "rtl"};
  static const char* const kUnicodeBidi[] = {"normal", "embed", "isolate", "bidi-override", "isolate-override",
                                             "plaintext"};
  if (name == "direction") return keyword(kDirection, s.direction);
  if (name == "unicode-bidi") return keyword(kUnicodeBidi, s.unicode_bidi);
  if (name == "mix-blend-mode") return keyword(kBlendModes, s.mix_blend_mode);
  if (name == "isolation") return keyword(kIsolation, s.isolation);
  return std::nullopt;
}

Text length_property(const ComputedStyle& s, std::string_view name, float basis, const Edges& e) {
  // A row ties a name to two fields through member pointers, so one loop serves the three
  // properties.
  struct Sized {
    std::string_view name;
    LengthPercentage ComputedStyle::*field;
    uint8_t ComputedStyle::*keyword;
  };
  static constexpr Sized kLengths[] = {
      {"flex-basis", &ComputedStyle::flex_basis, &ComputedStyle::flex_basis_keyword},
      {"min-width", &ComputedStyle::min_width, &ComputedStyle::min_width_keyword},
      {"min-height", &ComputedStyle::min_height, &ComputedStyle::min_height_keyword}};
  for (const auto& [n, field, keyword] : kLengths) {
    // A keyword outranks the length. Otherwise a percentage stays as it is and calc() is resolved
    // against the basis.
    if (name == n) return s.*keyword ? sized_length(s.*field, s.*keyword) : style::format_length(s.*field, basis);
  }
  for (int i = 0; i < 4; ++i) {
    // Insets depend on position and on the containing block, so they get only the style and the
    // edges, not the basis.
    if (name == kInsets[i]) return inset_text(s, i, e);
  }
  if (name == "max-width" || name == "max-height") {
    bool width = name == "max-width";
    const LengthPercentage& l = width ? s.max_width : s.max_height;
    if (uint8_t keyword = width ? s.max_width_keyword : s.max_height_keyword) return sized_length(l, keyword);
    // For a maximum, auto means that there is no limit, which CSS writes as none.
    return l.kind == LengthPercentage::Auto ? "none" : style::format_length(l, basis);
  }
  return std::nullopt;
}

// The font shorthand as Chromium writes it: style, weight and stretch when
// not normal, size, line-height after a slash when not normal, families. A
// stretch without a keyword of its own cannot be written and leaves it empty.
Text font_shorthand(const ComputedStyle& s) {
  // The percentages are compared for equality, which works because each of them is exact in a
  // float. The normal 100 has an empty word: it is found, but writes nothing.
  static constexpr std::pair<float, const char*> kStretches[] = {
      {50, "ultra-condensed"}, {62.5f, "extra-condensed"}, {75, "condensed"},       {87.5f, "semi-condensed"},
      {100, ""},               {112.5f, "semi-expanded"},  {125, "expanded"},       {150, "extra-expanded"},
      {200, "ultra-expanded"}};
  const char* stretch = nullptr;
  for (const auto& [percent, word] : kStretches) {
    if (s.font_stretch == percent) stretch = word;
  }
  // Null means that no row matched, unlike the empty word. The empty string returned here is an
  // answer, so the search ends with it.
  if (!stretch) return std::string();
  // The shorthand writes only small-caps of the variants.
  if (s.font_variant_ligatures || s.font_variant_numeric || s.font_variant_east_asian || s.font_variant_position ||
      s.font_variant_alternates || s.font_variant_emoji || (s.font_variant_caps != 0 && s.font_variant_caps != css::kSmallCaps) ||
      s.font_kerning || s.font_feature_settings) {
    return std::string();
  }
  std::string out;
  // Puts a space before each part but the first, so parts can be left out without stray spaces.
  auto add = [&](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
  // font_style returns a text on each of its paths, so reading the optional directly is sound; the
  // same goes for line_height and font_family below.
  if (s.font_style.kind != 0) add(*font_style(s));
  if (s.font_variant_caps == css::kSmallCaps) add("small-caps");
  if (s.font_weight != 400) add(std::to_string(s.font_weight));
  if (*stretch) add(stretch);
  add(style::format_px(s.font_size));
  // Appended without `add`, since the slash belongs to the size. Italic, weight 700, 16px, a line
  // height of 1.5 and the family Arial read "italic 700 16px / 24px Arial".
  if (s.line_height.kind != 0) out += " / " + *line_height(s);
  add(*font_family(s));
  return out;
}

// The font-variant longhands by kind, with their fields.
constexpr std::pair<std::string_view, uint8_t ComputedStyle::*> kVariantLonghands[] = {
    {"font-variant-ligatures", &ComputedStyle::font_variant_ligatures},
    {"font-variant-caps", &ComputedStyle::font_variant_caps},
    {"font-variant-alternates", &ComputedStyle::font_variant_alternates},
    {"font-variant-numeric", &ComputedStyle::font_variant_numeric},
    {"font-variant-east-asian", &ComputedStyle::font_variant_east_asian},
    {"font-variant-position", &ComputedStyle::font_variant_position},
    {"font-variant-emoji", &ComputedStyle::font_variant_emoji}};
// Runs in step with kVariantLonghands: the entry at one position is passed to css::variant_text
// with the field at the same position. Adding or moving a longhand means changing both lists.
constexpr uint8_t kVariantKinds[] = {144, 142, 148, 145, 146, 147, 149};

// font-variant: the longhands that are not normal, in the shorthand's
// order; none alone for no ligatures, which no other keyword may join.
Text font_variant(const ComputedStyle& s) {
  std::string out;
  bool others = false;
  for (size_t i = 0; i < std::size(kVariantLonghands); ++i) {
    const uint8_t bits = s.*kVariantLonghands[i].second;
    if (bits == 0) continue;
    // Position 0 is the ligatures, so this notes whether any other longhand has something to say.
    others |= i > 0;
    out += (out.empty() ? "" : " ") + css::variant_text(kVariantKinds[i], bits);
  }
  // The empty text says that the shorthand cannot express this mix, though each longhand can still
  // be read alone.
  if (s.font_variant_ligatures == css::kLigaturesNone && others) return std::string();
  return out.empty() ? "normal" : out;
}

Text font_feature_settings(const ComputedStyle& s) {
  if (!s.font_feature_settings) return "normal";
  return joined(*s.font_feature_settings, [](const css::FontVariationSetting& v) {
    std::string tag = "\"" + tag_text(v.tag) + "\"";
    // A value of 1 is what a bare tag means, so it is left out: kern at 1 reads as the quoted tag
    // alone, and at 0 the number follows it.
    return v.value == 1 ? tag : tag + " " + style::format_number(v.value);
  });
}

Text font_property(const ComputedStyle& s, std::string_view name) {
  // The names are compared whole, so "font" does not catch the longhands that start with it.
  if (name == "font") return font_shorthand(s);
  for (size_t i = 0; i < std::size(kVariantLonghands); ++i) {
    if (name == kVariantLonghands[i].first) return css::variant_text(kVariantKinds[i], s.*kVariantLonghands[i].second);
  }
  if (name == "font-variant") return font_variant(s);
  if (name == "font-feature-settings") return font_feature_settings(s);
  if (name == "font-kerning") {
    static const char* const kKerning[] = {"auto", "normal", "none"};
    return keyword(kKerning, s.font_kerning);
  }
  if (name == "font-style") return font_style(s);
  if (name == "font-weight") return std::to_string(s.font_weight);
  if (name == "font-stretch") return shortest(s.font_stretch) + "%";
  if (name == "font-size") return style::format_px(s.font_size);
  if (name == "font-family") return font_family(s);
  if (name == "font-optical-sizing") return s.font_optical_sizing ? "auto" : "none";
  if (name == "font-variation-settings") return font_variation_settings(s);
  if (name == "line-height") return line_height(s);
  // Zero letter spacing reads as normal, while zero word spacing below reads "0px".
  if (name == "letter-spacing") return s.letter_spacing == 0 ? "normal" : style::format_px(s.letter_spacing);
  if (name == "word-spacing") return style::format_px(s.word_spacing);
  return std::nullopt;
}

// The first and the last layer's boxes, which are the ones kept: exact for
// one or two layers.
std::string background_clip(uint8_t clip) {
  static const char* const kBoxes[] = {"border-box", "text", "padding-box", "content-box"};
  // Must come before the split: 1 would otherwise be taken for two layers and read "border-box,
  // text".
  if (clip == 1) return "text";
  // Two bits for each layer, the first layer in the higher pair. 11 is binary 1011: the first is
  // 2, padding-box, and the last is 3, content-box, which gives "padding-box, content-box".
  std::string first = kBoxes[clip >> 2 & 3], last = kBoxes[clip & 3];
  return first == last ? last : first + ", " + last;
}

Text value_property(const ComputedStyle& s, std::string_view name, const std::optional<LayoutRect>& rect, Bases b,
                    const Edges& e) {
  if (name == "display") return display(s);
  if (name == "container-name") {
    if (!s.container_name) return "none";
    return joined(*s.container_name, [](const std::string& n) { return n; }, " ");
  }
  // Colours are passed twice, in their own space and as bytes; format_spaced_color uses the bytes
  // when the space is the legacy one.
  if (name == "color") return style::format_spaced_color(s.spaced_colors.get(css::kSpacedColor), s.color);
  if (name == "background-color") {
    return style::format_spaced_color(s.spaced_colors.get(css::kSpacedBackground), s.background_color);
  }
  if (name == "outline-width") return style::format_px(s.outline_width);
  if (name == "outline-offset") return style::format_px(s.outline_offset);
  if (name == "outline-color") return style::format_spaced_color(s.spaced_colors.get(css::kSpacedOutline), s.outline_color);
  if (name == "text-decoration-color") {
    // Without a colour of its own the decoration takes the element's text colour, and in that
    // colour's own space.
    if (!s.text_decoration_color.present) return style::format_spaced_color(s.spaced_colors.get(css::kSpacedColor), s.color);
    return style::format_spaced_color(s.spaced_colors.get(css::kSpacedDecoration), s.text_decoration_color.color);
  }
  if (name == "accent-color") {
    if (s.accent_color_auto) return "auto";
    return style::format_spaced_color(s.spaced_colors.get(css::kSpacedAccent), s.accent_color);
  }
  if (name == "background-image") {
    return s.background_image ? "url(\"" + *s.background_image + "\")" : "none";
  }
  if (name == "background-clip") return background_clip(s.background_clip);
  if (name == "opacity") return style::format_number(s.opacity);
  if (name == "flex-grow") return style::format_number(s.flex_grow);
  if (name == "flex-shrink") return style::format_number(s.flex_shrink);
  if (name == "order") return style::format_int(s.order);
  if (name == "orphans") return style::format_int(s.orphans);
  if (name == "widows") return style::format_int(s.widows);
  // The flag tells a length from a count of spaces, which is written without a unit.
  if (name == "tab-size") return s.tab_size_px ? style::format_px(s.tab_size) : style::format_number(s.tab_size);
  // An unset z-index is auto, which is not the same as 0.
  if (name == "z-index") return s.z_index ? style::format_int(*s.z_index) : "auto";
  if (name == "width" || name == "height") return used_size(s, rect, name == "width", e);
  if (name == "margin") return four(s, e, false);
  if (name == "padding") return four(s, e, true);
  if (name == "scale") return scale(s);
  // Kind 1 is the one that carries an angle, in degrees.
  if (name == "rotate") return s.rotate_kind == 1 ? style::format_number(s.rotate) + "deg" : "none";
  if (name == "translate") return translate(s, b.width);
  if (name == "transform") return transform(s, b);
  if (name == "transform-origin") {
    // Resolved to px against the box, so 50% of a 200px wide box reads "100px".
    // serialize_boxless_value answers this name itself, because a width of 0 would turn
    // percentages into 0px.
    css::Point2 o = css::transform_origin_px(s, b.width, b.height);
    return style::format_px(o.x) + " " + style::format_px(o.y);
  }
  if (name == "border-spacing") {
    std::string x = style::format_px(s.border_spacing);
    // The horizontal spacing comes first, and the vertical one is added only when it differs.
    return s.border_spacing_y == s.border_spacing ? x : x + " " + style::format_px(s.border_spacing_y);
  }
  if (name == "filter") return filter_text(s);
  // The suffix test lets row-gap, column-gap and their grid- forms through; gap() then tells them
  // apart.
  if (name == "gap" || name == "grid-gap" || name.ends_with("-gap")) return gap(s, name);
  if (name == "aspect-ratio") return aspect_ratio(s);
  if (name == "box-shadow") return box_shadow(s);
  if (name == "text-decoration" || name == "text-decoration-line") return text_decoration(s);
  return std::nullopt;
}

// The alignment longhands: normal where it was given (it acts as another
// keyword, which the code holds), else the code's keyword.
Text alignment_property(const ComputedStyle& s, std::string_view name) {
  static const char* const kDistribution[] = {"start", "end", "center", "space-between", "space-around",
                                              "space-evenly", "stretch"};
  static const char* const kSelf[] = {"auto", "stretch", "start", "end", "center", "baseline"};
  // The order matters beyond this table: position i also picks the entry of alignment_modifier and
  // the bit of alignment_normal, and 0 and 3 are the two properties that distribute space.
  static constexpr std::pair<std::string_view, uint8_t ComputedStyle::*> kLonghands[] = {
      {"justify-content", &ComputedStyle::justify_content}, {"align-items", &ComputedStyle::align_items},
      {"align-self", &ComputedStyle::align_self},           {"align-content", &ComputedStyle::align_content},
      {"justify-items", &ComputedStyle::justify_items},     {"justify-self", &ComputedStyle::justify_self}};
  for (size_t i = 0; i < std::size(kLonghands); ++i) {
    if (name != kLonghands[i].first) continue;
    const uint8_t modifier = s.alignment_modifier[i];
    std::string overflow = modifier & css::kAlignSafe ? "safe " : modifier & css::kAlignUnsafe ? "unsafe " : "";
    // A word kept as written wins over both the normal flag and the code, and it keeps its
    // overflow word in front.
    if (std::string_view written = css::alignment_written_word(modifier); !written.empty()) {
      return overflow + std::string(written);
    }
    // Has to be tested before the code is read, because the code then holds the keyword that
    // normal acts as, and that one would be shown.
    if (s.alignment_normal >> i & 1) return "normal";
    uint8_t code = s.*kLonghands[i].second;
    // For justify-content with code 2 and the safe modifier this gives "safe center". The two
    // tables number their words differently, so the position decides which one applies.
    return overflow + (i == 0 || i == 3 ? keyword(kDistribution, code) : keyword(kSelf, code));
  }
  return std::nullopt;
}

// A background or mask layer's size: a keyword, or the width and the height
// (the height left out when auto).
std::string layer_size(const std::array<LengthPercentage, 2>& size, uint8_t keyword_code) {
  static const char* const kKeywords[] = {"auto", "cover", "contain"};
  // The marker kind in the width slot says that a keyword was given, so neither length is read.
  if (size[0].kind == css::kMarkerKind) return keyword(kKeywords, keyword_code);
  std::string w = computed_length(size[0]);
  return size[1].kind == LengthPercentage::Auto ? w : w + " " + computed_length(size[1]);
}

std::string layer_repeat(uint8_t code) {
  // Holds one word per code, so repetition on a single axis comes out as repeat-x or repeat-y, not
  // as a pair.
  static const char* const kRepeats[] = {"repeat", "repeat-x", "repeat-y", "no-repeat"};
  return keyword(kRepeats, code);
}

Text layer_property(const ComputedStyle& s, std::string_view name) {
  if (name == "background-position-x") return computed_length(s.background_position_x);
  if (name == "background-position-y") return computed_length(s.background_position_y);
  if (name == "background-position") {
    return computed_length(s.background_position_x) + " " + computed_length(s.background_position_y);
  }
  if (name == "background-size") return layer_size(s.background_size, s.background_size_keyword);
  if (name == "background-repeat") return layer_repeat(s.background_repeat);
  if (name == "mask-image" || name == "-webkit-mask-image") {
    // Only a url is written here. With no image set the property reads none, and an image of
    // another form gives no value.
    if (s.mask_image && s.mask_image_is_url) return "url(\"" + *s.mask_image + "\")";
    if (!s.mask_image_set) return "none";
    return std::nullopt;
  }
  if (name == "mask-position") return computed_length(s.mask_position_x) + " " + computed_length(s.mask_position_y);
  if (name == "mask-size") return layer_size(s.mask_size, s.mask_size_keyword);
  if (name == "mask-repeat") return layer_repeat(s.mask_repeat);
  return std::nullopt;
}

// counter-reset, -increment and -set: none, or each name with its value.
std::string counters_text(const std::shared_ptr<const std::vector<css::CounterEntry>>& list) {
  // A missing list and an empty one both read none. Entries are separated by spaces: a at 1 and b
  // at 2 read "a 1 b 2".
  if (!list || list->empty()) return "none";
  return joined(*list, [](const css::CounterEntry& c) {
    return (c.name ? *c.name : std::string()) + " " + std::to_string(c.value);
  }, " ");
}

// fill and stroke: a colour, none, or a url; unset, black and none.
std::string paint_text(const css::PaintValue& p, const ComputedStyle& s, bool fill) {
  // currentcolor is written as the element's text colour, because a script reads the colour and
  // not the keyword. The default case is an unset paint, and that is where fill and stroke part:
  // black against none.
  switch (p.kind) {
    case css::PaintValue::None: return "none";
    case css::PaintValue::CurrentColor: return style::format_color(s.color);
    case css::PaintValue::Color: return style::format_color(p.color);
    case css::PaintValue::Url: return p.url ? "url(\"" + *p.url + "\")" : "none";
    default: return fill ? "rgb(0, 0, 0)" : "none";
  }
}

// A grid track of one size (auto, a length, fr, min-content or
// max-content); none for the forms with more in them.
Text track_text(const css::TrackSize& t) {
  // Kinds below 4, and any above 8, have no text here, so the caller gets none and not a partial
  // value.
  switch (t.kind) {
    case 4: return computed_length(t.min);
    case 5: return style::format_number(t.fr) + "fr";
    case 6: return "auto";
    case 7: return "min-content";
    case 8: return "max-content";
    default: return std::nullopt;
  }
}

// A grid line: auto, a line number or a span. The placement keeps lines
// resolved against each other (a span after a line becomes the end line),
// so an end line is not told from a span or an auto start; such lines and
// named ones have no text here.
Text grid_line_text(const ComputedStyle& s, std::string_view name) {
  // Row and column, start and end give four positions in grid_line_names: row start 0, row end 1,
  // column start 2, column end 3.
  bool column = name.starts_with("grid-column");
  bool end = name.ends_with("-end");
  const css::GridLineName& named = s.grid_line_names[(column ? 2 : 0) + (end ? 1 : 0)];
  // Only lines in presence state 2 go on; the others get no text.
  if (named.presence != 2) return std::nullopt;
  const css::GridPlacement& p = column ? s.grid_column : s.grid_row;
  // Tested before the start line as well, since once an end line is set neither of the two can be
  // told apart reliably.
  if (p.end != 0) return std::nullopt;
  if (end) return "auto";
  if (p.start != 0) return std::to_string(p.start);
  // A span of 1 is what auto gives, so only 2 and more are written: 3 reads "span 3".
  return p.span >= 2 ? "span " + std::to_string(p.span) : "auto";
}

// The other longhands the style keeps as keywords, lengths and lists.
Text kept_property(const ComputedStyle& s, std::string_view name, Bases b, bool boxed) {
  static const char* const kListStylePositions[] = {"outside", "inside"};
  static const char* const kSeparateCollapse[] = {"separate", "collapse"};
  static const char* const kTableLayouts[] = {"auto", "fixed"};
  static const char* const kTextOverflows[] = {"clip", "ellipsis"};
  static const char* const kObjectFits[] = {"fill", "contain", "cover", "none", "scale-down"};
  static const char* const kBreaksBetween[] = {"auto", "avoid", "page"};
  static const char* const kBreaksInside[] = {"auto", "avoid"};
  static const char* const kOutlineStyles[] = {"none",  "hidden", "solid", "dashed", "dotted",
                                               "double", "groove", "ridge", "inset",  "outset"};
  static const char* const kTransformStyles[] = {"flat", "preserve-3d"};
  static const char* const kBackfaces[] = {"visible", "hidden"};
  static const char* const kAutoFlows[] = {"row", "column", "dense", "column dense"};
  if (name == "list-style-type") return std::string(css::list_style_name(s.list_style_type));
  if (name == "list-style-position") return keyword(kListStylePositions, s.list_style_position);
  if (name == "border-collapse") return keyword(kSeparateCollapse, s.border_collapse);
  if (name == "table-layout") return keyword(kTableLayouts, s.table_layout);
  if (name == "text-overflow") return keyword(kTextOverflows, s.text_overflow);
  if (name == "object-fit") return keyword(kObjectFits, s.object_fit);
  if (name == "break-before") return keyword(kBreaksBetween, s.break_before);
  if (name == "break-after") return keyword(kBreaksBetween, s.break_after);
  if (name == "break-inside") return keyword(kBreaksInside, s.break_inside);
  if (name == "outline-style") return keyword(kOutlineStyles, s.outline_style);
  if (name == "transform-style") return keyword(kTransformStyles, s.transform_style);
  if (name == "backface-visibility") return keyword(kBackfaces, s.backface_visibility);
  if (name == "grid-auto-flow") return keyword(kAutoFlows, s.grid_auto_flow);
  if (name == "text-indent") return computed_length(s.text_indent);
  // A negative value stands for none, so a perspective of 0 still reads "0px".
  if (name == "perspective") return s.perspective < 0 ? "none" : style::format_px(s.perspective);
  if (name == "perspective-origin") {
    const auto& o = s.perspective_origin;
    // Without a box, percentages are kept; resolving them against 0 would turn 50% into 0px.
    if (!boxed) return computed_length(o[0]) + " " + computed_length(o[1]);
    return style::format_px(o[0].resolve(b.width)) + " " + style::format_px(o[1].resolve(b.height));
  }
  if (name == "counter-reset") return counters_text(s.counter_reset);
  if (name == "counter-increment") return counters_text(s.counter_increment);
  if (name == "counter-set") return counters_text(s.counter_set);
  if (name == "fill") return paint_text(s.fill, s, true);
  if (name == "stroke") return paint_text(s.stroke, s, false);
  // The stroke width and dash list are kept as text already, so they are passed on unchanged.
  if (name == "stroke-width") return s.stroke_width ? *s.stroke_width : "1px";
  if (name == "stroke-dasharray") return s.stroke_dasharray ? *s.stroke_dasharray : "none";
  // Answers only for an unset clip path. With a path set, no branch below matches and the caller
  // gets none.
  if (name == "clip-path" && !s.clip_path) return "none";
  if (name == "grid-auto-rows") return track_text(s.grid_auto_rows);
  if (name == "grid-auto-columns") return track_text(s.grid_auto_columns);
  if (name.starts_with("grid-row-") || name.starts_with("grid-column-")) {
    // Only the four start and end longhands go on; other names with these prefixes, such as
    // row-gap's grid form, are not grid lines.
    if (name.ends_with("-start") || name.ends_with("-end")) return grid_line_text(s, name);
  }
  static const char* const kWordBreaks[] = {"normal", "break-all", "break-word", "keep-all", "auto-phrase"};
  static const char* const kOverflowWraps[] = {"normal", "anywhere", "break-word"};
  if (name == "word-break") return keyword(kWordBreaks, s.word_break_keyword);
  if (name == "overflow-wrap" || name == "word-wrap") return keyword(kOverflowWraps, s.overflow_wrap_keyword);
  return std::nullopt;
}

std::string border_image_side(const css::BorderImageSide& side) {
  switch (side.kind) {
    case css::BorderImageSide::Px: return style::format_px(side.value);
    case css::BorderImageSide::Percent: return style::format_number(side.value) + "%";
    case css::BorderImageSide::Auto: return "auto";
    // The remaining kind is a bare number, written without a unit.
    default: return style::format_number(side.value);
  }
}

std::string border_image_sides(const std::array<css::BorderImageSide, 4>& sides) {
  std::array<std::string, 4> v;
  for (int i = 0; i < 4; ++i) v[i] = border_image_side(sides[i]);
  return four_sides(v);
}

Text border_image_property(const ComputedStyle& s, std::string_view name) {
  // Turns away other names before any text is built, since the parts below are put together ahead
  // of the name tests.
  if (!name.starts_with("border-image")) return std::nullopt;
  static const css::BorderImage kInitial;
  // A style without a border image reads from the initial one, so the longhands show their initial
  // values and need no null test.
  const css::BorderImage& b = s.border_image ? *s.border_image : kInitial;
  static const char* const kRepeats[] = {"stretch", "repeat", "round", "space"};
  std::string source = b.source ? "url(\"" + *b.source + "\")" : "none";
  std::string slice = border_image_sides(b.slice) + (b.fill ? " fill" : "");
  std::string repeat = keyword(kRepeats, b.repeat[0]);
  // The vertical word is added only when it differs from the horizontal one.
  if (b.repeat[1] != b.repeat[0]) repeat += " " + keyword(kRepeats, b.repeat[1]);
  if (name == "border-image-source") return source;
  if (name == "border-image-slice") return slice;
  if (name == "border-image-width") return border_image_sides(b.width);
  if (name == "border-image-outset") return border_image_sides(b.outset);
  if (name == "border-image-repeat") return repeat;
  if (name == "border-image") {
    // none stands for the whole initial value. If only the width was changed, the full form is
    // written, with none as its source.
    if (b == kInitial) return "none";
    return source + " " + slice + " / " + border_image_sides(b.width) + " / " + border_image_sides(b.outset) + " " +
           repeat;
  }
  return std::nullopt;
}

// The corners as their shorthand's longhands; the logical ones are the
// physical ones their element's direction makes them (horizontal writing).
Text corner_property(const ComputedStyle& s, std::string_view name) {
  // Clockwise from the top left, the same order as border_radius, so the row number is the field's
  // index. The second column holds the logical name that matches the row in left-to-right text.
  static constexpr std::string_view kCorners[][2] = {{"border-top-left-radius", "border-start-start-radius"},
                                                     {"border-top-right-radius", "border-start-end-radius"},
                                                     {"border-bottom-right-radius", "border-end-end-radius"},
                                                     {"border-bottom-left-radius", "border-end-start-radius"}};
  for (uint8_t i = 0; i < 4; ++i) {
    if (name == kCorners[i][0]) return computed_length(s.border_radius[i]);
    if (name == kCorners[i][1]) {
      // The direction decides here: a logical corner swaps left and right in a right-to-left
      // element.
      return computed_length(s.border_radius[css::physical_side(15, i | css::kLogicalSide, s.direction)]);
    }
  }
  if (name == "border-radius") {
    std::array<std::string, 4> v;
    for (int i = 0; i < 4; ++i) v[i] = computed_length(s.border_radius[i]);
    // Four corners shorten by the same rule as four sides: the second and the fourth are compared
    // first.
    return four_sides(v);
  }
  return std::nullopt;
}

// The physical property a logical one stands for: the engine lays out in
// horizontal writing only, where block-start is the top and inline-start
// the left, or the right in a right-to-left element (direction 1).
std::optional<std::string> physical_name(std::string_view name, uint8_t direction) {
  // Returns nothing for names that are physical already, which is what ends the recursion in
  // serialize.
  static constexpr std::pair<std::string_view, std::string_view> kSizes[] = {
      {"inline-size", "width"},         {"block-size", "height"},         {"min-inline-size", "min-width"},
      {"min-block-size", "min-height"}, {"max-inline-size", "max-width"}, {"max-block-size", "max-height"}};
  for (const auto& [logical, physical] : kSizes) {
    if (name == logical) return std::string(physical);
  }
  static constexpr std::pair<std::string_view, std::string_view> kSides[] = {
      {"-block-start", "-top"}, {"-block-end", "-bottom"}, {"-inline-start", "-left"}, {"-inline-end", "-right"}};
  // Only the inline pair differs from the table above; the block sides stay top and bottom.
  static constexpr std::pair<std::string_view, std::string_view> kRightToLeft[] = {
      {"-block-start", "-top"}, {"-block-end", "-bottom"}, {"-inline-start", "-right"}, {"-inline-end", "-left"}};
  for (std::string_view prefix : {"margin", "padding", "inset", "border"}) {
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    for (const auto& [logical, physical] : direction == 1 ? kRightToLeft : kSides) {
      if (!rest.starts_with(logical)) continue;
      std::string_view tail = rest.substr(logical.size());
      // A border side may carry -width, -style or -color, or nothing for the side's shorthand. The
      // other prefixes allow no tail, so a longer name is not mistaken for a side.
      if (prefix == "border" ? !(tail.empty() || tail == "-width" || tail == "-style" || tail == "-color")
                             : !tail.empty()) {
        break;
      }
      // inset-block-start is top itself.
      std::string base = prefix == "inset" ? "" : std::string(prefix);
      // An inset has no prefix, so the dash goes too and "-top" becomes "top". In right-to-left
      // text border-inline-start-color becomes "border" + "-right" + "-color".
      std::string side(physical.substr(base.empty() ? 1 : 0));
      return base + side + std::string(tail);
    }
  }
  return std::nullopt;
}

// margin-*, padding-* and border-*-width, -style and -color.
Text side_property(const ComputedStyle& s, std::string_view name, const Edges& e) {
  // Tells the side from the exact ending, so the shorthands margin and padding do not match here.
  if (auto side = style::side_suffix(name, "margin")) return margin_text(s, *side, e);
  if (auto side = style::side_suffix(name, "padding")) return padding_text(s, *side, e);
  // The length test keeps the subtraction below from wrapping and leaves at least the six letters
  // of "border".
  if (name.size() < 12 || !name.starts_with("border")) return std::nullopt;
  static const char* const kBorderStyles[] = {"none",  "hidden", "solid", "dashed", "dotted",
                                              "double", "groove", "ridge", "inset",  "outset"};
  // "-width", "-style" and "-color" all have six characters. "border-left-style" leaves
  // "border-left", which is side 3.
  std::string_view middle = name.substr(0, name.size() - 6);
  auto side = style::side_suffix(middle, "border");
  if (!side) return std::nullopt;
  if (name.ends_with("-width")) return style::format_px(s.border_width[*side]);
  if (name.ends_with("-style")) return keyword(kBorderStyles, s.border_style[*side]);
  if (name.ends_with("-color")) {
    // The four border colours take consecutive slots from kSpacedBorder on, in the order of the
    // sides.
    return style::format_spaced_color(s.spaced_colors.get(uint8_t(css::kSpacedBorder + *side)), s.border_color[*side]);
  }
  return std::nullopt;
}

// Shorthands as Chromium writes their computed values: built from their
// longhands' own texts (`longhand`), none when a longhand has none.
template <typename Longhand>
Text shorthand_property(std::string_view name, const Longhand& longhand) {
  // Gives up as soon as one longhand has no text, so a shorthand is never written with a part
  // missing.
  auto joined_texts = [&](std::initializer_list<std::string_view> names, const char* separator) -> Text {
    std::string out;
    for (std::string_view n : names) {
      Text t = longhand(n);
      if (!t) return std::nullopt;
      out += (out.empty() ? "" : separator) + *t;
    }
    return out;
  };
  auto sides = [&](std::string_view prefix, std::string_view suffix) -> Text {
    std::array<std::string, 4> v;
    static const char* const kSides[] = {"top", "right", "bottom", "left"};
    for (int i = 0; i < 4; ++i) {
      // Prefix and suffix may be empty: inset asks for "top", "right", "bottom" and "left"
      // themselves.
      Text t = longhand(std::string(prefix) + kSides[i] + std::string(suffix));
      if (!t) return std::nullopt;
      v[i] = *t;
    }
    return four_sides(v);
  };
  // A pair written once when both halves agree.
  auto pair = [&](std::string_view first, std::string_view second) -> Text {
    Text a = longhand(first), b = longhand(second);
    if (!a || !b) return std::nullopt;
    // Compares texts, so align-items and justify-items both at center read "center" once;
    // otherwise the align value comes first.
    return *a == *b ? *a : *a + " " + *b;
  };
  if (name == "border-width") return sides("border-", "-width");
  if (name == "border-style") return sides("border-", "-style");
  if (name == "border-color") return sides("border-", "-color");
  if (name == "inset") return sides("", "");
  for (std::string_view side : {"top", "right", "bottom", "left"}) {
    // "border-" has 7 characters, so together with the length this matches the whole name:
    // "border-top" has 10, 7 + 3. Without the length test "border-" plus anything that ends in a
    // side would pass.
    if (name.size() == 7 + side.size() && name.starts_with("border-") && name.ends_with(side)) {
      std::string b = "border-" + std::string(side);
      // The joined names are temporaries, but they live until the whole return expression is done,
      // so the views in the list stay valid during the call.
      return joined_texts({b + "-width", b + "-style", b + "-color"}, " ");
    }
  }
  // The border shorthand sets all four sides alike: it reads only when they are.
  if (name == "border") {
    Text top = longhand("border-top");
    for (std::string_view other : {"border-right", "border-bottom", "border-left"}) {
      // Sides that differ give an empty string, which means known but not writable. Only a top
      // side without text gives none.
      if (!top || longhand(other) != top) return top ? Text("") : std::nullopt;
    }
    return top;
  }
  if (name == "outline") return joined_texts({"outline-color", "outline-style", "outline-width"}, " ");
  if (name == "flex") return joined_texts({"flex-grow", "flex-shrink", "flex-basis"}, " ");
  if (name == "flex-flow") return joined_texts({"flex-direction", "flex-wrap"}, " ");
  if (name == "list-style") return joined_texts({"list-style-position", "list-style-image", "list-style-type"}, " ");
  if (name == "place-items") return pair("align-items", "justify-items");
  if (name == "place-content") return pair("align-content", "justify-content");
  if (name == "place-self") return pair("align-self", "justify-self");
  return std::nullopt;
}

}  // namespace

namespace {

// Whether a minimum size of auto reads 0px on a box that is no flex or
// grid item: it does unless an aspect ratio gives auto a size of its own.
bool zero_min_size(const ComputedStyle& s, std::string_view name) {
  // Without a box of its own the element keeps auto, so the caller goes on to the normal path.
  if (!renders(s)) return false;
  // Runs ahead of serialize, which does the renaming, so the two logical names have to be handled
  // here too. The text direction plays no part in sizes.
  if (name == "min-inline-size") name = "min-width";
  if (name == "min-block-size") name = "min-height";
  bool width = name == "min-width";
  if (!width && name != "min-height") return false;
  const LengthPercentage& l = width ? s.min_width : s.min_height;
  bool keyword = width ? s.min_width_keyword : s.min_height_keyword;
  // An intrinsic keyword is kept beside the length, so auto alone does not prove that nothing was
  // set.
  return l.kind == LengthPercentage::Auto && !keyword && !s.aspect_ratio_written;
}

// The text of every property; `rendered` tells whether the element takes
// part in layout at all (it is not in a display: none subtree).
Text serialize(const ComputedStyle& s, const std::optional<LayoutRect>& rect, std::string_view name,
               const std::optional<UsedBox>& used, bool rendered) {
  // Custom properties come first, so no part of an author's own name is read as a logical name or
  // a shorthand.
  if (name.size() >= 2 && name.starts_with("--")) return custom_property(s, name);
  // Starts over under the physical name. This happens once, as physical names are not translated
  // again.
  if (auto physical = physical_name(name, s.direction)) return serialize(s, rect, *physical, used, rendered);
  // Each longhand takes the full path with the same boxes, so a shorthand always agrees with what
  // its parts read alone.
  if (Text t = shorthand_property(name, [&](std::string_view longhand) {
        return serialize(s, rect, longhand, used, rendered);
      })) {
    return t;
  }
  // Cut to the layout grid like other laid-out lengths; without a rectangle both bases are 0.
  Bases b{rect ? laid_out(rect->width) : 0, rect ? laid_out(rect->height) : 0};
  // These groups need only style and name, so they share one signature and one loop. The first
  // that answers wins.
  for (auto* text : {&keyword_property, &font_property, &containment_property, &alignment_property,
                     &layer_property, &corner_property, &border_image_property}) {
    if (Text t = text(s, name)) return t;
  }
  // An element counts as rendered only when the caller says so and its own display makes a box.
  Edges e{used, rendered && renders(s)};
  if (Text t = value_property(s, name, rect, b, e)) return t;
  if (Text t = length_property(s, name, b.width, e)) return t;
  if (Text t = transition_or_animation(s, name)) return t;
  // Tells a missing rectangle from one that is 0 wide, which the bases alone cannot show.
  if (Text t = kept_property(s, name, b, rect.has_value())) return t;
  // The last group: none from here means that no group has a text for the property.
  return side_property(s, name, e);
}

}  // namespace

std::optional<std::string> serialize_computed_value(const ComputedStyle& s, const std::optional<LayoutRect>& rect,
                                                    std::string_view name, const std::optional<UsedBox>& used,
                                                    bool flex_or_grid_item) {
  // On a flex or grid item auto is a minimum of its own kind, so it is not replaced by 0px but
  // goes through as computed.
  if (!flex_or_grid_item && zero_min_size(s, name)) return "0px";
  return serialize(s, rect, name, used, true);
}


std::optional<std::string> serialize_boxless_value(const ComputedStyle& s, std::string_view name,
                                                  bool flex_or_grid_item) {
  // A transform applies to a box only, so without one the functions in the style are not shown.
  if (name == "transform") return "none";
  if (!flex_or_grid_item && zero_min_size(s, name)) return "0px";
  if (name == "transform-origin") {
    // Percentages stay as they are: "50% 50%". The usual path would resolve them against a box of
    // size 0 and write "0px 0px".
    return style::format_length(s.transform_origin[0], 0) + " " + style::format_length(s.transform_origin[1], 0);
  }
  // With no rectangle, no used box and `rendered` false, each group falls back to computed values:
  // an auto inset on a relative element reads "auto" and not the negated opposite.
  return serialize(s, std::nullopt, name, std::nullopt, false);
}

// Follows the same tests as the functions that write the text, so a property that starts to read
// the used box there needs a case here as well.
bool reads_used_box(const ComputedStyle& s, std::string_view logical) {
  if (!renders(s)) return false;
  std::optional<std::string> physical = physical_name(logical, s.direction);
  // The view may point into `physical`, which therefore has to stay alive to the end of the
  // function.
  std::string_view name = physical ? *physical : logical;
  if (auto side = style::side_suffix(name, "margin")) return !is_length(s.margin[*side]);
  if (auto side = style::side_suffix(name, "padding")) return !is_length(s.padding[*side]);
  // True when at least one side is not a plain length; one such side is enough for the shorthand
  // to need the box.
  auto all = [](const std::array<LengthPercentage, 4>& sides) {
    return std::any_of(sides.begin(), sides.end(), [](const LengthPercentage& l) { return !is_length(l); });
  };
  if (name == "width" || name == "height") {
    int a = name == "width" ? 3 : 0;
    // With border-box sizing the padding is not subtracted, so it does not matter. Otherwise the
    // two paddings along the axis do: left and right, 3 and 1, for the width, top and bottom, 0
    // and 2, for the height.
    return s.box_sizing == 0 && !(is_length(s.padding[a]) && is_length(s.padding[(a + 2) % 4]));
  }
  if (name == "margin") return all(s.margin);
  if (name == "padding") return all(s.padding);
  for (int i = 0; i < 4; ++i) {
    if (name == kInsets[i]) return inset_reads_box(s, i);
  }
  return false;
}

}  // namespace js
