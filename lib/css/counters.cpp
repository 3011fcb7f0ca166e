/*
 * Numbers CSS counters over the styled tree and writes the text ::before and ::after generate from
 * them. run_counter_pass collects the counter names that content reads, then CounterWalk visits
 * elements in document order. An element builds its set from its parent's and preceding sibling's
 * instances, with values refreshed from the last set computed, then applies its reset, increment
 * and set lists in that order. A set runs from outermost to innermost instance, so the last one of
 * a name is the one in effect. The scanning and indexed paths split at kScanWork must give equal
 * results.
 */
#include "css/counters.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/utf.h"
#include "dom/dom.h"

namespace css {

// The bullet-like types ignore v. A type with no case, or a value its alphabetic or roman case
// can't write, falls through to plain decimal.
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
        // These letters have no zero digit, so one is taken off before each division. For 28, f is
        // 27, giving 'b' and n = 1; then f is 0, giving 'a'; reversed, that is "ab".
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
      // Largest first, with the subtractive pairs as entries of their own, so greedy subtraction
      // is enough: 1994 gives m, cm, xc, iv.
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

// An instance is identified by its creator and name; names are compared as text because equal
// names may be held by different strings.
bool same(const CounterScopeEntry& a, const CounterScopeEntry& b) {
  return a.creator == b.creator && *a.name == *b.name;
}

// The pointer goes into the vector, so it holds only until the set next grows or shrinks.
CounterScopeEntry* last_named(CounterSet& set, const std::string& name) {
  for (auto it = set.rbegin(); it != set.rend(); ++it) if (*it->name == name) return &*it;
  return nullptr;
}

// Past this many steps of scanning (instances by list entries), the
// counter functions look instances up in a map instead.
constexpr size_t kScanWork = 4096;

using InstanceKey = std::pair<std::string_view, uint64_t>;
struct InstanceHash {
  size_t operator()(const InstanceKey& k) const {
    return std::hash<std::string_view>{}(k.first) ^ (std::hash<uint64_t>{}(k.second) * 0x9E3779B97F4A7C15ull);
  }
};

}  // namespace

// Instances come from the parent first, then those of the previous sibling that the parent lacks.
// current only updates values: if a sibling's child raised a shared counter from 1 to 3, the
// result holds 3, while an instance found in current alone belongs to a scope that has ended and
// is left out.
CounterSet inherit_counters(const CounterSet& parent, const CounterSet* previous, const CounterSet& current) {
  CounterSet out = parent;
  const size_t added = (previous ? previous->size() : 0) + current.size();
  // Each added entry may scan the whole grown list. With 60 inherited and 20 added the bound is 80
  // * 20 = 1600, so scanning stays; with 100 and 40 it is 5600 and the map is used.
  if ((out.size() + added) * added > kScanWork) {
    // Many counters in scope: each instance is found by name and creator
    // at once (the first of equal ones, as a scan would) instead of by a
    // scan per instance.
    std::unordered_map<InstanceKey, size_t, InstanceHash> at;
    for (size_t i = 0; i < out.size(); ++i) at.try_emplace({*out[i].name, out[i].creator}, i);
    if (previous) {
      for (const auto& e : *previous) {
        // out.size() is the index the entry gets if it is pushed, so the map and the list stay in
        // step.
        if (at.try_emplace({*e.name, e.creator}, out.size()).second) out.push_back(e);
      }
    }
    for (const auto& c : current) {
      if (auto it = at.find({*c.name, c.creator}); it != at.end()) out[it->second].value = c.value;
    }
    return out;
  }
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
  // Only the innermost instance of the name is looked at. It is replaced when this element or a
  // sibling made it; otherwise the new one nests inside it. If elements 5 and 6 share parent 2, a
  // reset on 6 replaces the one from 5, but a reset on a child of 5 nests.
  for (auto it = set.rbegin(); it != set.rend(); ++it) {
    if (*it->name != *name) continue;
    // A reverse iterator's base is one past its element, hence the step before erasing.
    if (it->creator == creator || it->creator_parent == creator_parent) set.erase(std::next(it).base());
    break;
  }
  set.push_back({name, creator, creator_parent, value});
}

namespace {

// apply_counter_properties for long lists over many counters: the last
// instance of each name is kept in a map, and the instances a reset
// replaces are dropped together at the end, in the order they stood.
void apply_indexed(CounterSet& set, const ComputedStyle& style, uint64_t creator, uint64_t creator_parent,
                   const CounterNames* read) {
  std::unordered_map<std::string_view, size_t> last;
  // Later instances overwrite earlier ones, leaving the innermost index for each name.
  for (size_t i = 0; i < set.size(); ++i) last[*set[i].name] = i;
  // Nothing is erased until the end, so the indices in last stay valid. The map's keys also view
  // names held by replaced entries, which must therefore outlive the last lookup.
  std::vector<bool> dropped(set.size(), false);
  auto reset = [&](const std::shared_ptr<const std::string>& name, int32_t value) {
    if (auto it = last.find(*name); it != last.end()) {
      const CounterScopeEntry& old = set[it->second];
      if (old.creator == creator || old.creator_parent == creator_parent) dropped[it->second] = true;
    }
    set.push_back({name, creator, creator_parent, value});
    dropped.push_back(false);
    last.insert_or_assign(std::string_view(*set.back().name), set.size() - 1);
  };
  auto named = [&](const std::shared_ptr<const std::string>& name) -> CounterScopeEntry& {
    // The reference returned below is good only until the next reset, which may reallocate the
    // set.
    if (!last.contains(*name)) reset(name, 0);
    return set[last.find(*name)->second];
  };
  // A null read means that no entry is skipped.
  auto skipped = [read](const CounterEntry& e) { return read && !read->contains(*e.name); };
  if (style.counter_reset) {
    for (const auto& e : *style.counter_reset) {
      if (!skipped(e)) reset(e.name, e.value);
    }
  }
  if (style.counter_increment) {
    for (const auto& e : *style.counter_increment) {
      if (skipped(e)) continue;
      CounterScopeEntry& c = named(e.name);
      c.value = int32_t(std::clamp<int64_t>(int64_t(c.value) + e.value, INT32_MIN, INT32_MAX));
    }
  }
  if (style.counter_set) {
    for (const auto& e : *style.counter_set) {
      if (!skipped(e)) named(e.name).value = e.value;
    }
  }
  // Closes the gaps without reordering, since order is nesting depth.
  size_t kept = 0;
  for (size_t i = 0; i < set.size(); ++i) {
    if (!dropped[i]) set[kept++] = std::move(set[i]);
  }
  set.resize(kept);
}

size_t listed(const std::shared_ptr<const std::vector<CounterEntry>>& list) { return list ? list->size() : 0; }

}  // namespace

void apply_counter_properties(CounterSet& set, const ComputedStyle& style, uint64_t creator, uint64_t creator_parent,
                              const CounterNames* read) {
  const size_t entries = listed(style.counter_reset) + listed(style.counter_increment) + listed(style.counter_set);
  // Each entry may append an instance, so the set's final size is bounded by its present size plus
  // the entries.
  if (entries * (set.size() + entries) > kScanWork) return apply_indexed(set, style, creator, creator_parent, read);
  auto skipped = [read](const CounterEntry& e) { return read && !read->contains(*e.name); };
  if (style.counter_reset) {
    for (const auto& e : *style.counter_reset) {
      if (!skipped(e)) set_counter(set, e.name, e.value, creator, creator_parent);
    }
  }
  if (style.counter_increment) {
    for (const auto& e : *style.counter_increment) {
      if (skipped(e)) continue;
      // A counter with no instance in scope is created here at 0 before it is changed, so
      // incrementing an unknown name by 2 gives 2.
      if (!last_named(set, *e.name)) set_counter(set, e.name, 0, creator, creator_parent);
      // Looked up again because set_counter may have moved the entries.
      CounterScopeEntry* c = last_named(set, *e.name);
      int64_t sum = int64_t(c->value) + e.value;
      // The sum is taken in 64 bits and clamped, so a counter at INT32_MAX stays there instead of
      // wrapping.
      c->value = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    }
  }
  if (style.counter_set) {
    for (const auto& e : *style.counter_set) {
      if (skipped(e)) continue;
      if (!last_named(set, *e.name)) set_counter(set, e.name, 0, creator, creator_parent);
      last_named(set, *e.name)->value = e.value;
    }
  }
}

// With instances 1 and 2 of a name and "." as separator, a Counter item gives "2" and a Counters
// item "1.2". A name without instances counts as 0.
std::string generated_text(const std::vector<ComputedContentItem>& items, const CounterSet& set) {
  // Many counter items over many counters: the instances of each name are
  // listed once, in the set's order, instead of scanned for per item.
  std::unordered_map<std::string_view, std::vector<size_t>> by_name;
  if (items.size() * set.size() > kScanWork) {
    for (size_t i = 0; i < set.size(); ++i) by_name[*set[i].name].push_back(i);
  }
  auto each_named = [&](const ComputedContentItem& item, auto&& visit) {
    if (!item.name) return;
    // An empty index means scanning was chosen: indexing needs a set that isn't empty, which
    // always yields a name.
    if (by_name.empty()) {
      for (const auto& e : set) if (*e.name == *item.name) visit(e);
    } else if (auto it = by_name.find(*item.name); it != by_name.end()) {
      for (size_t i : it->second) visit(set[i]);
    }
  };
  std::string out;
  for (const auto& item : items) {
    switch (item.kind) {
      case ComputedContentItem::Text: out += item.text; break;
      case ComputedContentItem::OpenQuote: out += "\u201C"; break;
      case ComputedContentItem::CloseQuote: out += "\u201D"; break;
      case ComputedContentItem::Counter: {
        int32_t v = 0;
        each_named(item, [&](const CounterScopeEntry& e) { v = e.value; });
        out += format_counter(v, item.style);
        break;
      }
      case ComputedContentItem::Counters: {
        std::string joined;
        // Kept apart from joined being empty, because type 0 formats to nothing and still needs
        // its separator.
        bool any = false;
        each_named(item, [&](const CounterScopeEntry& e) {
          if (joined.size() > kMaxGeneratedText) return;
          if (any) joined += item.text;
          joined += format_counter(e.value, item.style);
          any = true;
        });
        out += any ? joined : format_counter(0, item.style);
        break;
      }
      default: break;
    }
    // Checked after each item, so text stops growing soon after the limit instead of being built
    // whole and then cut.
    if (out.size() > kMaxGeneratedText) return base::truncate_utf8(out, kMaxGeneratedText);
  }
  return out;
}

namespace {

// Pseudo-elements get creator ids from here up, to stay apart from node ids: for node 5, ::before
// is this plus 10 and ::after this plus 11.
constexpr uint64_t kPseudoBase = uint64_t(1) << 40;

struct CounterWalk {
  DocumentStyles& styles;
  const dom::Document& doc;
  // Only these counters are numbered: a page may reset thousands of names
  // on every element that no content reads.
  const CounterNames& read;
  // The last set computed in document order; it carries values changed deep in one branch to the
  // elements after it.
  CounterSet current;
  size_t carried = 0;  // instances held, summed over the elements

  // Applies a pseudo-element's counters and writes its generated text.
  CounterSet pseudo(std::unordered_map<dom::NodeId, SharedStyle>& map, dom::NodeId n, const CounterSet& own,
                    const CounterSet* previous, uint64_t creator) {
    // Callers check shown() first, so the entry exists and isn't null.
    SharedStyle& style = map[n];
    CounterSet set = inherit_counters(own, previous, current);
    // The element is passed as creator_parent, which makes the pseudo-element a sibling of the
    // element's children when resets replace each other.
    apply_counter_properties(set, *style, creator, n, &read);
    carried += set.size();
    if (style->content_items) {
      ComputedStyle copy = ComputedStyle::clone(*style);  // others may hold the old record
      copy.content_text = std::make_shared<const std::string>(generated_text(*style->content_items, set));
      style = std::make_shared<const ComputedStyle>(std::move(copy));
    }
    current = set;
    return set;
  }

  // Whether the element has ::before or ::after content that makes a box.
  static bool shown(const std::unordered_map<dom::NodeId, SharedStyle>& map, dom::NodeId n) {
    auto it = map.find(n);
    return it != map.end() && it->second && it->second->display != 0;
  }

  std::optional<CounterSet> resolve(dom::NodeId n, const CounterSet& parent, const CounterSet* previous, int depth) {
    // Elements skipped here, with their subtrees, change no counter. The depth limit bounds the
    // recursion.
    if (depth > 400 || !doc.element(n) || n >= styles.styles.size() || !styles.styles[n] ||
        styles.styles[n]->display == 0) {
      return std::nullopt;
    }
    const dom::Node& node = doc.node(n);
    CounterSet own = inherit_counters(parent, previous, current);
    apply_counter_properties(own, *styles.styles[n], n, node.parent ? uint64_t(*node.parent) : UINT64_MAX, &read);
    carried += own.size();
    current = own;
    std::optional<CounterSet> prev;
    if (shown(styles.before, n)) prev = pseudo(styles.before, n, own, nullptr, 2 * uint64_t(n) + kPseudoBase);
    for (dom::NodeId c : flat_children(doc, styles, n)) {
      auto r = resolve(c, own, prev ? &*prev : nullptr, depth + 1);
      // A skipped child leaves prev alone, so the next one inherits from the last sibling that was
      // numbered.
      if (r) prev = std::move(r);
    }
    if (shown(styles.after, n)) pseudo(styles.after, n, own, prev ? &*prev : nullptr, 2 * uint64_t(n) + kPseudoBase + 1);
    // The set from before the children is returned: instances they created end with this element,
    // while values they changed travel on through current.
    return own;
  }
};

}  // namespace

size_t run_counter_pass(DocumentStyles& styles, const dom::Document& document) {
  // Must be complete before the walk, which skips names not in it.
  CounterNames read;
  for (const auto* map : {&styles.before, &styles.after}) {
    for (const auto& [node, style] : *map) {
      if (!style || !style->content_items) continue;
      for (const ComputedContentItem& item : *style->content_items) {
        if ((item.kind == ComputedContentItem::Counter || item.kind == ComputedContentItem::Counters) && item.name) {
          read.insert(*item.name);
        }
      }
    }
  }
  CounterWalk walk{styles, document, read, {}};
  std::optional<CounterSet> previous;
  for (dom::NodeId c : flat_children(document, styles, 0)) {
    // Top-level elements have no parent set, but still receive the instances of the sibling before
    // them.
    auto r = walk.resolve(c, {}, previous ? &*previous : nullptr, 0);
    if (r) previous = std::move(r);
  }
  return walk.carried;
}

}  // namespace css
