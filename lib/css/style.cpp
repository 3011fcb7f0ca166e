/*
 * Turns the cascaded declarations of one element into its computed style. compute_element_style
 * drives it: custom properties are resolved first, var() and env() are then substituted to give a
 * flat list of items, and those are applied in passes over a style that starts from the initial
 * values and the parent's inherited fields. The order of the passes matters, because lengths,
 * logical sides and currentcolor read the font, direction and colour set before them. Values that
 * depend on other longhands, such as border widths and grid lines, wait in an ApplyScratch until
 * finish settles them. A longhand's fields are found by its numeric id, in one set of switches for
 * declared values and another for copying from the parent or the initial style, and the two have
 * to write the same fields.
 */
#include "css/style.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/utf.h"
#include "css/property_table.h"
#include "css/ua.h"
#include "dom/dom.h"

namespace css {

namespace {

// The font units are left null here, and a caller that wants ex, ch or lh measured sets them
// afterwards. The font size is the one the style has at the time of the call, so a context made
// before font-size is applied would resolve em against the inherited size.
LengthContext length_context(const ComputedStyle& style, const ApplyContext& c) {
  return {style.font_size, c.root_font_size, c.viewport_width, c.viewport_height, c.container_width,
          c.container_height, nullptr, c.viewport_read};
}

// The line height lh stands for in a style whose line-height is not normal
// (that is the font's), in px: a length as it is, a number times the size
// fonts are set to (in 64ths of a pixel) truncated to 64ths, as layout
// units hold it.
float lh_px(const ComputedStyle& s) {
  // Rounds down to a 64th: 13.33 times 64 is 853.12, which gives 853 / 64 = 13.328125.
  auto sixty_fourths = [](float v) { return std::floor(v * 64) / 64; };
  // Kind 1 holds px and kind 2 a factor of the font size, as apply_line_height stores them. With a
  // factor of 1.2 and a font size of 13.33 the next line multiplies 13.328125 by 1.2 to get
  // 15.99375, and truncates that to 1023 / 64 = 15.984375.
  if (s.line_height.kind == 1) return s.line_height.value;
  return sixty_fourths(s.line_height.value * sixty_fourths(s.font_size));
}

// The font units of one style, measured through the context's metrics the
// first time a length asks and kept in the given slots. lh is taken from
// `line_style`: the style itself, or the parent's for line-height.
class StyleFontUnits final : public FontUnitSource {
 public:
  // Everything is held by reference, so the styles, the context and both slots must outlive this
  // object. Sources built over the same slots share what has been measured, which lets a
  // short-lived source per declaration cost no new measurement.
  StyleFontUnits(const ComputedStyle& style, const ApplyContext& c, std::optional<FontUnitSizes>& element,
                 std::optional<FontUnitSizes>& root, const ComputedStyle* line_style = nullptr)
      : style_(style), line_style_(line_style ? *line_style : style), c_(c), element_(element), root_(root) {}

  // Can be const although it fills the slot, since the optional belongs to the caller and is
  // reached through a reference.
  const FontUnitSizes& element_units() const override {
    if (!element_) element_ = measure(style_, style_.font_size);
    return *element_;
  }
  // The root's slot is separate from the element's, so rex or rlh does not disturb what ex and lh
  // of the element found. Without font metrics the units are derived from the context's root font
  // size, not from the root style's own field.
  const FontUnitSizes& root_units() const override {
    if (!root_) root_ = measure(root_style(), c_.root_font_size);
    return *root_;
  }
  // A line height given as px or as a factor needs no font, so the metrics are consulted just for
  // normal.
  float element_line_height() const override {
    const ComputedStyle& s = line_style_;
    if (s.line_height.kind != 0) return lh_px(s);
    // The slot belongs to style_, so it can answer only when the line height is taken from that
    // same object; the address comparison checks this. The parent's font is measured afresh on
    // each ask, because storing it in the slot would hand the parent's units to the element's
    // later lengths.
    return &s == &style_ ? element_units().normal_line_height : measure(s, s.font_size).normal_line_height;
  }
  float root_line_height() const override {
    const ComputedStyle& r = root_style();
    return r.line_height.kind != 0 ? lh_px(r) : root_units().normal_line_height;
  }

 private:
  // Until a root style is known, which is the case while the root itself is computed without one,
  // the initial style stands in.
  const ComputedStyle& root_style() const { return c_.root_style ? *c_.root_style : initial_style(); }
  FontUnitSizes measure(const ComputedStyle& s, float fallback_size) const {
    return c_.font_metrics ? c_.font_metrics->font_units(s) : FontUnitSizes::fallback(fallback_size);
  }

  const ComputedStyle& style_;
  const ComputedStyle& line_style_;
  const ApplyContext& c_;
  std::optional<FontUnitSizes>& element_;
  std::optional<FontUnitSizes>& root_;
};

// A declared length stored as a computed length-percentage: one that does
// not resolve counts as auto.
LengthPercentage lp(const Length& length, const LengthContext& ctx) {
  if (!length.valid() || length.kind == Length::Auto) return LengthPercentage{};
  return compute_length_percentage(length, ctx);
}

// Auto, an invalid length and a result that is not finite all come out as 0. Callers for which
// auto means something else, such as perspective, test the kind before they call.
float px(const Length& length, const LengthContext& ctx, float base) {
  if (!length.valid() || length.kind == Length::Auto) return 0;
  float v = resolve_length(length, ctx, base);
  // NaN has to be stopped here: std::max and std::clamp compare with it, find every comparison
  // false and pass it on.
  return std::isfinite(v) ? v : 0;
}

// Sets a colour's space slot from its value: currentcolor takes the
// element's colour's.
void set_spaced(ComputedStyle& s, uint8_t slot, const ColorValue& value) {
  // Reads the element's colour slot, so color must have been applied already; it belongs to the
  // first pass, while the longhands that call this are in the last.
  s.spaced_colors.set(slot, value.kind == ColorValue::CurrentColor ? s.spaced_colors.get(kSpacedColor) : value.spaced);
}

Color with_current(const ColorValue& value, Color current) {
  return value.kind == ColorValue::CurrentColor ? current : value.color;
}

float used_line_width(const Length& length, const LengthContext& ctx) {
  // Whole pixels, as browsers draw them: a hairline is one.
  float w = px(length, ctx, 0);
  // 0.3 becomes 1, 2.7 becomes 2, and zero or a negative width stays 0, so a thin line does not
  // vanish by rounding down.
  return w > 0 ? std::max(std::floor(w), 1.0f) : 0;
}

// Steps from the parent's weight in bands: from 400, bolder gives 700 and lighter 100; from 800,
// bolder gives 900 and lighter 700. Bolder on 900 stays at 900.
uint16_t relative_weight(uint16_t parent, bool bolder) {
  if (parent < 350) return bolder ? 400 : 100;
  if (parent < 550) return bolder ? 700 : 100;
  if (parent < 750) return bolder ? 900 : 400;
  return bolder ? 900 : 700;
}

// The longhands whose whole value is one byte of the style, or null for others. Those that need
// more than a byte store are missing on purpose (33, 42 and 43 go through set_text_keyword, 13
// needs a side), and 72 to 77 are listed but must be written through set_alignment, which splits
// the code. copy_longhand also uses the pointers for reading, on a style it has cast const away
// from.
uint8_t* keyword_field(ComputedStyle& s, uint8_t kind) {
  switch (kind) {
    case 1: return &s.position;
    case 2: return &s.css_float;
    case 3: return &s.clear;
    case 4: return &s.visibility;
    case 7: return &s.box_sizing;
    case 8: return &s.overflow_x;
    case 9: return &s.overflow_y;
    case 31: return &s.font_optical_sizing;
    case 35: return &s.text_transform;
    case 36: return &s.white_space;
    case 39: return &s.list_style_type;
    case 40: return &s.list_style_position;
    case 41: return &s.cursor;
    case 44: return &s.text_wrap_style;
    case 45: return &s.border_collapse;
    case 46: return &s.table_layout;
    case 48: return &s.text_decoration_line;
    case 51: return &s.text_overflow;
    case 55: return &s.background_repeat;
    case 60: return &s.outline_style;
    case 64: return &s.object_fit;
    case 65: return &s.break_before;
    case 66: return &s.break_after;
    case 67: return &s.break_inside;
    case 68: return &s.container_type;
    case 70: return &s.flex_direction;
    case 71: return &s.flex_wrap;
    case 72: return &s.justify_content;
    case 73: return &s.align_items;
    case 74: return &s.align_self;
    case 75: return &s.align_content;
    case 76: return &s.justify_items;
    case 77: return &s.justify_self;
    case 92: return &s.grid_auto_flow;
    case 101: return &s.mask_repeat;
    case 109: return &s.background_clip;
    case 124: return &s.appearance;
    case 125: return &s.contain;
    case 126: return &s.content_visibility;
    case 130: return &s.transform_style;
    case 131: return &s.backface_visibility;
    case 132: return &s.will_change;
    case 133: return &s.mix_blend_mode;
    case 134: return &s.isolation;
    case 135: return &s.pointer_events;
    case 136: return &s.hyphens;
    // The byte form of accent-color sets just this flag; a declared colour takes another path in
    // apply_declaration, which clears the flag and stores the colour.
    case 137: return &s.accent_color_auto;
    case 138: return &s.caption_side;
    case 141: return &s.direction;
    case 142: return &s.font_variant_caps;
    case 143: return &s.font_kerning;
    case 144: return &s.font_variant_ligatures;
    case 145: return &s.font_variant_numeric;
    case 146: return &s.font_variant_east_asian;
    case 147: return &s.font_variant_position;
    case 148: return &s.font_variant_alternates;
    case 149: return &s.font_variant_emoji;
    case 151: return &s.unicode_bidi;
    case 158: return &s.text_align_last;
    default: return nullptr;
  }
}

// An alignment longhand's code; normal, which acts as one of the others,
// is kept apart in alignment_normal for reading the value back, and so are
// the words written with the keyword (`modifier`).
void set_alignment(ComputedStyle& s, uint8_t kind, uint8_t code, uint8_t modifier = 0) {
  // The kind must be 72 to 77: it picks bit 0 to 5 here and an index into alignment_modifier
  // below. For 73 the bit is 2, set when the code carries the normal flag and cleared otherwise,
  // so an earlier normal does not linger.
  const unsigned bit = 1u << (kind - 72);
  s.alignment_normal = uint8_t(code & kAlignNormal ? s.alignment_normal | bit : s.alignment_normal & ~bit);
  *keyword_field(s, kind) = uint8_t(code & ~kAlignNormal);
  // Written even when the caller gave no modifier, so that a plain keyword removes the words of an
  // earlier declaration.
  s.alignment_modifier[kind - 72] = modifier;
}

// The record of a style's border image, made its own first.
BorderImage& border_image_mut(ComputedStyle& s) {
  // The record hangs from a shared pointer, so other styles may point to the same one; writing
  // into a fresh copy leaves them as they are. The reference returned is good until the style's
  // border_image is next replaced, for instance by another call of this function.
  auto own = std::make_shared<BorderImage>(s.border_image ? *s.border_image : BorderImage{});
  BorderImage& out = *own;
  s.border_image = std::move(own);
  return out;
}

// Reduces a length to one tagged number. Numbers, percentages and auto keep their own tag, since
// border images give a bare number a meaning different from a length.
BorderImageSide image_side(const Length& l, const LengthContext& ctx) {
  switch (l.kind) {
    case Length::Number: return {BorderImageSide::Number, l.value};
    case Length::Percent: return {BorderImageSide::Percent, l.value};
    case Length::Auto: return {BorderImageSide::Auto, 0};
    default: {
      LengthPercentage v = compute_length_percentage(l, ctx);
      // In a computed percentage the figure is in a, while a calc keeps its px part in a and its
      // percentage in b. A calc with no px part is therefore a plain percentage and is stored as
      // one.
      if (v.kind == LengthPercentage::Percent || (v.kind == LengthPercentage::Calc && v.a == 0)) {
        return {BorderImageSide::Percent, v.kind == LengthPercentage::Percent ? v.a : v.b};
      }
      return {BorderImageSide::Px, v.kind == LengthPercentage::Auto ? 0.0f : v.a};
    }
  }
}

// border-image-slice (152 + 1), -width and -outset: the four sides.
void apply_border_image_quad(const BorderImageQuad& q, uint8_t kind, ComputedStyle& s, const LengthContext& ctx) {
  // The private copy keeps what the other border-image longhands have already written, so the
  // order in which they are declared does not matter.
  BorderImage& b = border_image_mut(s);
  std::array<BorderImageSide, 4>& sides = kind == 153 ? b.slice : kind == 154 ? b.width : b.outset;
  for (int i = 0; i < 4; ++i) sides[i] = image_side(q.sides[i], ctx);
  // The fill word belongs to the slice alone; a width or outset must leave it untouched.
  if (kind == 153) b.fill = q.fill;
}

void copy_border_image(ComputedStyle& s, const ComputedStyle& src, uint8_t id) {
  // With no record on either side both already have the defaults, and no record is allocated. If
  // just the source lacks one, its defaults are still copied, to overwrite what an earlier
  // declaration set.
  if (!s.border_image && !src.border_image) return;
  const BorderImage from = src.border_image ? *src.border_image : BorderImage{};
  BorderImage& b = border_image_mut(s);
  switch (id) {
    // The three fields describe one image, either a url or a gradient, and have to move together
    // or the flag would disagree with the pointers.
    case 152: b.source = from.source, b.source_gradient = from.source_gradient, b.gradient = from.gradient; break;
    case 153: b.slice = from.slice, b.fill = from.fill; break;
    case 154: b.width = from.width; break;
    case 155: b.outset = from.outset; break;
    default: b.repeat = from.repeat; break;
  }
}

// text-align, word-break and overflow-wrap: the codes layout acts on, and
// the keywords as given.
void set_text_keyword(ComputedStyle& s, uint8_t kind, uint8_t code) {
  // One code carries both the alignment and whether it was written as a logical keyword. They are
  // split here, and copy_longhand joins them again before it calls this.
  if (kind == 33) {
    s.text_align = uint8_t(code & ~kTextAlignLogical);
    s.text_align_logical = code & kTextAlignLogical;
    return;
  }
  (kind == 42 ? s.word_break_keyword : s.overflow_wrap_keyword) = code;
  // The effective value depends on both keywords, so it is worked out again whenever either
  // changes. With word-break stored as 1, a later overflow-wrap of 0 still leaves word_break at 1;
  // writing the result from one keyword alone would lose the other.
  bool anywhere = s.word_break_keyword == 1 || s.word_break_keyword == 2 || s.overflow_wrap_keyword != 0;
  s.word_break = anywhere ? 1 : 0;
}

void set_quirky_margin(ComputedStyle& s, uint8_t side, bool quirky) {
  // One bit for each side. With a mask of 0101 in binary, marking side 1 gives 0111, and clearing
  // side 0 gives 0100.
  s.quirky_margins = uint8_t((s.quirky_margins & ~(1u << side)) | unsigned(quirky) << side);
}

// The intrinsic keyword that goes with a size longhand's length.
uint8_t* size_keyword_field(ComputedStyle& s, uint8_t kind) {
  // Each kind here also has an entry in length_field. The two fields have to be written together,
  // or a keyword from an earlier declaration would stay beside a newer length.
  switch (kind) {
    case 16: return &s.width_keyword;
    case 17: return &s.height_keyword;
    case 18: return &s.min_width_keyword;
    case 19: return &s.min_height_keyword;
    case 20: return &s.max_width_keyword;
    case 21: return &s.max_height_keyword;
    case 80: return &s.flex_basis_keyword;
    default: return nullptr;
  }
}

// Margins, padding and insets use the low two bits of `sub` as the side; the other kinds ignore
// it. Null tells the caller that the longhand is not stored as a single length-percentage.
LengthPercentage* length_field(ComputedStyle& s, uint8_t kind, uint8_t sub) {
  switch (kind) {
    case 10: return &s.margin[sub & 3];
    case 11: return &s.padding[sub & 3];
    case 16: return &s.width;
    case 17: return &s.height;
    case 18: return &s.min_width;
    case 19: return &s.min_height;
    case 20: return &s.max_width;
    case 21: return &s.max_height;
    case 22: return &s.inset[sub & 3];
    case 34: return &s.text_indent;
    case 56: return &s.background_position_x;
    case 57: return &s.background_position_y;
    case 80: return &s.flex_basis;
    case 82: return &s.row_gap;
    case 83: return &s.column_gap;
    case 102: return &s.mask_position_x;
    case 103: return &s.mask_position_y;
    default: return nullptr;
  }
}

// `color` is the element's computed colour, for currentcolor stops.
void apply_image(const ImageValue& v, std::shared_ptr<const std::string>& url, std::shared_ptr<const Gradient>& gradient,
                 Color color) {
  // Both pointers are assigned every time, so a url clears an earlier gradient, a gradient clears
  // an earlier url, and any other tag clears both.
  url = v.tag == ImageValue::Url ? v.url : nullptr;
  gradient = v.tag == ImageValue::GradientImage ? gradient_in_color(v.gradient, color) : nullptr;
}

void apply_size(const BackgroundSize& v, std::array<LengthPercentage, 2>& size, uint8_t& keyword,
                const LengthContext& ctx) {
  if (v.kind == BackgroundSize::Keyword) {
    // The marker kind in the first slot tells a keyword apart from real lengths, and the second is
    // left at its default. A pair of lengths sets the keyword back to 0 instead.
    size = {LengthPercentage{kMarkerKind, 0, 0}, LengthPercentage{}};
    keyword = uint8_t(v.keyword);
  } else {
    size = {lp(v.width, ctx), lp(v.height, ctx)};
    keyword = 0;
  }
}

template <class T>
const T* get(const Declaration& d) {
  // Null when the declaration holds another type. Callers test it and do nothing on a mismatch, so
  // a longhand with an unexpected value leaves the style as it was.
  return std::get_if<T>(&d.value);
}

void apply_transition_list(const Declaration& d, ComputedStyle& s) {
  // 112 to 115 are the transition longhands and 116 to 123 the animation ones. A list's type is
  // enough to tell most of them apart.
  if (d.kind <= 115) {
    TransitionLists& t = ComputedStyle::transitions_mut(s);
    if (auto* p = get<SharedList<TransitionProperty>>(d)) t.property = *p;
    // Duration and delay are both lists of floats, so here the kind has to decide. The same holds
    // below for the animation's floats and for its byte lists.
    if (auto* p = get<SharedList<float>>(d)) (d.kind == 113 ? t.duration : t.delay) = *p;
    if (auto* p = get<SharedList<Easing>>(d)) t.timing_function = *p;
    return;
  }
  AnimationLists& a = ComputedStyle::animations_mut(s);
  if (auto* p = get<SharedList<AnimationName>>(d)) a.name = *p;
  if (auto* p = get<SharedList<Easing>>(d)) a.timing_function = *p;
  if (auto* p = get<SharedList<float>>(d)) {
    (d.kind == 117 ? a.duration : d.kind == 118 ? a.delay : a.iteration_count) = *p;
  }
  if (auto* p = get<SharedList<uint8_t>>(d)) {
    (d.kind == 121 ? a.direction : d.kind == 122 ? a.fill_mode : a.play_state) = *p;
  }
}

void apply_content(const ContentValue& v, ComputedStyle& s, const ApplyContext& c) {
  // A content declaration replaces the earlier one as a whole, so all of its results are cleared
  // before the early return; otherwise none would leave the old text in place.
  s.content_text = s.content_image = nullptr;
  s.content_items = nullptr;
  s.content_none = v.none;
  if (!v.items) return;
  const dom::Document* doc = c.document;
  // The flat text leaves out counters and urls. It serves content made of strings, attributes and
  // quotes without a list of items.
  s.content_text = std::make_shared<const std::string>(content_text(*v.items, doc, c.node));
  bool counters = false;
  for (const ContentItem& item : *v.items) {
    counters |= item.kind == ContentItem::Counter || item.kind == ContentItem::Counters;
    // Of several urls the first becomes the content image.
    if (item.kind == ContentItem::Url && !s.content_image) s.content_image = item.name;
  }
  if (counters) {
    // Counters have no value yet at this point, so their items are kept in order for later.
    // Content without counters leaves the list null.
    s.content_items = std::make_shared<const std::vector<ComputedContentItem>>(compute_content_items(*v.items, doc, c.node));
  }
}

// The font-size keywords from xx-small to xxx-large: their sizes at the
// default medium, and for monospace alone.
constexpr std::array<std::array<float, 2>, 8> kKeywordSizes = {
    {{9, 9}, {10, 10}, {13, 12}, {16, 13}, {18, 16}, {24, 20}, {32, 26}, {48, 39}}};

void apply_font_size(const Length& length, ComputedStyle& s, ApplyScratch& scratch, const ApplyContext& c) {
  // The root has no parent and takes 16px as the size that em and percentages refer to.
  float parent = c.parent ? c.parent->font_size : 16;
  LengthContext ctx = length_context(s, c);
  ctx.font_size = parent;
  // Font-relative units measure the parent's font here.
  std::optional<FontUnitSizes> parent_units;
  // The parent's units go into a local slot. In scratch.font_units they would be taken for the
  // element's own when later lengths ask for them.
  StyleFontUnits units(c.parent ? *c.parent : initial_style(), c, parent_units, scratch.root_font_units);
  ctx.font_units = &units;
  // A percentage is worked out directly: 150% of a parent at 20px is 30px. Everything else goes
  // through the context, whose font size was set to the parent's above.
  float v = length.kind == Length::Percent ? parent * length.value / 100 : px(length, ctx, parent);
  // The percentage path does not pass through px, so it needs this check for a finite value as
  // well. The upper limit is the same one compute_element_style applies to keyword sizes.
  s.font_size = std::isfinite(v) ? std::clamp(v, 0.0f, 10000.0f) : 0;
  // font_size_keyword is the size as a multiple of medium, with 0 for a size that does not come
  // from a keyword. A missing parent counts as medium, which is 1.
  const float parent_keyword = c.parent ? c.parent->font_size_keyword : 1;
  s.font_size_keyword_index = 0;
  if (length.kind == Length::FontKeyword) {
    // The keyword arrives as its size at the default medium, so xx-large at 32 gives a factor of
    // 2. The index is the row of the table plus one, which keeps 0 free for no keyword; 16 is in
    // the fourth row and gets index 4.
    s.font_size_keyword = length.value / 16;
    for (size_t i = 0; i < kKeywordSizes.size(); ++i)
      if (kKeywordSizes[i][0] == length.value) s.font_size_keyword_index = uint8_t(i + 1);
  } else if (length.kind == Length::Em) {
    // Relative sizes carry the factor on, so 2em under medium is 2, which later means 32px, or
    // 26px in monospace alone. A parent factor of 0 stays 0: once an absolute size intervenes,
    // descendants no longer follow the family's medium.
    s.font_size_keyword = parent_keyword * length.value;
  } else if (length.kind == Length::Percent) {
    s.font_size_keyword = parent_keyword * length.value / 100;
  } else {
    // An absolute size must not be rescaled, and 0 makes compute_element_style leave it alone.
    s.font_size_keyword = 0;
  }
}

// A size that comes from a keyword, measured from the medium of the family:
// 16px, or 13px for monospace alone, whose keywords have sizes of their own.
float keyword_font_size(const ComputedStyle& s, bool monospace) {
  if (!monospace) return s.font_size_keyword * 16;
  // The table is needed because the monospace sizes are not proportional: the row for 18px holds
  // 16, where 13 times 18 / 16 would give 14.625. A size derived by em or a percentage has no row
  // and is scaled instead, so 1.5 times medium gives 19.5px.
  if (s.font_size_keyword_index > 0) return kKeywordSizes[s.font_size_keyword_index - 1][1];
  return s.font_size_keyword * 13;
}

void apply_line_height(const Length& length, ComputedStyle& s, const LengthContext& ctx) {
  // A bare number is stored as a factor and not multiplied out, so that a child inheriting it
  // applies it to its own font size. A length becomes px here and is inherited as that, with
  // negative results raised to 0.
  if (length.kind == Length::Normal) s.line_height = {0, 0};
  else if (length.kind == Length::Number) s.line_height = {2, length.value};
  else s.line_height = {1, std::max(px(length, ctx, s.font_size), 0.0f)};
}

// An estimate that needs no font metrics, taking normal as 1.2 times the font size. It gives
// vertical-align lengths their base, where lh_px serves the lh unit and has no answer for normal.
float line_height_px(const ComputedStyle& s) {
  switch (s.line_height.kind) {
    case 1: return s.line_height.value;
    case 2: return s.line_height.value * s.font_size;
    default: return 1.2f * s.font_size;
  }
}

GridLineName line_name(const GridLine& g) { return {g.name, g.number, g.state}; }

}  // namespace

// Has to agree with the fields inherit_fields copies: unset on a longhand listed here takes the
// parent's value, and on any other the initial one. It also decides whether a viewport length in a
// longhand can reach the children.
bool is_inherited_longhand(uint8_t id) {
  return id == 4 || (id >= 24 && id <= 45) || id == 47 || id == 111 || (id >= 135 && id <= 150) || id == 157 ||
         id == 158;
}

TrackSize compute_track_size(const GridTrack& t, const LengthContext& ctx) {
  TrackSize r;
  switch (t.tag) {
    case GridTrack::MinMax:
      r.min = lp(t.min, ctx);
      r.max = lp(t.max, ctx);
      // A minmax has no code of its own: it takes the kind of its computed minimum, while the
      // other track types get the fixed codes set below. Tags without a case fall to code 6.
      r.kind = r.min.kind;
      r.flag = t.flag;
      break;
    case GridTrack::Fixed: r.kind = 4; r.min = lp(t.min, ctx); break;
    case GridTrack::Flex: r.kind = 5; r.fr = t.fr; break;
    case GridTrack::MinContent: r.kind = 7; break;
    case GridTrack::MaxContent: r.kind = 8; break;
    case GridTrack::MinMaxFlex: r.kind = 9; r.min = lp(t.min, ctx); r.fr = t.fr; break;
    case GridTrack::AutoRepeat: r.kind = 11; r.min = lp(t.min, ctx); r.flag = t.flag; break;
    default: r.kind = 6; break;
  }
  return r;
}

SharedList<Shadow> compute_shadows(const std::vector<BoxShadow>& shadows, const LengthContext& ctx,
                                   const ComputedStyle& style) {
  std::vector<Shadow> out;
  out.reserve(shadows.size());
  for (const BoxShadow& b : shadows) {
    out.push_back({px(b.offset_x, ctx, 0), px(b.offset_y, ctx, 0), std::max(px(b.blur, ctx, 0), 0.0f),
                   px(b.spread, ctx, 0), with_current(b.color, style.color), uint8_t(b.inset)});
  }
  return std::make_shared<const std::vector<Shadow>>(std::move(out));
}

float compute_filter_blur(const Length& blur, const LengthContext& ctx) {
  return std::max(px(blur, ctx, 0), 0.0f);
}

// All fields are computed whatever the kind of function, and the order is kept, since each filter
// works on the result of the one before.
ComputedFilters compute_filters(const FilterList& list, const LengthContext& ctx, Color current) {
  std::vector<ComputedFilter> out;
  out.reserve(list.size());
  for (const FilterFunction& f : list) {
    out.push_back({f.kind, f.amount, compute_filter_blur(f.radius, ctx), px(f.dx, ctx, 0), px(f.dy, ctx, 0),
                   with_current(f.color, current)});
  }
  return std::make_shared<const std::vector<ComputedFilter>>(std::move(out));
}

// No document, a node out of range, a node that is not an element and a missing attribute all give
// an empty string, so attr() then adds nothing to the content.
static std::string attribute_value(const dom::Document* doc, dom::NodeId node, const std::string& name) {
  if (!doc || node >= doc->nodes.size()) return {};
  const dom::ElementData* e = doc->element(node);
  if (!e) return {};
  auto v = e->get_attribute(name);
  return v ? std::string(*v) : std::string();
}

std::string content_text(const std::vector<ContentItem>& items, const dom::Document* doc, dom::NodeId node) {
  std::string out;
  for (const ContentItem& item : items) {
    switch (item.kind) {
      case ContentItem::Text: out += item.text; break;
      case ContentItem::Attr: out += attribute_value(doc, node, item.text); break;
      case ContentItem::OpenQuote: out += "\u201C"; break;
      case ContentItem::CloseQuote: out += "\u201D"; break;
      default: break;
    }
    // Tested after each item, so the string outgrows the limit by at most one item before it is
    // cut and the rest is dropped.
    if (out.size() > kMaxGeneratedText) return base::truncate_utf8(out, kMaxGeneratedText);
  }
  return out;
}

std::vector<ComputedContentItem> compute_content_items(const std::vector<ContentItem>& items,
                                                       const dom::Document* doc, dom::NodeId node) {
  std::vector<ComputedContentItem> out;
  // One allowance is shared by all texts of the list, attributes and counter separators included.
  // An item whose text is cut to nothing still takes its place, so the result has one entry for
  // each item given.
  size_t left = kMaxGeneratedText;
  for (const ContentItem& item : items) {
    ComputedContentItem c;
    switch (item.kind) {
      case ContentItem::Text: c.text = item.text; break;
      case ContentItem::Attr: c.text = attribute_value(doc, node, item.text); break;
      case ContentItem::Url: c.kind = ComputedContentItem::Url; c.name = item.name; break;
      case ContentItem::OpenQuote: c.kind = ComputedContentItem::OpenQuote; break;
      case ContentItem::CloseQuote: c.kind = ComputedContentItem::CloseQuote; break;
      case ContentItem::Counter:
      case ContentItem::Counters:
        c.kind = item.kind == ContentItem::Counter ? ComputedContentItem::Counter : ComputedContentItem::Counters;
        c.name = item.name;
        c.style = item.style;
        c.text = item.kind == ContentItem::Counters ? item.text : std::string();
        break;
    }
    // Counters add little; the texts are held to the generated text's limit.
    if (c.text.size() > left) c.text = base::truncate_utf8(c.text, left);
    // The text was cut to what is left just before, so this unsigned subtraction does not wrap.
    left -= c.text.size();
    out.push_back(std::move(c));
  }
  return out;
}

// Sorts by the type of the value before the kind: one-byte keywords first, then longhands stored
// as a length-percentage, then alignments with a modifier, and the switch takes the rest. Colours,
// logical sides and font units read the style being built, so the last pass must not start before
// the font, color and direction are set.
void apply_declaration(const Declaration& d, ComputedStyle& s, ApplyScratch& scratch, const ApplyContext& c) {
  // lh in line-height is the parent's line height.
  const ComputedStyle* line_style = d.kind == 32 ? (c.parent ? c.parent : &initial_style()) : nullptr;
  // A source is made for each declaration, but the slots live in scratch, so the element's font
  // and the root's are each measured at most once. Nothing fills the element's slot during the
  // first pass, as font-size uses a slot of its own, so it cannot hold units of a font that is
  // still changing.
  StyleFontUnits units(s, c, scratch.font_units, scratch.root_font_units, line_style);
  LengthContext ctx = length_context(s, c);
  ctx.font_units = &units;
  const uint8_t k = d.kind;
  uint8_t side = d.sub & 3;
  // A logical side goes by the element's direction, which the first pass set.
  if (d.sub & kLogicalSide) [[unlikely]] side = physical_side(k, d.sub, s.direction);
  // A byte value ends here whatever its kind. A longhand that takes either a keyword or something
  // richer, such as accent-color, therefore reaches the switch below with the richer form alone.
  if (auto* code = get<uint8_t>(d)) {
    // Border styles need a side, so they are not in keyword_field. The repeat of a border image
    // packs two values of two bits each: a code of 6 is 2 for the first axis and 1 for the second.
    if (k == 13) s.border_style[side] = *code;
    else if (k >= 72 && k <= 77) set_alignment(s, k, *code);
    else if (k == 156) border_image_mut(s).repeat = {uint8_t(*code & 3), uint8_t(*code >> 2 & 3)};
    else if (k == 33 || k == 42 || k == 43) set_text_keyword(s, k, *code);
    else if (uint8_t* f = keyword_field(s, k)) *f = *code;
    return;
  }
  // Returns for these kinds even when the value has neither type, so they have no case in the
  // switch.
  if (LengthPercentage* f = length_field(s, k, side)) {
    if (auto* v = get<WidthValue>(d)) {
      *f = lp(v->size, ctx);
      // Size and keyword are written as a pair: an intrinsic size sets the keyword, and a length,
      // here or in the branch below, puts it back to 0.
      if (uint8_t* keyword = size_keyword_field(s, k)) *keyword = v->intrinsic;
    } else if (auto* l = get<Length>(d)) {
      // Without this, a width of 10px declared after min-content would still carry the keyword of
      // the declaration it overrides.
      if (uint8_t* keyword = size_keyword_field(s, k)) *keyword = 0;
      *f = lp(*l, ctx);
      // Padding has no auto. A length that did not resolve comes back from lp as auto, and is
      // turned into 0 here.
      if (k == 11 && f->kind == LengthPercentage::Auto) *f = LengthPercentage::px(0);
      if (k == 10) set_quirky_margin(s, side, is_quirky_margin(d));
    }
    return;
  }
  // An alignment keyword with the words written with it: the code in the
  // low byte, the modifier in the next.
  if (k >= 72 && k <= 77) {
    // A value of 0x0203 is code 3 with modifier 2.
    if (auto* v = get<int32_t>(d)) set_alignment(s, k, uint8_t(*v & 0xff), uint8_t(*v >> 8 & 0xff));
    return;
  }
  switch (k) {
    case 0: if (auto* v = get<DisplayValue>(d)) { s.display = v->code; s.display_flow_root = v->flow_root; } break;
    case 5: if (auto* v = get<float>(d)) s.opacity = *v; break;
    case 6: if (auto* v = get<ZIndex>(d)) s.z_index = v->is_auto ? std::nullopt : std::optional<int32_t>(v->value); break;
    // Kept aside because the final width also depends on the border style, which may be declared
    // later; finish combines the two.
    case 12: if (auto* v = get<Length>(d)) scratch.specified_border_width[side] = used_line_width(*v, ctx); break;
    case 14:
      if (auto* v = get<ColorValue>(d)) {
        s.border_color[side] = with_current(*v, s.color);
        set_spaced(s, uint8_t(kSpacedBorder + side), *v);
        // Each side starts out following the element's colour. A declared one clears the mark, and
        // finish then leaves the side alone.
        scratch.border_color_is_current[side] = false;
      }
      break;
    case 15:
      if (auto* v = get<Length>(d)) {
        LengthPercentage r = lp(*v, ctx);
        s.border_radius[side] = r.kind == LengthPercentage::Auto ? LengthPercentage::px(0) : r;
      }
      break;
    case 23:
      if (auto* v = get<AspectRatio>(d)) {
        s.aspect_ratio_kind = v->has_ratio, s.aspect_ratio = v->ratio;
        s.aspect_ratio_auto = v->has_auto, s.aspect_ratio_written = v->written;
        s.aspect_ratio_terms = {v->numerator, v->denominator};
      }
      break;
    case 24:
      if (auto* v = get<ColorValue>(d)) {
        // currentcolor on color itself means the parent's colour. It must not be read from s,
        // where an earlier declaration of the same element may have put another one.
        s.color = with_current(*v, c.parent ? c.parent->color : kOpaqueBlack);
        // currentcolor here is the parent's colour, inherited already.
        if (v->kind != ColorValue::CurrentColor) s.spaced_colors.set(kSpacedColor, v->spaced);
      }
      break;
    case 25:
      if (auto* v = get<FontFamilyValue>(d)) {
        s.font_family = v->families ? v->families : std::make_shared<const std::vector<std::string>>();
        s.font_family_flag = v->generic;
        s.font_family_written = v->written;
      }
      break;
    case 26: if (auto* v = get<Length>(d)) apply_font_size(*v, s, scratch, c); break;
    case 27:
      if (auto* v = get<FontWeight>(d)) {
        uint16_t parent = c.parent ? c.parent->font_weight : 400;
        // Kind 0 is a weight as given, 1 is bolder and anything else lighter. The step is taken
        // from the parent's weight, so two bolder declarations on one element do not add up.
        s.font_weight = v->kind == 0 ? v->weight : relative_weight(parent, v->kind == 1);
      }
      break;
    case 28: if (auto* v = get<FontStyle>(d)) s.font_style = *v; break;
    case 29: if (auto* v = get<float>(d)) s.font_stretch = *v; break;
    case 30: if (auto* v = get<FontVariationSettings>(d)) s.font_variation_settings = *v; break;
    case 150: if (auto* v = get<FontVariationSettings>(d)) s.font_feature_settings = *v; break;
    case 152:
      if (auto* v = get<ImageValue>(d)) {
        BorderImage& b = border_image_mut(s);
        b.source = v->tag == ImageValue::Url ? v->url : nullptr;
        b.source_gradient = v->tag == ImageValue::GradientImage;
        b.gradient = b.source_gradient ? gradient_in_color(v->gradient, s.color) : nullptr;
      }
      break;
    case 153: case 154: case 155:
      if (auto* v = get<BorderImageQuad>(d)) apply_border_image_quad(*v, k, s, ctx);
      break;
    case 32: if (auto* v = get<Length>(d)) apply_line_height(*v, s, ctx); break;
    case 37: if (auto* v = get<Length>(d)) s.letter_spacing = px(*v, ctx, s.font_size); break;
    case 38: if (auto* v = get<Length>(d)) s.word_spacing = px(*v, ctx, s.font_size); break;
    case 47:
      if (auto* v = get<Position>(d)) {
        s.border_spacing = std::max(px(v->x, ctx, 0), 0.0f);
        s.border_spacing_y = std::max(px(v->y, ctx, 0), 0.0f);
      }
      break;
    case 49:
      if (auto* v = get<ColorValue>(d)) {
        // Here currentcolor is not resolved but recorded by a first member of 0, which leaves the
        // choice of colour to the reader of the style.
        s.text_decoration_color = {uint8_t(v->kind != ColorValue::CurrentColor), v->color};
        s.spaced_colors.set(kSpacedDecoration, v->spaced);
      }
      break;
    case 50:
      // Kind 8 marks a length in px and kind 9 a fraction, so 50% is stored as 0.5; other kinds
      // are the keyword's own code. The kind has to be read before the number, which means
      // something different in each.
      if (auto* v = get<VerticalAlign>(d)) {
        // A percentage is of the element's own line height, which layout
        // knows (line-height normal is the font's): it is kept as a fraction.
        if (v->is_keyword) s.vertical_align_kind = v->keyword, s.vertical_align = 0;
        else if (v->length.kind == Length::Percent) s.vertical_align_kind = 9, s.vertical_align = v->length.value / 100;
        else s.vertical_align_kind = 8, s.vertical_align = px(v->length, ctx, line_height_px(s));
      }
      break;
    case 52:
      if (auto* v = get<ColorValue>(d)) {
        s.background_color = with_current(*v, s.color);
        set_spaced(s, kSpacedBackground, *v);
      }
      break;
    case 137:
      if (auto* v = get<ColorValue>(d)) {
        // Turns off auto, which an earlier accent-color keyword or the inherited style may have
        // left on.
        s.accent_color_auto = 0;
        s.accent_color = with_current(*v, s.color);
        set_spaced(s, kSpacedAccent, *v);
      }
      break;
    case 53: if (auto* v = get<ImageValue>(d)) apply_image(*v, s.background_image, s.background_gradient, s.color); break;
    case 54: if (auto* v = get<BackgroundSize>(d)) apply_size(*v, s.background_size, s.background_size_keyword, ctx); break;
    case 58: if (auto* v = get<ShadowList>(d)) s.box_shadow = *v ? compute_shadows(**v, ctx, s) : nullptr; break;
    case 59: if (auto* v = get<Length>(d)) scratch.specified_outline_width = used_line_width(*v, ctx); break;
    case 61:
      if (auto* v = get<ColorValue>(d)) {
        s.outline_color = with_current(*v, s.color);
        set_spaced(s, kSpacedOutline, *v);
        // An outline declared as currentcolor stays marked, so finish gives it the element's final
        // colour.
        scratch.outline_color_is_current = v->kind == ColorValue::CurrentColor;
      }
      break;
    case 62: if (auto* v = get<Length>(d)) s.outline_offset = px(*v, ctx, 0); break;
    case 63: if (auto* v = get<ClipPathValue>(d)) s.clip_path = *v; break;
    case 69: if (auto* v = get<NameList>(d)) s.container_name = *v; break;
    case 127:
      if (auto* v = get<WidthValue>(d)) {
        float length = v->size.kind == Length::Auto ? 0 : std::max(px(v->size, ctx, 0), 0.0f);
        // One entry for each of two axes. The middle flag tells an absent size from a length of 0,
        // since both store 0 as the length.
        s.contain_intrinsic[side & 1] = {v->intrinsic == 1, v->size.kind != Length::Auto, length};
      }
      break;
    case 78: if (auto* v = get<float>(d)) s.flex_grow = *v; break;
    case 79: if (auto* v = get<float>(d)) s.flex_shrink = *v; break;
    case 81: if (auto* v = get<int32_t>(d)) s.order = *v; break;
    case 139: if (auto* v = get<int32_t>(d)) s.orphans = *v; break;
    case 140: if (auto* v = get<int32_t>(d)) s.widows = *v; break;
    case 157:
      if (auto* v = get<Length>(d)) {
        // A number counts characters and a length is in px; the flag says which one tab_size
        // holds. It is set first because the next line reads it.
        s.tab_size_px = v->kind != Length::Number;
        s.tab_size = s.tab_size_px ? std::max(px(*v, ctx, 0), 0.0f) : v->value;
      }
      break;
    case 84: case 85:
      if (auto* v = get<std::shared_ptr<const GridTrackList>>(d)) {
        std::vector<TrackSize> list;
        // A missing list becomes an empty one, so after this declaration the field points to a
        // list either way.
        if (*v) for (const GridTrack& t : **v) list.push_back(compute_track_size(t, ctx));
        (k == 84 ? s.grid_template_columns : s.grid_template_rows) =
            std::make_shared<const std::vector<TrackSize>>(std::move(list));
      }
      break;
    case 86: if (auto* v = get<GridTrack>(d)) s.grid_auto_rows = compute_track_size(*v, ctx); break;
    case 87: if (auto* v = get<GridTrack>(d)) s.grid_auto_columns = compute_track_size(*v, ctx); break;
    case 88:
      // A start or an end says little alone: a span needs the opposite line to become a position.
      // The four lines wait here, 0 and 1 for the column and 2 and 3 for the row, until finish
      // normalises each pair.
      if (auto* v = get<GridLinePlacement>(d)) { scratch.grid_lines[side] = *v; scratch.grid_placement_given = true; }
      break;
    case 89: if (auto* v = get<GridLine>(d)) s.grid_line_names[side] = line_name(*v); break;
    case 90: case 91:
      if (auto* v = get<std::shared_ptr<const GridLineNames>>(d)) {
        (k == 90 ? s.grid_template_column_names : s.grid_template_row_names) = *v ? *v : GridLineNames::empty();
      }
      break;
    case 93: if (auto* v = get<ContentValue>(d)) apply_content(*v, s, c); break;
    case 94: case 95: case 96:
      if (auto* v = get<CounterList>(d)) {
        (k == 94 ? s.counter_reset : k == 95 ? s.counter_increment : s.counter_set) = v->entries;
      }
      break;
    case 97: if (auto* v = get<std::shared_ptr<const AreaRows>>(d)) s.grid_template_areas = *v ? *v : std::make_shared<const AreaRows>(); break;
    case 98: if (auto* v = get<std::shared_ptr<const std::string>>(d)) s.grid_area = *v; break;
    case 99:
      if (auto* v = get<ImageValue>(d)) {
        apply_image(*v, s.mask_image, s.mask_gradient, s.color);
        s.mask_image_is_url = s.mask_image != nullptr;
        // Goes by the kind of value and not by the pointers, so a url or a gradient counts as a
        // mask even if the pointer came out null.
        s.mask_image_set = v->tag == ImageValue::Url || v->tag == ImageValue::GradientImage;
      }
      break;
    case 100: if (auto* v = get<BackgroundSize>(d)) apply_size(*v, s.mask_size, s.mask_size_keyword, ctx); break;
    case 104:
      if (auto* v = get<std::shared_ptr<const SpecifiedTransformList>>(d)) {
        if (*v) s.transform = compute_transform(**v, ctx);
        else s.transform = ComputedStyle{}.transform;
      }
      break;
    case 105:
      if (auto* v = get<Translate>(d)) {
        s.translate = v->none ? ComputedStyle{}.translate : std::array<LengthPercentage, 2>{lp(v->x, ctx), lp(v->y, ctx)};
      }
      break;
    case 106: if (auto* v = get<Scale>(d)) { s.scale_kind = v->kind; s.scale_x = v->x; s.scale_y = v->y; } break;
    case 107: if (auto* v = get<Rotate>(d)) { s.rotate_kind = v->kind; s.rotate = v->angle; } break;
    case 108: if (auto* v = get<Position>(d)) s.transform_origin = {lp(v->x, ctx), lp(v->y, ctx)}; break;
    // -1 stands for no perspective, because 0 is a length that can be declared.
    case 128: if (auto* v = get<Length>(d)) s.perspective = v->kind == Length::Auto ? -1 : std::max(px(*v, ctx, 0), 0.0f); break;
    case 129: if (auto* v = get<Position>(d)) s.perspective_origin = {lp(v->x, ctx), lp(v->y, ctx)}; break;
    case 110:
      if (auto* v = get<std::shared_ptr<const FilterList>>(d)) {
        s.filters = *v ? compute_filters(**v, ctx, s.color) : nullptr;
        // Cleared before the search, so a list without a blur does not keep the radius of an
        // earlier declaration. Only the radius of the first blur is repeated here; the whole list
        // is in filters.
        s.filter = 0;
        if (s.filters) {
          for (const ComputedFilter& f : *s.filters) {
            if (f.kind == FilterKind::Blur) {
              s.filter = f.radius;
              break;
            }
          }
        }
      }
      break;
    case 111:
      // One id covers four longhands, told apart by sub: 0 is fill, 1 stroke, 2 stroke width and 3
      // the dash array. copy_longhand uses the same numbers as its index.
      if (auto* v = get<Paint>(d)) (d.sub == 0 ? s.fill : s.stroke) = PaintValue{v->kind, v->color, v->url};
      if (auto* v = get<std::shared_ptr<const std::string>>(d)) (d.sub == 2 ? s.stroke_width : s.stroke_dasharray) = *v;
      break;
    default:
      if (k >= 112 && k <= 123) apply_transition_list(d, s);
      break;
  }
}

std::array<GridLinePlacement, 2> grid_placement_to_lines(const GridPlacement& p) {
  GridLinePlacement start, end;
  if (p.start != 0) start = {GridLinePlacement::Line, p.start};
  else if (p.span >= 2) start = {GridLinePlacement::Span, int16_t(std::min<int>(p.span, INT16_MAX))};
  if (p.end != 0) end = {GridLinePlacement::Line, p.end};
  return {start, end};
}

namespace {

// Copies the fields one longhand writes from `src`; the scratch-only
// longhands (border and outline widths and colours, grid lines) are handled
// by the caller.
void copy_longhand(ComputedStyle& s, const ComputedStyle& src, uint8_t id, uint8_t index) {
  // Must cover all fields apply_declaration writes for the same id, colour space slots and keyword
  // companions included; one left out would survive an inherit or initial that should replace it.
  const uint8_t side = index & 3;
  if (id == 13) { s.border_style[side] = src.border_style[side]; return; }
  if (id == 137) {
    s.accent_color_auto = src.accent_color_auto, s.accent_color = src.accent_color;
    s.spaced_colors.set(kSpacedAccent, src.spaced_colors.get(kSpacedAccent));
    return;
  }
  if (id >= 72 && id <= 77) {
    const unsigned bit = 1u << (id - 72);
    // The stored byte has lost the normal flag, so it is put back from alignment_normal and the
    // code goes through set_alignment again. Copying the byte alone would leave the target's
    // normal bit stale.
    set_alignment(s, id, uint8_t(*keyword_field(const_cast<ComputedStyle&>(src), id) |
                                 (src.alignment_normal & bit ? kAlignNormal : 0)),
                  src.alignment_modifier[id - 72]);
    return;
  }
  if (id >= 152 && id <= 156) {
    copy_border_image(s, src, id);
    return;
  }
  if (id == 33) {
    set_text_keyword(s, id, uint8_t(src.text_align | (src.text_align_logical ? kTextAlignLogical : 0)));
    return;
  }
  if (id == 42 || id == 43) {
    // Goes through the setter because the effective word_break has to be worked out from the
    // copied keyword together with the other one already in `s`.
    set_text_keyword(s, id, id == 42 ? src.word_break_keyword : src.overflow_wrap_keyword);
    return;
  }
  // The cast away from const is for reading: the source is not written through the pointer. The
  // field found in `s` shows that the source has one too, as both calls use the same id.
  if (uint8_t* f = keyword_field(s, id)) { *f = *keyword_field(const_cast<ComputedStyle&>(src), id); return; }
  if (LengthPercentage* f = length_field(s, id, index)) {
    *f = *length_field(const_cast<ComputedStyle&>(src), id, index);
    if (uint8_t* keyword = size_keyword_field(s, id)) *keyword = *size_keyword_field(const_cast<ComputedStyle&>(src), id);
    // The quirk belongs to the margin's value and has to travel with it, one side at a time.
    if (id == 10) set_quirky_margin(s, side, src.quirky_margins >> side & 1);
    return;
  }
  switch (id) {
    case 0: s.display = src.display; s.display_flow_root = src.display_flow_root; break;
    case 5: s.opacity = src.opacity; break;
    case 6: s.z_index = src.z_index; break;
    case 15: s.border_radius[side] = src.border_radius[side]; break;
    case 23:
      s.aspect_ratio_kind = src.aspect_ratio_kind, s.aspect_ratio = src.aspect_ratio;
      s.aspect_ratio_auto = src.aspect_ratio_auto, s.aspect_ratio_written = src.aspect_ratio_written;
      s.aspect_ratio_terms = src.aspect_ratio_terms;
      break;
    case 24: s.color = src.color, s.spaced_colors.set(kSpacedColor, src.spaced_colors.get(kSpacedColor)); break;
    case 25:
      s.font_family = src.font_family, s.font_family_flag = src.font_family_flag;
      s.font_family_written = src.font_family_written;
      break;
    case 26:
      s.font_size = src.font_size, s.font_size_keyword = src.font_size_keyword;
      s.font_size_keyword_index = src.font_size_keyword_index;
      break;
    case 27: s.font_weight = src.font_weight; break;
    case 28: s.font_style = src.font_style; break;
    case 29: s.font_stretch = src.font_stretch; break;
    case 30: s.font_variation_settings = src.font_variation_settings; break;
    case 150: s.font_feature_settings = src.font_feature_settings; break;
    case 32: s.line_height = src.line_height; break;
    case 37: s.letter_spacing = src.letter_spacing; break;
    case 38: s.word_spacing = src.word_spacing; break;
    case 47: s.border_spacing = src.border_spacing, s.border_spacing_y = src.border_spacing_y; break;
    case 49:
      s.text_decoration_color = src.text_decoration_color;
      s.spaced_colors.set(kSpacedDecoration, src.spaced_colors.get(kSpacedDecoration));
      break;
    case 50: s.vertical_align_kind = src.vertical_align_kind; s.vertical_align = src.vertical_align; break;
    case 52:
      s.background_color = src.background_color;
      s.spaced_colors.set(kSpacedBackground, src.spaced_colors.get(kSpacedBackground));
      break;
    case 53: s.background_image = src.background_image; s.background_gradient = src.background_gradient; break;
    case 54: s.background_size = src.background_size; s.background_size_keyword = src.background_size_keyword; break;
    case 58: s.box_shadow = src.box_shadow; break;
    case 62: s.outline_offset = src.outline_offset; break;
    case 63: s.clip_path = src.clip_path; break;
    case 69: s.container_name = src.container_name; break;
    case 127: s.contain_intrinsic[side & 1] = src.contain_intrinsic[side & 1]; break;
    case 78: s.flex_grow = src.flex_grow; break;
    case 79: s.flex_shrink = src.flex_shrink; break;
    case 81: s.order = src.order; break;
    case 139: s.orphans = src.orphans; break;
    case 140: s.widows = src.widows; break;
    case 157: s.tab_size = src.tab_size, s.tab_size_px = src.tab_size_px; break;
    case 84: s.grid_template_columns = src.grid_template_columns; break;
    case 85: s.grid_template_rows = src.grid_template_rows; break;
    case 86: s.grid_auto_rows = src.grid_auto_rows; break;
    case 87: s.grid_auto_columns = src.grid_auto_columns; break;
    case 89: s.grid_line_names[side] = src.grid_line_names[side]; break;
    case 90: s.grid_template_column_names = src.grid_template_column_names; break;
    case 91: s.grid_template_row_names = src.grid_template_row_names; break;
    case 93:
      s.content_text = src.content_text;
      s.content_items = src.content_items;
      s.content_image = src.content_image;
      s.content_none = src.content_none;
      break;
    case 94: s.counter_reset = src.counter_reset; break;
    case 95: s.counter_increment = src.counter_increment; break;
    case 96: s.counter_set = src.counter_set; break;
    case 97: s.grid_template_areas = src.grid_template_areas; break;
    case 98: s.grid_area = src.grid_area; break;
    case 99:
      s.mask_image = src.mask_image, s.mask_gradient = src.mask_gradient;
      s.mask_image_is_url = src.mask_image_is_url, s.mask_image_set = src.mask_image_set;
      break;
    case 100: s.mask_size = src.mask_size; s.mask_size_keyword = src.mask_size_keyword; break;
    case 104: s.transform = src.transform; break;
    case 105: s.translate = src.translate; break;
    case 106: s.scale_kind = src.scale_kind; s.scale_x = src.scale_x; s.scale_y = src.scale_y; break;
    case 107: s.rotate_kind = src.rotate_kind; s.rotate = src.rotate; break;
    case 108: s.transform_origin = src.transform_origin; break;
    case 128: s.perspective = src.perspective; break;
    case 129: s.perspective_origin = src.perspective_origin; break;
    case 110: s.filter = src.filter; s.filters = src.filters; break;
    case 111:
      if (index == 0) s.fill = src.fill;
      if (index == 1) s.stroke = src.stroke;
      if (index == 2) s.stroke_width = src.stroke_width;
      if (index == 3) s.stroke_dasharray = src.stroke_dasharray;
      break;
    default: break;
  }
}

void copy_transition_list(ComputedStyle& s, const ComputedStyle& src, uint8_t id) {
  if (id <= 115) {
    // A source without lists of its own stands for the initial ones. They are taken by value, and
    // one member is then written, so the other transition longhands of `s` keep what they have.
    TransitionLists from = src.transitions ? *src.transitions : initial_transitions();
    TransitionLists& t = ComputedStyle::transitions_mut(s);
    if (id == 112) t.property = from.property;
    if (id == 113) t.duration = from.duration;
    if (id == 114) t.delay = from.delay;
    if (id == 115) t.timing_function = from.timing_function;
    return;
  }
  AnimationLists from = src.animations ? *src.animations : initial_animations();
  AnimationLists& a = ComputedStyle::animations_mut(s);
  switch (id) {
    case 116: a.name = from.name; break;
    case 117: a.duration = from.duration; break;
    case 118: a.delay = from.delay; break;
    case 119: a.timing_function = from.timing_function; break;
    case 120: a.iteration_count = from.iteration_count; break;
    case 121: a.direction = from.direction; break;
    case 122: a.fill_mode = from.fill_mode; break;
    default: a.play_state = from.play_state; break;
  }
}

}  // namespace

// Keyword 0 is inherit, 1 initial and 2 unset; 3 and 4 are the reverts, which apply_pass normally
// replaces by an earlier item before it gets here.
void apply_css_wide_keyword(uint8_t id, uint8_t index, uint8_t keyword, ComputedStyle& s, ApplyScratch& scratch,
                            const ComputedStyle& parent) {
  // Unset on color (24) takes the parent's value, because that longhand is inherited, and on
  // opacity (5) the initial one. Inherit takes the parent's for any longhand.
  const bool from_parent = keyword == 0 || (keyword >= 2 && is_inherited_longhand(id));
  const ComputedStyle& src = from_parent ? parent : initial_style();
  // Marks a style that depends on its parent through a keyword. With inherit that can be a field
  // inherit_fields does not copy, so a comparison of inherited fields does not notice a change in
  // it.
  if (from_parent) s.takes_from_parent = true;
  // Needs the element's own direction, which the first pass has set by the time a longhand with
  // sides is applied.
  index = physical_side(id, index, s.direction);
  const uint8_t side = index;
  switch (id) {
    // The initial width is 3px, the medium width. The parent's width is its final one, already 0
    // if its border draws nothing, and it still goes through finish, which looks at this element's
    // own border style.
    case 12: scratch.specified_border_width[side] = from_parent ? parent.border_width[side] : 3; return;
    case 14:
      if (from_parent) {
        s.border_color[side] = parent.border_color[side];
        s.spaced_colors.set(uint8_t(kSpacedBorder + side), parent.spaced_colors.get(uint8_t(kSpacedBorder + side)));
      }
      // The initial border colour is currentcolor, so the side is marked and finish fills in the
      // colour.
      scratch.border_color_is_current[side] = !from_parent;
      return;
    case 59: scratch.specified_outline_width = from_parent ? parent.outline_width : 3; return;
    case 61:
      s.outline_color = from_parent ? parent.outline_color : s.color;
      s.spaced_colors.set(kSpacedOutline, from_parent ? parent.spaced_colors.get(kSpacedOutline) : SpacedColor{});
      scratch.outline_color_is_current = !from_parent;
      return;
    case 88: {
      // The source holds finished placements, not lines. Both axes are turned back into lines and
      // one of the four is taken, which leaves the other three in scratch as they were declared.
      auto cols = grid_placement_to_lines(src.grid_column);
      auto rows = grid_placement_to_lines(src.grid_row);
      GridLinePlacement lines[4] = {cols[0], cols[1], rows[0], rows[1]};
      scratch.grid_lines[side] = lines[side];
      scratch.grid_placement_given = true;
      return;
    }
    default: break;
  }
  if (id >= 112 && id <= 123) copy_transition_list(s, src, id);
  else copy_longhand(s, src, id, index);
}

namespace {

// Covers both revert and revert-layer; the two differ in the rollback point stored with the item,
// not in how they are followed.
bool is_revert(const ApplyItem& item) { return item.form == ApplyItem::Keyword && item.keyword >= 3; }

// The longhand an item sets, its logical side made physical by a direction.
PropertyId physical_longhand(const ApplyItem& item, uint8_t direction) {
  // The low byte of an id is its kind and the next byte its side. Making the side physical lets a
  // logical margin and a physical one be recognised as the same longhand.
  const PropertyId id = item.longhand_id();
  const uint8_t kind = uint8_t(id & 0xff);
  return property_id(kind, physical_side(kind, uint8_t(id >> 8), direction));
}

// What a revert or revert-layer keyword at `at` stands for: the last earlier
// item for the same longhand (logical or physical) from before its rollback
// point, following reverts back further; null when there is none.
const ApplyItem* reverted_item(std::span<const ApplyItem> items, size_t at, uint8_t direction) {
  const PropertyId longhand = physical_longhand(items[at], direction);
  // The rollback point is an index into the declarations, not into the items, since one
  // declaration can yield several items. If the author's declarations start at 2, a revert from
  // declaration 3 passes over whatever came from 2 and accepts 1 or 0.
  uint32_t bound = items[at].rollback;
  for (size_t k = at; k-- > 0;) {
    const ApplyItem& item = items[k];
    if (item.source >= bound || physical_longhand(item, direction) != longhand) continue;
    if (!is_revert(item)) return &item;
    // An earlier revert stands for something older still, so the search goes on with that item's
    // own bound. The walk moves towards the front on each step and therefore ends even when
    // reverts follow one another.
    bound = item.rollback;
  }
  return nullptr;
}

}  // namespace

// The pass each longhand is applied in: the font properties (color too),
// which other lengths can measure, and direction, which maps the logical
// sides, in the first; line-height, which lh measures, first of all in the
// second; a table, as the test runs for every declaration in each pass.
constexpr auto kPass = [] {
  // Indexed by the kind, the low byte of a property id. A longhand not named below goes in the
  // last pass, so a new one needs an entry just when the lengths, colours or sides of others are
  // computed from it.
  std::array<uint8_t, 256> t{};
  t.fill(2);
  for (int id = 24; id <= 29; ++id) t[size_t(id)] = 0;
  t[141] = 0;
  t[32] = 1;
  return t;
}();

namespace {

// Items are in cascade order, so a later one simply overwrites what an earlier one wrote. The
// whole list is walked in each pass, and items of other passes are skipped.
void apply_pass(std::span<const ApplyItem> items, const ApplyContext& context, ComputedStyle& style,
                ApplyScratch& scratch, uint8_t pass) {
  const ComputedStyle& parent = context.parent ? *context.parent : initial_style();
  for (size_t k = 0; k < items.size(); ++k) {
    const ApplyItem* item = &items[k];
    uint8_t id = item->longhand();
    if (kPass[id] != pass) continue;
    if (is_revert(*item)) {
      // With nothing to roll back to, revert acts as unset.
      const ApplyItem* earlier = reverted_item(items, k, style.direction);
      if (!earlier) {
        apply_css_wide_keyword(id, uint8_t(item->property >> 8), 2, style, scratch, parent);
        continue;
      }
      // The replacement has the same kind, so it belongs to this pass too and `id` still holds.
      // Its side may be written the other way, logical or physical, which is why the index is
      // taken from the replacement.
      item = earlier;
    }
    if (item->form == ApplyItem::Keyword) {
      apply_css_wide_keyword(id, uint8_t(item->property >> 8), item->keyword, style, scratch, parent);
    } else {
      const Declaration& d = item->declaration();
      if (d.kind >= Declaration::kCssWide) continue;
      bool* read = context.viewport_read;
      const bool read_before = read && *read;
      // Lowered so that it shows whether this one declaration reads the viewport; the earlier
      // answer is kept and merged back afterwards. Without this, one viewport length would make
      // all declarations after it look as if they had used the viewport.
      if (read) *read = false;
      apply_declaration(d, style, scratch, context);
      if (!read) continue;
      // A viewport length in an inherited longhand also reaches the children, which may use no
      // such unit themselves.
      if (*read && context.viewport_inherited && is_inherited_longhand(id)) *context.viewport_inherited = true;
      *read = *read || read_before;
    }
  }
}

}  // namespace

void apply_declarations(std::span<const ApplyItem> items, const ApplyContext& context, ComputedStyle& style,
                        ApplyScratch& scratch, bool first_pass) {
  // The first pass is a call of its own because the caller has to settle the font size before
  // other lengths are resolved against it.
  if (first_pass) return apply_pass(items, context, style, scratch, 0);
  apply_pass(items, context, style, scratch, 1);
  apply_pass(items, context, style, scratch, 2);
}

// ---- custom properties and var() ----

namespace {

// Counts a value and all that is nested in it, whitespace included: calc(1px + 2px) is 6, the
// function and its five arguments.
uint32_t count_values(const ComponentValue& v) {
  uint32_t n = 1;
  if (auto* f = v.function()) for (auto& c : f->args) n += count_values(c);
  if (auto* b = v.block()) for (auto& c : b->contents) n += count_values(c);
  return n;
}

bool any_var(ValueSlice values) {
  return std::any_of(values.begin(), values.end(), [](const ComponentValue& v) { return contains_var(v); });
}

// Takes `n` component values from the value's budget and the run's.
bool spend(VarResolver& r, uint32_t n) {
  // Both limits are tested before either counter moves, so a refusal leaves the counts as they
  // were. budget_used starts again for each value, while run_used adds up over the life of the
  // resolver.
  if (r.budget_used + n > kSubstitutionBudget || r.run_used + n > kRunSubstitutionBudget) return false;
  r.budget_used += n;
  r.run_used += n;
  return true;
}

// Appends a copy of `v` when the budgets allow it.
bool append_copy(VarResolver& r, const ComponentValue& v, ComponentValues& out) {
  // Charges for the whole tree and before copying. A property that names another twice doubles its
  // size, and thirty such steps would make over a billion values; the budget ends that early.
  if (!spend(r, count_values(v))) return false;
  out.push_back(v);
  return true;
}

// Appends the value a var() stands for, or its fallback. False means that the whole value around
// it is invalid, not just this function.
bool substitute_var(VarResolver& r, const Function& f, ComponentValues& out, uint32_t d) {
  size_t i = 0;
  const ComponentValues& a = f.args;
  while (i < a.size() && a[i].is_whitespace()) ++i;
  if (i == a.size()) return false;
  const Token* t = a[i].token();
  // The name must be an identifier starting with two dashes. It is taken as written, since custom
  // property names are case-sensitive.
  if (!t || t->kind != TokenKind::Ident || t->text.size() < 2 || t->text.compare(0, 2, "--") != 0) return false;
  std::string name = t->text;
  ++i;
  while (i < a.size() && a[i].is_whitespace()) ++i;
  bool has_fallback = false;
  if (i < a.size()) {
    // After the name there may be nothing but a comma, so var(--a b) is refused.
    if (!a[i].is_token(TokenKind::Comma)) return false;
    has_fallback = true;
  }
  auto value = r.resolve(name, d);
  if (!value) {
    if (!has_fallback) return false;
    // The fallback is everything after the first comma, further commas included, so var(--a, x, y)
    // falls back to x, y. With nothing after the comma it is empty, which is a success that adds
    // no values. It is substituted just when it is needed, so an invalid fallback does no harm
    // while the name has a value.
    return substitute_vars(r, ValueSlice(a).subspan(i + 1), out, d);
  }
  for (const ComponentValue& v : *value) {
    if (!append_copy(r, v, out)) return false;
  }
  return true;
}

bool substitute_env(VarResolver& r, const Function& f, ComponentValues& out, uint32_t d) {
  const ComponentValues& a = f.args;
  if (a.empty()) return false;
  // Stays at the size when there is no comma, which the test for a fallback below relies on.
  size_t comma = a.size();
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].is_token(TokenKind::Comma)) { comma = i; break; }
  }
  std::string ident;
  // The first identifier before the comma is the name, compared in lower case; whatever else
  // stands there is ignored.
  for (size_t i = 0; i < comma; ++i) {
    if (a[i].is_token(TokenKind::Ident)) { ident = ascii_lower(a[i].token()->text); break; }
  }
  auto starts = [&](std::string_view p) { return ident.size() >= p.size() && ident.compare(0, p.size(), p) == 0; };
  // These families are answered with a px length whose number is left at the token's default, even
  // when the function gives a fallback.
  if (starts("safe-area-") || starts("titlebar-area-") || starts("keyboard-inset-")) {
    ComponentValue zero;
    Token& t = zero.v.emplace<Token>();
    t.kind = TokenKind::Dimension;
    t.text = "px";
    return append_copy(r, zero, out);
  }
  // Any other name is unknown: its fallback is used, and without one the value is invalid.
  if (comma == a.size()) return false;
  return substitute_vars(r, ValueSlice(a).subspan(comma + 1), out, d);
}

}  // namespace

std::shared_ptr<const ComponentValues> VarResolver::resolve(const std::string& name, uint32_t depth) {
  // The cache also holds failures as null, so a name that did not resolve is not tried again.
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  auto it = declared.find(name);
  // A name the element does not declare comes from the inherited record, whose values are already
  // resolved.
  if (it == declared.end()) return fallback ? CustomProperties::get(fallback, name) : nullptr;
  const auto& raw = it->second;
  // Declared, but without a value: this hides the parent's value instead of falling through to it.
  if (!raw) return nullptr;
  // Without var() the declared value is the result, and the pointer is shared instead of copied.
  if (!any_var(*raw)) return raw;
  // A name already on the stack refers to itself through others. Each name in a plain chain nests
  // two levels deeper, one here and one in substitute_vars, so names at depths 0, 2 and so on up
  // to 48 resolve, 25 in all; a var() inside another function uses up more.
  if (depth > 48 || std::find(stack.begin(), stack.end(), name) != stack.end()) return nullptr;
  stack.push_back(name);
  uint32_t saved = budget_used;  // the nested value has a budget of its own
  budget_used = 0;
  ComponentValues out;
  bool ok = substitute_vars(*this, *raw, out, depth + 1);
  budget_used = saved;
  stack.pop_back();
  auto result = ok ? std::make_shared<const ComponentValues>(std::move(out)) : nullptr;
  // Stored after the stack and the budget are restored, and for failures too. With --a: var(--b)
  // and --b: var(--a), asking for --a fails inside --b, so both end up as null unless a fallback
  // steps in.
  cache[name] = result;
  return result;
}

// Appends `values` to `out` with each var() and env() replaced in place by what it stands for.
// When it answers false, `out` may hold part of a result, which the callers throw away.
bool substitute_vars(VarResolver& r, ValueSlice values, ComponentValues& out, uint32_t depth) {
  if (depth > 64) return false;
  const uint32_t d = depth + 1;
  for (const ComponentValue& v : values) {
    // Bounds the list at this level, in addition to the budget that append_copy and spend keep.
    if (out.size() > kSubstitutionBudget) return false;
    if (auto* f = v.function()) {
      if (f->name == "var") { if (!substitute_var(r, *f, out, d)) return false; continue; }
      if (f->name == "env") { if (!substitute_env(r, *f, out, d)) return false; continue; }
      if (!any_var(f->args)) { if (!append_copy(r, v, out)) return false; continue; }
      // A function with a var() inside is rebuilt around its substituted arguments. It is charged
      // 1 for itself here, and its arguments are charged as they are appended, so nothing is
      // counted twice.
      if (!spend(r, 1)) return false;
      Function copy{f->name, {}};
      if (!substitute_vars(r, f->args, copy.args, d)) return false;
      out.emplace_back().v.emplace<Function>(std::move(copy));
    } else if (auto* b = v.block(); b && any_var(b->contents)) {
      // Brackets are treated like functions: rebuilt when they contain a var(), copied whole
      // otherwise.
      if (!spend(r, 1)) return false;
      Block copy{b->bracket, {}};
      if (!substitute_vars(r, b->contents, copy.contents, d)) return false;
      out.emplace_back().v.emplace<Block>(std::move(copy));
    } else if (!append_copy(r, v, out)) {
      return false;
    }
  }
  return true;
}

namespace {

// A run of declared names that refer to each other no longer than this
// resolves within the depth limit of VarResolver::resolve, whatever the
// order the names are resolved in.
constexpr size_t kNamesResolvedInPlace = 24;

// The names the var() functions of a value refer to, those of fallbacks and
// nested functions too.
void referenced_names(ValueSlice values, std::vector<std::string_view>& out) {
  // The views point into the tokens of the declared values and are good as long as those values
  // are.
  for (const ComponentValue& v : values) {
    if (const Function* f = v.function()) {
      if (f->name == "var") {
        // The first argument that is not whitespace is the name; the break keeps identifiers of
        // the fallback from being taken for names. A var() in the fallback is found by the
        // recursion that follows.
        for (const ComponentValue& a : f->args) {
          if (a.is_whitespace()) continue;
          if (const Token* t = a.token(); t && t->kind == TokenKind::Ident) out.push_back(t->text);
          break;
        }
      }
      referenced_names(f->args, out);
    } else if (const Block* b = v.block()) {
      referenced_names(b->contents, out);
    }
  }
}

// Resolves the declared names that lead to no cycle with every name after
// those it refers to, so that each finds those already resolved: a chain
// --v1: var(--v0); --v2: var(--v1); ... then resolves at any length, where
// resolving its last name first nests a level for each name and stops at
// the depth limit. The value of a name that leads to no cycle does not
// depend on the order names are resolved in. Names on a cycle, or that lead
// to one, are left to the resolution in the order the names are declared.
void resolve_chains_first(VarResolver& r) {
  // Holds pointers to the keys of the declared map, and the index holds views of them; both stay
  // valid because the map is not changed here.
  std::vector<const std::string*> names;
  std::unordered_map<std::string_view, uint32_t> index;
  for (const auto& [name, raw] : r.declared) {
    // A name without var() resolves at once and keeps nobody waiting, so it is left out of the
    // ordering.
    if (!raw || !any_var(*raw)) continue;
    index.emplace(name, uint32_t(names.size()));
    names.push_back(&name);
  }
  if (names.size() <= kNamesResolvedInPlace) return;
  std::vector<std::vector<uint32_t>> dependents(names.size());
  std::vector<uint32_t> waiting(names.size(), 0), ready;
  std::vector<std::string_view> refs;
  for (uint32_t k = 0; k < names.size(); ++k) {
    refs.clear();
    referenced_names(*r.declared.at(*names[k]), refs);
    for (std::string_view ref : refs) {
      auto it = index.find(ref);
      if (it == index.end()) continue;
      // A name referred to twice is entered twice here and counted twice in `waiting`, so the two
      // still balance when it resolves.
      dependents[it->second].push_back(k);
      ++waiting[k];
    }
    if (!waiting[k]) ready.push_back(k);
  }
  while (!ready.empty()) {
    uint32_t k = ready.back();
    ready.pop_back();
    // Each name gets the full budget, as in the loop of build_custom_properties, so resolving it
    // early does not change whether it fits.
    r.budget_used = 0;
    // The result is picked up from the resolver's cache later, so the return value is not needed.
    r.resolve(*names[k], 0);
    // A name becomes ready when the last one it refers to is done. Names on a cycle keep a count
    // above 0 and are not reached.
    for (uint32_t d : dependents[k])
      if (--waiting[d] == 0) ready.push_back(d);
  }
}

}  // namespace

// Gives the record of resolved custom properties for one element. An element that declares none
// shares its parent's record, and passes_down_alike relies on that when it compares records by
// pointer.
std::shared_ptr<const CustomProperties> build_custom_properties(const DeclarationRefs& declarations,
                                                                const std::shared_ptr<const CustomProperties>& parent) {
  VarResolver r;
  for (const CascadedDeclaration& cascaded : declarations) {
    auto* c = std::get_if<Custom>(&cascaded.declaration->value);
    if (!c) continue;
    std::shared_ptr<const ComponentValues> value;
    if (c->value_kind == 0) value = c->values;
    else if (c->value_kind == 1 && parent) value = CustomProperties::get(parent.get(), c->name);
    // Later declarations overwrite earlier ones, so the winner of the cascade remains. A null
    // value is entered as well, and is what makes initial, or inherit without a parent, hide the
    // name.
    r.declared[c->name] = value;
  }
  if (r.declared.empty()) return parent;
  r.fallback = parent.get();
  auto record = std::make_shared<CustomProperties>();
  // Comes before the loop below, which then finds the names of long chains in the cache instead of
  // nesting down to them.
  resolve_chains_first(r);
  for (const auto& [name, raw] : r.declared) {
    r.budget_used = 0;
    record->map[name] = r.resolve(name, 0);
  }
  // Up to depth 8 a record just points to its parent and holds its own names, so a lookup follows
  // a short chain. A parent at depth 7 is linked, one at depth 8 is flattened into this record.
  if (parent && parent->depth + 1 <= 8) {
    record->parent = parent;
    record->depth = parent->depth + 1;
  } else if (parent) {
    for (const CustomProperties* p = parent.get(); p; p = p->parent.get()) {
      // emplace does not replace a name that is already there. As the walk goes from the nearest
      // record outwards, the element's own value wins, then that of the closest ancestor.
      for (const auto& [name, value] : p->map) record->map.emplace(name, value);
    }
  }
  return record;
}

std::vector<ApplyItem> parse_substituted_declaration(const DeclarationRefs& declarations,
                                                     const CustomProperties* record) {
  std::vector<ApplyItem> out;
  out.reserve(declarations.size());
  uint32_t source = 0, origin_start = 0, layer_start = 0;
  auto keyword_item = [&](uint8_t keyword, PropertyId id) {
    // A plain revert goes back to before its origin, revert-layer to before its layer. The other
    // keywords do not look at the bound.
    uint32_t rollback = keyword == 3 ? origin_start : keyword == 4 ? layer_start : 0;
    return ApplyItem{ApplyItem::Keyword, {}, nullptr, keyword, id, source, rollback};
  };
  auto keywords = [&](const std::vector<PropertyId>& ids, uint8_t keyword) {
    for (PropertyId id : ids) out.push_back(keyword_item(keyword, id));
  };
  const UrlResolver unchanged = [](std::string_view url) { return std::string(url); };
  for (size_t i = 0; i < declarations.size(); ++i) {
    const Declaration* d = declarations[i].declaration;
    // The helpers above capture these three by reference, so they must be set before any item of
    // this declaration is made.
    source = uint32_t(i);
    origin_start = declarations[i].origin_start;
    layer_start = declarations[i].layer_start;
    if (auto* w = std::get_if<CssWide>(&d->value)) {
      out.push_back(keyword_item(w->keyword, w->property));
    } else if (auto* p = std::get_if<WithVariables>(&d->value)) {
      // The resolver declares no names of its own, so all lookups go to the finished record. It is
      // new for each declaration, and so are its budgets.
      VarResolver r;
      r.fallback = record;
      ComponentValues substituted;
      // The longhands were parsed without knowing the value, so a failure shows up just now, when
      // the declarations it beat are gone. CSS then treats each of them as unset, and the same
      // happens below when the substituted text does not parse.
      if (!p->values || !substitute_vars(r, *p->values, substituted, 0)) {
        keywords(p->properties, 2);
        continue;
      }
      // The substituted text may be a single word such as inherit, which then applies to every
      // longhand the declaration covers.
      uint8_t wide = single_ident(substituted);
      if (wide != kNotCssWide) {
        keywords(p->properties, wide);
        continue;
      }
      std::vector<Declaration> parsed;
      std::string_view name = p->name ? unprefix_property(*p->name) : std::string_view();
      if (!parse_property_value(name, trim_whitespace(substituted), unchanged, parsed)) {
        keywords(p->properties, 2);
        continue;
      }
      // These declarations exist nowhere else, so the item owns them. One shorthand can give
      // several, all with the same source index.
      for (Declaration& nd : parsed) out.push_back(ApplyItem{ApplyItem::Owned, std::move(nd), nullptr, 0, 0, source});
    } else if (!std::holds_alternative<Custom>(d->value)) {
      // Declarations without var() are pointed to, not copied, so they must outlive the items.
      // Custom properties are left out, as they are already in the record.
      out.push_back(ApplyItem{ApplyItem::Reference, {}, d, 0, 0, source});
    }
  }
  return out;
}

// ---- the element's style ----

namespace {

// The fields of the longhands is_inherited_longhand lists, and lang, which has no longhand. A new
// inherited property belongs in both places; missing here, children would start from the initial
// value instead of the parent's.
void inherit_fields(ComputedStyle& s, const ComputedStyle& p) {
  s.line_height = p.line_height, s.fill = p.fill, s.stroke = p.stroke, s.font_family = p.font_family;
  s.stroke_width = p.stroke_width, s.stroke_dasharray = p.stroke_dasharray;
  s.font_variation_settings = p.font_variation_settings, s.text_indent = p.text_indent;
  s.font_style = p.font_style, s.color = p.color, s.font_size = p.font_size, s.font_stretch = p.font_stretch;
  s.font_size_keyword = p.font_size_keyword, s.font_size_keyword_index = p.font_size_keyword_index;
  s.letter_spacing = p.letter_spacing, s.word_spacing = p.word_spacing, s.border_spacing = p.border_spacing;
  s.border_spacing_y = p.border_spacing_y, s.font_weight = p.font_weight, s.font_optical_sizing = p.font_optical_sizing;
  s.list_style_position = p.list_style_position, s.word_break = p.word_break;
  s.word_break_keyword = p.word_break_keyword, s.overflow_wrap_keyword = p.overflow_wrap_keyword;
  s.text_align_logical = p.text_align_logical;
  s.text_wrap_style = p.text_wrap_style, s.border_collapse = p.border_collapse, s.visibility = p.visibility;
  s.font_family_flag = p.font_family_flag, s.text_transform = p.text_transform, s.text_align = p.text_align;
  s.font_family_written = p.font_family_written, s.lang = p.lang;
  s.white_space = p.white_space, s.cursor = p.cursor, s.list_style_type = p.list_style_type;
  s.pointer_events = p.pointer_events, s.hyphens = p.hyphens, s.caption_side = p.caption_side;
  s.orphans = p.orphans, s.widows = p.widows;
  s.tab_size = p.tab_size, s.tab_size_px = p.tab_size_px, s.text_align_last = p.text_align_last;
  s.direction = p.direction, s.font_feature_settings = p.font_feature_settings, s.font_kerning = p.font_kerning;
  s.font_variant_caps = p.font_variant_caps, s.font_variant_ligatures = p.font_variant_ligatures;
  s.font_variant_numeric = p.font_variant_numeric, s.font_variant_east_asian = p.font_variant_east_asian;
  s.font_variant_position = p.font_variant_position, s.font_variant_alternates = p.font_variant_alternates;
  s.font_variant_emoji = p.font_variant_emoji;
  s.accent_color_auto = p.accent_color_auto, s.accent_color = p.accent_color;
  // Of the colours' spaces, those of the inherited colours.
  if (p.spaced_colors.slots) {
    // Slots such as the border's or the background's stay empty, because those colours are not
    // inherited either.
    s.spaced_colors.set(kSpacedColor, p.spaced_colors.get(kSpacedColor));
    s.spaced_colors.set(kSpacedAccent, p.spaced_colors.get(kSpacedAccent));
  }
}

// A list such as monospace, serif does not count: the smaller default size is for monospace as the
// one family.
bool exactly_monospace(const ComputedStyle& s) {
  return s.font_family && s.font_family->size() == 1 && (*s.font_family)[0] == "monospace";
}

// A line plus a span can exceed 16 bits: 40000 becomes 32767 instead of wrapping to a negative
// line.
int16_t sat16(int v) { return int16_t(std::clamp(v, int(INT16_MIN), int(INT16_MAX))); }

// Turns a start and an end into a start line, an end line and a span, with 0 for a line that is
// auto. The span is at least 1 in every result built here.
GridPlacement normalise_grid(GridLinePlacement a, GridLinePlacement b) {
  using P = GridLinePlacement;
  const int s = a.value, m = b.value;
  auto span_of = [](int n) { return uint16_t(std::max(n, 1)); };
  if (a.kind == P::Line) {
    if (b.kind == P::Line) {
      // Lines in the wrong order are swapped, so 5 / 2 gives 2, 5 and a span of 3. Equal lines, as
      // in 3 / 3, give a span of 1.
      if (s > 0 && m > 0) return {sat16(std::min(s, m)), sat16(std::max(s, m)), span_of(std::abs(m - s))};
      // A negative line counts from the end of the grid, whose size is not known here, so the
      // distance cannot be worked out.
      return {sat16(s), sat16(m), 1};
    }
    if (b.kind == P::Span) return s > 0 ? GridPlacement{sat16(s), sat16(s + m), span_of(m)} : GridPlacement{sat16(s), 0, span_of(m)};
    return {sat16(s), 0, 1};
  }
  if (a.kind == P::Span) {
    if (b.kind == P::Line) return {sat16(m - s > 0 ? m - s : 0), sat16(m), span_of(s)};
    return {0, 0, span_of(s)};
  }
  // An end alone covers one track, so an end of 4 starts at 3; an end of 1 has no line before it
  // and leaves the start auto.
  if (b.kind == P::Line) return {sat16(m >= 2 ? m - 1 : 0), sat16(m), 1};
  if (b.kind == P::Span) return {0, 0, span_of(m)};
  return {};
}

bool is_flex_or_grid(uint8_t d) { return d >= 4 && d <= 7; }

// Maps an inline-level display to its block counterpart, for instance 5 to 4 and 10 to 9, and the
// codes 11 to 18 to 1. Applying it twice changes nothing more. Code 19 survives except on the
// root.
uint8_t blockified(uint8_t d, bool is_root) {
  switch (d) {
    case 2: case 3: return 1;
    case 5: return 4;
    case 7: return 6;
    case 10: return 9;
    case 19: return is_root ? 1 : 19;
    default: return d >= 11 && d <= 18 ? 1 : d;
  }
}

// Runs once, after all passes, because each step combines longhands that may come in any order.
// The steps have an order too: borders take the element's colour before background-clip can
// replace it, and float is settled before display.
void finish(ComputedStyle& s, const ApplyScratch& scratch, const ComputedStyle& parent, bool is_root) {
  // Read before the background-clip step, which can overwrite this slot.
  const SpacedColor own = s.spaced_colors.get(kSpacedColor);
  for (int i = 0; i < 4; ++i) {
    if (scratch.border_color_is_current[i]) {
      s.border_color[i] = s.color;
      s.spaced_colors.set(uint8_t(kSpacedBorder + i), own);
    }
    // Border styles 0 and 1 draw nothing, and the width is then 0 whatever was declared, so a
    // border-width of 5px without a style takes no room.
    bool drawn = s.border_style[i] != 0 && s.border_style[i] != 1;
    s.border_width[i] = drawn ? scratch.specified_border_width[i] : 0;
  }
  if (scratch.outline_color_is_current) {
    s.outline_color = s.color;
    s.spaced_colors.set(kSpacedOutline, own);
  }
  s.outline_width = s.outline_style != 0 ? scratch.specified_outline_width : 0;
  // With this clip the element's colour is taken from its background: the first stop of a
  // gradient, or else the background colour if it is not fully transparent. With neither, the
  // colour stays.
  if (s.background_clip == 1) {
    if (s.background_gradient && !s.background_gradient->stops.empty()) {
      s.color = s.background_gradient->stops[0].color;
      s.spaced_colors.set(kSpacedColor, {});
    } else if (s.background_color.a != 0) {
      s.color = s.background_color;
      s.spaced_colors.set(kSpacedColor, s.spaced_colors.get(kSpacedBackground));
    }
    for (int i = 0; i < 4; ++i) if (scratch.border_color_is_current[i]) s.border_color[i] = s.color;
    if (scratch.outline_color_is_current) s.outline_color = s.color;
  }
  // Without a declared line the placement keeps its initial value and nothing has to be worked
  // out.
  if (scratch.grid_placement_given) {
    s.grid_column = normalise_grid(scratch.grid_lines[0], scratch.grid_lines[1]);
    s.grid_row = normalise_grid(scratch.grid_lines[2], scratch.grid_lines[3]);
  }
  // A box that scrolls or hides its overflow on one axis does on both: the
  // other axis's visible computes to auto (clip stays, as in Chromium).
  constexpr uint8_t kVisible = 0, kClip = 2, kAuto = 4;
  auto shown = [](uint8_t o) { return o == kVisible || o == kClip; };
  // Acts just when one axis shows its overflow and the other does not. Hidden beside visible turns
  // the visible one into auto; two visible axes, or visible beside clip, stay as they are.
  if (shown(s.overflow_x) != shown(s.overflow_y)) [[unlikely]] {
    uint8_t& other = shown(s.overflow_x) ? s.overflow_x : s.overflow_y;
    if (other == kVisible) other = kAuto;
  }
  const bool out_of_flow = s.position == 2 || s.position == 3;
  // An element taken out of the flow does not float. It is still made block-level below, through
  // out_of_flow.
  if (out_of_flow) s.css_float = 0;
  // Saved before any change, so the display as declared can still be read after it has been made
  // block-level.
  s.original_display = s.display;
  if (s.display == 0) return;
  bool blockify;
  if (is_flex_or_grid(parent.display)) {
    // Children of a flex or grid container become block-level, except those of code 19 that
    // neither float nor leave the flow. Elsewhere just floats, out-of-flow boxes and the root do.
    blockify = is_root || s.css_float != 0 || !(s.display == 19 && !out_of_flow);
  } else {
    blockify = out_of_flow || is_root || s.css_float != 0;
  }
  if (blockify) s.display = blockified(s.display, is_root);
}

// The border longhands (widths, styles, colours, radii, images) and the
// background ones, by property id: those that take a control out of its
// native look when a page sets them.
bool is_frame_longhand(PropertyId id) {
  // The name's family is that of its kind (the low byte); the side only
  // picks one of four alike.
  static const std::array<bool, 256> table = [] {
    // Built on the first call from the property names, so a later call is a single lookup.
    // Collapse and spacing start with border as well, but they concern tables and not the frame of
    // a control.
    std::array<bool, 256> t{};
    for (size_t kind = 0; kind < t.size(); ++kind) {
      std::string_view name = property_name(PropertyId(kind));
      t[kind] = (name.starts_with("border") && name != "border-collapse" && name != "border-spacing") ||
                name.starts_with("background");
    }
    return t;
  }();
  return table[id & 0xff];
}

}  // namespace

// Tells whether children would compute the same from either parent. Display counts because finish
// looks at the parent's; custom property records are compared by pointer, so equal contents in two
// records count as different. A child that takes a non-inherited field by keyword is not covered,
// and takes_from_parent marks it.
bool passes_down_alike(const ComputedStyle& a, const ComputedStyle& b) {
  if (a.display != b.display || a.custom_properties != b.custom_properties) return false;
  // Inheriting into two initial styles leaves just the inherited fields able to differ, so the
  // comparison needs no list of fields of its own.
  ComputedStyle from_a = initial_style(), from_b = initial_style();
  inherit_fields(from_a, a);
  inherit_fields(from_b, b);
  return from_a == from_b;
}

ElementStyle compute_element_style(const DeclarationRefs& declarations, const ComputedStyle& parent,
                                   const std::shared_ptr<const CustomProperties>& parent_record,
                                   const ApplyContext& context, bool is_root) {
  ElementStyle result;
  // Has to come first, since substitution below reads the finished record.
  result.custom_properties = build_custom_properties(declarations, parent_record);
  std::vector<ApplyItem> items = parse_substituted_declaration(declarations, result.custom_properties.get());
  // Author declarations follow the user agent's, whose origin starts at 0.
  for (const ApplyItem& item : items) {
    if (item.source < declarations.size() && declarations[item.source].origin_start > 0 &&
        is_frame_longhand(item.longhand_id())) {
      result.author_frame = true;
      break;
    }
  }
  ComputedStyle& s = result.style;
  s = initial_style();
  inherit_fields(s, parent);
  ApplyScratch scratch;
  // A copy, so that the parent and the two flags can be set without changing the caller's context.
  // The flags are locals of this call, and their results leave through the style.
  ApplyContext ctx = context;
  ctx.parent = &parent;
  bool viewport_read = false, viewport_inherited = false;
  ctx.viewport_read = &viewport_read;
  ctx.viewport_inherited = &viewport_inherited;
  apply_declarations(items, ctx, s, scratch, true);
  // Must stand between the two calls. The family is known by now, even if it was declared after
  // the size, and em lengths in the next pass measure this result. A child that inherits medium
  // but sets its family to monospace goes from 16px to 13px here; a factor of 0 leaves the size
  // alone.
  if (s.font_size_keyword > 0) s.font_size = std::min(keyword_font_size(s, exactly_monospace(s)), 10000.0f);
  apply_declarations(items, ctx, s, scratch, false);
  finish(s, scratch, parent, is_root);
  // Set separately because inherit_fields does not copy the record; children receive it through
  // parent_record.
  s.custom_properties = result.custom_properties;
  s.viewport_units = viewport_read;
  s.viewport_inherited = viewport_inherited;
  return result;
}

}  // namespace css
