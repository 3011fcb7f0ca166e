// Generated content and counter value grammars.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "css/gradient.h"

namespace css {

struct ComponentValue;

struct CounterEntry {
  std::shared_ptr<const std::string> name;
  int32_t value;
};
// Absent (null) entries for none.
struct CounterList {
  std::shared_ptr<const std::vector<CounterEntry>> entries;
};

struct ContentItem {
  enum Kind : uint8_t { Text, Url, Attr, OpenQuote, CloseQuote, Counter, Counters };
  Kind kind = Text;
  std::string text;  // Text, Attr (lower-cased name), Counters (separator)
  std::shared_ptr<const std::string> name;  // Url (resolved URL), Counter and Counters
  uint8_t style = 4;  // list-style-type code of counters (4 decimal)
};
// Null items mean normal or none (no generated content).
struct ContentValue {
  std::shared_ptr<const std::vector<ContentItem>> items;
  bool none = false;  // "none" rather than "normal", both without items
};

// One ident that is not a CSS-wide keyword, default or none, case kept.
std::optional<std::string> parse_custom_ident(std::span<const ComponentValue* const> values);
std::optional<CounterList> parse_counter_list(std::span<const ComponentValue* const> values,
                                              int32_t default_value);
std::optional<ContentValue> parse_content(std::span<const ComponentValue* const> values,
                                          const UrlResolver& resolver);

}  // namespace css
