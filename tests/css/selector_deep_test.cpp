// Selectors whose answers read far up or far down a deep tree, over seeded
// trees of chains (some thousands of levels deep) and fans, with class,
// attribute and tree changes between the rounds. :has() with a descendant
// combinator, or a child one before more than one compound: answers asked
// in document order, backwards or shuffled of a context kept for the pass
// (which finds the answers of all elements at once once its walks have
// visited as many nodes as the document holds), against a model that
// matches ":scope S" at every element below, and on the deepest chains
// against the walk below each element alone. The descendant combinator
// outside :has() (which keeps the answers of the walks up past a few dozen
// ancestors): against a model that finds, compound by compound from the
// left, the elements that can stand for each.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "css/selector.h"
#include "dom/dom.h"
#include "selector_test_util.h"

namespace css {
namespace {

using dom::Document;
using dom::NodeId;

constexpr const char* kNames[] = {"div", "p", "span", "b"};
constexpr const char* kClasses[] = {"x", "y", "z"};

// A tree below <body> of chains (one child a level) and fans (several), some
// chains long, with text and comments between the elements.
struct Tree {
  Document d;
  NodeId body = 0;
  std::mt19937 rng;

  Tree(uint32_t seed, size_t nodes, size_t longest_chain) : rng(seed) {
    NodeId html = d.create_element("html", {});
    d.append_child(0, html);
    body = d.create_element("body", {{"class", "z"}});
    d.append_child(html, body);
    std::vector<NodeId> open{body};
    for (size_t made = 0; made < nodes;) {
      NodeId at = open[rng() % open.size()];
      size_t length = rng() % 4 == 0 ? 1 + rng() % longest_chain : 1 + rng() % 6;
      bool fan = rng() % 3 == 0;
      for (size_t k = 0; k < length && made < nodes; ++k, ++made) {
        NodeId e = make_element();
        if (rng() % 7 == 0) d.append_text(at, "t");
        if (rng() % 11 == 0) d.append_child(at, d.create_comment("c"));
        d.append_child(at, e);
        if (!fan) at = e;
        if (rng() % 5 == 0) open.push_back(e);
      }
      open.push_back(at);
    }
  }

  std::string some_classes() {
    std::string out;
    for (const char* c : kClasses)
      if (rng() % 3 == 0) out += std::string(out.empty() ? "" : " ") + c;
    return out;
  }
  NodeId make_element() {
    std::vector<dom::Attribute> attrs;
    if (std::string c = some_classes(); !c.empty()) attrs.push_back({"class", c});
    if (rng() % 5 == 0) attrs.push_back({"data-k", std::to_string(rng() % 2)});
    return d.create_element(kNames[rng() % std::size(kNames)], std::move(attrs));
  }

  // The elements from <body> down in tree order.
  std::vector<NodeId> elements() const {
    std::vector<NodeId> out{body};
    for (auto n = d.nodes[body].first_child; n; n = d.next_in_tree_order(*n, body))
      if (d.element(*n)) out.push_back(*n);
    return out;
  }
  std::vector<NodeId> below(NodeId e) const {
    std::vector<NodeId> out;
    for (auto n = d.nodes[e].first_child; n; n = d.next_in_tree_order(*n, e))
      if (d.element(*n)) out.push_back(*n);
    return out;
  }

  // Classes or an attribute set on a few elements, a subtree moved, one
  // inserted or one removed.
  void change() {
    std::vector<NodeId> all = elements();
    auto any = [&] { return all[1 + rng() % (all.size() - 1)]; };
    switch (rng() % 5) {
      case 0:
      case 1:
        for (int k = 0; k < 4; ++k) d.element(any())->set_attribute("class", some_classes());
        break;
      case 2: d.element(any())->set_attribute("data-k", std::to_string(rng() % 2)); break;
      case 3: {
        NodeId e = make_element();
        d.append_child(e, make_element());
        d.append_child(any(), e);
        break;
      }
      case 4:
        if (all.size() > 3) d.detach(any());
        break;
    }
  }
};

// Relative selectors after a descendant or child combinator: chains of
// descendant and child compounds, sibling ones between them and at the left
// end, arguments, rare ones and ones whose leftmost element lies far above
// the subject.
constexpr const char* kRelative[] = {
    ".x", "b", ".x .y", ".x > .y", ".x + .y", ".y ~ .x", ".x .y .z", "div > p .x", ".x:not(.y) span",
    ":is(.x, .z) > b", ".z ~ b .y", "[data-k] .x", ".x.y.z", "b + .x > span", ".y ~ .z > .x ~ b",
    "p > span > b", ".x div .y > span", ":not(.x) :not(.y)", "[data-k=\"1\"] + * .z", "div .x:last-child",
    "span:first-child .y", ".x > :nth-child(2)", ".z .z .z .z", ":is(.x .y) b",
};

// Each element's :has(S) / :has(> S) against the model that some element
// below it matches ":scope S" (or "> S") with :scope standing for it, in a
// context kept across the rounds (new_pass() after each change) and in one
// built for the document as it is.
TEST(SelectorDeep, MatchesLikeScopeOverChainsAndFans) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    Tree tree(seed, 60 + seed * 9 % 300, seed % 3 ? 40 : 200);
    MatchContext kept = MatchContext::lazy(tree.d);
    for (int round = 0; round < 4; ++round) {
      std::string rel = kRelative[tree.rng() % std::size(kRelative)];
      std::vector<NodeId> all = tree.elements();
      for (const char* lead : {"", "> "}) {
        SelectorList model_list = parsed(std::string(":scope ") + lead + rel);
        SelectorList list = parsed(std::string(":has(") + lead + rel + ")");
        MatchContext built = MatchContext::build(tree.d);
        MatchContext model = MatchContext::build(tree.d);
        for (size_t k : asking_order(all.size(), tree.rng)) {
          model.scope_element = all[k];
          std::vector<NodeId> below = tree.below(all[k]);
          bool want = std::any_of(below.begin(), below.end(), [&](NodeId m) { return list_matches(model_list, m, model); });
          std::string what = std::string(":has(") + lead + rel + ") seed " + std::to_string(seed) + " round " +
                             std::to_string(round) + " element " + std::to_string(k) + " of " + std::to_string(all.size());
          EXPECT_EQ(list_matches(list, all[k], built), want) << what;
          EXPECT_EQ(list_matches(list, all[k], kept), want) << what << " (kept context)";
        }
      }
      tree.change();
      kept.new_pass();
    }
  }
}

// The rule's own compounds around :has(), and :has() inside :is() and :not():
// the answers of a kept context against those of a context made for each
// element, whose walks never pass the size of the document.
TEST(SelectorDeep, InsideOtherSelectorsMatchesTheWalk) {
  constexpr const char* kForms[] = {
      "div:has(.x .y)", ".x:has(> .y span)", ":is(.z, b):has(.x ~ .y)", ":not(:has(.x > .y))", ".y :has(.z .x)",
      ":has(.x) > :has(> .y .z)", ":has(.x .y, > p .z)", "div:has(.x):has(.y .z)",
  };
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    Tree tree(seed + 500, 300, 150);
    MatchContext kept = MatchContext::lazy(tree.d);
    for (int round = 0; round < 3; ++round) {
      SelectorList list = parsed(kForms[(seed + round) % std::size(kForms)]);
      std::vector<NodeId> all = tree.elements();
      for (size_t k : asking_order(all.size(), tree.rng)) {
        MatchContext alone = MatchContext::lazy(tree.d);
        std::string what = std::string(kForms[(seed + round) % std::size(kForms)]) + " seed " + std::to_string(seed) +
                           " round " + std::to_string(round) + " element " + std::to_string(k);
        EXPECT_EQ(list_matches(list, all[k], kept), list_matches(list, all[k], alone)) << what;
      }
      tree.change();
      kept.new_pass();
    }
  }
}

// Chains thousands of levels deep (10 000 at most) with fans along them: a
// kept context asked for every element against the walk below a sample of
// elements in contexts of their own.
TEST(SelectorDeep, DeepChainsMatchTheWalk) {
  constexpr const char* kDeep[] = {":has(.x .y)", ":has(> .x .z)", ":has(.x.y.z)", ":has(.y ~ .x > b)",
                                   ":has(.x .y .z .x)", ":has(> :not(.x) .y.z)"};
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    Tree tree(seed + 900, 1000 * seed + 4000, seed == 6 ? 10000 : 3000);
    MatchContext kept = MatchContext::lazy(tree.d);
    for (int round = 0; round < 2; ++round) {
      const char* text = kDeep[(seed * 2 + round) % std::size(kDeep)];
      SelectorList list = parsed(text);
      std::vector<NodeId> all = tree.elements();
      std::vector<bool> got;
      for (NodeId e : all) got.push_back(list_matches(list, e, kept));
      for (int sample = 0; sample < 40; ++sample) {
        size_t k = tree.rng() % all.size();
        MatchContext alone = MatchContext::lazy(tree.d);
        EXPECT_EQ(got[k], list_matches(list, all[k], alone))
            << text << " seed " << seed << " round " << round << " element " << k << " of " << all.size();
      }
      tree.change();
      kept.new_pass();
    }
  }
}

// A kept context asked again after class changes without a tree change:
// new_pass() drops the answers marked for the whole document.
TEST(SelectorDeep, NewPassFollowsClassChanges) {
  Document d;
  NodeId html = d.create_element("html", {});
  d.append_child(0, html);
  std::vector<NodeId> chain{html};
  for (int k = 0; k < 300; ++k) {
    chain.push_back(d.create_element("div", {}));
    d.append_child(chain[chain.size() - 2], chain.back());
  }
  SelectorList has = parsed(":has(.x)");
  MatchContext kept = MatchContext::lazy(d);
  for (size_t x : {251u, 281u, 120u}) {
    for (NodeId e : chain) d.element(e)->set_attribute("class", e == chain[x] ? "x" : "");
    kept.new_pass();
    for (size_t k = 0; k < chain.size(); ++k)
      EXPECT_EQ(list_matches(has, chain[k], kept), k < x) << "x at " << x << ", element " << k;
  }
}

// A complex selector as its compounds from the left, each with the
// combinator after it (' ', '>', '+', '~'; 0 for the subject).
struct Step {
  const char* compound;
  char combinator;
};
using Complex = std::vector<Step>;

const Complex kComplex[] = {
    {{".x", ' '}, {".y", 0}},
    {{".x", ' '}, {".y", ' '}, {".z", 0}},
    {{".x.y", ' '}, {"b", 0}},
    {{"body", ' '}, {"div", ' '}, {"div", ' '}, {"span", 0}},
    {{".x", '>'}, {".y", ' '}, {".z", ' '}, {"*", 0}},
    {{".z", ' '}, {".y", '~'}, {".x", ' '}, {"p", 0}},
    {{":not(.x)", ' '}, {".y", '+'}, {".z", 0}},
    {{"[data-k=\"1\"]", ' '}, {".x", ' '}, {".x", ' '}, {".x", 0}},
    {{".x.y.z", ' '}, {":is(.x, b)", 0}},
    {{"p", ' '}, {".y", '>'}, {".x", 0}},
    // Ancestors found only far up, or not at all: walks up whole chains.
    {{"body", ' '}, {".x", 0}},
    {{"body.z", ' '}, {"i", ' '}, {".y", 0}},
    {{"body > div", ' '}, {".x", ' '}, {"span", 0}},
    {{"html", '>'}, {"body", ' '}, {".y", ' '}, {".z", 0}},
    {{"body", ' '}, {"[data-k=\"0\"].x.y.z", ' '}, {"b.x", 0}},
    {{"[data-k=\"1\"].x.y", ' '}, {"p.z", ' '}, {"span.x.y", ' '}, {"*", 0}},
};

std::string text_of(const Complex& c) {
  std::string out;
  for (const Step& s : c) {
    out += s.compound;
    if (s.combinator) out += s.combinator == ' ' ? std::string(" ") : std::string(" ") + s.combinator + " ";
  }
  return out;
}

// The elements that can stand for the last compound of `c` in a match, found
// from the left compound by compound, each from the set before: those that
// match the compound on its own and whose ancestors, parent, previous sibling
// or earlier siblings (as the combinator before it says) hold one of the
// set before. Elements come in tree order, so ancestors and earlier siblings
// are known before an element is.
std::vector<bool> model_matches(const Tree& tree, const std::vector<NodeId>& all, const Complex& c) {
  const Document& d = tree.d;
  MatchContext ctx = MatchContext::build(d);
  std::vector<bool> in(d.nodes.size(), false);
  std::vector<NodeId> order = all;
  order.insert(order.begin(), *d.nodes[tree.body].parent);  // <html>
  for (size_t k = 0; k < c.size(); ++k) {
    SelectorList alone = parsed(c[k].compound);
    std::vector<bool> next(d.nodes.size(), false), above(d.nodes.size(), false), earlier(d.nodes.size(), false);
    for (NodeId e : order) {
      auto parent = d.nodes[e].parent;
      bool parent_element = parent && d.element(*parent);
      std::optional<NodeId> prev;
      for (auto s = d.nodes[e].prev_sibling; s && !prev; s = d.nodes[*s].prev_sibling)
        if (d.element(*s)) prev = s;
      above[e] = parent_element && (above[*parent] || in[*parent]);
      earlier[e] = prev && (earlier[*prev] || in[*prev]);
      bool related = true;
      if (k > 0) {
        switch (c[k - 1].combinator) {
          case ' ': related = above[e]; break;
          case '>': related = parent_element && in[*parent]; break;
          case '+': related = prev && in[*prev]; break;
          case '~': related = earlier[e]; break;
        }
      }
      next[e] = related && list_matches(alone, e, ctx);
    }
    in = std::move(next);
  }
  return in;
}

// Each element's match of complex selectors with descendant combinators, in
// a kept context asked in document order, backwards or shuffled, against
// the model; on trees thousands of levels deep.
TEST(SelectorDeep, DescendantCombinatorMatchesTheModel) {
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    Tree tree(seed + 1300, seed % 4 ? 400 + seed * 37 : 4000 + seed * 500, seed % 4 ? 300 : 10000);
    MatchContext kept = MatchContext::lazy(tree.d);
    for (int round = 0; round < 3; ++round) {
      const Complex& c = kComplex[(seed * 3 + round) % std::size(kComplex)];
      SelectorList list = parsed(text_of(c));
      std::vector<NodeId> all = tree.elements();
      std::vector<bool> want = model_matches(tree, all, c);
      for (size_t k : asking_order(all.size(), tree.rng)) {
        EXPECT_EQ(list_matches(list, all[k], kept), bool(want[all[k]]))
            << text_of(c) << " seed " << seed << " round " << round << " element " << k << " of " << all.size();
      }
      tree.change();
      kept.new_pass();
    }
  }
}

// :lang(), :dir() and :focus-within, which read the nearest ancestor with
// an attribute or whether the focused element lies below, on trees with
// lang, xml:lang and dir attributes here and there (rarely enough that the
// walks up are long), against a model that carries the deciding ancestor
// down the tree; the attributes and the focus change between the rounds.
TEST(SelectorDeep, LanguageDirectionAndFocusMatchTheModel) {
  constexpr const char* kLangs[] = {"fr", "en-GB", "EN", "de-CH-1901", ""};
  constexpr const char* kDirs[] = {"ltr", "rtl", "auto", "RTL", "bogus"};
  constexpr const char* kTexts[] = {":lang(fr)", ":lang(en)", ":lang(de-CH)", ":lang(\"*\")", ":dir(ltr)",
                                    ":dir(rtl)", ":focus-within", "div:focus-within > p"};
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    Tree tree(seed + 1700, seed % 3 ? 600 : 5000, seed % 3 ? 300 : 4000);
    MatchContext kept = MatchContext::lazy(tree.d);
    for (int round = 0; round < 3; ++round) {
      std::vector<NodeId> all = tree.elements();
      for (NodeId e : all) {
        dom::ElementData& el = *tree.d.element(e);
        std::erase_if(el.attrs, [](const dom::Attribute& a) { return a.name == "lang" || a.name == "xml:lang" || a.name == "dir"; });
        uint32_t pick = tree.rng() % 400;
        if (pick < 2) el.attrs.push_back({"lang", kLangs[tree.rng() % std::size(kLangs)]});
        else if (pick < 3) el.attrs.push_back({"xml:lang", kLangs[tree.rng() % std::size(kLangs)]});
        else if (pick < 6) el.attrs.push_back({"dir", kDirs[tree.rng() % std::size(kDirs)]});
      }
      tree.d.focused_element = all[tree.rng() % all.size()];
      // The deciding ancestors and the focus chain, carried down in tree order.
      std::vector<std::optional<NodeId>> lang_at(tree.d.nodes.size()), dir_at(tree.d.nodes.size());
      std::vector<bool> focus_below(tree.d.nodes.size(), false);
      for (auto at = tree.d.focused_element; at; at = tree.d.nodes[*at].parent) focus_below[*at] = true;
      for (NodeId e : all) {
        const dom::ElementData& el = *tree.d.element(e);
        auto p = tree.d.nodes[e].parent;
        bool above = p && tree.d.element(*p);
        lang_at[e] = el.get_attribute("lang") || el.get_attribute("xml:lang") ? std::optional<NodeId>(e)
                     : above                                                 ? lang_at[*p]
                                                                             : std::nullopt;
        auto dir = el.get_attribute("dir");
        std::string d = dir ? std::string(*dir) : std::string();
        std::transform(d.begin(), d.end(), d.begin(), [](char c) { return char(std::tolower(c)); });
        dir_at[e] = d == "ltr" || d == "rtl" ? std::optional<NodeId>(e) : above ? dir_at[*p] : std::nullopt;
      }
      auto lang_of = [&](NodeId e) {
        if (!lang_at[e]) return std::string("-");
        const dom::ElementData& el = *tree.d.element(*lang_at[e]);
        std::string v(el.get_attribute("lang") ? *el.get_attribute("lang") : *el.get_attribute("xml:lang"));
        std::transform(v.begin(), v.end(), v.begin(), [](char c) { return char(std::tolower(c)); });
        return v;
      };
      auto rtl = [&](NodeId e) {
        if (!dir_at[e]) return false;
        std::string v(*tree.d.element(*dir_at[e])->get_attribute("dir"));
        return v == "rtl" || v == "RTL";
      };
      auto model = [&](size_t form, NodeId e) {
        std::string l = lang_of(e);
        auto p = tree.d.nodes[e].parent;
        switch (form) {
          case 0: return l == "fr" || l.rfind("fr-", 0) == 0;
          case 1: return l == "en" || l.rfind("en-", 0) == 0;
          case 2: return l == "de-ch" || l.rfind("de-ch-", 0) == 0;
          case 3: return l != "-";
          case 4: return !rtl(e);
          case 5: return rtl(e);
          case 6: return bool(focus_below[e]);
          default:
            return tree.d.element(e)->name == "p" && p && tree.d.element(*p) && tree.d.element(*p)->name == "div" &&
                   focus_below[*p];
        }
      };
      for (size_t form = 0; form < std::size(kTexts); ++form) {
        SelectorList list = parsed(kTexts[form]);
        for (size_t k : asking_order(all.size(), tree.rng))
          EXPECT_EQ(list_matches(list, all[k], kept), model(form, all[k]))
              << kTexts[form] << " seed " << seed << " round " << round << " element " << k << " of " << all.size();
      }
      tree.change();
      kept.new_pass();
    }
  }
}

}  // namespace
}  // namespace css
