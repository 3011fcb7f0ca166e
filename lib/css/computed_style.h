// The computed style record of one element or pseudo-element: every computed
// value layout, painting and text read, with its initial values and sharing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "css/values.h"

namespace css {

inline constexpr uint8_t kFloatInlineStart = 3, kFloatInlineEnd = 4;
inline constexpr uint8_t kClearInlineStart = 4, kClearInlineEnd = 5;

struct LineHeight {
  uint32_t kind = 0;  // 0 normal, 1 px length, 2 number
  float value = 0;
  bool operator==(const LineHeight&) const = default;
};

// Absent means currentcolor.
struct OptionalColor {
  uint8_t present = 0;
  Color color;
  bool operator==(const OptionalColor&) const = default;
};

struct PaintValue {
  enum Kind : uint8_t { None = 0, CurrentColor = 1, Color = 2, Url = 3, NotSpecified = 255 };
  uint8_t kind = NotSpecified;
  css::Color color;
  std::shared_ptr<const std::string> url;
  bool operator==(const PaintValue&) const = default;
};

struct Shadow {
  float offset_x = 0, offset_y = 0, blur = 0, spread = 0;
  Color color;
  uint8_t inset = 0;
  bool operator==(const Shadow&) const = default;
};

struct TrackSize {
  uint32_t kind = 6;  // 0-3 minmax (kind of the minimum), 4 length, 5 fr, 6 auto, 7 min-content, 8 max-content, 9 minmax(l, fr), 11 length + flag
  LengthPercentage min, max;
  float fr = 0;
  uint8_t flag = 0;
  bool operator==(const TrackSize&) const = default;
};

struct GridPlacement {
  int16_t start = 0, end = 0;  // 0 = auto
  uint16_t span = 1;
  bool operator==(const GridPlacement&) const = default;
};

struct GridLineName {
  std::shared_ptr<const std::string> name;
  int16_t number = 0;
  uint8_t presence = 2;  // 2 = no name
  bool operator==(const GridLineName&) const = default;
};

// The most text one content value generates (bytes): attr() repeated over a
// long attribute would otherwise make megabytes of text per element.
inline constexpr size_t kMaxGeneratedText = size_t{1} << 20;

struct ComputedContentItem {
  enum Kind : uint8_t { Text = 0, Url = 1, OpenQuote = 3, CloseQuote = 4, Counter = 5, Counters = 6 };
  uint8_t kind = Text;
  std::string text;                         // Text; Counters: the separator
  std::shared_ptr<const std::string> name;  // Url, Counter, Counters
  uint8_t style = 4;
};

struct TransitionLists {
  SharedList<TransitionProperty> property;
  SharedList<float> duration, delay;
  SharedList<Easing> timing_function;
};

struct AnimationLists {
  SharedList<AnimationName> name;
  SharedList<float> duration, delay;
  SharedList<Easing> timing_function;
  SharedList<float> iteration_count;
  SharedList<uint8_t> direction, fill_mode, play_state;
};

// The custom properties an element sees: its own map, then its ancestors'.
struct CustomProperties {
  std::unordered_map<std::string, std::shared_ptr<const ComponentValues>> map;  // null value: guaranteed-invalid
  std::shared_ptr<const CustomProperties> parent;
  uint32_t depth = 0;

  // The value of a name along the chain; null when undefined or invalid.
  static std::shared_ptr<const ComponentValues> get(const CustomProperties* record, const std::string& name);
};

// The colour properties whose space scripts read back, each a slot of
// SpacedColors (the four borders top, right, bottom, left).
enum SpacedSlot : uint8_t {
  kSpacedColor = 0,
  kSpacedBackground = 1,
  kSpacedBorder = 2,
  kSpacedOutline = 6,
  kSpacedDecoration = 7,
  kSpacedAccent = 8,
  kSpacedSlots = 9
};

// The spaces of a style's colours, as written (a legacy slot answers from
// the Color field). Equal when the slots are, whichever record holds them.
struct SpacedColors {
  std::shared_ptr<const std::array<SpacedColor, kSpacedSlots>> slots;
  const SpacedColor& get(uint8_t slot) const;
  // Sets a slot, copying a record another style shares first.
  void set(uint8_t slot, const SpacedColor& value);
  bool operator==(const SpacedColors& o) const;
};

// Marker kind (all bits set) for the keyword form of background-size and for
// "none" of transform and translate.
inline constexpr uint32_t kMarkerKind = 0xffffffffu;

// One axis of contain-intrinsic-size: none, a length, or auto with either
// (auto would stand for the last size the box was seen at, which the engine
// does not keep: it sizes as the length or none does).
struct ContainIntrinsicSize {
  bool is_auto = false;
  bool has_length = false;
  float length = 0;  // px
  bool operator==(const ContainIntrinsicSize&) const = default;
};

// One side's value of border-image-slice, -width or -outset as computed:
// a number (of the image's pixels, or times the border width), a length in
// px, a percentage, or auto.
struct BorderImageSide {
  enum Kind : uint8_t { Number = 0, Px = 1, Percent = 2, Auto = 3 };
  uint8_t kind = Number;
  float value = 0;
  bool operator==(const BorderImageSide&) const = default;
};

// The border-image longhands; a style without one (null) has their initial
// values, which this record's defaults are.
struct BorderImage {
  std::shared_ptr<const std::string> source;  // the url; null for none
  bool source_gradient = false;               // a gradient was given
  std::shared_ptr<const Gradient> gradient;   // that gradient, currentcolor resolved
  std::array<BorderImageSide, 4> slice{{{BorderImageSide::Percent, 100}, {BorderImageSide::Percent, 100},
                                        {BorderImageSide::Percent, 100}, {BorderImageSide::Percent, 100}}};
  bool fill = false;
  std::array<BorderImageSide, 4> width{{{BorderImageSide::Number, 1}, {BorderImageSide::Number, 1},
                                        {BorderImageSide::Number, 1}, {BorderImageSide::Number, 1}}};
  std::array<BorderImageSide, 4> outset{};
  std::array<uint8_t, 2> repeat{};  // 0 stretch, 1 repeat, 2 round, 3 space
  bool operator==(const BorderImage&) const = default;
};

// The font-variant-ligatures bits: two for each of common, discretionary,
// historical and contextual (1 the feature on, 2 off); all set for none.
inline constexpr uint8_t kLigaturesNone = 0xff;
// font-variant-caps codes.
enum FontVariantCaps : uint8_t {
  kCapsNormal = 0, kSmallCaps = 1, kAllSmallCaps = 2, kPetiteCaps = 3, kAllPetiteCaps = 4, kUnicase = 5,
  kTitlingCaps = 6
};
// font-kerning codes.
enum FontKerning : uint8_t { kKerningAuto = 0, kKerningNormal = 1, kKerningNone = 2 };
// unicode-bidi codes.
enum UnicodeBidi : uint8_t {
  kBidiNormal = 0, kBidiEmbed = 1, kBidiIsolate = 2, kBidiOverride = 3, kBidiIsolateOverride = 4,
  kBidiPlaintext = 5
};

struct ComputedStyle {
  // Box and positioning.
  uint8_t display = 2;
  // The display before floats, absolute positioning and the root made it
  // block-level: an absolutely positioned box in a line takes its static
  // position from it.
  uint8_t original_display = 2;
  bool display_flow_root = false;
  // The element is replaced content (img, video, audio, canvas, iframe,
  // embed, object, svg): inline, it is still one atomic box.
  bool replaced = false;
  // A push button (button, input of type button, submit or reset) or a text
  // field (an input of a text or date kind) drawn in its native look:
  // appearance auto, and no author border or background. Its own face and
  // frame are then drawn in place of its border.
  bool native_face = false;
  // css_float: none 0, left 1, right 2, inline-start 3, inline-end 4;
  // clear: none 0, left 1, right 2, both 3, inline-start 4, inline-end 5.
  // The logical ones go by the containing block's direction, which layout
  // knows (layout::sizing::float_side, clear_sides).
  uint8_t position = 0, css_float = 0, clear = 0, visibility = 0;
  float opacity = 1;
  std::optional<int32_t> z_index;
  uint8_t box_sizing = 0, overflow_x = 0, overflow_y = 0;
  std::array<LengthPercentage, 4> margin{LengthPercentage::px(0), LengthPercentage::px(0),
                                         LengthPercentage::px(0), LengthPercentage::px(0)};
  // Bit 1 << side: that margin is one of the quirky margin sheet's, which a
  // quirks-mode body or table cell drops at its content edges.
  uint8_t quirky_margins = 0;
  std::array<LengthPercentage, 4> padding{LengthPercentage::px(0), LengthPercentage::px(0),
                                          LengthPercentage::px(0), LengthPercentage::px(0)};
  LengthPercentage width, height;
  // The intrinsic keyword given for a size (0 none, 1 min-content, 2
  // max-content, 3 fit-content); the size itself is then auto.
  uint8_t width_keyword = 0, height_keyword = 0;
  LengthPercentage min_width, min_height, max_width, max_height;
  uint8_t min_width_keyword = 0, min_height_keyword = 0, max_width_keyword = 0, max_height_keyword = 0;
  std::array<LengthPercentage, 4> inset{};
  uint32_t aspect_ratio_kind = 0;  // 1 when aspect_ratio (above zero) sizes the box
  float aspect_ratio = 0;
  // aspect-ratio as written: auto given, a ratio given, and its two numbers.
  bool aspect_ratio_auto = true, aspect_ratio_written = false;
  std::array<float, 2> aspect_ratio_terms{0, 1};

  // Borders, outline, background.
  std::array<uint8_t, 4> border_style{};
  std::array<float, 4> border_width{};
  std::array<Color, 4> border_color{kOpaqueBlack, kOpaqueBlack, kOpaqueBlack, kOpaqueBlack};
  // Corners top-left, top-right, bottom-right, bottom-left; percentages of
  // the border box, its width for the horizontal radius, its height for the
  // vertical one.
  std::array<LengthPercentage, 4> border_radius{LengthPercentage::px(0), LengthPercentage::px(0),
                                                LengthPercentage::px(0), LengthPercentage::px(0)};
  uint8_t border_collapse = 0;
  float border_spacing = 0, border_spacing_y = 0;  // between the columns, between the rows
  uint8_t table_layout = 0, outline_style = 0;
  // caption-side: 0 top, 1 bottom (of the table's grid).
  uint8_t caption_side = 0;
  // orphans and widows: the fewest lines of a paragraph a printed sheet
  // may hold at its foot, and at its head (at least 1).
  int32_t orphans = 2, widows = 2;
  // tab-size: how far apart a block's tab stops lie, in spaces, or in px
  // when `tab_size_px`.
  float tab_size = 8;
  bool tab_size_px = false;
  float outline_width = 0;
  Color outline_color = kOpaqueBlack;
  float outline_offset = 0;
  Color background_color{0, 0, 0, 0};
  // The spaces the colours were written in, for scripts.
  SpacedColors spaced_colors;
  std::shared_ptr<const std::string> background_image;
  std::shared_ptr<const Gradient> background_gradient;
  std::array<LengthPercentage, 2> background_size{LengthPercentage{kMarkerKind, 0, 0}, LengthPercentage{}};
  uint8_t background_size_keyword = 0, background_repeat = 0;
  LengthPercentage background_position_x = LengthPercentage::percent(0);
  LengthPercentage background_position_y = LengthPercentage::percent(0);
  // The areas the background paints in: 1 the text (background-clip: text),
  // else the colour's area in the low two bits and the picture's in the next
  // two, each 0 the border box, 2 the padding box, 3 the content box.
  uint8_t background_clip = 0;
  std::shared_ptr<const std::vector<Shadow>> box_shadow;
  std::shared_ptr<const BorderImage> border_image;

  // Fonts and text.
  Color color = kOpaqueBlack;
  std::shared_ptr<const std::vector<std::string>> font_family;
  uint8_t font_family_flag = 1;
  // font_family in the case the names were written (null when that is
  // lower case): what getComputedStyle shows.
  std::shared_ptr<const std::vector<std::string>> font_family_written;
  // The content language: the lang attribute of the element or of its
  // nearest ancestor that has one, else the document's default language;
  // null when none is given or lang="" says it is unknown.
  std::shared_ptr<const std::string> lang;
  float font_size = 16;
  // How many times the default medium size the font size is, when it comes
  // from a keyword (through em and percentages too); 0 when a length or
  // anything else set it. Such a size follows the family: monospace text
  // takes its 13px medium, as in other browsers.
  float font_size_keyword = 1;
  // The keyword itself when the size is one (medium 4, xx-small 1 ...
  // xxx-large 8), 0 when em or a percentage scaled it.
  uint8_t font_size_keyword_index = 4;
  uint16_t font_weight = 400;
  FontStyle font_style{0, 0};
  float font_stretch = 100;
  FontVariationSettings font_variation_settings;
  uint8_t font_optical_sizing = 1;
  // font-feature-settings: the tags with their values (1 for on), null for normal.
  FontVariationSettings font_feature_settings;
  // The font-variant longhands (the codes and bits above; numeric and
  // east-asian are bit sets of their keywords' groups, 0 for normal),
  // font-kerning and font-variant-emoji (0 normal, 1 text, 2 emoji, 3 unicode).
  uint8_t font_variant_caps = kCapsNormal, font_variant_ligatures = 0, font_variant_numeric = 0;
  uint8_t font_variant_east_asian = 0, font_variant_position = 0, font_variant_alternates = 0;
  uint8_t font_variant_emoji = 0, font_kerning = kKerningAuto;
  // direction: 0 ltr, 1 rtl (inherited); unicode-bidi: a UnicodeBidi code.
  uint8_t direction = 0, unicode_bidi = kBidiNormal;
  LineHeight line_height;
  uint8_t text_align = 0;
  LengthPercentage text_indent = LengthPercentage::px(0);
  uint8_t text_transform = 0, white_space = 0;
  float letter_spacing = 0, word_spacing = 0;
  // word_break: 1 when word-break or overflow-wrap lets lines break
  // anywhere; the two as given (their keyword codes) for reading back.
  uint8_t word_break = 0, text_wrap_style = 0, text_overflow = 0, text_decoration_line = 0;
  uint8_t word_break_keyword = 0, overflow_wrap_keyword = 0;
  // text-align was start or end, which text_align's left and right codes
  // stand for in horizontal left-to-right writing.
  bool text_align_logical = true;
  // text-align-last: a kTextAlignLast code, for the lines that end a
  // paragraph or a forced break.
  uint8_t text_align_last = 0;
  OptionalColor text_decoration_color;
  uint32_t vertical_align_kind = 0;
  float vertical_align = 0;
  uint8_t list_style_type = 1, list_style_position = 0, cursor = 0;
  // pointer-events: kPointerEventsNone keeps the box out of hit tests; the
  // SVG values (codes 2 and up) act as auto on boxes.
  uint8_t pointer_events = 0;
  // hyphens: a kHyphens code; auto hyphenates as manual does (at soft hyphens only).
  uint8_t hyphens = 0;
  bool pointer_events_none() const { return pointer_events == kPointerEventsNone; }
  // accent-color: auto (1), or accent_color, with which checked form
  // controls are drawn.
  uint8_t accent_color_auto = 1;
  Color accent_color = kOpaqueBlack;

  // Flex and grid.
  uint8_t flex_direction = 0, flex_wrap = 0;
  float flex_grow = 0, flex_shrink = 1;
  LengthPercentage flex_basis;
  uint8_t flex_basis_keyword = 0;  // the width keywords' codes, or 4 for content
  int32_t order = 0;
  uint8_t justify_content = 0, align_content = 6, align_items = 1, align_self = 0, justify_items = 1,
          justify_self = 0;
  // Bit 1 << n: the alignment longhand of kind 72 + n (justify-content,
  // align-items, align-self, align-content, justify-items, justify-self)
  // was normal, which the code above acts out.
  uint8_t alignment_normal = kInitialAlignmentNormal;
  // The words written before or with each of those six keywords, which
  // the codes above leave out: a kAlignModifier code.
  std::array<uint8_t, 6> alignment_modifier{};
  // Auto stands for normal.
  LengthPercentage row_gap, column_gap;
  SharedList<TrackSize> grid_template_columns, grid_template_rows;
  std::shared_ptr<const GridLineNames> grid_template_column_names, grid_template_row_names;
  std::shared_ptr<const AreaRows> grid_template_areas;
  TrackSize grid_auto_rows, grid_auto_columns;
  uint8_t grid_auto_flow = 0;  // bit 0 column, bit 1 dense
  GridPlacement grid_column, grid_row;
  std::array<GridLineName, 4> grid_line_names{};
  std::shared_ptr<const std::string> grid_area;

  // Generated content and lists.
  std::shared_ptr<const std::string> content_text, content_image;
  SharedList<ComputedContentItem> content_items;
  bool content_none = false;  // content: none (no text, no image, and no marker)
  // The style ::marker rules give a list item's marker, made from the
  // item's style; null when no such rule applies.
  std::shared_ptr<const ComputedStyle> marker_style;
  std::shared_ptr<const std::vector<CounterEntry>> counter_reset, counter_increment, counter_set;

  // Transforms, effects and painting.
  TransformList transform{LengthPercentage{kMarkerKind, 0, 0}, LengthPercentage::px(0), {}};
  std::array<LengthPercentage, 2> translate{LengthPercentage{kMarkerKind, 0, 0}, LengthPercentage::px(0)};
  uint32_t scale_kind = 0;
  float scale_x = 1, scale_y = 1;
  uint32_t rotate_kind = 0;
  float rotate = 0;
  std::array<LengthPercentage, 2> transform_origin{LengthPercentage::percent(50), LengthPercentage::percent(50)};
  // The depth the children's transforms are seen from, -1 for none, and the
  // point it is seen from.
  float perspective = -1;
  std::array<LengthPercentage, 2> perspective_origin{LengthPercentage::percent(50), LengthPercentage::percent(50)};
  uint8_t transform_style = 0;      // 0 flat, 1 preserve-3d
  uint8_t backface_visibility = 0;  // 0 visible, 1 hidden
  uint8_t will_change = 0;          // the kWillChange* bits of the properties it names
  // The radius of the filter's first blur() in px (0 for none), and its
  // whole list of functions (null for none).
  float filter = 0;
  ComputedFilters filters;
  uint8_t mix_blend_mode = 0;  // 0 normal, 1 multiply ... 15 luminosity
  uint8_t isolation = 0;       // 0 auto, 1 isolate
  ClipPathValue clip_path;
  uint8_t object_fit = 0;
  uint8_t appearance = 0;  // 0 auto, 1 none: no native parts drawn; 2.. other keywords
  std::shared_ptr<const std::string> mask_image;
  std::shared_ptr<const Gradient> mask_gradient;
  bool mask_image_is_url = false, mask_image_set = false;
  std::array<LengthPercentage, 2> mask_size{LengthPercentage{kMarkerKind, 0, 0}, LengthPercentage{}};
  uint8_t mask_size_keyword = 0, mask_repeat = 0;
  LengthPercentage mask_position_x = LengthPercentage::percent(0);
  LengthPercentage mask_position_y = LengthPercentage::percent(0);
  PaintValue fill, stroke;
  // stroke-width and stroke-dasharray as written (null when not set), for inline SVG.
  std::shared_ptr<const std::string> stroke_width, stroke_dasharray;

  // Fragmentation, containment, animation, custom properties.
  uint8_t break_before = 0, break_after = 0, break_inside = 0, container_type = 0;
  NameList container_name;
  uint8_t contain = 0;             // the kContain* bits
  uint8_t content_visibility = 0;  // 0 visible, 1 auto, 2 hidden
  std::array<ContainIntrinsicSize, 2> contain_intrinsic{};  // width, height
  std::shared_ptr<const TransitionLists> transitions;
  std::shared_ptr<const AnimationLists> animations;
  std::shared_ptr<const CustomProperties> custom_properties;
  // Some value was computed from the viewport's size (a vw or vh length):
  // a resize styles the element again.
  bool viewport_units = false;
  // One of those values is of a property that children inherit: the
  // resize may change their styles too.
  bool viewport_inherited = false;
  // Some property took the parent's value through a keyword (inherit, or
  // unset on one that inherits): the style may read more of its parent's
  // than the values that inherit.
  bool takes_from_parent = false;

  // A record holding every initial value; the always-present lists are new and empty.
  static ComputedStyle initial();
  // A copy sharing every shared value.
  static ComputedStyle clone(const ComputedStyle& style) { return style; }
  // The style's own transition (animation) record, made unique first.
  static TransitionLists& transitions_mut(ComputedStyle& style);
  static AnimationLists& animations_mut(ComputedStyle& style);

  bool transform_is_none() const { return transform.x.kind == kMarkerKind; }
  // The containment the box takes from contain and content-visibility, none
  // for the boxes it does not apply to: no box, a non-atomic inline, an
  // internal table box other than a cell (and for size containment a table
  // or a cell too).
  bool layout_contained() const { return takes_containment(false) && (contain & kContainLayout || content_visibility); }
  bool paint_contained() const { return takes_containment(false) && (contain & kContainPaint || content_visibility); }
  // Whether the box is the containing block of its fixed-position and
  // absolutely positioned descendants, as browsers make one of any box with
  // a transform (even one that moves nothing), a filter, or layout or paint
  // containment.
  bool contains_fixed() const {
    return rotate_kind != 0 || scale_kind != 0 || !transform_is_none() || translate[0].kind != kMarkerKind ||
           has_filter() || perspective >= 0 || layout_contained() || paint_contained();
  }
  bool has_filter() const { return filter > 0 || filters != nullptr; }
  // 1 when the box sizes as if empty in both axes, 2 in the inline axis only.
  uint8_t size_contained() const {
    if (!takes_containment(true)) return 0;
    if (contain & kContainSize || content_visibility == 2) return 1;
    return contain & kContainInlineSize ? 2 : 0;
  }
  // Whether the box's contents are skipped: neither painted nor hit.
  bool contents_hidden() const { return content_visibility == 2 && takes_containment(false); }
  bool takes_containment(bool for_size) const {
    if (display == 0 || (display == 2 && !replaced) || display == 19 || (display >= 11 && display <= 17 && display != 15)) {
      return false;
    }
    return !for_size || (display != 9 && display != 10 && display != 15);
  }
  // Equal values, shared values (lists, names, images) counting as equal
  // only when they are the very same object.
  bool operator==(const ComputedStyle&) const = default;
};

using SharedStyle = std::shared_ptr<const ComputedStyle>;

// The process-wide initial style, built once on first use.
const ComputedStyle& initial_style();

// The one-item lists that an absent transitions or animations record stands for.
TransitionLists initial_transitions();
AnimationLists initial_animations();

}  // namespace css
