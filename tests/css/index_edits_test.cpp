// A document index edited in place after each change of its sheets against
// one built whole: seeded sheet sets (rules put in and taken out anywhere,
// whole texts replaced, sheets reordered; class, id, type, attribute,
// universal, :is(), :has(), sibling, :host and ::slotted rules, !important,
// @media that applies and that does not, now and then @layer and
// @container) read in pieces as a page's style elements are.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "cascade_fixture.h"
#include "css/parser.h"

namespace css {
namespace {

uint32_t next(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

std::string rule_text(uint32_t& seed) {
  const int k = int(next(seed) % 6);
  const std::string c = ".c" + std::to_string(k);
  const std::string decl = "color: rgb(" + std::to_string(next(seed) % 256) + ", 0, 0); margin-left: " +
                           std::to_string(next(seed) % 40) + "px" + (next(seed) % 7 == 0 ? " !important" : "");
  const std::string selectors[] = {
      c, "#e" + std::to_string(k % 3), "span", ".C" + std::to_string(k), "#E" + std::to_string(k % 3),
      "[data-k='" + std::to_string(k % 3) + "']", "*", "div " + c + " > span",
      ":is(p, span)" + c, c + ", #e1", c + " + p", "div:has(> span" + c + ")", "p:nth-child(2) " + c, ":host",
      "::slotted(span)", c + "::after", "p" + c + ":first-child",
  };
  std::string rule = selectors[next(seed) % std::size(selectors)] + " { " + decl + " }";
  switch (next(seed) % 48) {
    case 0: return "@media (min-width: 100px) { " + rule + " " + c + " { padding: 2px } }";
    case 1: return "@media (max-width: 10px) { " + rule + " }";
    case 2: return "@layer l" + std::to_string(k % 2) + " { " + rule + " }";
    case 3: return "@container (min-width: 1px) { " + rule + " }";
    default: return rule;
  }
}

std::string joined(const std::vector<std::string>& rules) {
  std::string text;
  for (const std::string& r : rules) text += r + "\n";
  return text;
}

// What an index files, by what it is filed for: each list's rules in
// cascade order, and all rules filed anywhere in that order, as the
// selectors, declarations and settings they hold (positions themselves
// differ: only their order counts).
using Filed = std::tuple<const Selector*, const DeclarationList*, uint32_t, uint32_t, uint8_t, uint32_t, bool,
                         bool, const std::string*>;
std::map<std::string, std::vector<Filed>> filing(const StyleIndex& index) {
  std::map<std::string, std::vector<Filed>> out;
  std::vector<uint32_t> all;
  auto list = [&](const std::string& name, std::vector<uint32_t> numbers) {
    all.insert(all.end(), numbers.begin(), numbers.end());
    sort_rule_numbers(index, numbers);
    std::vector<Filed>& into = out[name];
    for (uint32_t n : numbers) {
      const RuleEntry& e = index.rules[n];
      const RuleSieve& q = index.sieves[n];
      into.emplace_back(e.selector.get(), e.declarations.get(), e.selector->specificity, e.layer, e.origin,
                        e.container, e.reads_place, q.implied, q.parent_type);
    }
  };
  for (auto [prefix, map] : {std::pair{"id ", &index.by_id}, {"class ", &index.by_class}, {"tag ", &index.by_tag},
                             {"attr ", &index.by_attribute}}) {
    for (const auto& [name, numbers] : *map) list(prefix + name, numbers);
  }
  list("universal", index.universal);
  list("host", index.host_rules);
  list("slotted", index.slotted_rules);
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  list("all", all);
  return out;
}

// Whether `wide` reaches at least as far as `narrow`: every flag of
// `narrow` set in it, every key and attribute of `narrow` in it, and the
// keys an element has by `narrow` found for it by `wide` too.
bool reaches_as_far(const SelectorReach& wide, const SelectorReach& narrow, const dom::Document& doc) {
  auto flags = [](const SelectorReach& r) {
    return std::vector<bool>{r.later_siblings, r.deep_siblings, r.siblings_of, r.relative, r.direction,
                             r.reads_contents, r.relative_unkeyed, r.relative_siblings, r.positional_unkeyed,
                             r.placed_unkeyed};
  };
  const std::vector<bool> w = flags(wide), n = flags(narrow);
  for (size_t i = 0; i < w.size(); ++i) {
    if (n[i] && !w[i]) return false;
  }
  auto within = [](const auto& few, const auto& many) {
    return std::all_of(few.begin(), few.end(), [&](const auto& x) {
      return std::find(many.begin(), many.end(), x) != many.end();
    });
  };
  if (!within(narrow.relative_keys, wide.relative_keys) || !within(narrow.attributes, wide.attributes) ||
      !within(narrow.attributes_apart, wide.attributes_apart)) {
    return false;
  }
  for (dom::NodeId id = 0; id < doc.nodes.size(); ++id) {
    const dom::ElementData* e = doc.element(id);
    if (!e) continue;
    const dom::NodeLink parent = doc.node(id).parent;
    const dom::ElementData* p = parent ? doc.element(*parent) : nullptr;
    if (narrow.positional_key(*e) && !wide.positional_key(*e)) return false;
    if (narrow.placed_key(*e, p) && !wide.placed_key(*e, p)) return false;
  }
  return true;
}

// Edits the sheets of a document at seeded steps, each read in pieces as a
// page's sheets are, and styles it with the index edited and one built
// whole; returns how many steps edited the index in place.
size_t check_edits(const std::string& markup, const std::vector<std::string>& ids, uint32_t seed) {
  auto styled = cascade_test::style(markup);
  const MediaEnv env = cascade_test::default_env();
  UrlResolver resolver = [](std::string_view u) { return std::string(u); };
  size_t edits = 0;
  for (int round = 0; round < 10; ++round) {
    StyleSet edited;
    edited.ua_sheet = ua_stylesheet();
    SheetPieces pieces;
    std::vector<std::vector<std::string>> sheets(1 + next(seed) % 3);
    std::vector<PieceSplit> splits(sheets.size());
    uint64_t edition = 0;
    // The selectors' reach, extended after edits in place as a page's is.
    SelectorReach reach;
    const StyleIndex* reach_index = nullptr;
    size_t reach_entries = 0;
    for (int step = 0; step < 60; ++step) {
      std::vector<std::string>& sheet = sheets[next(seed) % sheets.size()];
      const uint32_t what = next(seed) % 20;
      if (what < 6 && !sheet.empty()) {
        sheet.erase(sheet.begin() + next(seed) % sheet.size());
      } else if (what == 6) {
        // replaceSync: a whole new text.
        sheet.clear();
        for (uint32_t i = next(seed) % 6; i > 0; --i) sheet.push_back(rule_text(seed));
      } else if (what == 7 && sheets.size() > 1) {
        std::swap(sheets[0], sheets[1]);
        std::swap(splits[0], splits[1]);
      } else {
        sheet.insert(sheet.begin() + next(seed) % (sheet.size() + 1), rule_text(seed));
      }
      edited.author_sheets.clear();
      for (size_t i = 0; i < sheets.size(); ++i) {
        Stylesheet read = parse_stylesheet_in_pieces(joined(sheets[i]), resolver, pieces, &splits[i]);
        edited.author_sheets.push_back(std::make_shared<const Stylesheet>(std::move(read)));
      }
      pieces.sweep();
      edited.invalidate();
      StyleSet whole;
      whole.ua_sheet = edited.ua_sheet;
      whole.author_sheets = edited.author_sheets;
      DocumentStyles out_edited, out_whole;
      style_document(out_edited, edited, styled->doc, env, resolver);
      style_document(out_whole, whole, styled->doc, env, resolver);
      EXPECT_EQ(whole.document_index->edition, 0u);
      if (edited.document_index->edition != edition) ++edits;
      edition = edited.document_index->edition;
      std::string texts;
      for (const auto& s : sheets) texts += joined(s) + "----\n";
      EXPECT_EQ(filing(*edited.document_index), filing(*whole.document_index)) << texts;
      if (reach_index != edited.document_index.get()) {
        reach = selector_reach(*edited.document_index);
        reach_index = edited.document_index.get();
      } else {
        extend_selector_reach(reach, *edited.document_index, reach_entries);
      }
      reach_entries = edited.document_index->rules.size();
      EXPECT_TRUE(reaches_as_far(reach, selector_reach(*whole.document_index), styled->doc)) << texts;
      for (const std::string& name : whole.document_index->named_classes) {
        EXPECT_TRUE(edited.document_index->named_classes.contains(name)) << name;
      }
      for (const std::string& id : ids) {
        const dom::NodeId n = styled->node(id);
        if (!out_edited.styles[n] || !out_whole.styles[n]) {
          ADD_FAILURE() << "#" << id << " unstyled";
          return edits;
        }
        EXPECT_TRUE(*out_edited.styles[n] == *out_whole.styles[n]) << "#" << id << " in\n" << texts;
        EXPECT_EQ(out_edited.after.contains(n), out_whole.after.contains(n)) << "#" << id << " in\n" << texts;
        if (out_edited.after.contains(n) && out_whole.after.contains(n)) {
          EXPECT_TRUE(*out_edited.after.at(n) == *out_whole.after.at(n)) << "#" << id << " in\n" << texts;
        }
      }
      if (::testing::Test::HasFailure()) return edits;
    }
  }
  return edits;
}

TEST(IndexEdits, EditedIndexFilesAsWholeBuild) {
  const std::string markup =
      "<div id=e0 class='c0 c1'><span id=s0 class=c2 data-k=0>x</span><p id=p0 class='c3 c1'>y</p></div>"
      "<div id=e1 class=c4><div id=d1 class='c5 c0'><span id=s1 class='c1 c5' data-k=2>z</span></div>"
      "<p id=p1 class=c2>w</p></div>"
      "<div id=h0 class=c3><template shadowrootmode=open><style>:host { padding: 3px } "
      "::slotted(span) { color: blue }</style><slot></slot></template><span id=s2 class=c0>v</span></div>";
  const std::vector<std::string> ids = {"e0", "s0", "p0", "e1", "d1", "s1", "p1", "h0", "s2"};
  // Without a doctype the page is in quirks mode, where classes and ids
  // match ignoring case and are filed lower-cased. Most steps edit the
  // index rather than build it again.
  EXPECT_GT(check_edits(markup, ids, 5), 300u);
  EXPECT_GT(check_edits("<!DOCTYPE html>" + markup, ids, 9), 300u);
}

}  // namespace
}  // namespace css
