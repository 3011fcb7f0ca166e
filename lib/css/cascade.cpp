#include "css/cascade.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <ranges>
#include <tuple>
#include <unordered_set>

#include "css/counters.h"
#include "css/tokenizer.h"
#include "css/ua.h"
#include "css/values_keywords.h"
#include "dom/dom.h"

namespace css {

// ---- the rule index ----

namespace {

// Nested style rules share their parent's selectors (each `&` is the parent's
// list), so the selectors inside pseudo-classes form a graph in which one can
// be reached exponentially many ways: walks over them visit each once.
using SeenSelectors = std::unordered_set<const Selector*>;

// Whether a simple selector reads no more of the element it tests than its
// name and attributes and the names and attributes of its ancestors (its
// nested selectors aside). The disabled state reads more: whether an
// ancestor is a disabled fieldset's first legend child.
bool reads_names_and_attributes(const SimpleSelector& s) {
  using K = SimpleSelector::Kind;
  switch (s.kind) {
    case K::Id: case K::Class: case K::Attr: case K::Link: case K::Checked:
    case K::Required: case K::Optional: case K::Open: case K::Lang:
    case K::Dir: case K::Never: case K::Negation: case K::Is:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Combinators that lead to siblings read more than names and attributes:
// siblings of the element and of its ancestors differ between look-alikes.
namespace {

bool reads_place(const Selector& selector, SeenSelectors& seen) {
  for (size_t i = 0; i < selector.compounds.size(); ++i) {
    const CompoundSelector& c = selector.compounds[i];
    for (const SimpleSelector& s : c.simple) {
      if (!reads_names_and_attributes(s)) return true;
      if (s.list && std::any_of(s.list->begin(), s.list->end(), [&](const SharedSelector& inner) {
            return seen.insert(inner.get()).second && reads_place(*inner, seen);
          })) {
        return true;
      }
    }
    if (i + 1 < selector.compounds.size() && c.combinator != Combinator::Descendant &&
        c.combinator != Combinator::Child) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool reads_place(const Selector& selector) {
  SeenSelectors seen;
  return reads_place(selector, seen);
}

namespace {

bool tests_attribute(const Selector& selector, std::string_view name, SeenSelectors& seen) {
  for (const CompoundSelector& c : selector.compounds) {
    for (const SimpleSelector& s : c.simple) {
      if (s.kind == SimpleSelector::Kind::Attr && s.name == name) return true;
      if (s.list && std::any_of(s.list->begin(), s.list->end(), [&](const SharedSelector& inner) {
            return inner && seen.insert(inner.get()).second && tests_attribute(*inner, name, seen);
          })) {
        return true;
      }
    }
  }
  return false;
}

bool tests_attribute(const Selector& selector, std::string_view name) {
  SeenSelectors seen;
  return tests_attribute(selector, name, seen);
}

// The attributes named in StyleIndex::attribute_free, in its order.
constexpr std::string_view kFreeNames[] = {"title", "alt", "rel", "target", "role"};

// The place of an attribute name in kFreeNames, the size of the list for an
// aria-* or data-* name, none for the others.
std::optional<size_t> free_name(std::string_view name) {
  if (name.size() < 3) return std::nullopt;
  switch (name[0]) {
    case 'a':
      if (name.starts_with("aria-")) return std::size(kFreeNames);
      if (name == kFreeNames[1]) return 1;
      return std::nullopt;
    case 'd':
      if (name.starts_with("data-")) return std::size(kFreeNames);
      return std::nullopt;
    case 'r':
      if (name == kFreeNames[2]) return 2;
      if (name == kFreeNames[4]) return 4;
      return std::nullopt;
    case 't':
      if (name == kFreeNames[0]) return 0;
      if (name == kFreeNames[3]) return 3;
      return std::nullopt;
    default: return std::nullopt;
  }
}

void note_attribute_test(const SimpleSelector& s, const std::optional<std::string>& type, StyleIndex& index) {
  if (s.name == "id") index.id_tests.push_back(s);
  if (s.name == "class") index.class_tests.push_back(s);
  std::optional<size_t> free = free_name(s.name);
  if (!free) return;
  if (*free == std::size(kFreeNames)) index.tests_aria_or_data = true;
  else index.free_name_tests[*free].push_back(type);
}

// `nested`: the selector is one inside a pseudo-class; `seen`: those
// already walked.
void add_name_tests(const Selector& selector, StyleIndex& index, bool nested, SeenSelectors& seen) {
  for (const CompoundSelector& c : selector.compounds) {
    for (const SimpleSelector& s : c.simple) {
      if (s.kind == SimpleSelector::Kind::Id) index.named_ids.insert(s.value);
      if (s.kind == SimpleSelector::Kind::Class) index.named_classes.insert(s.value);
      if (s.kind == SimpleSelector::Kind::Attr) note_attribute_test(s, nested ? std::nullopt : c.type_name, index);
      if (!s.list) continue;
      for (const SharedSelector& inner : *s.list) {
        if (inner && seen.insert(inner.get()).second) add_name_tests(*inner, index, true, seen);
      }
    }
  }
}

void add_name_tests(const Selector& selector, StyleIndex& index) {
  SeenSelectors seen;
  add_name_tests(selector, index, false, seen);
}

struct CascadeLayer {
  std::vector<uint32_t> children;
};

bool query_list_applies(const MediaQueryList& list, const MediaEnv& env) {
  return list.queries.empty() || list.matches(env);
}

struct IndexBuilder {
  StyleIndex& index;
  const MediaEnv& env;
  std::vector<CascadeLayer> layers;
  uint32_t position = 0, anonymous = 0;
  // The distance between the positions of rules one after another.
  uint32_t step = 1;

  // Layers by their parent's number (four bytes) and their own name segment:
  // a dotted name of many segments costs its length, not its square.
  std::unordered_map<std::string, uint32_t> layer_ids = {};

  uint32_t register_layer(uint32_t parent, std::string_view segment) {
    if (layers.empty()) layers.push_back({});
    std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
    key += segment;
    auto [it, added] = layer_ids.try_emplace(std::move(key), uint32_t(layers.size()));
    if (!added) return it->second;
    layers.push_back({});
    layers[parent].children.push_back(it->second);
    return it->second;
  }

  uint32_t register_path(uint32_t layer, const std::string& dotted) {
    size_t start = 0;
    while (true) {
      size_t dot = dotted.find('.', start);
      layer = register_layer(layer, std::string_view(dotted).substr(start, dot - start));
      if (dot == std::string::npos) return layer;
      start = dot + 1;
    }
  }

  // The bucket of a compound: (0 id, 1 class, 2 tag, 3 universal, 4 attribute)
  // and its keys, the names in the selector (`name`, or `types` for
  // several). A compound is filed under a name it must have: its id, a
  // class, its type, or the name of an attribute it tests (ASCII-lower-cased,
  // as the selector keeps it). A subject :is() whose every choice names a
  // type is filed under each of those types.
  struct Bucket {
    int kind = 3;
    const std::string* name = nullptr;
    std::vector<const std::string*> types;
  };
  Bucket bucket(const CompoundSelector& c, int depth) const {
    using K = SimpleSelector::Kind;
    for (const auto& s : c.simple) if (s.kind == K::Id) return {0, &s.value, {}};
    for (const auto& s : c.simple) if (s.kind == K::Class) return {1, &s.value, {}};
    if (c.type_name) return {2, &*c.type_name, {}};
    if (depth < 4) {
      for (const auto& s : c.simple) {
        if (s.kind != K::Is || !s.list || s.list->size() != 1) continue;
        const Selector& inner = *(*s.list)[0];
        if (inner.compounds.empty()) continue;
        Bucket b = bucket(inner.compounds[0], depth + 1);
        if (b.kind != 3) return b;
      }
      for (const auto& s : c.simple) {
        if (s.kind != K::Is || !s.list || s.list->size() < 2) continue;
        std::vector<const std::string*> types;
        bool typed = true;
        for (const SharedSelector& choice : *s.list) {
          if (!choice) { typed = false; break; }
          // A choice that never matches adds nothing to what :is() matches.
          if (choice->never_matches) continue;
          if (choice->compounds.empty() || !choice->compounds[0].type_name) { typed = false; break; }
          const std::string& t = *choice->compounds[0].type_name;
          if (std::none_of(types.begin(), types.end(), [&](const std::string* u) { return *u == t; })) {
            types.push_back(&t);
          }
        }
        if (typed && !types.empty()) return {2, nullptr, std::move(types)};
      }
    }
    for (const auto& s : c.simple) if (s.kind == K::Attr) return {4, &s.name, {}};
    return {};
  }

  // The rules filed under `name` in `map`, by the name ASCII-lower-cased
  // in quirks mode when `fold`.
  std::vector<uint32_t>& filed(std::unordered_map<std::string, std::vector<uint32_t>>& map, const std::string& name,
                               bool fold) const {
    return fold && index.quirks ? map[ascii_lower(name)] : map[name];
  }

  // The checks that stand before the matcher for a selector filed in bucket
  // `kind` (see bucket()).
  static RuleSieve sieve(const Selector& sel, int kind) {
    using K = SimpleSelector::Kind;
    RuleSieve q{sel.ancestor_hashes};
    const CompoundSelector& right = sel.compounds[0];
    q.focused = std::any_of(right.simple.begin(), right.simple.end(),
                            [](const SimpleSelector& s) { return s.kind == K::Focus || s.kind == K::FocusVisible; });
    if (sel.compounds.size() > 1 && right.combinator == Combinator::Child && sel.compounds[1].type_name) {
      q.parent_type = &*sel.compounds[1].type_name;
    }
    if (sel.compounds.size() != 1) return q;
    const size_t n = right.simple.size();
    const SimpleSelector* only = n == 1 ? &right.simple[0] : nullptr;
    switch (kind) {
      case 0: q.implied = !right.type_name && only && only->kind == K::Id; break;
      case 1: q.implied = !right.type_name && only && only->kind == K::Class; break;
      case 2: q.implied = right.type_name && n == 0; break;
      case 3: q.implied = !right.type_name && n == 0; break;
      case 4: q.implied = !right.type_name && only && only->kind == K::Attr && only->op == AttrOperator::Exists; break;
    }
    return q;
  }

  // Adds the names entry `n` is filed under to the index's edited subjects.
  void note_edited(uint32_t n) {
    EditedSubjects& out = index.edited;
    const RuleEntry& e = index.rules[n];
    if (!e.selector) return;
    const CompoundSelector& right = e.selector->compounds[0];
    const bool scoped = (e.selector->compounds.size() > 1 && right.combinator == Combinator::Slotted) ||
                        std::any_of(right.simple.begin(), right.simple.end(), [](const SimpleSelector& s) {
                          return s.kind == SimpleSelector::Kind::ShadowHost ||
                                 s.kind == SimpleSelector::Kind::HostContext;
                        });
    const Bucket b = bucket(right, 0);
    if (scoped) {
      out.any = true;
      return;
    }
    switch (b.kind) {
      case 0: out.ids.push_back(*b.name); break;
      case 1: out.classes.push_back(*b.name); break;
      case 2:
        if (b.name) out.types.push_back(*b.name);
        for (const std::string* name : b.types) out.types.push_back(*name);
        break;
      case 4: out.attributes.push_back(*b.name); break;
      default: out.any = true; break;
    }
  }

  void add_selector(const SharedSelector& sel, const DeclarationBlock& block, uint8_t origin, uint32_t layer,
                    uint32_t container) {
    if (sel->never_matches || sel->compounds.empty()) return;
    uint32_t i = uint32_t(index.rules.size());
    const CompoundSelector& right = sel->compounds[0];
    if (sel->compounds.size() > 1 && right.combinator == Combinator::Slotted) {
      index.slotted_rules.push_back(i);
    } else if (std::any_of(right.simple.begin(), right.simple.end(), [](const SimpleSelector& s) {
                 return s.kind == SimpleSelector::Kind::ShadowHost || s.kind == SimpleSelector::Kind::HostContext;
               })) {
      index.host_rules.push_back(i);
    }
    uint64_t low = uint64_t(sel->specificity) << 32 | position;
    uint64_t high = uint64_t(origin) << 63;
    index.rules.push_back({low, high, low, high, sel, block, layer, container, origin, reads_place(*sel)});
    index.tests_href |= tests_attribute(*sel, "href");
    add_name_tests(*sel, index);
    const Bucket b = bucket(right, 0);
    index.sieves.push_back(sieve(*sel, b.kind));
    switch (b.kind) {
      case 0: filed(index.by_id, *b.name, true).push_back(i); break;
      case 1: filed(index.by_class, *b.name, true).push_back(i); break;
      case 2:
        if (b.name) index.by_tag[*b.name].push_back(i);
        for (const std::string* name : b.types) index.by_tag[*name].push_back(i);
        break;
      case 4: index.by_attribute[*b.name].push_back(i); break;
      default: index.universal.push_back(i); break;
    }
  }

  void walk(std::span<const CssRule> rules, uint8_t origin, uint32_t layer, uint32_t container, int depth) {
    for (const CssRule& rule : rules) {
      if (auto* r = std::get_if<StyleRule>(&rule.v)) {
        position += step;
        for (const auto& sel : r->selectors) add_selector(sel, r->declarations, origin, layer, container);
      } else if (auto* m = std::get_if<MediaRule>(&rule.v)) {
        if (depth <= 63 && query_list_applies(m->queries, env)) walk(m->rules, origin, layer, container, depth + 1);
      } else if (auto* c = std::get_if<ContainerRule>(&rule.v)) {
        if (depth > 63) continue;
        index.containers.push_back({c->condition, container});
        walk(c->rules, origin, layer, uint32_t(index.containers.size()), depth + 1);
      } else if (auto* l = std::get_if<LayerBlockRule>(&rule.v)) {
        if (depth > 63) continue;
        uint32_t inner = layer;
        if (origin == 1) {
          if (l->name) inner = register_path(layer, *l->name);
          else inner = register_layer(layer, std::string(1, '\0') + "anon" + std::to_string(++anonymous));
        }
        walk(l->rules, origin, inner, container, depth + 1);
      } else if (auto* s = std::get_if<LayerStatementRule>(&rule.v)) {
        if (origin == 1) for (const auto& name : s->names) register_path(layer, name);
      }
    }
  }

  // Files top-level author rules one by one, noting where each went; a rule
  // that takes no position takes one as its place.
  void walk_top(std::span<const CssRule* const> rules, std::vector<IndexedRule>& out) {
    for (const CssRule* rule : rules) {
      IndexedRule r{rule, uint32_t(index.rules.size()), 0, 0, 0};
      const uint32_t before = position;
      walk(std::span(rule, 1), 1, 0, 0, 0);
      r.count = uint32_t(index.rules.size()) - r.first;
      if (position == before) position += step;
      r.low = before + step;
      r.high = position;
      out.push_back(r);
    }
  }

  void collect_properties(const RuleList& rules, CustomProperties& out, int depth) {
    for (const CssRule& rule : rules) {
      if (auto* p = std::get_if<PropertyRule>(&rule.v)) {
        out.map.emplace(p->name, std::make_shared<const ComponentValues>(p->initial_value));
      } else if (depth < 64) {
        if (auto* m = std::get_if<MediaRule>(&rule.v)) collect_properties(m->rules, out, depth + 1);
        if (auto* c = std::get_if<ContainerRule>(&rule.v)) collect_properties(c->rules, out, depth + 1);
        if (auto* l = std::get_if<LayerBlockRule>(&rule.v)) collect_properties(l->rules, out, depth + 1);
      }
    }
  }

  // Post-order numbers: children before their parent, the root last. A
  // dotted name nests layers as deep as it has segments, so the walk keeps
  // its own stack of (layer, next child).
  std::vector<uint64_t> number_layers() const {
    std::vector<uint64_t> order(layers.size());
    uint64_t next = 0;
    std::vector<std::pair<uint32_t, size_t>> stack{{0, 0}};
    while (!stack.empty()) {
      auto& [layer, child] = stack.back();
      const std::vector<uint32_t>& children = layers[layer].children;
      if (child < children.size()) {
        stack.push_back({children[child++], 0});
        continue;
      }
      order[layer] = next++;
      stack.pop_back();
    }
    return order;
  }

  void finish() {
    if (layers.size() < 2) return;
    index.layered = true;
    const std::vector<uint64_t> order = number_layers();
    const uint64_t root = order[0];
    for (RuleEntry& e : index.rules) {
      uint64_t g = order[e.layer];
      e.normal_high |= g;
      e.important_high |= root - g;
    }
  }
};

bool normal_less(const RuleEntry& a, const RuleEntry& b) {
  return a.normal_high != b.normal_high ? a.normal_high < b.normal_high : a.normal_low < b.normal_low;
}

}  // namespace

StyleIndex StyleIndex::build(std::span<const IndexSheet> sheets, const MediaEnv& env, bool quirks) {
  StyleIndex index;
  index.quirks = quirks;
  IndexBuilder b{index, env, {}, 0, 0};
  auto initials = std::make_shared<CustomProperties>();
  for (const IndexSheet& sheet : sheets) {
    if (!sheet.rules) continue;
    b.walk(*sheet.rules, sheet.origin, 0, 0, 0);
    b.collect_properties(*sheet.rules, *initials, 0);
  }
  b.finish();
  if (!initials->map.empty()) index.property_initials = initials;
  return index;
}

namespace {

// Positions are 32 bits: the first free one past them all.
constexpr uint64_t kPositionEnd = uint64_t(1) << 32;

// Whether two top-level rules are the same rule: a sheet assembled from
// parsed pieces holds copies of the pieces' rules, which share their
// selectors and declarations. Rules of layers and @property rules never
// count as the same (an edit that meets one is left to a whole build).
bool same_rule(const CssRule& a, const CssRule& b, int depth = 0) {
  if (&a == &b) return true;
  if (a.v.index() != b.v.index() || depth > 63) return false;
  auto same_lists = [&](const RuleList& x, const RuleList& y) {
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [&](const CssRule& p, const CssRule& q) {
             return same_rule(p, q, depth + 1);
           });
  };
  if (auto* r = std::get_if<StyleRule>(&a.v)) {
    const StyleRule& o = std::get<StyleRule>(b.v);
    return r->declarations == o.declarations && r->selectors.size() == o.selectors.size() &&
           std::equal(r->selectors.begin(), r->selectors.end(), o.selectors.begin());
  }
  if (auto* m = std::get_if<MediaRule>(&a.v)) {
    const MediaRule& o = std::get<MediaRule>(b.v);
    // Rules of one parse share nothing with those of another: the same
    // nested rules are those of the same @media rule.
    return !m->rules.empty() && same_lists(m->rules, o.rules);
  }
  if (auto* c = std::get_if<ContainerRule>(&a.v)) {
    const ContainerRule& o = std::get<ContainerRule>(b.v);
    return c->condition == o.condition && same_lists(c->rules, o.rules);
  }
  return false;
}

// Whether filing or unfiling the rule needs more than its style rules: it
// is or holds a layer, container or @property rule.
bool beyond_style_rules(const CssRule& rule, int depth = 0) {
  if (std::holds_alternative<StyleRule>(rule.v)) return false;
  if (auto* m = std::get_if<MediaRule>(&rule.v)) {
    return depth > 62 || std::any_of(m->rules.begin(), m->rules.end(),
                                     [&](const CssRule& r) { return beyond_style_rules(r, depth + 1); });
  }
  return true;
}

// The positions a rule takes at most: one per style rule, nested ones too.
uint64_t positions_of(const CssRule& rule, int depth = 0) {
  if (std::holds_alternative<StyleRule>(rule.v)) return 1;
  uint64_t n = 0;
  if (auto* m = std::get_if<MediaRule>(&rule.v); m && depth < 64) {
    for (const CssRule& r : m->rules) n += positions_of(r, depth + 1);
  }
  return n;
}

uint64_t positions_of(const RuleList& rules) {
  uint64_t n = 0;
  for (const CssRule& r : rules) {
    if (std::holds_alternative<StyleRule>(r.v)) n += 1;
    else if (auto* m = std::get_if<MediaRule>(&r.v)) n += positions_of(m->rules) + 1;
    else if (auto* c = std::get_if<ContainerRule>(&r.v)) n += positions_of(c->rules) + 1;
    else if (auto* l = std::get_if<LayerBlockRule>(&r.v)) n += positions_of(l->rules) + 1;
    else n += 1;
  }
  return n;
}

std::vector<const CssRule*> top_rules(std::span<const std::shared_ptr<const Stylesheet>> sheets) {
  std::vector<const CssRule*> out;
  for (const auto& sheet : sheets) {
    for (const CssRule& rule : sheet->rules) out.push_back(&rule);
  }
  return out;
}

void unfile(std::vector<uint32_t>& list, uint32_t n) {
  auto it = std::find(list.begin(), list.end(), n);
  if (it != list.end()) list.erase(it);
}

void unfile(std::unordered_map<std::string, std::vector<uint32_t>>& map, const std::string& name, uint32_t n) {
  auto it = map.find(name);
  if (it == map.end()) return;
  unfile(it->second, n);
  if (it->second.empty()) map.erase(it);
}

// Takes entry `n` out of every list add_selector() filed it in and lets go
// of its selector and declarations. The names it added to the index's
// tests stay: they only make elements that it told apart stay apart.
void unfile_entry(IndexBuilder& b, uint32_t n) {
  StyleIndex& index = b.index;
  RuleEntry& e = index.rules[n];
  if (!e.selector) return;
  unfile(index.slotted_rules, n);
  unfile(index.host_rules, n);
  const IndexBuilder::Bucket bucket = b.bucket(e.selector->compounds[0], 0);
  auto folded = [&](const std::string& name) { return index.quirks ? ascii_lower(name) : name; };
  switch (bucket.kind) {
    case 0: unfile(index.by_id, folded(*bucket.name), n); break;
    case 1: unfile(index.by_class, folded(*bucket.name), n); break;
    case 2:
      if (bucket.name) unfile(index.by_tag, *bucket.name, n);
      for (const std::string* name : bucket.types) unfile(index.by_tag, *name, n);
      break;
    case 4: unfile(index.by_attribute, *bucket.name, n); break;
    default: unfile(index.universal, n); break;
  }
  index.sieves[n] = {};
  e.selector = nullptr;
  e.declarations = nullptr;
}

}  // namespace

void build_document_index(IndexRecord& record, std::span<const std::shared_ptr<const Stylesheet>> author_sheets,
                          std::span<const IndexSheet> builtin, const MediaEnv& env, bool quirks) {
  auto index = std::make_shared<StyleIndex>();
  index->quirks = quirks;
  IndexBuilder b{*index, env, {}, 0, 0};
  // Half the positions go to the rules there are, spaced evenly; the rest
  // stay free past the last one, for rules put in at the end.
  uint64_t needed = 1;
  for (const IndexSheet& sheet : builtin) needed += sheet.rules ? positions_of(*sheet.rules) : 0;
  for (const auto& sheet : author_sheets) needed += positions_of(sheet->rules);
  b.step = uint32_t(std::max<uint64_t>(1, kPositionEnd / (2 * needed + 2)));
  auto initials = std::make_shared<CustomProperties>();
  for (const IndexSheet& sheet : builtin) {
    if (!sheet.rules) continue;
    b.walk(*sheet.rules, sheet.origin, 0, 0, 0);
    b.collect_properties(*sheet.rules, *initials, 0);
  }
  record.floor = b.position;
  record.rules.clear();
  const std::vector<const CssRule*> rules = top_rules(author_sheets);
  b.walk_top(rules, record.rules);
  for (const auto& sheet : author_sheets) b.collect_properties(sheet->rules, *initials, 0);
  b.finish();
  if (!initials->map.empty()) index->property_initials = initials;
  record.index = std::move(index);
  record.sheets.assign(author_sheets.begin(), author_sheets.end());
  record.spacing = b.step;
  record.dead = 0;
}

bool edit_document_index(IndexRecord& record, std::span<const std::shared_ptr<const Stylesheet>> author_sheets,
                         const MediaEnv& env) {
  if (!record.index || record.index->layered || record.spacing < 2) return false;
  const std::vector<const CssRule*> now = top_rules(author_sheets);
  const std::vector<IndexedRule>& was = record.rules;
  size_t head = 0;
  while (head < now.size() && head < was.size() && same_rule(*now[head], *was[head].rule)) ++head;
  size_t tail = 0;
  while (tail < now.size() - head && tail < was.size() - head &&
         same_rule(*now[now.size() - 1 - tail], *was[was.size() - 1 - tail].rule)) {
    ++tail;
  }
  const size_t gone_end = was.size() - tail, new_end = now.size() - tail;
  uint64_t taken = 0, dead = record.dead;
  for (size_t i = head; i < gone_end; ++i) {
    if (beyond_style_rules(*was[i].rule)) return false;
    dead += was[i].count;
  }
  for (size_t i = head; i < new_end; ++i) {
    if (beyond_style_rules(*now[i])) return false;
    taken += std::max<uint64_t>(1, positions_of(*now[i]));
  }
  StyleIndex& index = *record.index;
  if (dead > 64 && dead > index.rules.size() - dead) return false;
  // The new rules take positions spread evenly between the rules kept on
  // either side (at the end, no further apart than a whole build's).
  const uint64_t low = head > 0 ? was[head - 1].high : record.floor;
  const uint64_t high = gone_end < was.size() ? was[gone_end].low : kPositionEnd;
  uint64_t step = (high - low) / (taken + 1);
  if (high == kPositionEnd) step = std::min<uint64_t>(step, record.spacing);
  if (step < 1) return false;

  IndexBuilder b{index, env, {}, uint32_t(low), 0};
  b.step = uint32_t(step);
  index.edited = {};
  for (size_t i = head; i < gone_end; ++i) {
    for (uint32_t n = was[i].first; n < was[i].first + was[i].count; ++n) {
      b.note_edited(n);
      unfile_entry(b, n);
    }
  }
  std::vector<IndexedRule> added;
  const auto first_added = uint32_t(index.rules.size());
  b.walk_top(std::span(now).subspan(head, new_end - head), added);
  for (auto n = first_added; n < index.rules.size(); ++n) b.note_edited(n);
  // The rules kept after the edit are those in the sheets now.
  std::vector<IndexedRule> rules;
  rules.reserve(now.size());
  rules.insert(rules.end(), was.begin(), was.begin() + std::ptrdiff_t(head));
  rules.insert(rules.end(), added.begin(), added.end());
  rules.insert(rules.end(), was.begin() + std::ptrdiff_t(gone_end), was.end());
  for (size_t i = 0; i < rules.size(); ++i) rules[i].rule = now[i];
  record.rules = std::move(rules);
  record.sheets.assign(author_sheets.begin(), author_sheets.end());
  record.dead = dead;
  ++index.edition;
  return true;
}

bool StyleIndex::attribute_free(std::string_view name, std::string_view element) const {
  std::optional<size_t> free = free_name(name);
  if (!free) return false;
  if (*free == std::size(kFreeNames)) return !tests_aria_or_data;
  return std::none_of(free_name_tests[*free].begin(), free_name_tests[*free].end(),
                      [&](const std::optional<std::string>& type) { return !type || *type == element; });
}

bool StyleIndex::id_matters(const std::optional<std::string>& id) const {
  if (quirks) return true;
  if (!id) return false;
  return named_ids.contains(*id) || std::any_of(id_tests.begin(), id_tests.end(), [&](const SimpleSelector& s) {
           return attribute_value_matches(s, *id);
         });
}

bool StyleIndex::class_matters(const std::string& c) const {
  return quirks || named_classes.contains(c);
}

bool StyleIndex::same_named_classes(std::string_view a_text, std::span<const std::string> a, std::string_view b_text,
                                    std::span<const std::string> b) const {
  if (quirks) return std::ranges::equal(a, b);
  for (const SimpleSelector& s : class_tests) {
    if (attribute_value_matches(s, a_text) != attribute_value_matches(s, b_text)) return false;
  }
  auto named = [&](const std::string& c) { return named_classes.contains(c); };
  auto x = a | std::views::filter(named);
  auto y = b | std::views::filter(named);
  return std::ranges::equal(x, y);
}

void sort_rule_numbers(const StyleIndex& index, std::vector<uint32_t>& numbers) {
  auto less = [&](uint32_t a, uint32_t b) { return normal_less(index.rules[a], index.rules[b]); };
  // An element matches a few rules: a stable insertion sort orders them as
  // the merge sort does, without the merge sort's buffer.
  if (numbers.size() <= 16) {
    for (size_t i = 1; i < numbers.size(); ++i) {
      uint32_t n = numbers[i];
      size_t j = i;
      for (; j > 0 && less(n, numbers[j - 1]); --j) numbers[j] = numbers[j - 1];
      numbers[j] = n;
    }
    return;
  }
  std::stable_sort(numbers.begin(), numbers.end(), less);
}

namespace {

// Appends declarations in cascade order and records, for each, where its
// origin and its cascade layer begin. A layer is a run of declarations with
// the same group key: presentational hints, the outer tree's rules, each
// author layer (normal, then important) and the style attribute, a layer
// of its own above the unlayered rules.
struct CascadeWriter {
  DeclarationRefs& out;
  uint32_t origin_start = 0, layer_start = 0;
  uint64_t group = ~uint64_t(0);

  void begin_origin() { origin_start = uint32_t(out.size()); }
  void begin_layer(uint32_t kind, uint32_t layer) {
    uint64_t key = uint64_t(kind) << 32 | layer;
    if (key == group) return;
    group = key;
    layer_start = uint32_t(out.size());
  }
  void take(const DeclarationList& list, bool important) {
    for (const DeclaredValue& d : list) {
      if (d.important == important) out.push_back({&d.declaration, origin_start, layer_start});
    }
  }
};

enum GroupKind : uint32_t { kUserAgent, kHints, kOuterNormal, kAuthorNormal, kStyleNormal, kAuthorImportant,
                            kOuterImportant, kStyleImportant };

}  // namespace

void collect_declarations(const StyleIndex& index, std::span<const uint32_t> element_rules,
                          std::span<const RuleEntry* const> scope_rules, const DeclarationList& hints,
                          const DeclarationList& style, DeclarationRefs& out) {
  out.clear();
  CascadeWriter w{out};
  auto rules_of = [&](uint8_t origin, bool important) {
    for (uint32_t n : element_rules) {
      const RuleEntry& e = index.rules[n];
      if (e.origin != origin) continue;
      if (origin == 1) w.begin_layer(important ? kAuthorImportant : kAuthorNormal, e.layer);
      w.take(*e.declarations, important);
    }
  };
  auto scope = [&](bool important) {
    w.begin_layer(important ? kOuterImportant : kOuterNormal, 0);
    for (const RuleEntry* e : scope_rules) w.take(*e->declarations, important);
  };
  w.begin_layer(kUserAgent, 0);
  rules_of(0, false);
  // Hints and author rules form the author origin: revert there rolls back to
  // the user agent's declarations.
  w.begin_origin();
  w.begin_layer(kHints, 0);
  w.take(hints, false);
  scope(false);
  rules_of(1, false);
  w.begin_layer(kStyleNormal, 0);
  w.take(style, false);
  if (!index.layered) {
    rules_of(1, true);
  } else {
    std::vector<const RuleEntry*> important;
    for (uint32_t n : element_rules) {
      const RuleEntry& e = index.rules[n];
      if (e.origin == 1 && std::any_of(e.declarations->begin(), e.declarations->end(),
                                       [](const DeclaredValue& d) { return d.important; })) {
        important.push_back(&e);
      }
    }
    std::stable_sort(important.begin(), important.end(), [](const RuleEntry* a, const RuleEntry* b) {
      return a->important_high != b->important_high ? a->important_high < b->important_high
                                                    : a->important_low < b->important_low;
    });
    for (const RuleEntry* e : important) {
      w.begin_layer(kAuthorImportant, e->layer);
      w.take(*e->declarations, true);
    }
  }
  scope(true);
  w.begin_layer(kStyleImportant, 0);
  w.take(style, true);
  // Important user-agent declarations outrank every author one; reverting
  // them leaves nothing, so both rollback points are the start.
  w.origin_start = w.layer_start = 0;
  rules_of(0, true);
}

// ---- container queries ----

void register_container(ContainerContext& c, dom::NodeId node, int32_t inherited, const ComputedStyle& style,
                        size_t node_count) {
  if ((style.container_type == 0 && !style.container_name) || style.display == 0) {
    if (node < c.nearest_container.size()) c.nearest_container[node] = inherited;
    return;
  }
  if (c.nearest_container.empty()) {
    c.nearest_container.assign(node_count, -1);
    c.container_parent.assign(node_count, -1);
  }
  c.nearest_container[node] = int32_t(node);
  c.container_parent[node] = inherited;
  c.container_records[node] = {style.container_name, style.container_type, style.font_size};
  if (style.container_type != 0) c.size_container_seen = true;
}

namespace {

int32_t parent_container(const ContainerContext& c, int32_t node) {
  return node >= 0 && size_t(node) < c.container_parent.size() ? c.container_parent[node] : -1;
}

bool compare(ComparisonOp op, float v, float t) {
  switch (op) {
    case ComparisonOp::Less: return v < t;
    case ComparisonOp::LessEqual: return v <= t + 0.0001f;
    case ComparisonOp::Equal: return std::fabs(v - t) < 0.0001f;
    case ComparisonOp::GreaterEqual: return v + 0.0001f >= t;
    default: return v > t;
  }
}

QueryResult eval_feature(const MediaFeature& f, float width, float height, float em, float rem) {
  using Q = QueryResult;
  auto from = [](bool b) { return b ? Q::True : Q::False; };
  if (f.name == "width" || f.name == "inline-size" || f.name == "height" || f.name == "block-size") {
    float v = (f.name == "width" || f.name == "inline-size") ? width : height;
    if (f.comparisons.empty()) return from(v != 0);
    for (const MediaComparison& c : f.comparisons) {
      float t;
      switch (c.value.kind) {
        case MediaValue::Kind::Number: if (c.value.number != 0) return Q::Unknown; t = 0; break;
        case MediaValue::Kind::Length: t = c.value.number; break;
        case MediaValue::Kind::FontRelative: t = c.value.number * em; break;
        case MediaValue::Kind::RootFontRelative: t = c.value.number * rem; break;
        default: return Q::Unknown;
      }
      if (!compare(c.op, v, t)) return Q::False;
    }
    return Q::True;
  }
  if (f.name == "aspect-ratio") {
    float v = height > 0 ? width / height : INFINITY;
    if (f.comparisons.empty()) return from(v != 0);
    for (const MediaComparison& c : f.comparisons) {
      if (c.value.kind != MediaValue::Kind::Number && c.value.kind != MediaValue::Kind::Ratio) return Q::Unknown;
      if (!compare(c.op, v, c.value.number)) return Q::False;
    }
    return Q::True;
  }
  if (f.name == "orientation") {
    if (f.comparisons.empty()) return Q::True;
    if (f.comparisons.size() != 1 || f.comparisons[0].op != ComparisonOp::Equal ||
        f.comparisons[0].value.kind != MediaValue::Kind::Ident) {
      return Q::Unknown;
    }
    const std::string& id = f.comparisons[0].value.ident;
    if (id == "portrait") return from(height >= width);
    if (id == "landscape") return from(height < width);
  }
  return Q::Unknown;
}

bool names_hold(const ContainerRecord& r, const std::string& name) {
  return r.container_name && std::find(r.container_name->begin(), r.container_name->end(), name) != r.container_name->end();
}

}  // namespace

QueryResult eval_container_query(const MediaCondition& q, float width, float height, float em, float rem) {
  using Q = QueryResult;
  switch (q.kind) {
    case MediaCondition::Kind::Not: {
      if (q.children.empty()) return Q::Unknown;
      Q r = eval_container_query(q.children[0], width, height, em, rem);
      return r == Q::Unknown ? r : r == Q::True ? Q::False : Q::True;
    }
    case MediaCondition::Kind::And: {
      Q out = Q::True;
      for (const auto& c : q.children) {
        Q r = eval_container_query(c, width, height, em, rem);
        if (r == Q::False) return r;
        if (r == Q::Unknown) out = r;
      }
      return out;
    }
    case MediaCondition::Kind::Or: {
      Q out = Q::False;
      for (const auto& c : q.children) {
        Q r = eval_container_query(c, width, height, em, rem);
        if (r == Q::True) return r;
        if (r == Q::Unknown) out = r;
      }
      return out;
    }
    case MediaCondition::Kind::Feature: return eval_feature(q.feature, width, height, em, rem);
    default: return Q::Unknown;
  }
}

bool container_condition_holds(const ContainerContext& ctx, std::span<const IndexedContainer> containers,
                               uint32_t number, int32_t start, float root_font_size) {
  if (number == 0) return true;
  if (start < 0 || ctx.container_records.empty()) return false;
  while (number != 0) {
    if (number > containers.size()) return false;
    const ContainerCondition& cond = *containers[number - 1].condition;
    const bool has_query = cond.condition.kind != MediaCondition::Kind::Unknown || cond.needs_inline || cond.needs_block;
    int32_t c = start;
    const ContainerRecord* found = nullptr;
    while (c >= 0) {
      auto it = ctx.container_records.find(dom::NodeId(c));
      if (it != ctx.container_records.end()) {
        const ContainerRecord& r = it->second;
        bool named = !cond.name || names_hold(r, *cond.name);
        bool typed = !has_query || r.container_type == 1 || (r.container_type == 2 && !cond.needs_block);
        if (named && typed) { found = &r; break; }
      }
      c = parent_container(ctx, c);
    }
    if (!found) return false;
    if (has_query) {
      if (!ctx.sizes) return false;
      auto size = ctx.sizes->find(dom::NodeId(c));
      if (size == ctx.sizes->end()) return false;
      if (eval_container_query(cond.condition, size->second.first, size->second.second, found->font_size,
                               root_font_size) != QueryResult::True) {
        return false;
      }
    }
    number = containers[number - 1].parent;
  }
  return true;
}

std::pair<float, float> container_unit_base(const ContainerContext& ctx, int32_t start, float vw, float vh) {
  std::optional<float> w, h;
  for (int32_t c = start; c >= 0 && !(w && h); c = parent_container(ctx, c)) {
    auto it = ctx.container_records.find(dom::NodeId(c));
    if (it == ctx.container_records.end()) continue;
    const ContainerSizes::mapped_type* size = nullptr;
    if (ctx.sizes) {
      auto s = ctx.sizes->find(dom::NodeId(c));
      if (s != ctx.sizes->end()) size = &s->second;
    }
    uint8_t type = it->second.container_type;
    if (!w && (type == 1 || type == 2)) w = size ? size->first : vw;
    if (!h && type == 1) h = size ? size->second : vh;
  }
  return {w.value_or(vw), h.value_or(vh)};
}

// ---- the document walk ----

void AncestorFilter::change(uint32_t hash, bool add) {
  for (uint32_t i : {hash & 4095u, (hash >> 12) & 4095u}) {
    uint8_t& c = counters_[i];
    if (add) c = c == 255 ? 255 : uint8_t(c + 1);
    else if (c >= 1 && c <= 254) --c;
  }
}

void AncestorFilter::update(const dom::ElementData& element, bool add) {
  change(selector_hash(HashKind::Type, element.name), add);
  if (element.id) change(selector_hash(HashKind::Id, *element.id), add);
  for (const std::string& c : element.classes) change(selector_hash(HashKind::Class, c), add);
}

uint32_t AncestorFilter::class_hash(const std::string& token) {
  ClassHash& m = class_hashes_[(reinterpret_cast<uintptr_t>(&token) / sizeof(std::string)) % class_hashes_.size()];
  if (m.token != &token) m = {&token, selector_hash(HashKind::Class, token)};
  return m.hash;
}

void AncestorFilter::enter(const dom::ElementData& element) {
  const size_t start = entered_.size();
  entered_.push_back(selector_hash(HashKind::Type, element.name));
  if (element.id) entered_.push_back(selector_hash(HashKind::Id, *element.id));
  for (const std::string& c : element.classes) entered_.push_back(class_hash(c));
  for (size_t i = start; i < entered_.size(); ++i) change(entered_[i], true);
  entered_.push_back(uint32_t(entered_.size() - start));
}

void AncestorFilter::leave() {
  const uint32_t count = entered_.back();
  entered_.pop_back();
  for (uint32_t i = 0; i < count; ++i) {
    change(entered_.back(), false);
    entered_.pop_back();
  }
}

bool AncestorFilter::may_match(const std::array<uint32_t, 4>& ancestor_hashes) const {
  // The hashes fill the array from the front: the first empty one ends them.
  for (uint32_t h : ancestor_hashes) {
    if (h == 0) break;
    if (counters_[h & 4095u] == 0 || counters_[(h >> 12) & 4095u] == 0) return false;
  }
  return true;
}

namespace {

using dom::NodeId;

bool uses_counters(const SharedStyle& s);

// Grows a table with an entry per node to `count` entries. A table that
// has to move takes room for a quarter more nodes: the nodes scripts add
// after a pass then do not move it again, and each move copies it into
// memory touched for the first time.
template <class T>
void grow_per_node(std::vector<T>& table, size_t count) {
  if (table.size() >= count) return;
  if (table.capacity() < count) table.reserve(count + count / 4);
  table.resize(count);
}

// Distinct style attribute texts kept between passes; a page that writes
// ever new texts (an animation through element.style) starts the cache over.
constexpr size_t kMaxInlineStyles = 8192;

}  // namespace

// The last few shareable elements styled under each parent style, the
// latest first: a sibling or cousin with the same name, the same matched
// rules, presentational hints and style attribute, whose parent has that very style, custom
// properties and nearest container, takes the style of one of them instead
// of computing one. Several are kept because siblings of a few kinds take
// turns (the tokens of a highlighted code block, a term and its
// description). An entry keeps the parent style alive, so that no other
// style takes its address.
//
// A walk leaves its entries to the restyle after it (see RestyleBuffers).
// The same parent style, rules, name and environment give the same style in
// any walk, but the element an entry names may have changed since: an entry
// from an earlier walk serves only elements whose rules were matched, and
// only when its style reads no attributes and its element had no
// presentational hints (their URLs follow the base URL, which may move).
struct StyleSharing {
  struct Entry {
    SharedStyle parent;
    std::shared_ptr<const CustomProperties> parent_custom;
    int32_t container = -1;
    std::vector<uint32_t> rules;
    std::string hints;
    SharedStyle style;
    std::shared_ptr<const CustomProperties> custom;
    dom::NodeId element = 0;
    uint64_t look = 0;  // look() of the element
    uint32_t scope = 0;
    // The candidate rules that read places, tried on the element: rule
    // number * 2 + whether it matched.
    std::vector<uint32_t> placed;
    std::string name;   // the element's
    uint64_t walk = 0;  // the walk that made it or an element took it in
    // The declarations of its style attribute: one parsed object serves
    // every element whose attribute has the same text.
    std::shared_ptr<const DeclarationList> style_attribute;
  };
  // Each entry on the heap, so that moving one to the front moves pointers.
  using Entries = std::vector<std::unique_ptr<Entry>>;
  std::unordered_map<const ComputedStyle*, Entries> by_parent;
  uint64_t walk = 0;  // the walk using the entries
  // What the entries' styles were computed with.
  std::shared_ptr<const StyleIndex> index;
  float viewport_width = 0, viewport_height = 0, root_font_size = 16;
};

namespace {

// A button element, or an input but one of the kinds that draw no field
// (check boxes, radio buttons, sliders, colour wells, file choosers,
// images, hidden ones): push buttons and text fields have a native face.
bool has_native_face(const dom::ElementData& e) {
  if (e.name == "button") return true;
  if (e.name != "input") return false;
  auto type = e.get_attribute("type");
  if (!type) return true;
  for (std::string_view other : {"checkbox", "radio", "range", "color", "file", "image", "hidden"}) {
    if (eq_ignore_ascii_case(*type, other)) return false;
  }
  return true;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim_spaces(std::string_view v) {
  while (!v.empty() && is_ascii_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_ascii_space(v.back())) v.remove_suffix(1);
  return v;
}

// The document's default language: that of the last meta element among
// the head's children (and the root's) whose http-equiv is
// content-language and whose content names one language (none with a
// comma), else the first one the response's Content-Language header names.
std::string document_language(const dom::Document& doc) {
  std::string pragma;
  auto read_metas = [&](dom::NodeId parent) {
    for (auto c = doc.node(parent).first_child; c; c = doc.node(*c).next_sibling) {
      const dom::ElementData* e = doc.element(*c);
      if (!e || e->name != "meta") continue;
      auto equiv = e->get_attribute("http-equiv");
      auto content = e->get_attribute("content");
      if (!equiv || !content || !eq_ignore_ascii_case(trim_spaces(*equiv), "content-language")) continue;
      if (content->find(',') != std::string_view::npos) continue;
      std::string_view v = trim_spaces(*content);
      size_t end = 0;
      while (end < v.size() && !is_ascii_space(v[end])) ++end;
      if (end) pragma = std::string(v.substr(0, end));
    }
  };
  if (std::optional<dom::NodeId> root = doc.document_element()) {
    read_metas(*root);
    for (auto c = doc.node(*root).first_child; c; c = doc.node(*c).next_sibling)
      if (const dom::ElementData* e = doc.element(*c); e && e->name == "head") read_metas(*c);
  }
  return pragma.empty() ? doc.content_language : pragma;
}

constexpr uint8_t kDisplayListItem = 8;

struct PseudoLists {
  std::vector<uint32_t> element, before, after, marker;
  std::vector<std::pair<uint32_t, uint32_t>> scope_element, scope_before, scope_after, scope_marker;  // (scope, rule)

  // Empties every list, keeping its room for the next element.
  void clear() {
    element.clear();
    before.clear();
    after.clear();
    marker.clear();
    scope_element.clear();
    scope_before.clear();
    scope_after.clear();
    scope_marker.clear();
  }
  bool no_marker_rules() const { return marker.empty() && scope_marker.empty(); }
};

// The properties a list marker takes from ::marker rules: its colour, its
// fonts and line height, white-space, letter-spacing, text-transform,
// content, direction, unicode-bidi, text-combine-upright, animations and
// transitions, and custom properties.
// The others keep what the marker takes from its item.
bool applies_to_marker(PropertyId id) {
  std::string_view n = property_name(id);
  static constexpr std::string_view kNames[] = {"color", "white-space", "white-space-collapse", "text-wrap-mode",
                                                "content", "direction", "unicode-bidi", "text-combine-upright",
                                                "letter-spacing", "line-height", "text-transform"};
  if (std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames)) return true;
  return n.starts_with("font") || n.starts_with("animation") || n.starts_with("transition");
}

// Whether the declaration sets a property the test holds for (a custom
// property always counts).
template <class Test>
bool sets_property(const Declaration& d, Test test) {
  switch (d.kind) {
    case Declaration::kCustom:
      return true;
    case Declaration::kCssWide:
      return test(d.get<CssWide>().property);
    case Declaration::kWithVariables: {
      const auto& ids = d.get<WithVariables>().properties;
      return std::any_of(ids.begin(), ids.end(), test);
    }
    default:
      return test(d.property_id());
  }
}

bool applies_to_marker(const Declaration& d) {
  return sets_property(d, [](PropertyId id) { return applies_to_marker(id); });
}

// Drops the declarations a marker does not take, keeping where each origin
// and layer starts among those left.
void keep_marker_declarations(DeclarationRefs& refs) {
  std::vector<uint32_t> kept_before(refs.size() + 1);
  DeclarationRefs kept;
  for (size_t i = 0; i < refs.size(); ++i) {
    kept_before[i] = uint32_t(kept.size());
    if (applies_to_marker(*refs[i].declaration)) kept.push_back(refs[i]);
  }
  kept_before[refs.size()] = uint32_t(kept.size());
  for (CascadedDeclaration& r : kept) {
    r.origin_start = kept_before[r.origin_start];
    r.layer_start = kept_before[r.layer_start];
  }
  refs = std::move(kept);
}

bool colours_only_differ(const ComputedStyle& a, const ComputedStyle& b);

struct Walk {
  DocumentStyles& out;
  const StyleIndex& document_index;
  const ShadowScopes& scopes;
  const dom::Document& doc;
  float vw, vh;
  const UrlResolver& resolver;
  const TransitionContext* transitions;
  MatchContext match;
  std::vector<ShadowScope> descriptors;
  std::vector<std::shared_ptr<const CustomProperties>> custom;
  std::vector<uint32_t> scope_of;
  // Where the walk notes the nodes whose entries of `custom` and `scope_of`
  // it writes, when those are buffers kept between restyles.
  std::vector<NodeId>* written = nullptr;
  ContainerContext containers;
  bool container_features = false;
  float root_font_size = 16;
  // What ex, ch, ic and cap measure, and the root element's style once it
  // has one (the root units measure its font).
  const FontMetrics* font_metrics = nullptr;
  SharedStyle root_style;
  // The body, and whether a subtree restyle styled it again.
  std::optional<NodeId> body;
  bool body_revisited = false;
  // A restyle short of the whole document gives up as soon as the root
  // element's style (`root_before`) changes in more than its colours.
  std::optional<NodeId> root_kept;
  SharedStyle root_before;
  ComputedStyle initial_parent = initial_style();
  PseudoLists lists;
  std::vector<uint32_t> placed;  // as SharedEntry::placed, of the element gather() matched
  DeclarationRefs refs;
  // Off in quirks mode: ids and classes then match ignoring case.
  AncestorFilter filter;
  bool filter_on = false;
  // A script reads this pseudo-element of the element it styles (1 before,
  // 2 after, 4 marker): its style is made whether or not it has content
  // (a marker's from no rules), and stored as the element's before entry.
  uint8_t script_pseudo = 0;
  using SharedEntry = StyleSharing::Entry;
  using SharedEntries = StyleSharing::Entries;
  static constexpr size_t kSharedPerParent = 16;
  StyleSharing sharing;
  // Whether the entry was made, or taken by an element, in this walk: only
  // those speak for their elements as they are now.
  bool fresh(const SharedEntry& c) const { return c.walk == sharing.walk; }

  // Moves the entry the element took its style from to the front.
  static void promote(SharedEntries& entries, size_t i) {
    std::rotate(entries.begin(), entries.begin() + std::ptrdiff_t(i), entries.begin() + std::ptrdiff_t(i) + 1);
  }
  static void remember(SharedEntries& entries, SharedEntry entry) {
    if (entries.size() == kSharedPerParent) entries.pop_back();
    entries.insert(entries.begin(), std::make_unique<SharedEntry>(std::move(entry)));
  }
  // The entries of sharing.by_parent lately looked up, by the parent style's
  // address, with null entries for a parent that has none: the children of
  // one parent, and the cousins under parents sharing a style, look up the
  // same few. The map's entries stay where they are until it is cleared,
  // and an entry keeps its parent style, so no other style takes the address.
  struct ParentEntries {
    const ComputedStyle* parent = nullptr;
    SharedEntries* entries = nullptr;
  };
  std::array<ParentEntries, 64> parent_memo{};
  ParentEntries& parent_slot(const ComputedStyle& parent) {
    // The top six bits of the address's Fibonacci hash.
    return parent_memo[(reinterpret_cast<uintptr_t>(&parent) * 0x9E3779B97F4A7C15u) >> 58];
  }
  SharedEntries* shared_under(const ComputedStyle& parent) {
    ParentEntries& m = parent_slot(parent);
    if (m.parent != &parent) {
      auto it = sharing.by_parent.find(&parent);
      m = {&parent, it == sharing.by_parent.end() ? nullptr : &it->second};
    }
    return m.entries;
  }
  SharedEntries& entries_under(const ComputedStyle& parent) {
    SharedEntries& entries = sharing.by_parent[&parent];
    parent_slot(parent) = {&parent, &entries};
    return entries;
  }
  // Parsed presentational hints by their text: the cells of a bordered table
  // all carry the same few.
  std::unordered_map<std::string, DeclarationList> parsed_hints;
  InlineStyleCache* inline_styles = nullptr;

  Walk(DocumentStyles& o, const StyleIndex& index, const ShadowScopes& s, const dom::Document& d, float w, float h,
       const UrlResolver& r, const TransitionContext* t, MatchContext m)
      : out(o), document_index(index), scopes(s), doc(d), vw(w), vh(h), resolver(r), transitions(t),
        match(std::move(m)), filter_on(!match.quirks) {}

  // Whether `root` has the font the lengths styled so far measured their
  // root units in.
  bool same_root_font(const ComputedStyle& root) const {
    const ComputedStyle& old = root_style ? *root_style : initial_style();
    bool families = old.font_family == root.font_family ||
                    (old.font_family && root.font_family && *old.font_family == *root.font_family);
    return families && old.font_family_flag == root.font_family_flag && old.font_weight == root.font_weight &&
           old.font_style == root.font_style && old.font_stretch == root.font_stretch;
  }

  const StyleIndex& index_of(uint32_t scope) const {
    return scope == 0 ? document_index : *scopes.scopes[scope - 1].index;
  }
  const ShadowScope* descriptor_of(uint32_t scope) const { return scope == 0 ? nullptr : &descriptors[scope - 1]; }

  void note_written(NodeId n) {
    if (written) written->push_back(n);
  }
  // Starts the custom properties of an element's ancestors at those of its
  // parent's computed style.
  void seed_custom(const std::vector<NodeId>& chain) {
    if (chain.empty()) return;
    note_written(chain.front());
    const SharedStyle& s = out.styles[chain.front()];
    custom[chain.front()] = s ? s->custom_properties : nullptr;
  }

  int32_t nearest(NodeId n) const {
    return n < containers.nearest_container.size() ? containers.nearest_container[n] : -1;
  }

  SharedStyle start_transitions(NodeId node, uint8_t pseudo, SharedStyle style, const ComputedStyle* parent) {
    if (!transitions || !transitions->start_transitions) return style;
    return transitions->start_transitions(transitions->state, node, pseudo, std::move(style), parent);
  }

  void build_descriptors() {
    for (uint32_t i = 0; i < scopes.scopes.size(); ++i) {
      ShadowScope d;
      d.tree_key = i + 1;
      d.host = scopes.scopes[i].host;
      d.shadow_root = scopes.scopes[i].root;
      descriptors.push_back(std::move(d));
    }
    for (const auto& [node, chain] : scopes.slot_chain) {
      for (const auto& [slot, scope] : chain) {
        if (scope >= 1 && scope <= descriptors.size()) descriptors[scope - 1].slot_assignments[node] = chain;
      }
    }
  }

  // Whether a candidate rule matches, the matcher skipped where its sieve
  // already tells.
  bool sifted_match(const RuleSieve& q, const Selector& selector, NodeId element, const ShadowScope* scope) const {
    if (q.focused && doc.focused_element != element) return false;
    return selector.matches(element, match, scope);
  }

  // `parent`: the name of the element's parent, null when that is no element.
  void match_rules(NodeId element, const StyleIndex& index, const ShadowScope* scope, int32_t inherited,
                   std::span<const uint32_t> candidates, const std::string* parent) {
    for (uint32_t n : candidates) {
      const RuleSieve& q = index.sieves[n];
      if (filter_on && !filter.may_match(q.ancestor_hashes)) continue;
      if (q.parent_type && !scope && (!parent || *parent != *q.parent_type)) continue;
      const RuleEntry& e = index.rules[n];
      bool matched = q.implied || sifted_match(q, *e.selector, element, scope);
      if (e.reads_place) placed.push_back(n * 2 + matched);
      if (!matched) continue;
      switch (e.selector->pseudo_element) {
        case PseudoElement::Before: lists.before.push_back(n); break;
        case PseudoElement::After: lists.after.push_back(n); break;
        case PseudoElement::Marker: lists.marker.push_back(n); break;
        default:
          if (e.container && !container_condition_holds(containers, index.containers, e.container, inherited, root_font_size)) break;
          lists.element.push_back(n);
      }
    }
  }

  void match_scope_rules(NodeId element, uint32_t scope, const std::vector<uint32_t>& rules, int32_t inherited) {
    const StyleIndex& index = index_of(scope);
    for (uint32_t n : rules) {
      const RuleEntry& e = index.rules[n];
      if (!e.selector->matches(element, match, descriptor_of(scope))) continue;
      switch (e.selector->pseudo_element) {
        case PseudoElement::Before: lists.scope_before.push_back({scope, n}); break;
        case PseudoElement::After: lists.scope_after.push_back({scope, n}); break;
        case PseudoElement::Marker: lists.scope_marker.push_back({scope, n}); break;
        default:
          if (e.container && !container_condition_holds(containers, index.containers, e.container, inherited, root_font_size)) break;
          lists.scope_element.push_back({scope, n});
      }
    }
  }

  std::vector<const RuleEntry*> entries(std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [&](auto a, auto b) {
      return normal_less(index_of(a.first).rules[a.second], index_of(b.first).rules[b.second]);
    });
    std::vector<const RuleEntry*> out;
    for (auto [scope, n] : pairs) out.push_back(&index_of(scope).rules[n]);
    return out;
  }

  // The document index's class rules for each class token lately looked
  // up, by the token's address: elements whose class attributes have the
  // same text share one list of tokens, so most of a page's lookups repeat
  // one made before, and a token stays where it is while the walk runs.
  struct ClassRules {
    const std::string* token = nullptr;
    const std::vector<uint32_t>* rules = nullptr;  // null: no rule names the class
  };
  std::array<ClassRules, 256> class_memo{};
  const std::vector<uint32_t>* class_rules(const StyleIndex& index, const std::string& token) {
    ClassRules& m = class_memo[(reinterpret_cast<uintptr_t>(&token) / sizeof(std::string)) % class_memo.size()];
    if (m.token != &token) {
      auto it = index.by_class.find(token);
      m = {&token, it == index.by_class.end() ? nullptr : &it->second};
    }
    return m.rules;
  }

  void gather(NodeId node, const dom::ElementData& e, uint32_t scope, int32_t inherited) {
    lists.clear();
    placed.clear();
    ++out.matched;
    const StyleIndex& index = index_of(scope);
    const ShadowScope* desc = descriptor_of(scope);
    const dom::NodeLink parent_node = doc.node(node).parent;
    const dom::ElementData* parent_element = parent_node ? doc.element(*parent_node) : nullptr;
    const std::string* parent = parent_element ? &parent_element->name : nullptr;
    auto bucket = [&](const std::unordered_map<std::string, std::vector<uint32_t>>& map, const std::string& key) {
      auto it = map.find(index.quirks ? ascii_lower(key) : key);
      if (it != map.end()) match_rules(node, index, desc, inherited, it->second, parent);
    };
    if (e.id) bucket(index.by_id, *e.id);
    const bool remembered = &index == &document_index && !index.quirks;
    // A class named twice looks up its rules once; an element of many
    // classes tells repeats by a set rather than comparing each class with
    // all before it.
    constexpr size_t kComparedClasses = 32;
    std::unordered_set<std::string_view> classes_seen;
    for (size_t i = 0; i < e.classes.size(); ++i) {
      const bool repeated = e.classes.size() > kComparedClasses
                                ? !classes_seen.insert(e.classes[i]).second
                                : std::find(e.classes.begin(), e.classes.begin() + std::ptrdiff_t(i), e.classes[i]) !=
                                      e.classes.begin() + std::ptrdiff_t(i);
      if (repeated) continue;
      if (!remembered) {
        bucket(index.by_class, e.classes[i]);
      } else if (const std::vector<uint32_t>* rules = class_rules(index, e.classes[i])) {
        match_rules(node, index, desc, inherited, *rules, parent);
      }
    }
    if (!index.by_tag.empty()) {
      auto it = index.by_tag.find(e.name);
      if (it != index.by_tag.end()) match_rules(node, index, desc, inherited, it->second, parent);
    }
    if (!index.by_attribute.empty()) {
      // An element with many attributes tells repeated names by a set of
      // lower-cased names rather than comparing each with all before it.
      constexpr size_t kCompared = 32;
      std::unordered_set<std::string> seen;
      for (size_t i = 0; i < e.attrs.size(); ++i) {
        const std::string& name = e.attrs[i].name;
        // Attribute selectors find names ignoring ASCII case: an element's
        // names that differ only in case look up one bucket, once.
        bool repeated = false;
        if (e.attrs.size() > kCompared) {
          repeated = !seen.insert(ascii_lower(name)).second;
        } else {
          for (size_t j = 0; j < i && !repeated; ++j) repeated = eq_ignore_ascii_case(e.attrs[j].name, name);
        }
        if (repeated) continue;
        auto it = std::any_of(name.begin(), name.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; })
                      ? index.by_attribute.find(ascii_lower(name))
                      : index.by_attribute.find(name);
        if (it != index.by_attribute.end()) match_rules(node, index, desc, inherited, it->second, parent);
      }
    }
    match_rules(node, index, desc, inherited, index.universal, parent);
    sort_rule_numbers(index, lists.element);
    sort_rule_numbers(index, lists.before);
    sort_rule_numbers(index, lists.after);
    sort_rule_numbers(index, lists.marker);
    if (auto h = scopes.scope_of_host.find(node); h != scopes.scope_of_host.end()) {
      match_scope_rules(node, h->second, index_of(h->second).host_rules, inherited);
    }
    if (auto c = scopes.slot_chain.find(node); c != scopes.slot_chain.end()) {
      for (auto [slot, s] : c->second) match_scope_rules(node, s, index_of(s).slotted_rules, inherited);
    }
  }

  // The declarations of the element's first style attribute (shared, never
  // null), parsed once per text when the walk has a cache. A text whose
  // parse resolved a URL is not kept: its meaning follows the base URL. An
  // attribute the page's policy refused declares nothing.
  std::shared_ptr<const DeclarationList> style_attribute(dom::NodeId node, const dom::ElementData& e) {
    static const auto kNone = std::make_shared<const DeclarationList>();
    if (!doc.refused_styles.empty() && doc.refused_styles.contains(node)) return kNone;
    for (const dom::Attribute& a : e.attrs) {
      if (a.name != "style") continue;
      size_t b = a.value.find_first_not_of(" \t\n\r\f\v");
      if (b == std::string::npos) return kNone;
      if (a.value.find("cq") != std::string::npos && uses_container_units(a.value)) container_features = true;
      if (!inline_styles) return std::make_shared<const DeclarationList>(parse_declaration_block(a.value, resolver));
      {
        std::lock_guard lock(inline_styles->lock);
        if (auto it = inline_styles->parsed.find(a.value); it != inline_styles->parsed.end()) return it->second;
      }
      bool resolved = false;
      UrlResolver noting = [&](std::string_view url) {
        resolved = true;
        return resolver ? resolver(url) : std::string(url);
      };
      auto parsed = std::make_shared<const DeclarationList>(parse_declaration_block(a.value, noting));
      if (resolved) return parsed;
      std::lock_guard lock(inline_styles->lock);
      if (inline_styles->parsed.size() >= kMaxInlineStyles) inline_styles->parsed.clear();
      inline_styles->parsed.emplace(a.value, parsed);
      return parsed;
    }
    return kNone;
  }

  ApplyContext apply_context(const ComputedStyle& parent, NodeId node, int32_t container) {
    ApplyContext c{&parent, &doc, node, root_font_size, vw, vh, vw, vh, font_metrics, root_style.get()};
    if (container_features && !containers.container_records.empty()) {
      std::tie(c.container_width, c.container_height) = container_unit_base(containers, container, vw, vh);
    }
    return c;
  }

  SharedStyle pseudo_style(NodeId node, uint32_t scope, std::vector<uint32_t>& rules,
                           std::vector<std::pair<uint32_t, uint32_t>>& pairs, const SharedStyle& element_style,
                           int32_t inherited) {
    if (rules.empty() && pairs.empty() && !script_pseudo) return nullptr;
    const StyleIndex& index = index_of(scope);
    int32_t container = nearest(node) >= 0 ? nearest(node) : inherited;
    std::erase_if(rules, [&](uint32_t n) {
      uint32_t c = index.rules[n].container;
      return c && !container_condition_holds(containers, index.containers, c, container, root_font_size);
    });
    auto scope_entries = entries(pairs);
    static const DeclarationList kNone;
    collect_declarations(index, rules, scope_entries, kNone, kNone, refs);
    ElementStyle r = compute_element_style(refs, *element_style, custom[node],
                                           apply_context(*element_style, node, container), false);
    // Content hidden with display: none is kept for scripts to read; the
    // box tree and the counters pass over it.
    if (!r.style.content_text && !script_pseudo) return nullptr;
    return std::make_shared<const ComputedStyle>(std::move(r.style));
  }

  // The style of a list item's marker under the ::marker rules matched
  // (none without such rules, unless a script asks): made from the item's
  // style, with only the declarations a marker takes.
  SharedStyle marker_style(NodeId node, uint32_t scope, const SharedStyle& item_style, int32_t inherited) {
    if (lists.no_marker_rules() && !script_pseudo) return nullptr;
    const StyleIndex& index = index_of(scope);
    int32_t container = nearest(node) >= 0 ? nearest(node) : inherited;
    std::erase_if(lists.marker, [&](uint32_t n) {
      uint32_t c = index.rules[n].container;
      return c && !container_condition_holds(containers, index.containers, c, container, root_font_size);
    });
    auto scope_entries = entries(lists.scope_marker);
    static const DeclarationList kNone;
    collect_declarations(index, lists.marker, scope_entries, kNone, kNone, refs);
    keep_marker_declarations(refs);
    ElementStyle r = compute_element_style(refs, *item_style, custom[node],
                                           apply_context(*item_style, node, container), false);
    // A marker does not take its item's text-transform, only its own rules'.
    bool transformed = std::any_of(refs.begin(), refs.end(), [](const CascadedDeclaration& d) {
      return d.declaration->kind != Declaration::kCustom &&
             sets_property(*d.declaration, [](PropertyId id) { return property_name(id) == "text-transform"; });
    });
    if (!transformed) r.style.text_transform = 0;
    return std::make_shared<const ComputedStyle>(std::move(r.style));
  }

  static bool same_language(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
    return a == b || (a && b && *a == *b);
  }

  // The element's content language: its lang attribute (empty: unknown),
  // else its parent's; the root's, without one, is the document's default.
  std::shared_ptr<const std::string> content_language(const dom::ElementData& e, const ComputedStyle& parent,
                                                      bool at_root) const {
    if (auto v = e.get_attribute("lang")) {
      if (v->empty()) return nullptr;
      if (parent.lang && *parent.lang == *v) return parent.lang;
      return std::make_shared<const std::string>(*v);
    }
    if (!at_root) return parent.lang;
    std::string fallback = document_language(doc);
    return fallback.empty() ? nullptr : std::make_shared<const std::string>(std::move(fallback));
  }

  // Styles one element; returns whether to descend.
  const DeclarationList& hints_for(const std::string& text) {
    static const DeclarationList kNoHints;
    if (text.empty()) return kNoHints;
    auto it = parsed_hints.find(text);
    if (it == parsed_hints.end()) it = parsed_hints.emplace(text, parse_declaration_block(text, resolver)).first;
    return it->second;
  }

  bool visit_element(NodeId node, const dom::ElementData& e) {
    const dom::Node& n = doc.node(node);
    NodeId p = n.parent.value_or(0);
    NodeId inherit_from = p;
    if (auto s = scopes.slot_of.find(node); s != scopes.slot_of.end() && out.styles[s->second.first]) {
      inherit_from = s->second.first;
    }
    note_written(node);
    const uint32_t scope = scope_of[node] = scope_of[p];
    const bool at_root = p == 0;
    const ComputedStyle& parent = at_root || !out.styles[inherit_from] ? initial_parent : *out.styles[inherit_from];
    const auto& parent_record = at_root ? document_index.property_initials : custom[inherit_from];
    const int32_t inherited = at_root ? -1 : nearest(inherit_from);

    // An element that takes its direction from its text shares with none.
    const bool may_share = !at_root && inherit_from == p && !auto_directional(e);
    SharedEntries* cached = may_share ? shared_under(parent) : nullptr;
    const uint64_t e_look = cached ? look(node, e) : 0;
    std::shared_ptr<const std::string> lang = content_language(e, parent, at_root);
    auto same_setting = [&](const SharedEntry& c) {
      return c.parent_custom == parent_record && c.container == inherited && c.scope == scope &&
             same_language(c.style->lang, lang);
    };
    auto take = [&](size_t i) {
      promote(*cached, i);
      const SharedEntry& c = *cached->front();
      custom[node] = c.custom;
      if (container_features) register_container(containers, node, inherited, *c.style, doc.nodes.size());
      return c.style;
    };
    // Look-alikes have the same presentational hints too: those are made of
    // the attributes of the element and of its nearest ancestors.
    for (size_t i = 0; cached && i < cached->size(); ++i) {
      SharedEntry& c = *(*cached)[i];
      if (!fresh(c) || !same_setting(c) || c.look != e_look || !proven_alike(c, node, e, p)) continue;
      // The element stands for the entry from now on, as below: its later
      // siblings are proven alike to it without climbing to the ancestor it
      // has in common with the entry's element. The rules that read places
      // came out for it as for that element.
      c.element = node;
      lists.clear();
      return finish_element(node, at_root, parent, scope, inherited, take(i));
    }
    std::string hint_text = presentational_hint_text(doc, node);
    gather(node, e, scope, inherited);
    const DeclarationList& hints = hints_for(hint_text);
    std::shared_ptr<const DeclarationList> inline_decls = style_attribute(node, e);
    const DeclarationList& style_decls = *inline_decls;
    const bool shareable = lists.before.empty() && lists.after.empty() && lists.scope_element.empty() &&
                           lists.scope_before.empty() && lists.scope_after.empty() && lists.no_marker_rules() &&
                           may_share;
    for (size_t i = 0; shareable && cached && i < cached->size(); ++i) {
      SharedEntry& c = *(*cached)[i];
      // The same rules give the same style, unless its content reads the
      // attributes (attr()) in which the two differ; an entry of an earlier
      // walk no longer tells its element's attributes or hints.
      if (same_setting(c) && c.hints == hint_text && (fresh(c) || c.hints.empty()) && c.rules == lists.element &&
          c.style_attribute == inline_decls && c.name == e.name &&
          (!reads_attributes(*c.style) || (fresh(c) && alike(c.element, *doc.element(c.element), node, e, false)))) {
        // The element now stands for the entry: its later siblings and
        // cousins are proven alike to it rather than to one further away.
        // An element that does not look like the entry's gets an entry of
        // its own, so that elements of both kinds taking turns (tokens
        // whose classes differ but match the same rules) are proven alike
        // to one of their own kind without matching.
        if (c.look != e_look) {
          SharedEntry copy = c;
          copy.element = node;
          copy.look = e_look;
          copy.placed = placed;
          copy.walk = sharing.walk;
          SharedStyle style = copy.style;
          custom[node] = copy.custom;
          if (container_features) register_container(containers, node, inherited, *style, doc.nodes.size());
          remember(*cached, std::move(copy));
          return finish_element(node, at_root, parent, scope, inherited, std::move(style));
        }
        c.element = node;
        c.placed = placed;
        c.walk = sharing.walk;
        return finish_element(node, at_root, parent, scope, inherited, take(i));
      }
    }
    auto scope_entries = entries(lists.scope_element);
    collect_declarations(index_of(scope), lists.element, scope_entries, hints, style_decls, refs);
    ElementStyle r = compute_element_style(refs, parent, parent_record, apply_context(parent, node, inherited), at_root);
    r.style.lang = std::move(lang);
    r.style.replaced = is_replaced_element(e.name) && !(e.name == "svg" && doc.is_html_svg(node));
    r.style.native_face = r.style.appearance == 0 && !r.author_frame && has_native_face(e);
    if (container_features) register_container(containers, node, inherited, r.style, doc.nodes.size());
    SharedStyle style = std::make_shared<const ComputedStyle>(std::move(r.style));
    custom[node] = std::move(r.custom_properties);
    if (shareable && out.styles[p]) {
      remember(entries_under(parent), {out.styles[p], parent_record, inherited, lists.element, std::move(hint_text),
                                            style, custom[node], node, cached ? e_look : look(node, e), scope, placed,
                                            e.name, sharing.walk, std::move(inline_decls)});
    }
    return finish_element(node, at_root, parent, scope, inherited, std::move(style));
  }

  // StyleIndex::id_matters of each element's id, asked once per element:
  // 0 not asked yet, 1 no, 2 yes. The look-alike checks ask it of the same
  // elements again and again, and long ids are costly to hash.
  mutable std::vector<uint8_t> id_states;
  bool id_matters(NodeId node, const dom::ElementData& e) const {
    if (id_states.empty()) id_states.assign(doc.nodes.size(), 0);
    uint8_t& state = id_states[node];
    if (state == 0) state = document_index.id_matters(e.id) ? 2 : 1;
    return state == 2;
  }

  // Whether a style's content may hold the values of attributes (attr()).
  static bool reads_attributes(const ComputedStyle& style) { return style.content_text || style.content_items; }

  // Whether two elements have the same name and attributes; with
  // `any_address`, links may differ in their href values when no selector
  // tests those (the link pseudo-classes read only whether there is one).
  // The names and ids come from the attributes: two elements whose
  // attributes are the same have the same classes and id, so those are
  // compared only when a class or id attribute differs.
  bool alike(NodeId an, const dom::ElementData& a, NodeId bn, const dom::ElementData& b, bool any_address) const {
    if (a.name != b.name) return false;
    // An svg element of the HTML namespace is styled unlike SVG's.
    if (a.name == "svg" && doc.is_html_svg(an) != doc.is_html_svg(bn)) return false;
    if (a.attrs.size() != b.attrs.size()) return any_address && alike_but_free(an, a, bn, b);
    for (size_t i = 0; i < a.attrs.size(); ++i) {
      const dom::Attribute& x = a.attrs[i];
      const dom::Attribute& y = b.attrs[i];
      if (x.name != y.name) return any_address && alike_but_free(an, a, bn, b);
      if (x.value == y.value) continue;
      if (!any_address || !values_alike(an, a, x, bn, b, y)) return false;
    }
    return true;
  }

  // Whether two values of one attribute tell their elements apart only to
  // attr(): addresses no selector tests, classes and ids no selector names,
  // attributes no selector tests and nothing else reads.
  bool values_alike(NodeId an, const dom::ElementData& a, const dom::Attribute& x, NodeId bn,
                    const dom::ElementData& b, const dom::Attribute& y) const {
    const std::string_view name = x.name;
    if (name == "href") return !document_index.tests_href;
    if (name == "class") return same_classes(an, a, x.value, bn, b, y.value);
    if (name == "id") return !id_matters(an, a) && !id_matters(bn, b);
    return document_index.attribute_free(name, a.name);
  }

  // StyleIndex::same_named_classes, with the answers of the tests of the
  // class attribute kept per element and the named classes told by
  // class_matters().
  bool same_classes(NodeId an, const dom::ElementData& a, std::string_view a_text, NodeId bn,
                    const dom::ElementData& b, std::string_view b_text) const {
    if (document_index.quirks || document_index.class_tests.size() > kKeptClassAnswers) {
      return document_index.same_named_classes(a_text, a.classes, b_text, b.classes);
    }
    if (class_answers(an, a_text) != class_answers(bn, b_text)) return false;
    auto named = [&](const std::string& c) { return class_matters(c); };
    return std::ranges::equal(a.classes | std::views::filter(named), b.classes | std::views::filter(named));
  }

  // The answers of the tests of the class attribute for each element's
  // class attribute, one bit each, asked once per element: 0 not asked yet,
  // else the answers shifted up by one with the lowest bit set.
  static constexpr size_t kKeptClassAnswers = 63;
  mutable std::vector<uint64_t> class_states;
  uint64_t class_answers(NodeId node, std::string_view text) const {
    if (class_states.empty()) class_states.assign(doc.nodes.size(), 0);
    uint64_t& state = class_states[node];
    if (state == 0) {
      state = 1;
      for (size_t i = 0; i < document_index.class_tests.size(); ++i) {
        if (attribute_value_matches(document_index.class_tests[i], text)) state |= uint64_t(2) << i;
      }
    }
    return state;
  }

  // alike() with any address, for attribute lists that differ in their
  // names: those free attributes (StyleIndex::attribute_free) left out, the
  // rest must be the same names in the same order.
  bool alike_but_free(NodeId an, const dom::ElementData& a, NodeId bn, const dom::ElementData& b) const {
    auto next = [&](const dom::ElementData& e, size_t i) {
      while (i < e.attrs.size() && document_index.attribute_free(e.attrs[i].name, e.name)) ++i;
      return i;
    };
    for (size_t i = next(a, 0), j = next(b, 0);; i = next(a, i + 1), j = next(b, j + 1)) {
      if (i == a.attrs.size() || j == b.attrs.size()) return i == a.attrs.size() && j == b.attrs.size();
      const dom::Attribute& x = a.attrs[i];
      const dom::Attribute& y = b.attrs[j];
      if (x.name != y.name || (x.value != y.value && !values_alike(an, a, x, bn, b, y))) return false;
    }
  }

  // A sketch of an element's name and attributes, href values, the classes
  // and ids no selector names and the free attributes (names and all) left
  // out: the lengths and the first and last characters of the strings.
  // Elements whose sketches differ are not alike, so that most comparisons
  // with the shared-style entries end on one number.
  static uint64_t sketch(uint64_t v, std::string_view s) {
    uint64_t ends = s.empty() ? 0 : uint64_t(uint8_t(s.front())) << 8 | uint8_t(s.back());
    return (v * 1099511628211u) ^ (uint64_t(s.size()) << 16 | ends);
  }
  uint64_t look(NodeId node, const dom::ElementData& e) const {
    uint64_t v = sketch(0, e.name);
    for (const dom::Attribute& a : e.attrs) {
      const std::string_view name = a.name;
      if (name == "href" || name == "class") {
        v = sketch(v, name);
        continue;
      }
      if (document_index.attribute_free(name, e.name)) continue;
      v = sketch(v, name);
      if (name != "id" || id_matters(node, e)) v = sketch(v, a.value);
    }
    for (const std::string& c : e.classes) {
      if (class_matters(c)) v = sketch(v, c);
    }
    return v;
  }

  // StyleIndex::class_matters of the class tokens lately asked about, by the
  // token's address, as class_rules() keeps their rules.
  struct NamedClass {
    const std::string* token = nullptr;
    bool matters = false;
  };
  mutable std::array<NamedClass, 256> named_memo{};
  bool class_matters(const std::string& token) const {
    NamedClass& m = named_memo[(reinterpret_cast<uintptr_t>(&token) / sizeof(std::string)) % named_memo.size()];
    if (m.token != &token) m = {&token, document_index.class_matters(token)};
    return m.matters;
  }

  // How far apart cousins may be: the levels up to the nearest ancestor
  // they have in common.
  static constexpr int kCousinLevels = 8;

  // The last two parents whose ancestors were compared, and the levels they
  // were apart (none: not alike): the first children of a few kinds under a
  // new parent each compare it, and its ancestors, with the same cousin's.
  mutable std::optional<NodeId> climbed_from, climbed_to;
  mutable std::optional<int> climbed_levels;

  // Elements lately proven alike to the element of a shared-style entry, by
  // the element's id: that entry's element, and the levels their parents
  // were apart. The children of the two are then alike up to the ancestor
  // they have in common without comparing the two and their ancestors again.
  struct Proof {
    NodeId element = 0, to = 0;  // 0: none (the document node is no element)
    int levels = 0;
  };
  mutable std::array<Proof, 64> proofs{};

  // The levels by which two elements and their ancestors stand apart up to
  // the nearest ancestor they have in common, when they are alike level by
  // level below it and it lies at most kCousinLevels up; none when not.
  std::optional<int> alike_levels(std::optional<NodeId> q, std::optional<NodeId> at) const {
    if (q == at) return 0;
    if (climbed_from == q && climbed_to == at) return climbed_levels;
    if (q && at) {
      // The two were proven alike, their ancestors `levels` apart.
      const Proof& proof = proofs[*at % proofs.size()];
      if (proof.element == *at && proof.to == *q && proof.levels < kCousinLevels) return proof.levels + 1;
    }
    climbed_from = q;
    climbed_to = at;
    climbed_levels = std::nullopt;
    int level = 0;
    for (; q != at; ++level) {
      const dom::ElementData* qe = q ? doc.element(*q) : nullptr;
      const dom::ElementData* ae = at ? doc.element(*at) : nullptr;
      if (level == kCousinLevels || !qe || !ae || !alike(*q, *qe, *at, *ae, true)) return std::nullopt;
      q = doc.node(*q).parent;
      at = doc.node(*at).parent;
    }
    climbed_levels = level;
    return level;
  }

  // Whether `e` (child of `p`) matches the rules the entry's element
  // matched, found without matching most of them: the two have the same
  // name and attributes, are siblings or cousins whose ancestors up to the
  // nearest common one are alike level by level, so that only rules reading
  // places can tell them apart (and the presentational hints, made of the
  // attributes of the element and of its ancestors, are the same), and
  // those rules come out alike.
  // A proven element is noted among the proofs.
  bool proven_alike(const SharedEntry& c, NodeId node, const dom::ElementData& e, NodeId p) const {
    if (!scopes.scopes.empty() || c.element == node) return false;
    const dom::ElementData* other = doc.element(c.element);
    if (!other || !alike(c.element, *other, node, e, !reads_attributes(*c.style))) return false;
    if (!doc.refused_styles.empty() && doc.refused_styles.contains(node) != doc.refused_styles.contains(c.element)) {
      return false;
    }
    // The parents' styles are one object: only what selectors test of the
    // ancestors can tell the two apart.
    std::optional<int> levels = alike_levels(doc.node(c.element).parent, p);
    if (!levels) return false;
    for (uint32_t placed_rule : c.placed) {
      const uint32_t n = placed_rule / 2;
      const RuleSieve& q = document_index.sieves[n];
      if (sifted_match(q, *document_index.rules[n].selector, node, nullptr) != bool(placed_rule & 1)) return false;
    }
    proofs[node % proofs.size()] = {node, c.element, *levels};
    return true;
  }

  // The element's style is settled: transitions, pseudo-elements, the root
  // font size; returns whether to descend.
  bool finish_element(NodeId node, bool at_root, const ComputedStyle& parent, uint32_t scope, int32_t inherited,
                      SharedStyle taken) {
    // The rest reads the style in its slot: a copy of its own would take a
    // reference and give it back for every element.
    SharedStyle& slot = out.styles[node];
    slot = start_transitions(node, 0, std::move(taken), &parent);
    if (!script_pseudo && slot->display == kDisplayListItem && !lists.no_marker_rules()) {
      if (SharedStyle m = marker_style(node, scope, slot, inherited)) {
        ComputedStyle with_marker = *slot;
        with_marker.marker_style = std::move(m);
        slot = std::make_shared<const ComputedStyle>(std::move(with_marker));
      }
    }
    const SharedStyle& style = slot;
    if (script_pseudo) {
      bool after = script_pseudo == 2, marker = script_pseudo == 4;
      SharedStyle made = marker ? marker_style(node, scope, style, inherited)
                                : pseudo_style(node, scope, after ? lists.after : lists.before,
                                               after ? lists.scope_after : lists.scope_before, style, inherited);
      if (made && marker) {
        // A marker beside its item is an inline-block keeping its spaces,
        // one inside an inline. Inside, a bullet keeps an em after it and
        // reaches a pixel back before it, a disclosure triangle 0.4 em after
        // it, as the layout places them.
        ComputedStyle m = *made;
        const bool outside = style->list_style_position == 0;
        m.display = outside ? 3 : 2;
        if (outside) m.white_space = 1;
        const uint8_t drawn = list_style_drawn(style->list_style_type);
        if (!outside && !m.content_text && drawn >= 1 && drawn <= 3) {
          m.margin[3] = LengthPercentage::px(-1);
          m.margin[1] = LengthPercentage::px(m.font_size);
        } else if (!outside && !m.content_text && (drawn == 9 || drawn == 10)) {
          m.margin[1] = LengthPercentage::px(std::floor(0.4f * m.font_size * 64) / 64);
        }
        made = std::make_shared<const ComputedStyle>(std::move(m));
      }
      out.before[node] = std::move(made);
      return false;
    }
    bool viewport_units = style->viewport_units;
    if (style->display != 0 && !(lists.before.empty() && lists.scope_before.empty() && lists.after.empty() &&
                                 lists.scope_after.empty())) {
      if (auto b = pseudo_style(node, scope, lists.before, lists.scope_before, style, inherited)) {
        viewport_units |= b->viewport_units;
        out.before[node] = start_transitions(node, 1, std::move(b), style.get());
      }
      if (auto a = pseudo_style(node, scope, lists.after, lists.scope_after, style, inherited)) {
        viewport_units |= a->viewport_units;
        out.after[node] = start_transitions(node, 2, std::move(a), style.get());
      }
    }
    if (viewport_units) out.viewport_nodes.push_back(node);
    if (at_root && doc.document_element() == node) {
      if (root_font_size != style->font_size || !same_root_font(*style)) {
        // The entries' styles took their rem lengths from the old size.
        root_font_size = style->font_size;
        sharing.by_parent.clear();
        parent_memo.fill({});
      }
      root_style = style;
    }
    return style->display != 0;
  }

  void visit_shadow_root(NodeId node, const dom::ShadowRootData& root) {
    const SharedStyle& host = out.styles[root.host];
    auto s = scopes.scope_of_root.find(node);
    note_written(node);
    scope_of[node] = s == scopes.scope_of_root.end() ? 0 : s->second;
    if (!host) return;
    ComputedStyle copy = ComputedStyle::clone(*host);
    copy.display = 19;
    out.styles[node] = std::make_shared<const ComputedStyle>(std::move(copy));
    custom[node] = custom[root.host];
    if (!containers.nearest_container.empty()) containers.nearest_container[node] = nearest(root.host);
  }

  // Whether an element is the ancestor of some element the walk will style:
  // it has an element child or a shadow tree. Only those enter the ancestor
  // filter; for the others (links, code spans, table cells holding text) the
  // filter would be filled and emptied again with nothing matched between.
  bool holds_elements(NodeId node) const {
    for (auto c = doc.node(node).first_child; c; c = doc.node(*c).next_sibling) {
      if (doc.node(*c).data.is_element()) return true;
    }
    return doc.shadow_root_of(node).has_value();
  }

  // Pre-order over the flattened tree. A node on the stack stands for itself
  // and, unless it is a shadow root, for the siblings after it: visiting it
  // pushes its next sibling first, read from the node being visited, rather
  // than a parent pushing all its children at once, which would read each
  // child's node a first time long before the walk reaches it. An element
  // that descends and holds elements is pushed again as a leave marker
  // below its children, so the ancestor filter holds the element ancestors
  // of whatever is being styled.
  void run() {
    struct Step {
      NodeId node;
      bool leave;
    };
    std::vector<Step> stack;
    auto push = [&](dom::NodeLink n) {
      if (n) stack.push_back({*n, false});
    };
    push(doc.node(0).first_child);
    while (!stack.empty()) {
      auto [node, leave] = stack.back();
      stack.pop_back();
      const dom::Node& n = doc.node(node);
      if (const dom::ElementData* e = n.data.element()) {
        if (leave) {
          filter.leave();
          continue;
        }
        push(n.next_sibling);
        if (!visit_element(node, *e)) continue;
        if (filter_on && holds_elements(node)) {
          filter.enter(*e);
          stack.push_back({node, true});
        }
        push(n.first_child);  // light children come after the shadow tree
        if (auto root = doc.shadow_root_of(node)) stack.push_back({*root, false});
        continue;
      }
      if (const dom::ShadowRootData* root = n.data.shadow_root()) {
        visit_shadow_root(node, *root);
        if (out.styles[node]) push(n.first_child);
        continue;
      }
      push(n.next_sibling);
      if (n.data.is_text()) {
        // Text assigned to a slot inherits through the flat tree, like an element.
        NodeId p = n.parent.value_or(0);
        if (auto s = scopes.slot_of.find(node); s != scopes.slot_of.end() && out.styles[s->second.first]) {
          p = s->second.first;
        }
        if (p != 0) out.styles[node] = out.styles[p];
      }
    }
  }

  // ---- restyling a subtree ----

  // What a subtree restyle replaced, to put back when it gives up.
  struct Undo {
    NodeId node;
    SharedStyle style, before, after;
  };
  std::vector<Undo> undo;
  std::vector<NodeId>* changed = nullptr;
  bool gave_up = false;
  // The ancestors of the last restyle root that are in the ancestor filter,
  // the outermost first.
  std::vector<NodeId> held;

  // Brings the ancestor filter to hold `chain` (a root's ancestors, the
  // nearest first), leaving and entering only the ancestors in which it
  // differs from the chain held: the roots of a restyle come in document
  // order and share most of their ancestors.
  void hold_ancestors(const std::vector<NodeId>& chain) {
    const size_t n = chain.size();
    size_t common = 0;
    while (common < held.size() && common < n && held[common] == chain[n - 1 - common]) ++common;
    for (; held.size() > common; held.pop_back()) filter.leave();
    for (size_t i = common; i < n; ++i) {
      held.push_back(chain[n - 1 - i]);
      filter.enter(*doc.element(held.back()));
    }
  }

  static SharedStyle take(std::unordered_map<NodeId, SharedStyle>& map, NodeId node) {
    auto it = map.find(node);
    if (it == map.end()) return nullptr;
    SharedStyle s = std::move(it->second);
    map.erase(it);
    return s;
  }

  // Equal styles; generated text is made anew for each pass, so equal
  // text in another string counts as the same.
  static bool same(const SharedStyle& a, const SharedStyle& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (a->content_text == b->content_text || !a->content_text || !b->content_text) return *a == *b;
    if (*a->content_text != *b->content_text) return false;
    ComputedStyle alike = ComputedStyle::clone(*b);
    alike.content_text = a->content_text;
    return *a == alike;
  }

  static bool animates(const SharedStyle& s) { return s && (s->transitions || s->animations || uses_counters(s)); }

  // Restyles one element of a subtree, keeping the old objects of equal
  // styles; returns whether to descend.
  bool revisit_element(NodeId node, const dom::ElementData& e) {
    Undo u{node, out.styles[node], take(out.before, node), take(out.after, node)};
    bool descend = visit_element(node, e);
    auto keep = [&](std::unordered_map<NodeId, SharedStyle>& map, const SharedStyle& old) {
      auto it = map.find(node);
      SharedStyle now = it == map.end() ? nullptr : it->second;
      if (animates(now) || animates(old)) gave_up = true;
      if (!same(now, old)) return false;
      if (old) map[node] = old;
      return true;
    };
    bool unchanged = same(out.styles[node], u.style);
    if (animates(out.styles[node]) || animates(u.style)) gave_up = true;
    if (unchanged) out.styles[node] = u.style;
    unchanged &= keep(out.before, u.before);
    unchanged &= keep(out.after, u.after);
    if (!unchanged) changed->push_back(node);
    undo.push_back(std::move(u));
    return descend;
  }

  // Clears the styles of the descendants of an element that no longer
  // descends (display: none), as a full pass leaves them; with `self`, of
  // the element too.
  void clear_below(NodeId node, bool self = false) {
    for (std::optional<NodeId> n = self ? dom::NodeLink(node) : doc.node(node).first_child; n;
         n = doc.next_in_tree_order(*n, node)) {
      if (!out.styles[*n] && !out.before.contains(*n) && !out.after.contains(*n)) continue;
      undo.push_back({*n, std::exchange(out.styles[*n], nullptr), take(out.before, *n), take(out.after, *n)});
      changed->push_back(*n);
    }
  }

  // The walk of run() from one element whose parent keeps its style. With
  // `prune`, the walk does not descend below an element whose styles come
  // out as they were.
  void run_subtree(NodeId root, bool prune = false) {
    // Below an element that is not rendered, or renders no children, nothing has a style.
    if (auto p = doc.node(root).parent; p && *p != 0 && (!out.styles[*p] || out.styles[*p]->display == 0)) {
      clear_below(root, true);
      return;
    }
    std::vector<NodeId> chain;
    for (auto p = doc.node(root).parent; p && *p != 0; p = doc.node(*p).parent) chain.push_back(*p);
    seed_custom(chain);
    if (filter_on) hold_ancestors(chain);
    struct Step {
      NodeId node;
      bool leave;
    };
    std::vector<Step> stack{{root, false}};
    while (!stack.empty()) {
      auto [node, leave] = stack.back();
      stack.pop_back();
      const dom::Node& n = doc.node(node);
      if (const dom::ElementData* e = n.data.element()) {
        if (leave) {
          filter.leave();
          continue;
        }
        ++out.restyled;
        body_revisited |= node == body;
        size_t changes = changed->size();
        if (!revisit_element(node, *e)) {
          clear_below(node);
          continue;
        }
        if (node == root_kept && out.styles[node] != root_before &&
            !(out.styles[node] && root_before && colours_only_differ(*root_before, *out.styles[node]))) {
          gave_up = true;
          return;
        }
        if (prune && (changed->size() == changes || children_keep_styles(node, undo.back().style))) {
          // Its text children take its style, as in a full pass: one may
          // have come without a style of its own.
          follow_text_children(node);
          continue;
        }
        if (filter_on && holds_elements(node)) {
          filter.enter(*e);
          stack.push_back({node, true});
        }
        for (auto c = n.last_child; c; c = doc.node(*c).prev_sibling) stack.push_back({*c, false});
      } else if (n.data.is_text()) {
        SharedStyle now = n.parent ? out.styles[*n.parent] : nullptr;
        if (now != out.styles[node]) {
          undo.push_back({node, std::exchange(out.styles[node], now), nullptr, nullptr});
        }
      }
    }
  }

  // Whether the element children of `node` keep their styles after its own
  // went from `before` to the one it has: it passes down what it did, and
  // none of them took a value from it through a keyword.
  bool children_keep_styles(NodeId node, const SharedStyle& before) const {
    const SharedStyle& now = out.styles[node];
    if (!before || !now || !passes_down_alike(*before, *now)) return false;
    for (auto c = doc.node(node).first_child; c; c = doc.node(*c).next_sibling) {
      if (doc.node(*c).data.is_element() && out.styles[*c] && out.styles[*c]->takes_from_parent) return false;
    }
    return true;
  }

  // Restyles one element alone, its text children following its style;
  // gives up when the style changes.
  void revisit_alone(NodeId node) {
    const dom::ElementData* e = doc.node(node).data.element();
    auto p = doc.node(node).parent;
    if (!e || !p || (*p != 0 && (!out.styles[*p] || out.styles[*p]->display == 0))) {
      gave_up = true;
      return;
    }
    std::vector<NodeId> chain;
    for (auto a = p; a && *a != 0; a = doc.node(*a).parent) chain.push_back(*a);
    seed_custom(chain);
    if (filter_on) hold_ancestors(chain);
    size_t before = changed->size();
    revisit_element(node, *e);
    ++out.restyled;
    if (changed->size() != before && doc.body() == node) {
      // The body's overflow moved to the viewport in the style it had.
      const Undo& u = undo.back();
      move_body_overflow(u.style);
      auto pseudo = [&](std::unordered_map<NodeId, SharedStyle>& map) {
        auto it = map.find(node);
        return it == map.end() ? nullptr : it->second;
      };
      if (out.styles[node] == u.style && pseudo(out.before) == u.before && pseudo(out.after) == u.after) {
        changed->resize(before);
      }
    }
    if (changed->size() != before) {
      gave_up = true;
      return;
    }
    follow_text_children(node);
  }

  // Gives the element's text children its style.
  void follow_text_children(NodeId node) {
    const SharedStyle& style = out.styles[node];
    for (auto c = doc.node(node).first_child; c; c = doc.node(*c).next_sibling) {
      if (!doc.node(*c).data.is_text() || out.styles[*c] == style) continue;
      undo.push_back({*c, std::exchange(out.styles[*c], style), nullptr, nullptr});
    }
  }

  // What each node changed since `changed` had `first` entries had before
  // the restyle: its first undo record, taken before anything replaced it.
  void report_replaced(size_t first, std::vector<ReplacedStyle>& out_list) const {
    std::unordered_set<NodeId> wanted(changed->begin() + std::ptrdiff_t(first), changed->end());
    for (const Undo& u : undo) {
      if (wanted.empty()) break;
      if (wanted.erase(u.node)) out_list.push_back({u.node, u.style, u.before || u.after});
    }
  }

  void roll_back() {
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      out.styles[it->node] = it->style;
      out.before.erase(it->node);
      out.after.erase(it->node);
      if (it->before) out.before[it->node] = it->before;
      if (it->after) out.after[it->node] = it->after;
    }
    undo.clear();
  }

  // `previous`: the body's style before a restyle, kept when it comes out equal.
  void move_body_overflow(const SharedStyle& previous = nullptr) {
    auto root = doc.document_element();
    auto body = doc.body();
    if (!root || !body || !out.styles[*root] || !out.styles[*body]) return;
    const ComputedStyle& r = *out.styles[*root];
    SharedStyle b = out.styles[*body];
    // A body the walk kept as it was has already given its overflow away.
    if (b == out.body_without_overflow) return;
    out.body_overflow_x = out.body_overflow_y = 0;
    out.body_without_overflow = nullptr;
    if (r.overflow_x != 0 || r.overflow_y != 0 || (b->overflow_x == 0 && b->overflow_y == 0)) return;
    out.body_overflow_x = b->overflow_x;
    out.body_overflow_y = b->overflow_y;
    ComputedStyle copy = ComputedStyle::clone(*b);
    copy.overflow_x = copy.overflow_y = 0;
    SharedStyle fixed = previous && *previous == copy ? previous : std::make_shared<const ComputedStyle>(std::move(copy));
    for (NodeId c : children(doc, *body)) {
      if (out.styles[c] == b) out.styles[c] = fixed;
    }
    out.styles[*body] = fixed;
    out.body_without_overflow = fixed;
  }
};

// Whether two styles differ at most in the colours of text, background,
// borders and outline.
bool colours_only_differ(const ComputedStyle& a, const ComputedStyle& b) {
  ComputedStyle probe = ComputedStyle::clone(b);
  probe.color = a.color;
  probe.background_color = a.background_color;
  probe.border_color = a.border_color;
  probe.outline_color = a.outline_color;
  return probe == a;
}

bool has_container_features(const StyleIndex& index) {
  return !index.containers.empty() || index.uses_container_units;
}

// A walk's style-sharing entries stay for the next restyle while they are
// for at most this many parent styles: each keeps its parent style alive.
constexpr size_t kMaxKeptSharing = 16384;

// Leaves a walk's style-sharing entries to the restyles after it, with what
// they were made under; `index` null: they cannot be left (the walk used
// shadow tree scopes, container queries or another index).
void keep_sharing(RestyleBuffers& kept, Walk& w, std::shared_ptr<const StyleIndex> index) {
  if (!index || w.sharing.by_parent.size() > kMaxKeptSharing) {
    kept.sharing = nullptr;
    return;
  }
  if (!kept.sharing) kept.sharing = std::make_shared<StyleSharing>();
  std::swap(*kept.sharing, w.sharing);
  kept.sharing->index = std::move(index);
  kept.sharing->viewport_width = w.vw;
  kept.sharing->viewport_height = w.vh;
  kept.sharing->root_font_size = w.root_font_size;
}

// Leaves a full pass's per-node buffers, emptied, to the restyles after it
// when those keep none as large: their memory is touched already, where
// buffers of their own would each page be touched for the first time
// inside the first restyle.
void keep_buffers(RestyleBuffers& kept, Walk& w, std::shared_ptr<const StyleIndex> index) {
  std::unique_lock lock(kept.lock, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const bool shareable = index.get() == &w.document_index && w.scopes.scopes.empty() && !w.container_features;
  keep_sharing(kept, w, shareable ? std::move(index) : nullptr);
  if (kept.custom.size() >= w.custom.size()) return;
  std::fill(w.custom.begin(), w.custom.end(), nullptr);
  std::fill(w.scope_of.begin(), w.scope_of.end(), 0);
  kept.custom.swap(w.custom);
  kept.scope_of.swap(w.scope_of);
  kept.match = std::move(w.match);
}

}  // namespace

void cascade_tree(DocumentStyles& out, const StyleIndex& document_index, const ShadowScopes& scopes,
                  const dom::Document& document, float viewport_width, float viewport_height,
                  const UrlResolver& resolver, const TransitionContext* transition_context,
                  const ContainerSizes* node_state, InlineStyleCache* inline_styles, RestyleBuffers* spare,
                  std::shared_ptr<const StyleIndex> index_owner, const FontMetrics* font_metrics) {
  out = {};
  const size_t count = document.nodes.size();
  grow_per_node(out.styles, count);
  // The positions among siblings are counted a parent at a time when a rule
  // that reads them is tried: a table for the whole document would walk
  // every node once more, most of them for no rule.
  Walk w(out, document_index, scopes, document, viewport_width, viewport_height, resolver, transition_context,
         MatchContext::lazy(document));
  w.font_metrics = font_metrics;
  grow_per_node(w.custom, count);
  grow_per_node(w.scope_of, count);
  w.containers.sizes = node_state;
  w.inline_styles = inline_styles;
  w.container_features = has_container_features(document_index);
  for (const auto& s : scopes.scopes) w.container_features |= has_container_features(*s.index);
  w.build_descriptors();
  w.run();
  w.move_body_overflow();
  out.flat_children = scopes.flat_children;
  out.container_restyle = w.containers.size_container_seen && w.container_features;
  if (spare) keep_buffers(*spare, w, std::move(index_owner));
}

// ---- the driver ----

void StyleSet::invalidate() {
  std::lock_guard lock(index_lock);
  document_index = nullptr;
  index_key.color_scheme = 2;
}

std::vector<dom::NodeId> children(const dom::Document& document, dom::NodeId node) {
  std::vector<dom::NodeId> out;
  for (auto c = document.node(node).first_child; c; c = document.node(*c).next_sibling) out.push_back(*c);
  return out;
}

std::vector<dom::NodeId> flat_children(const dom::Document& document, const DocumentStyles& styles,
                                       dom::NodeId node) {
  auto it = styles.flat_children.find(node);
  return it != styles.flat_children.end() ? it->second : children(document, node);
}

namespace {

IndexKey environment_key(const MediaEnv& env, bool quirks) {
  return {std::bit_cast<uint32_t>(env.width), std::bit_cast<uint32_t>(env.height),
          std::bit_cast<uint32_t>(env.device_pixel_ratio), env.color_scheme, uint8_t(quirks), uint8_t(env.print)};
}

std::vector<IndexSheet> builtin_sheets(const StyleSet& set, bool quirks) {
  std::vector<IndexSheet> sheets;
  if (set.ua_sheet) sheets.push_back({0, &set.ua_sheet->rules});
  if (set.ua_sheet && quirks) sheets.push_back({0, &quirky_margin_stylesheet()->rules});
  if (quirks) sheets.push_back({0, &quirks_stylesheet()->rules});
  return sheets;
}

std::shared_ptr<const StyleIndex> document_index(StyleSet& set, const dom::Document& doc, const MediaEnv& env,
                                                 const IndexKey& key) {
  {
    std::lock_guard lock(set.index_lock);
    if (set.index_key.color_scheme != 2 && set.index_key == key && set.document_index) return set.document_index;
  }
  std::vector<IndexSheet> builtin = builtin_sheets(set, doc.quirks);
  bool container_units = false;
  std::vector<std::shared_ptr<const Stylesheet>> applying;
  for (size_t i = 0; i < set.author_sheets.size(); ++i) {
    if (!set.author_sheets[i]) continue;
    container_units |= set.author_sheets[i]->uses_container_units;
    bool applies = i >= set.author_media.size() || !set.author_media[i] || query_list_applies(*set.author_media[i], env);
    if (applies) applying.push_back(set.author_sheets[i]);
  }
  IndexRecord& record = set.index_record;
  // The index last made is edited in place only where nothing else holds
  // it: the style-sharing entries made under it go first.
  bool edited = false;
  if (record.index && record.key == key && record.ua_sheet == set.ua_sheet) {
    {
      std::lock_guard lock(set.restyle_buffers.lock);
      if (set.restyle_buffers.sharing && set.restyle_buffers.sharing->index == record.index) {
        set.restyle_buffers.sharing = nullptr;
      }
    }
    edited = record.index.use_count() == 1 && edit_document_index(record, applying, env);
  }
  if (!edited) {
    record.key = key;
    record.ua_sheet = set.ua_sheet;
    build_document_index(record, applying, builtin, env, doc.quirks);
  }
  record.index->uses_container_units = container_units;
  std::shared_ptr<const StyleIndex> index = record.index;
  std::lock_guard lock(set.index_lock);
  set.document_index = index;
  set.index_key = key;
  return index;
}

// A style element's media attribute: absent, empty or "all" always applies.
bool style_media_applies(const dom::ElementData& style, const MediaEnv& env) {
  auto media = style.get_attribute("media");
  return !media || query_list_applies(parse_media_list(*media), env);
}

void collect_scope_texts(const dom::Document& doc, dom::NodeId root, const MediaEnv& env, ShadowScopes& scopes,
                         uint32_t n, std::vector<dom::NodeId>& slots) {
  std::vector<dom::NodeId> stack;
  auto push_kids = [&](dom::NodeId p) {
    auto kids = children(doc, p);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  };
  push_kids(root);
  while (!stack.empty()) {
    dom::NodeId id = stack.back();
    stack.pop_back();
    const dom::ElementData* e = doc.element(id);
    if (!e || e->name == "template") continue;
    if (e->name == "style" && !doc.sheets_off.contains(id) && style_media_applies(*e, env)) {
      scopes.scopes[n - 1].texts.push_back(doc.text_content(id));
    }
    if (e->name == "slot") slots.push_back(id);
    push_kids(id);
  }
  for (std::string& t : doc.adopted_sheet_texts(root)) scopes.scopes[n - 1].texts.push_back(std::move(t));
}

void assign_slots(const dom::Document& doc, ShadowScopes& scopes, uint32_t n, const std::vector<dom::NodeId>& slots) {
  const ShadowTreeScope& scope = scopes.scopes[n - 1];
  // The first slot of each name, in tree order, takes the children of that name.
  std::unordered_map<std::string_view, dom::NodeId> first;
  for (dom::NodeId slot : slots) first.try_emplace(doc.element(slot)->get_attribute("name").value_or(""), slot);
  std::unordered_map<dom::NodeId, std::vector<dom::NodeId>> assigned;
  for (dom::NodeId child : children(doc, scope.host)) {
    const dom::Node& c = doc.node(child);
    std::string_view name;
    if (const dom::ElementData* e = c.data.element()) name = e->get_attribute("slot").value_or("");
    else if (!c.data.is_text()) continue;
    auto slot = first.find(name);
    if (slot == first.end()) continue;
    scopes.slot_of[child] = {slot->second, n};
    assigned[slot->second].push_back(child);
  }
  for (auto& [slot, nodes] : assigned) scopes.flat_children[slot] = std::move(nodes);
}

ShadowScopes shadow_structure(const dom::Document& doc, const MediaEnv& env) {
  ShadowScopes scopes;
  std::vector<dom::NodeId> stack{0};
  while (!stack.empty()) {
    dom::NodeId id = stack.back();
    stack.pop_back();
    const dom::ElementData* e = doc.element(id);
    if (e && e->name == "template") continue;
    auto kids = children(doc, id);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    auto root = e ? doc.shadow_root_of(id) : std::nullopt;
    if (!root) continue;
    scopes.scopes.push_back({{}, nullptr, id, *root});
    uint32_t n = uint32_t(scopes.scopes.size());
    scopes.scope_of_root[*root] = n;
    scopes.scope_of_host[id] = n;
    scopes.flat_children[id] = children(doc, *root);
    stack.push_back(*root);
  }
  for (uint32_t n = 1; n <= scopes.scopes.size(); ++n) {
    std::vector<dom::NodeId> slots;
    collect_scope_texts(doc, scopes.scopes[n - 1].root, env, scopes, n, slots);
    assign_slots(doc, scopes, n, slots);
  }
  for (const auto& [node, first] : scopes.slot_of) {
    std::vector<std::pair<dom::NodeId, uint32_t>> chain{first};
    while (chain.size() < 16) {
      auto next = scopes.slot_of.find(chain.back().first);
      if (next == scopes.slot_of.end()) break;
      chain.push_back(next->second);
    }
    scopes.slot_chain[node] = std::move(chain);
  }
  return scopes;
}

std::shared_ptr<const Stylesheet> cached_sheet(StyleSet& set, const std::string& text, const UrlResolver& resolver) {
  {
    std::lock_guard lock(set.sheet_cache_lock);
    if (auto it = set.sheet_cache.find(text); it != set.sheet_cache.end()) return it->second;
  }
  auto sheet = std::make_shared<const Stylesheet>(parse_stylesheet(text, resolver));
  std::lock_guard lock(set.sheet_cache_lock);
  if (set.sheet_cache.size() > 512) set.sheet_cache.clear();
  set.sheet_cache[text] = sheet;
  return sheet;
}

std::string texts_key(const std::vector<std::string>& texts) {
  std::string key;
  for (const std::string& t : texts) key += std::to_string(t.size()) + ":" + t;  // length-prefixed: no ambiguity
  return key;
}

std::shared_ptr<const StyleIndex> scope_index(StyleSet& set, const dom::Document& doc, const MediaEnv& env,
                                              const IndexKey& key, const std::vector<std::string>& texts,
                                              const UrlResolver& resolver) {
  const std::string cache_key = texts_key(texts);
  {
    std::lock_guard lock(set.scope_cache_lock);
    auto it = set.scope_index_cache.find(cache_key);
    if (it != set.scope_index_cache.end() && it->second.first == key) return it->second.second;
  }
  std::vector<std::shared_ptr<const Stylesheet>> sheets;
  for (const std::string& t : texts) sheets.push_back(cached_sheet(set, t, resolver));
  std::vector<IndexSheet> list = builtin_sheets(set, doc.quirks);
  bool container_units = false;
  for (const auto& s : sheets) {
    list.push_back({1, &s->rules});
    container_units |= s->uses_container_units;
  }
  auto index = std::make_shared<StyleIndex>(StyleIndex::build(list, env, doc.quirks));
  index->uses_container_units = container_units;
  std::lock_guard lock(set.scope_cache_lock);
  if (set.scope_index_cache.size() > 256) set.scope_index_cache.clear();
  set.scope_index_cache[cache_key] = {key, index};
  return index;
}

bool uses_counters(const SharedStyle& s) {
  return s && (s->counter_reset || s->counter_increment || s->counter_set || s->content_items);
}

}  // namespace

std::shared_ptr<const StyleIndex> current_document_index(StyleSet& set, const dom::Document& doc, const MediaEnv& env) {
  return document_index(set, doc, env, environment_key(env, doc.quirks));
}

namespace {

// Whether a media query list at any depth of the rules answers otherwise
// in the two environments.
bool media_answers_move(const RuleList& rules, const MediaEnv& a, const MediaEnv& b, int depth = 0) {
  if (depth > 63) return false;
  for (const CssRule& rule : rules) {
    const RuleList* inner = nullptr;
    if (auto* m = std::get_if<MediaRule>(&rule.v)) {
      if (query_list_applies(m->queries, a) != query_list_applies(m->queries, b)) return true;
      inner = &m->rules;
    } else if (auto* c = std::get_if<ContainerRule>(&rule.v)) {
      inner = &c->rules;
    } else if (auto* l = std::get_if<LayerBlockRule>(&rule.v)) {
      inner = &l->rules;
    }
    if (inner && media_answers_move(*inner, a, b, depth + 1)) return true;
  }
  return false;
}

bool all_apply(const std::vector<MediaQueryList>& lists, const MediaEnv& env) {
  return std::all_of(lists.begin(), lists.end(), [&](const MediaQueryList& l) { return query_list_applies(l, env); });
}

// Whether an @keyframes or @font-face rule of the sheet applies in one
// environment and not in the other.
bool other_rules_move(const Stylesheet& sheet, const MediaEnv& a, const MediaEnv& b) {
  for (const KeyframesEntry& k : sheet.keyframes) {
    if (all_apply(k.media, a) != all_apply(k.media, b)) return true;
  }
  for (const auto& media : sheet.font_face_media) {
    if (all_apply(media, a) != all_apply(media, b)) return true;
  }
  return false;
}

bool has_other_rules(const Stylesheet& sheet) { return !sheet.keyframes.empty() || !sheet.font_faces.empty(); }

// Whether a declaration block sets a property that elements inherit, or
// one whose value is known only once var() is substituted.
bool declares_inherited(const DeclarationBlock& block) {
  return block && std::any_of(block->begin(), block->end(), [](const DeclaredValue& d) {
           uint8_t kind = d.declaration.kind;
           return kind >= Declaration::kCssWide || is_inherited_longhand(kind);
         });
}

// The entries of `a` that `b` lacks, by selector and declarations, added to `out`.
void entries_missing(const StyleIndex& a, const StyleIndex& b, ViewportReindex& out) {
  using Key = std::tuple<const Selector*, const void*, uint32_t>;
  auto key = [](const RuleEntry& e) { return Key{e.selector.get(), e.declarations.get(), e.container}; };
  std::map<Key, int> count;
  for (const RuleEntry& e : b.rules) {
    if (e.selector) ++count[key(e)];
  }
  for (const RuleEntry& e : a.rules) {
    if (!e.selector) continue;
    auto it = count.find(key(e));
    if (it == count.end() || it->second == 0) {
      out.toggled.push_back(e.selector);
      if (declares_inherited(e.declarations)) out.inherited.push_back(e.selector);
    } else {
      --it->second;
    }
  }
}

}  // namespace

ViewportReindex reindex_for_viewport(StyleSet& set, const dom::Document& doc, const MediaEnv& env) {
  const IndexKey key = environment_key(env, doc.quirks);
  std::shared_ptr<const StyleIndex> before;
  IndexKey was;
  {
    std::lock_guard lock(set.index_lock);
    before = set.document_index;
    was = set.index_key;
  }
  IndexKey same_size = key;
  same_size.width = was.width;
  same_size.height = was.height;
  if (!before || was.color_scheme == 2 || !(was == same_size) || !(set.index_record.key == was) ||
      set.index_record.index != before) {
    return {true, {}};
  }
  if (was == key) return {};
  MediaEnv old_env = env;
  old_env.width = std::bit_cast<float>(was.width);
  old_env.height = std::bit_cast<float>(was.height);
  bool moved = false;
  std::vector<IndexSheet> builtin = builtin_sheets(set, doc.quirks);
  for (const IndexSheet& sheet : builtin) moved = moved || (sheet.rules && media_answers_move(*sheet.rules, old_env, env));
  for (size_t i = 0; i < set.author_sheets.size(); ++i) {
    const Stylesheet* sheet = set.author_sheets[i].get();
    if (!sheet) continue;
    const auto* media = i < set.author_media.size() && set.author_media[i] ? &*set.author_media[i] : nullptr;
    bool applies_before = !media || query_list_applies(*media, old_env), applies = !media || query_list_applies(*media, env);
    if (applies_before != applies) {
      if (has_other_rules(*sheet)) return {true, {}};
      moved = true;
    } else if (applies && other_rules_move(*sheet, old_env, env)) {
      return {true, {}};
    }
    moved = moved || (applies && media_answers_move(sheet->rules, old_env, env));
  }
  if (!moved) {
    // The same rules apply: the index kept serves the new size.
    std::lock_guard lock(set.index_lock);
    set.index_key = key;
    set.index_record.key = key;
    return {};
  }
  std::shared_ptr<const StyleIndex> after = document_index(set, doc, env, key);
  ViewportReindex out;
  if (before->layered || after->layered) return {true, {}};
  entries_missing(*before, *after, out);
  entries_missing(*after, *before, out);
  return out;
}



void style_document(DocumentStyles& out, StyleSet& set, const dom::Document& document, const MediaEnv& env,
                    const UrlResolver& resolver, const TransitionContext* transition_context,
                    const ContainerSizes* node_state) {
  const IndexKey key = environment_key(env, document.quirks);
  std::shared_ptr<const StyleIndex> index = document_index(set, document, env, key);
  ShadowScopes scopes;
  if (!document.shadow_roots.empty()) {
    scopes = shadow_structure(document, env);
    for (ShadowTreeScope& s : scopes.scopes) s.index = scope_index(set, document, env, key, s.texts, resolver);
  }
  cascade_tree(out, *index, scopes, document, env.width, env.height, resolver, transition_context, node_state,
               &set.inline_styles, &set.restyle_buffers, index, env.font_metrics);
  bool counters = std::any_of(out.styles.begin(), out.styles.end(), uses_counters);
  for (const auto* map : {&out.before, &out.after}) {
    for (const auto& [node, style] : *map) counters |= uses_counters(style);
  }
  if (counters) run_counter_pass(out, document);
  out.counters = counters;
}

namespace {

using RelativeKey = SelectorReach::RelativeKey;

bool keyless(const RelativeKey& key) { return !key.type_name && key.ids.empty() && key.classes.empty(); }

// The type name, ids and classes a compound asks for.
RelativeKey key_of(const CompoundSelector& c) {
  RelativeKey key{c.type_name, {}, {}};
  for (const SimpleSelector& simple : c.simple) {
    if (simple.kind == SimpleSelector::Kind::Id) key.ids.push_back(simple.value);
    if (simple.kind == SimpleSelector::Kind::Class) key.classes.push_back(simple.value);
  }
  return key;
}

// The selectors inside pseudo-classes already walked, with the key and the
// `away` of each walk: one shared by nested rules is walked once for each.
using WalkedSelectors = std::unordered_map<const Selector*, std::vector<std::pair<RelativeKey, bool>>>;

void reach_of(const SelectorList& list, SelectorReach& reach, const RelativeKey& outer, bool away,
              WalkedSelectors& walked);

void add_name(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

bool holds_name(const std::vector<std::string>& names, std::string_view name) {
  std::string lower = ascii_lower(name);
  return std::find(names.begin(), names.end(), lower) != names.end();
}

bool positional(SimpleSelector::Kind k) {
  using K = SimpleSelector::Kind;
  return k == K::FirstChild || k == K::LastChild || k == K::OnlyChild || k == K::FirstOfType || k == K::LastOfType ||
         k == K::OnlyOfType || k == K::Empty || k == K::NthChild || k == K::NthOfType;
}

// Notes the keys of the selector's subject compound (`key`) when its match
// reads the element's place among its siblings.
void note_placed(const Selector& selector, const RelativeKey& key, SelectorReach& reach) {
  const CompoundSelector& subject = selector.compounds[0];
  const bool sibling =
      subject.combinator == Combinator::NextSibling || subject.combinator == Combinator::SubsequentSibling;
  if (!sibling && std::none_of(subject.simple.begin(), subject.simple.end(),
                               [](const SimpleSelector& s) { return positional(s.kind); })) {
    return;
  }
  SelectorReach::PlacedKey placed{key, std::nullopt};
  if (subject.combinator == Combinator::Child && selector.compounds.size() > 1) {
    RelativeKey parent = key_of(selector.compounds[1]);
    if (!keyless(parent)) placed.parent = std::move(parent);
  }
  if (keyless(placed.element) && !placed.parent) {
    reach.placed_unkeyed = true;
  } else {
    reach.placed_keys.push_back(std::move(placed));
  }
}

// Whether reach_of reads the key of compound `c`: to note its place (the
// subject of a sibling combinator or of a positional test), for positional
// tests of another element, for :has(), or as the outer key of :is() and
// :not() inside it.
bool compound_reads_key(const CompoundSelector& c, bool other) {
  using K = SimpleSelector::Kind;
  if (!other && (c.combinator == Combinator::NextSibling || c.combinator == Combinator::SubsequentSibling)) return true;
  return std::any_of(c.simple.begin(), c.simple.end(), [](const SimpleSelector& s) {
    return positional(s.kind) || s.kind == K::Has || s.kind == K::Hover || s.kind == K::Active ||
           (s.list && (s.kind == K::Is || s.kind == K::Negation));
  });
}

// The pseudo-classes that read a form control's state rather than its
// attributes alone.
bool reads_control_state(SimpleSelector::Kind kind) {
  using K = SimpleSelector::Kind;
  switch (kind) {
    case K::Checked: case K::PlaceholderShown: case K::Valid: case K::Invalid: case K::UserValid:
    case K::UserInvalid: case K::InRange: case K::OutOfRange: case K::Default: case K::Indeterminate:
      return true;
    default:
      return false;
  }
}

// What naming an id or class in compound `i` of the selector reaches from
// the element that has it; `away` as for reach_of. Compound i - 1 is tied
// to compound i by its combinator, and so on down to the subject: a run of
// sibling combinators from the name's compound reaches later siblings (as
// many as its `+`, all with a `~`), and a descendant or child combinator
// after it the elements inside them.
SelectorReach::NameReach name_reach_at(const Selector& selector, size_t i, bool away) {
  SelectorReach::NameReach r;
  if (away) {
    r.far = true;
    return r;
  }
  if (i == 0) {
    r.own = true;
    return r;
  }
  size_t k = i;
  uint32_t hops = 0;
  bool all = false;
  for (; k > 0; --k) {
    Combinator c = selector.compounds[k - 1].combinator;
    if (c == Combinator::NextSibling) {
      ++hops;
    } else if (c == Combinator::SubsequentSibling) {
      all = true;
    } else {
      break;
    }
  }
  if (k < i) {
    r.siblings = all ? UINT32_MAX : hops;
    r.sibling_subtrees = k > 0;
    return r;
  }
  // Elements inside it, by the subject's names; ::slotted() reaches into
  // shadow trees.
  if (selector.compounds[i - 1].combinator == Combinator::Slotted) r.far = true;
  RelativeKey key = key_of(selector.compounds[0]);
  if (keyless(key)) {
    r.subtree = true;
  } else {
    r.keys.push_back(std::move(key));
  }
  return r;
}

// Past this many subject names under one name, its change restyles the
// whole subtree rather than look for them.
constexpr size_t kMostReachKeys = 32;

void note_name_reach(const Selector& selector, size_t i, bool away, const SimpleSelector& simple,
                     SelectorReach& reach) {
  SelectorReach::NameReach r = name_reach_at(selector, i, away);
  if (simple.kind == SimpleSelector::Kind::Id) {
    reach.id_reach[simple.value].add(r);
    reach.any_id.add(r);
  } else {
    reach.class_reach[simple.value].add(r);
  }
}

// `outer`: the key of the compound whose element the selector's subject
// compound also matches (a selector inside :is() or :not()), if any.
// `away`: that element is not the one styled.
void reach_of(const Selector& selector, SelectorReach& reach, const RelativeKey& outer, bool away,
              WalkedSelectors& walked) {
  for (size_t i = 0; i < selector.compounds.size(); ++i) {
    const CompoundSelector& c = selector.compounds[i];
    const bool other = away || i > 0;
    if (c.combinator == Combinator::NextSibling || c.combinator == Combinator::SubsequentSibling) {
      reach.later_siblings = true;
      if (other) reach.deep_siblings = true;
    }
    // The element's style depends on a :has() only when it matches the rest
    // of the compound: the compound's keys, or those of the compound around
    // it when it is the subject of a selector inside :is() or :not().
    // Most compounds need no key (none of the tests below reads it), and
    // making one copies its names.
    RelativeKey key;
    if (compound_reads_key(c, other)) {
      key = key_of(c);
      if (i == 0 && keyless(key)) key = outer;
    }
    if (!other) note_placed(selector, key, reach);
    for (const SimpleSelector& simple : c.simple) {
      using K = SimpleSelector::Kind;
      if (simple.kind == K::LastChild || simple.kind == K::OnlyChild) {
        reach.from_end = std::max<uint8_t>(reach.from_end, 1);
      } else if (simple.kind == K::LastOfType || simple.kind == K::OnlyOfType ||
                 ((simple.kind == K::NthChild || simple.kind == K::NthOfType) && simple.flag)) {
        reach.from_end = 2;
      }
      if (other && positional(simple.kind)) {
        if (keyless(key)) reach.positional_unkeyed = true;
        reach.positional_keys.push_back(key);
      }
      if (simple.kind == K::Has) {
        reach.relative = true;
        if (keyless(key)) reach.relative_unkeyed = true;
        reach.relative_keys.push_back(key);
        for (Combinator lead : simple.has_combinators) {
          if (lead == Combinator::NextSibling || lead == Combinator::SubsequentSibling) reach.relative_siblings = true;
        }
      }
      if (simple.kind == K::Id || simple.kind == K::Class) note_name_reach(selector, i, away, simple, reach);
      if (simple.kind == K::Attr) {
        add_name(reach.attributes, simple.name);
        if (other) add_name(reach.attributes_apart, simple.name);
      }
      if (simple.kind == K::Dir) reach.direction = true;
      if (simple.kind == K::Hover || simple.kind == K::Active) {
        (other ? reach.pointer_apart : reach.pointer_own).push_back(key);
        if (keyless(key)) (other ? reach.pointer_apart_unkeyed : reach.pointer_own_unkeyed) = true;
      }
      if (reads_control_state(simple.kind)) {
        reach.control_states = true;
        if (other) reach.control_states_apart = true;
      }
      if (simple.kind == K::Empty || simple.kind == K::PlaceholderShown || simple.kind == K::FocusWithin) {
        reach.reads_contents = true;
      }
      if ((simple.kind == K::NthChild || simple.kind == K::NthOfType) && simple.list) reach.siblings_of = true;
      if (!simple.list) continue;
      // :is() and :not() match this element; :has() and the "of" lists others.
      bool same_element = simple.kind == K::Is || simple.kind == K::Negation;
      reach_of(*simple.list, reach, same_element ? key : RelativeKey{}, same_element ? other : true, walked);
    }
  }
}

void reach_of(const SelectorList& list, SelectorReach& reach, const RelativeKey& outer, bool away,
              WalkedSelectors& walked) {
  for (const SharedSelector& s : list) {
    if (!s) continue;
    std::vector<std::pair<RelativeKey, bool>>& walks = walked[s.get()];
    std::pair<RelativeKey, bool> walk{outer, away};
    if (std::find(walks.begin(), walks.end(), walk) != walks.end()) continue;
    walks.push_back(std::move(walk));
    reach_of(*s, reach, outer, away, walked);
  }
}

}  // namespace

bool SelectorReach::RelativeKey::matches(const dom::ElementData& element) const {
  if (type_name && element.name != *type_name) return false;
  for (const std::string& id : ids) {
    if (element.id != id) return false;
  }
  for (const std::string& c : classes) {
    if (std::find(element.classes.begin(), element.classes.end(), c) == element.classes.end()) return false;
  }
  return true;
}

void SelectorReach::NameReach::add(const NameReach& other) {
  own |= other.own;
  subtree |= other.subtree;
  sibling_subtrees |= other.sibling_subtrees;
  far |= other.far;
  siblings = std::max(siblings, other.siblings);
  for (const RelativeKey& k : other.keys) {
    if (subtree) break;
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    if (keys.size() > kMostReachKeys) subtree = true;
  }
  if (subtree) keys.clear();
}

const SelectorReach::NameReach* SelectorReach::reach_of_id(const std::string& id) const {
  auto it = id_reach.find(id);
  return it == id_reach.end() ? nullptr : &it->second;
}

const SelectorReach::NameReach* SelectorReach::reach_of_class(const std::string& name) const {
  auto it = class_reach.find(name);
  return it == class_reach.end() ? nullptr : &it->second;
}

bool SelectorReach::tests_attribute(std::string_view name) const { return holds_name(attributes, name); }

bool SelectorReach::tests_attribute_apart(std::string_view name) const { return holds_name(attributes_apart, name); }

void SelectorReach::KeyIndex::add(const RelativeKey& key, uint32_t position) {
  if (key.type_name) {
    by_type[*key.type_name].push_back(position);
  } else if (!key.ids.empty()) {
    by_id[key.ids.front()].push_back(position);
  } else if (!key.classes.empty()) {
    by_class[key.classes.front()].push_back(position);
  } else {
    rest.push_back(position);
  }
}

template <class Test>
bool SelectorReach::KeyIndex::any(const dom::ElementData& element, const Test& test) const {
  auto filed = [&](const std::unordered_map<std::string, std::vector<uint32_t>>& map, const std::string& name) {
    if (map.empty()) return false;
    auto it = map.find(name);
    return it != map.end() && std::any_of(it->second.begin(), it->second.end(), test);
  };
  if (std::any_of(rest.begin(), rest.end(), test) || filed(by_type, element.name)) return true;
  if (element.id && filed(by_id, *element.id)) return true;
  return std::any_of(element.classes.begin(), element.classes.end(),
                     [&](const std::string& c) { return filed(by_class, c); });
}

bool SelectorReach::positional_key(const dom::ElementData& element) const {
  return positional_index.any(element, [&](uint32_t i) { return positional_keys[i].matches(element); });
}

bool SelectorReach::placed_key(const dom::ElementData& element, const dom::ElementData* parent) const {
  auto test = [&](uint32_t i) {
    const PlacedKey& k = placed_keys[i];
    return k.element.matches(element) && (!k.parent || (parent && k.parent->matches(*parent)));
  };
  return placed_index.any(element, test) || (parent && placed_by_parent.any(*parent, test));
}

bool SelectorReach::pointer_key(const dom::ElementData& element, bool apart) const {
  if (apart ? pointer_apart_unkeyed : pointer_own_unkeyed) return true;
  const std::vector<RelativeKey>& keys = apart ? pointer_apart : pointer_own;
  return (apart ? pointer_apart_index : pointer_own_index).any(element, [&](uint32_t i) {
    return keys[i].matches(element);
  });
}

SelectorReach selector_reach(const StyleIndex& index) {
  SelectorReach reach;
  extend_selector_reach(reach, index, 0);
  return reach;
}

void extend_selector_reach(SelectorReach& reach, const StyleIndex& index, size_t from) {
  const uint32_t positional = uint32_t(reach.positional_keys.size()), placed = uint32_t(reach.placed_keys.size());
  const uint32_t own = uint32_t(reach.pointer_own.size()), apart = uint32_t(reach.pointer_apart.size());
  WalkedSelectors walked;
  for (size_t n = from; n < index.rules.size(); ++n) {
    if (const RuleEntry& e = index.rules[n]; e.selector) reach_of(*e.selector, reach, RelativeKey{}, false, walked);
  }
  for (uint32_t i = positional; i < reach.positional_keys.size(); ++i) {
    reach.positional_index.add(reach.positional_keys[i], i);
  }
  for (uint32_t i = own; i < reach.pointer_own.size(); ++i) reach.pointer_own_index.add(reach.pointer_own[i], i);
  for (uint32_t i = apart; i < reach.pointer_apart.size(); ++i) {
    reach.pointer_apart_index.add(reach.pointer_apart[i], i);
  }
  for (uint32_t i = placed; i < reach.placed_keys.size(); ++i) {
    const SelectorReach::PlacedKey& k = reach.placed_keys[i];
    if (keyless(k.element) && k.parent) {
      reach.placed_by_parent.add(*k.parent, i);
    } else {
      reach.placed_index.add(k.element, i);
    }
  }
}

namespace {

// Whether restyling the subtrees of `roots` walks the flattened tree just
// as their document tree: none lies in a shadow tree, is a shadow host's
// child (assigned to a slot or not rendered), or holds a shadow host.
bool apart_from_shadow_trees(const dom::Document& document, std::span<const dom::NodeId> roots) {
  if (document.shadow_roots.empty()) return true;
  std::unordered_set<dom::NodeId> set(roots.begin(), roots.end());
  for (dom::NodeId root : roots) {
    if (root >= document.nodes.size()) continue;
    std::optional<dom::NodeId> at = root;
    for (; at && *at != 0; at = document.node(*at).parent) {
      if (document.node(*at).data.shadow_root()) return false;
    }
    auto parent = document.node(root).parent;
    if (parent && document.shadow_roots.contains(*parent)) return false;
  }
  for (const auto& [host, shadow] : document.shadow_roots) {
    for (std::optional<dom::NodeId> at = host; at && *at != 0; at = document.node(*at).parent) {
      if (set.contains(*at)) return false;
    }
  }
  return true;
}

}  // namespace

namespace {

// Lends a walk the per-node buffers kept between restyles, and takes them
// back emptied; a walk that cannot have them (another restyle holds them)
// makes its own. The walk starts with the kept style-sharing entries when
// they were made with its index and environment, and leaves its own when it
// does not give up.
class BorrowedBuffers {
 public:
  BorrowedBuffers(RestyleBuffers& kept, Walk& w, size_t count, std::shared_ptr<const StyleIndex> index)
      : kept_(kept), w_(w), lock_(kept.lock, std::try_to_lock), index_(std::move(index)) {
    if (!lock_.owns_lock()) {
      w.custom.assign(count, nullptr);
      w.scope_of.assign(count, 0);
      return;
    }
    w.custom.swap(kept.custom);
    w.scope_of.swap(kept.scope_of);
    if (kept.match.document != &w.doc) kept.match = MatchContext::lazy(w.doc);
    kept.match.quirks = w.doc.quirks;
    std::swap(w.match, kept.match);
    w.match.new_pass();  // the document changed since the kept context was used
    grow_per_node(w.custom, count);
    grow_per_node(w.scope_of, count);
    kept.written.clear();
    w.written = &kept.written;
    if (StyleSharing* s = kept.sharing.get(); s && s->index == index_ && s->viewport_width == w.vw &&
                                                s->viewport_height == w.vh && s->root_font_size == w.root_font_size) {
      std::swap(w.sharing, *s);
      ++w.sharing.walk;  // the entries are from an earlier walk
    }
  }
  ~BorrowedBuffers() {
    if (!lock_.owns_lock()) return;
    keep_sharing(kept_, w_, w_.gave_up || w_.container_features ? nullptr : index_);
    for (NodeId n : kept_.written) {
      w_.custom[n] = nullptr;
      w_.scope_of[n] = 0;
    }
    kept_.written.clear();
    w_.written = nullptr;
    w_.custom.swap(kept_.custom);
    w_.scope_of.swap(kept_.scope_of);
    std::swap(w_.match, kept_.match);
  }
  BorrowedBuffers(const BorrowedBuffers&) = delete;
  BorrowedBuffers& operator=(const BorrowedBuffers&) = delete;

 private:
  RestyleBuffers& kept_;
  Walk& w_;
  std::unique_lock<std::mutex> lock_;
  std::shared_ptr<const StyleIndex> index_;
};

}  // namespace

bool restyle_subtrees(DocumentStyles& out, StyleSet& set, const dom::Document& document, const MediaEnv& env,
                      const UrlResolver& resolver, std::span<const dom::NodeId> roots,
                      std::vector<dom::NodeId>& changed, std::span<const dom::NodeId> alone,
                      std::span<const dom::NodeId> inheriting, std::vector<ReplacedStyle>* replaced) {
  if (out.counters || out.container_restyle || !apart_from_shadow_trees(document, roots) ||
      !apart_from_shadow_trees(document, alone) || !apart_from_shadow_trees(document, inheriting)) {
    return false;
  }
  std::shared_ptr<const StyleIndex> index;
  {
    std::lock_guard lock(set.index_lock);
    if (set.index_key.color_scheme == 2 || !(set.index_key == environment_key(env, document.quirks))) return false;
    index = set.document_index;
  }
  if (!index || has_container_features(*index)) return false;
  const size_t count = document.nodes.size();
  grow_per_node(out.styles, count);
  out.restyled = 0;
  out.matched = 0;
  ShadowScopes scopes;
  Walk w(out, *index, scopes, document, env.width, env.height, resolver, nullptr, MatchContext::lazy(document));
  if (auto root = document.document_element(); root && *root < out.styles.size() && out.styles[*root]) {
    w.root_font_size = out.styles[*root]->font_size;
    w.root_style = out.styles[*root];
  }
  w.font_metrics = env.font_metrics;
  BorrowedBuffers buffers(set.restyle_buffers, w, count, index);
  w.inline_styles = &set.inline_styles;
  w.changed = &changed;
  const size_t first_change = changed.size();
  auto body = document.body();
  SharedStyle body_style = body && *body < out.styles.size() ? out.styles[*body] : nullptr;
  const SharedStyle root_style = w.root_style;
  w.body = body;
  bool whole = false;  // the root element is among the roots
  for (dom::NodeId node : alone) {
    if (node == 0 || node >= count || w.gave_up) break;
    w.revisit_alone(node);
  }
  auto walk = [&](std::span<const dom::NodeId> from, bool prune) {
    for (dom::NodeId root : from) {
      if (w.gave_up || w.container_features) break;
      if (root == 0 || root >= count || !document.node(root).data.is_element()) continue;
      whole |= !prune && document.document_element() == root;
      w.run_subtree(root, prune);
      if (w.gave_up || w.container_features) break;
    }
  };
  // The root element's style reaches every element through rem lengths and
  // the viewport through its overflow: short of the whole document, only
  // its colours may change.
  if (std::ranges::find(roots, document.document_element()) == roots.end()) {
    w.root_kept = document.document_element();
    w.root_before = root_style;
  }
  walk(inheriting, true);
  walk(roots, false);
  if (w.gave_up || w.container_features) {
    w.roll_back();
    changed.resize(first_change);
    return false;
  }
  // As a full pass does, the body's overflow moves to the viewport. A body
  // styled again that kept the style it had without its overflow has none
  // to give.
  if (w.body_revisited && out.styles[*body] == body_style && body_style == out.body_without_overflow) {
    out.body_overflow_x = out.body_overflow_y = 0;
    out.body_without_overflow = nullptr;
  }
  if (whole || (w.body_revisited && out.styles[*body] != body_style)) w.move_body_overflow(body_style);
  if (replaced) w.report_replaced(first_change, *replaced);
  return true;
}


SharedStyle style_unrendered(const DocumentStyles& styles, StyleSet& set, const dom::Document& document,
                             const MediaEnv& env, const UrlResolver& resolver, dom::NodeId node,
                             UnrenderedBuffers& buffers, uint8_t pseudo) {
  const size_t count = document.nodes.size();
  if (node == 0 || node >= count || !document.node(node).data.is_element()) return nullptr;
  auto styled = [&](NodeId n) { return n < styles.styles.size() && styles.styles[n]; };
  if (pseudo && !styled(node)) return nullptr;
  if (styled(node) && !pseudo) return styles.styles[node];
  const IndexKey key = environment_key(env, document.quirks);
  std::shared_ptr<const StyleIndex> index;
  {
    std::lock_guard lock(set.index_lock);
    if (set.index_key.color_scheme == 2 || !(set.index_key == key)) return nullptr;
    index = set.document_index;
  }
  if (!index) return nullptr;
  ShadowScopes scopes;
  if (!document.shadow_roots.empty()) {
    scopes = shadow_structure(document, env);
    for (ShadowTreeScope& s : scopes.scopes) s.index = scope_index(set, document, env, key, s.texts, resolver);
  }
  // The nodes from `node` up the flat tree (a slotted element to its slot, a
  // shadow root to its host) short of the nearest styled one, `top` (the
  // document node when none is styled).
  std::vector<NodeId> chain;
  NodeId top = 0;
  for (NodeId at = node;;) {
    chain.push_back(at);
    const dom::Node& n = document.node(at);
    dom::NodeLink up = n.parent;
    if (const dom::ShadowRootData* root = n.data.shadow_root()) {
      up = root->host;
    } else if (auto s = scopes.slot_of.find(at); s != scopes.slot_of.end()) {
      up = s->second.first;
    }
    if (!up) return nullptr;  // a tree apart from the document
    if (*up == 0 || styled(*up)) {
      top = *up;
      break;
    }
    at = *up;
  }
  // The scope of a node: that of the shadow root it lies in, 0 outside any.
  auto scope_at = [&](NodeId n) -> uint32_t {
    for (dom::NodeLink at = n; at && *at != 0; at = document.node(*at).parent) {
      if (!document.node(*at).data.shadow_root()) continue;
      auto s = scopes.scope_of_root.find(*at);
      return s == scopes.scope_of_root.end() ? 0 : s->second;
    }
    return 0;
  };

  DocumentStyles& out = buffers.styles;
  grow_per_node(out.styles, count);
  Walk w(out, *index, scopes, document, env.width, env.height, resolver, nullptr, MatchContext::lazy(document));
  w.custom.swap(buffers.custom);
  w.scope_of.swap(buffers.scope_of);
  grow_per_node(w.custom, count);
  grow_per_node(w.scope_of, count);
  // The ancestor filter would need every ancestor of the chain entered; the
  // rules are matched without it.
  w.filter_on = false;
  w.script_pseudo = pseudo;
  w.inline_styles = &set.inline_styles;
  w.build_descriptors();
  if (auto root = document.document_element(); root && styled(*root)) {
    w.root_font_size = styles.styles[*root]->font_size;
    w.root_style = styles.styles[*root];
  }
  w.font_metrics = env.font_metrics;
  // The entries the walk reads besides those it writes: the styled nodes it
  // inherits from, and the scopes of the chain's parents.
  std::vector<NodeId> touched;
  auto seed = [&](NodeId n) {
    if (n == 0 || !styled(n)) return;
    out.styles[n] = styles.styles[n];
    w.custom[n] = styles.styles[n]->custom_properties;
    w.scope_of[n] = scope_at(n);
    touched.push_back(n);
  };
  seed(top);
  for (NodeId n : chain) {
    if (auto s = scopes.slot_of.find(n); s != scopes.slot_of.end()) seed(s->second.first);
    if (dom::NodeLink p = document.node(n).parent) {
      w.scope_of[*p] = scope_at(*p);
      touched.push_back(*p);
    }
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const dom::Node& n = document.node(*it);
    touched.push_back(*it);
    if (const dom::ElementData* e = n.data.element()) {
      w.visit_element(*it, *e);
    } else if (const dom::ShadowRootData* root = n.data.shadow_root()) {
      w.visit_shadow_root(*it, *root);
    }
    if (!out.styles[*it]) break;
  }
  SharedStyle result = pseudo ? out.before[node] : out.styles[node];
  for (NodeId n : touched) {
    out.styles[n] = nullptr;
    w.custom[n] = nullptr;
    w.scope_of[n] = 0;
  }
  out.before.clear();
  out.after.clear();
  w.custom.swap(buffers.custom);
  w.scope_of.swap(buffers.scope_of);
  return result;
}

}  // namespace css
