// The selectors whose answer for one element reads what its siblings match:
// :nth-child(An+B of S), :nth-last-child(An+B of S), :has() after a sibling
// combinator and the ~ combinator. Seeded runs of siblings (short ones and
// ones long enough for the answers kept per parent), seeded arguments,
// answers asked in document order, backwards or shuffled, and class,
// attribute and tree changes between the rounds; each answer against a model
// that matches the argument on its own.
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

constexpr const char* kNames[] = {"li", "b", "i"};
constexpr const char* kClasses[] = {"x", "y", "z"};

// A parent with a run of children of a few names and classes, some with a
// small subtree, text and comments between them.
struct SiblingRun {
  Document d;
  NodeId parent = 0;
  std::mt19937 rng;

  explicit SiblingRun(uint32_t seed) : rng(seed) {
    NodeId html = d.create_element("html", {});
    d.append_child(0, html);
    NodeId body = d.create_element("body", {{"class", "z"}});
    d.append_child(html, body);
    parent = d.create_element("div", {});
    d.append_child(body, parent);
    size_t n = rng() % 3 == 0 ? 1 + rng() % 40 : 65 + rng() % 160;
    for (size_t k = 0; k < n; ++k) d.append_child(parent, make_child());
    // A long plain tail: the last match of an argument then lies well
    // before the end, where the answers kept per parent are read.
    if (rng() % 2) {
      for (size_t k = 65 + rng() % 40; k > 0; --k) d.append_child(parent, d.create_element("li", {}));
    }
  }

  std::string some_classes() {
    std::string out;
    for (const char* c : kClasses)
      if (rng() % 3 == 0) out += std::string(out.empty() ? "" : " ") + c;
    return out;
  }
  NodeId make_element(const char* name) {
    std::vector<dom::Attribute> attrs;
    if (std::string c = some_classes(); !c.empty()) attrs.push_back({"class", c});
    if (rng() % 4 == 0) attrs.push_back({"data-k", std::to_string(rng() % 2)});
    return d.create_element(name, std::move(attrs));
  }
  NodeId make_child() {
    if (rng() % 6 == 0) d.append_text(parent, "t");
    if (rng() % 9 == 0) d.append_child(parent, d.create_comment("c"));
    NodeId child = make_element(kNames[rng() % 3]);
    if (rng() % 3 == 0) {
      NodeId span = make_element("span");
      d.append_child(child, span);
      if (rng() % 2 == 0) d.append_child(span, make_element("i"));
    }
    return child;
  }

  std::vector<NodeId> children() const {
    std::vector<NodeId> out;
    for (auto c = d.nodes[parent].first_child; c; c = d.nodes[*c].next_sibling)
      if (d.element(*c)) out.push_back(*c);
    return out;
  }
  // The parent's element descendants in tree order.
  std::vector<NodeId> below() const {
    std::vector<NodeId> out;
    for (auto n = d.nodes[parent].first_child; n; n = d.next_in_tree_order(*n, parent))
      if (d.element(*n)) out.push_back(*n);
    return out;
  }

  // A class toggled or an attribute set on some element below the parent,
  // a child inserted or one removed.
  void change() {
    std::vector<NodeId> all = below();
    switch (rng() % 4) {
      case 0:
      case 1: {
        dom::ElementData& el = *d.element(all[rng() % all.size()]);
        el.set_attribute("class", some_classes());
        break;
      }
      case 2: {
        std::vector<NodeId> kids = children();
        NodeId at = kids[rng() % kids.size()];
        d.insert_before(parent, make_child(), rng() % 2 ? dom::NodeLink(at) : dom::NodeLink());
        break;
      }
      case 3: {
        std::vector<NodeId> kids = children();
        if (kids.size() > 1) d.detach(kids[rng() % kids.size()]);
        break;
      }
    }
  }
};

bool an_plus_b(int a, int b, int64_t p) {
  if (a == 0) return p == b;
  return (p - b) % a == 0 && (p - b) / a >= 0;
}

constexpr const char* kOfArguments[] = {
    ".x", ".x, b", ":not(.y)", ".y + .x", ".z ~ .x", "div > .x", "b.y", ".x:has(> span)",
    "[data-k=\"1\"]", ":is(.x, .y):not(i)", ":nth-child(odd of .y)", ".z .x", ":has(~ .y)", ".x.y.z",
};

// Each child's position among the siblings matching S, counted in the test
// from S's own answers, against :nth-child / :nth-last-child(An+B of S) in
// a context kept across the changes (new_pass() after each) and in one
// built for the document as it is.
TEST(SelectorSiblings, NthChildOfCountsMatchingSiblings) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SiblingRun run(seed);
    MatchContext kept = MatchContext::lazy(run.d);
    for (int round = 0; round < 4; ++round) {
      std::string of = kOfArguments[run.rng() % std::size(kOfArguments)];
      SelectorList s = parsed(of);
      std::vector<NodeId> kids = run.children();
      MatchContext model = MatchContext::build(run.d);
      std::vector<bool> in_s;
      for (NodeId k : kids) in_s.push_back(list_matches(s, k, model));
      int a = int(run.rng() % 5) - 2, b = int(run.rng() % 9) - 1;
      for (bool last : {false, true}) {
        std::string text = std::string(last ? ":nth-last-child(" : ":nth-child(") + std::to_string(a) + "n+" +
                           std::to_string(b) + " of " + of + ")";
        SelectorList list = parsed(text);
        MatchContext built = MatchContext::build(run.d);
        std::vector<size_t> order = asking_order(kids.size(), run.rng);
        for (size_t k : order) {
          int64_t p = 0;
          for (size_t j = 0; j < kids.size(); ++j)
            if (in_s[j] && (last ? j >= k : j <= k)) ++p;
          bool want = in_s[k] && an_plus_b(a, b, p);
          std::string what = text + " seed " + std::to_string(seed) + " round " + std::to_string(round) +
                             " child " + std::to_string(k) + " of " + std::to_string(kids.size());
          EXPECT_EQ(list_matches(list, kids[k], built), want) << what;
          EXPECT_EQ(list_matches(list, kids[k], kept), want) << what << " (kept context)";
        }
      }
      run.change();
      kept.new_pass();
    }
  }
}

constexpr const char* kRelativeArguments[] = {
    "b", ".x", ".x .y", ".x > span", ".x + .y", ".y ~ .x", ".x span.y", "li i", ":not(.y) .z",
    ":is(.x, .z) span", ".x ~ .y i", "[data-k] i.y", ".x:not(.y) > span", "span + i",
    // Rare ones, so that the last match of a run lies well before its end.
    ".x.y.z", "b.x + i.y", "[data-k=\"1\"].z span",
    // Matches far from their leftmost element.
    ".z ~ :last-child", "b.y ~ li:nth-last-child(2)",
};

// Each child's :has(~ S) / :has(+ S) against the model that some element
// matches ":scope ~ S" (or "+") with :scope standing for the child.
TEST(SelectorSiblings, HasAfterSiblingCombinatorMatchesLikeScope) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SiblingRun run(seed + 100);
    MatchContext kept = MatchContext::lazy(run.d);
    for (int round = 0; round < 4; ++round) {
      std::string rel = kRelativeArguments[run.rng() % std::size(kRelativeArguments)];
      std::vector<NodeId> kids = run.children();
      std::vector<NodeId> all = run.below();
      for (const char* comb : {"~", "+"}) {
        SelectorList model_list = parsed(std::string(":scope ") + comb + " " + rel);
        std::string text = std::string(":has(") + comb + " " + rel + ")";
        SelectorList list = parsed(text);
        MatchContext built = MatchContext::build(run.d);
        MatchContext model = MatchContext::build(run.d);
        std::vector<size_t> order = asking_order(kids.size(), run.rng);
        for (size_t k : order) {
          model.scope_element = kids[k];
          bool want = std::any_of(all.begin(), all.end(), [&](NodeId m) { return list_matches(model_list, m, model); });
          std::string what = text + " seed " + std::to_string(seed) + " round " + std::to_string(round) +
                             " child " + std::to_string(k) + " of " + std::to_string(kids.size());
          EXPECT_EQ(list_matches(list, kids[k], built), want) << what;
          EXPECT_EQ(list_matches(list, kids[k], kept), want) << what << " (kept context)";
        }
      }
      run.change();
      kept.new_pass();
    }
  }
}

constexpr const char* kEarlierArguments[] = {
    ".x", ".x.y.z", "b.y", ".z .x", "div > .x", ".y + .x", ".x ~ .y", ":not(.y) i", "body.z .x.y",
    ":has(> span)", "li:last-child", "[data-k=\"1\"]",
};
constexpr const char* kSubjects[] = {"*", "li", ".y", "i.x", ":is(li, b):not(.z)"};

// Each child's match of "L ~ R" (also inside :is() and :not()) against the
// model that it matches R and some earlier sibling matches L.
TEST(SelectorSiblings, SubsequentSiblingMatchesAnEarlierOne) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SiblingRun run(seed + 200);
    MatchContext kept = MatchContext::lazy(run.d);
    for (int round = 0; round < 4; ++round) {
      std::string left = kEarlierArguments[run.rng() % std::size(kEarlierArguments)];
      std::string right = kSubjects[run.rng() % std::size(kSubjects)];
      std::vector<NodeId> kids = run.children();
      MatchContext model = MatchContext::build(run.d);
      SelectorList l = parsed(left), r = parsed(right);
      std::vector<bool> in_l;
      for (NodeId k : kids) in_l.push_back(list_matches(l, k, model));
      const std::string texts[] = {left + " ~ " + right, ":is(" + left + " ~ " + right + ")",
                                   ":not(" + left + " ~ " + right + ")"};
      for (size_t form = 0; form < std::size(texts); ++form) {
        SelectorList list = parsed(texts[form]);
        MatchContext built = MatchContext::build(run.d);
        for (size_t k : asking_order(kids.size(), run.rng)) {
          bool earlier = std::find(in_l.begin(), in_l.begin() + k, true) != in_l.begin() + k;
          bool want = list_matches(r, kids[k], model) && earlier;
          if (form == 2) want = !want;
          std::string what = texts[form] + " seed " + std::to_string(seed) + " round " + std::to_string(round) +
                             " child " + std::to_string(k) + " of " + std::to_string(kids.size());
          EXPECT_EQ(list_matches(list, kids[k], built), want) << what;
          EXPECT_EQ(list_matches(list, kids[k], kept), want) << what << " (kept context)";
        }
      }
      run.change();
      kept.new_pass();
    }
  }
}

// A kept context asked again after a class change without a tree change:
// new_pass() drops the answers that read the siblings' classes.
TEST(SelectorSiblings, NewPassFollowsClassChanges) {
  Document d;
  NodeId html = d.create_element("html", {});
  d.append_child(0, html);
  NodeId ul = d.create_element("ul", {});
  d.append_child(html, ul);
  std::vector<NodeId> kids;
  for (int k = 0; k < 200; ++k) {
    kids.push_back(d.create_element("li", {{"class", k % 2 ? "x" : ""}}));
    d.append_child(ul, kids.back());
  }
  SelectorList nth = parsed(":nth-child(1 of .x)");
  SelectorList has = parsed(":has(~ .x)");
  MatchContext kept = MatchContext::lazy(d);
  EXPECT_TRUE(list_matches(nth, kids[1], kept));
  EXPECT_TRUE(list_matches(has, kids[150], kept));
  // The first .x is now the fourth child; no .x is left after the 150th.
  d.element(kids[1])->set_attribute("class", "");
  for (int k = 151; k < 200; ++k) d.element(kids[k])->set_attribute("class", "");
  kept.new_pass();
  EXPECT_FALSE(list_matches(nth, kids[1], kept));
  EXPECT_TRUE(list_matches(nth, kids[3], kept));
  EXPECT_FALSE(list_matches(has, kids[150], kept));
  EXPECT_TRUE(list_matches(has, kids[148], kept));
}

}  // namespace
}  // namespace css
