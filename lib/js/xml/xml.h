// The XML parser behind the parseXml native: builds a detached "#document"
// element in a page's document, or a "parsererror" document for bad XML.
#pragma once

#include <optional>
#include <string_view>

#include "dom/dom.h"

namespace xml {

// Parses `text` into a new detached element named "#document" (carrying the
// single attribute xml="") inside `doc` and returns its id. Malformed input
// gives a "#document" holding one "parsererror" element whose text names
// the first error with its line and column. Never fails otherwise. A
// prefix no declaration in the text binds is an error unless
// `check_prefixes` is false (markup for a place whose declarations bind it).
dom::NodeId parse_xml(dom::Document& doc, std::string_view text, bool check_prefixes = true);

// The first element child of `top`, a "#document" parse_xml made: the
// document's root element, or its "parsererror" one.
std::optional<dom::NodeId> root_element(const dom::Document& doc, dom::NodeId top);

// The namespace URL on every "parsererror" element.
inline constexpr std::string_view kParserErrorNamespace = "http://larkspan.invalid/xml/parsererror";

}  // namespace xml
