/*
 * Turns parsed component values into ImageValue results. parse_image picks a branch by token or
 * function name and can be re-entered through image-set options. For gradients, parse_gradient
 * splits the arguments at commas, offers the first group to a prelude reader and passes the
 * remaining groups to read_stop_group. A prelude reader answers consumed, not a prelude, or
 * invalid, and one invalid group makes the whole image Invalid. The stops are resolved for a line
 * of length 0, and the raw ones are kept too when px positions need a real length.
 */
#include "css/gradient.h"

#include <cmath>

#include "css/values_reader.h"
#include "css/values_transform.h"

namespace css {
namespace {

constexpr float kEmPx = 16;

std::optional<std::string> first_string_arg(const ComponentValue& fn) {
  for (const auto& a : function_args(fn)) {
    if (is_token(a, TokenKind::String)) return as_token(a)->text;
  }
  return std::nullopt;
}

// Empty text gives the default value, tag None rather than Invalid, so an image-set option with an
// empty string ends the search there. Without a resolver the text is stored as written.
ImageValue url_image(std::string_view text, const UrlResolver& resolver) {
  if (text.empty()) return {};
  ImageValue v;
  v.tag = ImageValue::Url;
  v.url = std::make_shared<const std::string>(resolver ? resolver(text) : std::string(text));
  return v;
}

ImageValue invalid_image() { return {ImageValue::Invalid, nullptr, nullptr}; }

// Takes the first option that parses, in written order; what follows the image inside an option is
// not read. A bare string counts as a URL.
ImageValue parse_image_set(const ComponentValue& fn, const UrlResolver& resolver) {
  for (auto option : split_commas(function_args(fn))) {
    auto refs = non_whitespace(option);
    if (refs.empty()) continue;
    if (is_token(*refs[0], TokenKind::String)) return url_image(as_token(*refs[0])->text, resolver);
    ImageValue v = parse_image(*refs[0], resolver);
    if (v.tag != ImageValue::Invalid) return v;
  }
  return invalid_image();
}

// A length of a gradient prelude or shape: px, em/rem as 16 px, or a percentage.
std::optional<LengthPercentage> fixed_length(const ComponentValue& v) {
  auto l = parse_length_percentage(v);
  if (!l || as_function(v)) return std::nullopt;
  switch (l->kind) {
    case Length::Px: return LengthPercentage::px(l->value);
    case Length::Em:
    case Length::Rem: return LengthPercentage::px(l->value * kEmPx);
    case Length::Percent: return LengthPercentage::percent(l->value);
    default:
      if (l->is_font_unit()) return LengthPercentage::px(resolve_length(*l, LengthContext{kEmPx, kEmPx}, 0));
      return std::nullopt;
  }
}

bool group_has_color(const ValueRefs& group) {
  for (auto* v : group) {
    if (parse_color(*v)) return true;
  }
  return false;
}

std::optional<std::vector<std::string>> lower_idents(std::span<const ComponentValue* const> values) {
  std::vector<std::string> words;
  for (auto* v : values) {
    auto w = ident_lowercase(*v);
    if (!w) return std::nullopt;
    words.push_back(*w);
  }
  return words;
}

// Reads a linear prelude: true when the group was consumed; false when it is
// the first colour stop; nothing when the gradient is invalid.
std::optional<bool> linear_prelude(const ValueRefs& group, bool legacy, Gradient& g) {
  // After "to" the group can no longer be a colour stop, so a wrong or missing side makes the
  // gradient invalid.
  if (!group.empty() && is_ident(*group[0], "to")) {
    auto words = lower_idents(ValueSpan(group).subspan(1));
    if (!words) return std::nullopt;
    auto angle = side_or_corner_angle(*words);
    if (!angle) return std::nullopt;
    g.angle = *angle;
    return true;
  }
  if (group.size() == 1) {
    if (auto a = parse_angle(*group[0])) {
      // Prefixed syntax counts degrees counter-clockwise from the right, the standard one
      // clockwise from the top: a prefixed 0deg becomes 90 and 90deg becomes 0. A negative result
      // is normalised in parse_gradient.
      g.angle = legacy ? 90.0f - *a : *a;
      return true;
    }
  }
  // Prefixed gradients name the side the line starts from, so the angle is turned half-way round:
  // "left" is 270, plus 180 is 450, and fmod leaves 90, pointing right.
  if (legacy) {
    if (auto words = lower_idents(group)) {
      if (auto angle = side_or_corner_angle(*words)) {
        g.angle = std::fmod(*angle + 180.0f, 360.0f);
        return true;
      }
    }
  }
  return false;
}

size_t find_at(const ValueRefs& group) {
  for (size_t i = 0; i < group.size(); ++i) {
    if (is_ident(*group[i], "at")) return i;
  }
  return group.size();
}

bool read_center(const ValueRefs& group, size_t at, Gradient& g) {
  if (at >= group.size()) return true;
  auto c = parse_center_position(ValueSpan(group).subspan(at + 1));
  if (!c) return false;
  g.center_x = c->x;
  g.center_y = c->y;
  return true;
}

std::optional<bool> radial_prelude(const ValueRefs& group, Gradient& g) {
  // Must come first: the checks below would call a colour stop such as "red 10%" invalid instead
  // of leaving it to read_stop_group.
  if (group_has_color(group)) return false;
  size_t at = find_at(group);
  if (!read_center(group, at, g)) return std::nullopt;
  bool circle = false, ellipse = false;
  uint8_t size = 0;
  for (size_t i = 0; i < at; ++i) {
    auto word = ident_lowercase(*group[i]);
    if (word) {
      if (*word == "circle") {
        circle = true;
      } else if (*word == "ellipse") {
        ellipse = true;
      } else if (*word == "closest-side" || *word == "contain") {
        size = Gradient::ClosestSide;
      } else if (*word == "farthest-side") {
        size = Gradient::FarthestSide;
      } else if (*word == "closest-corner") {
        size = Gradient::ClosestCorner;
      } else if (*word == "farthest-corner" || *word == "cover") {
        size = Gradient::FarthestCorner;
      } else {
        return std::nullopt;
      }
      continue;
    }
    auto r = fixed_length(*group[i]);
    if (!r || g.radii.size() == 2) return std::nullopt;
    g.radii.push_back(*r);
  }
  g.circle = circle || (g.radii.size() == 1 && !ellipse);
  // The keyword values start at 4, so 0 can mean that none was written. Then farthest-corner is
  // the default without radii, and 0 stays when radii give the size.
  g.size_keyword = size ? size : (g.radii.empty() ? uint8_t(Gradient::FarthestCorner) : 0);
  return true;
}

std::optional<bool> conic_prelude(const ValueRefs& group, Gradient& g) {
  if (group_has_color(group)) return false;
  size_t at = find_at(group);
  if (!read_center(group, at, g)) return std::nullopt;
  if (at == 0) return true;
  // What precedes "at" is either nothing or "from" and an angle. Without an "at", find_at returns
  // the group's size, which is 2 for "from 45deg" as well.
  if (at != 2 || !is_ident(*group[0], "from")) return std::nullopt;
  auto a = parse_angle(*group[1]);
  if (!a) return std::nullopt;
  g.start_angle = *a;
  return true;
}

// One colour-stop group; false when the gradient is invalid.
bool read_stop_group(const ValueRefs& group, bool conic, std::vector<GradientStop>& stops) {
  std::optional<Color> color;
  bool current = false;
  std::vector<GradientStop> positions;
  for (auto* v : group) {
    if (auto c = parse_color(*v)) {
      if (color) return false;
      color = c->or_black();
      current = c->kind == ColorValue::CurrentColor;
      continue;
    }
    GradientStop p;
    if (conic) {
      // An angle is tried before a length and stored as a part of the full turn: 90deg becomes
      // 0.25.
      if (auto a = parse_angle(*v)) {
        p.has_position = 1;
        p.fraction = *a / 360.0f;
        positions.push_back(p);
        continue;
      }
    }
    auto l = parse_length_percentage(*v);
    if (!l) return false;
    if (!as_function(*v)) {
      if (l->kind == Length::Percent) {
        p.has_position = 1;
        p.fraction = l->value / 100.0f;
      } else if (l->kind == Length::Px) {
        p.has_position = 1;
        p.length = l->value;
      } else if (l->kind == Length::Em || l->kind == Length::Rem) {
        p.has_position = 1;
        p.length = l->value * kEmPx;
      } else if (l->is_font_unit()) {
        p.has_position = 1;
        p.length = resolve_length(*l, LengthContext{kEmPx, kEmPx}, 0);
      }
    }
    positions.push_back(p);
  }
  if (!color) return true;  // a transition hint: skipped
  uint32_t rgba = color->to_u32();
  if (positions.empty()) stops.push_back({rgba, 0, 0, 0, current});
  // Two positions make two stops of one colour: "red 10% 30%" adds red at 0.1 and at 0.3, a solid
  // band between them.
  for (size_t i = 0; i < positions.size() && i < 2; ++i) {
    positions[i].color = rgba;
    positions[i].current_color = current;
    stops.push_back(positions[i]);
  }
  return true;
}

ImageValue parse_gradient(const Function& f) {
  std::string_view name = f.name;
  bool legacy = false;
  for (std::string_view prefix : {"-webkit-", "-moz-", "-o-", "-ms-"}) {
    if (name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
      legacy = true;
    }
  }
  auto g = std::make_shared<Gradient>();
  if (name.starts_with("repeating-")) {
    name.remove_prefix(10);
    g->repeating = true;
  }
  std::vector<ValueRefs> groups;
  for (auto part : split_commas(f.args)) groups.push_back(non_whitespace(part));
  // Cuts the group at "in", so the colour space is dropped. If nothing is left, the group counts
  // as a consumed prelude below, not as a stop.
  for (size_t i = 0; i < groups[0].size(); ++i) {
    if (is_ident(*groups[0][i], "in")) {
      groups[0].resize(i);
      break;
    }
  }
  std::optional<bool> prelude;
  if (name == "linear-gradient") {
    g->kind = Gradient::Linear;
    prelude = groups[0].empty() ? std::optional(true) : linear_prelude(groups[0], legacy, *g);
  } else if (name == "radial-gradient") {
    g->kind = Gradient::Radial;
    prelude = groups[0].empty() ? std::optional(true) : radial_prelude(groups[0], *g);
  } else if (name == "conic-gradient") {
    g->kind = Gradient::Conic;
    prelude = groups[0].empty() ? std::optional(true) : conic_prelude(groups[0], *g);
  } else {
    return invalid_image();
  }
  if (!prelude) return invalid_image();
  std::vector<GradientStop> stops;
  // A consumed prelude uses up group 0; otherwise group 0 is the first colour stop and is read
  // here.
  for (size_t i = *prelude ? 1 : 0; i < groups.size(); ++i) {
    if (!read_stop_group(groups[i], g->kind == Gradient::Conic, stops)) return invalid_image();
  }
  if (stops.empty()) return invalid_image();
  // The second fmod handles negative angles: -90 stays -90 in the first, plus 360 is 270. An angle
  // of 450 goes to 90, 450 and again 90.
  if (g->kind == Gradient::Linear) g->angle = std::fmod(std::fmod(g->angle, 360.0f) + 360.0f, 360.0f);
  else g->angle = 180;
  g->stops = Gradient::resolve_stops(stops, 0);
  g->uses_current_color = std::any_of(stops.begin(), stops.end(), [](const GradientStop& s) { return s.current_color; });
  for (const auto& s : stops) {
    // One px position is enough to need the written stops. The break is required because stops has
    // just been moved from and must not be iterated further; for the same reason its other uses
    // come before this loop.
    if (s.length != 0) {
      g->raw_stops = std::make_shared<const std::vector<GradientStop>>(std::move(stops));
      break;
    }
  }
  ImageValue v;
  v.tag = ImageValue::GradientImage;
  v.gradient = std::move(g);
  return v;
}

}  // namespace

// The order of the passes matters: the two ends are set first, then positions are made
// non-decreasing, then gaps are filled, which needs a set value on both sides.
std::vector<ResolvedStop> Gradient::resolve_stops(std::span<const GradientStop> stops,
                                                  float line_length) {
  std::vector<ResolvedStop> out;
  if (stops.empty()) return out;
  std::vector<std::optional<float>> offsets;
  for (const auto& s : stops) {
    if (!s.has_position) {
      offsets.push_back(std::nullopt);
    } else {
      // On a line of 200 px a stop at 40px lands at 0.2. With length 0 the px part is left out,
      // which also avoids a division by zero.
      offsets.push_back(line_length > 0 ? s.fraction + s.length / line_length : s.fraction);
    }
  }
  std::vector<GradientStop> list(stops.begin(), stops.end());
  // A lone stop without a position ends up at 0 and 1; one at 30% ends up at 0.3 twice.
  if (list.size() == 1) {
    list.push_back(list[0]);
    offsets.push_back(offsets[0]);
  }
  if (!offsets.front()) offsets.front() = 0.0f;
  if (!offsets.back()) offsets.back() = 1.0f;
  float highest = *offsets.front();
  // A position behind an earlier one is pulled up to it: 0.5 then 0.2 becomes 0.5 and 0.5. Unset
  // ones are filled later from these corrected values, so they stay in order too.
  for (auto& o : offsets) {
    if (!o) continue;
    o = std::fmax(*o, highest);
    highest = *o;
  }
  size_t prev = 0;
  for (size_t i = 1; i < offsets.size(); ++i) {
    if (!offsets[i]) continue;
    float p = *offsets[prev], q = *offsets[i];
    float m = float(i - prev);
    // Equal steps between the set neighbours: 0, unset, unset, 0.9 gives 0.3 and 0.6.
    for (size_t k = prev + 1; k < i; ++k) offsets[k] = p + float(k - prev) * (q - p) / m;
    prev = i;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    out.push_back({Color::from_u32(list[i].color), *offsets[i], list[i].current_color});
  }
  return out;
}

// Recolouring works on a copy, so other holders of the shared gradient keep theirs. The
// current_color flags stay set in the copy, which lets it be recoloured again.
std::shared_ptr<const Gradient> gradient_in_color(const std::shared_ptr<const Gradient>& gradient, Color color) {
  if (!gradient || !gradient->uses_current_color) return gradient;
  auto copy = std::make_shared<Gradient>(*gradient);
  for (ResolvedStop& s : copy->stops) {
    if (s.current_color) s.color = color;
  }
  // The written stops need the same colour, or resolving them later for a real length would bring
  // the black placeholder back.
  if (copy->raw_stops) {
    auto raw = *copy->raw_stops;
    for (GradientStop& s : raw) {
      if (s.current_color) s.color = color.to_u32();
    }
    copy->raw_stops = std::make_shared<const std::vector<GradientStop>>(std::move(raw));
  }
  return copy;
}

ImageValue parse_image(const ComponentValue& value, const UrlResolver& resolver) {
  if (auto* t = as_token(value)) {
    if (t->kind == TokenKind::Ident && eq_ignore_ascii_case(t->text, "none")) return {};
    if (t->kind == TokenKind::Url) return url_image(t->text, resolver);
    return invalid_image();
  }
  auto* f = as_function(value);
  if (!f) return invalid_image();
  // Takes the quoted form, whose text is a string argument; an unquoted URL arrives as a Url token
  // above.
  if (f->name == "url" || f->name == "src") {
    auto text = first_string_arg(value);
    if (!text) return invalid_image();
    return url_image(*text, resolver);
  }
  if (f->name == "image-set" || f->name == "-webkit-image-set") {
    return parse_image_set(value, resolver);
  }
  if (f->name.find("gradient") != std::string::npos) return parse_gradient(*f);
  return invalid_image();
}

// Corners get fixed diagonals whatever the shape of the box: top with right is 45. Opposite sides
// together are invalid.
std::optional<float> side_or_corner_angle(std::span<const std::string> words) {
  if (words.empty() || words.size() > 2) return std::nullopt;
  bool top = false, bottom = false, left = false, right = false;
  for (const auto& w : words) {
    top |= w == "top";
    bottom |= w == "bottom";
    left |= w == "left";
    right |= w == "right";
  }
  if ((top && bottom) || (left && right)) return std::nullopt;
  if (top) return right ? 45.0f : left ? 315.0f : 0.0f;
  if (bottom) return right ? 135.0f : left ? 225.0f : 180.0f;
  if (right) return 90.0f;
  if (left) return 270.0f;
  return std::nullopt;
}

std::optional<PositionComponent> parse_position_component(const ComponentValue& value) {
  if (auto word = ident_lowercase(value)) {
    using PC = PositionComponent;
    if (*word == "top") return PC{PC::Vertical, LengthPercentage::percent(0)};
    if (*word == "bottom") return PC{PC::Vertical, LengthPercentage::percent(100)};
    if (*word == "left") return PC{PC::Horizontal, LengthPercentage::percent(0)};
    if (*word == "right") return PC{PC::Horizontal, LengthPercentage::percent(100)};
    if (*word == "center") return PC{PC::Either, LengthPercentage::percent(50)};
    return std::nullopt;
  }
  auto l = fixed_length(value);
  if (!l) return std::nullopt;
  return PositionComponent{PositionComponent::Either, *l};
}

std::optional<CenterPosition> parse_center_position(std::span<const ComponentValue* const> values) {
  if (values.empty() || values.size() > 2) return std::nullopt;
  auto a = parse_position_component(*values[0]);
  if (!a) return std::nullopt;
  // A single vertical word sets y and centres x, so "top" gives 50% 0%; other single values set x
  // and centre y.
  if (values.size() == 1) {
    if (a->axis == PositionComponent::Vertical) {
      return CenterPosition{LengthPercentage::percent(50), a->value};
    }
    return CenterPosition{a->value, LengthPercentage::percent(50)};
  }
  auto b = parse_position_component(*values[1]);
  if (!b) return std::nullopt;
  // The order is x then y unless the words say otherwise: "top left" has a vertical word first and
  // "center left" a horizontal one second, so both are swapped.
  if (a->axis == PositionComponent::Vertical || b->axis == PositionComponent::Horizontal) {
    return CenterPosition{b->value, a->value};
  }
  return CenterPosition{a->value, b->value};
}

}  // namespace css
