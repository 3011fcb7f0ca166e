// Animated styles in the rendering update: paint-only values patched in place,
// layout values relaid out, inherited values restyled, transitions started by
// style changes and animations dropped with their elements.
#include <map>
#include <random>

#include "render_fixture.h"
#include "page/render/walk.h"

namespace {

using rendertest::make;

// Advances the document timeline to `ms` and, as a page without scripts does,
// drops the queued events.
void tick(rendertest::Fixture& f, double ms) {
  // The borrow ends when this helper returns. It must not last into f.update(), which skips the
  // animation restyle while the store is borrowed, as BusyStoreSkipsTheRestyle checks.
  auto store = f.rs().animations->borrow_mut();
  store->tick(ms);
  store->events.clear();
  store->dropped.clear();
}

// Walks the whole tree and keeps the first box of the node that is not anonymous, or returns null
// when the node has none. The pointer goes into the current box tree, so look the box up again
// after an update that may rebuild the boxes.
const layout::LayoutBox* box_of(rendertest::Fixture& f, dom::NodeId node) {
  const layout::LayoutBox* found = nullptr;
  render::for_each_box_in_order(*f.rs().box_tree, [&](const layout::LayoutBox& b) {
    if (!found && b.node == node && !b.anonymous) found = &b;
  });
  return found;
}

// Reads the style map, not the box. The two can differ, as with the cells of a collapsed table, so
// a test that cares about what is painted has to look at the box's own style. The node id indexes
// the list directly and must have an entry there.
css::SharedStyle style_of(rendertest::Fixture& f, dom::NodeId node) { return f.rs().styles->styles[node]; }

// Taken before a step and compared after it, these tell which work an update did: a layout raises
// the first and a full style pass the second. A value patched in place raises neither.
struct Counters {
  uint64_t layouts, styles;
};
Counters counters(rendertest::Fixture& f) { return {f.rs().layout_generation, f.rs().style_generation}; }

// Lays the page out, then starts the timeline so that animations created by
// the first style pass run from 100 ms on.
void start(rendertest::Fixture& f) {
  // ASSERT_TRUE returns from the function it stands in, so this helper must return void, and a
  // failure here ends the helper but not the calling test.
  ASSERT_TRUE(f.update());
  // With the start at 100 ms, a tick to 600 puts a 1000 ms linear animation at (600 - 100) / 1000
  // = 0.5, the midpoint most tests below check.
  tick(f, 100);
  // Takes in the first sampled value now, so that counters read after start() show only what later
  // ticks cause. The result is ignored because it depends on the page.
  f.update();
}

TEST(AnimationRestyle, OpacityIsPatchedInPlaceWithoutLayout) {
  NEED_FONTS();
  auto f = make("<style>@keyframes fade{from{opacity:0}to{opacity:1}}"
                "#a{animation:fade 1000ms linear;width:50px;height:50px}</style><div id=a><span>t</span></div>");
  start(f);
  dom::NodeId a = f.id("a");
  Counters before = counters(f);
  EXPECT_FALSE(f.rs().repaint_needed) << "the same sampled value changes nothing";
  tick(f, 600);
  // The result is false because no layout or style pass ran; the changed pixels are announced by
  // repaint_needed alone. Callers have to look at both.
  EXPECT_FALSE(f.update());
  EXPECT_TRUE(f.rs().repaint_needed);
  EXPECT_EQ(f.rs().layout_generation, before.layouts);
  EXPECT_EQ(f.rs().style_generation, before.styles);
  EXPECT_FLOAT_EQ(style_of(f, a)->opacity, 0.5f);
  EXPECT_EQ(box_of(f, a)->style, style_of(f, a)) << "the box holds the patched style";
  EXPECT_EQ(f.rs().animated_restyled, std::vector<dom::NodeId>{a});
  ASSERT_EQ(f.rs().animated_properties.size(), 1u);
  EXPECT_EQ(f.rs().animated_properties.begin()->second.front().id, 0);
}

// The table and cells of a table whose borders collapse hold copies of
// their styles with the border widths the table gave them: an animated
// value reaches them all the same, and their widths stay.
TEST(AnimationRestyle, CollapsedTableCellsTakeTheAnimatedValue) {
  NEED_FONTS();
  auto f = make("<style>@keyframes fade{from{opacity:0}to{opacity:1}} table{border-collapse:collapse}"
                "td{border:2px solid;width:20px;height:20px}#a{animation:fade 1000ms linear}</style>"
                "<table><tr><td id=a></td><td></td></tr></table>");
  start(f);
  dom::NodeId a = f.id("a");
  Counters before = counters(f);
  tick(f, 600);
  EXPECT_FALSE(f.update());
  EXPECT_EQ(f.rs().layout_generation, before.layouts);
  const layout::LayoutBox* cell = box_of(f, a);
  ASSERT_NE(cell, nullptr);
  // Read from the box on purpose: the cell paints with its own copy, so a patch that reached only
  // the style map would not show here.
  EXPECT_FLOAT_EQ(cell->style->opacity, 0.5f);
  // The declared width is 2px, so replacing the cell's copy with the style from the map would give
  // 2 here. The value 1 shows that opacity was changed while the collapsed width was kept.
  EXPECT_FLOAT_EQ(cell->style->border_width[1], 1.0f) << "half of the 2px edge between the cells";
}

TEST(AnimationRestyle, WidthRebuildsTheBoxesAndLaysOut) {
  NEED_FONTS();
  auto f = make("<style>@keyframes grow{from{width:100px}to{width:300px}}"
                "#a{animation:grow 1000ms linear;height:10px}</style><div id=a></div>");
  start(f);
  dom::NodeId a = f.id("a");
  Counters before = counters(f);
  tick(f, 600);
  // Halfway between 100px and 300px is 200px. Width changes geometry, so this update reports true,
  // but nothing inherits it and one layout without a style pass is enough.
  EXPECT_TRUE(f.update());
  EXPECT_EQ(f.rs().layout_generation, before.layouts + 1);
  EXPECT_EQ(f.rs().style_generation, before.styles) << "no style pass ran";
  EXPECT_FALSE(f.rs().layout_dirty);
  EXPECT_FLOAT_EQ(box_of(f, a)->rect.w, 200);
}

// The span has no animation of its own and gets its colour by inheritance, so patching the parent
// alone would leave it stale. At half time rgb(200,100,0) has been reached halfway, giving red 100
// and green 50 on both.
TEST(AnimationRestyle, InheritedColorRunsAFullRestyleThatReachesChildren) {
  NEED_FONTS();
  auto f = make("<style>@keyframes tint{from{color:rgb(0,0,0)}to{color:rgb(200,100,0)}}"
                "#p{animation:tint 1000ms linear}</style><div id=p><span id=c>text</span></div>");
  start(f);
  Counters before = counters(f);
  tick(f, 600);
  EXPECT_TRUE(f.update());
  EXPECT_EQ(f.rs().style_generation, before.styles + 1);
  css::Color child = style_of(f, f.id("c"))->color;
  EXPECT_EQ(child.r, 100);
  EXPECT_EQ(child.g, 50);
  EXPECT_EQ(style_of(f, f.id("p"))->color.r, 100);
}

// An inherited value animated on an element holding only text reaches no
// other style: no full restyle runs, and colours of plain elements are
// patched without layout. Anything it can reach takes the full restyle.
TEST(AnimationRestyle, InheritedValueOnATextLeafRestylesOnlyTheLeaf) {
  NEED_FONTS();
  // The keyframes field is a fragment that starts inside "from{" and leaves its last block open;
  // the loop adds the opening and the final "}}". full says whether a style pass is expected,
  // layout whether a layout is.
  struct Case {
    const char* what;
    const char* keyframes;
    const char* markup;
    bool full, layout;
  };
  // A full restyle comes with a layout in these rows, but a layout can come without a full
  // restyle. Underlined text keeps a decoration colour beside its style and a list item has a
  // marker with a style of its own, so a colour change there is expected to lay out.
  const Case cases[] = {
      {"colour of a div of text", "color:rgb(0,0,0)}to{color:rgb(200,100,0)", "<div id=t>text</div>", false, false},
      {"colour of an empty span", "color:rgb(0,0,0)}to{color:rgb(200,100,0)", "<p><span id=t></span></p>", false,
       false},
      {"colour under an underline", "color:rgb(0,0,0)}to{color:rgb(200,100,0)",
       "<div id=t style='text-decoration:underline'>text</div>", false, true},
      {"colour of a flex container", "color:rgb(0,0,0)}to{color:rgb(200,100,0)",
       "<div id=t style='display:flex'>text</div>", false, true},
      {"colour of a list item", "color:rgb(0,0,0)}to{color:rgb(200,100,0)", "<ul><li id=t>text</li></ul>", false,
       true},
      {"colour of a button", "color:rgb(0,0,0)}to{color:rgb(200,100,0)", "<button id=t>text</button>", false, true},
      {"font size of a div of text", "font-size:10px}to{font-size:30px", "<div id=t>text</div>", false, true},
      {"colour with a child element", "color:rgb(0,0,0)}to{color:rgb(200,100,0)",
       "<div id=t>a<b>b</b></div>", true, true},
      {"colour with a ::before", "color:rgb(0,0,0)}to{color:rgb(200,100,0)",
       "<style>#t::before{content:'x'}</style><div id=t>text</div>", true, true},
      {"colour of the body", "color:rgb(0,0,0)}to{color:rgb(200,100,0)", "<body id=t>text</body>", true, true},
  };
  for (const Case& c : cases) {
    auto f = make(std::string("<style>@keyframes k{from{") + c.keyframes + "}}#t{animation:k 1000ms linear}</style>" +
                  c.markup);
    start(f);
    Counters before = counters(f);
    tick(f, 600);
    f.update();
    // The comparison yields a bool, so the row states whether a pass ran, not how many did.
    EXPECT_EQ(f.rs().style_generation != before.styles, c.full) << c.what;
    EXPECT_EQ(f.rs().layout_generation != before.layouts, c.layout) << c.what;
  }
}

// Every style of the map and every box (geometry, styles, the decoration
// colours of its text) as one text, styles compared by value.
std::string frame_picture(rendertest::Fixture& f) {
  std::string out;
  auto doc = f.doc->borrow();
  // One list serves the map, the boxes and the text items, so a box whose style differs from its
  // map entry gets a different number from that entry.
  std::vector<css::SharedStyle> seen;
  // Gives the position of the first equal style seen, or "-" for none. Styles A, B and a separate
  // copy equal to A print as 0, 1, 0, so it does not matter whether two places share one object or
  // hold equal ones.
  auto style_index = [&](const css::SharedStyle& s) {
    if (!s) return std::string("-");
    for (size_t i = 0; i < seen.size(); ++i) {
      if (*seen[i] == *s) return std::to_string(i);
    }
    seen.push_back(s);
    return std::to_string(seen.size() - 1);
  };
  const render::StyleMap& styles = *f.rs().styles;
  for (size_t id = 0; id < styles.styles.size(); ++id) out += style_index(styles.styles[id]) + ",";
  for (auto* side : {&styles.before, &styles.after}) {
    // Copied into an ordered map so that the text follows node ids and not the iteration order of
    // the source, which could differ between two equal pages.
    std::map<dom::NodeId, css::SharedStyle> sorted(side->begin(), side->end());
    for (const auto& [node, style] : sorted) out += " " + std::to_string(node) + ":" + style_index(style);
  }
  out += "\n";
  layout::dump_tree(*f.rs().box_tree, *doc, 0, out);
  render::for_each_box_in_order(*f.rs().box_tree, [&](const layout::LayoutBox& b) {
    out += style_index(b.style) + (b.marker ? "m" + style_index(b.marker->style) : "") + "[";
    if (b.inline_layout) {
      for (const layout::InlineItem& item : b.inline_layout->items) {
        // Each item is a variant and get_if gives null for the other kinds, so an item that is
        // neither text nor an inline start or end adds nothing to the text.
        if (auto* t = std::get_if<layout::TextItem>(&item)) {
          out += style_index(t->style);
          if (t->decoration_color) {
            const css::Color& d = *t->decoration_color;
            out += "d" + std::to_string(d.r) + "." + std::to_string(d.g) + "." + std::to_string(d.b);
          }
          out += " ";
        }
        if (auto* s = std::get_if<layout::InlineStart>(&item)) out += "<" + style_index(s->style);
        if (auto* e = std::get_if<layout::InlineEnd>(&item)) out += ">" + style_index(e->style);
      }
    }
    out += "]";
  });
  return out;
}

// Seeded pages of text leaves (and on some, containers) animating colours,
// sizes, spacing, visibility and opacity, some parents animated too: the frames of
// the animation restyle give the styles and boxes a full restyle of every
// frame gives.
TEST(AnimationRestyle, SeededLeafAnimationsMatchAFullRestyle) {
  NEED_FONTS();
  // Fragments in the same form as in the test above; the last has a middle stop at 50%. The seeds
  // refer to them by position, so paint_only below must follow any reordering.
  const char* keyframes[] = {"color:rgb(0,0,0)}to{color:rgb(250,120,9)",
                             "font-size:9px}to{font-size:21px",
                             "letter-spacing:0px}to{letter-spacing:4px",
                             "visibility:visible}to{visibility:hidden",
                             "opacity:0.1}to{opacity:1",
                             "color:red}50%{color:blue}to{color:teal"};
  const char* tags[] = {"div", "span", "p", "em", "li", "button", "h2"};
  const char* extras[] = {"", "display:flex", "text-decoration:underline", "display:list-item", "display:table-cell",
                          "display:inline-block", "color:green"};
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    // The standard fixes the output of mt19937, and taking the remainder instead of using a
    // library distribution keeps a seed's page the same on every platform. Each pick moves the
    // generator on, including those behind a condition, so adding or removing one changes the rest
    // of that seed's page. The argument must not be zero.
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    std::string css = "<style>";
    for (size_t k = 0; k < std::size(keyframes); ++k) {
      css += "@keyframes k" + std::to_string(k) + "{from{" + keyframes[k] + "}}";
    }
    std::string body;
    for (int i = 0; i < 24; ++i) {
      // Odd seeds animate colours and opacity of plain elements only, with
      // one kind of element that must lay out: when that kind is patched in
      // place by mistake, no other layout hides it.
      const bool plain = seed % 2;
      const char* tag = tags[pick(plain ? 4 : std::size(tags))];
      // Positions in keyframes of the two colour animations and the opacity one. With the first
      // four tags, div, span, p and em, they make up the plain pages.
      const size_t paint_only[] = {0, 4, 5};
      const size_t k = plain ? paint_only[pick(3)] : pick(std::size(keyframes));
      const char* extra = extras[pick(std::size(extras))];
      if (plain && pick(2)) extra = extras[0];
      // Puts one layout-forcing kind on the whole page: seed 1 gives 1 + 0 = display:flex, seed 3
      // underline, seed 5 list-item, seed 7 table-cell, and seed 9 flex again. The comparison is
      // of pointers, which works because extra was taken from this same array.
      if (plain && extra != extras[0]) extra = extras[1 + (seed / 2) % 4];
      // An empty extra leaves a leading semicolon, which CSS skips. Durations run from 300 to 1199
      // ms, and infinite repetition keeps the animations going through all steps.
      std::string style = std::string(extra) + ";animation:k" + std::to_string(k) + " " +
                          std::to_string(300 + pick(900)) +
                          "ms linear infinite";
      std::string inner = pick(4) == 0 ? "" : "w" + std::to_string(i);
      // One seed in three has elements an inherited value reaches beyond:
      // child elements on some, ::after on others.
      if (seed % 3 == 0 && seed % 4 == 1 && pick(4) == 0) inner += "<span>in</span>";
      // The rule goes into the sheet because a style attribute cannot address a pseudo-element.
      // This is why the style element is closed only after the loop.
      if (seed % 3 == 0 && seed % 4 != 1 && pick(6) == 0) css += "#e" + std::to_string(i) + "::after{content:'+'}";
      std::string element = std::string("<") + tag + " id=e" + std::to_string(i) + " style='" + style + "'>" + inner +
                            "</" + tag + ">";
      body += pick(5) == 0 ? "<div style='animation:k4 700ms infinite'>" + element + "</div>" : element;
    }
    const std::string markup = css + "</style>" + body;
    // Both pages come from the same markup and get the same ticks, so node ids and sampled times
    // agree and only the way of updating differs.
    auto fast = make(markup), full = make(markup);
    start(fast);
    start(full);
    double t = 100;
    for (int step = 0; step < 8; ++step) {
      t += double(10 + pick(400));
      tick(fast, t);
      tick(full, t);
      fast.update();
      // Set after the tick and before the update, this forces a full style pass for every frame of
      // the reference page. The other page is left to choose its own path.
      full.rs().style_dirty = true;
      full.update();
      ASSERT_EQ(frame_picture(fast), frame_picture(full)) << "seed " << seed << " step " << step;
    }
  }
}

TEST(AnimationRestyle, TransformMovesTheBoxWithoutLayout) {
  NEED_FONTS();
  auto f = make("<style>@keyframes slide{from{transform:translateX(0px)}to{transform:translateX(20px)}}"
                "#a{animation:slide 1000ms linear;width:40px;height:40px}</style>"
                "<div id=a><div id=b style='height:10px'></div></div>");
  // The snapshot has to be in place before collect_due_rects can fill it for the checks at the
  // end.
  f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
  start(f);
  dom::NodeId a = f.id("a"), b = f.id("b");
  // The coordinates are copied because the update moves these same boxes. Half of 20px makes the
  // expected shift 10.
  float ax = box_of(f, a)->rect.x, bx = box_of(f, b)->rect.x;
  uint64_t layouts = f.rs().layout_generation;
  tick(f, 600);
  EXPECT_FALSE(f.update());
  EXPECT_TRUE(f.rs().repaint_needed);
  EXPECT_EQ(f.rs().layout_generation, layouts);
  EXPECT_FLOAT_EQ(box_of(f, a)->rect.x, ax + 10);
  EXPECT_FLOAT_EQ(box_of(f, b)->rect.x, bx + 10) << "descendants move with the box";
  render::collect_due_rects(f.rs());
  // Borrowed only after collect_due_rects has written the new rectangles and styles.
  auto snap = f.rs().snapshot->borrow();
  EXPECT_FLOAT_EQ(snap->element_rects.at(a).x, ax + 10);
  EXPECT_EQ(snap->styles[a], style_of(f, a));
}

TEST(AnimationRestyle, TransitionStartsFromAClassChange) {
  NEED_FONTS();
  auto f = make("<style>#a{transition:opacity 1000ms linear;height:10px}#a.off{opacity:0}</style><div id=a></div>");
  start(f);
  dom::NodeId a = f.id("a");
  f.doc->borrow_mut()->element(a)->set_attribute("class", "off");
  // The class was set directly on the element, so the test has to mark the styles dirty itself.
  f.rs().style_dirty = true;
  EXPECT_TRUE(f.update());
  EXPECT_FLOAT_EQ(style_of(f, a)->opacity, 1) << "the transition starts from the old value";
  tick(f, 200);  // the transition's play completes: it starts at 200 ms
  f.update();
  // 250 ms after the start at 200, a quarter of the way from 1 to 0, leaves 0.75. The tick to 1300
  // is past the end at 1200.
  tick(f, 450);
  f.update();
  EXPECT_FLOAT_EQ(style_of(f, a)->opacity, 0.75f);
  tick(f, 1300);
  f.update();
  EXPECT_FLOAT_EQ(style_of(f, a)->opacity, 0);
  EXPECT_TRUE(f.rs().animations->borrow()->animations.empty()) << "a finished transition is dropped";
}

TEST(AnimationRestyle, AnimationGoesWithItsElement) {
  NEED_FONTS();
  auto f = make("<style>@keyframes fade{from{opacity:0}to{opacity:1}}#a{animation:fade 1000ms linear}</style>"
                "<div id=a>x</div>");
  start(f);
  uint32_t id = 0;
  {
    // The inner scope releases this borrow before tick() asks for a mutable one.
    auto store = f.rs().animations->borrow();
    ASSERT_EQ(store->animations.size(), 1u);
    id = store->animations[0].id;
  }
  tick(f, 300);
  f.update();
  dom::NodeId a = f.id("a");
  f.doc->borrow_mut()->detach(a);
  f.rs().style_dirty = true;
  EXPECT_TRUE(f.update());
  // The store is read straight after the update, with no tick() between, because tick() clears the
  // events and dropped lists checked here.
  auto store = f.rs().animations->borrow();
  EXPECT_TRUE(store->animations.empty());
  EXPECT_EQ(store->dropped, std::vector<uint32_t>{id});
  ASSERT_EQ(store->events.size(), 2u);
  EXPECT_EQ(store->events[0].type, css::AnimationEvent::AnimationCancel);
  EXPECT_EQ(store->events[1].kind, css::AnimationEvent::Cancel);
  EXPECT_TRUE(store->bases.empty());
  EXPECT_TRUE(f.rs().animated_properties.empty());
}

TEST(AnimationRestyle, NothingRepaintsOnceFinished) {
  NEED_FONTS();
  // The last keyframe is 0.5 while the base value is 1, so the check below can tell a restored
  // base from a held end value.
  auto f = make("<style>@keyframes fade{from{opacity:0}to{opacity:0.5}}#a{animation:fade 200ms linear}</style>"
                "<div id=a>x</div>");
  start(f);
  dom::NodeId a = f.id("a");
  tick(f, 400);
  EXPECT_FALSE(f.update());
  // Reads the flag and resets it in one step, so that the loop below sees only what later updates
  // set. This first update past the end at 300 ms must still repaint, to bring the base value
  // back.
  EXPECT_TRUE(std::exchange(f.rs().repaint_needed, false));
  EXPECT_FLOAT_EQ(style_of(f, a)->opacity, 1) << "without fill the base value returns";
  Counters after = counters(f);
  for (double t : {500.0, 700.0, 2000.0}) {
    tick(f, t);
    EXPECT_FALSE(f.update());
    EXPECT_FALSE(f.rs().repaint_needed) << t;
  }
  EXPECT_EQ(f.rs().layout_generation, after.layouts);
  EXPECT_EQ(f.rs().style_generation, after.styles);
  EXPECT_FALSE(f.rs().animations->borrow()->any_active());
}

TEST(AnimationRestyle, PseudoElementsArePairsOfTheirOwn) {
  NEED_FONTS();
  auto f = make("<style>@keyframes fade{from{opacity:0}to{opacity:1}}"
                "#a::before,#a::after{content:'x';animation:fade 1000ms linear}</style><div id=a>y</div>");
  start(f);
  tick(f, 600);
  EXPECT_FALSE(f.update());
  EXPECT_TRUE(f.rs().repaint_needed);
  dom::NodeId a = f.id("a");
  // This list names elements whose own style changed. Here only pseudo-element styles did, and
  // those are kept in separate maps under the id of their element.
  EXPECT_TRUE(f.rs().animated_restyled.empty());
  EXPECT_FLOAT_EQ(f.rs().styles->before.at(a)->opacity, 0.5f);
  EXPECT_FLOAT_EQ(f.rs().styles->after.at(a)->opacity, 0.5f);
  // Both entries belong to the same element, so the key must tell ::before from ::after as well as
  // one node from another.
  EXPECT_EQ(f.rs().animated_properties.size(), 2u);
}

TEST(AnimationRestyle, StoreChangeBeforeAnyStyleRestyles) {
  NEED_FONTS();
  auto f = make("<p>x</p>");
  f.rs().last_style_viewport = std::pair{800.0f, 600.0f};
  // With the viewport recorded and the dirty flag cleared by hand, the changed store generation is
  // what has to bring about the first style pass.
  f.rs().style_dirty = false;
  f.rs().animations->borrow_mut()->generation = 5;
  EXPECT_TRUE(f.update());
  EXPECT_EQ(f.rs().style_generation, 1u);
  EXPECT_EQ(f.rs().animation_generation_seen, 5u);
}

TEST(AnimationRestyle, BusyStoreSkipsTheRestyle) {
  NEED_FONTS();
  auto f = make("<style>@keyframes fade{from{opacity:0}to{opacity:1}}#a{animation:fade 1000ms linear}</style>"
                "<div id=a>x</div>");
  start(f);
  tick(f, 600);
  {
    // Held across the update to stand for a store in use elsewhere. The update must neither fail
    // nor count the tick as handled, since no further tick comes before the second update has to
    // show it.
    auto busy = f.rs().animations->borrow();
    EXPECT_FALSE(f.update());
  }
  EXPECT_FALSE(f.rs().repaint_needed);
  EXPECT_FALSE(f.update());
  EXPECT_TRUE(f.rs().repaint_needed) << "the next update catches up";
}

TEST(AnimationRestyle, PrintStateRunsNoAnimations) {
  NEED_FONTS();
  auto f = make("<style>@keyframes fade{from{opacity:0}to{opacity:1}}#a{animation:fade 1000ms linear}</style>"
                "<div id=a>x</div>");
  // Set before the first update, so that the first style pass already runs for print and creates
  // no animation. The opacity then is the base value 1, not the 0 of the first keyframe.
  f.rs().media_kind = render::kPrintBackgrounds;
  ASSERT_TRUE(f.update());
  auto store = f.rs().animations->borrow();
  EXPECT_TRUE(store->animations.empty());
  EXPECT_EQ(store->style_pass, 0u);
  EXPECT_FLOAT_EQ(style_of(f, f.id("a"))->opacity, 1);
}

}  // namespace
