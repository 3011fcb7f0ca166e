/*
 * Follows an animation from keyframes to a finished style: missing offsets are filled in,
 * declarations are split into one track per property and side, tracks are sampled at a progress,
 * and the results are written into a copy of the base style. The first tests call these stages
 * directly with hand-built input. The fixture tests go through AnimationStore instead, where an
 * animation is created and played, tick moves the time, and animate_style yields the style. A
 * keyframe without a value is a marker for the underlying value, which is supplied when the track
 * is sampled.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "css/anim_test_util.h"
#include "css/anim_store.h"
#include "css/serialize.h"
#include "support/cpu_time.h"

namespace {

using animtest::base_of;
using animtest::keyframe;
using css::AnimatableProperty;
using css::AnimatableValue;
using css::AnimationTiming;
using V = AnimatableValue;

V number(float f) { return {V::Number{f}}; }

// The value must be present and hold a Number. A marker keyframe has an empty optional, so it must
// not be passed here.
float number_of(const std::optional<V>& v) { return std::get<V::Number>(v->payload).value; }

// A missing last offset becomes 1 and a missing first one 0; a lone keyframe counts as the last.
// Gaps between known offsets are split evenly: from 0.2 to 1 with two missing, the step is 0.8 /
// 3, giving about 0.467 and 0.733.
TEST(KeyframeOffsets, MissingOffsetsAreSpacedEvenly) {
  struct Case {
    std::vector<std::optional<double>> given;
    std::vector<double> want;
  } cases[] = {
      {{}, {}},
      {{std::nullopt}, {1}},
      {{0.3}, {0.3}},
      {{std::nullopt, std::nullopt, std::nullopt}, {0, 0.5, 1}},
      {{std::nullopt, 0.2, std::nullopt, std::nullopt, 1}, {0, 0.2, 0.2 + 0.8 / 3, 0.2 + 1.6 / 3, 1}},
      {{0.8, std::nullopt, 0.2}, {0.8, 0.5, 0.2}},  // not sorted or checked
  };
  for (const Case& c : cases) {
    std::vector<double> got = css::compute_keyframe_offsets(c.given);
    // Stops the test on a size mismatch, since the loop below indexes both vectors by the size of
    // one.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-12) << i;
  }
}

TEST(BuildTracks, TwoKeyframesNeedNoMarkers) {
  auto base = base_of(css::initial_style());
  // The flag tells CSS keyframes (true) from script ones (false), which differ in how they treat
  // equal offsets.
  auto tracks = css::Animation::build_tracks({keyframe({}, "opacity: 0"), keyframe({}, "opacity: 1")}, false, base);
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].property, 0);
  ASSERT_EQ(tracks[0].keyframes.size(), 2u);
  EXPECT_EQ(number_of(tracks[0].keyframes[0].value), 0);
  EXPECT_EQ(number_of(tracks[0].keyframes[1].value), 1);
}

// A lone keyframe without an offset lands at 1, which leaves the start open. The marker at 0
// closes it, so sampling always has an interval to work in.
TEST(BuildTracks, SingleKeyframeGetsUnderlyingMarkerAtZero) {
  auto tracks = css::Animation::build_tracks({keyframe({}, "opacity: 0.5")}, false, base_of(css::initial_style()));
  ASSERT_EQ(tracks.size(), 1u);
  ASSERT_EQ(tracks[0].keyframes.size(), 2u);
  EXPECT_FALSE(tracks[0].keyframes[0].value);
  EXPECT_EQ(tracks[0].keyframes[0].offset, 0);
  EXPECT_EQ(number_of(tracks[0].keyframes[1].value), 0.5f);
}

TEST(BuildTracks, ShorthandGivesOneTrackPerSide) {
  // Offset 0 puts the real value in keyframes[0], with the marker after it at 1. The four lengths
  // follow side order, so side 0 has 1px and side 3 has 4px.
  auto tracks = css::Animation::build_tracks({keyframe(0, "margin: 1px 2px 3px 4px")}, false,
                                             base_of(css::initial_style()));
  ASSERT_EQ(tracks.size(), 4u);
  for (uint8_t side = 0; side < 4; ++side) {
    EXPECT_EQ(tracks[side].property, 12);
    EXPECT_EQ(tracks[side].side, side);
    EXPECT_EQ(std::get<V::Length>(tracks[side].keyframes[0].value->payload).value.a, float(side + 1));
  }
}

// The list starts and ends with markers, as nothing is given at 0 or 1. In CSS mode the second
// keyframe replaces both the value and the easing of the first; in script mode both stay in their
// given order, which makes the value jump from 10px to 20px at 0.5.
TEST(BuildTracks, SameOffsetTwiceCssKeepsTheLaterScriptKeepsBoth) {
  std::vector<css::Keyframe> kfs = {keyframe(0.5, "width: 10px"), keyframe(0.5, "width: 20px")};
  kfs[1].easing = css::Easing::steps(2, css::Easing::JumpEnd);
  auto base = base_of(css::initial_style());
  auto css_tracks = css::Animation::build_tracks(kfs, true, base);
  ASSERT_EQ(css_tracks[0].keyframes.size(), 3u);  // marker, 20px, marker
  EXPECT_EQ(std::get<V::Length>(css_tracks[0].keyframes[1].value->payload).value.a, 20);
  EXPECT_EQ(css_tracks[0].keyframes[1].easing.kind, css::Easing::Steps);
  auto script_tracks = css::Animation::build_tracks(kfs, false, base);
  ASSERT_EQ(script_tracks[0].keyframes.size(), 4u);
  EXPECT_EQ(std::get<V::Length>(script_tracks[0].keyframes[1].value->payload).value.a, 10);
  EXPECT_EQ(std::get<V::Length>(script_tracks[0].keyframes[2].value->payload).value.a, 20);
}

// CSS keyframes of one offset merge whatever comes between them; each
// offset keeps the last value and easing given for it.
TEST(BuildTracks, CssOffsetsMergeAcrossOtherKeyframes) {
  // The offsets come unsorted, and the track must come out sorted. -0.0 and 0.0 compare equal, so
  // they share one keyframe and the later 6px wins.
  std::vector<css::Keyframe> kfs = {keyframe(0.5, "width: 1px"), keyframe(0.2, "width: 2px"),
                                    keyframe(0.5, "width: 3px"), keyframe(-0.0, "width: 4px"),
                                    keyframe(0.2, "width: 5px"), keyframe(0.0, "width: 6px")};
  kfs[4].easing = css::Easing::steps(2, css::Easing::JumpEnd);
  auto tracks = css::Animation::build_tracks(kfs, true, base_of(css::initial_style()));
  ASSERT_EQ(tracks.size(), 1u);
  const auto& k = tracks[0].keyframes;
  ASSERT_EQ(k.size(), 4u);  // 0, 0.2, 0.5 and the marker at 1
  const std::pair<double, float> want[] = {{0, 6}, {0.2, 5}, {0.5, 3}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(k[i].offset, want[i].first) << i;
    EXPECT_EQ(std::get<V::Length>(k[i].value->payload).value.a, want[i].second) << i;
  }
  EXPECT_EQ(k[1].easing.kind, css::Easing::Steps);
  EXPECT_FALSE(k[3].value);
}

// A rule of 100 000 keyframes, each at an offset of its own, builds its
// track in time proportional to its size (a scan of the track per keyframe
// took 9 s of a page's load).
TEST(BuildTracks, ManyCssKeyframesBuildInLinearTime) {
  std::vector<css::Keyframe> kfs;
  auto block = animtest::decls("width: 1px");
  // All keyframes share one block parsed beforehand, and the clock starts after this loop, so the
  // measured time is that of build_tracks and base_of.
  for (int i = 0; i < 100000; ++i) kfs.push_back({i / 100000.0, css::Easing{}, block});
  auto start = testsupport::process_cpu_time();
  auto tracks = css::Animation::build_tracks(kfs, true, base_of(css::initial_style()));
  auto seconds = (testsupport::process_cpu_time() - start).count();
  ASSERT_EQ(tracks.size(), 1u);
  // The last offset is 0.99999, so a marker at 1 is added to the 100 000 keyframes.
  EXPECT_EQ(tracks[0].keyframes.size(), 100001u);
  EXPECT_LT(seconds, 3.0);
}

// Em lengths depend on the element's own font size, so that has to be settled before width even
// when it is written later: 2em of the initial 16px is 32px, and 10em of that is 320. The width of
// a border whose style is none computes to 0, whatever was declared.
TEST(KeyframeStyles, FontSizeAppliesFirstAndBorderStyleNoneZeroesWidth) {
  auto base = base_of(css::initial_style());
  css::ComputedStyle s = css::keyframe_styles(*animtest::decls("width: 10em; font-size: 2em"), base);
  EXPECT_EQ(s.width.a, 320);
  s = css::keyframe_styles(*animtest::decls("border-top-width: 5px"), base);
  EXPECT_EQ(s.border_width[0], 0);
  s = css::keyframe_styles(*animtest::decls("border-top-width: 5px; border-top-style: solid"), base);
  EXPECT_EQ(s.border_width[0], 5);
}

// A transition has no keyframes to look through; its key comes from the id and side that end its
// origin, here 12 and 3. An id that is not in the list gives an empty result.
TEST(AnimatedKeys, TransitionAndUnknownId) {
  css::Animation t;
  t.id = 4;
  t.origin = css::CssTransitionOrigin{number(0), number(1), number(0), 1, 0, 12, 3};
  std::vector<css::Animation> list{t};
  auto keys = css::Animation::animated_keys(list, 4);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].id, 12);
  EXPECT_EQ(keys[0].side, 3);
  EXPECT_TRUE(css::Animation::animated_keys(list, 5).empty());
}

// ---- track sampling ----

css::PropertyTrack opacity_track(std::vector<std::pair<double, std::optional<float>>> points) {
  css::PropertyTrack track;
  for (auto [offset, value] : points) {
    track.keyframes.push_back({value ? std::optional<V>(number(*value)) : std::nullopt, offset, {}});
  }
  return track;
}

// The marker at 1 takes the underlying 20, so 0.75 lies midway between 10 and 20. Outside 0 to 1
// the nearest interval is extended: 1.2 is 1.4 times the way through the second one, 10 + 1.4 * 10
// = 24, and -0.2 is -0.4 of the first, giving -4.
TEST(SampleTrack, IntervalsAndExtrapolation) {
  const css::PropertyTrack track = opacity_track({{0, 0.0f}, {0.5, 10.0f}, {1, std::nullopt}});
  const V underlying = number(20);
  struct Case {
    double p;
    float want;
  } cases[] = {{0, 0}, {0.25, 5}, {0.5, 10}, {0.75, 15}, {1, 20}, {1.2, 24}, {-0.2, -4}, {NAN, NAN}};
  for (const Case& c : cases) {
    const float got = std::get<V::Number>(css::sample_track(track, c.p, underlying).payload).value;
    // NaN never compares as near to anything, so it needs its own branch, which accepts NaN or 0
    // as the result.
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got) || got == 0) << c.p;
    } else {
      EXPECT_NEAR(got, c.want, 1e-5) << c.p;
    }
  }
}

TEST(SampleTrack, TwoLeadingZeroOffsetsUseTheFirstValueBelowZero) {
  const css::PropertyTrack track = opacity_track({{0, 3.0f}, {0, 5.0f}, {1, 9.0f}});
  EXPECT_EQ(std::get<V::Number>(css::sample_track(track, -0.5, number(0)).payload).value, 3);
}

// A filter list keeps the padded list of its last pair at the end too, as
// Chromium reads it back; other kinds end on the last keyframe's value.
TEST(SampleTrack, FilterListAtTheEndKeepsThePairsFunctions) {
  auto list = [](std::vector<css::ComputedFilter> fs) {
    return V{V::Filters{std::make_shared<const std::vector<css::ComputedFilter>>(std::move(fs))}};
  };
  css::PropertyTrack track;
  track.keyframes.push_back({list({{css::FilterKind::Grayscale, 1, 0, 0, 0, {}}, {css::FilterKind::Blur, 0, 4, 0, 0, {}}}),
                             0, {}});
  track.keyframes.push_back({list({{css::FilterKind::Grayscale, 0, 0, 0, 0, {}}}), 1, {}});
  EXPECT_EQ(css::sample_track(track, 1, number(0)),
            list({{css::FilterKind::Grayscale, 0, 0, 0, 0, {}}, {css::FilterKind::Blur, 0, 0, 0, 0, {}}}));
  EXPECT_EQ(css::sample_track(track, 0.5, number(0)),
            list({{css::FilterKind::Grayscale, 0.5f, 0, 0, 0, {}}, {css::FilterKind::Blur, 0, 2, 0, 0, {}}}));
}

// ---- sampling over styles ----

struct SampleFixture : ::testing::Test {
  css::AnimationStore store;
  css::AnimationBase base = base_of(css::initial_style());

  uint32_t script(std::vector<css::Keyframe> kfs, double duration = 1000, uint8_t fill = 0) {
    AnimationTiming t;
    t.duration = duration;
    t.fill = fill;
    uint32_t id = store.create(1, 0, std::move(kfs), t);
    store.play(id);
    return id;
  }
  css::SharedStyle sample() { return store.animate_style(1, 0, base); }
};

// Compares pointers, not contents: with nothing in effect the base record itself comes back
// instead of an equal copy. That holds for an empty store and for an animation still in its delay.
// The use count also shows that the store keeps no reference of its own afterwards.
TEST_F(SampleFixture, NothingAppliesReturnsTheBaseRecord) {
  EXPECT_EQ(sample().get(), base.style.get());
  AnimationTiming t;
  t.duration = 1000;
  t.delay = 500;
  uint32_t id = store.create(1, 0, {keyframe({}, "opacity: 0")}, t);
  store.play(id);
  store.tick(0);
  css::SharedStyle s = sample();
  EXPECT_EQ(s.get(), base.style.get());
  EXPECT_EQ(s.use_count(), 2);  // the base's reference and this one
}

TEST_F(SampleFixture, ScriptAnimationHalfway) {
  script({keyframe({}, "opacity: 0"), keyframe({}, "opacity: 1")});
  store.tick(0);
  store.tick(250);
  EXPECT_NEAR(sample()->opacity, 0.25f, 1e-6);
}

// Effects stack as transition, then CSS animation, then script animations in order of creation.
// The animations hold constant values, so the opacity read back tells which one won, whatever the
// progress.
TEST_F(SampleFixture, CompositeOrderLaterWins) {
  css::Animation transition;
  transition.origin = css::CssTransitionOrigin{number(0.1f), number(0.1f), number(0.1f), 1, 0, 0, 0};
  transition.timing.duration = 1000;
  transition.target = 1;
  transition.play(true, 0);
  const uint32_t t = store.add(transition);
  store.tick(0);
  EXPECT_NEAR(sample()->opacity, 0.1f, 1e-6);
  css::Animation animation;
  animation.origin = css::CssAnimationOrigin{};
  animation.keyframes = std::make_shared<const std::vector<css::Keyframe>>(
      std::vector<css::Keyframe>{keyframe(0, "opacity: 0.2"), keyframe(1, "opacity: 0.2")});
  animation.timing.duration = 1000;
  animation.target = 1;
  animation.play(true, 0);
  store.add(animation);
  store.tick(1);
  EXPECT_NEAR(sample()->opacity, 0.2f, 1e-6);
  script({keyframe(0, "opacity: 0.3"), keyframe(1, "opacity: 0.3")});
  script({keyframe(0, "opacity: 0.4"), keyframe(1, "opacity: 0.4")});
  store.tick(2);
  EXPECT_NEAR(sample()->opacity, 0.4f, 1e-6);
  // Being overridden does not remove the transition from the store.
  EXPECT_TRUE(store.find(t));
}

// The second animation starts from a marker, which takes the first one's 0.5 rather than the base
// opacity of 1. Halfway to 1 that is 0.75.
TEST_F(SampleFixture, MissingValueUsesEarlierAnimationThenBase) {
  script({keyframe(0, "opacity: 0.5"), keyframe(1, "opacity: 0.5")});
  script({keyframe(1, "opacity: 1")});  // from the underlying 0.5
  store.tick(0);
  store.tick(500);
  EXPECT_NEAR(sample()->opacity, 0.75f, 1e-6);
}

// Interpolation can overshoot, so writing back brings values into the property's range: opacity to
// 0 to 1, font weight rounded and held to 1 to 1000, font size and padding to no less than 0.
// Width is written as given, negative or not. NaN ends as opacity 0.
TEST_F(SampleFixture, WriteBackLimits) {
  css::ComputedStyle s = css::initial_style();
  css::write_animated_value(s, {0, 0}, number(2));
  EXPECT_EQ(s.opacity, 1);
  css::write_animated_value(s, {17, 0}, number(950.6f));
  EXPECT_EQ(s.font_weight, 951);
  css::write_animated_value(s, {5, 0}, {V::Length{css::LengthPercentage::px(-5)}});
  EXPECT_EQ(s.width, css::LengthPercentage::px(-5));
  css::write_animated_value(s, {13, 1}, {V::Length{css::LengthPercentage::px(-5)}});
  EXPECT_EQ(s.padding[1], css::LengthPercentage::px(0));
  css::write_animated_value(s, {17, 0}, number(1200));
  EXPECT_EQ(s.font_weight, 1000);
  css::write_animated_value(s, {17, 0}, number(0.2f));
  EXPECT_EQ(s.font_weight, 1);
  css::write_animated_value(s, {16, 0}, number(-3));
  EXPECT_EQ(s.font_size, 0);
  css::write_animated_value(s, {0, 0}, number(NAN));
  EXPECT_EQ(s.opacity, 0);
  css::write_animated_value(s, {14, 0}, number(7));  // border style none: kept
  EXPECT_EQ(s.border_width[0], 0);
  // With a border style other than none, the same write that left 0 above now stores 7.
  s.border_style[0] = 3;
  css::write_animated_value(s, {14, 0}, number(7));
  EXPECT_EQ(s.border_width[0], 7);
  css::write_animated_value(s, {5, 0}, number(7));  // wrong kind: ignored
  EXPECT_EQ(s.width, css::LengthPercentage::px(-5));
}

// Five keys go in, one from the transition, three from the first script animation and one from the
// second, and three come out sorted by id and then side. Neither a tick nor playing the transition
// is needed for its key to be listed.
TEST_F(SampleFixture, AnimatedValuesSortedAndMerged) {
  css::Animation transition;
  transition.origin = css::CssTransitionOrigin{{V::Length{}}, {V::Length{}}, {V::Length{}}, 1, 0, 13, 3};
  transition.target = 1;
  store.add(transition);
  script({keyframe({}, "padding-top: 1px; padding-left: 2px; opacity: 0")});
  script({keyframe({}, "opacity: 1")});
  auto keys = store.animated_values(1, 0, base);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].id, 0);
  EXPECT_EQ(keys[1].id, 13);
  EXPECT_EQ(keys[1].side, 0);
  EXPECT_EQ(keys[2].side, 3);
}

// Tracks are cached along with the base record they were built for, and a different record makes
// them stale. With the start taken from the base, halfway to 1 is 0.5 from opacity 0 and 0.75 from
// opacity 0.5.
TEST_F(SampleFixture, NewBaseRecordRebuildsTracks) {
  const uint32_t id = script({keyframe(1, "opacity: 1")});
  store.tick(0);
  store.tick(500);
  css::ComputedStyle s = css::initial_style();
  s.opacity = 0;
  base = base_of(s);
  EXPECT_NEAR(sample()->opacity, 0.5f, 1e-6);
  s.opacity = 0.5f;
  base = base_of(s);
  EXPECT_NEAR(sample()->opacity, 0.75f, 1e-6);
  EXPECT_EQ(store.find(id)->tracks->built_for.get(), base.style.get());
}

}  // namespace

namespace {

// A fill URL is kept as CSS text; written out it must read back as the same URL.
TEST(PaintUrlText, ReadsBackAsTheSameUrl) {
  const std::string url = "a)b c\"d\\e\nf";
  std::string quoted;
  css::serialize_string(url, quoted);
  css::ComputedStyle s = css::keyframe_styles(*animtest::decls("fill: url(" + quoted + ")"), base_of(css::initial_style()));
  const std::string text = AnimatableValue::to_css(AnimatableValue::from_style(39, 0, s), {39, 0});
  auto values = css::parse_component_values(text);
  ASSERT_FALSE(values.empty());
  ASSERT_TRUE(values[0].token());
  EXPECT_EQ(values[0].token()->kind, css::TokenKind::Url);
  EXPECT_EQ(values[0].token()->text, url);
  css::ComputedStyle again = css::keyframe_styles(*animtest::decls("fill: " + text), base_of(css::initial_style()));
  EXPECT_EQ(AnimatableValue::to_css(AnimatableValue::from_style(39, 0, again), {39, 0}), text);
}

}  // namespace
