// Reader mode's engine: finds the element holding a page's article and writes
// it as a small, sanitised HTML fragment with a title, site and word count.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dom/dom.h"
#include "net/url.h"

namespace reader {

struct ReaderArticle {
  std::string title;
  std::string site;  // the host without leading "www."
  std::string url;   // the page URL, serialised
  std::string html;  // the sanitised article fragment
  uint64_t words = 0;
};

// The article of the page, or none when no candidate exists or the candidate
// keeps fewer than 700 characters of paragraph text.
std::optional<ReaderArticle> extract_article(const dom::Document& document, const net::Url& page_url);

// Every element the candidate search credits, with its accumulated score
// (before the final adjustment), in node order.
std::vector<std::pair<dom::NodeId, float>> candidate_scores(const dom::Document& document);

// The element below body with the best score, or none when the page has no
// body or no paragraph long enough to score.
std::optional<dom::NodeId> score_candidates(const dom::Document& document);
// The same search under the name the browser and the Markdown export call.
inline std::optional<dom::NodeId> find_article(const dom::Document& document) { return score_candidates(document); }

// Appends the sanitised HTML of the children of `node` and adds to `counter`
// the characters of the paragraphs it keeps. Callers start with depth 0.
void article_html(const dom::Document& document, dom::NodeId node, const net::Url& page_url, std::string& output,
                  uint64_t& counter, uint64_t depth);

// Whether the node is an element that never counts as content.
bool is_skipped(const dom::Document& document, dom::NodeId node);
// A scored element's accumulated score adjusted by its class, id, name and
// link density.
float final_score(const dom::Document& document, dom::NodeId node, float score);
// The share of the element's text that lies inside links, 0 to 1.
float link_density(const dom::Document& document, dom::NodeId node);
// "class id" of an element (each empty when absent); "" for other nodes.
std::string class_and_id(const dom::Document& document, dom::NodeId node);
// Whether any of `words` occurs in the ASCII-lower-cased text.
bool contains_any(std::string_view text, std::span<const std::string_view> words);
// The trimmed reference resolved against the page URL, serialised, when the
// result is an http or https URL.
std::optional<std::string> resolve_http_url(const net::Url& page_url, std::string_view reference);

}  // namespace reader
