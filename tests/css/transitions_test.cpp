/*
 * Feeds hand-built styles through css::start_transitions and looks at the animations that result
 * in the store. The fixture plays the page for one element, node 1: each style() call is a new
 * pass that compares against the style kept from the pass before, then keeps its own result for
 * the next. Between passes a test moves the store's clock in milliseconds with tick(), and calls
 * resample() when the next change should begin from the value then on show. The CSS animation
 * tests run through the same call, with @keyframes rules looked up by name in a list the test can
 * edit.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "css/anim_test_util.h"
#include "css/cascade.h"
#include "css/transitions.h"

namespace {

using css::ComputedStyle;
using css::SharedStyle;
using V = css::AnimatableValue;

template <class T>
css::SharedList<T> list(std::vector<T> items) {
  return std::make_shared<const std::vector<T>>(std::move(items));
}

// Functions of the kinds with amount 1 and radius 2.
css::ComputedFilters filters(std::initializer_list<css::FilterKind> kinds) {
  std::vector<css::ComputedFilter> out;
  for (css::FilterKind k : kinds) out.push_back({k, 1, 2, 0, 0, {}});
  return std::make_shared<const std::vector<css::ComputedFilter>>(std::move(out));
}

// Keeps the name as written, so unknown and upper-case names reach start_transitions() unresolved.
css::TransitionProperty named(const char* name) {
  return {css::TransitionProperty::Named, std::make_shared<const std::string>(name)};
}

// The lists may differ in length, since the shorter ones repeat over the properties.
ComputedStyle with_transition(std::vector<css::TransitionProperty> properties, std::vector<float> durations,
                              std::vector<float> delays = {0}) {
  ComputedStyle s = css::initial_style();
  css::TransitionLists lists;
  lists.property = list(std::move(properties));
  lists.duration = list(std::move(durations));
  lists.delay = list(std::move(delays));
  // With a default Easing progress equals elapsed time: 300 of 1000 ms shows an opacity of 0.3,
  // which the reversing test counts on.
  lists.timing_function = list(std::vector<css::Easing>{css::Easing{}});
  s.transitions = std::make_shared<const css::TransitionLists>(std::move(lists));
  return s;
}

// The context points at this object's own store and the lookup captures this, so both stay valid
// only as long as the fixture is neither copied nor moved.
struct TransitionFixture : ::testing::Test {
  css::AnimationStore store;
  css::DocumentStyles previous;
  css::StyleAnimationContext context;
  std::vector<std::shared_ptr<const css::KeyframesRule>> rules;

  TransitionFixture() {
    context.store = &store;
    context.keyframes = [this](const std::string& name) -> std::shared_ptr<const css::KeyframesRule> {
      for (const auto& r : rules) {
        // Rules are read at the time of the call, so a test can swap one between passes. Null
        // entries are skipped, which lets a test remove a rule without shifting the others.
        if (r && *r->name == name) return r;
      }
      return nullptr;
    };
    // Styles are indexed by node, so slot 1 must exist before style() writes to it. It stays null
    // until then, which is what makes the first style a first one.
    previous.styles.resize(4);
  }

  // Assigns over the store in place, so the pointer held by the context still holds. The rules are
  // left alone.
  void reset() {
    store = css::AnimationStore();
    previous = css::DocumentStyles();
    previous.styles.resize(4);
  }
  // What the page does between style computations: the shown style is the
  // base with the animations sampled at the current time.
  void resample() { previous.styles[1] = store.animate_style(1, 0, store.bases.at({1, 0})); }

  // One style computation of node 1; the style becomes the next before-change style.
  SharedStyle style(const ComputedStyle& s) {
    // The order matters: start_transitions() has to see the old previous style, so it is replaced
    // only afterwards. What is kept is the style after the call, which can differ from the one
    // passed in. When opacity goes from 0 to 1, for instance, it still shows 0.
    ++store.style_pass;
    context.style_pass = store.style_pass;
    context.previous = &previous;
    SharedStyle out = animtest::shared(s);
    css::start_transitions(context, 1, 0, out, &css::initial_style());
    previous.styles[1] = out;
    return out;
  }
  // The pointers lead into the store, so fetch them again after a pass that may add or remove
  // animations. Script and @keyframes animations are left out.
  std::vector<css::Animation*> transitions() {
    std::vector<css::Animation*> out;
    for (auto& a : store.animations) {
      if (a.is_css_transition()) out.push_back(&a);
    }
    return out;
  }
  // std::get throws if the animation is not a CSS transition, so pass only what transitions()
  // returned.
  const css::CssTransitionOrigin& origin(const css::Animation* a) {
    return std::get<css::CssTransitionOrigin>(a->origin);
  }
};

// With no earlier style to compare against, an opacity that differs from the initial value still
// starts nothing.
TEST_F(TransitionFixture, FirstStyleStartsNothing) {
  ComputedStyle s = with_transition({named("opacity")}, {1000});
  s.opacity = 0.5f;
  style(s);
  EXPECT_TRUE(store.animations.empty());
}

TEST_F(TransitionFixture, OpacityChangeTransitionsAndShowsTheCurrentValue) {
  ComputedStyle s = with_transition({named("opacity")}, {1000});
  s.opacity = 0;
  style(s);
  s.opacity = 1;
  SharedStyle shown = style(s);
  ASSERT_EQ(transitions().size(), 1u);
  EXPECT_EQ(shown->opacity, 0);  // fills backwards while pending
  EXPECT_TRUE(store.bases.contains({1, 0}));
  // The first tick gives the pending transition its start time, so 500 is half way through the
  // 1000 ms.
  store.tick(0);
  store.tick(500);
  EXPECT_NEAR(store.animate_style(1, 0, store.bases.at({1, 0}))->opacity, 0.5f, 1e-6);
}

// Both entries name opacity, and the later one has a duration of 0, so nothing starts.
TEST_F(TransitionFixture, LastEntryDecides) {
  ComputedStyle s = with_transition({named("opacity"), named("opacity")}, {1000, 0});
  s.opacity = 0;
  style(s);
  s.opacity = 1;
  style(s);
  EXPECT_TRUE(store.animations.empty());
}

// Duration plus delay must come out above zero: 1000 - 500 leaves 500 ms to run, 1000 - 1000
// leaves none.
TEST_F(TransitionFixture, NegativeDelayShortensButMustLeaveTime) {
  for (float delay : {-500.0f, -1000.0f}) {
    reset();
    ComputedStyle s = with_transition({named("opacity")}, {1000}, {delay});
    s.opacity = 0;
    style(s);
    s.opacity = 1;
    style(s);
    EXPECT_EQ(transitions().size(), delay == -500 ? 1u : 0u) << delay;
  }
}

TEST_F(TransitionFixture, PropertyNamesToKeys) {
  // Four margins change in every case, so the count depends on the entry alone. A shorthand covers
  // its four sides, case is ignored, an unknown name matches nothing, and a default
  // TransitionProperty stands for all properties.
  struct Case {
    css::TransitionProperty property;
    size_t transitions;
  } cases[] = {
      {named("margin"), 4}, {named("MARGIN-left"), 1}, {named("bogus"), 0}, {css::TransitionProperty{}, 4},
      {{css::TransitionProperty::None, nullptr}, 0},
  };
  for (const Case& c : cases) {
    reset();
    ComputedStyle s = with_transition({c.property}, {1000});
    style(s);
    for (auto& m : s.margin) m = css::LengthPercentage::px(10);
    style(s);
    EXPECT_EQ(transitions().size(), c.transitions);
  }
}

// A logical side names the physical one it maps to in the element's
// direction: margin-inline-start is the right margin of a right-to-left box.
TEST_F(TransitionFixture, LogicalSidesFollowTheDirection) {
  struct Case {
    const char* name;
    uint8_t direction;
    uint8_t side;  // 1 right, 3 left
  } cases[] = {{"margin-inline-start", 0, 3}, {"margin-inline-start", 1, 1}, {"padding-inline-end", 1, 3},
               {"border-inline-end-width", 0, 1}};
  for (const Case& c : cases) {
    reset();
    ComputedStyle s = with_transition({named(c.name)}, {1000});
    s.direction = c.direction;
    style(s);
    for (auto& m : s.margin) m = css::LengthPercentage::px(10);
    for (auto& p : s.padding) p = css::LengthPercentage::px(10);
    s.border_style = {2, 2, 2, 2};
    s.border_width = {5, 5, 5, 5};
    style(s);
    // All four sides change, so a name mapped to the wrong side would still start exactly one
    // transition; only the side tells them apart.
    ASSERT_EQ(transitions().size(), 1u) << c.name;
    EXPECT_EQ(origin(transitions()[0]).side, c.side) << c.name << " " << int(c.direction);
  }
}

TEST_F(TransitionFixture, ListsRepeat) {
  ComputedStyle s = with_transition({named("opacity"), named("width"), named("height")}, {1000, 2000});
  // Width and height begin at 1px because a change from auto would not transition.
  s.width = s.height = css::LengthPercentage::px(1);
  style(s);
  s.opacity = 0;
  s.width = s.height = css::LengthPercentage::px(5);
  style(s);
  std::vector<double> durations;
  for (auto* a : transitions()) durations.push_back(*a->timing.duration);
  EXPECT_EQ(durations, (std::vector<double>{1000, 2000, 1000}));
}

TEST_F(TransitionFixture, NotTransitionablePairs) {
  // Filter lists can be mixed when the functions they share by position are of one kind. The
  // shorter list may simply end early, so none to blur and blur to blur plus sepia start a
  // transition, while grayscale to blur does not. Visibility needs visible at one end.
  struct Case {
    const char* what;
    void (*before)(ComputedStyle&);
    void (*after)(ComputedStyle&);
    size_t want;
  } cases[] = {
      {"width auto to px", [](ComputedStyle& s) { s.width = {}; },
       [](ComputedStyle& s) { s.width = css::LengthPercentage::px(100); }, 0},
      {"hidden to collapse", [](ComputedStyle& s) { s.visibility = 1; }, [](ComputedStyle& s) { s.visibility = 2; },
       0},
      {"visible to hidden", [](ComputedStyle& s) { s.visibility = 0; }, [](ComputedStyle& s) { s.visibility = 1; },
       1},
      {"z-index auto to 3", [](ComputedStyle& s) { s.z_index.reset(); }, [](ComputedStyle& s) { s.z_index = 3; }, 0},
      {"z-index 1 to 3", [](ComputedStyle& s) { s.z_index = 1; }, [](ComputedStyle& s) { s.z_index = 3; }, 1},
      {"filter grayscale to blur", [](ComputedStyle& s) { s.filters = filters({css::FilterKind::Grayscale}); },
       [](ComputedStyle& s) { s.filters = filters({css::FilterKind::Blur}); }, 0},
      {"filter none to blur", [](ComputedStyle& s) { s.filters = nullptr; },
       [](ComputedStyle& s) { s.filters = filters({css::FilterKind::Blur}); }, 1},
      {"filter blur to blur and sepia", [](ComputedStyle& s) { s.filters = filters({css::FilterKind::Blur}); },
       [](ComputedStyle& s) { s.filters = filters({css::FilterKind::Blur, css::FilterKind::Sepia}); }, 1},
  };
  for (const Case& c : cases) {
    reset();
    ComputedStyle s = with_transition({css::TransitionProperty{}}, {1000});
    c.before(s);
    style(s);
    c.after(s);
    style(s);
    EXPECT_EQ(transitions().size(), c.want) << c.what;
  }
}

// Turning back part way takes only as long as the way already covered. At 300 of 1000 ms opacity
// is 0.3, so the factor is 0.3 and the way back lasts 300 ms. It starts from 0.3, but the adjusted
// start value is 1, the end of the replaced transition, which is what a further reversal is
// checked against.
TEST_F(TransitionFixture, ReversingShortensTheTransition) {
  ComputedStyle s = with_transition({named("opacity")}, {1000});
  s.opacity = 0;
  style(s);
  s.opacity = 1;
  style(s);
  store.tick(0);
  store.tick(300);
  // Without this the previous style would still show opacity 0 from the pending moment, and there
  // would be no change to 0 to detect.
  resample();
  s.opacity = 0;
  style(s);
  auto t = transitions();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_NEAR(*t[0]->timing.duration, 300, 1e-9);
  EXPECT_NEAR(origin(t[0]).reversing_shortening_factor, 0.3, 1e-9);
  EXPECT_TRUE(V::equals(origin(t[0]).reversing_adjusted_start_value, {V::Number{1}}));
  EXPECT_NEAR(std::get<V::Number>(origin(t[0]).start_value.payload).value, 0.3f, 1e-6);
  store.tick(300);
  store.tick(450);  // progress 0.5
  resample();
  s.opacity = 1;
  style(s);
  t = transitions();
  ASSERT_EQ(t.size(), 1u);
  // The second reversal combines both factors: half of the 0.3 covered, plus the 0.7 left out
  // before, is 0.15 + 0.7 = 0.85.
  EXPECT_NEAR(origin(t[0]).reversing_shortening_factor, 0.85, 1e-6);
}

TEST_F(TransitionFixture, ChangeBackToTheRunningEndKeepsIt) {
  ComputedStyle s = with_transition({named("opacity")}, {1000});
  s.opacity = 0;
  style(s);
  s.opacity = 1;
  style(s);
  const uint32_t id = transitions()[0]->id;
  store.tick(0);
  store.tick(200);
  // The kept style still shows 0 while the new one says 1. That difference must not start a second
  // transition, because the running one already ends at 1.
  style(s);
  ASSERT_EQ(transitions().size(), 1u);
  EXPECT_EQ(transitions()[0]->id, id);
}

TEST_F(TransitionFixture, DisplayNoneIsLeftToTheSweep) {
  ComputedStyle s = with_transition({named("opacity")}, {1000});
  s.opacity = 0;
  style(s);
  s.opacity = 1;
  style(s);
  store.tick(0);
  // Drops events queued so far, so that the first one found below comes from the sweep.
  store.events.clear();
  s.display = 0;
  style(s);
  // The style pass itself leaves the transition in place; it is the sweep that removes it and
  // queues the cancel event.
  EXPECT_EQ(transitions().size(), 1u);
  store.sweep_after_style_pass();
  EXPECT_TRUE(transitions().empty());
  ASSERT_FALSE(store.events.empty());
  EXPECT_EQ(store.events[0].type, css::AnimationEvent::TransitionCancel);
}

// ---- CSS animations ----

ComputedStyle with_animations(std::vector<const char*> names, std::vector<float> durations = {1000},
                              std::vector<uint8_t> play_state = {0}, std::vector<float> delays = {0}) {
  ComputedStyle s = css::initial_style();
  css::AnimationLists lists = css::initial_animations();
  std::vector<css::AnimationName> n;
  // A null name stays in the list as an empty entry, so the names after it keep their positions
  // relative to the other lists.
  for (const char* name : names) n.push_back(name ? std::make_shared<const std::string>(name) : nullptr);
  lists.name = list(std::move(n));
  lists.duration = list(std::move(durations));
  lists.play_state = list(std::move(play_state));
  lists.delay = list(std::move(delays));
  s.animations = std::make_shared<const css::AnimationLists>(std::move(lists));
  return s;
}

// The rules are stored in the order a, b, c, and tests replace rules[0] to change or remove a.
// Each one has only a to block, so an animation starts from the element's own opacity.
struct CssAnimationFixture : TransitionFixture {
  CssAnimationFixture() {
    for (const char* n : {"a", "b", "c"}) {
      rules.push_back(animtest::keyframes_rule(std::string("@keyframes ") + n + " { to { opacity: 0 } }"));
    }
  }
  std::vector<std::pair<std::string, uint64_t>> named_animations() {
    // The index is refreshed before target_ids() is read, so that animations the last pass added
    // or cancelled are accounted for.
    store.refresh_index();
    std::vector<std::pair<std::string, uint64_t>> out;
    for (uint32_t id : store.target_ids(1, 0)) {
      const auto* css = std::get_if<css::CssAnimationOrigin>(&store.find(id)->origin);
      if (css) out.emplace_back(*css->name, id);
    }
    return out;
  }
};

using Named = std::vector<std::pair<std::string, uint64_t>>;

// Names are matched by occurrence, so the two a entries own separate animations with their own
// ids. Shortening the list to a, b cancels the last one and keeps the first two.
TEST_F(CssAnimationFixture, RepeatedNamesKeepTheirOwnAnimations) {
  style(with_animations({"a", "b", "a"}));
  const Named first = named_animations();
  ASSERT_EQ(first.size(), 3u);
  style(with_animations({"a", "b", "a"}));
  EXPECT_EQ(named_animations(), first);
  style(with_animations({"a", "b"}));
  EXPECT_EQ(named_animations(), (Named{first[0], first[1]}));
}

TEST_F(CssAnimationFixture, MissingRuleSkipsButKeepsPositions) {
  // The name without a rule makes no animation but still uses up the second duration, so c gets
  // 3000 and not 2000.
  style(with_animations({"a", "zzz", "c"}, {1000, 2000, 3000}));
  const Named got = named_animations();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(*store.find(uint32_t(got[1].second))->timing.duration, 3000);
  rules[0] = nullptr;  // @keyframes a is gone
  style(with_animations({"a", "zzz", "c"}, {1000, 2000, 3000}));
  // Removing the rule cancels the running a, while c keeps its id rather than being started again.
  EXPECT_EQ(named_animations(), (Named{got[1]}));
}

TEST_F(CssAnimationFixture, ShortListsRepeat) {
  style(with_animations({"a", "b", "c"}, {1000, 2000}));
  const Named got = named_animations();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(*store.find(uint32_t(got[2].second))->timing.duration, 1000);
}

// Pausing and resuming take effect at the next tick. The pause asked for after 400 holds the time
// at 500. The resume takes hold at 600, so at 700 the animation has moved on by 100, to 600.
TEST_F(CssAnimationFixture, PlayStateFollowsTheStyle) {
  style(with_animations({"a"}));
  const uint32_t id = uint32_t(named_animations()[0].second);
  store.tick(0);
  store.tick(400);
  style(with_animations({"a"}, {1000}, {1}));
  store.tick(500);
  EXPECT_EQ(store.find(id)->play_state(store.time), css::PlayState::Paused);
  EXPECT_EQ(store.find(id)->current_time(store.time), 500.0);
  style(with_animations({"a"}, {1000}, {0}));
  store.tick(600);
  store.tick(700);
  EXPECT_EQ(store.find(id)->current_time(store.time), 600.0);  // resumed, not rewound
}

// The clock runs on from 100 to 900, but an animation that is paused from the start must not gain
// time.
TEST_F(CssAnimationFixture, NewPausedAnimationStartsPausedAtZero) {
  style(with_animations({"a"}, {1000}, {1}));
  const uint32_t id = uint32_t(named_animations()[0].second);
  store.tick(100);
  store.tick(900);
  EXPECT_EQ(store.find(id)->play_state(store.time), css::PlayState::Paused);
  EXPECT_EQ(store.find(id)->current_time(store.time), 0.0);
}

// A new delay updates the timing of the existing animation without touching its keyframes. A new
// rule object under the same name is what has them built again.
TEST_F(CssAnimationFixture, DelayChangeResetsTimingRuleChangeRebuildsKeyframes) {
  style(with_animations({"a"}));
  css::Animation* a = store.find(uint32_t(named_animations()[0].second));
  const auto keyframes = a->keyframes;
  style(with_animations({"a"}, {1000}, {0}, {250}));
  a = store.find(uint32_t(named_animations()[0].second));
  EXPECT_EQ(a->timing.delay, 250);
  EXPECT_EQ(a->keyframes, keyframes);
  rules[0] = animtest::keyframes_rule("@keyframes a { to { opacity: 0.5 } }");
  style(with_animations({"a"}, {1000}, {0}, {250}));
  EXPECT_NE(store.find(a->id)->keyframes, keyframes);
}

TEST_F(CssAnimationFixture, NoListsCancelCssAnimationsOnly) {
  ComputedStyle s = with_animations({"a"});
  s.opacity = 0.5f;
  style(s);
  // An animation created directly in the store does not come from the style, so the pass that
  // drops the animation lists must leave it running.
  const uint32_t script = store.create(1, 0, {}, {});
  ComputedStyle plain = with_transition({named("opacity")}, {1000});
  style(plain);
  EXPECT_TRUE(named_animations().empty());
  EXPECT_TRUE(store.find(script));
}

// Opacity is listed for transition and its base value changes, but the animation already controls
// the property. The long duration keeps it in effect throughout.
TEST_F(CssAnimationFixture, AnimatedPropertyIsNotTransitioned) {
  ComputedStyle s = with_animations({"a"}, {100000});
  s.transitions = with_transition({named("opacity")}, {1000}).transitions;
  s.opacity = 1;
  style(s);
  s.opacity = 0.2f;
  style(s);
  EXPECT_TRUE(transitions().empty());
}

TEST(KeyframesFromRule, SortedStably) {
  auto rule = animtest::keyframes_rule(
      "@keyframes k { 0%, 100% { opacity: 0 } 50% { opacity: 1 } 50% { width: 1px; animation-timing-function: "
      "linear } }");
  ASSERT_TRUE(rule);
  auto kfs = css::keyframes_from_rule(*rule, css::Easing::ease());
  // Three blocks give four keyframes, because 0%, 100% counts once for each offset.
  ASSERT_EQ(kfs.size(), 4u);
  EXPECT_EQ(kfs[0].offset, 0.0);
  EXPECT_EQ(kfs[1].offset, 0.5);
  EXPECT_EQ(kfs[3].offset, 1.0);
  EXPECT_EQ(kfs[1].declarations, rule->keyframes[1].declarations);  // rule order kept at 50%
  // A block without its own timing function takes the easing passed in, here ease, a cubic Bézier;
  // the other 50% block sets linear itself.
  EXPECT_EQ(kfs[1].easing.kind, css::Easing::CubicBezier);
  EXPECT_EQ(kfs[2].easing.kind, css::Easing::Linear);
}

}  // namespace
