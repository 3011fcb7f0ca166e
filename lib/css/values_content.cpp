/*
 * Turns the component values of generated content and counter declarations into typed values.
 * parse_content walks its values in order, sending tokens to content_token and functions to
 * content_function, and gathers one ContentItem for each. Counter names go through
 * parse_custom_ident both here and in parse_counter_list, so the two sides accept the same names.
 * Failure travels up as nullopt, and one bad item rejects the whole declaration.
 */
#include "css/values_content.h"

#include <algorithm>
#include <cmath>

#include "css/values_keywords.h"
#include "css/values_length.h"
#include "css/values_reader.h"

namespace css {
namespace {

ContentItem text_item(std::string text) {
  ContentItem item;
  item.text = std::move(text);
  return item;
}

// An empty URL becomes an empty text item and never reaches the resolver. Without a resolver the
// URL is kept as written.
std::optional<ContentItem> url_item(std::string_view url, const UrlResolver& resolver) {
  if (url.empty()) return text_item({});
  ContentItem item;
  item.kind = ContentItem::Url;
  item.name = std::make_shared<const std::string>(resolver ? resolver(url) : std::string(url));
  return item;
}

// counter(name[, style]) and counters(name, separator[, style]).
std::optional<ContentItem> counter_item(const Function& f, bool counters) {
  // Whitespace goes first, so the size checks on each part count only significant values.
  auto parts = split_comma_refs(non_whitespace(f.args));
  auto name = parse_custom_ident(parts[0]);
  if (!name) return std::nullopt;
  ContentItem item;
  item.kind = counters ? ContentItem::Counters : ContentItem::Counter;
  item.name = std::make_shared<const std::string>(std::move(*name));
  // The style's index depends on the separator: counter(a, b) has it in part 1, counters(a, ".",
  // b) in part 2.
  size_t style_part = 1;
  if (counters) {
    if (parts.size() < 2 || parts[1].size() != 1 || !is_token(*parts[1][0], TokenKind::String)) {
      return std::nullopt;
    }
    item.text = as_token(*parts[1][0])->text;
    style_part = 2;
  }
  if (parts.size() > style_part) {
    auto style = parse_custom_ident(parts[style_part]);
    if (!style) return std::nullopt;
    uint8_t code = list_style_type(ascii_lower(*style));
    if (code == 255) return std::nullopt;
    item.style = list_style_drawn(code);
  }
  return item;
}

std::optional<ContentItem> content_function(const Function& f, const UrlResolver& resolver) {
  if (f.name == "url" || f.name == "src") {
    for (const auto& a : f.args) {
      if (is_token(a, TokenKind::String)) return url_item(as_token(a)->text, resolver);
    }
    return std::nullopt;
  }
  if (f.name == "attr") {
    // The first identifier is the attribute name, lowercased; arguments after it are not read.
    for (const auto& a : f.args) {
      if (auto* text = ident_text(a)) {
        ContentItem item;
        item.kind = ContentItem::Attr;
        item.text = ascii_lower(*text);
        return item;
      }
    }
    return std::nullopt;
  }
  if (f.name == "counter") return counter_item(f, false);
  if (f.name == "counters") return counter_item(f, true);
  if (f.name == "image-set" || f.name == "-webkit-image-set" || f.name == "linear-gradient" ||
      f.name == "radial-gradient") {
    // Images are accepted but yield empty text, so the declaration stays valid and its other items
    // survive.
    return text_item({});
  }
  return std::nullopt;
}

std::optional<ContentItem> content_token(const Token& t, const UrlResolver& resolver) {
  if (t.kind == TokenKind::String) return text_item(t.text);
  if (t.kind == TokenKind::Url) return url_item(t.text, resolver);
  if (t.kind != TokenKind::Ident) return std::nullopt;
  std::string w = ascii_lower(t.text);
  ContentItem item;
  if (w == "open-quote") {
    item.kind = ContentItem::OpenQuote;
  } else if (w == "close-quote") {
    item.kind = ContentItem::CloseQuote;
  } else if (w != "no-open-quote" && w != "no-close-quote") {
    // The two no-quote keywords skip this return and leave the item at its defaults, the same as
    // empty text.
    return std::nullopt;
  }
  return item;
}

}  // namespace

// Reserved words are matched in lowercase, but the name is returned as written, so its case is
// preserved.
std::optional<std::string> parse_custom_ident(std::span<const ComponentValue* const> values) {
  if (values.size() != 1) return std::nullopt;
  auto* text = ident_text(*values[0]);
  if (!text) return std::nullopt;
  std::string lower = ascii_lower(*text);
  if (lower == "initial" || lower == "inherit" || lower == "default" || lower == "unset" ||
      lower == "none") {
    return std::nullopt;
  }
  return *text;
}

// With a default of 1, "a 3 b" gives a=3 and b=1. Repeated names stay as separate entries, in
// order.
std::optional<CounterList> parse_counter_list(std::span<const ComponentValue* const> values,
                                              int32_t default_value) {
  if (values.size() == 1 && is_ident(*values[0], "none")) return CounterList{};
  auto entries = std::make_shared<std::vector<CounterEntry>>();
  for (size_t i = 0; i < values.size();) {
    auto name = parse_custom_ident(values.subspan(i, 1));
    if (!name) return std::nullopt;
    ++i;
    int32_t value = default_value;
    if (i < values.size() && (is_token(*values[i], TokenKind::Number) || as_function(*values[i]))) {
      // A value that parse_integer refuses is not consumed, so the next pass tries it as a name.
      if (auto n = parse_integer(*values[i])) {
        value = *n;
        ++i;
      }
    }
    entries->push_back({std::make_shared<const std::string>(std::move(*name)), value});
  }
  return CounterList{std::move(entries)};
}

std::optional<ContentValue> parse_content(std::span<const ComponentValue* const> values,
                                          const UrlResolver& resolver) {
  if (values.size() == 1 && (is_ident(*values[0], "normal") || is_ident(*values[0], "none"))) {
    // Both keywords carry null items; the flag tells none from normal. Inside a longer list,
    // either word is rejected by content_token.
    return ContentValue{nullptr, is_ident(*values[0], "none")};
  }
  auto items = std::make_shared<std::vector<ContentItem>>();
  for (auto* v : values) {
    // Everything from the slash on is dropped unchecked. A slash in first place leaves no items,
    // which fails below.
    if (is_delim(*v, '/')) break;
    std::optional<ContentItem> item;
    if (auto* t = as_token(*v)) {
      item = content_token(*t, resolver);
    } else if (auto* f = as_function(*v)) {
      item = content_function(*f, resolver);
    }
    if (!item) return std::nullopt;
    items->push_back(std::move(*item));
  }
  if (items->empty()) return std::nullopt;
  return ContentValue{std::move(items)};
}

}  // namespace css
