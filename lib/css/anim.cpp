/*
 * Maps animatable property ids to CSS names and back, reads a property's value out of a computed
 * style into a typed variant, and writes numbers as text. The numeric id ties these together: it
 * indexes kNames, selects the case in from_style, and is what animatable_property_of finds in a
 * table built from name(). A property added or moved therefore needs kNames, is_sided, kFill,
 * kStroke and the from_style switch changed together.
 */
#include "css/anim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "base/num.h"

namespace css {

namespace {

// Indexed by property id. The braces mark where a side or corner goes, and the entries that have
// them must be the ids is_sided accepts, since name() fills the hole for those alone.
constexpr std::string_view kNames[AnimatableProperty::kCount] = {
    "opacity", "color", "background-color", "border-{}-color", "text-decoration-color", "width", "height",
    "min-width", "min-height", "max-width", "max-height", "{}", "margin-{}", "padding-{}", "border-{}-width",
    "border-{}-radius", "font-size", "font-weight", "line-height", "letter-spacing", "word-spacing",
    "text-indent", "transform", "translate", "scale", "rotate", "filter", "box-shadow", "visibility",
    "z-index", "flex-grow", "flex-shrink", "flex-basis", "order", "row-gap", "column-gap",
    "background-position-x", "background-position-y", "border-spacing", "fill", "stroke"};

// The same side number indexes the per-side arrays in from_style, so this order has to agree with
// theirs.
constexpr std::string_view kSides[4] = {"top", "right", "bottom", "left"};
constexpr std::string_view kCorners[4] = {"top-left", "top-right", "bottom-right", "bottom-left"};

constexpr uint8_t kFill = 39, kStroke = 40;

// A zero percentage does not count, as the kind must be Px too.
bool is_px_zero(const LengthPercentage& l) { return l.kind == LengthPercentage::Px && l.a == 0; }

bool is_identity(const TransformFunction& f) {
  switch (f.kind) {
    case TransformFunction::Rotate: return f.p[0] == 0;
    case TransformFunction::Skew: return f.p[0] == 0 && f.p[1] == 0;
    case TransformFunction::Matrix: return f.p[0] == 1 && f.p[1] == 0 && f.p[2] == 0 && f.p[3] == 1;
    default: return f.p[0] == 1 && f.p[1] == 1;
  }
}

// The list's offsets are held apart from its functions, so both have to be neutral. An empty
// function list with zero offsets is an identity.
bool is_identity_transform(const TransformList& t) {
  if (!is_px_zero(t.x) || !is_px_zero(t.y) || t.x_height_percent != 0 || t.y_width_percent != 0) return false;
  for (uint8_t i = 0; i < t.functions.count && i < 4; ++i) {
    if (!is_identity(t.functions.slots[i])) return false;
  }
  return true;
}

}  // namespace

bool AnimatableProperty::is_sided(uint8_t id) { return id == 3 || (id >= 11 && id <= 15); }

std::string AnimatableProperty::name(uint8_t id, uint8_t side) {
  if (id >= kCount) return {};
  std::string_view pattern = kNames[id];
  if (!is_sided(id)) return std::string(pattern);
  // Id 12 with side 3 gives "margin-left"; id 15 with side 2 gives "border-bottom-right-radius".
  // For id 11 the hole is the whole pattern, leaving just "left".
  std::string_view hole = id == 15 ? kCorners[side & 3] : kSides[side & 3];
  size_t at = pattern.find("{}");
  std::string out(pattern.substr(0, at));
  out += hole;
  out += pattern.substr(at + 2);
  return out;
}

bool AnimatableProperty::operator<(const AnimatableProperty& o) const {
  if (id != o.id) return id < o.id;
  // For an unsided id neither key is less whatever the sides, which agrees with same_key.
  return is_sided(id) && side < o.side;
}

bool AnimatableProperty::same_key(const AnimatableProperty& o) const {
  return id == o.id && (!is_sided(id) || side == o.side);
}

// An id above 39 falls to the default and reads stroke, so kNotAnimatable has to be filtered out
// before the call.
AnimatableValue AnimatableValue::from_style(uint8_t id, uint8_t side, const ComputedStyle& s) {
  const size_t i = side & 3;
  auto length = [](const LengthPercentage& l) { return AnimatableValue{Length{l}}; };
  auto number = [](float v) { return AnimatableValue{Number{v}}; };
  switch (id) {
    case 0: return number(s.opacity);
    case 1: return {s.color};
    case 2: return {s.background_color};
    case 3: return {s.border_color[i]};
    case 4: return {s.text_decoration_color};
    case 5: return length(s.width);
    case 6: return length(s.height);
    case 7: return length(s.min_width);
    case 8: return length(s.min_height);
    case 9: return length(s.max_width);
    case 10: return length(s.max_height);
    case 11: return length(s.inset[i]);
    case 12: return length(s.margin[i]);
    case 13: return length(s.padding[i]);
    case 14: return number(s.border_width[i]);
    case 15: return length(s.border_radius[i]);
    case 16: return number(s.font_size);
    case 17: return number(float(s.font_weight));
    case 18: return {s.line_height};
    case 19: return number(s.letter_spacing);
    case 20: return number(s.word_spacing);
    case 21: return length(s.text_indent);
    case 22: return {s.transform};
    case 23: return {Translate{s.translate}};
    case 24: return {Scale{s.scale_kind, s.scale_x, s.scale_y}};
    case 25: return {Rotate{s.rotate_kind, s.rotate}};
    case 26: return {Filters{s.filters}};
    case 27: return {Shadows{s.box_shadow}};
    case 28: return {Visibility{s.visibility}};
    // The auto value becomes {0, 0} and an explicit 0 becomes {1, 0}, so the two stay distinct.
    case 29: return {Integer{s.z_index ? 1u : 0u, s.z_index.value_or(0)}};
    case 30: return number(s.flex_grow);
    case 31: return number(s.flex_shrink);
    case 32: return length(s.flex_basis);
    case 33: return {Integer{1, s.order}};
    case 34: return length(s.row_gap);
    case 35: return length(s.column_gap);
    case 36: return length(s.background_position_x);
    case 37: return length(s.background_position_y);
    case 38: return number(s.border_spacing);
    case kFill: return {s.fill};
    default: return {s.stroke};
  }
}

// None is spelled two ways: kMarkerKind in the x length for transform lists and translate, and
// kind 0 for scale and rotate. Scales and rotations of a kind other than 1 pass through unchanged,
// as do the other value types.
AnimatableValue AnimatableValue::canonicalize(const AnimatableValue& value) {
  if (auto* t = std::get_if<TransformList>(&value.payload); t && is_identity_transform(*t)) {
    return {TransformList{LengthPercentage{kMarkerKind, 0, 0}, LengthPercentage::px(0), {}}};
  }
  if (auto* t = std::get_if<Translate>(&value.payload); t && is_px_zero(t->xy[0]) && is_px_zero(t->xy[1])) {
    return {Translate{{LengthPercentage{kMarkerKind, 0, 0}, LengthPercentage::px(0)}}};
  }
  if (auto* s = std::get_if<Scale>(&value.payload); s && s->kind == 1 && s->x == 1 && s->y == 1) {
    return {Scale{}};
  }
  if (auto* r = std::get_if<Rotate>(&value.payload); r && r->kind == 1 && r->angle == 0) return {Rotate{}};
  return value;
}

uint8_t animatable_property_of(uint8_t kind, uint8_t sub) {
  // Built on the first call and never freed, so it stays usable during program exit. All four
  // names of a sided property map to one id; the caller keeps the side.
  static const auto* by_name = [] {
    auto* map = new std::unordered_map<std::string, uint8_t>;
    for (uint8_t id = 0; id < AnimatableProperty::kCount; ++id) {
      for (uint8_t side = 0; side < (AnimatableProperty::is_sided(id) ? 4 : 1); ++side) {
        map->emplace(AnimatableProperty::name(id, side), id);
      }
    }
    return map;
  }();
  // CSS-wide kinds are turned away before property_id is asked about them.
  if (kind >= Declaration::kCssWide) return AnimatableProperty::kNotAnimatable;
  auto it = by_name->find(std::string(property_name(property_id(kind, sub))));
  if (it == by_name->end()) return AnimatableProperty::kNotAnimatable;
  // Fill and stroke share one declaration kind; any sub byte but 0 is stroke.
  if (it->second == kFill && sub != 0) return kStroke;
  return it->second;
}

void dedup_animated_properties(std::vector<AnimatableProperty>& keys) {
  // std::unique compares neighbours only, so the keys must already be sorted by operator<. Keys
  // (5,0), (5,2), (12,1), (12,3) become (5,0), (12,1), (12,3), because id 5 has no sides.
  auto end = std::unique(keys.begin(), keys.end(),
                         [](const AnimatableProperty& a, const AnimatableProperty& b) { return a.same_key(b); });
  keys.erase(end, keys.end());
}

std::string format_number(float value) {
  // Negative zero takes this path and prints as "0". NaN fails the comparison and goes on to the
  // check below.
  if (std::fabs(value) < 1e9f && value == std::trunc(value)) {
    return std::to_string(base::saturating_cast<int64_t>(value));
  }
  if (std::isnan(value)) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", double(value));
  std::string out = buffer;
  // Infinity prints without a point and is left alone. 0.25 goes from "0.2500" to "0.25".
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    // Reached when rounding gives a whole number: 2.99999 prints as "3.0000", is trimmed to "3."
    // and ends as "3".
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

}  // namespace css
