// CSS transitions and CSS animations from computed styles.
#include "css/transitions.h"

#include <algorithm>
#include <cmath>

#include "css/cascade.h"
#include "css/property_table.h"

namespace css {

namespace {

// What one key's transition will run with once repeated entries are merged. The duration is never
// negative; the delay may be, but their sum is above zero.
struct TransitionRequest {
  AnimatableProperty key;
  double duration = 0;
  double delay = 0;
  Easing easing;
};

// Shorter lists repeat to match the list that sets the count: with two durations, entry 2 takes
// the first one again. A null or empty list gives the fallback, which also keeps the modulo from
// dividing by zero.
template <class T>
T list_at(const SharedList<T>& list, size_t k, T fallback) {
  if (!list || list->empty()) return fallback;
  return (*list)[k % list->size()];
}

// Every animatable key: each id, the sided ones with each side.
std::vector<AnimatableProperty> all_keys() {
  std::vector<AnimatableProperty> keys;
  for (uint8_t id = 0; id < AnimatableProperty::kCount; ++id) {
    const uint8_t sides = AnimatableProperty::is_sided(id) ? 4 : 1;
    for (uint8_t side = 0; side < sides; ++side) keys.push_back({id, side});
  }
  return keys;
}

// The keys an entry of transition-property names; a logical side is the
// physical one it maps to in the element's `direction` (1: right-to-left).
std::vector<AnimatableProperty> entry_keys(const TransitionProperty& entry, uint8_t direction) {
  if (entry.kind == TransitionProperty::None) return {};
  if (entry.kind == TransitionProperty::All) return all_keys();
  std::string name = entry.name ? *entry.name : std::string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  std::vector<AnimatableProperty> keys;
  // A name the property table does not know yields no keys, yet its entry still takes up a place
  // in the lists, so later entries keep their durations.
  const auto longhands = shorthand_longhands(name);
  if (!longhands) return keys;
  for (PropertyId p : *longhands) {
    // A property id holds the longhand kind in its low byte and the side above it: 0x0312 is kind
    // 0x12, side 3.
    const uint8_t kind = uint8_t(p & 0xff), side = kind_has_sub_index(kind)
                                                       ? physical_side(kind, uint8_t(p >> 8), direction)
                                                       : uint8_t(p >> 8);
    const uint8_t id = animatable_property_of(kind, side);
    if (id == AnimatableProperty::kNotAnimatable) continue;
    const AnimatableProperty key{id, side};
    // Drops neighbours that map to the same key. Repeats further apart are merged in
    // transition_requests.
    if (keys.empty() || !keys.back().same_key(key)) keys.push_back(key);
  }
  return keys;
}

std::vector<TransitionRequest> transition_requests(const TransitionLists& lists, uint8_t direction) {
  std::vector<TransitionRequest> requests;
  if (!lists.property) return requests;
  // The property list alone sets the number of entries; surplus durations or delays are ignored.
  for (size_t k = 0; k < lists.property->size(); ++k) {
    const double duration = std::fmax(double(list_at(lists.duration, k, 0.0f)), 0.0);
    const double delay = list_at(lists.delay, k, 0.0f);
    const Easing easing = list_at(lists.timing_function, k, Easing::ease());
    for (const AnimatableProperty& key : entry_keys((*lists.property)[k], direction)) {
      // The erase comes before the duration test, so the last entry for a key wins even when it
      // starts nothing: all with 1s followed by color with 0s leaves every key but color.
      std::erase_if(requests, [&](const TransitionRequest& r) { return r.key.same_key(key); });
      if (duration + delay > 0) requests.push_back({key, duration, delay, easing});
    }
  }
  return requests;
}

// A cheap test ahead of transition_requests that does not expand the keys. It has to use the same
// sum of duration and delay, or transitions would be skipped. It may say true where a later entry
// cancels the earlier one; the requests then come out empty.
bool has_transition(const TransitionLists& lists) {
  if (!lists.property) return false;
  for (size_t k = 0; k < lists.property->size(); ++k) {
    if (std::fmax(double(list_at(lists.duration, k, 0.0f)), 0.0) + double(list_at(lists.delay, k, 0.0f)) > 0) {
      return true;
    }
  }
  return false;
}

// An entry without a name starts nothing, so a list made up of such entries counts as no
// animation.
bool has_animation(const AnimationLists& lists) {
  return lists.name && std::any_of(lists.name->begin(), lists.name->end(), [](const AnimationName& n) { return n; });
}

// Whether two unequal values of one key mix smoothly rather than switch.
bool transitionable(const AnimatableValue& before, const AnimatableValue& after) {
  using V = AnimatableValue;
  // The std::get calls below read both payloads as the kind of the first, so unequal kinds have to
  // leave here.
  if (before.kind() != after.kind()) return false;
  switch (before.kind()) {
    case V::kInteger:
      return std::get<V::Integer>(before.payload).present && std::get<V::Integer>(after.payload).present;
    case V::kLength:
      return std::get<V::Length>(before.payload).value.kind != LengthPercentage::Auto &&
             std::get<V::Length>(after.payload).value.kind != LengthPercentage::Auto;
    case V::kOptionalColor:
      return std::get<OptionalColor>(before.payload).present && std::get<OptionalColor>(after.payload).present;
    case V::kLineHeight: {
      const uint32_t a = std::get<LineHeight>(before.payload).kind, b = std::get<LineHeight>(after.payload).kind;
      // Two line heights mix only within the same kind, and kind 0 does not mix at all.
      return a == b && a != 0;
    }
    case V::kShadows: {
      const auto& a = std::get<V::Shadows>(before.payload).list;
      const auto& b = std::get<V::Shadows>(after.payload).list;
      // A missing list mixes with any other. For two lists, only the pairs present in both have to
      // agree on inset; extra shadows in the longer one do not matter.
      if (!a || !b) return true;
      for (size_t i = 0; i < std::min(a->size(), b->size()); ++i) {
        if ((*a)[i].inset != (*b)[i].inset) return false;
      }
      return true;
    }
    case V::kVisibility:
      return std::get<V::Visibility>(before.payload).value == 0 || std::get<V::Visibility>(after.payload).value == 0;
    case V::kFilters: {
      static const std::vector<ComputedFilter> kNone;
      const auto& a = std::get<V::Filters>(before.payload).list;
      const auto& b = std::get<V::Filters>(after.payload).list;
      // Tries the mix at position 0 and drops the result: what counts is whether the two lists can
      // be mixed.
      return interpolate_filters(a ? *a : kNone, b ? *b : kNone, 0).has_value();
    }
    case V::kPaint:
      return std::get<PaintValue>(before.payload).kind == PaintValue::Color &&
             std::get<PaintValue>(after.payload).kind == PaintValue::Color;
    default: return true;
  }
}

const ComputedStyle* before_change_style(const DocumentStyles* previous, dom::NodeId node, uint8_t pseudo) {
  if (!previous) return nullptr;
  const ComputedStyle* found = nullptr;
  if (pseudo == 0) {
    // A node past the end of the previous styles has no earlier style, so it starts no
    // transitions.
    if (node < previous->styles.size()) found = previous->styles[node].get();
  } else {
    const auto& map = pseudo == 1 ? previous->before : previous->after;
    auto it = map.find(node);
    if (it != map.end()) found = it->second.get();
  }
  // A box that was not displayed counts as having no earlier style, so showing an element does not
  // run transitions from its hidden state.
  return found && found->display != 0 ? found : nullptr;
}

void create_transition(AnimationStore& store, dom::NodeId node, uint8_t pseudo, const TransitionRequest& request,
                       CssTransitionOrigin origin) {
  Animation a;
  a.timing.duration = request.duration;
  a.timing.easing = request.easing;
  a.timing.delay = request.delay;
  // The backwards fill holds the start value through a positive delay; without it the new value
  // would show until the transition begins.
  a.timing.fill = AnimationTiming::Backwards;
  a.origin = std::move(origin);
  a.target = node;
  a.pseudo = pseudo;
  a.play(true, store.time);
  store.add(std::move(a));
}

// Starts, keeps, replaces or cancels the transitions of one element or pseudo-element by comparing
// its previous style with the new one. `style` has to be the style before animations are laid over
// it, as its values become the end values.
void transition_step(StyleAnimationContext& context, dom::NodeId node, uint8_t pseudo, const ComputedStyle& style) {
  AnimationStore& store = *context.store;
  const ComputedStyle* before_style = before_change_style(context.previous, node, pseudo);
  store.refresh_index();
  std::vector<uint32_t> running;
  std::vector<AnimatableProperty> excluded;
  for (uint32_t id : store.target_ids(node, pseudo)) {
    Animation* a = store.find(id);
    if (!a) continue;
    if (auto* tr = std::get_if<CssTransitionOrigin>(&a->origin)) {
      // Marks the transition as seen in this pass. This happens before the early return for a
      // missing earlier style, so the mark is set in that case too.
      tr->style_pass = context.style_pass;
      running.push_back(id);
    } else {
      // Keys driven by any other kind of animation are left out below: they start no transition,
      // and one already running on them is left as it is.
      for (const AnimatableProperty& k : a->keys()) excluded.push_back(k);
    }
  }
  const TransitionLists lists = style.transitions ? *style.transitions : initial_transitions();
  const std::vector<TransitionRequest> requests = transition_requests(lists, style.direction);
  if (!before_style) return;

  std::vector<AnimatableProperty> keys;
  for (const TransitionRequest& r : requests) keys.push_back(r.key);
  // Adds the keys of running transitions that no entry names any longer, so that the loop below
  // reaches and removes them.
  for (uint32_t id : running) {
    const auto& tr = std::get<CssTransitionOrigin>(store.find(id)->origin);
    const AnimatableProperty key{tr.property, tr.side};
    if (!contains_animation_key(key, keys)) keys.push_back(key);
  }

  for (const AnimatableProperty& key : keys) {
    if (contains_animation_key(key, excluded)) continue;
    const AnimatableValue after = AnimatableValue::from_style(key.id, key.side, style);
    Animation* current = nullptr;
    // Looked up afresh by id for each key, since earlier rounds may have added animations to the
    // store or removed them.
    for (uint32_t id : running) {
      Animation* a = store.find(id);
      if (!a) continue;
      const auto& tr = std::get<CssTransitionOrigin>(a->origin);
      if (AnimatableProperty{tr.property, tr.side}.same_key(key)) {
        current = a;
        break;
      }
    }
    auto request = std::find_if(requests.begin(), requests.end(),
                                [&](const TransitionRequest& r) { return r.key.same_key(key); });
    // No entry asks for this key now, so a running transition is cancelled and the new value shows
    // at once.
    if (request == requests.end()) {
      if (current) store.remove_animation(current->id);
      continue;
    }
    // Already on its way to this value. It runs on with its old timing, even if the duration or
    // delay in the style has changed since.
    if (current && AnimatableValue::equals(std::get<CssTransitionOrigin>(current->origin).end_value, after)) continue;
    const AnimatableValue before = AnimatableValue::from_style(key.id, key.side, *before_style);
    // Nothing to move between, or values that can only switch. A running transition led to some
    // other end value, so it goes.
    if (AnimatableValue::equals(before, after) || !transitionable(before, after)) {
      if (current) store.remove_animation(current->id);
      continue;
    }
    TransitionRequest timing = *request;
    // A fresh transition has its own start as the reversing start and a factor of 1; the block
    // below changes both when it turns back a running one.
    CssTransitionOrigin origin{before, after, before, 1.0, context.style_pass, key.id, key.side};
    if (current) {
      const auto& old = std::get<CssTransitionOrigin>(current->origin);
      // The new end is where the running transition came from, so it is turning back and should
      // take only as long as the way already covered.
      if (AnimatableValue::equals(old.reversing_adjusted_start_value, after)) {
        const double p = current->evaluate_at(store.time).progress.value_or(0.0);
        const double s = old.reversing_shortening_factor;
        // With factor 1 and progress 0.25 this gives 0.25, so a 1s transition returns in 0.25s.
        // Turning again at progress 0.5 gives 0.5 × 0.25 + 1 - 0.25 = 0.875.
        const double x = std::fmin(1.0, std::fabs(p * s + 1 - s));
        timing.duration *= x;
        // A negative delay shrinks along with the duration, so it skips the same share of the
        // transition. A positive one is a wait and keeps its length.
        if (timing.delay < 0) timing.delay *= x;
        origin.reversing_adjusted_start_value = old.end_value;
        origin.reversing_shortening_factor = x;
      }
      // Comes after the last use of `old`, which refers into the animation removed here.
      store.remove_animation(current->id);
    }
    create_transition(store, node, pseudo, timing, std::move(origin));
  }
}

// Leaves the timing's easing at its default: the timing function from the style applies between
// keyframes and goes to keyframes_from_rule instead.
AnimationTiming entry_timing(const AnimationLists& lists, size_t k) {
  AnimationTiming t;
  t.duration = list_at(lists.duration, k, 0.0f);
  t.delay = list_at(lists.delay, k, 0.0f);
  t.iterations = list_at(lists.iteration_count, k, 1.0f);
  t.direction = list_at(lists.direction, k, uint8_t(0));
  t.fill = list_at(lists.fill_mode, k, uint8_t(0));
  return t;
}

bool timing_differs(const AnimationTiming& have, const AnimationTiming& want) {
  // Compares end delay, iteration start and easing with fixed values, as entry_timing does not set
  // them. `want` has to hold a duration, which entry_timing gives it; a missing one in `have`
  // counts as a difference.
  return have.delay != want.delay || have.end_delay != 0 || have.iteration_start != 0 ||
         have.iterations != want.iterations || have.fill != want.fill || !have.duration ||
         *have.duration != *want.duration || have.direction != want.direction ||
         have.easing.kind != Easing::Linear;
}

// Pauses or resumes by animation-play-state; true when something changed.
bool follow_play_state(Animation& a, CssAnimationOrigin& css, bool paused, double now) {
  // Compares with the play state last taken from the style, not with what the animation is doing.
  // While the style's value stays the same, a pause or resume made by other means is left alone.
  if (paused && !css.style_paused) {
    css.style_paused = true;
    a.pause(now);
    return true;
  }
  if (!paused && css.style_paused) {
    css.style_paused = false;
    a.play(false, now);
    return true;
  }
  return false;
}

void update_matched(AnimationStore& store, Animation& a, const std::shared_ptr<const KeyframesRule>& rule,
                    const AnimationLists& lists, size_t k, uint64_t style_pass) {
  auto& css = std::get<CssAnimationOrigin>(a.origin);
  // The same animation can move to another place in the name list between passes; the store is
  // told before the new index is written.
  if (css.name_index != k) store.mark_stale(a);
  css.name_index = k;
  css.style_pass = style_pass;
  const Easing easing = list_at(lists.timing_function, k, Easing::ease());
  bool changed = false;
  // Rules are compared by pointer, so a rule parsed again counts as new even if its text is the
  // same. The easing test catches a changed timing function, which is stored in the keyframes.
  if (css.keyframes_rule != rule || !a.keyframes || a.keyframes->empty() || !(a.keyframes->front().easing == easing)) {
    css.keyframes_rule = rule;
    a.keyframes = std::make_shared<const std::vector<Keyframe>>(keyframes_from_rule(*rule, easing));
    // The tracks are dropped with the keyframes they went with.
    a.tracks.reset();
    changed = true;
  }
  // The compound assignment does not short-circuit, so the play state is followed even when
  // `changed` is already true.
  changed |= follow_play_state(a, css, list_at(lists.play_state, k, uint8_t(0)) != 0, store.time);
  const AnimationTiming want = entry_timing(lists, k);
  if (timing_differs(a.timing, want)) {
    a.timing = want;
    // A new duration, delay or iteration count can move the end across the current time, so the
    // finished state is worked out again.
    a.update_finished_state(false, store.time);
    changed = true;
  }
  // Goes up at most once per call, and not at all when the style left the animation as it was.
  if (changed) ++store.generation;
}

void create_css_animation(AnimationStore& store, dom::NodeId node, uint8_t pseudo, const AnimationName& name,
                          const std::shared_ptr<const KeyframesRule>& rule, const AnimationLists& lists, size_t k,
                          uint64_t style_pass) {
  const bool paused = list_at(lists.play_state, k, uint8_t(0)) != 0;
  Animation a;
  // Records the play state it starts with, so that follow_play_state sees no change in the next
  // pass.
  a.origin = CssAnimationOrigin{name, rule, k, style_pass, paused};
  a.keyframes = std::make_shared<const std::vector<Keyframe>>(
      keyframes_from_rule(*rule, list_at(lists.timing_function, k, Easing::ease())));
  a.timing = entry_timing(lists, k);
  a.target = node;
  a.pseudo = pseudo;
  a.play(true, store.time);
  // An animation that starts paused is played first and then paused at the same time, so it has
  // begun but does not advance.
  if (paused) a.pause(store.time);
  store.add(std::move(a));
}

}  // namespace

std::vector<Keyframe> keyframes_from_rule(const KeyframesRule& rule, const Easing& easing) {
  std::vector<Keyframe> out;
  for (const KeyframeBlock& block : rule.keyframes) {
    // A block with several offsets gives one keyframe for each, all with the same declarations. A
    // block's own easing takes precedence over the one passed in.
    for (float offset : block.offsets) out.push_back({double(offset), block.easing.value_or(easing), block.declarations});
  }
  // The sort has to be stable: keyframes with equal offsets stay in the order of the rule. The
  // loop above set every offset, so the dereference holds.
  std::stable_sort(out.begin(), out.end(), [](const Keyframe& a, const Keyframe& b) { return *a.offset < *b.offset; });
  return out;
}

// Brings the CSS animations of one target in line with its name list. Animations are matched by
// name, so those that stay in the list keep running and take over changed settings.
void update_css_animations(AnimationStore& store, dom::NodeId node, uint8_t pseudo, const AnimationLists* lists,
                           uint64_t style_pass, const KeyframesLookup& lookup) {
  store.refresh_index();
  std::vector<uint32_t> existing;
  for (uint32_t id : store.target_ids(node, pseudo)) {
    if (store.find(id)->is_css_animation()) existing.push_back(id);
  }
  // Null lists count as an empty name list, which removes every CSS animation of the target.
  const size_t count = lists && lists->name ? lists->name->size() : 0;
  for (size_t k = 0; k < count; ++k) {
    const AnimationName& name = (*lists->name)[k];
    if (!name) continue;
    std::shared_ptr<const KeyframesRule> rule = lookup ? lookup(*name) : nullptr;
    // An existing animation whose rule is gone is not matched, so it stays in `existing` and is
    // removed at the end.
    if (!rule) continue;
    auto match = std::find_if(existing.begin(), existing.end(), [&](uint32_t id) {
      const auto& css = std::get<CssAnimationOrigin>(store.find(id)->origin);
      return css.name && *css.name == *name;
    });
    if (match != existing.end()) {
      Animation& a = *store.find(*match);
      // A matched animation is taken out, so a name listed twice gets two animations instead of
      // updating one twice. What is left after the loop has no entry any more.
      existing.erase(match);
      update_matched(store, a, rule, *lists, k, style_pass);
    } else {
      create_css_animation(store, node, pseudo, name, rule, *lists, k, style_pass);
    }
  }
  for (uint32_t id : existing) store.remove_animation(id);
  store.refresh_index();
}

// Runs the animation and transition steps for a freshly computed style, then replaces `style` with
// the animated one if anything is running. An element that is not displayed is left untouched.
void start_transitions(StyleAnimationContext& context, dom::NodeId node, uint8_t pseudo, SharedStyle& style,
                       const ComputedStyle* parent) {
  if (!context.store || !style || style->display == 0) return;
  AnimationStore& store = *context.store;
  // No transition lists means the initial ones: no duration, no delay, so
  // nothing to start (and no copy of the initial lists to make).
  const bool transition = style->transitions && has_transition(*style->transitions);
  const bool animation = style->animations && has_animation(*style->animations);
  store.refresh_index();
  // Elements already animated have to go on even when their new style names nothing, as the steps
  // below also end what no longer applies.
  const bool animated = store.animates(node, pseudo);
  if (!animated && !transition && !animation) return;
  // CSS animations come first, because transition_step leaves out the keys they hold.
  if (animated || animation) {
    update_css_animations(store, node, pseudo, style->animations.get(), context.style_pass, context.keyframes);
  }
  if (animated || transition) transition_step(context, node, pseudo, *style);
  store.refresh_index();
  // The steps may have removed the last animation, in which case the computed style stands as it
  // is.
  if (!store.animates(node, pseudo)) return;
  AnimationBase record;
  // Keeps the style without animations; it has to be taken before animate_style replaces `style`
  // below.
  record.style = style;
  // The parent's style is copied, so the record does not depend on how long the parent's lives.
  // Without a parent, the initial style stands in.
  record.parent = std::make_shared<const ComputedStyle>(parent ? *parent : initial_style());
  record.custom = style->custom_properties;
  record.root_font_size = context.root_font_size;
  record.viewport_width = context.viewport_width;
  record.viewport_height = context.viewport_height;
  style = store.animate_style(node, pseudo, record);
  // The record is moved away only after animate_style has read it.
  store.bases[{node, pseudo}] = std::move(record);
}

namespace {

// Fits start_transitions to the plain function pointer of the hook: `state` has to be the
// StyleAnimationContext that install_transition_hook stored, and the style goes back as the return
// value.
SharedStyle transition_hook(void* state, dom::NodeId node, uint8_t pseudo, SharedStyle style,
                            const ComputedStyle* parent) {
  start_transitions(*static_cast<StyleAnimationContext*>(state), node, pseudo, style, parent);
  return style;
}

}  // namespace

void install_transition_hook(TransitionContext& hook, StyleAnimationContext& context) {
  hook.start_transitions = &transition_hook;
  // Stores the address alone, so the context has to outlive each use of the hook.
  hook.state = &context;
}

}  // namespace css
