// The filter property's function list, as written and as computed.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "css/color.h"
#include "css/component_value.h"
#include "css/values_length.h"

namespace css {

// The filter functions, in the order their names sort.
enum class FilterKind : uint8_t {
  Blur, Brightness, Contrast, DropShadow, Grayscale, HueRotate, Invert, Opacity, Saturate, Sepia
};

// One function as written: the amount (a number, percentages divided by
// 100, degrees for hue-rotate) or, for blur and drop-shadow, lengths.
struct FilterFunction {
  FilterKind kind = FilterKind::Blur;
  float amount = 0;
  Length radius = Length::px(0);      // blur, drop-shadow
  Length dx = Length::px(0), dy = Length::px(0);  // drop-shadow
  ColorValue color{ColorValue::CurrentColor, {}, {}};  // drop-shadow
};
using FilterList = std::vector<FilterFunction>;

// One function computed: lengths in px, the shadow's colour resolved.
struct ComputedFilter {
  FilterKind kind = FilterKind::Blur;
  float amount = 0;
  float radius = 0, dx = 0, dy = 0;
  Color color{};
  bool operator==(const ComputedFilter&) const = default;
};
using ComputedFilters = std::shared_ptr<const std::vector<ComputedFilter>>;

// The function's name as CSS writes it ("hue-rotate").
std::string_view filter_name(FilterKind kind);

// The functions of a filter value (the caller handles none); url()
// references are skipped. Nothing when invalid.
std::optional<FilterList> parse_filter_list(std::span<const ComponentValue* const> values);

}  // namespace css
