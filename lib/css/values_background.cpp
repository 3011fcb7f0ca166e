// Handlers of the background, mask, paint, filter, transform and container properties.
#include <cmath>
#include <optional>

#include "css/values_dispatch.h"
#include "css/values_keywords.h"
#include "css/values_reader.h"
#include "css/serialize.h"

namespace css {
namespace {

std::vector<ValueRefs> comma_layers(const Input& in) { return split_list_items(in.raw); }

const ColorValue kTransparent{ColorValue::Literal, Color{0, 0, 0, 0}};

void push_layer(Input& in, const BackgroundLayer& layer, uint8_t first_kind) {
  in.push(first_kind, 0, layer.image.value_or(ImageValue{}));
  in.push(uint8_t(first_kind + 1), 0,
          layer.size.value_or(BackgroundSize{BackgroundSize::Keyword, 0, {}, {}}));
  in.push(uint8_t(first_kind + 2), 0, layer.repeat.value_or(uint8_t(0)));
  Position p = layer.position.value_or(Position{Length::percent(0), Length::percent(0)});
  in.push(uint8_t(first_kind + 3), 0, p.x);
  in.push(uint8_t(first_kind + 4), 0, p.y);
}

bool parse_background(Input& in) {
  auto layers_values = comma_layers(in);
  std::vector<BackgroundLayer> layers;
  for (size_t i = 0; i < layers_values.size(); ++i) {
    if (layers_values[i].empty()) return false;
    auto layer = parse_background_layer(layers_values[i], in.resolver);
    if (!layer) return false;
    if (layer->color && i + 1 != layers_values.size()) return false;
    layers.push_back(std::move(*layer));
  }
  in.push(52, 0, layers.back().color.value_or(kTransparent));
  const BackgroundLayer* chosen = &layers.front();
  for (const auto& l : layers) {
    if (l.image && l.image->tag != ImageValue::None) {
      chosen = &l;
      break;
    }
  }
  push_layer(in, *chosen, 53);
  // The shorthand sets background-clip too, border-box where a layer names
  // no box, in the byte background-clip keeps.
  bool text = false;
  for (const auto& l : layers) text |= l.clip == 1;
  uint8_t first = layers.front().clip.value_or(0), last = layers.back().clip.value_or(0);
  in.push(109, 0, uint8_t(text ? 1 : last | first << 2));
  return true;
}

bool parse_mask(Input& in) {
  auto layers = comma_layers(in);
  auto stripped = strip_mask_keywords(layers[0]);
  auto layer = parse_background_layer(stripped, in.resolver);
  if (!layer || layer->color) return false;
  push_layer(in, *layer, 99);
  return true;
}

bool parse_image_longhand(Input& in, uint8_t kind, bool all_layers) {
  auto layers = comma_layers(in);
  std::optional<ImageValue> first;
  for (const auto& layer : layers) {
    if (layer.size() != 1) return false;
    ImageValue img = parse_image(*layer[0], in.resolver);
    if (img.tag == ImageValue::Invalid) return false;
    if (!first) first = std::move(img);
    if (!all_layers) break;
  }
  return in.push(kind, 0, std::move(*first));
}

bool parse_position_axis(Input& in, uint8_t kind, bool horizontal) {
  auto layers = comma_layers(in);
  if (layers[0].size() != 1) return false;
  const ComponentValue& v = *layers[0][0];
  if (auto word = ident_lowercase(v)) {
    if (*word == "center") return in.push(kind, 0, Length::percent(50));
    if (horizontal && (*word == "left" || *word == "right")) {
      return in.push(kind, 0, Length::percent(*word == "left" ? 0.0f : 100.0f));
    }
    if (!horizontal && (*word == "top" || *word == "bottom")) {
      return in.push(kind, 0, Length::percent(*word == "top" ? 0.0f : 100.0f));
    }
    return false;
  }
  auto l = parse_length_percentage(v);
  return l && in.push(kind, 0, *l);
}

bool parse_layer_position(Input& in, uint8_t kind_x, bool want_x, bool want_y) {
  auto layers = comma_layers(in);
  auto p = parse_position(layers[0]);
  if (!p) return false;
  if (want_x) in.push(kind_x, 0, p->x);
  if (want_y) in.push(uint8_t(kind_x + 1), 0, p->y);
  return true;
}

bool parse_layer_size(Input& in, uint8_t kind) {
  BackgroundSize s = parse_background_size(comma_layers(in)[0]);
  return s.kind != BackgroundSize::Invalid && in.push(kind, 0, s);
}

bool parse_layer_repeat(Input& in, uint8_t kind) {
  uint8_t r = parse_background_repeat(comma_layers(in)[0]);
  return r != 255 && in.push(kind, 0, r);
}

// The text keyword in any layer clips the whole background to the text.
// Otherwise two boxes are kept: the last layer's, the one the background
// colour paints in, in the low two bits, and the first layer's, the one the
// background picture (the first layer's image) paints in, in the next two.
bool parse_background_clip(Input& in) {
  bool text = false;
  std::optional<uint8_t> first;
  uint8_t last = 0;
  for (auto* v : in.values) {
    if (is_token(*v, TokenKind::Comma)) continue;
    auto word = ident_lowercase(*v);
    if (!word) return false;
    if (*word == "border-box") last = 0;
    else if (*word == "text") text = true;
    else if (*word == "padding-box") last = 2;
    else if (*word == "content-box") last = 3;
    else return false;
    if (!first) first = last;
  }
  return in.push(109, 0, uint8_t(text ? 1 : last | first.value_or(0) << 2));
}

// A number, length or percentage that is not negative.
bool is_stroke_length(const ComponentValue& v) {
  const Token* t = as_token(v);
  if (!t || !(t->is(TokenKind::Number) || t->is(TokenKind::Percentage) || t->is(TokenKind::Dimension))) return false;
  if (t->is(TokenKind::Dimension) && !length_from_dimension(t->value, t->text)) return false;
  return t->value >= 0;
}

// stroke-width (sub 2: one length) and stroke-dasharray (sub 3: none, or
// lengths apart by commas or white space) are kept as their CSS text, which
// inline SVG drawing reads as SVG would.
bool parse_stroke_text(Input& in, uint8_t sub) {
  if (sub == 3 && in.keyword == "none") return in.push(111, sub, std::make_shared<const std::string>("none"));
  size_t lengths = 0;
  for (const ComponentValue* v : in.values) {
    if (sub == 3 && v->is_token(TokenKind::Comma)) continue;
    if (!is_stroke_length(*v)) return false;
    ++lengths;
  }
  if (lengths == 0 || (sub == 2 && lengths != 1)) return false;
  std::string text;
  serialize_component_values(in.raw, text);
  return in.push(111, sub, std::make_shared<const std::string>(std::move(text)));
}

bool parse_paint(Input& in, uint8_t sub) {
  const ComponentValue& first = *in.values[0];
  // url(#id) as a url token, or url("#id") written as a function around a string.
  std::optional<std::string> url;
  if (is_token(first, TokenKind::Url)) {
    url = as_token(first)->text;
  } else if (is_function(first, "url")) {
    auto args = non_whitespace(function_args(first));
    if (args.size() != 1 || !is_token(*args[0], TokenKind::String)) return false;
    url = as_token(*args[0])->text;
  }
  if (url) {
    // Kept as CSS text: escaped so that it reads back as the same URL.
    std::string text = "url(";
    serialize_url(*url, text);
    text += ") ";
    bool any = false;
    for (size_t i = 1; i < in.values.size(); ++i) {
      if (auto word = ident_lowercase(*in.values[i])) {
        text += (any ? " " : "") + *word;
        any = true;
      }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return in.push(111, sub,
                   Paint{Paint::Url, {}, std::make_shared<const std::string>(std::move(text))});
  }
  if (!in.single) return false;
  if (in.keyword == "none") return in.push(111, sub, Paint{});
  auto c = parse_color(*in.single);
  if (!c) return false;
  if (c->kind == ColorValue::CurrentColor) return in.push(111, sub, Paint{Paint::CurrentColor, {}, {}});
  return in.push(111, sub, Paint{Paint::Color, c->color, {}});
}

bool parse_filter(Input& in) {
  if (in.keyword == "none") return in.push(110, 0, std::shared_ptr<const FilterList>());
  auto list = parse_filter_list(in.values);
  return list && in.push(110, 0, std::make_shared<const FilterList>(std::move(*list)));
}

bool parse_transform_property(Input& in) {
  if (in.keyword == "none") {
    return in.push(104, 0, std::shared_ptr<const SpecifiedTransformList>());
  }
  auto list = parse_transform(in.values);
  return list && in.push(104, 0, std::make_shared<const SpecifiedTransformList>(std::move(*list)));
}

bool parse_translate(Input& in) {
  if (in.keyword == "none") return in.push(105, 0, Translate{});
  size_t n = in.values.size();
  if (n > 3) return false;
  std::vector<Length> list;
  for (auto* v : in.values) {
    auto l = parse_length_percentage(*v);
    if (!l) return false;
    list.push_back(*l);
  }
  return in.push(105, 0, Translate{false, list[0], n >= 2 ? list[1] : Length::px(0)});
}

bool parse_scale(Input& in) {
  if (in.keyword == "none") return in.push(106, 0, Scale{});
  size_t n = in.values.size();
  if (n > 3) return false;
  std::vector<float> list;
  for (auto* v : in.values) {
    auto x = number_or_percentage(*v);
    if (!x) return false;
    list.push_back(*x);
  }
  return in.push(106, 0, Scale{1, list[0], n >= 2 ? list[1] : list[0]});
}

std::optional<Rotate> parse_rotate(ValueSpan values) {
  std::optional<float> angle;
  std::vector<float> axis_numbers;
  std::optional<int> axis_keyword;
  for (auto* v : values) {
    auto* t = as_token(*v);
    bool zero_number = t && t->kind == TokenKind::Number && t->value == 0;
    if (auto a = parse_angle(*v); a && !(zero_number && axis_numbers.size() < 3)) {
      if (angle) return std::nullopt;
      angle = a;
      continue;
    }
    if (auto n = number_value(*v)) {
      axis_numbers.push_back(*n);
      continue;
    }
    auto word = ident_lowercase(*v);
    if (word && (*word == "x" || *word == "y" || *word == "z")) {
      if (axis_keyword || !axis_numbers.empty()) return std::nullopt;
      axis_keyword = (*word)[0] - 'x';
      continue;
    }
    return std::nullopt;
  }
  if (!angle && !axis_keyword && axis_numbers.size() == 1) {
    if (axis_numbers[0] != 0) return std::nullopt;
    return Rotate{1, 0};
  }
  if (!angle) return std::nullopt;
  float x = 0, y = 0, z = 1;
  if (axis_keyword) {
    if (!axis_numbers.empty()) return std::nullopt;
    x = *axis_keyword == 0, y = *axis_keyword == 1, z = *axis_keyword == 2;
  } else if (axis_numbers.size() == 3) {
    x = axis_numbers[0], y = axis_numbers[1], z = axis_numbers[2];
  } else if (!axis_numbers.empty()) {
    return std::nullopt;
  }
  if (x != 0 || y != 0 || z == 0) return Rotate{0, 0};
  return Rotate{1, z < 0 ? -*angle : *angle};
}

bool parse_aspect_ratio(Input& in) {
  ValueRefs parts;
  for (auto* v : in.values) {
    if (!is_ident(*v, "auto")) parts.push_back(v);
  }
  float ratio = 0, numerator = 0, denominator = 1;
  if (parts.empty()) {
    if (in.values.size() != 1) return false;
    return in.push(23, 0, AspectRatio{});
  }
  // At most one auto, before or after the ratio.
  if (in.values.size() > parts.size() + 1) return false;
  if (parts.size() == 1) {
    auto n = number_value(*parts[0]);
    if (!n || !(*n >= 0)) return false;
    ratio = numerator = *n;
  } else if (parts.size() == 3) {
    auto a = number_value(*parts[0]);
    auto b = number_value(*parts[2]);
    if (!is_delim(*parts[1], '/') || !a || !b || *a < 0 || *b < 0) return false;
    numerator = *a, denominator = *b;
    ratio = *b == 0 ? 0 : *a / *b;
  } else {
    return false;
  }
  bool has = std::isfinite(ratio) && ratio > 0;
  bool has_auto = in.values.size() > parts.size();
  return in.push(23, 0, AspectRatio{has, has ? ratio : 0, has_auto, true, numerator, denominator});
}

bool parse_container(Input& in) {
  uint8_t type = 0;
  ValueRefs names = in.values;
  if (auto at = find_slash(in.values)) {
    type = parse_container_type(ValueSpan(in.values).subspan(*at + 1));
    if (type == 255) return false;
    names.resize(*at);
  }
  auto list = parse_container_name(names);
  if (!list) return false;
  in.push(69, 0, *list);
  return in.push(68, 0, type);
}

// One value of border-image-slice (152 + 1), -width or -outset: a
// non-negative number first, then what the property takes besides.
std::optional<Length> border_image_value(const ComponentValue& v, uint8_t kind) {
  if (is_number(v)) {
    auto n = number_value(v);
    if (!n || *n < 0) return std::nullopt;
    return Length{Length::Number, *n, nullptr};
  }
  if (kind == 154 && is_ident(v, "auto")) return Length::auto_();
  auto l = parse_non_negative_length_percentage(v);
  if (!l || l->kind == Length::Auto) return std::nullopt;
  if (kind == 153 && l->kind != Length::Percent) return std::nullopt;
  if (kind == 155 && l->kind == Length::Percent) return std::nullopt;
  return l;
}

// One to four values over top, right, bottom and left; the slice may have
// fill before or after them.
std::optional<BorderImageQuad> border_image_quad(ValueRefs values, uint8_t kind) {
  BorderImageQuad q;
  std::vector<Length> given;
  for (size_t i = 0; i < values.size(); ++i) {
    if (kind == 153 && is_ident(*values[i], "fill") && !q.fill && (i == 0 || i + 1 == values.size())) {
      q.fill = true;
      continue;
    }
    auto l = border_image_value(*values[i], kind);
    if (!l || given.size() == 4) return std::nullopt;
    given.push_back(*l);
  }
  if (given.empty()) return std::nullopt;
  q.sides[0] = given[0];
  q.sides[1] = given.size() > 1 ? given[1] : given[0];
  q.sides[2] = given.size() > 2 ? given[2] : given[0];
  q.sides[3] = given.size() > 3 ? given[3] : q.sides[1];
  return q;
}

bool push_border_image_quad(Input& in, uint8_t kind) {
  auto q = border_image_quad(in.values, kind);
  return q && in.push(kind, 0, *q);
}

// stretch, repeat, round or space, for both axes or horizontal then vertical.
uint8_t border_image_repeat(ValueRefs values) {
  static constexpr KeywordCode kRepeats[] = {{"stretch", 0}, {"repeat", 1}, {"round", 2}, {"space", 3}};
  if (values.empty() || values.size() > 2) return 255;
  uint8_t codes[2];
  for (size_t i = 0; i < values.size(); ++i) {
    auto word = ident_lowercase(*values[i]);
    codes[i] = word ? lookup_keyword(kRepeats, *word) : 255;
    if (codes[i] == 255) return 255;
  }
  if (values.size() == 1) codes[1] = codes[0];
  return uint8_t(codes[0] | codes[1] << 2);
}

// border-image: a source, a slice with a width and an outset after slashes,
// and a repeat, in any order; those left out take their initial values.
bool parse_border_image(Input& in) {
  std::optional<ImageValue> source;
  std::optional<BorderImageQuad> slice, width, outset;
  uint8_t repeat = 255;
  ValueRefs& v = in.values;
  for (size_t i = 0; i < v.size();) {
    if (!source && (is_ident(*v[i], "none") || parse_image(*v[i], in.resolver).tag != ImageValue::Invalid)) {
      source = is_ident(*v[i], "none") ? ImageValue{} : parse_image(*v[i], in.resolver);
      ++i;
      continue;
    }
    if (repeat == 255 && ident_lowercase(*v[i]) && border_image_repeat(ValueRefs{v[i]}) != 255) {
      size_t n = i + 1 < v.size() && border_image_repeat(ValueRefs{v[i], v[i + 1]}) != 255 ? 2 : 1;
      repeat = border_image_repeat(ValueRefs(v.begin() + std::ptrdiff_t(i), v.begin() + std::ptrdiff_t(i + n)));
      i += n;
      continue;
    }
    if (slice) return false;
    // The slice, then "/ width", then "/ outset" (the width may be left out).
    size_t end = i;
    while (end < v.size() && !is_delim(*v[end], '/') &&
           (is_ident(*v[end], "fill") || border_image_value(*v[end], 153))) {
      ++end;
    }
    slice = border_image_quad(ValueRefs(v.begin() + std::ptrdiff_t(i), v.begin() + std::ptrdiff_t(end)), 153);
    if (!slice) return false;
    i = end;
    for (uint8_t kind : {uint8_t(154), uint8_t(155)}) {
      if (i >= v.size() || !is_delim(*v[i], '/')) break;
      size_t from = ++i;
      while (i < v.size() && !is_delim(*v[i], '/') && border_image_value(*v[i], kind)) ++i;
      if (from == i) {
        if (kind == 155 || i >= v.size() || !is_delim(*v[i], '/')) return false;
        continue;  // "slice // outset"
      }
      auto q = border_image_quad(ValueRefs(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(i)), kind);
      if (!q) return false;
      (kind == 154 ? width : outset) = q;
    }
  }
  auto quad = [](float n, Length::Kind kind) {
    BorderImageQuad q;
    q.sides.fill(Length{kind, n, nullptr});
    return q;
  };
  in.push(152, 0, source.value_or(ImageValue{}));
  in.push(153, 0, slice.value_or(quad(100, Length::Percent)));
  in.push(154, 0, width.value_or(quad(1, Length::Number)));
  in.push(155, 0, outset.value_or(quad(0, Length::Number)));
  return in.push(156, 0, uint8_t(repeat == 255 ? 0 : repeat));
}

}  // namespace

void add_background_handlers(HandlerTable& t) {
  t["border-image"] = parse_border_image;
  t["border-image-source"] = [](Input& in) {
    if (in.keyword == "none") return in.push(152, 0, ImageValue{});
    if (!in.single) return false;
    ImageValue img = parse_image(*in.single, in.resolver);
    return img.tag != ImageValue::Invalid && in.push(152, 0, std::move(img));
  };
  t["border-image-slice"] = [](Input& in) { return push_border_image_quad(in, 153); };
  t["border-image-width"] = [](Input& in) { return push_border_image_quad(in, 154); };
  t["border-image-outset"] = [](Input& in) { return push_border_image_quad(in, 155); };
  t["border-image-repeat"] = [](Input& in) { return push_code(in, 156, border_image_repeat(in.values)); };
  t["background"] = parse_background;
  t["background-color"] = [](Input& in) {
    if (!in.single) return false;
    auto c = parse_color(*in.single);
    return c && in.push(52, 0, *c);
  };
  t["background-image"] = [](Input& in) { return parse_image_longhand(in, 53, true); };
  t["background-size"] = [](Input& in) { return parse_layer_size(in, 54); };
  t["background-repeat"] = [](Input& in) { return parse_layer_repeat(in, 55); };
  t["background-position"] = [](Input& in) { return parse_layer_position(in, 56, true, true); };
  t["background-position-x"] = [](Input& in) { return parse_position_axis(in, 56, true); };
  t["background-position-y"] = [](Input& in) { return parse_position_axis(in, 57, false); };
  t["background-clip"] = parse_background_clip;
  t["mask"] = t["-webkit-mask"] = parse_mask;
  t["mask-image"] = t["-webkit-mask-image"] = [](Input& in) {
    return parse_image_longhand(in, 99, false);
  };
  t["mask-size"] = t["-webkit-mask-size"] = [](Input& in) { return parse_layer_size(in, 100); };
  t["mask-repeat"] = t["-webkit-mask-repeat"] = [](Input& in) {
    return parse_layer_repeat(in, 101);
  };
  t["mask-position"] = t["-webkit-mask-position"] = [](Input& in) {
    return parse_layer_position(in, 102, true, true);
  };
  t["-webkit-mask-position-x"] = [](Input& in) { return parse_layer_position(in, 102, true, false); };
  t["-webkit-mask-position-y"] = [](Input& in) { return parse_layer_position(in, 102, false, true); };
  t["fill"] = [](Input& in) { return parse_paint(in, 0); };
  t["stroke"] = [](Input& in) { return parse_paint(in, 1); };
  t["stroke-width"] = [](Input& in) { return parse_stroke_text(in, 2); };
  t["stroke-dasharray"] = [](Input& in) { return parse_stroke_text(in, 3); };
  t["filter"] = parse_filter;
  t["transform"] = parse_transform_property;
  t["translate"] = parse_translate;
  t["scale"] = parse_scale;
  t["rotate"] = [](Input& in) {
    if (in.keyword == "none") return in.push(107, 0, Rotate{});
    auto r = parse_rotate(in.values);
    return r && in.push(107, 0, *r);
  };
  t["aspect-ratio"] = parse_aspect_ratio;
  t["container"] = parse_container;
}

}  // namespace css
