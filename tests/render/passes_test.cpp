/*
 * Runs the rendering update over small documents and checks what its style and layout steps leave
 * in the RenderState: the style map, the box tree, the content size and the list of wanted images.
 * Apart from the style map test, which fills a map by hand and needs no fonts, each test builds a
 * fixture, sets any state the update must see, calls update and only then reads results. The
 * expected numbers follow from the fixture's CSS and the viewport passed to update, 800 by 600 by
 * default.
 */
#include "render_fixture.h"

namespace {

using rendertest::make;

// Collects the rectangles afresh from the current box tree, so it needs an update to have built
// one, and an id that exists in the document.
render::ElementRect rect_of(rendertest::Fixture& f, std::string_view id) {
  render::ElementRects rects;
  render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), rects);
  return rects.at(f.id(id));
}

TEST(StyleMap, GetAndReplace) {
  auto f = make("<div id=a>one<b id=b>two</b>three</div>");
  dom::NodeId a = f.id("a"), b = f.id("b");
  auto doc = f.doc->borrow();
  render::StyleMap map;
  map.styles.resize(doc->nodes.size());
  auto old = std::make_shared<const css::ComputedStyle>(css::ComputedStyle::initial());
  auto own = std::make_shared<const css::ComputedStyle>(css::ComputedStyle::initial());
  auto other = std::make_shared<const css::ComputedStyle>(css::ComputedStyle::initial());
  map.styles[a] = old;
  map.styles[b] = own;
  dom::NodeId one = *doc->node(a).first_child, three = *doc->node(a).last_child;
  map.styles[one] = old;
  // Equal in value to the old style but a separate object, so the checks below can tell a match by
  // pointer from a match by value.
  map.styles[three] = other;  // given another style by an earlier replacement
  EXPECT_EQ(render::style_map_get(map, a, 0), old);
  // A node id past the end of the vector yields null instead of reading out of bounds.
  EXPECT_EQ(render::style_map_get(map, 9999, 0), nullptr);
  EXPECT_EQ(render::style_map_get(map, a, 1), nullptr);

  auto next = std::make_shared<const css::ComputedStyle>(css::ComputedStyle::initial());
  // Replacing the style of an element also moves its text children that share the old object. Here
  // "one" follows to the new style, while the element b and the text "three", which hold other
  // objects, stay.
  render::style_map_replace(map, *doc, a, 0, old, next);
  EXPECT_EQ(map.styles[a], next);
  EXPECT_EQ(map.styles[one], next);
  EXPECT_EQ(map.styles[b], own);
  EXPECT_EQ(map.styles[three], other);

  // With 2 as the third argument the style is stored in the `after` map, and no old style is
  // needed. Reading with 7 finds the same entry, and the map still holds one.
  render::style_map_replace(map, *doc, a, 2, nullptr, next);
  EXPECT_EQ(render::style_map_get(map, a, 2), next);
  EXPECT_EQ(render::style_map_get(map, a, 7), next);
  EXPECT_EQ(map.after.size(), 1u);
}

TEST(StylePass, PrintWithoutBackgroundsStripsThem) {
  NEED_FONTS();
  auto f = make(
      "<style>#a{background:red url(x.png);box-shadow:1px 1px red}#c{background:red;background-clip:text}"
      "</style><div id=a>text</div><div id=c>c</div>");
  // Set before the update, since the styles are computed there.
  f.rs().media_kind = render::kPrintPlain;
  ASSERT_TRUE(f.update());
  const auto& styles = f.rs().styles->styles;
  dom::NodeId a = f.id("a"), c = f.id("c");
  EXPECT_EQ(styles[a]->background_color.a, 0);
  EXPECT_FALSE(styles[a]->background_image);
  EXPECT_FALSE(styles[a]->box_shadow);
  dom::NodeId text = *f.doc->borrow()->node(a).first_child;
  // The text node must share the stripped style object of its parent, not keep the one with
  // backgrounds.
  EXPECT_EQ(styles[text], styles[a]);
  // With background-clip:text the background survives the plain print, as its colour fills the
  // glyphs.
  EXPECT_EQ(styles[c]->background_color.a, 255);
  // The stripped url(x.png) must not be requested either.
  EXPECT_TRUE(f.rs().wanted_images.empty());
}

TEST(StylePass, PrintWithBackgroundsKeepsThem) {
  NEED_FONTS();
  auto f = make("<style>#a{background:red}</style><div id=a>text</div>");
  f.rs().media_kind = render::kPrintBackgrounds;
  ASSERT_TRUE(f.update());
  EXPECT_EQ(f.rs().styles->styles[f.id("a")]->background_color.r, 255);
}

TEST(StylePass, FullscreenVideoOverride) {
  NEED_FONTS();
  auto f = make("<div><video id=v style='width:10px;opacity:.5'></video></div>");
  f.doc->borrow_mut()->fullscreen_element = f.id("v");
  ASSERT_TRUE(f.update());
  // The override beats even the style attribute: the width of 10px becomes 100% and the opacity of
  // .5 becomes 1. The z-index is the largest signed 32-bit value.
  const auto& s = *f.rs().styles->styles[f.id("v")];
  EXPECT_EQ(s.position, 3);
  EXPECT_EQ(s.width, css::LengthPercentage::percent(100));
  EXPECT_EQ(s.z_index, 2147483647);
  EXPECT_EQ(s.opacity, 1);
  EXPECT_EQ(s.object_fit, 1);
  EXPECT_EQ(s.background_color, (css::Color{0, 0, 0, 255}));
}

TEST(StylePass, FullscreenRootOrDetachedIsLeftAlone) {
  NEED_FONTS();
  auto f = make("<p id=p style='opacity:.5'>x</p>");
  dom::NodeId root = *f.doc->borrow()->document_element();
  f.doc->borrow_mut()->fullscreen_element = root;
  ASSERT_TRUE(f.update());
  EXPECT_EQ(f.rs().styles->styles[root]->position, 0);

  auto g = make("<p id=p style='opacity:.5'>x</p>");
  dom::NodeId p = g.id("p");
  g.doc->borrow_mut()->detach(p);
  g.doc->borrow_mut()->fullscreen_element = p;
  ASSERT_TRUE(g.update());
  // A detached node may have no slot in the style map, an empty slot or an ordinary style; each
  // counts as left alone.
  EXPECT_TRUE(p >= g.rs().styles->styles.size() || !g.rs().styles->styles[p] ||
              g.rs().styles->styles[p]->position == 0);
}

TEST(StylePass, RootOverflowIsVisibleOnlyOnTheBox) {
  NEED_FONTS();
  auto f = make("<style>html{overflow:hidden}</style><p>x</p>");
  ASSERT_TRUE(f.update());
  dom::NodeId root = *f.doc->borrow()->document_element();
  // The style map keeps the declared overflow, while the root's box carries a style with overflow
  // 0 on both axes.
  EXPECT_NE(f.rs().styles->styles[root]->overflow_x, 0);
  EXPECT_EQ(f.rs().box_tree->style->overflow_x, 0);
  EXPECT_EQ(f.rs().box_tree->style->overflow_y, 0);
}

TEST(LayoutPass, RootMarginPercentAgainstViewportWidth) {
  NEED_FONTS();
  auto f = make("<style>html{margin-top:10%}</style><p>x</p>");
  ASSERT_TRUE(f.update(800, 600));
  // Percentage margins resolve against the width, even vertical ones: 10% of 800 is 80, where the
  // height would give 60.
  EXPECT_EQ(f.rs().box_tree->rect.y, 80);
}

TEST(LayoutPass, PositionedBoxes) {
  NEED_FONTS();
  auto f = make(
      "<style>body{margin:0}#c{position:relative;height:400px;margin-top:30px}"
      "#half{position:absolute;top:50%;height:10px;width:10px}"
      "#fixed{position:fixed;right:0;bottom:0;width:20px;height:20px;margin:0 5px 7px 0}"
      "#tall{height:2000px}</style>"
      "<div id=c><div id=half></div></div><div id=fixed></div><div id=tall></div>");
  ASSERT_TRUE(f.update(800, 600));
  // The container starts at 30 because of its margin, and top:50% of its 400px height adds 200,
  // giving 230.
  EXPECT_EQ(rect_of(f, "half").y, 30 + 200);
  auto fixed = rect_of(f, "fixed");
  // Right and bottom offsets of 0 leave the size and the margin to subtract: x is 775 and y is
  // 573.
  EXPECT_EQ(fixed.x, 800 - 20 - 5);
  EXPECT_EQ(fixed.y, 600 - 20 - 7);
  // 30 of margin, 400 and 2000 of blocks; content_size holds the height first, then the width.
  EXPECT_GE(f.rs().content_size.first, 2430);
}

TEST(LayoutPass, TranslationsAddUp) {
  NEED_FONTS();
  auto f = make(
      "<style>body{margin:0}#o{translate:5px 0}#i{transform:translate(10px,20px);height:10px}</style>"
      "<div id=o><div id=i></div></div>");
  ASSERT_TRUE(f.update(800, 600));
  auto i = rect_of(f, "i");
  // The translate property of the outer box and the transform of the inner one add: 5 + 10 across,
  // 0 + 20 down.
  EXPECT_EQ(i.x, 15);
  EXPECT_EQ(i.y, 20);
}

TEST(LayoutPass, WantedImagesListedOnceAndOnlyForVisibleBoxes) {
  NEED_FONTS();
  auto f = make(
      "<style>div{height:10px}#a,#b{background-image:url(a.png)}#z{height:0;background-image:url(z.png)}"
      "#m{mask-image:url(m.png)}</style><div id=a></div><div id=b></div><div id=z></div><div id=m></div>");
  ASSERT_TRUE(f.update());
  // a.png is used by two boxes but listed once, the zero-height box asks for nothing, and a mask
  // image counts like a background.
  EXPECT_EQ(f.rs().wanted_images,
            (std::vector<std::string>{"http://example.test/dir/a.png", "http://example.test/dir/m.png"}));
  f.rs().wanted_images.clear();
  f.rs().layout_dirty = true;
  ASSERT_TRUE(f.update());
  // A second layout, forced with the document unchanged, does not ask again for images already
  // listed.
  EXPECT_TRUE(f.rs().wanted_images.empty());
}

TEST(LayoutPass, ContentSize) {
  NEED_FONTS();
  auto f = make("<style>body{margin:0}#f{float:left;height:700px;width:10px}html{height:100px}</style><div id=f></div>");
  ASSERT_TRUE(f.update(800, 600));
  // The float reaches past both the 100px root and the 600px viewport, and still counts.
  EXPECT_EQ(f.rs().content_size.first, 700);
  EXPECT_EQ(f.rs().content_size.second, 800);
  auto g = make("<style>body{margin:0}</style><div style='height:50px'></div>");
  ASSERT_TRUE(g.update(800, 600));
  // Content shorter than the viewport is not raised to 600.
  EXPECT_EQ(g.rs().content_size.first, 50);
}

// A wide table inside a paint-contained section (the sections of the
// Node.js API pages) widens the page only without the containment; the
// section's own height, which size containment would replace, counts.
TEST(LayoutPass, PaintContainmentKeepsWideContentsOutOfTheContentSize) {
  NEED_FONTS();
  for (const char* contain : {"", "content-visibility:auto;contain-intrinsic-size:1px auto 5000px", "contain:paint"}) {
    auto f = make(std::string("<style>body{margin:0}section{") + contain +
                  "}</style><section><table><tr><td><div style='width:1414px;height:900px'>wide</div></td></tr>"
                  "</table></section>");
    ASSERT_TRUE(f.update(800, 600));
    // Without containment the table's 1414px div and the 6px around it set the width; with it the
    // width stays at the viewport's 800.
    EXPECT_EQ(f.rs().content_size.second, *contain ? 800 : 1420) << contain;
    EXPECT_GE(f.rs().content_size.first, 900) << contain;
  }
}

}  // namespace
