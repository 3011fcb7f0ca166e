/*
 * Finds the mixed-case spelling of an SVG name given in any ASCII case. Each table below is turned
 * into an index keyed by lower-cased spelling on the first lookup of its kind, and the name asked
 * for is folded the same way before the search. A name spelled in lower case throughout, such as
 * "rect", is not in the tables and gives nullopt. The views returned point at the tables' string
 * literals, so they stay valid however short-lived the argument was.
 */
#include "html/svg_names.h"

#include <string>
#include <unordered_map>

namespace html {

namespace {

// The entries need no order, since they are only read to fill a hash index. "glyphRef" stands in
// both tables because elements and attributes are looked up apart.
constexpr std::string_view kSvgElementNames[] = {
    "altGlyph", "altGlyphDef", "altGlyphItem", "animateColor", "animateMotion", "animateTransform",
    "clipPath", "feBlend", "feColorMatrix", "feComponentTransfer", "feComposite", "feConvolveMatrix",
    "feDiffuseLighting", "feDisplacementMap", "feDistantLight", "feDropShadow", "feFlood", "feFuncA",
    "feFuncB", "feFuncG", "feFuncR", "feGaussianBlur", "feImage", "feMerge", "feMergeNode",
    "feMorphology", "feOffset", "fePointLight", "feSpecularLighting", "feSpotLight", "feTile",
    "feTurbulence", "foreignObject", "glyphRef", "linearGradient", "radialGradient", "textPath",
};

constexpr std::string_view kSvgAttributeNames[] = {
    "attributeName", "attributeType", "baseFrequency", "baseProfile", "calcMode", "clipPathUnits",
    "diffuseConstant", "edgeMode", "filterUnits", "glyphRef", "gradientTransform", "gradientUnits",
    "kernelMatrix", "kernelUnitLength", "keyPoints", "keySplines", "keyTimes", "lengthAdjust",
    "limitingConeAngle", "markerHeight", "markerUnits", "markerWidth", "maskContentUnits", "maskUnits",
    "numOctaves", "pathLength", "patternContentUnits", "patternTransform", "patternUnits", "pointsAtX",
    "pointsAtY", "pointsAtZ", "preserveAlpha", "preserveAspectRatio", "primitiveUnits", "refX", "refY",
    "repeatCount", "repeatDur", "requiredExtensions", "requiredFeatures", "specularConstant",
    "specularExponent", "spreadMethod", "startOffset", "stdDeviation", "stitchTiles", "surfaceScale",
    "systemLanguage", "tableValues", "targetX", "targetY", "textLength", "viewBox", "viewTarget",
    "xChannelSelector", "yChannelSelector", "zoomAndPan",
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The table's names by their ASCII lower case, so that a lookup costs one
// hash of the name, not a comparison with every entry.
template <size_t N>
std::unordered_map<std::string, std::string_view> by_lower_case(const std::string_view (&table)[N]) {
  // The keys own their text, as the folded spelling exists nowhere else; the values only view the
  // table.
  std::unordered_map<std::string, std::string_view> out;
  for (std::string_view entry : table) {
    std::string key(entry);
    for (char& c : key) c = lower(c);
    out.emplace(std::move(key), entry);
  }
  return out;
}

std::optional<std::string_view> find(const std::unordered_map<std::string, std::string_view>& index,
                                     std::string_view name) {
  // The map is keyed by std::string, so the folded copy serves as the key as well.
  std::string key(name);
  for (char& c : key) c = lower(c);
  auto it = index.find(key);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<std::string_view> svg_element_name(std::string_view name) {
  // Built on the first call, which the language makes thread-safe for a local static, and only
  // read after that.
  static const auto index = by_lower_case(kSvgElementNames);
  return find(index, name);
}

std::optional<std::string_view> svg_attribute_name(std::string_view name) {
  static const auto index = by_lower_case(kSvgAttributeNames);
  return find(index, name);
}

}  // namespace html
