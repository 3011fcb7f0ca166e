// Animatable values as CSS text.
#include <charconv>

#include "css/anim.h"
#include "css/values_filter.h"

namespace css {

namespace {

using V = AnimatableValue;

std::string px(float v) { return format_number(v) + "px"; }

// The marker kind stands for the keyword none. Transform and translate values carry it in their
// first component, so callers test only that one.
bool is_none(const LengthPercentage& l) { return l.kind == kMarkerKind; }

std::string transform_to_css(const TransformList& t) {
  if (is_none(t.x)) return "none";
  std::string out;
  auto part = [&](const std::string& text) {
    if (!out.empty()) out += ' ';
    out += text;
  };
  // Only a translation of exactly 0px on both axes is left out; 0% is still written.
  bool zero = t.x.kind == LengthPercentage::Px && t.x.a == 0 && t.y.kind == LengthPercentage::Px && t.y.a == 0;
  if (!zero) part("translate(" + length_percentage_to_css(t.x) + ", " + length_percentage_to_css(t.y) + ")");
  // Bounded by the four slots as well as by the count, so a larger count cannot read past the
  // array.
  for (uint8_t i = 0; i < t.functions.count && i < 4; ++i) {
    const auto& f = t.functions.slots[i];
    switch (f.kind) {
      case TransformFunction::Rotate: part("rotate(" + format_number(f.p[0]) + "deg)"); break;
      case TransformFunction::Skew:
        part("skew(" + format_number(f.p[0]) + "deg, " + format_number(f.p[1]) + "deg)");
        break;
      case TransformFunction::Matrix:
        // The last two entries are fixed at 0 because the offset has already been written as a
        // separate translate().
        part("matrix(" + format_number(f.p[0]) + ", " + format_number(f.p[1]) + ", " + format_number(f.p[2]) +
             ", " + format_number(f.p[3]) + ", 0, 0)");
        break;
      // Every remaining kind is written as a scale.
      default: part("scale(" + format_number(f.p[0]) + ", " + format_number(f.p[1]) + ")");
    }
  }
  // Reached with nothing written when the offset is zero and there are no functions. That is an
  // identity transform, kept distinct from none, which only the marker produces.
  return out.empty() ? "translate(0px, 0px)" : out;
}

std::string shadows_to_css(const V::Shadows& s) {
  // A null list means none. Shadows are joined by commas, whereas the filter functions below are
  // separated by spaces.
  if (!s.list) return "none";
  std::string out;
  for (const auto& shadow : *s.list) {
    if (!out.empty()) out += ", ";
    out += color_to_css(shadow.color) + " " + px(shadow.offset_x) + " " + px(shadow.offset_y) + " " +
           px(shadow.blur) + " " + px(shadow.spread);
    if (shadow.inset) out += " inset";
  }
  return out;
}

std::string filters_to_css(const V::Filters& f) {
  if (!f.list) return "none";
  std::string out;
  for (const ComputedFilter& c : *f.list) {
    if (!out.empty()) out += ' ';
    out += std::string(filter_name(c.kind)) + "(";
    switch (c.kind) {
      case FilterKind::Blur: out += px(c.radius); break;
      case FilterKind::HueRotate: out += format_number(c.amount) + "deg"; break;
      case FilterKind::DropShadow:
        out += color_to_css(c.color) + " " + px(c.dx) + " " + px(c.dy) + " " + px(c.radius);
        break;
      // The other filters take one bare number without a unit.
      default: out += format_number(c.amount); break;
    }
    out += ')';
  }
  return out;
}

// These properties can hold a plain number that stands for pixels, such as font size (16) or
// letter spacing (19). Others, such as opacity (0), must print without a unit, so a new
// pixel-valued number property has to be added here.
bool is_px_number_property(uint8_t id) {
  return id == 14 || id == 15 || id == 16 || id == 19 || id == 20 || id == 38;
}

}  // namespace

std::string length_percentage_to_css(const LengthPercentage& l) {
  switch (l.kind) {
    case LengthPercentage::Px: return px(l.a);
    case LengthPercentage::Percent: return format_number(l.a) + "%";
    // In a calc value a is the pixel part and b the percentage. The sign moves into the operator:
    // b 50 and a -5 give "calc(50% - 5px)" rather than "+ -5px".
    case LengthPercentage::Calc:
      if (l.a < 0) return "calc(" + format_number(l.b) + "% - " + px(-l.a) + ")";
      return "calc(" + format_number(l.b) + "% + " + px(l.a) + ")";
    default: return "auto";
  }
}

std::string color_to_css(const Color& c) {
  std::string rgb = std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b);
  // An opaque colour uses the short form. Otherwise the alpha byte is scaled to 0 to 1, so 51
  // becomes 0.2.
  if (c.a == 255) return "rgb(" + rgb + ")";
  return "rgba(" + rgb + ", " + format_number(float(c.a) / 255.0f) + ")";
}

std::string paint_to_css(const PaintValue& p) {
  switch (p.kind) {
    case PaintValue::None: return "none";
    case PaintValue::CurrentColor: return "currentColor";
    case PaintValue::Color: {
      // Preset to the text for an opaque colour, which skips the conversion below.
      char alpha[32] = "1";
      if (p.color.a != 255) {
        // One byte is held back because to_chars writes no terminator; the next line adds it.
        // Alpha 51 gives "0.2".
        auto r = std::to_chars(alpha, alpha + sizeof alpha - 1, float(p.color.a) / 255.0f, std::chars_format::fixed);
        *r.ptr = 0;
      }
      // Unlike color_to_css, this form has no spaces and always includes alpha: opaque red is
      // "rgba(255,0,0,1)".
      return "rgba(" + std::to_string(p.color.r) + "," + std::to_string(p.color.g) + "," +
             std::to_string(p.color.b) + "," + alpha + ")";
    }
    // A paint of this kind without a stored string yields empty text.
    case PaintValue::Url: return p.url ? *p.url : std::string();
    default: return "none";
  }
}

std::string AnimatableValue::to_css(const AnimatableValue& value, AnimatableProperty property) {
  const auto& p = value.payload;
  // Plain numbers come first because their unit depends on the property, not on the payload.
  if (auto* n = std::get_if<Number>(&p)) {
    if (is_px_number_property(property.id)) return px(n->value);
    return format_number(n->value);
  }
  switch (value.kind()) {
    case kInteger: {
      auto i = std::get<Integer>(p);
      return i.present ? std::to_string(i.value) : "auto";
    }
    case kLength: return length_percentage_to_css(std::get<Length>(p).value);
    case kColor: return color_to_css(std::get<Color>(p));
    case kOptionalColor: {
      auto c = std::get<OptionalColor>(p);
      return c.present ? color_to_css(c.color) : "currentcolor";
    }
    case kLineHeight: {
      auto l = std::get<LineHeight>(p);
      if (l.kind == 0) return "normal";
      // Kind 1 is a pixel length; any other nonzero kind prints as a bare multiplier.
      return l.kind == 1 ? px(l.value) : format_number(l.value);
    }
    case kTransform: return transform_to_css(std::get<TransformList>(p));
    case kTranslate: {
      const auto& t = std::get<Translate>(p).xy;
      if (is_none(t[0])) return "none";
      return length_percentage_to_css(t[0]) + " " + length_percentage_to_css(t[1]);
    }
    case kScale: {
      auto s = std::get<Scale>(p);
      return s.kind ? format_number(s.x) + " " + format_number(s.y) : "none";
    }
    case kRotate: {
      auto r = std::get<Rotate>(p);
      return r.kind ? format_number(r.angle) + "deg" : "none";
    }
    case kShadows: return shadows_to_css(std::get<Shadows>(p));
    case kFilters: return filters_to_css(std::get<Filters>(p));
    case kVisibility: {
      static const char* const kNames[3] = {"visible", "hidden", "collapse"};
      // Values above 2 are clamped to the last name, so 7 reads "collapse" instead of indexing
      // past the table.
      return kNames[std::min<uint8_t>(std::get<Visibility>(p).value, 2)];
    }
    case kPaint: {
      const auto& paint = std::get<PaintValue>(p);
      // An unspecified paint reads as black for fill (39) and as none for stroke.
      if (paint.kind == PaintValue::NotSpecified) return property.id == 39 ? "rgb(0, 0, 0)" : "none";
      // Solid colours bypass paint_to_css, so opaque red reads "rgb(255, 0, 0)" here.
      if (paint.kind == PaintValue::Color) return color_to_css(paint.color);
      return paint_to_css(paint);
    }
    default: return {};
  }
}

}  // namespace css
