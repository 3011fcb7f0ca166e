// List markers: the ordinal of a list item within its list, and the marker
// text or bullet its list-style-type makes of it.
#include <algorithm>
#include <charconv>

#include "css/counters.h"
#include "css/values_keywords.h"
#include "layout/layout.h"

namespace layout {

namespace {

constexpr uint8_t kDisplayListItem = 8;
enum ListStyle : uint8_t {
  kNone = 0, kDisc = 1, kCircle = 2, kSquare = 3, kDecimal = 4, kLowerAlpha = 5, kUpperAlpha = 6,
  kLowerRoman = 7, kUpperRoman = 8, kDisclosureOpen = 9, kDisclosureClosed = 10
};
// Roman numerals of larger ordinals would be runs of millions of letters: such
// ordinals are written in decimal instead.
constexpr uint32_t kMaxRoman = 99999;

std::string_view trim(std::string_view v) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!v.empty() && space(v.front())) v.remove_prefix(1);
  while (!v.empty() && space(v.back())) v.remove_suffix(1);
  return v;
}

bool all_digits(std::string_view v) {
  return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The "start" attribute: a signed 64-bit number; 0 or less gives 0, else its low 32 bits.
std::optional<uint32_t> parse_start(std::string_view v) {
  v = trim(v);
  bool negative = false;
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  if (!all_digits(v)) return std::nullopt;
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || n > uint64_t(INT64_MAX) + (negative ? 1 : 0)) return std::nullopt;
  if (negative || n == 0) return 0;
  return uint32_t(n);
}

// The "value" attribute: an unsigned 32-bit number.
std::optional<uint32_t> parse_value(std::string_view v) {
  v = trim(v);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (!all_digits(v)) return std::nullopt;
  uint32_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc()) return std::nullopt;
  return n;
}

bool is_list_item(const css::DocumentStyles& styles, NodeId node) {
  return node < styles.styles.size() && styles.styles[node] && styles.styles[node]->display == kDisplayListItem;
}

bool counts_as_item(const dom::Document& document, const css::DocumentStyles& styles, NodeId node) {
  return document.element(node) && is_list_item(styles, node);
}

// The list items among the siblings from `from` on, up to `item`, and
// whether `item` was reached (else all of them to the last are counted).
struct Counted {
  uint32_t items = 0;
  bool reached = false;
};

Counted items_up_to(const dom::Document& document, const css::DocumentStyles& styles, std::optional<NodeId> from,
                    NodeId item) {
  Counted counted;
  for (auto c = from; c; c = document.node(*c).next_sibling) {
    if (*c == item) {
      counted.reached = true;
      break;
    }
    if (counts_as_item(document, styles, *c)) ++counted.items;  // wraps at 2^32
  }
  return counted;
}

// How many list items come before `item` in its list: counted on from the
// last item asked about when `item` follows it, else from the list's start.
uint32_t items_before(const dom::Document& document, const css::DocumentStyles& styles, NodeId list, NodeId item,
                      ListCounts* counts) {
  std::optional<NodeId> first = document.node(list).first_child;
  if (!counts) return items_up_to(document, styles, first, item).items;
  auto [it, added] = counts->lists.try_emplace(list);
  ListCounts::Last& last = it->second;
  std::optional<uint32_t> before;
  if (!added && last.item == item) {
    before = last.before;
  } else if (!added) {
    Counted after = items_up_to(document, styles, document.node(last.item).next_sibling, item);
    if (after.reached) before = last.before + (counts_as_item(document, styles, last.item) ? 1 : 0) + after.items;
  }
  if (!before) before = items_up_to(document, styles, first, item).items;
  last = ListCounts::Last{item, *before};
  return *before;
}

uint32_t ordinal_of(const dom::Document& document, const css::DocumentStyles& styles, NodeId item,
                    ListCounts* counts) {
  uint32_t ordinal = 1;
  const dom::Node& n = document.node(item);
  if (n.parent) {
    const dom::ElementData* parent = document.element(*n.parent);
    if (auto start = parent ? parent->get_attribute("start") : std::nullopt) ordinal = parse_start(*start).value_or(1);
    ordinal += items_before(document, styles, *n.parent, item, counts);  // wraps at 2^32
  }
  const dom::ElementData* e = document.element(item);
  if (auto value = e ? e->get_attribute("value") : std::nullopt) {
    if (auto v = parse_value(*value)) ordinal = *v;
  }
  return ordinal;
}

std::string ordinal_text(uint8_t type, uint32_t ordinal) {
  switch (type) {
    case kLowerAlpha: return alpha_marker(ordinal, false);
    case kUpperAlpha: return alpha_marker(ordinal, true);
    case kLowerRoman: return ordinal > kMaxRoman ? std::to_string(ordinal) : roman_marker(ordinal, false);
    case kUpperRoman: return ordinal > kMaxRoman ? std::to_string(ordinal) : roman_marker(ordinal, true);
    default: return std::to_string(ordinal);
  }
}

}  // namespace

std::string alpha_marker(uint32_t ordinal, bool upper) {
  std::string out;
  while (ordinal > 0) {
    --ordinal;
    out += char((upper ? 'A' : 'a') + ordinal % 26);
    ordinal /= 26;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::string roman_marker(uint32_t ordinal, bool upper) {
  struct Step {
    uint32_t value;
    const char* lower;
    const char* upper;
  };
  static constexpr Step kSteps[] = {{1000, "m", "M"}, {900, "cm", "CM"}, {500, "d", "D"}, {400, "cd", "CD"},
                                    {100, "c", "C"},  {90, "xc", "XC"},  {50, "l", "L"},  {40, "xl", "XL"},
                                    {10, "x", "X"},   {9, "ix", "IX"},   {5, "v", "V"},   {4, "iv", "IV"},
                                    {1, "i", "I"}};
  std::string out;
  for (const Step& s : kSteps) {
    for (; ordinal >= s.value; ordinal -= s.value) out += upper ? s.upper : s.lower;
  }
  return out;
}

ListMarker list_marker(const dom::Document& document, const css::DocumentStyles& styles, NodeId item,
                       const css::SharedStyle& style, ListCounts* counts) {
  ListMarker marker;
  marker.style = style->marker_style ? style->marker_style : style;
  // A ::marker rule's content is the marker's whole text; its list-item
  // counter counts the item's place in its list.
  if (const auto& content = marker.style->content_text) {
    marker.text = *content;
    if (const auto& items = marker.style->content_items) {
      static const auto kListItem = std::make_shared<const std::string>("list-item");
      int32_t ordinal = int32_t(ordinal_of(document, styles, item, counts));
      marker.text = css::generated_text(*items, {css::CounterScopeEntry{kListItem, 0, 0, ordinal}});
    }
    marker.from_content = true;
    return marker;
  }
  uint8_t type = css::list_style_drawn(style->list_style_type);
  if (type == kDisc || type == kCircle || type == kSquare) {
    marker.bullet = MarkerBullet(type);
    return marker;
  }
  // The triangle of a details element's summary, pointing down when it is open.
  if (type == kDisclosureOpen || type == kDisclosureClosed) {
    marker.text = type == kDisclosureOpen ? "\u25BE" : "\u25B8";
    return marker;
  }
  marker.text = ordinal_text(type, ordinal_of(document, styles, item, counts)) + ".";
  return marker;
}

}  // namespace layout
