#include <regex>

#include "render_fixture.h"

namespace {

using rendertest::make;

TEST(UpdateRendering, FirstUpdateRunsEverythingThenNothing) {
  NEED_FONTS();
  auto f = make("<p id=a>hello</p>");
  EXPECT_TRUE(f.update());
  EXPECT_EQ(f.rs().layout_generation, 1u);
  EXPECT_EQ(f.rs().style_generation, 1u);
  EXPECT_FALSE(f.rs().style_dirty);
  EXPECT_FALSE(f.rs().layout_dirty);
  ASSERT_TRUE(f.rs().box_tree);
  EXPECT_FALSE(f.update());
  EXPECT_EQ(f.rs().layout_generation, 1u);
  EXPECT_EQ(f.rs().style_generation, 1u);
}

TEST(UpdateRendering, ViewportToleranceIsHalfAPixel) {
  NEED_FONTS();
  struct Case {
    float dw, dh;
    bool runs;
  } cases[] = {{0.5f, 0, false}, {-0.5f, 0, false}, {0, 0.5f, false}, {0.51f, 0, true}, {0, -0.51f, true}};
  for (const Case& c : cases) {
    auto f = make("<p>x</p>");
    ASSERT_TRUE(f.update(800, 600));
    EXPECT_EQ(f.update(800 + c.dw, 600 + c.dh), c.runs) << c.dw << " " << c.dh;
    EXPECT_EQ(f.rs().style_generation, c.runs ? 2u : 1u);
    EXPECT_EQ(f.rs().layout_generation, c.runs ? 2u : 1u);
  }
}

TEST(UpdateRendering, LayoutDirtyRunsOnlyTheLayout) {
  NEED_FONTS();
  auto f = make("<p>x</p>");
  ASSERT_TRUE(f.update());
  f.rs().layout_dirty = true;
  EXPECT_TRUE(f.update());
  EXPECT_EQ(f.rs().style_generation, 1u);
  EXPECT_EQ(f.rs().layout_generation, 2u);
}

TEST(UpdateRendering, StyleDirtyRestylesAndMutationCounterIsKept) {
  NEED_FONTS();
  auto f = make("<p id=a>x</p>");
  ASSERT_TRUE(f.update());
  f.rs().style_dirty = true;
  EXPECT_TRUE(f.update(800, 600, 7));
  EXPECT_EQ(f.rs().style_generation, 2u);
  EXPECT_EQ(f.rs().script_mutations_seen, 7u);
}

TEST(UpdateRendering, BusyDocumentChangesNothing) {
  NEED_FONTS();
  auto f = make("<p>x</p>");
  {
    auto busy = f.doc->borrow_mut();
    EXPECT_FALSE(f.update());
  }
  EXPECT_TRUE(f.rs().layout_dirty);
  EXPECT_TRUE(f.rs().style_dirty);
  EXPECT_EQ(f.rs().layout_generation, 0u);
  EXPECT_TRUE(f.update());
}

TEST(UpdateRendering, AttributeAndTextChangesRestyleOnlyWhenFlagged) {
  NEED_FONTS();
  auto f = make("<style>.wide{width:300px}</style><div id=a>x</div>");
  ASSERT_TRUE(f.update());
  dom::NodeId a = f.id("a");
  f.doc->borrow_mut()->element(a)->set_attribute("class", "wide");
  // A change the page did not report runs nothing.
  EXPECT_FALSE(f.update());
  f.rs().style_dirty = true;
  EXPECT_TRUE(f.update());
  EXPECT_EQ(f.rs().style_generation, 2u);
  EXPECT_FALSE(f.rs().snapshot);
  render::ElementRects rects;
  render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), rects);
  ASSERT_TRUE(rects.contains(a));
  EXPECT_EQ(rects.at(a).width, 300);
}

TEST(UpdateRendering, SnapshotFollowsEveryLayout) {
  NEED_FONTS();
  auto f = make("<div id=a style='height:40px'>x</div><span id=s>word</span>");
  f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
  ASSERT_TRUE(f.update(640, 480));
  // The rectangles wait for their first read.
  EXPECT_TRUE(f.rs().snapshot->borrow()->element_rects.due);
  EXPECT_TRUE(f.rs().snapshot->borrow()->element_rects.slots.empty());
  render::collect_due_rects(f.rs());
  auto snap = f.rs().snapshot->borrow();
  EXPECT_FALSE(snap->element_rects.due);
  EXPECT_EQ(snap->layout_generation, 1u);
  EXPECT_EQ(snap->viewport_width, 640);
  EXPECT_EQ(snap->viewport_height, 480);
  dom::NodeId a = f.id("a"), s = f.id("s");
  ASSERT_GT(snap->styles.size(), a);
  EXPECT_TRUE(snap->styles[a]);
  ASSERT_TRUE(snap->element_rects.contains(a));
  EXPECT_EQ(snap->element_rects.at(a).height, 40);
  // An inline element has no box of its own: its text fragments give its rectangle.
  ASSERT_TRUE(snap->element_rects.contains(s));
  EXPECT_GT(snap->element_rects.at(s).width, 0);
  EXPECT_GE(snap->element_rects.at(s).y, 40);
}

// An element without a box of its own spans the text and boxes rendered
// inside it: nested inline elements, a shadow host's shadow tree, slotted
// children and blocks inside an inline element.
TEST(UpdateRendering, ElementsWithoutABoxSpanTheirContent) {
  NEED_FONTS();
  struct Case {
    const char* markup;
    float min_width, min_height;
  } cases[] = {
      {"<p><span id=e><b>hello</b> <i>world</i></span></p>", 40, 10},
      {"<p><my-el id=e><template shadowrootmode=open><b>hello</b> <i>world</i></template></my-el></p>", 40, 10},
      {"<p><my-el id=e><template shadowrootmode=open>[<slot></slot>]</template><b>slotted text</b></my-el></p>", 60,
       10},
      {"<my-el id=e><template shadowrootmode=open><div style='width:120px;height:30px'></div></template></my-el>",
       120, 30},
      {"<span id=e><div style='width:80px;height:30px'></div></span>", 80, 30},
  };
  for (const Case& c : cases) {
    auto f = make(c.markup);
    ASSERT_TRUE(f.update());
    render::ElementRects rects;
    render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), rects);
    ASSERT_TRUE(rects.contains(f.id("e"))) << c.markup;
    EXPECT_GE(rects.at(f.id("e")).width, c.min_width) << c.markup;
    EXPECT_GE(rects.at(f.id("e")).height, c.min_height) << c.markup;
  }
}

// The element with id `name`, shadow trees searched too.
dom::NodeId any_id(const rendertest::Fixture& f, std::string_view name) {
  auto d = f.doc->borrow();
  for (dom::NodeId id = 0; id < d->nodes.size(); ++id) {
    const dom::ElementData* e = d->element(id);
    if (e && e->get_attribute("id") == name) return id;
  }
  ADD_FAILURE() << "no element " << name;
  return 0;
}

// Slotted content is rendered in its slot, so it widens the elements
// without a box around the slot and stops at the first box there, as the
// same content written in place of the slot does: the rectangle of #e is
// the same to the bit with the shadow tree as with its flattened markup.
TEST(UpdateRendering, SlottedContentSpansTheElementsAroundItsSlot) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* shadow;
    const char* flat;
  } cases[] = {
      {"an inline around the slot",
       "<p><my-el><template shadowrootmode=open><span id=e>in <slot></slot></span></template><b>named</b> bold</my-el>"
       "</p>",
       "<p><my-el><span id=e>in <slot><b>named</b> bold</slot></span></my-el></p>"},
      {"an inline around a named slot, after a block",
       "<my-el><template shadowrootmode=open><div>[<slot></slot>]</div><i id=e>in <slot name=x></slot></i></template>"
       "<p>slotted</p><span slot=x>named <b>bold</b></span></my-el>",
       "<my-el><div>[<slot><p>slotted</p></slot>]</div><i id=e>in <slot name=x><span slot=x>named <b>bold</b></span>"
       "</slot></i></my-el>"},
      {"a host around a block that a slotted block overflows",
       "<my-el id=e><template shadowrootmode=open><div style='width:40px'>[<slot></slot>]</div></template>"
       "<p style='width:150px;margin:0'>wide</p></my-el>",
       "<my-el id=e><div style='width:40px'>[<slot><p style='width:150px;margin:0'>wide</p></slot>]</div></my-el>"},
      {"the slot itself",
       "<p><my-el><template shadowrootmode=open>a <slot id=e></slot> b</template>slotted <b>text</b></my-el></p>",
       "<p><my-el>a <slot id=e>slotted <b>text</b></slot> b</my-el></p>"},
  };
  for (const Case& c : cases) {
    std::optional<render::ElementRect> rect[2];
    const char* markups[] = {c.shadow, c.flat};
    for (int i = 0; i < 2; ++i) {
      auto f = make(std::string("<style>body{margin:0;font:12px sans-serif}</style>") + markups[i]);
      ASSERT_TRUE(f.update());
      render::ElementRects rects;
      render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), rects);
      rect[i] = rects.find(any_id(f, "e"));
    }
    ASSERT_TRUE(rect[1]) << c.what;
    EXPECT_TRUE(rect[0] == rect[1]) << c.what << ": " << (rect[0] ? rect[0]->width : -1) << " wide, not "
                                    << rect[1]->width;
  }
}

// A script's read of one element's rectangle after a layout is answered
// from the element's own box when it has one that is not generated content,
// to the bit as the collection of them all; the other elements, and any
// element once the boxes may not be the document's, wait for the collection.
TEST(UpdateRendering, OneElementsRectangleIsItsOwnBoxWithoutACollection) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* markup;  // #e is read
    bool alone;          // answered without the collection
  } cases[] = {
      {"block", "<div><p id=e style='height:30px;margin:7px'>x</p></div>", true},
      {"block inside an inline", "<span>a<div id=e style='height:20px'>b</div>c</span>", true},
      {"inline block in a line", "<p>a <b>b <span id=e style='display:inline-block;padding:3px'>c</span></b></p>", true},
      {"cell", "<table><tr><td>a</td><td id=e>c</td></tr></table>", true},
      {"cell around a flex box", "<table><tr><td id=e style='display:flex;padding:4px'>c</td></tr></table>", true},
      {"absolutely positioned", "<div style='position:relative'><p id=e style='position:absolute;top:5px'>x</p></div>",
       true},
      {"inline", "<p>a <span id=e>word</span></p>", false},
      {"inline with a block after it", "<style>#e::after{content:'z';display:block}</style><p><span id=e>w</span></p>",
       false},
      {"contents", "<div id=e style='display:contents'><p>x</p></div>", false},
      {"not rendered", "<div style='display:none'><p id=e>x</p></div>", false},
      {"shadow host", "<div id=e><template shadowrootmode=open><p>s</p></template></div>", false},
  };
  for (const Case& c : cases) {
    auto f = make(std::string("<p>before</p>") + c.markup);
    f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
    ASSERT_TRUE(f.update());
    dom::NodeId e = f.id("e");
    std::optional<render::ElementRect> alone = render::due_element_rect(f.rs(), e);
    EXPECT_EQ(alone.has_value(), c.alone) << c.what;
    render::ElementRects all;
    render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), all);
    if (alone) {
      ASSERT_TRUE(all.contains(e)) << c.what;
      EXPECT_EQ(*alone, all.at(e)) << c.what;
    }
  }
  // A child list changed since the layout: the boxes are not the document's.
  // Here the inline element moved into #e still lies in its old line,
  // before #e's box, and makes #e's rectangle a union.
  auto f = make("<p><span id=s>moved</span></p><p id=e style='margin-left:40px'>x</p>");
  f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
  ASSERT_TRUE(f.update());
  dom::NodeId e = f.id("e"), s = f.id("s");
  EXPECT_TRUE(render::due_element_rect(f.rs(), e));
  {
    auto doc = f.doc->borrow_mut();
    doc->detach(s);
    doc->append_child(e, s);
  }
  render::ElementRects all;
  render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), all);
  std::optional<render::ElementRect> alone = render::due_element_rect(f.rs(), e);
  EXPECT_FALSE(alone);
  if (alone) EXPECT_EQ(*alone, all.at(e));
}

TEST(UpdateRendering, BusySnapshotStaysStale) {
  NEED_FONTS();
  auto f = make("<p>x</p>");
  f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
  auto snapshot = f.rs().snapshot;
  {
    auto held = snapshot->borrow();
    EXPECT_TRUE(f.update());
  }
  EXPECT_EQ(snapshot->borrow()->layout_generation, 0u);
}

TEST(UpdateRendering, NoContainerQueriesLeaveNoSizes) {
  NEED_FONTS();
  auto f = make("<p>x</p>");
  ASSERT_TRUE(f.update());
  EXPECT_FALSE(f.rs().container_sizes);
}

TEST(UpdateRendering, ContainerQueriesAreMeasured) {
  NEED_FONTS();
  auto f = make(
      "<style>#c{container-type:inline-size;width:300px;padding:0 10px}"
      "@container (min-width: 200px){#t{height:50px}}</style><div id=c><div id=t></div></div>");
  ASSERT_TRUE(f.update());
  ASSERT_TRUE(f.rs().container_sizes);
  auto sizes = *f.rs().container_sizes;
  dom::NodeId c = f.id("c");
  ASSERT_TRUE(sizes.contains(c));
  EXPECT_EQ(sizes[c].first, 300);
  EXPECT_EQ(sizes[c].second, 0);
  render::ElementRects rects;
  render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), rects);
  EXPECT_EQ(rects.at(f.id("t")).height, 50);
}

TEST(UpdateRendering, TimingsLine) {
  NEED_FONTS();
  auto f = make("<p>x</p>", {}, "http://example.test/");
  setenv("LARKSPAN_TIMINGS", "", 1);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(f.update());
  f.rs().layout_dirty = true;
  ASSERT_TRUE(f.update());
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("LARKSPAN_TIMINGS");
  std::string d = "[0-9]+(\\.[0-9]*[1-9])?(s|ms|µs|ns)";
  std::regex both("\\[larkspan\\] http://example\\.test/ \\| layout " + d + " \\| style " + d + ", boxes " + d +
                  "\n\\[larkspan\\] http://example\\.test/ \\| layout " + d + " \\| \n");
  EXPECT_TRUE(std::regex_match(err, both)) << err;
}

TEST(UpdateRendering, DumpLineOnlyWithABoxTree) {
  NEED_FONTS();
  auto f = make("<p>x</p>");
  setenv("LARKSPAN_DUMP", "1", 1);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(f.update());
  std::string err = testing::internal::GetCapturedStderr();
  std::string expected;
  layout::dump_tree(*f.rs().box_tree, *f.doc->borrow(), 0, expected);
  EXPECT_EQ(err, expected + "\n");

  auto empty = make("");
  empty.doc->borrow_mut()->nodes[0].first_child.reset();
  empty.doc->borrow_mut()->nodes[0].last_child.reset();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(empty.update());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(empty.rs().box_tree);
  unsetenv("LARKSPAN_DUMP");
}

}  // namespace
