// What the browser itself brings to the cascade: the built-in user-agent and
// quirks style sheets, and the presentational hints of legacy HTML attributes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "css/parser.h"

namespace dom {
class Document;
struct ElementData;
using NodeId = uint32_t;
}  // namespace dom

namespace css {

// The shared built-in sheets, made once per process on first use. The
// program carries them already parsed from the texts below, by a build step.
std::shared_ptr<const Stylesheet> ua_stylesheet();
std::shared_ptr<const Stylesheet> quirks_stylesheet();
// The margins of the default sheet that a quirks-mode body or table cell
// drops at its content edges, applied after it in quirks mode.
std::shared_ptr<const Stylesheet> quirky_margin_stylesheet();
// The texts the built-in sheets are written in.
std::string_view ua_sheet_text();
std::string_view quirks_sheet_text();
std::string_view quirky_margin_sheet_text();
// Records the quirky margin sheet once it is made, so that the cascade can
// tell its declarations (by where they lie) from every other sheet's.
void note_quirky_margin_sheet(const Stylesheet& sheet);
// Whether the declaration is one of the quirky margin sheet's.
bool is_quirky_margin(const Declaration& declaration);

// Whether elements of this (HTML) name are replaced content: the built-in
// sheet leaves them inline, and inline they are still one atomic box.
bool is_replaced_element(std::string_view name);

// "name: value; ..." as a style attribute holds it.
DeclarationList parse_declaration_block(std::string_view text, const UrlResolver& resolver);

// The declarations the element's legacy presentation attributes stand for;
// URLs (the background attributes) go through the resolver like a style attribute's.
DeclarationList presentational_hints(const dom::Document& document, dom::NodeId node, const UrlResolver& resolver);
// The same hints as the declaration-block text they parse from ("" for none):
// elements with equal texts get equal declarations, so a caller can parse each text once.
// The text reads nothing but the names and attributes of the element and of its
// nearest four ancestors (the style walk relies on that for look-alike elements),
// except for an auto-directional element, whose direction comes from its text.
std::string presentational_hint_text(const dom::Document& document, dom::NodeId node);
// Whether the element takes its direction from its text: dir=auto, or a bdi
// element without a dir of ltr, rtl or auto.
bool auto_directional(const dom::ElementData& element);

std::optional<Color> parse_legacy_color(std::string_view value);
std::optional<int64_t> parse_hint_integer(std::string_view value);
std::optional<std::string> parse_hint_dimension(std::string_view value, bool zero_allowed);
// The text as a double-quoted CSS string that cannot end early or add declarations.
std::string quote_css_string(std::string_view text);

}  // namespace css
