/*
 * Checks animation timing arithmetic and the store that plays animations. The timing tests
 * evaluate a timing at chosen local times with no store involved. Most store tests follow one
 * cycle: create an animation, ask for a change such as play or pause, advance the clock with tick,
 * then read times, states and queued events. Several changes stay pending until the following
 * tick, so the order of calls and ticks matters. The last test compares the index the store keeps
 * with one rebuilt from scratch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "css/anim_store.h"

namespace {

using css::AnimationTiming;
using css::ComputedTiming;
using css::PlaybackResult;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Times are in milliseconds. As the rows below use them, direction 0 is normal, 1 reverse, 2
// alternate and 3 alternate-reverse; fill 0 is none, 1 forwards, 2 backwards, 3 both and 4 auto.
// Fields not set here keep their defaults.
AnimationTiming timing(double duration, double iterations = 1, uint8_t direction = 0, uint8_t fill = 0,
                       double delay = 0) {
  AnimationTiming t;
  t.duration = duration;
  t.iterations = iterations;
  t.direction = direction;
  t.fill = fill;
  t.delay = delay;
  return t;
}

// At a boundary one instant could belong to two phases and the backwards flag decides. An end that
// falls on a whole iteration counts as the finish of the last one, not the start of another: 2000
// / 1000 = 2 gives iteration 1 at progress 1, which alternate turns into 0. An infinite iteration
// index has no parity, so both alternating directions give 1.
TEST(AnimationTiming, EvaluateTable) {
  struct Case {
    const char* what;
    AnimationTiming timing;
    double t;
    bool backwards;
    uint8_t phase;
    std::optional<double> iteration, directed, progress;
  } cases[] = {
      {"alternate second iteration reverses", timing(1000, 2, 2), 1500, false, css::kPhaseActive, 1, 0.5, 0.5},
      {"alternate after end, fill forwards", timing(1000, 2, 2, 1), 2000, false, css::kPhaseAfter, 1, 0, 0},
      {"normal after end, fill forwards", timing(1000, 2, 0, 1), 2000, false, css::kPhaseAfter, 1, 1, 1},
      {"fill none after end: no progress", timing(1000, 1, 0, 0), 1000, false, css::kPhaseAfter, {}, {}, {}},
      {"fill auto behaves as none", timing(1000, 1, 0, 4), 1500, false, css::kPhaseAfter, {}, {}, {}},
      {"before the delay without fill", timing(1000, 1, 0, 0, 500), 100, false, css::kPhaseBefore, {}, {}, {}},
      {"before the delay with fill backwards", timing(1000, 1, 0, 2, 500), 100, false, css::kPhaseBefore, 0, 0, 0},
      {"zero duration, 3 iterations, before", timing(0, 3, 0, 3, 100), 50, false, css::kPhaseBefore, 0, 0, 0},
      {"zero duration, 3 iterations, after", timing(0, 3, 0, 3, 100), 150, false, css::kPhaseAfter, 2, 1, 1},
      {"zero duration, infinite, alternate", timing(0, kInf, 2, 3), 10, false, css::kPhaseAfter, kInf, 1, 1},
      {"zero duration, infinite, alternate-reverse", timing(0, kInf, 3, 3), 10, false, css::kPhaseAfter, kInf, 1, 1},
      {"forwards at exactly the end is after", timing(1000, 1, 0, 1), 1000, false, css::kPhaseAfter, 0, 1, 1},
      {"backwards at exactly the end is active", timing(1000, 1, 0, 1), 1000, true, css::kPhaseActive, 0, 1, 1},
      {"backwards at exactly the start is before", timing(1000, 1, 0, 3, 200), 200, true, css::kPhaseBefore, 0, 0, 0},
      {"forwards at exactly the start is active", timing(1000, 1, 0, 3, 200), 200, false, css::kPhaseActive, 0, 0, 0},
      {"reverse direction", timing(1000, 1, 1), 250, false, css::kPhaseActive, 0, 0.75, 0.75},
      {"third iteration of normal", timing(100, 3), 250, false, css::kPhaseActive, 2, 0.5, 0.5},
      {"negative delay starts inside", timing(1000, 1, 0, 0, -250), 0, false, css::kPhaseActive, 0, 0.25, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComputedTiming r = c.timing.evaluate(c.t, c.backwards);
    EXPECT_EQ(r.phase, c.phase);
    // Both sides are optionals, so a row with {} demands that no value is present; a 0 would fail
    // it.
    EXPECT_EQ(r.current_iteration, c.iteration);
    EXPECT_EQ(r.directed_progress, c.directed);
    EXPECT_EQ(r.progress, c.progress);
  }
}

TEST(AnimationTiming, NoLocalTimeIsIdle) {
  ComputedTiming r = timing(1000).evaluate(std::nullopt, false);
  EXPECT_EQ(r.phase, css::kPhaseIdle);
  EXPECT_FALSE(r.active_time);
  EXPECT_FALSE(r.progress);
}

TEST(AnimationTiming, LastIterationWithinEpsilonReportsOne) {
  AnimationTiming t = timing(1000, 1, 0, 1);
  // 5e-10 is far above the spacing of doubles near 1000, so this time really lies past the end.
  // Fill forwards must still give exactly 1.0, neither a little more nor the 0 of a next
  // iteration.
  ComputedTiming r = t.evaluate(1000 + 5e-10, false);
  EXPECT_EQ(r.directed_progress, 1.0);
}

TEST(AnimationTiming, DerivedDurations) {
  AnimationTiming t = timing(0, kInf);
  EXPECT_EQ(t.active_duration(), 0);  // 0 × infinity never happens
  t = timing(100, 3, 0, 0, 50);
  // 50 + 300 - 1000 = -650, hence the clamp below; the active duration itself ignores both delays.
  t.end_delay = -1000;
  EXPECT_EQ(t.active_duration(), 300);
  EXPECT_EQ(t.effect_end(), 0);  // clamped at 0
  t.duration.reset();
  EXPECT_EQ(t.iteration_duration(), 0);
}

TEST(AnimationTiming, EasingAppliesToProgress) {
  AnimationTiming t = timing(1000);
  // Four steps that jump at their ends: 600 of 1000 is 0.6, 0.6 × 4 = 2.4 drops to 2 whole steps,
  // and 2 / 4 is 0.5.
  t.easing = css::Easing::steps(4, css::Easing::JumpEnd);
  EXPECT_EQ(t.evaluate(600, false).progress, 0.5);
}

// ---- the store: play states, playback control ----

struct StoreFixture : ::testing::Test {
  css::AnimationStore store;
  uint32_t make(AnimationTiming t, std::optional<dom::NodeId> target = std::nullopt) {
    return store.create(target, 0, {}, std::move(t));
  }
  // The id must exist: find gives null for an unknown one and this dereferences it.
  css::Animation& get(uint32_t id) { return *store.find(id); }
  css::PlayState state(uint32_t id) { return get(id).play_state(store.time); }
};

TEST_F(StoreFixture, NewStoreAndIds) {
  EXPECT_EQ(store.next_id, 1u);
  EXPECT_EQ(store.generation, 1u);
  uint32_t a = make(timing(1000)), b = make(timing(1000));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(get(b).sequence, 2u);
  EXPECT_EQ(store.find(7), nullptr);
  EXPECT_EQ(store.play(7), PlaybackResult::NotFound);
  EXPECT_EQ(state(a), css::PlayState::Idle);
}

TEST_F(StoreFixture, PlayThenTickStartsAtTickTime) {
  uint32_t id = make(timing(1000));
  ASSERT_EQ(store.play(id), PlaybackResult::Ok);
  EXPECT_EQ(get(id).hold_time, 0.0);
  EXPECT_FALSE(get(id).start_time);
  EXPECT_EQ(get(id).pending_task, css::kPendingPlay);
  store.tick(250);
  // Until a tick, play only holds the time at 0. The tick at 250 becomes the start, so at 750 the
  // animation has run 750 - 250 = 500 ms.
  EXPECT_EQ(get(id).start_time, 250.0);
  EXPECT_FALSE(get(id).hold_time);
  ASSERT_EQ(store.events.size(), 1u);
  EXPECT_EQ(store.events[0].kind, css::AnimationEvent::Ready);
  store.tick(750);
  EXPECT_EQ(get(id).current_time(store.time), 500.0);
  EXPECT_EQ(state(id), css::PlayState::Running);
}

TEST_F(StoreFixture, FinishIsReportedOnceAndPlayRewinds) {
  uint32_t id = make(timing(100));
  store.play(id);
  store.tick(0);
  store.events.clear();
  store.tick(150);
  ASSERT_EQ(store.events.size(), 1u);
  EXPECT_EQ(store.events[0].kind, css::AnimationEvent::Finish);
  EXPECT_EQ(get(id).hold_time, 100.0);  // held at the end
  store.tick(200);
  EXPECT_EQ(store.events.size(), 1u);
  EXPECT_EQ(state(id), css::PlayState::Finished);
  EXPECT_EQ(store.play(id), PlaybackResult::Ok);
  EXPECT_EQ(get(id).hold_time, 0.0);
}

TEST_F(StoreFixture, PlayBackwardsNeedsAFiniteEnd) {
  // Backwards play begins at the end of the effect. Infinite iterations have no such point, so
  // play fails and leaves the animation idle; two iterations of 100 begin at 200.
  uint32_t endless = make(timing(100, kInf));
  store.set_playback_rate(endless, -1);
  EXPECT_EQ(store.play(endless), PlaybackResult::InvalidStateError);
  EXPECT_TRUE(get(endless).is_idle());
  uint32_t finite = make(timing(100, 2));
  store.set_playback_rate(finite, -1);
  EXPECT_EQ(store.play(finite), PlaybackResult::Ok);
  EXPECT_EQ(get(finite).hold_time, 200.0);
}

TEST_F(StoreFixture, PauseTable) {
  // Pausing an idle animation has to give it a time, as play does, so a negative rate needs a
  // finite end here too.
  uint32_t idle_back = make(timing(100, 2));
  store.set_playback_rate(idle_back, -1);
  EXPECT_EQ(store.pause(idle_back), PlaybackResult::Ok);
  EXPECT_EQ(get(idle_back).hold_time, 200.0);
  uint32_t endless = make(timing(100, kInf));
  store.set_playback_rate(endless, -1);
  EXPECT_EQ(store.pause(endless), PlaybackResult::InvalidStateError);
  EXPECT_FALSE(get(endless).hold_time);

  uint32_t running = make(timing(1000));
  store.play(running);
  store.tick(1000);
  store.tick(1300);
  // The state reads Paused at once, but time runs on until the next tick settles the pause: 1400 -
  // 1000 = 400 is held, not the 300 reached at the call.
  EXPECT_EQ(store.pause(running), PlaybackResult::Ok);
  EXPECT_EQ(state(running), css::PlayState::Paused);
  store.tick(1400);
  EXPECT_EQ(get(running).hold_time, 400.0);
  EXPECT_FALSE(get(running).start_time);
  store.tick(5000);
  EXPECT_EQ(get(running).current_time(store.time), 400.0);
}

TEST_F(StoreFixture, FinishTable) {
  // Finishing jumps to the end in the direction of play; a rate of 0 has no direction and endless
  // iterations no end.
  uint32_t frozen = make(timing(100));
  store.set_playback_rate(frozen, 0);
  EXPECT_EQ(store.finish(frozen), PlaybackResult::InvalidStateError);
  uint32_t endless = make(timing(100, kInf));
  EXPECT_EQ(store.finish(endless), PlaybackResult::InvalidStateError);

  // Played backwards, the end is time 0. Finish queues its event without a tick, and the following
  // tick must not queue a second one.
  uint32_t back = make(timing(100));
  store.set_playback_rate(back, -2);
  store.events.clear();
  EXPECT_EQ(store.finish(back), PlaybackResult::Ok);
  EXPECT_EQ(get(back).current_time(store.time), 0.0);
  ASSERT_EQ(store.events.size(), 1u);
  EXPECT_EQ(store.events[0].kind, css::AnimationEvent::Finish);
  store.tick(10);
  EXPECT_EQ(store.events.size(), 1u);
}

TEST_F(StoreFixture, SetCurrentTimeNull) {
  uint32_t id = make(timing(1000));
  // Null is accepted while the animation has no current time, as nothing changes; once it has one,
  // null would discard it and is an error.
  EXPECT_EQ(store.set_current_time(id, std::nullopt), PlaybackResult::Ok);
  store.play(id);
  store.tick(0);
  EXPECT_EQ(store.set_current_time(id, std::nullopt), PlaybackResult::InvalidStateError);
  EXPECT_EQ(store.set_current_time(id, 600.0), PlaybackResult::Ok);
  EXPECT_EQ(get(id).current_time(store.time), 600.0);
}

TEST_F(StoreFixture, RateZeroFreezes) {
  uint32_t id = make(timing(1000));
  store.play(id);
  store.tick(0);
  store.tick(300);
  // With a rate of 0, elapsed time times rate would read 0; holding the 300 reached so far keeps
  // the value in place.
  EXPECT_EQ(store.set_playback_rate(id, 0), PlaybackResult::Ok);
  EXPECT_EQ(get(id).hold_time, 300.0);
  store.tick(900);
  EXPECT_EQ(get(id).current_time(store.time), 300.0);
}

TEST_F(StoreFixture, UpdateRateDuringPendingPlayWaitsForTheTick) {
  uint32_t id = make(timing(1000));
  store.play(id);
  // While a play is pending the new rate is kept aside. The tick at 100 applies it and starts the
  // clock, so at 200 the time is (200 - 100) × 2 = 200.
  EXPECT_EQ(store.update_playback_rate(id, 2), PlaybackResult::Ok);
  EXPECT_EQ(get(id).playback_rate, 1.0);
  EXPECT_EQ(get(id).pending_playback_rate, 2.0);
  store.tick(100);
  EXPECT_EQ(get(id).playback_rate, 2.0);
  EXPECT_FALSE(get(id).pending_playback_rate);
  store.tick(200);
  EXPECT_EQ(get(id).current_time(store.time), 200.0);
}

TEST_F(StoreFixture, ReverseKeepsCurrentTimeAndRunsBackwards) {
  uint32_t id = make(timing(1000));
  store.play(id);
  store.tick(0);
  store.tick(300);
  EXPECT_EQ(store.reverse(id), PlaybackResult::Ok);
  EXPECT_EQ(get(id).pending_playback_rate, -1.0);
  EXPECT_EQ(get(id).pending_task, css::kPendingPlay);
  // Ticking again at 300 settles the pending play with no time passing, so the switch itself must
  // not move the animation; 100 ms later it is back at 200.
  store.tick(300);
  EXPECT_EQ(get(id).current_time(store.time), 300.0);
  store.tick(400);
  EXPECT_EQ(get(id).current_time(store.time), 200.0);
}

TEST_F(StoreFixture, ReverseFailureRestoresPendingRate) {
  uint32_t id = make(timing(100, kInf));
  // Reversing would start from an infinite end and fails; the rate of -1 must not stay behind as a
  // pending change.
  EXPECT_EQ(store.reverse(id), PlaybackResult::InvalidStateError);
  EXPECT_FALSE(get(id).pending_playback_rate);
}

TEST_F(StoreFixture, CancelQueuesCancelAndReturnsToIdle) {
  uint32_t id = make(timing(1000));
  store.play(id);
  store.tick(0);
  store.events.clear();
  EXPECT_EQ(store.cancel(id), PlaybackResult::Ok);
  EXPECT_EQ(state(id), css::PlayState::Idle);
  ASSERT_EQ(store.events.size(), 1u);
  EXPECT_EQ(store.events[0].kind, css::AnimationEvent::Cancel);
}

TEST_F(StoreFixture, SetStartTime) {
  uint32_t id = make(timing(1000));
  store.tick(500);
  // A start time given directly sets the animation running without a further tick: 500 - 100 =
  // 400. Taking it away freezes that 400, which counts as paused.
  EXPECT_EQ(store.set_start_time(id, 100.0), PlaybackResult::Ok);
  EXPECT_EQ(get(id).current_time(store.time), 400.0);
  EXPECT_EQ(state(id), css::PlayState::Running);
  EXPECT_EQ(store.set_start_time(id, std::nullopt), PlaybackResult::Ok);
  EXPECT_EQ(get(id).hold_time, 400.0);
  EXPECT_EQ(state(id), css::PlayState::Paused);
}

// NaN and infinite rates and times are refused and never stored: a NaN time
// would keep the page asking for frames for ever.
TEST_F(StoreFixture, NonFiniteRatesAndTimesAreRefused) {
  uint32_t id = make(timing(1000));
  store.play(id);
  store.tick(100);
  // A copy, not a reference, so that a refused call that changed a field after all would show in
  // the comparisons below.
  const css::Animation before = get(id);
  for (double bad : {std::nan(""), kInf, -kInf}) {
    EXPECT_EQ(store.set_playback_rate(id, bad), PlaybackResult::NotFinite);
    EXPECT_EQ(store.update_playback_rate(id, bad), PlaybackResult::NotFinite);
    EXPECT_EQ(store.set_start_time(id, bad), PlaybackResult::NotFinite);
    EXPECT_EQ(store.set_current_time(id, bad), PlaybackResult::NotFinite);
    store.tick(bad);
    EXPECT_FALSE(store.set_fixed_time(bad));
  }
  EXPECT_EQ(get(id).playback_rate, before.playback_rate);
  EXPECT_EQ(get(id).pending_playback_rate, before.pending_playback_rate);
  EXPECT_EQ(get(id).start_time, before.start_time);
  EXPECT_EQ(get(id).hold_time, before.hold_time);
  EXPECT_EQ(store.time, 100.0);
  EXPECT_FALSE(store.fixed_time);
}

TEST_F(StoreFixture, TimeNeverGoesBack) {
  store.tick(500);
  store.tick(200);
  EXPECT_EQ(store.time, 500.0);
}

TEST_F(StoreFixture, AnyUnfinished) {
  // Animations pile up in one store, so later checks cover the earlier ones too. Endless, paused
  // and rate 0 animations reach no end by themselves and do not count.
  uint32_t endless = make(timing(100, kInf));
  store.play(endless);
  store.tick(0);
  EXPECT_FALSE(store.any_unfinished());
  uint32_t paused = make(timing(100));
  store.pause(paused);
  store.tick(1);
  EXPECT_FALSE(store.any_unfinished());
  uint32_t frozen = make(timing(100));
  store.play(frozen);
  store.tick(2);
  store.set_playback_rate(frozen, 0);
  EXPECT_FALSE(store.any_unfinished());
  uint32_t normal = make(timing(100));
  store.play(normal);
  EXPECT_TRUE(store.any_unfinished());  // pending
  store.tick(3);
  EXPECT_TRUE(store.any_unfinished());
  store.tick(200);
  EXPECT_FALSE(store.any_unfinished());
}

// An animation whose end lies past what the caller can wait for is no
// reason to wait: a delay of 1e30 s would otherwise hold a wait for good.
// Ends are counted from the last tick, forwards to the effect's end and
// backwards to 0, at the playback rate.
TEST(AnimationStore, AnyUnfinishedWithinAHorizon) {
  struct Case {
    const char* name;
    AnimationTiming timing;
    double rate;
    double within;
    bool unfinished;
  };
  // Rows are judged 100 ms after the start. At rate 1 a 1000 ms effect has 900 left; at rate 2 it
  // stands at 200 and the other 800 take 400; at rate -1 it has come from 1000 to 900 and needs
  // 900 to reach 0. A huge delay still has an end, so an unlimited horizon counts it, while
  // endless iterations are not counted even then.
  const Case cases[] = {
      {"ends inside", timing(1000), 1, 1500, true},
      {"ends exactly at the horizon", timing(1000), 1, 900, true},
      {"ends past it", timing(1000), 1, 899, false},
      {"huge delay", timing(1000, 1, 0, 0, 1e33), 1, 3.6e6, false},
      {"huge delay, no horizon", timing(1000, 1, 0, 0, 1e33), 1, kInf, true},
      {"huge duration", timing(1e33), 1, 3.6e6, false},
      {"twice as fast", timing(1000), 2, 400, true},
      {"twice as fast, past", timing(1000), 2, 399, false},
      {"reversed, back to 0 inside", timing(1000), -1, 900, true},
      {"reversed, back to 0 past", timing(1000), -1, 899, false},
      {"endless", timing(1000, kInf), 1, kInf, false},
  };
  for (const Case& c : cases) {
    css::AnimationStore store;
    uint32_t id = store.create(std::nullopt, 0, {}, c.timing);
    store.set_playback_rate(id, c.rate);
    store.play(id);
    store.tick(0);
    store.tick(100);
    EXPECT_EQ(store.any_unfinished(c.within), c.unfinished) << c.name;
  }
}

TEST_F(StoreFixture, AnyActiveFollowsTracksAndFixedClock) {
  EXPECT_FALSE(store.any_active());
  uint32_t id = make(timing(1000));
  store.play(id);
  EXPECT_TRUE(store.any_active());  // pending play
  store.tick(0);
  // The Ready event is dropped so that the answer depends on the animation itself.
  store.events.clear();
  EXPECT_TRUE(store.any_active());  // no track cache yet: values may change
  get(id).tracks = css::TrackCache{{}, nullptr, true};
  store.set_fixed_time(500.0);
  EXPECT_FALSE(store.any_active());  // constant until its end at 1000
  // Reaching the end is a change even when the values are constant, so the store is active at
  // exactly 1000.
  store.set_fixed_time(1000.0);
  EXPECT_TRUE(store.any_active());
}

// An animation in its start delay shows one value until the delay is over,
// whatever its keyframes: it needs no frames till then, and says when that
// is, at its playback rate. A delay of 1e30 s asked for frames for good.
TEST_F(StoreFixture, AnimationsInTheirDelayNeedNoFrames) {
  store.set_fixed_time(0.0);
  // At rate 2 the 4000 ms delay takes 4000 / 2 = 2000 ms of clock time. At 1999 the animation
  // stands at 3998, still delayed; at 2000 it reaches 4000.
  uint32_t id = make(timing(1000, 1, 0, 0, 4000));
  store.set_playback_rate(id, 2);
  store.play(id);
  EXPECT_TRUE(store.any_active());  // pending play
  store.tick(0);
  store.events.clear();
  EXPECT_FALSE(store.any_active());  // no track cache, but still delayed
  EXPECT_EQ(store.next_delay_end(), 2000.0);
  store.set_fixed_time(1999.0);
  EXPECT_FALSE(store.any_active());
  store.set_fixed_time(2000.0);
  EXPECT_TRUE(store.any_active());
  EXPECT_EQ(store.next_delay_end(), std::nullopt);
  uint32_t far = make(timing(1000, 1, 0, 0, 1e33));
  store.play(far);
  store.tick(2000);
  store.events.clear();
  // Finishing the first animation leaves the far one as the sole source of an answer.
  store.finish(id);
  store.tick(2001);
  store.events.clear();
  EXPECT_FALSE(store.any_active());
  EXPECT_EQ(store.next_delay_end(), 2000.0 + 1e33);
  store.pause(far);
  store.tick(2002);
  store.events.clear();
  EXPECT_EQ(store.next_delay_end(), std::nullopt);  // paused: it waits for nothing
}

TEST_F(StoreFixture, CompositeOrderOfTheIndex) {
  css::Animation transition;
  transition.origin = css::CssTransitionOrigin{};
  transition.target = 5;
  css::Animation later_name;
  later_name.origin = css::CssAnimationOrigin{nullptr, nullptr, 1, 0, false};
  later_name.target = 5;
  css::Animation first_name;
  first_name.origin = css::CssAnimationOrigin{nullptr, nullptr, 0, 0, false};
  first_name.target = 5;
  // Added in the reverse of the expected order, so a list left in creation order would fail.
  const uint32_t script = make(timing(10), 5);
  const uint32_t b = store.add(later_name);
  const uint32_t a = store.add(first_name);
  const uint32_t t = store.add(transition);
  // The index is brought up to date here, not by add or set_target, so refresh before reading
  // target_ids.
  store.refresh_index();
  EXPECT_EQ(store.target_ids(5, 0), (std::vector<uint32_t>{t, a, b, script}));
  EXPECT_TRUE(store.target_ids(6, 0).empty());
  store.set_target(script, 6, 0);
  store.refresh_index();
  EXPECT_EQ(store.target_ids(6, 0), std::vector<uint32_t>{script});
  EXPECT_EQ(store.animated_nodes().size(), 2u);
}

// The index as a fresh build gives it: each target's ids in creation order,
// then stably by kind (transitions, CSS animations, script ones) and key.
std::map<std::pair<dom::NodeId, uint8_t>, std::vector<uint32_t>> index_built_afresh(const css::AnimationStore& s) {
  std::map<std::pair<dom::NodeId, uint8_t>, std::vector<uint32_t>> out;
  for (const css::Animation& a : s.animations) {
    if (a.target) out[{*a.target, a.pseudo}].push_back(a.id);
  }
  // Transitions have the highest origin kind, so 2 minus the kind sorts them first and script
  // animations last. CSS animations then order by name index, the others by creation sequence.
  auto rank_key = [&s](uint32_t id) {
    const css::Animation& a = *s.find(id);
    const auto* css = std::get_if<css::CssAnimationOrigin>(&a.origin);
    return std::pair<int, uint64_t>(2 - a.origin_kind(), css ? css->name_index : a.sequence);
  };
  for (auto& [target, ids] : out) {
    // Two CSS animations can have the same name index; the stable sort then keeps their creation
    // order.
    std::stable_sort(ids.begin(), ids.end(), [&](uint32_t x, uint32_t y) { return rank_key(x) < rank_key(y); });
  }
  return out;
}

// Adds, removals, moves, renames and style-pass sweeps in seeded order: the
// index kept as they happen equals the index built afresh after each step,
// or (seldom) after long runs of steps between refreshes, so that many
// changed targets pile up before they are ordered.
TEST_F(StoreFixture, KeptIndexEqualsAFreshBuild) {
  for (const bool seldom : {false, true})
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    css::AnimationStore s;
    std::mt19937 rng(seed);
    auto pick = [&rng](uint32_t n) { return uint32_t(rng() % n); };
    // An empty store yields 0, an id no animation has, so unknown ids are tried as well.
    auto random_id = [&]() { return s.animations.empty() ? 0u : s.animations[pick(uint32_t(s.animations.size()))].id; };
    for (int step = 0; step < (seldom ? 3000 : 300); ++step) {
      uint32_t op = pick(10);
      // Sweeps and refreshes, a fifth of the draws, survive here once in a hundred times, about
      // 3000 × 0.2 × 0.01 = 6 per seed, so changes gather in between.
      if (seldom && op >= 8 && pick(100) != 0) op = pick(8);
      std::optional<dom::NodeId> target;
      if (pick(6) != 0) target = dom::NodeId(pick(6));
      if (op < 5) {
        css::Animation a;
        if (op == 1) a.origin = css::CssTransitionOrigin{};
        if (op == 2) a.origin = css::CssAnimationOrigin{nullptr, nullptr, pick(4), s.style_pass, false};
        a.target = target;
        a.pseudo = uint8_t(pick(3));
        s.add(std::move(a));
      } else if (op == 5) {
        s.remove_animation(random_id());
      } else if (op == 6) {
        s.set_target(random_id(), target, uint8_t(pick(3)));
      } else if (op == 7) {
        css::Animation* a = s.find(random_id());
        if (auto* css = a ? std::get_if<css::CssAnimationOrigin>(&a->origin) : nullptr) {
          // The name index is written directly, so mark_stale has to tell the store that this
          // target needs ordering again.
          css->name_index = pick(4);
          s.mark_stale(*a);
        }
      } else if (op == 8) {
        // Raises the pass number and stamps about two thirds of the CSS animations and transitions
        // with it; the rest keep the number they had, which lets the sweep tell them apart.
        ++s.style_pass;
        for (css::Animation& a : s.animations) {
          if (auto* css = std::get_if<css::CssAnimationOrigin>(&a.origin); css && pick(3) != 0) css->style_pass = s.style_pass;
          if (auto* tr = std::get_if<css::CssTransitionOrigin>(&a.origin); tr && pick(3) != 0) tr->style_pass = s.style_pass;
        }
        s.sweep_after_style_pass();
      } else {
        s.refresh_index();
      }
      // Comparing needs a refresh, which would clear the pile of changes, so in the seldom runs
      // only a sweep or refresh leads on to it.
      if (seldom && op < 8) continue;
      s.refresh_index();
      std::map<std::pair<dom::NodeId, uint8_t>, std::vector<uint32_t>> kept;
      // The fresh build has no empty lists, so a target that loses its last animation has to
      // vanish from the kept index too.
      for (const auto& [target, ids] : s.index) kept[{target.node, target.pseudo}] = ids;
      ASSERT_EQ(kept, index_built_afresh(s)) << "seed " << seed << " step " << step << (seldom ? " seldom" : "");
    }
  }
}

}  // namespace
