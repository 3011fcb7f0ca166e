/*
 * Checks the DOM document with gtest: node links, the arena that stores nodes, cached ids and
 * class lists, creation counters, slot reuse, shadow trees, copying between documents and cached
 * child lists. Nodes are ids into d.nodes and id 0 is the document node, so the first node created
 * in a fresh Document has id 1, which several tests rely on. A recurring cycle is detach, release,
 * take_released, after which the next creation is expected to return the freed id. The helpers
 * walk the raw sibling links, which gives an answer independent of the caches to compare with. The
 * randomized tests are seeded, and a failure prints its seed.
 */
#include "dom/dom.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <thread>

#include "base/fatal.h"

namespace {

using dom::Attribute;
using dom::Document;
using dom::NodeId;

// Follows first_child and next_sibling directly and does not touch child_list, so it can act as
// the reference when the cached lists are tested. A node without children gives an empty vector.
std::vector<NodeId> children(const Document& d, NodeId p) {
  std::vector<NodeId> out;
  for (auto c = d.node(p).first_child; c; c = d.node(*c).next_sibling) out.push_back(*c);
  return out;
}

// Checks the link invariants of every node: parent/child chains agree in both
// directions and first/last child are both present or both absent.
void expect_links_consistent(const Document& d) {
  // Goes over the slots rather than walking from the document node, so detached subtrees and
  // shadow trees are checked too.
  for (NodeId id = 0; id < d.nodes.size(); ++id) {
    const dom::Node& n = d.nodes[id];
    EXPECT_EQ(n.first_child.has_value(), n.last_child.has_value()) << id;
    // Starts empty because the first child must have no previous sibling. After the loop it holds
    // the last child reached, or is still empty for a childless node, which must then equal
    // last_child.
    std::optional<NodeId> prev;
    for (auto c = n.first_child; c; c = d.node(*c).next_sibling) {
      EXPECT_EQ(d.node(*c).parent, id);
      EXPECT_EQ(d.node(*c).prev_sibling, prev);
      prev = c;
    }
    EXPECT_EQ(prev, n.last_child) << id;
  }
}

// A link must answer every question as the optional id it stands for would.
TEST(NodeLink, ReadsAndComparesLikeAnOptionalId) {
  using Opt = std::optional<NodeId>;
  // Covers no id, the document node's id 0 (which must not read as "none"), an ordinary id, and
  // the largest value that is still an id, one below the one kept for none.
  const std::vector<Opt> values = {std::nullopt, 0u, 7u, dom::NodeLink::kNone - 1};
  for (const Opt& a : values) {
    const dom::NodeLink link = a;
    SCOPED_TRACE(a ? std::to_string(*a) : "none");
    EXPECT_EQ(link.has_value(), a.has_value());
    EXPECT_EQ(static_cast<bool>(link), a.has_value());
    EXPECT_EQ(Opt(link), a);
    // The fallback 3 is not among the values, so a link that wrongly returned the fallback could
    // not pass by coincidence.
    EXPECT_EQ(link.value_or(3), a.value_or(3));
    EXPECT_EQ(link == std::nullopt, a == std::nullopt);
    if (a) EXPECT_EQ(*link, *a);
    // Pairs each value with each, itself included, to compare link with optional, optional with
    // link, link with link and link with a bare id.
    for (const Opt& b : values) {
      EXPECT_EQ(link == b, a == b);
      EXPECT_EQ(b == link, b == a);
      EXPECT_EQ(link != b, a != b);
      EXPECT_EQ(link == dom::NodeLink(b), a == b);
      if (b) EXPECT_EQ(link == *b, a == *b);
    }
  }
  // The id kept for none is never a node's.
  EXPECT_FALSE(dom::NodeLink() == dom::NodeLink::kNone);
  dom::NodeLink reset = 4u;
  reset.reset();
  EXPECT_FALSE(reset.has_value());
}

TEST(Document, NewHoldsOnlyTheDocumentNode) {
  Document d;
  ASSERT_EQ(d.nodes.size(), 1u);
  EXPECT_EQ(d.nodes[0].data.kind(), dom::NodeKind::Document);
  EXPECT_FALSE(d.quirks);
  EXPECT_FALSE(d.fullscreen_element);
  // Room for at least 1024 nodes is there before the first creation.
  EXPECT_GE(d.nodes.capacity(), 1024u);
}

// Pages of [from, from + bytes) that are not resident; only whole pages count.
size_t pages_not_resident(const void* from, size_t bytes) {
  // mincore needs a page-aligned start, so the start is rounded up and the end down. With
  // 4096-byte pages, from = 5000 and bytes = 10000 give start 8192 and end 12288: one whole page
  // is examined and the partly covered pages at both ends are left out.
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<uintptr_t>(from);
  const uintptr_t start = (at + page - 1) & ~(page - 1);
  const uintptr_t end = (at + bytes) & ~(page - 1);
  // A range that holds no whole page counts as having nothing missing, so a caller expecting 0
  // learns something only from a range larger than a page.
  if (end <= start) return 0;
  // mincore writes one byte per page, and the lowest bit of that byte says whether the page is
  // resident.
  std::vector<unsigned char> present((end - start) / page);
  // A failed call reports the whole range as missing, so it makes the test fail instead of passing
  // unnoticed.
  if (mincore(reinterpret_cast<void*>(start), end - start, present.data()) != 0) return present.size();
  return static_cast<size_t>(std::count_if(present.begin(), present.end(), [](unsigned char p) { return !(p & 1); }));
}

TEST(Document, TheNodeThatOpensALaterChunkMakesTheWholeChunkResident) {
  Document d;
  while (d.nodes.size() < dom::NodeArena::kChunk) d.create_text("x");
  // The document node takes one slot of the first chunk, so the loop adds kChunk - 1 texts and
  // this node gets id kChunk, the first slot of the second chunk.
  const NodeId opener = d.create_text("first of the second chunk");
  ASSERT_EQ(opener, dom::NodeArena::kChunk);
  // The range runs over the slots of the whole chunk although just its first node exists: opening
  // the chunk must bring in the pages of the nodes still to come.
  EXPECT_EQ(pages_not_resident(&d.nodes[opener], dom::NodeArena::kChunk * sizeof(dom::Node)), 0u);
}

TEST(Document, NodesStayWhereTheyAreWhileTheArenaGrowsAndCopiesAreWhole) {
  Document d;
  const NodeId first = d.create_element("p", {});
  d.append_text(first, "kept");
  // The raw address is kept across the growth below. Code that holds a Node pointer while creating
  // other nodes depends on it staying valid.
  const dom::Node* at = &d.node(first);
  const size_t made = 3 * dom::NodeArena::kChunk + 5;  // over several chunk boundaries
  for (size_t i = 0; i < made; ++i) d.append_child(first, d.create_text(std::to_string(i)));
  EXPECT_EQ(&d.node(first), at) << "growing the arena moved a node";
  // The three extra nodes are the document node, the p element and its text "kept".
  ASSERT_EQ(d.nodes.size(), made + 3);
  EXPECT_GE(d.nodes.capacity(), d.nodes.size());

  Document copy = d;
  // Changing the original after the copy shows that the copy owns its payloads: its element must
  // still be called "p".
  d.nodes[first].data.element()->name = "changed";
  ASSERT_EQ(copy.nodes.size(), d.nodes.size());
  EXPECT_EQ(copy.element(first)->name, "p");
  EXPECT_EQ(copy.text_content(first), d.text_content(first));
  NodeId n = 0;
  for (const dom::Node& node : copy.nodes) EXPECT_EQ(node.data.kind(), d.nodes[n++].data.kind()) << n;
  EXPECT_EQ(n, copy.nodes.size());
  // The last text made in the loop holds the number made - 1, so the copy reaches into the last,
  // partly filled chunk.
  EXPECT_EQ(copy.nodes.back().data.text()->text, std::to_string(made - 1));
  // Creating in the copy must continue after its own last node, which shows that the copied arena
  // can still grow.
  const NodeId more = copy.create_text("after");
  EXPECT_EQ(more, copy.nodes.size() - 1);
  EXPECT_EQ(copy.nodes[more].data.text()->text, "after");
}

TEST(Document, CountsTheMediaElementsItCreatesByAnyPath) {
  Document d;
  EXPECT_EQ(d.media_elements_created(), 0u);
  // A longer element name, a text and a comment that merely spell the media names must leave the
  // counter at zero.
  d.create_element("videos", {});
  d.create_text("video");
  d.create_comment("audio");
  EXPECT_EQ(d.media_elements_created(), 0u);
  // Names are lower-cased at creation, so "VIDEO" counts as video.
  NodeId v = d.create_element("VIDEO", {});
  d.create_element("audio", {});
  EXPECT_EQ(d.media_elements_created(), 2u);

  Document other;
  NodeId div = other.create_element("div", {});
  other.append_child(div, other.create_element("audio", {}));
  // The imported div holds one audio element, which takes the count from 2 to 3; the div itself
  // adds nothing.
  d.import_subtree(other, div);
  EXPECT_EQ(d.media_elements_created(), 3u);

  d.release(v);
  // The released id is handed out by take_released, and the creation that follows is expected to
  // land in that slot.
  EXPECT_EQ(d.take_released(), std::vector<NodeId>{v});
  EXPECT_EQ(d.create_element("video", {}), v);  // the reused slot counts again
  // The counter tells how many were created, not how many exist: releasing v did not lower it, so
  // the reused slot makes 3 + 1 = 4. A copied document keeps the number.
  EXPECT_EQ(d.media_elements_created(), 4u);
  EXPECT_EQ(Document(d).media_elements_created(), 4u);
}

// Every path that makes an iframe (or template, base, link, style, script
// or #document) element counts it: a name lower-cased at creation, a copy from
// another document, a reused slot. Other names have no count.
TEST(Document, CountsTheIframesAndTemplatesItCreatesByAnyPath) {
  struct Kind {
    const char* name;
    const char* upper;  // the name as a page may write it
    const char* near;   // names that are not it
    const char* nearer;
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    // Two kinds have a counter method of their own and the others are asked for by name.
    uint64_t (*created)(const Document&);
  };
  const Kind kinds[] = {
      {"iframe", "IFrame", "iframes", "frame", [](const Document& d) { return d.iframe_elements_created(); }},
      {"template", "TEMPLATE", "templates", "templat",
       [](const Document& d) { return d.template_elements_created(); }},
      {"base", "BASE", "bases", "bas", [](const Document& d) { return d.elements_created_named("base"); }},
      {"link", "Link", "links", "line", [](const Document& d) { return d.elements_created_named("link"); }},
      {"style", "STYLE", "styles", "stile", [](const Document& d) { return d.elements_created_named("style"); }},
      {"script", "Script", "noscript", "scripts",
       [](const Document& d) { return d.elements_created_named("script"); }},
      {"#document", "#Document", "#fragment", "document",
       [](const Document& d) { return d.elements_created_named("#document"); }},
  };
  // UINT64_MAX is the answer for a name that has no counter, which keeps it apart from a counter
  // at 0. The lookup is case-sensitive: "Base" is not found although "base" is.
  EXPECT_EQ(Document().elements_created_named("div"), UINT64_MAX);
  EXPECT_EQ(Document().elements_created_named("Base"), UINT64_MAX);
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    auto created = [&](const Document& doc) { return k.created(doc); };
    Document d;
    d.create_element(k.near, {});
    d.create_element(k.nearer, {});
    d.create_text(k.name);
    d.create_comment(k.name);
    EXPECT_EQ(created(d), 0u);
    NodeId f = d.create_element(k.upper, {});
    EXPECT_EQ(created(d), 1u);

    Document other;
    NodeId div = other.create_element("div", {});
    other.append_child(div, other.create_element(k.name, {}));
    d.import_subtree(other, div);
    EXPECT_EQ(created(d), 2u);
    // Cloning a payload does not bring the node's children along, so appending the div's payload
    // adds no counted element. Appending the payload of its child two lines below does, and moves
    // the count from 2 to 3.
    d.append_node(other.node(div).data.clone());
    EXPECT_EQ(created(d), 2u);
    d.append_node(other.node(*other.node(div).first_child).data.clone());
    EXPECT_EQ(created(d), 3u);

    d.release(f);
    EXPECT_EQ(d.take_released(), std::vector<NodeId>{f});
    EXPECT_EQ(d.create_element(k.name, {}), f);
    // Adds up the upper-case creation, the import, the cloned payload and the reused slot. The
    // release between them takes nothing away.
    EXPECT_EQ(created(d), 4u);
    EXPECT_EQ(created(Document(d)), 4u);
  }
}

// The set of svg elements grows with every path that makes one and shrinks
// only when an svg element (not another node) is released, to empty and back
// when a freed slot is reused.
TEST(Document, KnowsTheSvgElementsItHoldsUntilTheyAreReleased) {
  Document d;
  // The text, the comment and the element "svgs" are near misses that must stay out of the set.
  NodeId text = d.create_text("svg");
  NodeId other = d.create_element("svgs", {});
  d.create_comment("svg");
  EXPECT_EQ(d.svg_elements().size(), 0u);
  NodeId a = d.create_element("SVG", {});
  NodeId div = d.create_element("div", {});
  d.append_child(div, d.create_element("svg", {}));
  d.append_child(0, div);
  EXPECT_EQ(d.svg_elements().size(), 2u);

  Document source;
  NodeId wrap = source.create_element("p", {});
  source.append_child(wrap, source.create_element("svg", {}));
  NodeId copy = d.import_subtree(source, wrap);
  EXPECT_EQ(d.svg_elements().size(), 3u);
  // Detaching unlinks the div and the svg inside it but releases neither, so the set keeps its
  // size.
  d.detach(div);
  EXPECT_EQ(d.svg_elements().size(), 3u) << "a detached svg element is still there";

  struct Step {
    NodeId released;
    size_t left;
  };
  // The first two releases are of nodes that are not svg. Releasing a twice must lower the count
  // once. The children of div and copy are looked up here, while the table is built, so their
  // links are read before any release.
  const Step steps[] = {{text, 3}, {other, 3}, {a, 2}, {a, 2}, {*d.node(div).first_child, 1},
                        {div, 1}, {*d.node(copy).first_child, 0}, {copy, 0}};
  for (const Step& s : steps) {
    d.release(s.released);
    EXPECT_EQ(d.svg_elements().size(), s.left) << "after releasing node " << s.released;
  }
  d.take_released();
  NodeId again = d.create_element("svg", {});
  EXPECT_EQ(again, copy) << "the last slot freed is reused";
  EXPECT_EQ(d.svg_elements().size(), 1u) << "a reused slot counts again";
  EXPECT_EQ(Document(d).svg_elements().size(), 1u);
}

TEST(Document, CreateElementLowerCasesAsciiOnlyAndKeepsAttributeCase) {
  Document d;
  // The two bytes after "DiV" are an upper-case accented letter in UTF-8. They must come through
  // unchanged, since just A to Z are lowered.
  NodeId e = d.create_element("DiV\xC3\x89", {{"ID", "x"}, {"Data-Y", "1"}});
  EXPECT_EQ(d.element(e)->name, "div\xC3\x89");
  EXPECT_EQ(d.element(e)->attrs[0].name, "ID");
  EXPECT_FALSE(d.element(e)->id) << "an attribute spelled ID is not the id";
  EXPECT_FALSE(d.node(e).parent);
}

TEST(Document, ClassCacheSplitsOnAsciiWhiteSpaceOnly) {
  Document d;
  // The no-break space (bytes C2 A0) is not ASCII white space, so it stays inside the third token.
  // The literal is split before "c" because a hex escape would otherwise swallow that letter as
  // another digit.
  NodeId e = d.create_element(
      "p", {{"class", "  a\tb  a\xC2\xA0" "c \n"}, {"class", "ignored"}, {"CLASS", "no"}});
  EXPECT_EQ(d.element(e)->classes, (std::vector<std::string>{"a", "b", "a\xC2\xA0" "c"}));
}

// Lists short and long, around the few tokens noted in the first pass, each
// with every separator: all tokens come back in order, in a list of their number.
TEST(Document, ClassCacheKeepsEveryTokenOfShortAndLongLists) {
  const char* separators[] = {" ", "\t", "\n", "\f", "\r", " \t\n"};
  // The sizes 7, 8 and 9 lie on both sides of eight, while 0 and 17 cover an empty list and one
  // well beyond it.
  for (size_t count : {0u, 1u, 7u, 8u, 9u, 17u}) {
    // The value starts with white space and each token is followed by a separator, so leading and
    // trailing white space must not produce empty tokens. With count 0 the value is a lone newline
    // and the list must be empty.
    std::string value = "\n";
    std::vector<std::string> expected;
    for (size_t k = 0; k < count; ++k) {
      // Token lengths vary so that a wrong start or end shows up: k = 5 gives "c5xx", k = 6 gives
      // "c6".
      expected.push_back("c" + std::to_string(k) + std::string(k % 3, 'x'));
      value += expected.back() + separators[k % std::size(separators)];
    }
    Document d;
    NodeId e = d.create_element("p", {{"class", value}});
    EXPECT_EQ(d.element(e)->classes, expected) << count << " tokens";
    EXPECT_EQ(d.element(e)->classes.size(), count) << count << " tokens";
  }
}

TEST(Document, IdAndClassCachesTakeTheFirstOfEachInAnyOrder) {
  Document d;
  NodeId e = d.create_element("p", {{"class", "a"}, {"title", "t"}, {"id", "first"}, {"id", "second"},
                                    {"class", "b"}, {"ID", "no"}});
  EXPECT_EQ(d.element(e)->id, "first");
  EXPECT_EQ(d.element(e)->classes, std::vector<std::string>{"a"});
  dom::ElementData& el = *d.element(e);
  // Erasing from attrs directly leaves the id and class caches as they were, so
  // refresh_id_and_classes has to follow. set_attribute needs no such call.
  el.attrs.erase(el.attrs.begin() + 2);  // the first id goes; the second is now the first
  el.refresh_id_and_classes();
  EXPECT_EQ(el.id, "second");
  // The attributes are now class a, title, id second, class b and ID. Removing index 2 and then
  // index 0 leaves title, class b and ID, so no id remains and "b" becomes the first class. The
  // later index goes first so that it does not shift.
  el.attrs.erase(el.attrs.begin() + 2);
  el.attrs.erase(el.attrs.begin());
  el.refresh_id_and_classes();
  EXPECT_FALSE(el.id);
  EXPECT_EQ(el.classes, std::vector<std::string>{"b"});
}

// Class lists are shared by the elements whose values are the same text and
// found again by that text: far more values than the lists kept for finding
// (so values share hashes and push each other out) each still give their own
// tokens, a repeated value shares the list, and a list outlives the thread
// that made it and an element's change of value.
TEST(Document, ClassListsAreSharedByValueAndKeepTheirTokens) {
  Document d;
  std::vector<std::pair<NodeId, std::vector<std::string>>> made;
  for (int i = 0; i < 1500; ++i) {
    // For i = 3 the value is "k3 shared", a tab, then "xxxy". The first token makes each value
    // distinct, and the last varies the length from 1 to 40 characters.
    std::vector<std::string> tokens{"k" + std::to_string(i), "shared", std::string(i % 40, 'x') + "y"};
    const std::string value = tokens[0] + " shared\t" + tokens[2];
    NodeId first = d.create_element("p", {{"class", value}});
    NodeId again = d.create_element("p", {{"class", value}});
    // Comparing the data pointers proves that the two elements share one list; comparing the
    // tokens would also pass for two equal copies.
    EXPECT_EQ(d.element(again)->classes.data(), d.element(first)->classes.data()) << value;
    made.push_back({first, tokens});
    made.push_back({again, tokens});
    if (i % 3 == 0) {  // a value met before, after others pushed it out
      // Taken from the middle of what was made so far, so the distance to the older value grows
      // with the loop. Both names refer into made.
      const auto& [older, older_tokens] = made[made.size() / 2];
      const std::string older_value(d.element(older)->get_attribute("class").value());
      // The new pair, with its copy of older_tokens, is built before push_back runs, so the
      // reference into made is no longer needed if the vector reallocates.
      made.push_back({d.create_element("q", {{"class", older_value}}), older_tokens});
    }
  }
  for (const auto& [id, tokens] : made) EXPECT_EQ(d.element(id)->classes, tokens) << id;

  Document elsewhere;
  // The thread has ended before its list is read below, so the list must not depend on storage
  // that dies with the thread. Element 1 is the first node created in elsewhere.
  std::thread([&] { elsewhere.create_element("p", {{"class", "from worker"}}); }).join();
  NodeId here = d.create_element("p", {{"class", "from worker"}});
  EXPECT_EQ(elsewhere.element(1)->classes, (std::vector<std::string>{"from", "worker"}));
  EXPECT_EQ(elsewhere.element(1)->classes, d.element(here)->classes);

  // This holder keeps the list while the element changes its value. The new value is just white
  // space, which gives the element an empty list and must leave kept untouched.
  dom::ClassList kept = d.element(here)->classes;
  d.element(here)->set_attribute("class", "  ");
  EXPECT_TRUE(d.element(here)->classes.empty());
  EXPECT_EQ(kept, (std::vector<std::string>{"from", "worker"}));
  EXPECT_NE(kept, (dom::ClassList{"from", "worker", "x"}));
}

TEST(Document, SetAttributeRefreshesOnlyIdAndClass) {
  Document d;
  NodeId e = d.create_element("p", {});
  dom::ElementData& el = *d.element(e);
  el.set_attribute("id", "one");
  EXPECT_EQ(el.id, "one");
  el.set_attribute("title", "t");
  // The id already exists at index 0, so this replaces its value there instead of adding an entry:
  // title stays second and the size stays 2.
  el.set_attribute("id", "two");
  EXPECT_EQ(el.id, "two");
  ASSERT_EQ(el.attrs.size(), 2u) << "an existing attribute is replaced in place";
  EXPECT_EQ(el.attrs[0].name, "id");
  el.set_attribute("class", "x y");
  EXPECT_EQ(el.classes.size(), 2u);
  EXPECT_EQ(el.get_attribute("title"), "t");
  // Lookups do not fold case, neither through get_attribute nor through has_attribute.
  EXPECT_FALSE(el.get_attribute("Title"));
  EXPECT_TRUE(dom::has_attribute(el.attrs, "class"));
  EXPECT_FALSE(dom::has_attribute(el.attrs, "CLASS"));
}

TEST(Document, DetachedNodeKeepsIdPayloadAndChildren) {
  Document d;
  NodeId a = d.create_element("a", {});
  NodeId b = d.create_element("b", {});
  d.append_child(0, a);
  d.append_child(a, b);
  d.detach(a);
  EXPECT_TRUE(children(d, 0).empty());
  EXPECT_EQ(d.element(a)->name, "a");
  EXPECT_EQ(children(d, a), std::vector<NodeId>{b});
  // Detaching does not free a slot. The new element gets a fresh id above b, and a stays usable
  // under its old id.
  EXPECT_GT(d.create_element("c", {}), b);
  d.detach(a);  // no parent: nothing happens
  expect_links_consistent(d);
}

// A released slot that creation reuses holds only the new node: unlinked,
// with the new payload whole (long strings included) and the id and class
// caches of the new attributes, whatever node the slot held before.
TEST(Document, AReusedSlotHoldsOnlyTheNewNode) {
  const std::string long_text(100, 'x');
  Document d;
  NodeId parent = d.create_element("div", {});
  d.append_child(0, parent);
  NodeId slot = d.create_element("p", {{"id", "old"}, {"class", "a b"}});
  d.append_child(parent, slot);
  // Gives the slot a next sibling as well as a parent, so the first reuse has links on two sides
  // that must be gone afterwards.
  d.append_child(parent, d.create_comment("after"));
  // Frees the slot, then lets make create a node that must land in it. The returned pointer refers
  // to the slot's payload and stays put, but the next call replaces what it points to, so the
  // results are checked between calls. From the second round on the slot has no parent and detach
  // does nothing.
  auto reuse = [&](auto make) {
    d.detach(slot);
    d.release(slot);
    d.take_released();
    EXPECT_EQ(make(), slot);
    const dom::Node& n = d.node(slot);
    EXPECT_FALSE(n.parent || n.first_child || n.last_child || n.prev_sibling || n.next_sibling);
    return &n.data;
  };
  EXPECT_EQ(reuse([&] { return d.create_text(long_text); })->text()->text, long_text);
  EXPECT_EQ(reuse([&] { return d.create_comment(long_text); })->comment()->text, long_text);
  EXPECT_EQ(reuse([&] { return d.create_doctype("html"); })->doctype()->name, "html");
  // The earlier rounds went from element to text, comment and doctype. This one returns to an
  // element, so name, attributes and both caches must be built anew and nothing of the first "old"
  // id or "a b" classes may remain.
  const dom::ElementData* e =
      reuse([&] { return d.create_element("SPAN", {{"class", long_text + " y"}, {"title", long_text}}); })->element();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "span");
  EXPECT_EQ(e->attrs.size(), 2u);
  EXPECT_FALSE(e->id);
  EXPECT_EQ(e->classes, (dom::ClassList{long_text, "y"}));
  EXPECT_EQ(e->get_attribute("title"), long_text);
  // With no attributes given, leftovers of the previous element would show directly in attrs, id
  // or classes.
  e = reuse([&] { return d.create_element("b", {}); })->element();
  EXPECT_TRUE(e && e->attrs.empty() && !e->id && e->classes.empty());
  expect_links_consistent(d);
}

TEST(Document, AppendChildMovesAndInsertBeforePlaces) {
  Document d;
  NodeId p = d.create_element("p", {});
  NodeId x = d.create_text("x"), y = d.create_text("y"), z = d.create_text("z");
  d.append_child(p, x);
  d.append_child(p, y);
  d.append_child(p, z);
  // Appending the child that is already last must keep the order and must not link z to itself.
  d.append_child(p, z);
  EXPECT_EQ(children(d, p), (std::vector<NodeId>{x, y, z}));
  d.append_child(p, x);
  EXPECT_EQ(children(d, p), (std::vector<NodeId>{y, z, x}));
  d.insert_before(p, x, y);
  EXPECT_EQ(children(d, p), (std::vector<NodeId>{x, y, z}));
  // Moves x within the same parent: x, y, z becomes y, x, z. The node is unlinked and placed
  // again, so the result must hold even when the two are near each other.
  d.insert_before(p, x, z);
  EXPECT_EQ(children(d, p), (std::vector<NodeId>{y, x, z}));
  // Without a reference child, insert_before places the node at the end: y, x, z becomes x, z, y.
  d.insert_before(p, y, std::nullopt);
  EXPECT_EQ(children(d, p), (std::vector<NodeId>{x, z, y}));
  expect_links_consistent(d);
}

TEST(Document, AppendTextMergesWithTrailingText) {
  Document d;
  NodeId p = d.create_element("p", {});
  d.append_text(p, "");
  ASSERT_EQ(children(d, p).size(), 1u) << "an empty text still makes a node";
  // Merges into the empty text node made above, and so does the next call, giving a single node
  // "abc".
  d.append_text(p, "ab");
  d.append_text(p, "c");
  ASSERT_EQ(children(d, p).size(), 1u);
  EXPECT_EQ(d.node(children(d, p)[0]).data.text()->text, "abc");
  // The comment is now the last child, so the next text cannot merge and becomes a third child.
  d.append_child(p, d.create_comment("c"));
  d.append_text(p, "d");
  EXPECT_EQ(children(d, p).size(), 3u);
}

// A mutation that would close a loop in the tree stops the program instead of
// leaving a cycle for the next walk to spin on.
TEST(DocumentDeathTest, MutationsThatWouldMakeANodeItsOwnAncestorAreFatal) {
  // Builds the chain document, a, b afresh for each case. EXPECT_EXIT runs its statement in a
  // child process and checks the exit code and the message on stderr.
  auto tree = [] {
    auto d = std::make_unique<Document>();
    NodeId a = d->create_element("a", {});
    NodeId b = d->create_element("b", {});
    d->append_child(0, a);
    d->append_child(a, b);
    return d;
  };
  // The ids the nodes get in tree(): the document node is 0, so the first two creations are 1 and
  // 2.
  const NodeId a = 1, b = 2;
  EXPECT_EXIT(tree()->append_child(a, a), testing::ExitedWithCode(101), "own ancestor");
  EXPECT_EXIT(tree()->append_child(b, a), testing::ExitedWithCode(101), "own ancestor");
  // insert_before must refuse a loop too, also when it is used as an append.
  EXPECT_EXIT(tree()->insert_before(b, a, std::nullopt), testing::ExitedWithCode(101), "own ancestor");
  EXPECT_EXIT(tree()->append_child(a, 0), testing::ExitedWithCode(101), "document node");
  // The reference b is a child of a, not of the document node, so the position asked for does not
  // exist.
  EXPECT_EXIT(tree()->insert_before(0, b, b), testing::ExitedWithCode(101), "not a child");
  // The tree has three nodes, so id 99 names none of them.
  EXPECT_EXIT(tree()->append_child(a, 99), testing::ExitedWithCode(101), "outside");
  // Through a shadow tree: the host may not go inside its own shadow root.
  EXPECT_EXIT(
      {
        auto d = tree();
        NodeId root = std::get<NodeId>(d->attach_shadow(b, false));
        NodeId inner = d->create_element("span", {});
        d->append_child(root, inner);
        d->append_child(inner, a);
      },
      testing::ExitedWithCode(101), "own ancestor");
  // A host without children is still an ancestor of its shadow tree.
  EXPECT_EXIT(
      {
        auto d = tree();
        NodeId root = std::get<NodeId>(d->attach_shadow(b, false));
        NodeId inner = d->create_element("span", {});
        d->append_child(root, inner);
        d->append_child(inner, b);
      },
      testing::ExitedWithCode(101), "own ancestor");
  // No loop would arise here, since a is not inside the shadow tree. A shadow root is refused as
  // an ordinary child all the same; it belongs to its host through a separate link.
  EXPECT_EXIT(
      {
        auto d = tree();
        NodeId root = std::get<NodeId>(d->attach_shadow(b, false));
        d->append_child(a, root);
      },
      testing::ExitedWithCode(101), "shadow root");
  // Registering a shadow root that holds its own host.
  EXPECT_EXIT(
      {
        auto d = tree();
        NodeId root = d->append_node(dom::NodeData{dom::ShadowRootData{{}, 0, false, false}});
        d->detach(a);
        d->append_child(root, a);
        d->node(root).data.shadow_root()->host = b;
        d->set_shadow_root(b, root);
      },
      testing::ExitedWithCode(101), "own ancestor");
}

TEST(Document, MovingANodeElsewhereInTheTreeIsAllowed) {
  Document d;
  NodeId a = d.create_element("a", {}), b = d.create_element("b", {}), c = d.create_element("c", {});
  d.append_child(0, a);
  d.append_child(a, b);
  d.append_child(b, c);
  d.append_child(a, c);  // a grandchild becomes a child
  // b leaves a and becomes its previous sibling, so its former parent is now beside it. Together
  // with the move of c this leaves document with b and a, and a with c.
  d.insert_before(0, b, a);
  EXPECT_EQ(children(d, 0), (std::vector<NodeId>{b, a}));
  EXPECT_EQ(children(d, a), std::vector<NodeId>{c});
  expect_links_consistent(d);
}

TEST(Document, TextContentConcatenatesTextDescendantsOnly) {
  Document d;
  NodeId p = d.create_element("p", {});
  d.append_text(p, "one");
  d.append_child(p, d.create_comment("skip"));
  NodeId i = d.create_element("i", {});
  d.append_child(p, i);
  // The text lies one level deeper and must follow "one" directly, with the comment contributing
  // nothing.
  d.append_text(i, "two");
  NodeId host = d.create_element("x", {});
  d.append_child(p, host);
  // Text in a shadow tree is not part of the host's text content, so "shadow" must be missing from
  // the result.
  NodeId root = std::get<NodeId>(d.attach_shadow(host, false));
  d.append_text(root, "shadow");
  EXPECT_EQ(d.text_content(p), "onetwo");
  EXPECT_EQ(d.text_content(d.create_comment("c")), "");
  // A text node asked directly returns its own text, while a comment gives an empty string.
  EXPECT_EQ(d.text_content(d.create_text("t")), "t");
}

// Connected: the parents, and the hosts of shadow roots on the way, reach
// the document node.
TEST(Document, ConnectedNodesReachTheDocumentThroughShadowHosts) {
  Document d;
  NodeId host = d.create_element("div", {});
  d.append_child(0, host);
  NodeId root = std::get<NodeId>(d.attach_shadow(host, false));
  NodeId inside = d.create_element("canvas", {});
  d.append_child(root, inside);
  // This host has no parent. The canvas in its shadow root does reach the host, but the way ends
  // there, so neither counts as connected.
  NodeId loose = d.create_element("div", {});
  NodeId loose_root = std::get<NodeId>(d.attach_shadow(loose, false));
  NodeId loose_inside = d.create_element("canvas", {});
  d.append_child(loose_root, loose_inside);
  EXPECT_TRUE(d.is_connected(0));
  EXPECT_TRUE(d.is_connected(host));
  EXPECT_TRUE(d.is_connected(inside));
  EXPECT_FALSE(d.is_connected(loose));
  EXPECT_FALSE(d.is_connected(loose_inside));
  // The first id past the end answers false instead of stopping the program.
  EXPECT_FALSE(d.is_connected(NodeId(d.nodes.size())));
}

TEST(Document, TitleCollapsesUnicodeWhiteSpace) {
  struct Case {
    const char* text;
    // Empty when nothing but white space, or nothing at all, is left, so a blank title reads the
    // same as no title element. In the second case U+00A0 and U+3000 collapse to one space, unlike
    // in class lists, which split on ASCII white space.
    std::optional<std::string> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"  \t Hello \n\n  World  ", "Hello World"},
           {"a\xC2\xA0\xE3\x80\x80" "b", "a b"},
           {" \t\n ", std::nullopt},
           {"", std::nullopt},
       }) {
    Document d;
    NodeId t = d.create_element("title", {});
    d.append_child(0, t);
    d.append_text(t, c.text);
    EXPECT_EQ(d.title(), c.want) << c.text;
  }
  EXPECT_EQ(Document().title(), std::nullopt);
}

TEST(Document, LookupsInDocumentOrder) {
  Document d;
  NodeId html = d.create_element("html", {});
  NodeId head = d.create_element("head", {});
  // An empty id is still stored as an id, and the lookup of "" below must find this element.
  NodeId body = d.create_element("body", {{"id", ""}});
  NodeId p = d.create_element("p", {{"id", "x"}});
  NodeId q = d.create_element("p", {{"id", "x"}});
  // A comment in front of html: document_element has to skip nodes that are not elements.
  d.append_child(0, d.create_comment("c"));
  d.append_child(0, html);
  d.append_child(html, head);
  d.append_child(html, body);
  d.append_child(body, p);
  d.append_child(body, q);
  EXPECT_EQ(d.document_element(), html);
  EXPECT_EQ(d.body(), body);
  // p and q share both name and id, so these lookups show that the earlier one in document order
  // wins.
  EXPECT_EQ(d.first_element_named("p"), p);
  EXPECT_EQ(d.get_element_by_id("x"), p);
  EXPECT_EQ(d.get_element_by_id(""), body);
  EXPECT_EQ(d.get_element_by_id("nope"), std::nullopt);
}

TEST(Document, BodyOnlyLooksAmongTheDocumentElementsChildren) {
  Document d;
  NodeId html = d.create_element("html", {});
  NodeId div = d.create_element("div", {});
  d.append_child(0, html);
  d.append_child(html, div);
  d.append_child(div, d.create_element("body", {}));
  // The body element exists but sits inside a div, one level too deep, so the search finds none.
  EXPECT_EQ(d.body(), std::nullopt);
}

TEST(Document, InTemplateLooksAtAncestorsOnly) {
  Document d;
  NodeId t = d.create_element("template", {});
  NodeId p = d.create_element("p", {});
  d.append_child(0, t);
  d.append_child(t, p);
  EXPECT_TRUE(d.in_template(p));
  // The template element itself does not count as being inside a template, because the walk starts
  // at its parent.
  EXPECT_FALSE(d.in_template(t));
}

TEST(Document, AttachShadowRefusalsAndDeclarativeReuse) {
  Document d;
  NodeId host = d.create_element("div", {});
  EXPECT_EQ(std::get<dom::AttachShadowError>(d.attach_shadow(d.create_text("t"), false)),
            dom::AttachShadowError::NotAnElement);
  NodeId root = std::get<NodeId>(d.attach_shadow(host, false));
  EXPECT_EQ(d.shadow_root_of(host), root);
  // A shadow root has no parent link. Its way up is the host stored in its payload, and the way
  // down is shadow_root_of.
  EXPECT_FALSE(d.node(root).parent);
  EXPECT_EQ(std::get<dom::AttachShadowError>(d.attach_shadow(host, false)),
            dom::AttachShadowError::AlreadyAttached);

  NodeId host2 = d.create_element("div", {});
  // Makes the root in two steps: a payload that names its host and is marked closed and
  // declarative, then set_shadow_root for the link from the host.
  NodeId decl = d.append_node(dom::NodeData{dom::ShadowRootData{{}, host2, true, true}});
  d.set_shadow_root(host2, decl);
  NodeId kid = d.create_text("old");
  d.append_child(decl, kid);
  // The request is for an open root while the declarative one is closed, so it is refused and the
  // old child stays.
  EXPECT_EQ(std::get<dom::AttachShadowError>(d.attach_shadow(host2, false)),
            dom::AttachShadowError::AlreadyAttached);
  EXPECT_EQ(children(d, decl).size(), 1u) << "a refusal changes nothing";
  // With matching modes the declarative root is handed out again under its id: its children are
  // detached and its declarative mark is cleared.
  EXPECT_EQ(std::get<NodeId>(d.attach_shadow(host2, true)), decl);
  EXPECT_TRUE(children(d, decl).empty());
  EXPECT_FALSE(d.node(kid).parent);
  EXPECT_FALSE(d.node(decl).data.shadow_root()->declarative);
}

TEST(Document, SlotAssignment) {
  Document d;
  NodeId host = d.create_element("div", {});
  NodeId root = std::get<NodeId>(d.attach_shadow(host, false));
  NodeId wrap = d.create_element("span", {});
  NodeId named = d.create_element("slot", {{"name", "x"}});
  // A slot with an empty name and a slot without one both take nodes that ask for no slot. This
  // one comes first in the tree, so it gets the text and the unnamed slot stays empty.
  NodeId empty_name = d.create_element("slot", {{"name", ""}});
  NodeId unnamed = d.create_element("slot", {});
  d.append_child(root, wrap);
  // The named slot is nested in a span, so it is found just by a search through the whole shadow
  // tree, not among the root's children alone.
  d.append_child(wrap, named);
  d.append_child(root, empty_name);
  d.append_child(root, unnamed);
  NodeId text = d.create_text("t");
  NodeId el = d.create_element("b", {{"slot", "x"}});
  NodeId comment = d.create_comment("c");
  // Asks for a name that no slot has; such a child is assigned nowhere and does not fall back to
  // the default slot.
  NodeId other = d.create_element("i", {{"slot", "nowhere"}});
  for (NodeId c : {text, el, comment, other}) d.append_child(host, c);
  EXPECT_EQ(d.assigned_slot(text), empty_name);
  EXPECT_EQ(d.assigned_slot(el), named);
  EXPECT_EQ(d.assigned_slot(comment), std::nullopt);
  EXPECT_EQ(d.assigned_slot(other), std::nullopt);
  EXPECT_EQ(d.assigned_nodes(empty_name), std::vector<NodeId>{text});
  EXPECT_EQ(d.assigned_nodes(named), std::vector<NodeId>{el});
  EXPECT_TRUE(d.assigned_nodes(unnamed).empty());
  // This slot is in no shadow tree and so has no host whose children it could receive.
  NodeId loose = d.create_element("slot", {});
  EXPECT_TRUE(d.assigned_nodes(loose).empty());
}

TEST(Document, ImportSubtreeCopiesShadowTreesAndEmptiesTheirAdoptedLists) {
  Document src;
  NodeId host = src.create_element("div", {{"class", "a b"}});
  src.append_child(0, host);
  src.append_text(host, "light");
  NodeId root = std::get<NodeId>(src.attach_shadow(host, true));
  // Adopted ids are looked up in the constructed_sheets of the document that holds them. In
  // another document 7 could name nothing or a different sheet, so the copy must come without it.
  src.node(root).data.shadow_root()->adopted = {7};
  NodeId inner = src.create_element("p", {});
  src.append_child(root, inner);
  // A host inside the shadow tree of another host: the import has to follow shadow roots at every
  // depth.
  NodeId inner_host = src.create_element("q", {});
  src.append_child(inner, inner_host);
  NodeId inner_root = std::get<NodeId>(src.attach_shadow(inner_host, false));
  src.append_text(inner_root, "deep");

  Document dst;
  NodeId copy = dst.import_subtree(src, host);
  EXPECT_FALSE(dst.node(copy).parent);
  EXPECT_EQ(dst.element(copy)->classes, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(dst.text_content(copy), "light");
  auto croot = dst.shadow_root_of(copy);
  ASSERT_TRUE(croot);
  const dom::ShadowRootData* sr = dst.node(*croot).data.shadow_root();
  // The host in the copied payload must be the copy's id in dst, not the one it had in src.
  EXPECT_EQ(sr->host, copy);
  EXPECT_TRUE(sr->closed);
  EXPECT_TRUE(sr->adopted.empty());
  auto cinner = dst.node(*croot).first_child;
  ASSERT_TRUE(cinner);
  auto cinner_host = dst.node(*cinner).first_child;
  ASSERT_TRUE(cinner_host);
  auto cinner_root = dst.shadow_root_of(*cinner_host);
  ASSERT_TRUE(cinner_root);
  EXPECT_EQ(dst.text_content(*cinner_root), "deep");
  expect_links_consistent(dst);

  // Importing from the document itself works the same way.
  NodeId self_copy = src.import_subtree(src, host);
  // Here the source grows while it is being read, and the copy must hold the same text all the
  // same.
  EXPECT_EQ(src.text_content(self_copy), "light");
}

namespace {

// A seeded tree under the document node: elements with ids, classes and
// attributes, texts, comments, shadow trees with adopted lists, MathML and
// foreign marks.
void grow_seeded(Document& d, uint32_t seed) {
  // The same seed gives the same tree within a run, which lets a test grow two equal documents.
  std::mt19937 rng(seed);
  // Holds the nodes that may receive children: the document node, then elements and shadow roots
  // as they appear. Texts and comments are not added. Since new nodes go under a random earlier
  // one, depth and width both vary.
  std::vector<NodeId> parents{0};
  const char* names[] = {"div", "p", "span", "math", "svg", "template", "b"};
  for (int i = 0; i < 400; ++i) {
    NodeId parent = parents[rng() % parents.size()];
    switch (rng() % 6) {
      // The length may be 0, and a text appended after a text merges with it, so fewer nodes than
      // steps can result.
      case 0: d.append_text(parent, std::string(rng() % 40, char('a' + rng() % 26))); break;
      case 1: d.append_child(parent, d.create_comment("c" + std::to_string(rng()))); break;
      default: {
        std::vector<Attribute> attrs;
        if (rng() % 2) attrs.push_back({"id", "i" + std::to_string(rng() % 50)});
        if (rng() % 2) attrs.push_back({"class", "k" + std::to_string(rng() % 9) + " long-" + std::string(30, 'z')});
        if (rng() % 3 == 0) attrs.push_back({"data-x", std::to_string(rng())});
        NodeId e = d.create_element(names[rng() % std::size(names)], std::move(attrs));
        d.append_child(parent, e);
        if (rng() % 9 == 0) d.mark_mathml(e);
        if (rng() % 11 == 0) d.mark_foreign(e);
        if (rng() % 13 == 0 && !d.shadow_root_of(e)) {
          if (auto root = d.attach_shadow(e, rng() % 2); std::holds_alternative<NodeId>(root)) {
            // Two ids, so that a copy which wrongly kept them would read "adopted 2" in describe.
            d.node(std::get<NodeId>(root)).data.shadow_root()->adopted = {3, 4};
            parents.push_back(std::get<NodeId>(root));
          }
        }
        parents.push_back(e);
      }
    }
  }
}

// The subtree as text: every node's payload, marks and shadow tree, in order.
std::string describe(const Document& d, NodeId id) {
  // Node ids are left out, since equal subtrees have different ids in different documents. A p
  // with id i3 and the text ab gives <p#i3 id=i3>('ab'()).
  std::string out;
  const dom::NodeData& data = d.node(id).data;
  if (const dom::ElementData* e = data.element()) {
    // Writes the cached id and classes as well as the raw attributes, so a cache that was not
    // carried over shows as a difference.
    out += "<" + e->name + (e->id ? "#" + *e->id : "");
    for (const std::string& c : e->classes) out += "." + c;
    for (const Attribute& a : e->attrs) out += " " + a.name + "=" + a.value;
    if (d.is_mathml(id)) out += " mathml";
    if (d.is_foreign(id)) out += " foreign";
    if (d.is_html_svg(id)) out += " html-svg";
    out += ">";
  } else if (const dom::TextData* t = data.text()) {
    out += "'" + t->text + "'";
  } else if (const dom::CommentData* c = data.comment()) {
    out += "<!" + c->text + ">";
  } else if (const dom::ShadowRootData* sr = data.shadow_root()) {
    out += "#shadow" + std::string(sr->closed ? " closed" : "") + " adopted " + std::to_string(sr->adopted.size());
  }
  // The shadow tree goes in square brackets before the light children in round ones, so a node
  // moved from one to the other changes the text.
  if (auto root = d.shadow_root_of(id)) out += "[" + describe(d, *root) + "]";
  out += "(";
  for (auto c = d.node(id).first_child; c; c = d.node(*c).next_sibling) out += describe(d, *c);
  return out + ")";
}

}  // namespace

// Taking a subtree out of a document that is then dropped gives the copy
// import_subtree makes: the same payloads, marks and shadow trees (their
// adopted lists emptied), in the same order.
TEST(Document, TakeSubtreeMakesTheCopyImportSubtreeMakes) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    // Two sources grown alike, because take_subtree may use up the one it reads while
    // import_subtree leaves its source whole.
    Document copied_from, taken_from;
    grow_seeded(copied_from, seed);
    grow_seeded(taken_from, seed);
    ASSERT_EQ(describe(copied_from, 0), describe(taken_from, 0));
    Document copied, taken;
    // The targets already hold nodes, some of their slots free for reuse.
    for (Document* d : {&copied, &taken}) {
      grow_seeded(*d, seed + 100);
      std::vector<NodeId> loose;
      // Sixty slots are released and drained, so the copies land partly in reused slots and partly
      // in new ones.
      for (int i = 0; i < 60; ++i) loose.push_back(d->create_element("u", {{"id", "gone"}}));
      for (NodeId id : loose) d->release(id);
      d->take_released();
    }
    std::vector<NodeId> copies, takes;
    for (auto c = copied_from.node(0).first_child; c; c = copied_from.node(*c).next_sibling)
      copies.push_back(copied.import_subtree(copied_from, *c));
    // The sibling link of the root just taken is read after the take, so take_subtree must leave
    // that link in place in its source.
    for (auto c = taken_from.node(0).first_child; c; c = taken_from.node(*c).next_sibling)
      takes.push_back(taken.take_subtree(taken_from, *c));
    ASSERT_EQ(copies.size(), takes.size());
    for (size_t i = 0; i < copies.size(); ++i) {
      EXPECT_EQ(describe(copied, copies[i]), describe(taken, takes[i]));
      // Equality alone would also pass if both kept the adopted lists; this rules that out, as
      // grow_seeded gives each shadow root two ids.
      EXPECT_EQ(describe(copied, copies[i]).find("adopted 2"), std::string::npos);
    }
    expect_links_consistent(taken);
  }
}

// The document tells which slots creation reused since a mark, in order,
// until its log has dropped them.
TEST(Document, TellsTheSlotsReusedSinceAMark) {
  Document d;
  std::vector<NodeId> made;
  for (int i = 0; i < 10; ++i) made.push_back(d.create_element("p", {}));
  // A mark is the number of reuses so far, to be passed to reused_since later.
  const uint64_t start = d.reused();
  ASSERT_TRUE(d.reused_since(start));
  EXPECT_TRUE(d.reused_since(start)->empty());
  d.release(made[3]);
  d.release(made[7]);
  d.take_released();
  // The two creations fill the two freed slots, leaving none free for the third. Their order is
  // not assumed; the log is compared with the ids they returned.
  NodeId first = d.create_text("a"), second = d.create_element("b", {});
  d.create_element("new", {});  // a new slot: not a reuse
  ASSERT_TRUE(d.reused_since(start));
  EXPECT_EQ(std::vector<NodeId>(d.reused_since(start)->begin(), d.reused_since(start)->end()),
            (std::vector<NodeId>{first, second}));
  EXPECT_EQ(d.reused(), start + 2);
  // A mark one later leaves out the first reuse and keeps the second.
  EXPECT_EQ(d.reused_since(start + 1)->size(), 1u);
  EXPECT_FALSE(d.reused_since(start + 3)) << "a mark from the future";
  // The same slot reused again and again: the log keeps about one entry a
  // slot, then forgets the oldest.
  const uint64_t mark = d.reused();
  // The document has 12 nodes by now, so a log of about one entry a slot must drop old entries
  // long before 5000 reuses.
  for (int i = 0; i < 5000; ++i) {
    d.release(first);
    d.take_released();
    ASSERT_EQ(d.create_text("x"), first);
  }
  EXPECT_EQ(d.reused(), mark + 5000);
  // An old mark whose entries were dropped gives no answer rather than a partial list, so a caller
  // must be ready to treat everything as changed. The latest ten are still there.
  EXPECT_FALSE(d.reused_since(mark));
  ASSERT_TRUE(d.reused_since(d.reused() - 10));
  EXPECT_EQ(d.reused_since(d.reused() - 10)->size(), 10u);
}

TEST(ShadowIncludingDescendants, HostThenShadowTreeThenLightChildren) {
  Document d;
  NodeId h = d.create_element("h", {});
  d.append_child(0, h);
  NodeId root = std::get<NodeId>(d.attach_shadow(h, false));
  NodeId s1 = d.create_element("s1", {}), s2 = d.create_element("s2", {}), l = d.create_element("l", {});
  NodeId after = d.create_element("after", {});
  d.append_child(root, s1);
  d.append_child(root, s2);
  d.append_child(h, l);
  d.append_child(0, after);
  std::vector<NodeId> seen;
  dom::ShadowIncludingDescendants walk(d, 0);
  while (auto n = walk.next()) seen.push_back(*n);
  // The start node itself is not returned. The shadow root follows its host, then its children,
  // then the light child l.
  EXPECT_EQ(seen, (std::vector<NodeId>{h, root, s1, s2, l, after}));

  seen.clear();
  dom::ShadowIncludingDescendants from_host(d, h);
  while (auto n = from_host.next()) seen.push_back(*n);
  // The walk stays below its start: it must end after l and not go on to the sibling of h.
  EXPECT_EQ(seen, (std::vector<NodeId>{root, s1, s2, l}));
}

TEST(Document, AdoptedSheetTextsSkipUnknownIds) {
  Document d;
  // No sheet is stored under 3, so it is passed over and just the text of 9 comes back.
  d.adopted = {3, 9};
  d.constructed_sheets[9] = "p{}";
  EXPECT_EQ(d.adopted_sheet_texts(0), std::vector<std::string>{"p{}"});
  NodeId host = d.create_element("div", {});
  NodeId root = std::get<NodeId>(d.attach_shadow(host, false));
  // A sheet adopted twice yields its text twice; repeats are not merged.
  d.node(root).data.shadow_root()->adopted = {9, 9};
  EXPECT_EQ(d.adopted_sheet_texts(root).size(), 2u);
  // The host is neither the document node nor a shadow root, so it has no adopted sheets of its
  // own, although its shadow root does.
  EXPECT_TRUE(d.adopted_sheet_texts(host).empty());
}

}  // namespace

namespace {

// Reference for the elements part of a child list: the children by links, less the texts and other
// nodes, in the same order.
std::vector<NodeId> element_children(const Document& d, NodeId p) {
  std::vector<NodeId> out;
  for (NodeId c : children(d, p))
    if (d.node(c).data.is_element()) out.push_back(c);
  return out;
}

}  // namespace

// The cached child lists stay equal to the links over random sequences of
// appends, insertions, removals, releases and text appends, read between
// the changes for more parents than the cache holds.
TEST(Document, ChildListsMatchTheLinksOverRandomChanges) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    // Gives 0 to n - 1. n must not be 0, so callers test for an empty list first.
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    Document d;
    std::vector<NodeId> parents{0};
    for (int i = 0; i < 6; ++i) parents.push_back(d.create_element("div", {}));
    // The six divs stay under the document node for the whole run, so parents remains a list of
    // live ids.
    for (size_t i = 1; i < parents.size(); ++i) d.append_child(0, parents[i]);
    std::vector<NodeId> leaves;
    for (int step = 0; step < 120; ++step) {
      NodeId parent = parents[pick(parents.size())];
      uint64_t before = d.tree_version();
      switch (pick(6)) {
        case 0:
        case 1: {
          NodeId leaf = pick(3) ? d.create_element("i", {}) : d.create_text("t");
          leaves.push_back(leaf);
          d.append_child(parent, leaf);
          break;
        }
        case 2: {
          if (leaves.empty()) break;
          // The leaf may be linked under another parent, or detached by an earlier step, so this
          // also tests moves between two lists.
          NodeId leaf = leaves[pick(leaves.size())];
          auto kids = children(d, parent);
          // Inserts in front of the first child. If the parent is empty or the leaf already is
          // that child, there is no other node to name and the leaf goes to the end: for children
          // x, y and leaf x the result is y, x.
          d.insert_before(parent, leaf, kids.empty() || kids[0] == leaf ? std::nullopt : std::optional(kids[0]));
          break;
        }
        case 3: {
          auto kids = children(d, parent);
          if (kids.empty()) break;
          NodeId gone = pick(2) ? kids.back() : kids[pick(kids.size())];
          // The divs are children of the document node and can be drawn here, but they must
          // survive as parents.
          if (std::ranges::find(parents, gone) != parents.end()) break;
          d.detach(gone);
          // Half of the removed nodes stay detached; those in leaves can be inserted again by a
          // later step.
          if (pick(2)) {
            d.release(gone);
            // A released id must leave the list, since a later creation may get the same slot and
            // the id would then stand for another node.
            std::erase(leaves, gone);
            d.take_released();
          }
          break;
        }
        // If the last child is a text, this merges into it and the child list keeps its length;
        // otherwise it gains a node.
        case 4: d.append_text(parent, "x"); break;
        default: break;
      }
      if (d.tree_version() != before) EXPECT_GT(d.tree_version(), before);
      // Three random reads among seven parents: some lists go unread over several changes, so both
      // fresh and outdated cache entries get asked for.
      for (int reads = 0; reads < 3; ++reads) {
        NodeId p = parents[pick(parents.size())];
        const Document::ChildList& l = d.child_list(p);
        ASSERT_EQ(l.all, children(d, p)) << "seed " << seed << " step " << step;
        ASSERT_EQ(l.elements, element_children(d, p)) << "seed " << seed << " step " << step;
      }
    }
  }
}

TEST(Document, TreeVersionsDifferBetweenDocumentsAndMoveWithEveryLink) {
  Document a, b;
  // Both documents are new and alike, yet their versions differ, so a version seen in one cannot
  // be mistaken for a state of the other.
  EXPECT_NE(a.tree_version(), b.tree_version());
  NodeId p = a.create_element("p", {});
  uint64_t v = a.tree_version();
  EXPECT_EQ(a.tree_version(), v) << "creating a detached node changes no child list";
  a.append_child(0, p);
  EXPECT_NE(a.tree_version(), v);
  v = a.tree_version();
  a.detach(p);
  EXPECT_NE(a.tree_version(), v);
  v = a.tree_version();
  a.detach(p);
  EXPECT_EQ(a.tree_version(), v) << "detaching a detached node changes nothing";
}
