#include "css/counters.h"

#include <algorithm>
#include <limits>

#include "dom/dom.h"

namespace css {

std::string format_counter(int32_t v, uint8_t type) {
  switch (type) {
    case 0: return {};
    case 1: return "\u2022";
    case 2: return "\u25E6";
    case 3: return "\u25AA";
    case 9: return "\u25BE";
    case 10: return "\u25B8";
    case 5: case 6: {
      if (v < 1) break;
      std::string s;
      int64_t n = v;
      while (true) {
        int64_t f = n - 1;
        s.push_back(char((type == 5 ? 'a' : 'A') + f % 26));
        n = f / 26;
        if (f < 26) break;
      }
      std::reverse(s.begin(), s.end());
      return s;
    }
    case 7: case 8: {
      if (v < 1 || v > 3999) break;
      static const std::pair<int, const char*> kRoman[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                            {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                            {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"}, {1, "i"}};
      std::string s;
      for (auto [value, text] : kRoman) {
        while (v >= value) s += text, v -= value;
      }
      if (type == 8) std::transform(s.begin(), s.end(), s.begin(), [](char c) { return char(c - 'a' + 'A'); });
      return s;
    }
    default: break;
  }
  return std::to_string(v);
}

namespace {

bool same(const CounterScopeEntry& a, const CounterScopeEntry& b) {
  return a.creator == b.creator && *a.name == *b.name;
}

CounterScopeEntry* last_named(CounterSet& set, const std::string& name) {
  for (auto it = set.rbegin(); it != set.rend(); ++it) if (*it->name == name) return &*it;
  return nullptr;
}

}  // namespace

CounterSet inherit_counters(const CounterSet& parent, const CounterSet* previous, const CounterSet& current) {
  CounterSet out = parent;
  if (previous) {
    for (const auto& e : *previous) {
      if (std::none_of(out.begin(), out.end(), [&](const auto& o) { return same(o, e); })) out.push_back(e);
    }
  }
  for (const auto& c : current) {
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& o) { return same(o, c); });
    if (it != out.end()) it->value = c.value;
  }
  return out;
}

void set_counter(CounterSet& set, const std::shared_ptr<const std::string>& name, int32_t value, uint64_t creator,
                 uint64_t creator_parent) {
  for (auto it = set.rbegin(); it != set.rend(); ++it) {
    if (*it->name != *name) continue;
    if (it->creator == creator || it->creator_parent == creator_parent) set.erase(std::next(it).base());
    break;
  }
  set.push_back({name, creator, creator_parent, value});
}

void apply_counter_properties(CounterSet& set, const ComputedStyle& style, uint64_t creator, uint64_t creator_parent) {
  if (style.counter_reset) {
    for (const auto& e : *style.counter_reset) set_counter(set, e.name, e.value, creator, creator_parent);
  }
  if (style.counter_increment) {
    for (const auto& e : *style.counter_increment) {
      if (!last_named(set, *e.name)) set_counter(set, e.name, 0, creator, creator_parent);
      CounterScopeEntry* c = last_named(set, *e.name);
      int64_t sum = int64_t(c->value) + e.value;
      c->value = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    }
  }
  if (style.counter_set) {
    for (const auto& e : *style.counter_set) {
      if (!last_named(set, *e.name)) set_counter(set, e.name, 0, creator, creator_parent);
      last_named(set, *e.name)->value = e.value;
    }
  }
}

std::string generated_text(const std::vector<ComputedContentItem>& items, const CounterSet& set) {
  std::string out;
  for (const auto& item : items) {
    switch (item.kind) {
      case ComputedContentItem::Text: out += item.text; break;
      case ComputedContentItem::OpenQuote: out += "\u201C"; break;
      case ComputedContentItem::CloseQuote: out += "\u201D"; break;
      case ComputedContentItem::Counter: {
        int32_t v = 0;
        for (const auto& e : set) if (item.name && *e.name == *item.name) v = e.value;
        out += format_counter(v, item.style);
        break;
      }
      case ComputedContentItem::Counters: {
        std::string joined;
        bool any = false;
        for (const auto& e : set) {
          if (!item.name || *e.name != *item.name) continue;
          if (any) joined += item.text;
          joined += format_counter(e.value, item.style);
          any = true;
        }
        out += any ? joined : format_counter(0, item.style);
        break;
      }
      default: break;
    }
  }
  return out;
}

namespace {

constexpr uint64_t kPseudoBase = uint64_t(1) << 40;

struct CounterWalk {
  DocumentStyles& styles;
  const dom::Document& doc;
  CounterSet current;

  // Applies a pseudo-element's counters and writes its generated text.
  CounterSet pseudo(std::unordered_map<dom::NodeId, SharedStyle>& map, dom::NodeId n, const CounterSet& own,
                    const CounterSet* previous, uint64_t creator) {
    SharedStyle& style = map[n];
    CounterSet set = inherit_counters(own, previous, current);
    apply_counter_properties(set, *style, creator, n);
    if (style->content_items) {
      ComputedStyle copy = ComputedStyle::clone(*style);  // others may hold the old record
      copy.content_text = std::make_shared<const std::string>(generated_text(*style->content_items, set));
      style = std::make_shared<const ComputedStyle>(std::move(copy));
    }
    current = set;
    return set;
  }

  std::optional<CounterSet> resolve(dom::NodeId n, const CounterSet& parent, const CounterSet* previous, int depth) {
    if (depth > 400 || !doc.element(n) || n >= styles.styles.size() || !styles.styles[n] ||
        styles.styles[n]->display == 0) {
      return std::nullopt;
    }
    const dom::Node& node = doc.node(n);
    CounterSet own = inherit_counters(parent, previous, current);
    apply_counter_properties(own, *styles.styles[n], n, node.parent ? uint64_t(*node.parent) : UINT64_MAX);
    current = own;
    std::optional<CounterSet> prev;
    if (styles.before.count(n)) prev = pseudo(styles.before, n, own, nullptr, 2 * uint64_t(n) + kPseudoBase);
    for (dom::NodeId c : flat_children(doc, styles, n)) {
      auto r = resolve(c, own, prev ? &*prev : nullptr, depth + 1);
      if (r) prev = std::move(r);
    }
    if (styles.after.count(n)) pseudo(styles.after, n, own, prev ? &*prev : nullptr, 2 * uint64_t(n) + kPseudoBase + 1);
    return own;
  }
};

}  // namespace

void run_counter_pass(DocumentStyles& styles, const dom::Document& document) {
  CounterWalk walk{styles, document, {}};
  std::optional<CounterSet> previous;
  for (dom::NodeId c : flat_children(document, styles, 0)) {
    auto r = walk.resolve(c, {}, previous ? &*previous : nullptr, 0);
    if (r) previous = std::move(r);
  }
}

}  // namespace css
