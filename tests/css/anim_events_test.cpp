/*
 * Drives a css::AnimationStore through chosen tick times and checks which events it queues, in
 * what order and with what elapsed times, and which animations it removes, drops or lists.
 * Animations enter through add_css, which builds CSS animations and transitions by hand, or
 * through store.create and play for script ones. Ticks then move the clock forward and append to
 * store.events, which the tests read and empty between steps so that each check sees only what the
 * latest ticks added. One seeded test compares the store's removals with a plain pairwise version
 * of the rule.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "css/anim_test_util.h"
#include "css/anim_store.h"

namespace {

using animtest::keyframe;
using css::AnimationEvent;
using css::AnimationTiming;
using V = css::AnimatableValue;

struct EventsFixture : ::testing::Test {
  css::AnimationStore store;

  // Origin kind 1 makes a CSS animation named "spin"; any other value makes a transition from 0 to
  // 1. The animation is played at the store's current time before it is moved in, so it is already
  // playing at the next tick. The returned id is how tests find it later.
  uint32_t add_css(uint8_t origin_kind, AnimationTiming timing, dom::NodeId node = 3) {
    css::Animation a;
    if (origin_kind == 1) {
      a.origin = css::CssAnimationOrigin{std::make_shared<const std::string>("spin"), nullptr, 0, 0, false};
    } else {
      a.origin = css::CssTransitionOrigin{{V::Number{0}}, {V::Number{1}}, {V::Number{0}}, 1, 0, 0, 0};
    }
    a.timing = timing;
    a.target = node;
    a.play(true, store.time);
    return store.add(std::move(a));
  }

  // The DOM events queued so far as (type, elapsed), the queue emptied.
  std::vector<std::pair<uint8_t, double>> take_dom() {
    std::vector<std::pair<uint8_t, double>> out;
    for (const AnimationEvent& e : store.events) {
      // Ready, Finish and other non-DOM notices are left out, so tests using this helper don't
      // depend on them.
      if (e.kind == AnimationEvent::Dom) out.emplace_back(e.type, e.elapsed);
    }
    // Emptying the queue means the next call reports only events from later ticks.
    store.events.clear();
    return out;
  }
};

using Events = std::vector<std::pair<uint8_t, double>>;

// Builds a timing from the fields these tests vary. Fill 1 keeps a finished effect in force, which
// the replacement and list tests rely on; the default 0 doesn't.
AnimationTiming timing(double duration, double delay = 0, double iterations = 1, uint8_t fill = 0) {
  AnimationTiming t;
  t.duration = duration;
  t.delay = delay;
  t.iterations = iterations;
  t.fill = fill;
  return t;
}

// With a delay of -100 the active interval began 100 before time 0, so the first tick passes both
// run and start, each with elapsed 100. The interval ends at -100 + 1000 = 900, so the tick at
// 2000 reports the end with the duration, 1000, not the tick time.
TEST_F(EventsFixture, TransitionWithNegativeDelayRunsAndStartsInOneTick) {
  add_css(2, timing(1000, -100, 1, 2));
  store.tick(0);
  EXPECT_EQ(take_dom(), (Events{{AnimationEvent::TransitionRun, 100}, {AnimationEvent::TransitionStart, 100}}));
  store.tick(2000);
  EXPECT_EQ(take_dom(), (Events{{AnimationEvent::TransitionEnd, 1000}}));
  EXPECT_TRUE(store.animations.empty());  // finished transitions leave
  EXPECT_EQ(store.dropped.size(), 1u);
}

// A zero duration puts the end at the start, so no tick ever lands inside the active interval.
// Start and end must still both be sent, in that order.
TEST_F(EventsFixture, AnimationPastItsEndAtFirstTick) {
  add_css(1, timing(0));
  store.tick(0);
  EXPECT_EQ(take_dom(), (Events{{AnimationEvent::AnimationStart, 0}, {AnimationEvent::AnimationEnd, 0}}));
}

// Elapsed is the iteration boundary, not the tick time: ticks at 150 and 250 fall in the second
// and third runs of 100 and report 100 and 200. The tick at 400 is past the end and reports 3 *
// 100 = 300. The tick at 50 crosses no boundary and adds nothing.
TEST_F(EventsFixture, IterationEvents) {
  add_css(1, timing(100, 0, 3));
  store.tick(0);
  store.tick(50);
  EXPECT_EQ(take_dom(), (Events{{AnimationEvent::AnimationStart, 0}}));
  store.tick(150);
  store.tick(250);
  EXPECT_EQ(take_dom(), (Events{{AnimationEvent::AnimationIteration, 100}, {AnimationEvent::AnimationIteration, 200}}));
  store.tick(400);
  EXPECT_EQ(take_dom(), (Events{{AnimationEvent::AnimationEnd, 300}}));
}

TEST_F(EventsFixture, EventCarriesTargetAndName) {
  add_css(1, timing(100));
  store.tick(0);
  // An assertion, not an expectation, because the lines below index into the queue. Ready comes
  // ahead of the DOM event.
  ASSERT_EQ(store.events.size(), 2u);
  EXPECT_EQ(store.events[0].kind, AnimationEvent::Ready);
  const AnimationEvent& e = store.events[1];
  EXPECT_EQ(e.node, 3u);
  EXPECT_EQ(*e.name, "spin");
  EXPECT_STREQ(AnimationEvent::type_name(e.type), "animationstart");
}

// The current time goes from the end of the transition to before its start with no tick in
// between. The active interval is crossed whole in one tick, so a start and an end are both
// expected from it.
TEST_F(EventsFixture, PlayingBackwardsOverATransition) {
  const uint32_t id = add_css(2, timing(1000, 0, 1, 2));
  store.tick(0);
  take_dom();
  store.pause(id);
  store.tick(1);
  store.set_current_time(id, 1000);  // after, held
  store.tick(2);
  store.events.clear();
  // Sets the phase the next tick compares against, so that tick sees a move from after to before.
  store.find(id)->last_phase = css::kPhaseAfter;
  store.set_playback_rate(id, -1);
  store.set_current_time(id, -10);  // still paused, now before the start
  store.tick(3);
  EXPECT_EQ(take_dom(), (Events{{AnimationEvent::TransitionStart, 0}, {AnimationEvent::TransitionEnd, 1000}}));
}

// The current time, 500, is well past the duration of 100, where a running transition would be
// finished and leave the store. The pause is what keeps it.
TEST_F(EventsFixture, PausedTransitionIsNeverRemoved) {
  const uint32_t id = add_css(2, timing(100, 0, 1, 2));
  store.tick(0);
  store.pause(id);
  store.tick(1);
  store.set_current_time(id, 500);
  store.tick(1000);
  EXPECT_TRUE(store.find(id));
}

// Creation order decides who replaces whom. The later animation sets opacity too, so the earlier
// one goes; the last two are spared because one sits on another element and one sets no property.
TEST_F(EventsFixture, ReplacedScriptAnimations) {
  auto finished = [&](const std::string& decl, dom::NodeId node = 1) {
    uint32_t id = store.create(node, 0, {keyframe({}, decl)}, timing(10, 0, 1, 1));
    store.play(id);
    return id;
  };
  const uint32_t earlier = finished("opacity: 0");
  const uint32_t later = finished("opacity: 1; width: 5px");
  const uint32_t other_element = finished("opacity: 1", 2);
  const uint32_t empty = finished("");
  // The first tick starts the animations at 0, so by 100 their duration of 10 is over. Clearing in
  // between leaves only the second tick's notices to count.
  store.tick(0);
  store.events.clear();
  store.tick(100);
  EXPECT_TRUE(store.find(earlier)->removed);
  EXPECT_FALSE(store.find(later)->removed);
  EXPECT_FALSE(store.find(other_element)->removed);
  EXPECT_FALSE(store.find(empty)->removed);
  int removes = 0;
  for (const AnimationEvent& e : store.events) removes += e.kind == AnimationEvent::Remove && e.id == earlier;
  EXPECT_EQ(removes, 1);
  // Persisting brings a removed animation back, and the tick at 200 must not remove it again
  // though the later one still covers it.
  store.persist(earlier);
  EXPECT_FALSE(store.find(earlier)->removed);
  store.tick(200);
  EXPECT_FALSE(store.find(earlier)->removed);
}

// Seeded sets of finished script animations over a few targets, some
// persisted, some empty, some still running: the ones removed, and the order
// of their remove notices, are those of the rule applied pair by pair.
TEST(ReplacedAnimations, SeededSetsMatchThePairwiseRule) {
  // The declarations overlap only in part, so cover can come from several animations together:
  // "opacity: 1; width: 5px" is covered by a later "opacity: 0" plus a later "width: 2px", but by
  // neither alone.
  const char* decls[] = {"opacity: 0", "opacity: 1; width: 5px", "width: 2px", "margin-left: 1px",
                         "margin-top: 1px", "margin: 3px", "", "color: red; opacity: 0.5", "width: 1px; color: blue"};
  // The loop counter seeds the generator, so the seed printed on failure is enough to build the
  // same set again.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&rng](uint32_t n) { return uint32_t(rng() % n); };
    css::AnimationStore store;
    const int count = 2 + int(pick(30));
    // Two to 31 animations share four nodes and two pseudo values, so targets often collide. About
    // one in five lasts 1e6 and is still running at 100, and about one in eight is persisted.
    for (int i = 0; i < count; ++i) {
      const uint32_t id = store.create(dom::NodeId(1 + pick(4)), uint8_t(pick(2)), {keyframe({}, decls[pick(std::size(decls))])},
                                       timing(pick(5) == 0 ? 1e6 : 10, 0, 1, 1));
      store.play(id);
      if (pick(8) == 0) store.persist(id);
    }
    // Starts everything at 0. The expected set is then worked out for time 100 before the store
    // ticks there, since that tick sets the removed flags.
    store.tick(0);
    // The rule: a finished, filling, unpersisted one goes when the later such
    // ones on its target together set every key it sets.
    std::vector<const css::Animation*> held;
    for (const css::Animation& a : store.animations) {
      // current_time may hold no value, so it is tested before it is dereferenced.
      if (!a.persisted && a.current_time(100) && a.finished_at(*a.current_time(100))) held.push_back(&a);
    }
    std::vector<uint32_t> want;
    for (size_t i = 0; i < held.size(); ++i) {
      std::vector<css::AnimatableProperty> later;
      // Only animations after this one in the store count, and they count even if they are
      // themselves replaced.
      for (size_t j = i + 1; j < held.size(); ++j) {
        if (held[j]->target == held[i]->target && held[j]->pseudo == held[i]->pseudo) {
          for (const auto& k : held[j]->keys()) later.push_back(k);
        }
      }
      const auto keys = held[i]->keys();
      // Without the test for empty keys, an animation that sets nothing would pass the loop below
      // with nothing to check and count as covered.
      bool covered = !keys.empty() && !later.empty();
      for (const auto& k : keys) covered = covered && css::contains_animation_key(k, later);
      // Ids are kept rather than pointers, since the tick below may change the store.
      if (covered) want.push_back(held[i]->id);
    }
    store.events.clear();
    store.tick(100);
    std::vector<uint32_t> notices, flagged;
    for (const AnimationEvent& e : store.events) {
      if (e.kind == AnimationEvent::Remove) notices.push_back(e.id);
    }
    for (const css::Animation& a : store.animations) {
      if (a.removed) flagged.push_back(a.id);
    }
    // Comparing whole vectors checks the order and catches duplicate notices as well as missing
    // ones.
    EXPECT_EQ(notices, want) << "seed " << seed;
    EXPECT_EQ(flagged, want) << "seed " << seed;
  }
}

// The two sides are separate keys, so the later animation leaves margin-left uncovered although
// both belong to margin.
TEST_F(EventsFixture, DifferentMarginSidesDoNotReplace) {
  uint32_t a = store.create(1, 0, {keyframe({}, "margin-left: 1px")}, timing(10, 0, 1, 1));
  uint32_t b = store.create(1, 0, {keyframe({}, "margin-top: 1px")}, timing(10, 0, 1, 1));
  store.play(a);
  store.play(b);
  store.tick(0);
  store.tick(100);
  EXPECT_FALSE(store.find(a)->removed);
}

// Zero durations make each animation go through its whole life in one tick, giving four events
// each and eight in all. The second animation's events must not mix with the first's.
TEST_F(EventsFixture, EventOrderWithinOneTick) {
  add_css(1, timing(0), 3);
  add_css(1, timing(0), 4);
  store.tick(0);
  std::vector<std::pair<uint8_t, uint32_t>> got;
  for (const AnimationEvent& e : store.events) got.emplace_back(e.kind, e.node);
  // animation by animation: ready, finish, then its DOM events
  ASSERT_EQ(store.events.size(), 8u);
  EXPECT_EQ(store.events[0].kind, AnimationEvent::Ready);
  EXPECT_EQ(store.events[1].kind, AnimationEvent::Finish);
  EXPECT_EQ(store.events[2].type, AnimationEvent::AnimationStart);
  EXPECT_EQ(store.events[3].type, AnimationEvent::AnimationEnd);
  EXPECT_EQ(store.events[4].kind, AnimationEvent::Ready);
  EXPECT_EQ(store.events[4].id, store.events[0].id + 1);
}

// A style pass marks the CSS animations it still wants with its own number, and the sweep cancels
// those left unmarked. Here only one is marked, so the transition goes, while the script animation
// has no CSS origin and stays without a mark.
TEST_F(EventsFixture, SweepCancelsUnconfirmedCssAnimations) {
  const uint32_t kept = add_css(1, timing(1000));
  const uint32_t stale = add_css(2, timing(1000));
  const uint32_t script = store.create(3, 0, {}, timing(1000));
  store.tick(0);
  store.events.clear();
  store.style_pass = 1;
  std::get<css::CssAnimationOrigin>(store.find(kept)->origin).style_pass = 1;
  store.sweep_after_style_pass();
  EXPECT_TRUE(store.find(kept));
  EXPECT_FALSE(store.find(stale));
  EXPECT_TRUE(store.find(script));
  EXPECT_EQ(store.dropped, std::vector<uint32_t>{stale});
  ASSERT_EQ(store.events.size(), 2u);
  // The DOM cancel event is queued before the Cancel notice.
  EXPECT_EQ(store.events[0].type, AnimationEvent::TransitionCancel);
  EXPECT_EQ(store.events[1].kind, AnimationEvent::Cancel);
}

// At time 50 the list holds the one still running and the finished one that fills. It omits the
// one never played, the one that ended at 10 without filling, and the one on node 2, which the
// filter rejects. The result is in creation order.
TEST_F(EventsFixture, ListYieldsRelevantAnimations) {
  const uint32_t running = store.create(1, 0, {}, timing(100));
  store.play(running);
  const uint32_t idle = store.create(1, 0, {}, timing(100));
  const uint32_t done = store.create(1, 0, {}, timing(10));
  store.play(done);
  const uint32_t filling = store.create(1, 0, {}, timing(10, 0, 1, 1));
  store.play(filling);
  store.create(2, 0, {}, timing(100));
  store.tick(0);
  store.tick(50);
  auto entries = store.list([](dom::NodeId node, uint8_t) { return node == 1; });
  std::vector<uint32_t> ids;
  for (const auto& e : entries) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{running, filling}));
  (void)idle;
}

}  // namespace
