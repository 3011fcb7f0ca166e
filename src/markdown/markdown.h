// Page to Markdown: converts a document's main content into one Markdown text
// for "Save page as Markdown" and the headless driver.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dom/dom.h"
#include "net/url.h"

namespace markdown {

// One table row with exactly `columns` cells: "| a | b |  |".
std::string table_row(size_t columns, std::span<const std::string> cells);
// Moves the trimmed pending text into `output` as a paragraph followed by one
// empty line; empties `pending` either way.
void flush_paragraph(std::string& pending, std::string& output);
// Ends `output` with exactly one empty line (nothing when it is empty).
void ensure_blank_line(std::string& output);

struct MarkdownContext {
  const dom::Document& document;
  net::Url page_url;
  // Whether the node is rendered: it has a computed style whose display is
  // not none (every node when the page has no styles).
  std::function<bool(dom::NodeId)> styled;
  // The content root is the body: page furniture (nav, aside, header, footer)
  // is left out too.
  bool strict = false;
};

void write_children(const MarkdownContext& cx, dom::NodeId node, std::string& output, unsigned depth);
void write_block(const MarkdownContext& cx, dom::NodeId element, std::string& output, unsigned depth);
void write_inline(const MarkdownContext& cx, dom::NodeId node, std::string& buffer, unsigned depth);
std::string inline_text(const MarkdownContext& cx, dom::NodeId element, unsigned depth);
void write_list(const MarkdownContext& cx, dom::NodeId list, std::string& output, unsigned depth, unsigned level);
void write_wrapped(const MarkdownContext& cx, dom::NodeId element, std::string& buffer, unsigned depth,
                   std::string_view marker);
bool is_skipped(const MarkdownContext& cx, dom::NodeId node);
bool follows_list_item(const dom::Document& document, dom::NodeId node);
std::vector<dom::NodeId> table_rows(const dom::Document& document, dom::NodeId table);

// Text steps.
void append_run(std::string& buffer, std::string_view text);
std::string escape(std::string_view text);
std::string tidy(std::string_view text);
std::optional<std::string> link_url(const net::Url& page_url, std::string_view value);
std::optional<std::string> code_language(const dom::ElementData& element);
std::vector<std::string> quote_lines(std::string_view text);

struct PageMarkdown {
  net::Url page_url;
  std::string title;
  std::string markdown;
};

// The whole conversion of one page: front matter, a level-one heading and the
// content of the article (when the caller found one), else of the first
// rendered main element, else of the body. `today` is "YYYY-MM-DD".
PageMarkdown page_markdown(const dom::Document& document, const net::Url& page_url,
                           std::function<bool(dom::NodeId)> styled, std::optional<dom::NodeId> article,
                           std::string_view today);

// Today's date in UTC as "YYYY-MM-DD".
std::string today_utc();

}  // namespace markdown
