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
