// The index of a laid-out tree's boxes by node answers as the walks over
// the whole tree do: the same box, fixed and scroll bookkeeping, used edges.
#include <string>
#include <vector>

#include "layout/box_index.h"
#include "layout/used_edges.h"
#include "layout_fixture.h"

namespace {

// Each row is one page, and both lookups are put to it for the same nodes: the walk from the root
// and the index built over that root. The walk is the reference, so a row states no expected
// values, only a tree shape and the ids to scroll. Those ids must occur in the row's markup.
struct Case {
  const char* what;
  std::string markup;
  std::string sheet;
  std::vector<const char*> scrolled;  // scroll containers scrolled by (5, 7)
};

// Equal presence is asserted first because the fields are read through both optionals. Two empty
// results count as agreement and end the comparison. A failed assertion here returns from this
// helper only, so the calling loop goes on to the next node.
void expect_same_edges(const std::optional<layout::UsedEdges>& a, const std::optional<layout::UsedEdges>& b) {
  ASSERT_EQ(a.has_value(), b.has_value());
  if (!a) return;
  EXPECT_EQ(a->margin, b->margin);
  EXPECT_EQ(a->padding, b->padding);
  EXPECT_EQ(a->inset, b->inset);
  EXPECT_EQ(a->cb_width, b->cb_width);
  EXPECT_EQ(a->cb_height, b->cb_height);
}

TEST(BoxIndex, AnswersAsTheTreeWalks) {
  const std::vector<Case> cases = {
      {"blocks, inline text, anonymous blocks",
       "<body><div id=a style='margin:5%;padding:2px'>text<p id=b>para</p>more<span id=c>in <b>line</b></span></div>"
       "<div id=d style='display:contents'><i id=e>x</i></div></body>",
       "", {}},
      {"generated content comes after the element's own box",
       "<body><div id=g class=g><span id=h class=g>x</span></div></body>",
       ".g::before { content: 'b'; display: block } .g::after { content: 'a' }", {}},
      {"atomic inline boxes after the children",
       "<body><div id=a>one <span id=i style='display:inline-block;margin:0 auto'>box<b id=j>x</b></span> two"
       "<div id=k>block</div><span id=l style='display:inline-flex'><i id=m>f</i></span></div></body>",
       "", {}},
      {"fixed boxes, inside a box that contains them or not",
       "<body><div id=f style='position:fixed;top:3px;left:4%'><p id=p>x</p></div>"
       "<div id=t style='transform:translateX(2px)'><div id=u style='position:fixed;right:1px'>y</div></div>"
       "<div id=v style='position:absolute;bottom:2px'><div id=w style='position:fixed'>z</div></div></body>",
       "", {}},
      {"scrolled containers, nested",
       "<body><div id=s style='overflow:auto;height:40px'><div id=s2 style='overflow:scroll;height:30px'>"
       "<p id=q style='height:90px'>deep</p></div><p id=r>after</p></div></body>",
       "", {"s", "s2"}},
      {"tables, flex, grid and sticky boxes",
       "<body><table id=T><tr id=R><td id=C style='padding:3%'>c</td><td id=D>d</td></tr></table>"
       "<div id=F style='display:flex'><div id=G style='margin:auto'>g</div><span id=H>h</span></div>"
       "<div id=I style='display:grid;grid-template-columns:1fr 2fr'><div id=J>j</div><div id=K>k</div></div>"
       "<div id=S style='position:sticky;top:2px'>s</div></body>",
       "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LOAD_OR_SKIP(page, c.markup, c.sheet);
    layout::ScrollOffsets offsets;
    // Rows that name no scroller leave this map empty, so their two scroll passes below are the
    // same.
    for (const char* name : c.scrolled) offsets[page->id(name)] = {5, 7};
    // The index is built before any offset is given to it. Offsets go in with each find, so one
    // index has to serve both the unscrolled and the scrolled pass.
    layout::BoxIndex index(page->root);
    size_t found = 0;
    // The range runs two ids past the last node, so ids that belong to no node must also get the
    // same answer from both lookups.
    for (dom::NodeId node = 0; node < page->doc.nodes.size() + 2; ++node) {
      SCOPED_TRACE("node " + std::to_string(node));
      for (const layout::ScrollOffsets& scroll : {layout::ScrollOffsets{}, offsets}) {
        std::optional<layout::FoundBox> walked = layout::find_box_for_node(page->root, node, scroll);
        std::optional<layout::FoundBox> indexed = index.find(node, scroll);
        ASSERT_EQ(walked.has_value(), indexed.has_value());
        // Neither lookup found a box, which is agreement, and there is nothing to dereference.
        if (!walked) continue;
        EXPECT_EQ(walked->box, indexed->box);
        EXPECT_EQ(walked->in_fixed, indexed->in_fixed);
        EXPECT_EQ(walked->scroll_offset, indexed->scroll_offset);
        EXPECT_EQ(walked->fixed_contained, indexed->fixed_contained);
      }
      const layout::LayoutBox* box = index.box(node);
      found += box != nullptr;
      // A generated box can carry its element's node id, so a lookup by node could land on
      // ::before content. The index must give the element's own box instead.
      if (box) EXPECT_FALSE(box->generated || box->anonymous);
      expect_same_edges(layout::used_edges(page->root, node, 800, 600), layout::used_edges(index, node, 800, 600));
    }
    // Two lookups that found nothing would agree on every node, so at least three boxes must turn
    // up for the row to count.
    EXPECT_GE(found, 3u);
  }
}

TEST(BoxIndex, FindsTheElementsOwnBoxes) {
  LOAD_OR_SKIP(page, "<body><div id=g class=g><span id=i style='display:inline-block'>x</span></div>"
                     "<div id=s style='overflow:auto;height:20px'><p id=p style='height:50px'>y</p></div></body>",
               ".g::before { content: 'b'; display: block }");
  layout::BoxIndex index(page->root);
  // Pointers are compared, so an equal copy of the box would not pass.
  for (const char* name : {"g", "i", "s", "p"}) EXPECT_EQ(index.box(page->id(name)), page->box(name)) << name;
  layout::ScrollOffsets offsets{{page->id("s"), {3, 4}}};
  std::optional<layout::FoundBox> p = index.find(page->id("p"), offsets);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->scroll_offset, (std::pair{3.0f, 4.0f}));
  // The scroller itself does not move by its own offset.
  EXPECT_EQ(index.find(page->id("s"), offsets)->scroll_offset, (std::pair{0.0f, 0.0f}));
  // The path runs from the root down to the box itself, both ends included.
  EXPECT_EQ(index.path(page->id("p")).back(), page->box("p"));
  EXPECT_EQ(index.path(page->id("p")).front(), &page->root);
  // An id five past the node count gives an empty path, not one holding just the root.
  EXPECT_TRUE(index.path(dom::NodeId(page->doc.nodes.size() + 5)).empty());
}

}  // namespace
