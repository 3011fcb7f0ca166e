// The filter property's functions: the colour functions' amounts, blur's
// radius and drop-shadow's colour and lengths.
#include "css/values_filter.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "css/values_reader.h"
#include "css/values_transform.h"

namespace css {

namespace {

// Searched both ways: kind_of goes from name to kind, filter_name from kind to name. A FilterKind
// without a row here could not be parsed and would have an empty name.
constexpr std::pair<std::string_view, FilterKind> kNames[] = {
    {"blur", FilterKind::Blur},         {"brightness", FilterKind::Brightness}, {"contrast", FilterKind::Contrast},
    {"drop-shadow", FilterKind::DropShadow}, {"grayscale", FilterKind::Grayscale}, {"hue-rotate", FilterKind::HueRotate},
    {"invert", FilterKind::Invert},     {"opacity", FilterKind::Opacity},       {"saturate", FilterKind::Saturate},
    {"sepia", FilterKind::Sepia},
};

}  // namespace

std::string_view filter_name(FilterKind kind) {
  for (const auto& [n, k] : kNames) {
    if (k == kind) return n;
  }
  return {};
}

namespace {

std::optional<FilterKind> kind_of(std::string_view name) {
  for (const auto& [n, k] : kNames) {
    if (eq_ignore_ascii_case(n, name)) return k;
  }
  return std::nullopt;
}

// A length that is not a percentage.
std::optional<Length> plain_length(const ComponentValue& v) {
  auto l = parse_length_percentage(v);
  if (!l || l->kind == Length::Percent) return std::nullopt;
  return l;
}

// drop-shadow(): a colour and two or three lengths in either order, the
// third (the blur radius) not below zero.
bool parse_drop_shadow(const ValueRefs& args, FilterFunction& f) {
  std::vector<Length> lengths;
  bool has_color = false, run_ended = false;
  for (auto* v : args) {
    if (auto l = plain_length(*v)) {
      // The lengths must stand together. In "2px red 3px" the colour closes the run after one
      // length, so 3px is refused; in "red 2px 3px" the list is still empty when the colour comes,
      // so the run stays open.
      if (run_ended || lengths.size() == 3) return false;
      lengths.push_back(*l);
      continue;
    }
    auto c = parse_color(*v);
    if (!c || has_color) return false;
    f.color = *c;
    has_color = true;
    if (!lengths.empty()) run_ended = true;
  }
  // The offsets are required, so a colour alone or with one length fails. Without a colour f keeps
  // its default, currentcolor.
  if (lengths.size() < 2) return false;
  f.dx = lengths[0];
  f.dy = lengths[1];
  if (lengths.size() == 3) {
    if (lengths[2].is_negative()) return false;
    f.radius = lengths[2];
  }
  return true;
}

std::optional<FilterFunction> parse_function(const Function& fn) {
  auto kind = kind_of(fn.name);
  if (!kind) return std::nullopt;
  FilterFunction f;
  f.kind = *kind;
  const ValueRefs args = non_whitespace(fn.args);
  if (f.kind == FilterKind::DropShadow) {
    if (!parse_drop_shadow(args, f)) return std::nullopt;
    return f;
  }
  // From here on a function takes one argument or none; blur() and hue-rotate() without one keep
  // the struct's zeros.
  if (args.size() > 1) return std::nullopt;
  switch (f.kind) {
    case FilterKind::Blur: {
      if (args.empty()) return f;
      auto l = plain_length(*args[0]);
      if (!l || l->is_negative()) return std::nullopt;
      f.radius = *l;
      return f;
    }
    case FilterKind::HueRotate: {
      if (args.empty()) return f;
      auto a = parse_angle(*args[0]);
      if (!a) return std::nullopt;
      f.amount = *a;
      return f;
    }
    default: {
      // The remaining functions default to 1, not 0: brightness() means the same as brightness(1).
      f.amount = 1;
      if (args.empty()) return f;
      auto n = number_or_percentage(*args[0]);
      if (!n || *n < 0) return std::nullopt;
      // Past 1 these four change nothing more: the value keeps 1.
      bool capped = f.kind == FilterKind::Grayscale || f.kind == FilterKind::Invert ||
                    f.kind == FilterKind::Opacity || f.kind == FilterKind::Sepia;
      // grayscale(150%) reads as 1.5 and is stored as 1, while brightness(150%) keeps 1.5.
      f.amount = capped ? std::min(*n, 1.0f) : *n;
      return f;
    }
  }
}

}  // namespace

std::optional<FilterList> parse_filter_list(std::span<const ComponentValue* const> values) {
  FilterList out;
  for (auto* v : values) {
    if (is_token(*v, TokenKind::Url)) continue;
    auto* fn = as_function(*v);
    if (!fn) return std::nullopt;
    if (eq_ignore_ascii_case(fn->name, "url")) continue;
    auto f = parse_function(*fn);
    if (!f) return std::nullopt;
    out.push_back(std::move(*f));
  }
  // A value made up only of url() references gives an empty list, which is valid; only an input
  // with no components at all gives nothing here. One bad function discards the whole list.
  if (out.empty() && values.empty()) return std::nullopt;
  return out;
}

}  // namespace css
