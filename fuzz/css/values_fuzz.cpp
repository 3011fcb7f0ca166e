// Fuzzes the property value parser: the first byte picks a property name, the rest is its value.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "css/values.h"

namespace {

// Feeds one property name and one arbitrary value to the property parser, then reads the
// declarations that come out. The first input byte indexes this table and the remaining bytes are
// split into component values, which the parser turns into declarations when it accepts them. Each
// declaration goes to use(), which evaluates lengths, transforms and easings. The index is a
// single byte, so an entry past the first 256 could not be reached, and inserting a name in the
// middle changes which property a saved input exercises.
constexpr std::string_view kNames[] = {
    "display", "position", "float", "clear", "visibility", "box-sizing", "opacity", "z-index",
    "order", "color", "overflow-x", "overflow-y", "overflow-inline", "overflow-block", "width",
    "height", "inline-size", "block-size", "min-width", "min-height", "min-inline-size",
    "min-block-size", "max-width", "max-height", "max-inline-size", "max-block-size",
    "text-align", "text-indent", "text-transform", "text-overflow", "letter-spacing",
    "word-spacing", "word-break", "overflow-wrap", "word-wrap", "line-height", "font-family",
    "font-size", "font-weight", "font-variation-settings", "font-optical-sizing", "font",
    "vertical-align", "list-style-type", "list-style-position", "cursor", "content",
    "counter-reset", "counter-increment", "counter-set", "table-layout", "border-collapse",
    "object-fit", "break-before", "break-after", "break-inside", "page-break-before",
    "page-break-after", "page-break-inside", "box-shadow", "clip-path", "-webkit-clip-path",
    "outline-offset", "container-type", "container-name", "transform-origin", "margin",
    "padding", "inset", "margin-top", "margin-right", "margin-bottom", "margin-left",
    "padding-top", "padding-right", "padding-bottom", "padding-left", "top", "right", "bottom",
    "left", "margin-block", "margin-inline", "padding-block", "padding-inline", "inset-block",
    "inset-inline", "inset-block-start", "inset-block-end", "inset-inline-start",
    "inset-inline-end", "border", "border-top", "border-right", "border-bottom", "border-left",
    "border-block", "border-inline", "margin-block-start", "margin-block-end",
    "margin-inline-start", "margin-inline-end", "padding-block-start", "padding-block-end",
    "padding-inline-start", "padding-inline-end", "border-block-start", "border-block-end",
    "border-inline-start", "border-inline-end", "border-block-start-width",
    "border-block-end-width", "border-inline-start-width", "border-inline-end-width",
    "border-block-start-style", "border-block-end-style", "border-inline-start-style",
    "border-inline-end-style", "border-block-start-color", "border-block-end-color",
    "border-inline-start-color", "border-inline-end-color", "border-width", "border-style",
    "border-color", "border-top-width", "border-right-width", "border-bottom-width",
    "border-left-width", "border-top-style", "border-right-style", "border-bottom-style",
    "border-left-style", "border-top-color", "border-right-color", "border-bottom-color",
    "border-left-color", "border-block-width", "border-block-style", "border-block-color",
    "border-inline-width", "border-inline-style", "border-inline-color", "border-radius",
    "border-top-left-radius", "border-top-right-radius", "border-bottom-right-radius",
    "border-bottom-left-radius", "border-start-start-radius", "border-start-end-radius",
    "border-end-start-radius", "border-end-end-radius", "border-spacing", "outline",
    "outline-width", "outline-style", "outline-color", "overflow", "flex", "flex-direction",
    "flex-wrap", "flex-flow", "flex-grow", "flex-shrink", "flex-basis", "-webkit-box-flex",
    "-webkit-box-orient", "-webkit-box-pack", "-webkit-box-align", "justify-content",
    "align-content", "align-items", "align-self", "justify-items", "justify-self",
    "place-content", "place-items", "place-self", "gap", "grid-gap", "row-gap", "grid-row-gap",
    "column-gap", "grid-column-gap", "grid-template", "grid-template-rows",
    "grid-template-columns", "grid-template-areas", "grid-auto-rows", "grid-auto-columns",
    "grid-auto-flow", "grid-area", "grid-row", "grid-column", "grid-row-start", "grid-row-end",
    "grid-column-start", "grid-column-end", "font-style", "font-stretch", "font-width",
    "text-decoration", "text-decoration-line", "text-decoration-color", "white-space",
    "text-wrap", "text-wrap-mode", "text-wrap-style", "list-style", "background",
    "background-color", "background-image", "background-position", "background-position-x",
    "background-position-y", "background-size", "background-repeat", "background-clip", "mask",
    "-webkit-mask", "mask-image", "-webkit-mask-image", "mask-position", "-webkit-mask-position",
    "-webkit-mask-position-x", "-webkit-mask-position-y", "mask-size", "-webkit-mask-size",
    "mask-repeat", "-webkit-mask-repeat", "fill", "stroke", "filter", "transform", "translate",
    "scale", "rotate", "aspect-ratio", "container", "transition", "transition-property",
    "transition-duration", "transition-delay", "transition-timing-function", "animation",
    "animation-name", "animation-duration", "animation-delay", "animation-timing-function",
    "animation-iteration-count", "animation-direction", "animation-fill-mode",
    "animation-play-state", "transition-behavior", "animation-range",
};

// Hands the URL text back unchanged as an owned string, so no base URL is needed and relative or
// malformed URLs go into the declarations as written.
std::string resolve(std::string_view url) { return std::string(url); }

// Touches what a consumer reads so that a malformed payload shows up here.
void use(const css::Declaration& d) {
  // The value is a variant and get_if gives null for an alternative it does not hold, so at most
  // one of these three blocks runs for a declaration. Other kinds of value only have their
  // property name looked up at the end.
  if (auto* l = std::get_if<css::Length>(&d.value)) {
    // A default context keeps the result dependent on the input's value alone.
    css::LengthContext ctx;
    (void)css::compute_length_percentage(*l, ctx);
    (void)css::resolve_length(*l, ctx, 100);
  }
  // Two null checks are needed: t is null when the variant holds another type, and *t is null when
  // it holds this type with an empty pointer. Only then may **t be read.
  if (auto* t = std::get_if<std::shared_ptr<const css::SpecifiedTransformList>>(&d.value); t && *t) {
    (void)css::compute_transform(**t, css::LengthContext{});
  }
  // The same two checks apply to the shared list: first that the variant holds it, then that it
  // points at something.
  if (auto* e = std::get_if<css::SharedList<css::Easing>>(&d.value); e && *e) {
    // One midpoint per entry is enough to read the payload; easing_fuzz.cpp covers the wider range
    // of inputs.
    for (const auto& easing : **e) (void)easing.evaluate(0.5);
  }
  (void)css::property_name(d.property_id());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One byte is enough to go on: it picks the name and leaves an empty value, which is worth
  // parsing too.
  if (size < 1) return 0;
  // The modulo keeps any byte inside the table. Byte 0 picks "display" and byte 8 picks "order",
  // the first entry of the second row.
  std::string_view name = kNames[data[0] % std::size(kNames)];
  // This is a view into the fuzzer's buffer, not a copy; the buffer stays valid until this
  // function returns.
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  css::ComponentValues values = css::parse_component_values(text);
  // A list rather than a single declaration, because a shorthand such as margin can set several
  // properties at once.
  std::vector<css::Declaration> out;
  // The declarations are read only when the parser reports success; after a failure, whatever out
  // holds is ignored.
  if (css::parse_property_value(name, values, resolve, out)) {
    for (const auto& d : out) use(d);
  }
  return 0;
}
