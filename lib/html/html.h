// The HTML parser's entry points: whole documents, fragments in the context
// of an element, and the declarative shadow roots of parsed documents.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "dom/dom.h"

namespace html {

enum class Namespace : uint8_t { Html, Svg, MathMl };

// Parses decoded text into a new document and attaches its declarative
// shadow roots. Never fails. `scripting` says whether the document runs
// scripts: what a noscript element holds is then its text, not markup.
dom::Document parse_document(std::string_view text, bool scripting = false);

// Parses decoded text into a new document as the tree builder leaves it.
dom::Document parse_into_document(std::string_view text, bool scripting = false);

// Where a script's text starts in its document: the zero based line, and
// the column in characters.
struct TextStart {
  uint32_t line = 0;
  uint32_t column = 0;
};
using ScriptStarts = std::unordered_map<dom::NodeId, TextStart>;
// parse_document, noting where the text of each script element the parser
// inserted starts, and in the document's handler_origins where the start
// tag of each element it gave event handler attributes ends.
dom::Document parse_document(std::string_view text, ScriptStarts& starts, bool scripting = false);

// Parses markup as the children of an element named `context` in the
// namespace `ns`; the result's node 0 holds the fragment's nodes (its arena
// may hold more, which no walk from node 0 reaches). Never fails.
// `scripting` is the flag of the document the fragment goes into.
dom::Document parse_fragment(std::string_view context, std::string_view markup, Namespace ns = Namespace::Html,
                             bool scripting = false);

// Markup a script in the head writes while the page is parsed, parsed as
// the tree builder goes on from there: node 0 of `nodes` holds first the
// `in_head` nodes that stay in the head, then those the body takes when
// the markup led the parser on past the head (`goes_on`), which opens the
// body with `body_attrs`.
struct WrittenInHead {
  dom::Document nodes;
  size_t in_head = 0;
  bool goes_on = false;
  std::vector<dom::Attribute> body_attrs;
};
WrittenInHead parse_written_in_head(std::string_view markup, bool scripting);

// Walks a document in tree order (shadow roots not entered) yielding the
// template elements that ask to become declarative shadow roots.
class ShadowRootTemplates {
 public:
  struct Found {
    dom::NodeId node;
    bool closed;
  };
  ShadowRootTemplates(const dom::Document& doc, dom::NodeId root);
  std::optional<Found> next();

 private:
  const dom::Document* doc_;
  dom::NodeId root_;
  std::optional<dom::NodeId> next_;
};

}  // namespace html
