#include "reader/reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <unordered_map>
#include <vector>

#include "base/utf.h"
#include "page/pages.h"

namespace reader {

namespace {

using dom::Document;
using dom::NodeId;

// Words of class and id values that mark content, page furniture, and
// content despite a furniture word.
constexpr std::array<std::string_view, 10> kPositive = {"article", "body", "content", "entry", "main",
                                                        "page", "post", "text", "blog", "story"};
constexpr std::array<std::string_view, 29> kNegative = {
    "comment", "sidebar", "footer", "footnote-back", "nav", "menu", "share", "social", "related", "promo",
    "advert", "sponsor", "cookie", "banner", "subscribe", "newsletter", "popup", "modal", "breadcrumb",
    "pagination", "toolbar", "skip-link", "references", "reflist", "navbox", "catlinks", "editsection",
    "infobox", "noprint"};
constexpr std::array<std::string_view, 5> kExempt = {"article", "content", "main-text", "post-body", "entry"};

// Elements that never hold article content.
constexpr std::array<std::string_view, 22> kSkippedNames = {
    "nav", "svg", "form", "menu", "style", "input", "aside", "video", "audio", "embed", "script",
    "iframe", "button", "select", "footer", "header", "canvas", "object", "dialog", "noscript",
    "template", "textarea"};

// Tags copied through without attributes.
constexpr std::array<std::string_view, 30> kKeptTags = {
    "b", "i", "q", "s", "u", "em", "strong", "small", "mark", "code", "pre", "sub", "sup", "h2", "h3",
    "h4", "h5", "h6", "li", "dl", "dt", "dd", "thead", "tbody", "tr", "td", "th", "figure", "figcaption",
    "blockquote"};

// Title separators, all searched; the earliest match wins.
constexpr std::array<std::string_view, 4> kTitleSeparators = {" | ", " - ", " \u2014 ", " \u00b7 "};

// Paragraph text shorter than this (in characters) is no article.
constexpr uint64_t kMinArticleChars = 700;
// Nesting below the article root that is still written.
constexpr uint64_t kMaxDepth = 60;

template <size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Characters as Unicode scalar values, not bytes: document text is valid
// UTF-8, so every byte that is not a continuation byte starts one.
uint64_t char_count(std::string_view text) {
  return static_cast<uint64_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

// The characters of the node's text (`Document::text_content`), counted
// without building it.
uint64_t text_chars(const Document& document, NodeId node) {
  uint64_t n = 0;
  if (const dom::TextData* t = document.node(node).data.text()) n = char_count(t->text);
  for (auto at = document.node(node).first_child; at; at = document.next_in_tree_order(*at, node))
    if (const dom::TextData* t = document.node(*at).data.text()) n += char_count(t->text);
  return n;
}

// Length in bytes of the white-space character at `pos`, or 0.
size_t white_space_at(std::string_view text, size_t pos) {
  size_t next = pos;
  return base::is_unicode_white_space(base::next_utf8(text, next)) ? next - pos : 0;
}

std::string_view trim(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t w = white_space_at(text, start);
    if (w == 0) break;
    start += w;
  }
  // Scan forward so multi-byte white space at the end is recognised whole.
  size_t end = start;
  for (size_t pos = start; pos < text.size();) {
    size_t w = white_space_at(text, pos);
    if (w != 0) {
      pos += w;
      continue;
    }
    base::next_utf8(text, pos);
    end = pos;
  }
  return text.substr(start, end - start);
}

// The white-space-separated words of the text.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0, start = std::string_view::npos;
  while (pos < text.size()) {
    size_t w = white_space_at(text, pos);
    if (w != 0) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
      pos += w;
      continue;
    }
    if (start == std::string_view::npos) start = pos;
    base::next_utf8(text, pos);
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  for (std::string_view word : words_of(text)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view element_name(const Document& document, NodeId node) {
  const dom::ElementData* e = document.element(node);
  return e ? std::string_view(e->name) : std::string_view();
}

// The node after `node` in pre-order below `root`, passing over its subtree.
std::optional<NodeId> next_past_subtree(const Document& document, NodeId node, NodeId root) {
  for (NodeId at = node; at != root;) {
    const dom::Node& n = document.node(at);
    if (n.next_sibling) return n.next_sibling;
    if (!n.parent) break;
    at = *n.parent;
  }
  return std::nullopt;
}

bool is_paragraph_like(std::string_view name) {
  return name == "p" || name == "td" || name == "pre" || name == "blockquote";
}

// Credits a paragraph-like element's parent, grandparent and great-grandparent.
void score_paragraph(const Document& document, NodeId node, std::unordered_map<NodeId, float>& scores) {
  std::string text = document.text_content(node);
  std::string_view trimmed = trim(text);
  uint64_t n = char_count(trimmed);
  if (n <= 24) return;
  float pieces = static_cast<float>(std::count(trimmed.begin(), trimmed.end(), ',') + 1);
  float c = 1.0f + pieces + std::fmin(static_cast<float>(n) / 100.0f, 3.0f);
  const float shares[3] = {1.0f, 0.5f, 1.0f / 3.0f};
  std::optional<NodeId> at = document.node(node).parent;
  for (float share : shares) {
    if (!at || !document.node(*at).data.is_element()) return;
    scores[*at] += c * share;
    at = document.node(*at).parent;
  }
}

// The block test of paragraphs, tables and lists: a short block made mostly of
// links is navigation, not content. Gives the kept block's trimmed character
// count, or none when it is dropped.
std::optional<uint64_t> kept_block_chars(const Document& document, NodeId node) {
  std::string text = document.text_content(node);
  uint64_t n = char_count(trim(text));
  if (n >= 1 && n <= 299 && link_density(document, node) > 0.6f) return std::nullopt;
  return n;
}

// The image source: data-src, else src unless it is inline data, else the
// first candidate of srcset.
std::optional<std::string_view> image_source(const dom::ElementData& img) {
  if (auto v = img.get_attribute("data-src")) return v;
  if (auto v = img.get_attribute("src"); v && !v->starts_with("data:")) return v;
  auto srcset = img.get_attribute("srcset");
  if (!srcset) return std::nullopt;
  auto first = words_of(srcset->substr(0, srcset->find(',')));
  if (first.empty()) return std::nullopt;
  return first.front();
}

void write_element(const Document& document, NodeId node, const net::Url& page_url, std::string& output,
                   uint64_t& counter, uint64_t depth) {
  const dom::ElementData& e = *document.element(node);
  std::string_view name = e.name;
  auto recurse = [&] { article_html(document, node, page_url, output, counter, depth + 1); };
  auto kept_tag = [&](std::string_view tag) {
    output += '<';
    output += tag;
    output += '>';
    recurse();
    output += "</";
    output += tag;
    output += '>';
  };
  if (name == "p" || name == "table" || name == "ul" || name == "ol") {
    auto n = kept_block_chars(document, node);
    if (!n) return;
    if (name == "p") counter += *n;
    kept_tag(name);
  } else if (is_one_of(name, kKeptTags)) {
    kept_tag(name);
  } else if (name == "h1") {
    kept_tag("h2");
  } else if (name == "br" || name == "hr") {
    output += '<';
    output += name;
    output += '>';
  } else if (name == "a") {
    auto href = e.get_attribute("href");
    auto url = href ? resolve_http_url(page_url, *href) : std::nullopt;
    if (!url) return recurse();
    output += "<a href=\"" + pages::html_escape(*url) + "\">";
    recurse();
    output += "</a>";
  } else if (name == "img") {
    auto source = image_source(e);
    auto url = source ? resolve_http_url(page_url, *source) : std::nullopt;
    if (!url) return;
    output += "<img src=\"" + pages::html_escape(*url) + "\" alt=\"" +
              pages::html_escape(e.get_attribute("alt").value_or("")) + "\">";
  } else {
    recurse();
  }
}

// The first h1 of the document whose collapsed text has more than 8
// characters, else the document title cut at its first separator, else the
// host.
std::string article_title(const Document& document, const net::Url& page_url) {
  for (auto at = document.node(0).first_child; at; at = document.next_in_tree_order(*at, 0)) {
    if (!document.node(*at).data.is_element_named("h1")) continue;
    std::string text = collapse_white_space(document.text_content(*at));
    if (char_count(text) > 8) return text;
  }
  auto title = document.title();
  if (!title) return page_url.host;
  std::string_view t = trim(*title);
  size_t cut = t.size();
  for (std::string_view separator : kTitleSeparators) cut = std::min(cut, t.find(separator));
  return std::string(t.substr(0, cut));
}

// Words of the text that lies outside tags: the pieces between "<" and ">"
// are tags, the ones between ">" and "<" text.
uint64_t count_words(std::string_view html) {
  uint64_t words = 0;
  size_t index = 0, start = 0;
  for (size_t pos = 0; pos <= html.size(); ++pos) {
    if (pos < html.size() && html[pos] != '<' && html[pos] != '>') continue;
    if (index % 2 == 0) words += words_of(html.substr(start, pos - start)).size();
    ++index;
    start = pos + 1;
  }
  return words;
}

std::string site_of(std::string_view host) {
  while (host.starts_with("www.")) host.remove_prefix(4);
  return std::string(host);
}

}  // namespace

std::optional<ReaderArticle> extract_article(const Document& document, const net::Url& page_url) {
  auto root = score_candidates(document);
  if (!root) return std::nullopt;
  ReaderArticle article;
  uint64_t counter = 0;
  article_html(document, *root, page_url, article.html, counter, 0);
  if (counter < kMinArticleChars) return std::nullopt;
  article.title = article_title(document, page_url);
  article.words = count_words(article.html);
  article.site = site_of(page_url.host);
  article.url = page_url.serialize();
  return article;
}

std::vector<std::pair<NodeId, float>> candidate_scores(const Document& document) {
  auto body = document.body();
  if (!body) return {};
  std::unordered_map<NodeId, float> scores;
  // A skipped element hides every paragraph inside it, so the walk passes
  // over its subtree; body itself is never tested.
  for (auto at = document.node(*body).first_child; at;) {
    if (is_skipped(document, *at)) {
      at = next_past_subtree(document, *at, *body);
      continue;
    }
    if (is_paragraph_like(element_name(document, *at))) score_paragraph(document, *at, scores);
    at = document.next_in_tree_order(*at, *body);
  }
  std::vector<std::pair<NodeId, float>> sorted(scores.begin(), scores.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

std::optional<NodeId> score_candidates(const Document& document) {
  std::optional<NodeId> best;
  float best_score = 0;
  // Equal final scores go to the earliest node.
  for (auto [node, score] : candidate_scores(document)) {
    float f = final_score(document, node, score);
    if (!best || std::strong_order(f, best_score) > 0) {
      best = node;
      best_score = f;
    }
  }
  return best;
}

void article_html(const Document& document, NodeId node, const net::Url& page_url, std::string& output,
                  uint64_t& counter, uint64_t depth) {
  if (depth > kMaxDepth) return;
  for (auto child = document.node(node).first_child; child; child = document.node(*child).next_sibling) {
    const dom::NodeData& data = document.node(*child).data;
    if (const dom::TextData* t = data.text()) {
      output += pages::html_escape(t->text);
    } else if (data.is_element() && !is_skipped(document, *child)) {
      write_element(document, *child, page_url, output, counter, depth);
    }
  }
}

bool is_skipped(const Document& document, NodeId node) {
  const dom::ElementData* e = document.element(node);
  if (!e) return false;
  if (is_one_of(e->name, kSkippedNames)) return true;
  if (dom::has_attribute(e->attrs, "hidden")) return true;
  if (e->get_attribute("aria-hidden") == "true") return true;
  if (auto style = e->get_attribute("style")) {
    std::string s = ascii_lower(*style);
    std::erase(s, ' ');
    if (s.find("display:none") != std::string::npos || s.find("visibility:hidden") != std::string::npos) return true;
  }
  std::string cls = class_and_id(document, node);
  return contains_any(cls, kNegative) && !contains_any(cls, kExempt);
}

float final_score(const Document& document, NodeId node, float score) {
  std::string cls = class_and_id(document, node);
  if (contains_any(cls, kPositive)) score += 25.0f;
  if (contains_any(cls, kNegative)) score += -25.0f;
  std::string_view name = element_name(document, node);
  if (name == "main" || name == "article") score += 30.0f;
  return score * (1.0f - link_density(document, node));
}

float link_density(const Document& document, NodeId node) {
  const dom::Node& n = document.node(node);
  if (!n.first_child) return 0.0f;
  uint64_t total = text_chars(document, node);
  uint64_t in_links = 0;
  for (auto at = n.first_child; at; at = document.next_in_tree_order(*at, node))
    if (document.node(*at).data.is_element_named("a")) in_links += text_chars(document, *at);
  // Links nested in links count twice; the share still never passes 1.
  return std::fmin(static_cast<float>(in_links) / static_cast<float>(std::max<uint64_t>(total, 1)), 1.0f);
}

std::string class_and_id(const Document& document, NodeId node) {
  const dom::ElementData* e = document.element(node);
  if (!e) return {};
  std::string out(e->get_attribute("class").value_or(""));
  out += ' ';
  out += e->get_attribute("id").value_or("");
  return out;
}

bool contains_any(std::string_view text, std::span<const std::string_view> words) {
  std::string lower = ascii_lower(text);
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

std::optional<std::string> resolve_http_url(const net::Url& page_url, std::string_view reference) {
  auto url = page_url.join(trim(reference));
  if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
  return url->serialize();
}

}  // namespace reader
