// Animated styles in the rendering update: paint-only values patched in place,
// layout values relaid out, inherited values restyled, transitions started by
// style changes and animations dropped with their elements.
#include "render_fixture.h"
#include "page/render/walk.h"

namespace {

using rendertest::make;

// Advances the document timeline to `ms` and, as a page without scripts does,
// drops the queued events.
void tick(rendertest::Fixture& f, double ms) {
  auto store = f.rs().animations->borrow_mut();
  store->tick(ms);
  store->events.clear();
  store->dropped.clear();
}

const layout::LayoutBox* box_of(rendertest::Fixture& f, dom::NodeId node) {
  const layout::LayoutBox* found = nullptr;
  render::for_each_box_in_order(*f.rs().box_tree, [&](const layout::LayoutBox& b) {
    if (!found && b.node == node && !b.anonymous) found = &b;
  });
  return found;
}

css::SharedStyle style_of(rendertest::Fixture& f, dom::NodeId node) { return f.rs().styles->styles[node]; }

struct Counters {
  uint64_t layouts, styles;
};
Counters counters(rendertest::Fixture& f) { return {f.rs().layout_generation, f.rs().style_generation}; }

// Lays the page out, then starts the timeline so that animations created by
// the first style pass run from 100 ms on.
void start(rendertest::Fixture& f) {
  ASSERT_TRUE(f.update());
  tick(f, 100);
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

TEST(AnimationRestyle, WidthRebuildsTheBoxesAndLaysOut) {
  NEED_FONTS();
  auto f = make("<style>@keyframes grow{from{width:100px}to{width:300px}}"
                "#a{animation:grow 1000ms linear;height:10px}</style><div id=a></div>");
  start(f);
  dom::NodeId a = f.id("a");
  Counters before = counters(f);
  tick(f, 600);
  EXPECT_TRUE(f.update());
  EXPECT_EQ(f.rs().layout_generation, before.layouts + 1);
  EXPECT_EQ(f.rs().style_generation, before.styles) << "no style pass ran";
  EXPECT_FALSE(f.rs().layout_dirty);
  EXPECT_FLOAT_EQ(box_of(f, a)->rect.w, 200);
}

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

TEST(AnimationRestyle, TransformMovesTheBoxWithoutLayout) {
  NEED_FONTS();
  auto f = make("<style>@keyframes slide{from{transform:translateX(0px)}to{transform:translateX(20px)}}"
                "#a{animation:slide 1000ms linear;width:40px;height:40px}</style>"
                "<div id=a><div id=b style='height:10px'></div></div>");
  f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
  start(f);
  dom::NodeId a = f.id("a"), b = f.id("b");
  float ax = box_of(f, a)->rect.x, bx = box_of(f, b)->rect.x;
  uint64_t layouts = f.rs().layout_generation;
  tick(f, 600);
  EXPECT_FALSE(f.update());
  EXPECT_TRUE(f.rs().repaint_needed);
  EXPECT_EQ(f.rs().layout_generation, layouts);
  EXPECT_FLOAT_EQ(box_of(f, a)->rect.x, ax + 10);
  EXPECT_FLOAT_EQ(box_of(f, b)->rect.x, bx + 10) << "descendants move with the box";
  render::collect_due_rects(f.rs());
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
  f.rs().style_dirty = true;
  EXPECT_TRUE(f.update());
  EXPECT_FLOAT_EQ(style_of(f, a)->opacity, 1) << "the transition starts from the old value";
  tick(f, 200);  // the transition's play completes: it starts at 200 ms
  f.update();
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
  auto f = make("<style>@keyframes fade{from{opacity:0}to{opacity:0.5}}#a{animation:fade 200ms linear}</style>"
                "<div id=a>x</div>");
  start(f);
  dom::NodeId a = f.id("a");
  tick(f, 400);
  EXPECT_FALSE(f.update());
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
  EXPECT_TRUE(f.rs().animated_restyled.empty());
  EXPECT_FLOAT_EQ(f.rs().styles->before.at(a)->opacity, 0.5f);
  EXPECT_FLOAT_EQ(f.rs().styles->after.at(a)->opacity, 0.5f);
  EXPECT_EQ(f.rs().animated_properties.size(), 2u);
}

TEST(AnimationRestyle, StoreChangeBeforeAnyStyleRestyles) {
  NEED_FONTS();
  auto f = make("<p>x</p>");
  f.rs().last_style_viewport = std::pair{800.0f, 600.0f};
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
  f.rs().media_kind = render::kPrintBackgrounds;
  ASSERT_TRUE(f.update());
  auto store = f.rs().animations->borrow();
  EXPECT_TRUE(store->animations.empty());
  EXPECT_EQ(store->style_pass, 0u);
  EXPECT_FLOAT_EQ(style_of(f, f.id("a"))->opacity, 1);
}

}  // namespace
