// Property values: longhand identifiers, the Declaration record and the per-property value parser.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "css/color.h"
#include "css/component_value.h"
#include "css/gradient.h"
#include "css/values_box.h"
#include "css/values_content.h"
#include "css/values_easing.h"
#include "css/values_filter.h"
#include "css/values_font.h"
#include "css/values_grid.h"
#include "css/values_length.h"
#include "css/values_transform.h"

namespace css {

// A longhand: low byte the kind (0 to 158), high byte the side or sub-index.
using PropertyId = uint16_t;
inline constexpr PropertyId property_id(uint8_t kind, uint8_t sub = 0) {
  return PropertyId(kind | (sub << 8));
}
// A sided longhand (margins, paddings, the border widths, styles and colours,
// the corners, the insets) named by flow relative to its element's direction
// carries this bit in its sub-index: then sides 1 and 3 are inline-end and
// inline-start (the corners start-start, start-end, end-end, end-start),
// which physical_side turns into right and left, or left and right, when
// the declaration is applied. Block-start and -end are always top and
// bottom (horizontal writing), so those names carry no bit.
inline constexpr uint8_t kLogicalSide = 4;
// The physical side (0 top, 1 right, 2 bottom, 3 left; corners clockwise
// from top-left) a sub-index stands for under a direction (1 rtl).
inline constexpr uint8_t physical_side(uint8_t kind, uint8_t sub, uint8_t direction) {
  const uint8_t side = sub & 3;
  if (!(sub & kLogicalSide) || direction != 1) return side;
  if (kind == 15) return side ^ 1;
  return (side & 1) ? side ^ 2 : side;
}
// The longhand's property name ("margin-left"); empty for the kinds without
// a name of their own (90, 91, 98).
std::string_view property_name(PropertyId id);
// The kinds that carry a sub-index: 10 to 15, 22, 88, 89, 111 and 127.
bool kind_has_sub_index(uint8_t kind);

struct ZIndex {
  bool is_auto = true;
  int32_t value = 0;
};
struct WidthValue {
  uint8_t intrinsic = 0;  // 0 none, 1 min-content, 2 max-content, 3 fit-content
  Length size;
};
// The bits of contain (the value a keyword code carries).
inline constexpr uint8_t kContainSize = 1, kContainInlineSize = 2, kContainLayout = 4, kContainStyle = 8,
                         kContainPaint = 16;
inline constexpr uint8_t kContainContent = kContainLayout | kContainStyle | kContainPaint;
inline constexpr uint8_t kContainStrict = kContainSize | kContainContent;
// An alignment keyword's code carries this bit when it was normal, which
// acts as another keyword of its property; initially justify-content,
// align-items, align-content and justify-items are normal (the bits of
// their kinds' offsets from justify-content's).
inline constexpr uint8_t kAlignNormal = 0x40;
inline constexpr uint8_t kInitialAlignmentNormal = 1 | 2 | 8 | 16;
// The words written with an alignment keyword that its code leaves out:
// safe or unsafe, and in the low four bits the keyword as written when its
// code's own word reads otherwise (flex-start, left, last baseline, legacy
// center...), its index in alignment_written_word's list.
inline constexpr uint8_t kAlignSafe = 0x10, kAlignUnsafe = 0x20, kAlignWrittenMask = 0x0f;
// The written keyword of a modifier; empty when the code's word stands.
std::string_view alignment_written_word(uint8_t modifier);
// text-align start and end: left's and right's codes with a bit that
// tells them apart for reading the value back.
inline constexpr uint8_t kTextAlignLogical = 0x40;
inline constexpr uint8_t kTextAlignStart = 0 | kTextAlignLogical, kTextAlignEnd = 1 | kTextAlignLogical;
// The pointer-events code of none (auto is 0).
inline constexpr uint8_t kPointerEventsNone = 1;
// The hyphens codes (manual is 0): none makes soft hyphens no place to break.
inline constexpr uint8_t kHyphensNone = 1, kHyphensAuto = 2;
// The text-align-last codes: auto 0 (the last line aligns as text-align
// says, justified text at its start), start 1, end 2, left 3, right 4,
// center 5, justify 6.
inline constexpr uint8_t kTextAlignLastAuto = 0;
// The code of a will-change that names a transform property.
// will-change bits: a transform property named, another property whose
// value other than its initial one makes a stacking context named.
inline constexpr uint8_t kWillChangeTransform = 1, kWillChangeContext = 2;
struct AspectRatio {
  bool has_ratio = false;  // a ratio above zero that sizes boxes
  float ratio = 0;
  // The value as written, for getComputedStyle: auto given, a ratio given
  // (its two numbers, the second 1 for a single number).
  bool has_auto = true, written = false;
  float numerator = 0, denominator = 1;
};
struct VerticalAlign {
  bool is_keyword = true;
  uint8_t keyword = 0;  // baseline 0, top 1, middle 2, bottom 3, text-top 4, text-bottom 5, sub 6, super 7
  Length length;
};
struct Translate {
  bool none = true;
  Length x, y;
};
struct Scale {
  uint32_t kind = 0;  // 0 none, 1 a scale
  float x = 1, y = 1;
};
struct Rotate {
  uint32_t kind = 0;  // 0 none or no rotation, 1 a rotation about z
  float angle = 0;
};
struct Paint {
  enum Kind : uint8_t { None = 0, CurrentColor = 1, Color = 2, Url = 3 };
  uint8_t kind = None;
  css::Color color;
  std::shared_ptr<const std::string> url;  // "url(...) fallback"
};
// border-image-slice, -width and -outset: one to four values (numbers,
// lengths, percentages or auto, as each property takes) spread over the
// four sides top, right, bottom, left; `fill` for the slice's keyword.
struct BorderImageQuad {
  std::array<Length, 4> sides;
  bool fill = false;
};
struct CssWide {
  uint8_t keyword = 0;  // 0 inherit, 1 initial, 2 unset, 3 revert, 4 revert-layer
  PropertyId property = 0;
};
struct WithVariables {
  std::shared_ptr<const std::string> name;  // lower-cased property name
  std::shared_ptr<const ComponentValues> values;
  std::vector<PropertyId> properties;
};
struct Custom {
  std::string name;  // as written
  uint8_t value_kind = 0;  // 0 the values, 1 inherit/unset/revert/revert-layer, 2 initial
  std::shared_ptr<const ComponentValues> values;
};

using DeclarationValue =
    std::variant<std::monostate, uint8_t, float, int32_t, ZIndex, Length, WidthValue, AspectRatio,
                 ColorValue, DisplayValue, FontFamilyValue, FontWeight, FontStyle,
                 FontVariationSettings, VerticalAlign, ImageValue, BackgroundSize, ShadowList,
                 ClipPathValue, NameList, std::shared_ptr<const GridTrackList>, GridTrack,
                 GridLinePlacement, GridLine, std::shared_ptr<const GridLineNames>, ContentValue,
                 CounterList, std::shared_ptr<const AreaRows>, std::shared_ptr<const std::string>,
                 std::shared_ptr<const SpecifiedTransformList>, Translate, Scale, Rotate, Position,
                 Paint, std::shared_ptr<const FilterList>, SharedList<TransitionProperty>, SharedList<float>, SharedList<Easing>,
                 SharedList<AnimationName>, SharedList<uint8_t>, BorderImageQuad, CssWide, WithVariables, Custom>;

// One parsed longhand value, or one of the three special forms.
struct Declaration {
  enum Special : uint8_t { kCssWide = 250, kWithVariables = 251, kCustom = 252 };
  uint8_t kind = 0;
  uint8_t sub = 0;  // side or sub-index of the sided kinds
  DeclarationValue value;

  PropertyId property_id() const { return css::property_id(kind, sub); }
  template <class T>
  const T& get() const {
    return std::get<T>(value);
  }
};

// Parses one declaration's value by property name (lower-cased, vendor prefix
// removed). On success appends one Declaration per longhand set and returns
// true; false for an unknown name or an invalid value, in which case `out`
// may hold some of the property's Declarations and the caller drops them.
bool parse_property_value(std::string_view name, std::span<const ComponentValue> values,
                          const UrlResolver& resolver, std::vector<Declaration>& out);

}  // namespace css
